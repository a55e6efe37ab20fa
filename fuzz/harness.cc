/*
 * Builds fixed-size catalogue records, writes whole files and sends the program's output to a sink
 * for the fuzz harnesses.
 */
#include "fuzz/harness.h"

#include <cstdio>
#include <cstdlib>

std::string fuzz_catalogue_record(int number, const char* text) {
  char head[4];
  std::snprintf(head, sizeof head, "%03X", number);
  std::string r = std::string(head) + text;
  // Pads or cuts to 95 bytes, so the newline makes each record 96.
  r.resize(95, ' ');
  return r + '\n';
}

void fuzz_write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void fuzz_silence_streams() {
  FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) std::abort();
  stderr = sink;
  stdout = sink;
}
