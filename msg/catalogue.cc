// The message catalogue: opened on the first fetch, indexed once, and read
// one record at a time on each fetch.
#include "msg/catalogue.h"

#include <errno.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "msg/numbers.h"
#include "port/process.h"

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

const char* catalogue_name = nullptr;
std::vector<std::string> other_paths;  // the name in each place after the current directory
File catalogue;
std::vector<int> record_numbers;  // one per record in file order, up to the first 0
std::array<char, MSG_RECORD_SIZE> text_buffer{};
bool close_registered = false;

void close_at_exit() { msg_close(); }

// Numbers of the records up to the first one numbered 0 (or unreadable),
// which ends the index; a trailing piece shorter than a record is ignored.
std::vector<int> read_index(FILE* f) {
  std::vector<int> numbers;
  std::array<char, MSG_RECORD_SIZE> record;
  while (std::fread(record.data(), 1, record.size(), f) == record.size()) {
    const int number = msg_record_number(record.data(), record.size());
    if (number == 0) break;
    numbers.push_back(number);
  }
  return numbers;
}

// Without a catalogue no report can be given: this line says why, in place
// of the message that was asked for. It is built without the heap.
[[noreturn]] void no_catalogue() {
  std::fprintf(stderr, "%s: cannot open the message catalogue %s (tried %s%s",
               program_invocation_short_name, catalogue_name, catalogue_name,
               other_paths.empty() ? ")\n" : "");
  for (size_t i = 0; i < other_paths.size(); ++i) {
    std::fprintf(stderr, ", %s%s", other_paths[i].c_str(),
                 i + 1 == other_paths.size() ? ")\n" : "");
  }
  process_exit(2);
}

void open_catalogue() {
  if (catalogue_name == nullptr) process_exit(1);
  catalogue.reset(std::fopen(catalogue_name, "rb"));
  for (size_t i = 0; !catalogue && i < other_paths.size(); ++i) {
    catalogue.reset(std::fopen(other_paths[i].c_str(), "rb"));
  }
  if (!catalogue) no_catalogue();
  if (!close_registered) {
    close_registered = true;
    std::atexit(close_at_exit);
  }
  try {
    record_numbers = read_index(catalogue.get());
  } catch (const std::bad_alloc&) {
    process_exit(2);  // no memory for the index: a silent stop, as a missing file
  }
}

const char* unknown_message(int number) {
  if (const char* own = msg_own_text(number)) return own;
  std::snprintf(text_buffer.data(), text_buffer.size(), "unknown message %d", number);
  return text_buffer.data();
}

// The text of record i: bytes 3 to 94 without their trailing blanks.
const char* read_record(size_t i, int number) {
  FILE* f = catalogue.get();
  const long offset = static_cast<long>(i) * MSG_RECORD_SIZE;
  if (std::fseek(f, offset, SEEK_SET) != 0 ||
      std::fread(text_buffer.data(), 1, text_buffer.size(), f) != text_buffer.size()) {
    std::clearerr(f);
    return unknown_message(number);
  }
  int end = 3 + MSG_TEXT_SIZE;  // one past the last text byte; byte 95 never counts
  while (end > 3 && text_buffer[end - 1] == ' ') --end;
  text_buffer[end] = '\0';
  return text_buffer.data() + 3;
}

}  // namespace

void msg_set_file(const char* name) {
  catalogue_name = name;
  other_paths.clear();
}

void msg_set_places(const std::vector<std::string>& dirs) {
  other_paths.clear();
  if (catalogue_name == nullptr || std::strchr(catalogue_name, '/') != nullptr) return;
  // Built here, so that opening the catalogue needs no memory.
  for (const std::string& dir : dirs) {
    if (!dir.empty()) other_paths.push_back(dir + "/" + catalogue_name);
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
  if (!catalogue) open_catalogue();
  for (size_t i = 0; i < record_numbers.size(); ++i) {
    if (record_numbers[i] == number) return read_record(i, number);
  }
  return unknown_message(number);
}

void msg_close() {
  catalogue.reset();
  record_numbers.clear();
  record_numbers.shrink_to_fit();
}
