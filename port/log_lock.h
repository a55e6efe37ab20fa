// An exclusive lock on a log for the whole of a load and its save, so that
// two runs on one log take turns: the second loads what the first saved, and
// each backup holds the log as its run read it. The lock is an flock on the
// log file itself (through its links), so no lock file is ever made. A save
// puts a new file in place of the locked one; so once the lock is held, the
// name is checked to still name the locked file, and the new one is locked
// otherwise. Runs that do not take it (a converter only reads) are not held.
#pragma once

#include <string>

struct LogLock {
  int fd = -1;  // the locked file, or -1
  LogLock() = default;
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;
  ~LogLock();  // log_unlock
};

// Waits up to wait_ms milliseconds for the lock on the file that path names,
// trying again after pauses of 1 ms growing to 20 ms.
// 0 when it is held, or when there is no file to lock (it does not exist or
// cannot be opened: the load that follows reports that), or the file
// system keeps no locks; ETIMEDOUT when
// another run held it all that time, or the errno of a failed lock.
int log_lock(LogLock& lock, const std::string& path, long wait_ms);

// Lets the lock go; nothing when none is held.
void log_unlock(LogLock& lock);
