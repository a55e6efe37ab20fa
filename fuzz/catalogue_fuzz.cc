// Uses arbitrary bytes as the message catalogue: indexes them, fetches a few
// numbers and formats each text with a fixed set of arguments, as the error
// reports do. A catalogue that cannot be opened ends one input through
// ProcessExit, which the port linked here throws.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "msg/catalogue.h"
#include "msg/format.h"
#include "msg/numbers.h"
#include "port/process.h"

namespace {

constexpr size_t MAX_INPUT = 16 * 1024;

std::string work_dir;
std::string catalogue;

void remove_work_dir() {
  std::remove(catalogue.c_str());
  rmdir(work_dir.c_str());
}

bool write_catalogue(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(catalogue.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Numbers that the program asks for, and a few that only hostile files hold.
constexpr int16_t NUMBERS[] = {MSG_HEADER, MSG_RECORD_DROPPED, MSG_SAVE_FAILED,
                               MSG_OUT_OF_MEMORY, MSG_UNKNOWN_KEY, MSG_NO_HOME_1,
                               1, 0xFFF, 0, -1};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char dir[] = "/tmp/ri2vod-catalogue-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  work_dir = dir;
  catalogue = work_dir + "/kv.err";
  std::atexit(remove_work_dir);
  msg_set_file(catalogue.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MAX_INPUT || !write_catalogue(data, size)) return 0;
  try {
    size_t total = 0;
    for (int16_t number : NUMBERS) {
      const std::string text = msg_format(msg_get(number), {7, -300, "bike", 0x7A, 65535L});
      total += text.size();
    }
    if (total == 0) std::abort();  // every fetch gives at least the fallback text
  } catch (const ProcessExit&) {
  }
  msg_close();
  return 0;
}
