// Feeds arbitrary bytes to the FIT reader, as they are and once more made
// whole: the input's first 14 bytes as a header that announces the rest as
// records, both CRCs set, so that mutations reach the records past the
// checksums. Beyond the sanitizers, it checks what the reader promises:
// either rides or a refusal naming the file, and rides whose dates a log can
// hold and whose values are in range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "import/fit_crc.h"
#include "import/fit_read.h"
#include "util/calendar.h"

namespace {

void check(const ImportedRide& r) {
  if (r.year < 1900 || r.year > 2099 ||
      !cal_valid(r.year, static_cast<unsigned>(r.month), static_cast<unsigned>(r.day))) {
    std::abort();
  }
  if (!std::isfinite(r.distanceKm) || r.distanceKm < 0 || r.seconds < 0) std::abort();
  if (r.heartAverage < 0 || r.heartAverage > 255 || r.heartMax < 0 || r.heartMax > 255)
    std::abort();
  if (r.where.rfind("fuzz.fit: ", 0) != 0) std::abort();
}

void read(const uint8_t* data, size_t size) {
  for (TrackTime time : {TrackTime::MOVING, TrackTime::ELAPSED}) {
    TrackOptions options;
    options.time = time;
    const TrackRead r = fit_read("fuzz.fit", data, size, options);
    if (r.error.empty() == r.rides.empty()) std::abort();
    if (!r.error.empty() && r.error.rfind("fuzz.fit: ", 0) != 0) std::abort();
    for (const ImportedRide& ride : r.rides) check(ride);
  }
}

void put_le(std::string& s, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// The input with a 14-byte header over the rest of it and both CRCs right.
std::string made_whole(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  s[0] = 14;
  s.replace(8, 4, ".FIT");
  put_le(s, 4, static_cast<uint32_t>(size - 14), 4);
  const auto* b = reinterpret_cast<const uint8_t*>(s.data());
  put_le(s, 12, fit_crc(0, b, 12), 2);
  const uint16_t crc = fit_crc(0, reinterpret_cast<const uint8_t*>(s.data()), s.size());
  s += static_cast<char>(crc & 0xff);
  s += static_cast<char>(crc >> 8);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;  // longer inputs only repeat records
  read(data, size);
  if (size >= 14) {
    const std::string whole = made_whole(data, size);
    read(reinterpret_cast<const uint8_t*>(whole.data()), whole.size());
  }
  return 0;
}
