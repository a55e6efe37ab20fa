#include "dump/zrb_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "bindb/framing.h"

namespace {

constexpr uint64_t TEXT = 2 + 65535;   // counted text or description at its longest
constexpr uint64_t LIST = 65535;       // a u16 count
constexpr uint64_t ENTRY = 70 + TEXT;  // 70 bytes of numbers and the description
constexpr uint64_t COMPUTER = 1 + 3 * TEXT + 10;
constexpr uint64_t GEARS = 1 + 8 + 2 * (4 + 9);
constexpr uint64_t BIKE = 2 + 5 * TEXT + 3 + COMPUTER + GEARS + 4;
constexpr uint64_t TRAIL = 2 + 3 * TEXT + 16 + 2 + 1 + 4;
constexpr uint64_t TYPE = 2 + 2 * TEXT + 20 + 4 + 4;
constexpr uint64_t STEP = 2 + TEXT + 4;
constexpr uint64_t GOAL = 2 + 2 + TEXT + 2 + 2 * 4 + 4 + 2 + 12;
constexpr uint64_t MAX_SIZE = 2 + (1 + 9) + (1 + 2 + 3 * TEXT + 1) + (1 + 2 * TEXT + 7) +
                              (2 + LIST * ENTRY) + (2 + LIST * BIKE) + (2 + LIST * TRAIL) +
                              (2 + LIST * TYPE) + (1 + 2 + 32767 * STEP) + (2 + LIST * GOAL);

struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Appends up to limit bytes, read straight into the vector; false on a read
// error.
bool read_up_to(FILE* f, uint64_t limit, std::vector<uint8_t>& bytes) {
  constexpr size_t CHUNK = 65536;
  while (limit > 0) {
    const size_t want = limit < CHUNK ? static_cast<size_t>(limit) : CHUNK;
    const size_t have = bytes.size();
    bytes.resize(have + want);
    const size_t n = std::fread(bytes.data() + have, 1, want, f);
    bytes.resize(have + n);
    limit -= n;
    if (n < want) return !std::ferror(f);
  }
  return true;
}

}  // namespace

const uint64_t ZRB_MAX_FILE_SIZE = MAX_SIZE;

ZrbRead zrb_read_binary(const std::string& path, std::vector<uint8_t>& bytes) {
  const bool is_stdin = path == "-";
  std::unique_ptr<FILE, FileClose> owned(is_stdin ? nullptr : std::fopen(path.c_str(), "rb"));
  FILE* f = is_stdin ? stdin : owned.get();
  if (f == nullptr) return ZrbRead::failed;
  struct stat st;
  if (fstat(fileno(f), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return ZrbRead::failed;
    }
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > MAX_SIZE) {
      return ZrbRead::too_large;
    }
    // A file is held in memory of its size (and a chunk to see its end by).
    if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<size_t>(st.st_size) + 65536);
  }
  if (!read_up_to(f, 2, bytes)) return ZrbRead::failed;
  // Another revision is refused from its header alone: nothing after it can be read.
  if (bytes.size() < 2 || (bytes[0] | bytes[1] << 8) != binary_revision) return ZrbRead::ok;
  if (!read_up_to(f, MAX_SIZE - 2 + 1, bytes)) return ZrbRead::failed;
  return bytes.size() > MAX_SIZE ? ZrbRead::too_large : ZrbRead::ok;
}
