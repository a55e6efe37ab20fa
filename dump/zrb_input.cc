#include "dump/zrb_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

// Reads into p until want bytes are there or the input ends: the bytes
// read, or -1 on an error (errno set).
ssize_t read_full(int fd, uint8_t* p, size_t want) {
  size_t got = 0;
  while (got < want) {
    const ssize_t n = read(fd, p + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Appends up to limit bytes, read straight into the vector 64 KiB at a time;
// false on a read error.
bool read_up_to(int fd, uint64_t limit, std::vector<uint8_t>& bytes) {
  constexpr size_t CHUNK = 65536;
  while (limit > 0) {
    const size_t want = limit < CHUNK ? static_cast<size_t>(limit) : CHUNK;
    const size_t have = bytes.size();
    bytes.resize(have + want);
    const ssize_t n = read_full(fd, bytes.data() + have, want);
    if (n < 0) return false;
    bytes.resize(have + static_cast<size_t>(n));
    limit -= static_cast<size_t>(n);
    if (static_cast<size_t>(n) < want) return true;
  }
  return true;
}

// The rest of a regular file of `size` bytes after the header: exactly that
// much memory while the file keeps its size, and more only once a read past
// its end (into a small buffer of its own) finds that it grew.
bool read_file_rest(int fd, uint64_t size, uint64_t limit, std::vector<uint8_t>& bytes) {
  const uint64_t rest = size > bytes.size() ? size - bytes.size() : 0;
  const uint64_t want = rest < limit ? rest : limit;
  if (want > 0) {
    const size_t have = bytes.size();
    bytes.resize(have + static_cast<size_t>(want));
    const ssize_t n = read_full(fd, bytes.data() + have, static_cast<size_t>(want));
    if (n < 0) return false;
    bytes.resize(have + static_cast<size_t>(n));
    if (static_cast<uint64_t>(n) < want) return true;
    limit -= want;
  }
  if (limit == 0) return true;
  uint8_t probe[4096];
  const size_t probe_size = limit < sizeof probe ? static_cast<size_t>(limit) : sizeof probe;
  const ssize_t n = read_full(fd, probe, probe_size);
  if (n <= 0) return n == 0;
  bytes.insert(bytes.end(), probe, probe + n);
  limit -= static_cast<size_t>(n);
  return static_cast<size_t>(n) < probe_size || read_up_to(fd, limit, bytes);
}

// Closes a descriptor this reader opened.
struct FdClose {
  int fd;
  ~FdClose() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

const uint64_t ZRB_MAX_FILE_SIZE = MAX_SIZE;

ZrbRead zrb_read_binary(const std::string& path, std::vector<uint8_t>& bytes) {
  const bool is_stdin = path == "-";
  const FdClose owned{is_stdin ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  const int fd = is_stdin ? STDIN_FILENO : owned.fd;
  if (fd < 0) return ZrbRead::failed;
  struct stat st;
  bool regular = false;
  if (fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return ZrbRead::failed;
    }
    regular = S_ISREG(st.st_mode);
    if (regular && static_cast<uint64_t>(st.st_size) > MAX_SIZE) return ZrbRead::too_large;
    // A file is held in memory of its size.
    if (regular) bytes.reserve(static_cast<size_t>(st.st_size));
  }
  if (!read_up_to(fd, 2, bytes)) return ZrbRead::failed;
  // Another revision is refused from its header alone: nothing after it can be read.
  if (bytes.size() < 2 || (bytes[0] | bytes[1] << 8) != binary_revision) return ZrbRead::ok;
  const uint64_t limit = MAX_SIZE - 2 + 1;
  const bool read = regular ? read_file_rest(fd, static_cast<uint64_t>(st.st_size), limit, bytes)
                            : read_up_to(fd, limit, bytes);
  if (!read) return ZrbRead::failed;
  return bytes.size() > MAX_SIZE ? ZrbRead::too_large : ZrbRead::ok;
}
