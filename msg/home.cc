// The home directory, set once at start from KVDIR or the program's path.
#include "msg/home.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "msg/catalogue.h"
#include "msg/message_line.h"
#include "msg/numbers.h"
#include "port/process.h"

char* home_dir = nullptr;

namespace {

// Both texts are written as they stand: they are not formats.
[[noreturn]] void no_home() {
  std::fputs(msg_get(MSG_NO_HOME_1), stderr);
  std::fputs(msg_get(MSG_NO_HOME_2), stderr);
  process_exit(1);
}

// Position of the last '/' in path, or 0 when there is none after its first
// character (so "/prog" gives no directory either).
size_t last_separator(const char* path) {
  size_t n = std::strlen(path);
  while (n > 0 && path[n] != '/') --n;
  return n;
}

}  // namespace

void home_init(const char* program_path) {
  const char* source = std::getenv("KVDIR");
  size_t n = 0;
  if (source != nullptr) {
    n = std::strlen(source);
  } else {
    source = program_path != nullptr ? program_path : "";
    n = last_separator(source);
    if (n == 0) no_home();
  }
  char* dir = new (std::nothrow) char[n + 1];
  if (dir == nullptr) out_of_memory();
  std::memcpy(dir, source, n);
  dir[n] = '\0';
  delete[] home_dir;  // a second call (tests) replaces the first value
  home_dir = dir;
}

const char* program_path(const char* argv0) {
  static std::string path;
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return argv0;
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      break;
    }
    buffer.resize(buffer.size() * 2);  // the link may have been cut: try with more room
  }
  path = buffer;
  return path.c_str();
}

std::string home_data_dir(const char* program_path) {
  const std::string path = program_path != nullptr ? program_path : "";
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  const size_t up = slash == 0 ? std::string::npos : path.rfind('/', slash - 1);
  const std::string parent = up == std::string::npos ? "" : path.substr(0, up);
  return parent + "/share/ri2vod";
}

void home_init_with_catalogue(const char* program_path) {
  msg_set_file("kv.err");
  // The installed folder is known before the home directory, so the
  // messages of a missing home directory can come from there too.
  const std::string installed = home_data_dir(program_path);
  msg_set_places({installed});
  home_init(program_path);
  msg_set_places({home_dir, installed});
}
