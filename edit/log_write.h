// Writing a log in place for the programs that change one (zr1edit, and
// ri2vod --fix): the new bytes go into a temporary file beside it, are read
// back and compared before anything is replaced, and go in place with the
// previous log as its backup: both or neither.
#pragma once

#include <sys/stat.h>

#include <string>

struct LogWrite {
  int error = 0;     // 0, or why it failed (an errno or a replace_reason code)
  std::string what;  // the file that failed
};

// Puts bytes in place of the log at path, with the previous log as backup
// when backup is not empty: the backup first, then the log
// (replace_place_with_backup), so that the previous log is never only in a
// temporary file. On an error the log is as it was; the backup is too, or,
// when not even the older backup could go back, a copy of the log.
LogWrite log_write(const std::string& path, const std::string& bytes, const std::string& backup);

// Reads the whole file open as fd from its start (pread: the offset stays)
// into bytes; false, errno set, when a read fails.
bool log_read_all(int fd, std::string& bytes);

// Whether path still names the file whose status read_stat was taken when
// bytes were read from it, holding those bytes. The lock keeps the other
// programs out; this catches a text editor that ignores it.
bool log_unchanged(const std::string& path, const struct stat& read_stat, const std::string& bytes);
