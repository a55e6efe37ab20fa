#include "bindb/binary_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bindb/framing.h"
#include "bindb/sections.h"
#include "msg/message_line.h"
#include "port/process.h"
#include "port/replace.h"

namespace {

// The line of a file that cannot be opened for writing, then the system's
// reason on a line of its own, naming the file or directory that refused.
[[noreturn]] void cannot_open(const std::string& path, const Replacement& r, int error) {
  std::fprintf(stderr, "ri2vod: error opening %s for writing\n", path.c_str());
  std::fprintf(stderr, "ri2vod: %s: %s\n", r.refused.c_str(), replace_reason(error));
  process_exit(1);
}

int write_failed(const std::string& path, Replacement& r, int error) {
  std::fprintf(stderr, "ri2vod: error writing %s: %s\n", path.c_str(), std::strerror(error));
  replace_abort(r);
  return -1;
}

}  // namespace

int write_binary_database(const char* name) {
  const std::string path = std::string(name) + ".zrb";
  static Replacement r;  // static: a fatal stop's exit handler still finds it
  // Exchanged with a previous NAME.zrb, then that is removed: a rename over
  // it would make the file system write the new file out first.
  r.exchange = true;
  if (const int error = replace_begin(r, path); error != 0) cannot_open(path, r, error);
  std::unique_ptr<FILE, int (*)(FILE*)> file(replace_stream(r), &std::fclose);
  if (!file) {
    const int error = errno;
    // No memory for the stream is exhausted memory; the exit handler then
    // removes the temporary file.
    if (error == ENOMEM) out_of_memory();
    return write_failed(path, r, error);
  }
  static char buffer[1 << 18];
  setvbuf(file.get(), buffer, _IOFBF, sizeof buffer);
  write_binary_sections(file.get());
  if (const int error = replace_finish(r, file.release(), 0); error != 0) {
    return write_failed(path, r, error);
  }
  if (const int error = replace_place(r); error != 0) return write_failed(path, r, error);
  // Should the previous file stay, the conversion still succeeded: only a
  // stray file is left, and named.
  if (r.left_over) {
    std::fprintf(stderr, "ri2vod: could not remove the previous %s, left as %s: %s\n", path.c_str(),
                 r.temp.c_str(), std::strerror(r.left_over_error));
  }
  return 0;
}

void write_binary_sections(FILE* f) {
  {
    BinBuffer b(f);
    bin_put_u16(b, binary_revision);
  }
  write_setup_section(f);
  write_personal_section(f);
  write_monitor_section(f);
  write_entry_section(f);
  write_bike_section(f);
  write_trail_section(f);
  write_type_section(f);
  write_rating_section(f);
  write_goal_section(f);
}
