// Loads arbitrary bytes as a text database, saves what was loaded through
// the text writer (which reads its file back before putting it in place),
// loads the saved file again and compares the two databases. A second load
// that differs from the first is a finding: the writer wrote something the
// reader does not read back as it was, and the save did not notice. A save
// may refuse what it cannot write so that it reads back (numbers beyond what
// the canonical forms hold within the reader's field, say); then the file
// must be exactly as it was before. A stop (unknown key, rating index,
// memory) ends only the one input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "db/database.h"
#include "msg/catalogue.h"
#include "msg/numbers.h"
#include "port/process.h"
#include "fuzz/harness.h"
#include "textdb/loader.h"
#include "textdb/save_check.h"
#include "textdb/writer.h"

namespace {

constexpr size_t INPUT_LIMIT = 64 * 1024;

std::string work_dir;
std::string catalogue;
std::string log_path;

void write_catalogue() {
  const std::string text = fuzz_catalogue_record(MSG_SAVE_FAILED, "cannot save %s: %s\n") +
                           fuzz_catalogue_record(MSG_OUT_OF_MEMORY, "out of memory %s\n");
  fuzz_write_file(catalogue, text);
}

void remove_work_dir() {
  for (const char* suffix : {".zr1", ".bak"}) std::remove((work_dir + "/FUZZ" + suffix).c_str());
  std::remove(catalogue.c_str());
  rmdir(work_dir.c_str());
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// What the finding is, on the stream libFuzzer kept.
[[noreturn]] void finding(const std::string& what) {
  const std::string line = "save round trip: " + what + "\n";
  (void)!write(2, line.data(), line.size());
  std::abort();
}

// The bytes of the file at path, or "" when there is none.
std::string file_bytes(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  std::string bytes;
  if (!f) return bytes;
  char buffer[1 << 14];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) bytes.append(buffer, n);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // In memory where there is a file system for it: the saves sync their files.
  char shm[] = "/dev/shm/ri2vod-save-fuzz-XXXXXX";
  char tmp[] = "/tmp/ri2vod-save-fuzz-XXXXXX";
  const char* dir = mkdtemp(shm);
  if (dir == nullptr) dir = mkdtemp(tmp);
  if (dir == nullptr) std::abort();
  work_dir = dir;
  catalogue = work_dir + "/kv.err";
  log_path = work_dir + "/FUZZ.zr1";
  write_catalogue();
  std::atexit(remove_work_dir);
  msg_set_file(catalogue.c_str());
  fuzz_silence_streams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INPUT_LIMIT) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<FILE, FileCloser> f(fmemopen(bytes.data(), bytes.size(), "r"));
  if (!f) return 0;
  Database first;
  try {
    if (load_database_stream(first, f.get(), "FUZZ.zr1") != 1) {
      current_database = nullptr;
      return 0;
    }
  } catch (const ProcessExit&) {
    current_database = nullptr;
    return 0;
  }
  first.path = log_path;
  const std::string before = file_bytes(log_path);
  // The save's message, should it refuse, is the finding's text.
  char* message = nullptr;
  size_t message_size = 0;
  FILE* sink = stderr;
  stderr = open_memstream(&message, &message_size);
  if (stderr == nullptr) std::abort();
  int saved = 0;
  try {
    saved = txt_save();
  } catch (const ProcessExit&) {
    saved = -1;
  }
  std::fclose(stderr);
  stderr = sink;
  const std::string why(message, message_size);
  std::free(message);
  if (saved < 0) finding("the save stopped the program: " + why);
  if (saved != 1) {
    if (why.find("reads back otherwise") == std::string::npos) finding(why);
    if (file_bytes(log_path) != before) finding("a refused save changed the file: " + why);
    current_database = nullptr;
    return 0;
  }
  Database second;
  try {
    std::unique_ptr<FILE, FileCloser> saved(std::fopen(log_path.c_str(), "r"));
    if (!saved) finding("the saved file cannot be opened");
    if (load_database_stream(second, saved.get(), "FUZZ.zr1") != 1) {
      finding("the saved file does not load");
    }
  } catch (const ProcessExit&) {
    finding("the saved file stops the reader");
  }
  if (const std::string d = txt_first_difference(first, second); !d.empty()) finding(d);
  current_database = nullptr;
  return 0;
}
