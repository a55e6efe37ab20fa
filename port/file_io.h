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

// rename(2) and unlink(2) through the seam.
int io_rename(const char* from, const char* to);
// Swaps the two names atomically (renameat2 with RENAME_EXCHANGE).
int io_exchange(const char* from, const char* to);
int io_remove(const char* path);
