/*
 * Passes each operation straight to its system call and hands back the result, so callers read
 * errno after a -1.
 */
#include "port/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "port/file_io_stream.h"

namespace {

ssize_t plain_write(int fd, const char* buf, size_t size) { return ::write(fd, buf, size); }
int plain_close(int fd) { return ::close(fd); }

}  // namespace

// The stream takes over fd and closes it in fclose; when null comes back, fd is still the caller's
// to close.
FILE* io_open_write(int fd) { return io_stream(fd, plain_write, plain_close); }
int io_sync(int fd) { return ::fsync(fd); }
int io_rename(int from_dir, const char* from, int to_dir, const char* to) {
  return ::renameat(from_dir, from, to_dir, to);
}
int io_exchange(int from_dir, const char* from, int to_dir, const char* to) {
  return ::renameat2(from_dir, from, to_dir, to, RENAME_EXCHANGE);
}
int io_remove(int dir, const char* name) { return ::unlinkat(dir, name, 0); }
