#include "import/fit_crc.h"

namespace {

// The CRC-16 of polynomial 0x8005 (reflected, 0xA001), one nibble at a time.
constexpr uint16_t NIBBLE[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
                                 0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400};

}  // namespace

uint16_t fit_crc(uint16_t crc, const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint16_t t = NIBBLE[crc & 0xf];
    crc = static_cast<uint16_t>(((crc >> 4) & 0x0fff) ^ t ^ NIBBLE[data[i] & 0xf]);
    t = NIBBLE[crc & 0xf];
    crc = static_cast<uint16_t>(((crc >> 4) & 0x0fff) ^ t ^ NIBBLE[(data[i] >> 4) & 0xf]);
  }
  return crc;
}
