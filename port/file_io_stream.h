// The stream that io_open_write builds in both versions of the file layer:
// a stdio stream whose writes and close call the given functions.
#pragma once

#include <cstdio>
#include <sys/types.h>

using IoWrite = ssize_t (*)(int fd, const char* buf, size_t size);
using IoClose = int (*)(int fd);

FILE* io_stream(int fd, IoWrite write_fn, IoClose close_fn);
