// Small file helpers for tests: a fresh temporary directory removed at the
// end of its scope, whole-file reads and writes, and readable hex strings.
#pragma once

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// "01 0a ff" for the bytes; spaces in a hex string are ignored by from_hex.
std::string to_hex(const std::string& bytes);
std::string from_hex(const std::string& hex);

// One record of a message catalogue: the number as three upper-case hex
// digits, the text blank-filled to 92 bytes, and '\n' as separator.
std::string catalogue_record(int number, const std::string& text);

// Path of a kv.err compiled from the repository's messages (RI2VOD_BIN).
std::string catalogue_path();
