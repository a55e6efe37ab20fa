/*
 * Gives tests scratch directories, whole-file binary I/O, hex conversion and fixed-size message
 * records. A TempDir owns its directory from constructor to destructor. The other functions share
 * no state.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/run_program.h"

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "ri2vod-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable string.
  char* made = mkdtemp(tmpl.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have made files read-only; make them removable first.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  // The iterator visits only what lies below path_, so the directory itself is handled here.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened yields an empty string, just like an empty file.
  s << in.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string to_hex(const std::string& bytes) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Without the cast, a signed char 0xff would widen to ffffffff and be cut to "fff" by buf.
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
    if (i) s += ' ';
    s += buf;
  }
  return s;
}

std::string from_hex(const std::string& hex) {
  std::string bytes;
  int nibbles = 0;
  int value = 0;
  for (char c : hex) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else continue;
    // "0a" gives 0 * 16 + 0, then 0 * 16 + 10 = 10.
    value = value * 16 + d;
    if (++nibbles == 2) {
      bytes += static_cast<char>(value);
      nibbles = 0;
      value = 0;
    }
  }
  return bytes;
}

std::string catalogue_record(int number, const std::string& text) {
  char head[4];
  std::snprintf(head, sizeof head, "%03X", number);
  std::string r = head + text;
  // 3 digits plus 92 text bytes make 95; longer text is cut, keeping each record at 96 bytes with
  // its '\n'.
  r.resize(95, ' ');
  return r + '\n';
}

std::string catalogue_path() { return bin_path("kv.err"); }
