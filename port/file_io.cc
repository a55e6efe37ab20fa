#include "port/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "port/file_io_stream.h"

namespace {

ssize_t plain_write(int fd, const char* buf, size_t size) { return ::write(fd, buf, size); }
int plain_close(int fd) { return ::close(fd); }

}  // namespace

FILE* io_open_write(int fd) { return io_stream(fd, plain_write, plain_close); }
int io_sync(int fd) { return ::fsync(fd); }
int io_rename(const char* from, const char* to) { return std::rename(from, to); }
int io_exchange(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
}
int io_remove(const char* path) { return ::unlink(path); }
