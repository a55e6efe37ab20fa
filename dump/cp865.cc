#include "dump/cp865.h"

#include <iconv.h>
#include <sys/mman.h>

#include <cerrno>
#include <memory>
#include <new>
#include <type_traits>

namespace {

struct IconvClose {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvClose>;

IconvHandle open_cp865() {
  for (const char* name : {"CP865", "IBM865"}) {
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd != reinterpret_cast<iconv_t>(-1)) return IconvHandle(cd);
    // No memory for the converter is no missing code page.
    if (errno == ENOMEM) throw std::bad_alloc();
  }
  // A converter module that could not be mapped for want of address space
  // is reported as a missing one; when not even a few MiB can be had, it is
  // memory that ran out.
  constexpr size_t PROBE = 8u << 20;
  void* probe = mmap(nullptr, PROBE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) throw std::bad_alloc();
  munmap(probe, PROBE);
  return nullptr;
}

std::string convert_byte(iconv_t cd, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* in_p = in;
  char* out_p = out;
  size_t in_left = 1;
  size_t out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh state for each byte
  if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1) || in_left != 0) {
    return "\xEF\xBF\xBD";
  }
  return std::string(out, static_cast<size_t>(out_p - out));
}

}  // namespace

bool cp865_table(Cp865Table& table) {
  IconvHandle cd = open_cp865();
  if (!cd) return false;
  for (size_t b = 0; b < table.utf8.size(); ++b) {
    table.utf8[b] = convert_byte(cd.get(), static_cast<unsigned char>(b));
  }
  cp865_classify(table);
  return true;
}

void cp865_classify(Cp865Table& table) {
  for (size_t b = 0; b < table.utf8.size(); ++b) {
    const std::string& t = table.utf8[b];
    const bool same = t.size() == 1 && static_cast<unsigned char>(t[0]) == b;
    const bool quoted = t.find_first_of(",\"\r\n") != std::string::npos;
    const bool json_plain = same && b >= 0x20 && b != '"' && b != '\\' && b != 0x7F;
    table.kind[b] = static_cast<uint8_t>((same ? CP865_SAME : 0) |
                                         (same && !quoted ? CP865_CSV_PLAIN : 0) |
                                         (quoted ? CP865_CSV_QUOTED : 0) |
                                         (json_plain ? CP865_JSON_PLAIN : 0));
  }
}

std::string cp865_to_utf8(const Cp865Table& table, std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) text += table.utf8[static_cast<unsigned char>(c)];
  return text;
}
