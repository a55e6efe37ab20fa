#include "dump/zr1_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "bindb/binary_file.h"
#include "db/database.h"
#include "db/integrity.h"
#include "msg/catalogue.h"
#include "msg/home.h"
#include "textdb/loader.h"

namespace {

// Sends whatever is written to descriptor fd while it lives to the file open
// as descriptor to (or /dev/null when to is -1), then puts fd back. The
// standard output must stay clean, yet a fatal stop prints its exit lines
// there; the binary writer's progress lines on stderr are not the dump's.
class Redirect {
 public:
  Redirect(FILE* stream, int fd, int to) : stream_(stream), fd_(fd) {
    std::fflush(stream_);
    saved_ = dup(fd_);
    const int target = to >= 0 ? to : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (target >= 0) dup2(target, fd_);
    if (to < 0 && target >= 0) close(target);
  }
  ~Redirect() {
    std::fflush(stream_);
    if (saved_ >= 0) {
      dup2(saved_, fd_);
      close(saved_);
    }
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  FILE* stream_;
  int fd_;
  int saved_ = -1;
};

struct FreeBuffer {
  void operator()(char* p) const { std::free(p); }
};

// The header and sections written by the converter's writer into memory.
void write_to_memory(std::vector<uint8_t>& bytes) {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  if (f == nullptr) throw std::bad_alloc();
  {
    Redirect quiet(stderr, STDERR_FILENO, -1);
    write_binary_sections(f);
  }
  // The writers do not test their writes; a buffer that could not grow
  // shows here.
  const bool failed = std::ferror(f) != 0;
  const bool closed = std::fclose(f) == 0;
  std::unique_ptr<char, FreeBuffer> owned(data);
  if (failed || !closed) throw std::bad_alloc();
  bytes.assign(data, data + size);
}

}  // namespace

bool zr1_to_binary(const std::string& path, std::vector<uint8_t>& bytes) {
  Redirect exit_lines(stdout, STDOUT_FILENO, STDERR_FILENO);
  // The catalogue is looked for where the converter looks for it.
  home_init_with_catalogue(program_path(nullptr));
  static Database root;
  // A name with a '/' is taken as it stands, never from the home directory.
  const char* folder = path.find('/') == std::string::npos ? "./" : "";
  if (load_database(root, folder, path.c_str()) != 1) return false;
  check_integrity();
  write_to_memory(bytes);
  return true;
}
