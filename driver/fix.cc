// The mechanical fixes of a log, written in its place with a backup.
#include "driver/fix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "check/check_api.h"
#include "db/database.h"
#include "driver/exit_status.h"
#include "edit/byte_edits.h"
#include "edit/log_write.h"
#include "port/log_lock.h"
#include "port/replace.h"
#include "textdb/loader.h"
#include "textdb/writer.h"

namespace {

// How long a fix waits for another run that holds the log.
constexpr long LOCK_WAIT_MS = 60 * 1000;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Where each line begins.
std::vector<size_t> line_starts(const std::string& bytes) {
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

int fail_write(const std::string& shown, const std::string& what, int error) {
  std::fprintf(stderr, "ri2vod: %s: %s: %s; the log is as it was\n", shown.c_str(), what.c_str(),
               replace_reason(error));
  return EXIT_WRITE_FAILED;
}

// The mended bytes in place of the log, the previous log as NAME.bak:
// both or neither.
int write_mended(const std::string& path, const std::string& shown, const std::string& mended) {
  const std::string backup = txt_backup_path_of(path);
  const LogWrite w = log_write(path, mended, backup);
  return w.error != 0 ? fail_write(shown, w.what, w.error) : EXIT_OK;
}

// The findings of the bytes as a log named shown.
std::vector<CheckDiagnostic> findings_of(const std::string& bytes, const std::string& shown) {
  static Database root;
  current_database = &root;
  init_database(current_database);
  return check_collect_bytes(bytes, shown.c_str());
}

}  // namespace

int fix_log(const std::string& name, bool dry_run) {
  const std::string shown = name + ".zr1";
  std::string path;
  std::string bytes;
  {
    std::unique_ptr<FILE, FileCloser> f(txt_open(shown.c_str(), path));
    if (!f) return EXIT_READ_ERROR;  // reported as a load reports it
  }
  // Locked from its reading to its replacement, as the editor and the saver
  // lock it, so that an edit between the two is not lost.
  LogLock lock;
  if (const int error = log_lock(lock, path, LOCK_WAIT_MS); error != 0) {
    std::fprintf(stderr, "ri2vod: %s: %s\n", shown.c_str(),
                 error == ETIMEDOUT ? "another run kept it locked" : std::strerror(error));
    return EXIT_READ_ERROR;
  }
  struct stat read_stat;
  {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && fstat(fd, &read_stat) == 0 && log_read_all(fd, bytes);
    if (fd >= 0) close(fd);
    if (!read) {
      std::fprintf(stderr, "ri2vod: %s: cannot be read\n", shown.c_str());
      return EXIT_READ_ERROR;
    }
  }
  const std::vector<CheckDiagnostic> found = findings_of(bytes, shown);
  const std::vector<size_t> starts = line_starts(bytes);
  std::vector<ByteEdit> edits;
  std::vector<std::pair<size_t, size_t>> taken;  // byte ranges edited so far
  std::string told;
  int mended = 0;
  for (const CheckDiagnostic& d : found) {
    if (d.fix.empty()) continue;
    std::vector<ByteEdit> mine;
    bool clash = false;
    for (const CheckEdit& e : d.fix) {
      if (e.line < 1 || static_cast<size_t>(e.line) > starts.size()) clash = true;
      if (clash) break;
      const size_t at = starts[static_cast<size_t>(e.line) - 1] + static_cast<size_t>(e.column) - 1;
      const size_t length = static_cast<size_t>(e.endColumn - e.column);
      for (const auto& [from, to] : taken) clash = clash || (at < to && from < at + length);
      mine.push_back({at, length, e.newText});
    }
    // Two findings that would edit the same bytes: the first one's fix.
    if (clash) continue;
    for (const ByteEdit& e : mine) {
      taken.emplace_back(e.offset, e.offset + e.length);
      edits.push_back(e);
    }
    ++mended;
    told += shown + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.code +
            ": mended (" + std::to_string(d.fix.size()) + (d.fix.size() == 1 ? " edit" : " edits") +
            "): " + d.message + "\n";
  }
  if (edits.empty() && !dry_run) {
    std::printf("ri2vod: %s: nothing to mend (%zu %s without a fix)\n", shown.c_str(), found.size(),
                found.size() == 1 ? "finding" : "findings");
    return found.empty() ? EXIT_OK : EXIT_FINDINGS;
  }
  const std::string fixed = edit_apply(bytes, edits);
  // The mended log is checked before it is written or shown: a fix may take
  // findings away, never bring one the log did not have. A finding is known
  // by its line and code: its text may quote a value the fix rewrote (a
  // letter of a UTF-8 file in code page 865).
  std::vector<CheckDiagnostic> after;
  if (!edits.empty()) {
    std::map<std::pair<int, std::string>, int> before;
    for (const CheckDiagnostic& d : found) ++before[{d.line, d.code}];
    after = findings_of(fixed, shown);
    for (const CheckDiagnostic& d : after) {
      if (--before[{d.line, d.code}] < 0) {
        std::fprintf(stderr, "ri2vod: %s:%d: %s: the mended log would have this finding, which the "
                     "log has not: %s; nothing was written\n", shown.c_str(), d.line,
                     d.code.c_str(), d.message.c_str());
        return EXIT_FINDINGS;
      }
    }
  }
  if (dry_run) {
    const std::string diff = edit_unified_diff(bytes, edits, shown);
    std::fwrite(diff.data(), 1, diff.size(), stdout);
    return found.size() == static_cast<size_t>(mended) ? EXIT_OK : EXIT_FINDINGS;
  }
  // The path still names the file read, with the bytes read.
  if (!log_unchanged(path, read_stat, bytes)) {
    std::fprintf(stderr, "ri2vod: %s: the log changed on disk while it was mended; nothing was "
                 "written, run the command again\n", shown.c_str());
    return EXIT_READ_ERROR;
  }
  if (const int e = write_mended(path, shown, fixed); e != EXIT_OK) return e;
  std::fputs(told.c_str(), stdout);
  const size_t left = after.size();
  std::printf("ri2vod: %s: %d %s mended, the previous log kept as %s; %zu %s left\n", shown.c_str(),
              mended, mended == 1 ? "finding" : "findings", txt_backup_path_of(path).c_str(), left,
              left == 1 ? "finding" : "findings");
  return left == 0 ? EXIT_OK : EXIT_FINDINGS;
}
