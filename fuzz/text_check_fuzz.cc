// Checks arbitrary bytes as a text database (ri2vod --check) in a fresh
// root: every pass of the reader with the check's hooks, and the findings
// on the whole log. A stop (memory, a fault of the program) ends only the
// one input: the port linked here turns the process exit into ProcessExit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "db/database.h"
#include "port/process.h"
#include "textdb/check_run.h"

namespace {

constexpr size_t INPUT_LIMIT = 64 * 1024;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INPUT_LIMIT) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<FILE, FileCloser> f(fmemopen(bytes.data(), bytes.size(), "r"));
  if (!f) return 0;
  Database db;
  try {
    init_database(&db);
    current_database = &db;
    txt_check_stream(f.get(), "FUZZ.zr1");
  } catch (const ProcessExit&) {
    // A stop: the root still releases whatever was loaded.
  }
  current_database = nullptr;
  return 0;
}
