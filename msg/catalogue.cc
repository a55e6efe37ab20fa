// The message catalogue: each place tried in turn without blocking, the first
// usable file read whole on the first fetch, its texts made safe to show and
// indexed by number, so a fetch is one table look-up and one copy.
#include "msg/catalogue.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "msg/numbers.h"
#include "port/process.h"

namespace {

constexpr int MAX_NUMBER = 0xFFF;  // three hexadecimal digits
constexpr const char* TOO_LARGE = "larger than 96000 bytes";
static_assert(MSG_MAX_FILE_SIZE == 96000, "TOO_LARGE states the limit");

// Why the file at a place was passed over: a reason of our own, else the
// errno of a failed open or read. Neither for a place that holds no file,
// which the report lists without a reason.
struct Unused {
  const char* reason = nullptr;
  int error = 0;
};

struct Place {
  std::string path;
  Unused unused;
};

// Where the shown text of a number lies in `texts`; length -1: no record.
struct Slot {
  size_t start = 0;
  int length = -1;
};

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

const char* catalogue_name = nullptr;
Unused name_unused;         // the file in the current directory, or at the named path
std::vector<Place> others;  // the name in each place after the current directory
bool loaded = false;
std::string texts;  // every indexed text as it is shown, one after another
std::array<Slot, MAX_NUMBER + 1> slots;
std::array<char, MSG_SHOWN_SIZE + 1> text_buffer{};
bool close_registered = false;

void close_at_exit() { msg_close(); }

// The bytes of the catalogue at path (size of them read), or false with the
// reason it cannot be used. The open does not block, so a FIFO or a device
// does not hold the run up before fstat tells what it is.
bool read_catalogue(const char* path, std::string& bytes, size_t& size, Unused& unused) {
  unused = Unused{};
  const Fd f{open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (f.fd < 0) {
    if (errno != ENOENT) unused.error = errno;
    return false;
  }
  struct stat st;
  if (fstat(f.fd, &st) != 0) {
    unused.error = errno;
    return false;
  }
  if (S_ISDIR(st.st_mode)) unused.reason = "a directory";
  else if (S_ISFIFO(st.st_mode)) unused.reason = "a FIFO";
  else if (!S_ISREG(st.st_mode)) unused.reason = "not a regular file";
  else if (st.st_size > MSG_MAX_FILE_SIZE) unused.reason = TOO_LARGE;
  if (unused.reason != nullptr) return false;
  // Room for one byte more than the limit shows a file that grew meanwhile.
  bytes.assign(static_cast<size_t>(MSG_MAX_FILE_SIZE) + 1, '\0');
  size = 0;
  while (size < bytes.size()) {
    const ssize_t n = read(f.fd, bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      unused.error = errno;
      return false;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  if (size == 0) unused.reason = "empty";
  else if (size < static_cast<size_t>(MSG_RECORD_SIZE)) unused.reason = "shorter than one record";
  else if (size > static_cast<size_t>(MSG_MAX_FILE_SIZE)) unused.reason = TOO_LARGE;
  return unused.reason == nullptr;
}

// Appends the text of a record (its 92 text bytes up to a NUL, without
// trailing blanks) as it is shown: a control byte other than the line end
// becomes "\xHH", so that no text can move the cursor, retitle or clear the
// terminal or reach its clipboard.
void append_shown(std::string& out, const char* text) {
  const char* nul = static_cast<const char*>(std::memchr(text, '\0', MSG_TEXT_SIZE));
  size_t end = MSG_TEXT_SIZE;
  if (nul != nullptr) {
    end = static_cast<size_t>(nul - text);
  } else {
    while (end > 0 && text[end - 1] == ' ') --end;
  }
  static const char HEX[] = "0123456789abcdef";
  for (size_t i = 0; i < end; ++i) {
    const unsigned char u = static_cast<unsigned char>(text[i]);
    if ((u < 0x20 && u != '\n') || u == 0x7F) {
      out += "\\x";
      out += HEX[u >> 4];
      out += HEX[u & 0xF];
    } else {
      out += text[i];
    }
  }
}

// Indexes the whole records of bytes up to the first one numbered 0; a
// trailing piece shorter than a record is ignored.
void index_records(const std::string& bytes, size_t size) {
  texts.clear();
  slots.fill(Slot{});
  texts.reserve(size / MSG_RECORD_SIZE * MSG_TEXT_SIZE);
  for (size_t at = 0; at + MSG_RECORD_SIZE <= size; at += MSG_RECORD_SIZE) {
    const char* record = bytes.data() + at;
    const int number = msg_record_number(record, MSG_RECORD_SIZE);
    if (number == 0) break;
    Slot& slot = slots[static_cast<size_t>(number)];
    if (slot.length >= 0) continue;  // the first record of a number wins
    slot.start = texts.size();
    append_shown(texts, record + 3);
    slot.length = static_cast<int>(texts.size() - slot.start);
  }
}

void print_place(const char* path, const Unused& unused) {
  std::fputs(path, stderr);
  if (unused.reason != nullptr) std::fprintf(stderr, " (%s)", unused.reason);
  else if (unused.error != 0) std::fprintf(stderr, " (%s)", std::strerror(unused.error));
}

// Without a catalogue no report can be given: this line says why, in place
// of the message that was asked for. It is built without the heap.
[[noreturn]] void no_catalogue() {
  std::fprintf(stderr, "%s: cannot open the message catalogue %s (tried ",
               program_invocation_short_name, catalogue_name);
  print_place(catalogue_name, name_unused);
  for (const Place& place : others) {
    std::fputs(", ", stderr);
    print_place(place.path.c_str(), place.unused);
  }
  std::fputs(")\n", stderr);
  process_exit(2);
}

void load_catalogue() {
  if (catalogue_name == nullptr) process_exit(1);
  try {
    std::string bytes;
    size_t size = 0;
    bool found = read_catalogue(catalogue_name, bytes, size, name_unused);
    for (size_t i = 0; !found && i < others.size(); ++i) {
      found = read_catalogue(others[i].path.c_str(), bytes, size, others[i].unused);
    }
    if (!found) no_catalogue();
    index_records(bytes, size);
  } catch (const std::bad_alloc&) {
    process_exit(2);  // no memory for the texts: a silent stop, as a missing file
  }
  loaded = true;
  if (!close_registered) {
    close_registered = true;
    std::atexit(close_at_exit);
  }
}

const char* unknown_message(int number) {
  if (const char* own = msg_own_text(number)) return own;
  std::snprintf(text_buffer.data(), text_buffer.size(), "unknown message %d", number);
  return text_buffer.data();
}

}  // namespace

void msg_set_file(const char* name) {
  catalogue_name = name;
  others.clear();
}

void msg_set_places(const std::vector<std::string>& dirs) {
  others.clear();
  if (catalogue_name == nullptr || std::strchr(catalogue_name, '/') != nullptr) return;
  // Built here, so that the report of a missing catalogue needs no memory.
  for (const std::string& dir : dirs) {
    if (!dir.empty()) others.push_back(Place{dir + "/" + catalogue_name, Unused{}});
  }
}

// Numbers that the program added keep a text of their own, so that a
// catalogue written for the original numbers still shows them in words.
const char* msg_own_text(int number) {
  switch (number) {
    case MSG_SAVE_FAILED:
      return "Could not save %s: %s. The previous file is unchanged.\n";
    default:
      return nullptr;
  }
}

const char* msg_get(int16_t number) {
  if (!loaded) load_catalogue();
  if (number < 1 || number > MAX_NUMBER) return unknown_message(number);
  const Slot& slot = slots[static_cast<size_t>(number)];
  if (slot.length < 0) return unknown_message(number);
  const size_t length = static_cast<size_t>(slot.length);
  std::memcpy(text_buffer.data(), texts.data() + slot.start, length);
  text_buffer[length] = '\0';
  return text_buffer.data();
}

void msg_close() {
  loaded = false;
  texts.clear();
  texts.shrink_to_fit();
  slots.fill(Slot{});
}
