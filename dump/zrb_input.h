// Reading a binary database for the dump: the whole file or stream, read
// no further than a database of revision 2 can reach, and not past a header
// that names another revision.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The largest file revision 2 can describe: every count at its limit and
// every text at 65,535 bytes (about 67 GB).
extern const uint64_t ZRB_MAX_FILE_SIZE;

enum class ZrbRead {
  ok,        // bytes holds the input (perhaps just a header the decoder refuses)
  failed,    // errno holds the reason
  too_large, // more than ZRB_MAX_FILE_SIZE bytes
};

// Reads path ("-": the standard input) into bytes.
ZrbRead zrb_read_binary(const std::string& path, std::vector<uint8_t>& bytes);
