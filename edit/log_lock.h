// Holding a text log for one edit: an exclusive lock (flock) on the file the
// log's path names, taken before the log is read and held until its
// replacement is in place, so that two edits never interleave. A
// replacement is a new file: a run that waited for the lock finds the path
// naming another file, and locks that one instead. One function, so that a
// shared log lock can take its place.
#pragma once

#include <string>

struct LogLock {
  int fd = -1;  // the locked file, open for reading
  LogLock() = default;
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;
  ~LogLock();  // releases the lock
};

// Waits for the lock on the file path names (through links) and holds it in
// lock. False with the system's reason when the file cannot be opened.
bool edit_lock_log(const std::string& path, LogLock& lock, std::string& reason);
