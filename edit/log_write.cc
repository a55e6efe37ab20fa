/*
 * The new bytes travel through one Replacement: begun for the path, written as a stream, finished
 * with the write's outcome, then read back and compared. Only after that is a backup staged from
 * the file still at the target, and one last call puts both in place. The first step that fails
 * ends the run with its error and the file concerned. log_unchanged reopens the path and compares
 * status and then content, which it gets through log_read_all.
 */
#include "edit/log_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "port/replace.h"

LogWrite log_write(const std::string& path, const std::string& bytes, const std::string& backup) {
  LogWrite w;
  Replacement temp;
  if (const int e = replace_begin(temp, path); e != 0) return {e, temp.refused};
  FILE* f = replace_stream(temp);
  if (f == nullptr) return {errno, temp.temp};
  // A short write may leave errno at 0, so EIO stands in; otherwise replace_finish would be told
  // that the write succeeded.
  const int written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() ? 0 : (errno != 0 ? errno : EIO);
  if (const int e = replace_finish(temp, f, written); e != 0) return {e, temp.temp};
  if (const int e = replace_read_back(temp, bytes); e != 0) return {e, temp.temp};
  Replacement staged;
  if (!backup.empty()) {
    int e = replace_begin(staged, backup, false);
    if (e == 0) e = replace_fill_from(staged, temp.target);
    if (e == 0) e = replace_sync(staged);
    if (e != 0) return {e, backup};
  }
  bool backup_failed = false;
  if (const int e = replace_place_with_backup(temp, staged, backup_failed); e != 0) {
    return {e, backup_failed ? backup : path};
  }
  return w;
}

bool log_read_all(int fd, std::string& bytes) {
  bytes.clear();
  char buf[65536];
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

bool log_unchanged(const std::string& path, const struct stat& read_stat, const std::string& bytes) {
  struct stat now_named;
  std::string now;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool unchanged = fd >= 0 && fstat(fd, &now_named) == 0 && same_file(read_stat, now_named) &&
                         log_read_all(fd, now) && now == bytes;
  if (fd >= 0) close(fd);
  return unchanged;
}
