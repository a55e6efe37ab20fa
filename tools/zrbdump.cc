// zrbdump: prints a binary database (NAME.zrb) as JSON on the standard
// output, to see what the converter wrote. A damaged file is shown up to its
// first fault, which is also reported on the standard error stream.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bindb/decoder.h"
#include "tools/cp865.h"
#include "tools/zrb_json.h"

namespace {

constexpr int EXIT_DUMPED = 0;
constexpr int EXIT_FAILED = 1;  // unreadable or damaged file, output error
constexpr int EXIT_USAGE = 2;

constexpr char USAGE[] = "usage: zrbdump NAME.zrb\n";

constexpr char HELP[] =
    "usage: zrbdump NAME.zrb\n"
    "\n"
    "Prints the binary training database NAME.zrb (revision 2) as JSON on the\n"
    "standard output: one member per section in file order (revision, setup,\n"
    "personal, monitor, entries, bikes, trails, types, rating, goals), each\n"
    "record's fields in the order the file holds them. Absent records and\n"
    "descriptions are null. Texts are converted from code page 865 to UTF-8.\n"
    "Floats are printed so that they read back to the same 32-bit value; NaN\n"
    "and infinities, which JSON lacks, are printed as the strings\n"
    "\"NaN(0xBITS)\", \"Infinity\" and \"-Infinity\".\n"
    "\n"
    "A damaged file is printed up to the fault: the sections before it, the\n"
    "whole records of the section it lies in, and a \"fault\" member; the fault\n"
    "is also reported on the standard error stream as\n"
    "  zrbdump: NAME: offset N: section S, field F: reason\n"
    "\n"
    "Exit status: 0 when the file was decoded to its end, 1 when it is damaged\n"
    "or cannot be read, 2 for a usage error.\n";

// Lets unique_ptr close the stream on each way out of read_whole_file; the deleter is not called
// for a null pointer, so a failed fopen needs no special case.
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The whole file, or false with errno set.
bool read_whole_file(const char* path, std::vector<uint8_t>& bytes) {
  std::unique_ptr<FILE, FileClose> f(std::fopen(path, "rb"));
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.insert(bytes.end(), buf, buf + n);
  // fread gives 0 at the end of the file and on an error alike, so ferror has to tell them apart.
  // An empty file counts as read, with no bytes.
  return !std::ferror(f.get());
}

int usage_error(const char* why) {
  // USAGE brings its own line end, so the hint in brackets starts on a new line.
  std::fprintf(stderr, "zrbdump: %s\n%s(zrbdump --help explains)\n", why, USAGE);
  return EXIT_USAGE;
}

int dump(const char* name) {
  std::vector<uint8_t> bytes;
  if (!read_whole_file(name, bytes)) {
    std::fprintf(stderr, "zrbdump: %s: %s\n", name, std::strerror(errno));
    return EXIT_FAILED;
  }
  // Made before anything is printed, so a missing conversion ends the run with standard output
  // still empty.
  Cp865Table cp865;
  if (!cp865_table(cp865)) {
    std::fprintf(stderr, "zrbdump: iconv converts neither CP865 nor IBM865 to UTF-8\n");
    return EXIT_FAILED;
  }
  DecodeResult result = bin_decode(bytes);
  std::string json = zrb_json(result, cp865);
  std::fwrite(json.data(), 1, json.size(), stdout);
  // The count from fwrite is not needed: a failed write leaves the stream's error mark set for
  // ferror, and fflush brings out errors on bytes still buffered, such as a full disk.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "zrbdump: standard output: %s\n", std::strerror(errno));
    return EXIT_FAILED;
  }
  // Looked at only after the JSON is flushed, so a damaged file still yields its readable part,
  // but with status 1.
  if (result.fault) {
    std::fprintf(stderr, "zrbdump: %s: %s\n", name, bin_fault_text(*result.fault).c_str());
    return EXIT_FAILED;
  }
  return EXIT_DUMPED;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    if (args.size() > 1) return usage_error("--help takes no other argument");
    std::fputs(HELP, stdout);
    return EXIT_DUMPED;
  }
  // "--" lets a file name begin with '-'.
  if (!args.empty() && args[0] == "--") {
    // Only the first "--" goes, and no option check follows, so "-- --help" dumps a file named
    // --help.
    args.erase(args.begin());
  } else if (!args.empty() && args[0].size() > 1 && args[0][0] == '-') {
    // A lone "-" does not get here; it is opened as a file of that name. The temporary string
    // lives until usage_error returns.
    return usage_error(("unknown option " + std::string(args[0])).c_str());
  }
  if (args.size() != 1) return usage_error("one file name is needed");
  // data() ends in a null byte here because the view spans a whole argv string; a shortened view
  // would not give a proper file name.
  return dump(args[0].data());
}
