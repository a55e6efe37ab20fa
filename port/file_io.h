// The file operations under the writers of the binary and text databases,
// as a link-time seam: file_io.cc does them; file_io_faults.cc (test
// builds only) can make the k-th of them fail, to show that every failure
// is reported and leaves the previous files as they were.
#pragma once

#include <cstdio>

// A buffered stream writing to fd; its writes and its close go through the
// seam. Null (errno set) when the stream cannot be made.
FILE* io_open_write(int fd);

// fsync(2) through the seam.
int io_sync(int fd);

// renameat(2) and unlinkat(2) through the seam: each name is taken in the
// directory open as the fd before it (AT_FDCWD: the current one).
int io_rename(int from_dir, const char* from, int to_dir, const char* to);
// Swaps the two names atomically (renameat2 with RENAME_EXCHANGE).
int io_exchange(int from_dir, const char* from, int to_dir, const char* to);
int io_remove(int dir, const char* name);
