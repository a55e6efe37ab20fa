// The mechanical fixes of a log, written in its place with a backup.
#include "driver/fix.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "check/check_api.h"
#include "db/database.h"
#include "driver/exit_status.h"
#include "edit/byte_edits.h"
#include "port/replace.h"
#include "textdb/loader.h"

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

bool read_all(FILE* f, std::string& bytes) {
  char chunk[64 * 1024];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  return std::ferror(f) == 0;
}

// Where each line begins.
std::vector<size_t> line_starts(const std::string& bytes) {
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

// NAME.bak beside NAME.zr1.
std::string backup_path(const std::string& log) {
  const std::string ext = ".zr1";
  const size_t base = log.rfind('/') == std::string::npos ? 0 : log.rfind('/') + 1;
  if (log.size() > base + ext.size() && log.compare(log.size() - ext.size(), ext.size(), ext) == 0) {
    return log.substr(0, log.size() - ext.size()) + ".bak";
  }
  return log + ".bak";
}

int fail_write(const std::string& shown, const std::string& what, int error) {
  std::fprintf(stderr, "ri2vod: %s: %s: %s; the log is as it was\n", shown.c_str(), what.c_str(),
               replace_reason(error));
  return EXIT_WRITE_FAILED;
}

// The mended bytes in place of the log, the previous log as NAME.bak:
// both or neither.
int write_mended(const std::string& path, const std::string& shown, const std::string& mended) {
  const std::string backup = backup_path(path);
  Replacement temp;
  if (const int e = replace_begin(temp, path); e != 0) return fail_write(shown, temp.refused, e);
  FILE* f = replace_stream(temp);
  if (f == nullptr) return fail_write(shown, temp.temp, errno);
  const int written = std::fwrite(mended.data(), 1, mended.size(), f) == mended.size()
                          ? 0
                          : (errno != 0 ? errno : EIO);
  if (const int e = replace_finish(temp, f, written); e != 0) return fail_write(shown, temp.temp, e);
  Replacement staged;
  int e = replace_begin(staged, backup, false);
  if (e == 0) e = replace_fill_from(staged, temp.target);
  if (e == 0) e = replace_sync(staged);
  if (e != 0) return fail_write(shown, backup, e);
  std::string log = temp.target;
  std::string log_dir = temp.target_dir;
  if (const int p = replace_place(temp); p != 0) return fail_write(shown, path, p);
  if (const int p = replace_place(staged); p != 0) {
    // The mended log goes back out: a fix stands with its backup or not at all.
    staged.target.swap(log);
    staged.target_dir.swap(log_dir);
    if (replace_place(staged) == 0) return fail_write(shown, backup, p);
    std::fprintf(stderr, "ri2vod: %s: mended, but %s could not be made: %s\n", shown.c_str(),
                 backup.c_str(), replace_reason(p));
    return EXIT_WRITE_FAILED;
  }
  return EXIT_OK;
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
    if (!read_all(f.get(), bytes)) {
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
  if (dry_run) {
    const std::string diff = edit_unified_diff(bytes, edits, shown);
    std::fwrite(diff.data(), 1, diff.size(), stdout);
    return found.size() == static_cast<size_t>(mended) ? EXIT_OK : EXIT_FINDINGS;
  }
  if (edits.empty()) {
    std::printf("ri2vod: %s: nothing to mend (%zu %s without a fix)\n", shown.c_str(), found.size(),
                found.size() == 1 ? "finding" : "findings");
    return found.empty() ? EXIT_OK : EXIT_FINDINGS;
  }
  const std::string fixed = edit_apply(bytes, edits);
  if (const int e = write_mended(path, shown, fixed); e != EXIT_OK) return e;
  std::fputs(told.c_str(), stdout);
  const size_t left = findings_of(fixed, shown).size();
  std::printf("ri2vod: %s: %d %s mended, the previous log kept as %s; %zu %s left\n", shown.c_str(),
              mended, mended == 1 ? "finding" : "findings", backup_path(path).c_str(), left,
              left == 1 ? "finding" : "findings");
  return left == 0 ? EXIT_OK : EXIT_FINDINGS;
}
