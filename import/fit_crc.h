// The 16-bit CRC of FIT files: over the header's first 12 bytes, and over
// the header and the records, stored little-endian after each.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC of n bytes continued from crc (0 to begin).
uint16_t fit_crc(uint16_t crc, const uint8_t* data, size_t n);
