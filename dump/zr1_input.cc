#include "dump/zr1_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The bytes the converter's writer puts on its stream, and whether one of
// its writes could not be held. The mark is the sink's own: a write that
// found no memory is not left to the C library's error flag.
struct MemorySink {
  std::vector<uint8_t>* bytes;
  bool shortOfMemory = false;
};

// Appends a write to the sink; once one failed, the rest are dropped (the
// result is refused as a whole). Exceptions must not cross the C library, so
// every write is taken as written and the mark is read afterwards.
ssize_t append_to(void* cookie, const char* data, size_t n) {
  auto* sink = static_cast<MemorySink*>(cookie);
  if (!sink->shortOfMemory) {
    try {
      sink->bytes->insert(sink->bytes->end(), data, data + n);
    } catch (const std::bad_alloc&) {
      sink->shortOfMemory = true;
      std::vector<uint8_t>().swap(*sink->bytes);
    }
  }
  return static_cast<ssize_t>(n);
}

// The header and sections written by the converter's writer straight into
// bytes, which has room for as many bytes as the log has (a binary database
// is smaller than its log as a rule; pages never written cost nothing).
// Memory that runs out on the way is std::bad_alloc, never a short result.
void write_to_memory(const std::string& path, std::vector<uint8_t>& bytes) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    bytes.reserve(static_cast<size_t>(st.st_size));
  }
  MemorySink sink{&bytes};
  cookie_io_functions_t io = {};
  io.write = append_to;
  FILE* f = fopencookie(&sink, "w", io);
  if (f == nullptr) throw std::bad_alloc();
  // The stream's buffer is ours, so that it needs no memory of its own.
  static char buffer[1 << 16];
  setvbuf(f, buffer, _IOFBF, sizeof buffer);
  {
    Redirect quiet(stderr, STDERR_FILENO, -1);
    write_binary_sections(f);
  }
  const bool failed = std::ferror(f) != 0;
  const bool closed = std::fclose(f) == 0;
  if (failed || !closed || sink.shortOfMemory) {
    std::vector<uint8_t>().swap(bytes);
    throw std::bad_alloc();
  }
}

// The log loaded last.
Database& loaded_root() {
  static Database root;
  return root;
}

}  // namespace

bool zr1_to_binary(const std::string& path, std::vector<uint8_t>& bytes) {
  Redirect exit_lines(stdout, STDOUT_FILENO, STDERR_FILENO);
  // The catalogue is looked for where the converter looks for it.
  home_init_with_catalogue(program_path(nullptr));
  Database& root = loaded_root();
  // A name with a '/' is taken as it stands, never from the home directory.
  const char* folder = path.find('/') == std::string::npos ? "./" : "";
  if (load_database(root, folder, path.c_str()) != 1) return false;
  check_integrity();
  write_to_memory(path, bytes);
  return true;
}

std::vector<ZrbNote> zr1_calendar_notes() {
  std::vector<ZrbNote> notes;
  for (const CalendarEntry* c = loaded_root().calendarHead; c != nullptr; c = c->next) {
    std::string_view text(c->text, strnlen(c->text, sizeof c->text));
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    notes.push_back({c->date.year, c->date.month, c->date.day, c->flags, std::string(text)});
  }
  return notes;
}
