// Loads arbitrary bytes as a text database into a fresh root, or, built with
// RI2VOD_FUZZ_CHECK, checks them as ri2vod --check does (every pass of the
// reader with the check's hooks, and the findings on the whole log). A stop
// (unknown key, rating index, memory) ends only the one input: the port
// linked here turns the process exit into ProcessExit. The reports of the
// reader go to a sink, while libFuzzer and the sanitizers keep file 2.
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
#include "check/check_run.h"
#include "fuzz/harness.h"
#include "textdb/loader.h"

namespace {

constexpr size_t INPUT_LIMIT = 64 * 1024;

std::string work_dir;
std::string catalogue;

// Texts that use every argument, so the formatting runs as in a real run.
void write_catalogue() {
  const std::string text =
      fuzz_catalogue_record(MSG_HEADER, "header step %d line %d\n") +
      fuzz_catalogue_record(MSG_RATING_BLOCK, "rating block\n") +
      fuzz_catalogue_record(MSG_RECORD_DROPPED, "%s dropped\n") +
      fuzz_catalogue_record(MSG_LOG_DROPPED, "%s dropped\n") +
      fuzz_catalogue_record(MSG_NOTE_DROPPED, "note dropped\n") +
      fuzz_catalogue_record(MSG_OUT_OF_MEMORY, "out of memory %s\n") +
      fuzz_catalogue_record(MSG_VALUE_FORM, "value form line %d %d\n") +
      fuzz_catalogue_record(MSG_UNKNOWN_KEY, "line %d section %d key %c\n") +
      fuzz_catalogue_record(MSG_RATING_INDEX, "rating %d entry %d line %d\n") +
      fuzz_catalogue_record(MSG_NO_RECORD, "no record line %d\n");
  fuzz_write_file(catalogue, text);
}

void remove_work_dir() {
  std::remove(catalogue.c_str());
  rmdir(work_dir.c_str());
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char dir[] = "/tmp/ri2vod-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  work_dir = dir;
  catalogue = work_dir + "/kv.err";
  write_catalogue();
  std::atexit(remove_work_dir);
  msg_set_file(catalogue.c_str());
  // Only the streams of the program are sent to the sink; libFuzzer took its
  // own copy of stderr before this runs.
  fuzz_silence_streams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INPUT_LIMIT) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<FILE, FileCloser> f(fmemopen(bytes.data(), bytes.size(), "r"));
  if (!f) return 0;
  Database db;
  try {
    init_database(&db);
    current_database = &db;
#ifdef RI2VOD_FUZZ_CHECK
    txt_check_stream(f.get(), "FUZZ.zr1");
#else
    txt_load_stream(f.get(), "FUZZ.zr1");
#endif
  } catch (const ProcessExit&) {
    // A stop: the root still releases whatever was loaded.
  }
  current_database = nullptr;
  return 0;
}
