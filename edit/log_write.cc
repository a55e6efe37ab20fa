#include "edit/log_write.h"

#include <cerrno>
#include <cstdio>

#include "port/replace.h"

LogWrite log_write(const std::string& path, const std::string& bytes, const std::string& backup) {
  LogWrite w;
  Replacement temp;
  if (const int e = replace_begin(temp, path); e != 0) return {e, temp.refused, false};
  FILE* f = replace_stream(temp);
  if (f == nullptr) return {errno, temp.temp, false};
  const int written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() ? 0 : (errno != 0 ? errno : EIO);
  if (const int e = replace_finish(temp, f, written); e != 0) return {e, temp.temp, false};
  if (const int e = replace_read_back(temp, bytes); e != 0) return {e, temp.temp, false};
  Replacement staged;
  if (!backup.empty()) {
    int e = replace_begin(staged, backup, false);
    if (e == 0) e = replace_fill_from(staged, temp.target);
    if (e == 0) e = replace_sync(staged);
    if (e != 0) return {e, backup, false};
  }
  std::string log = temp.target;
  std::string log_dir = temp.target_dir;
  if (const int e = replace_place(temp); e != 0) return {e, path, false};
  if (!backup.empty()) {
    if (const int e = replace_place(staged); e != 0) {
      // The new log goes back out: it stands with its backup or not at all.
      staged.target.swap(log);
      staged.target_dir.swap(log_dir);
      if (replace_place(staged) == 0) return {e, backup, false};
      return {e, backup, true};
    }
  }
  return w;
}
