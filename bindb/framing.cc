/*
 * Turns single values into the byte layout of the binary database, collecting them in a BinBuffer
 * in front of the stream. Texts take one path: they are trimmed in the caller's storage, measured,
 * then put as a count followed by the bytes. The setup section is built from the same writers and
 * reads its data from current_database, which must be set beforehand.
 */
#include "bindb/framing.h"

#include <bit>
#include <cstring>
#include <limits>

#include "db/database.h"
#include "util/text.h"

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559,
              "the binary format stores IEEE 754 single precision floats");

namespace {

// length leaves out the terminator, but the count and the copy include it, so text[length] must be
// the NUL.
void put_text_bytes(BinBuffer& b, const char* text, size_t length) {
  size_t n = length + 1;
  bin_put_u16(b, static_cast<uint16_t>(n));
  bin_put_bytes(b, text, n);
}

// The four bytes of a record's flags, in the order the file keeps them.
void record_flag_bytes(uint8_t flags, unsigned char (&out)[4]) {
  // Three of the four bytes are inverted: flags 0x1D gives 0 0 1 0, and flags 0 gives 1 1 0 1.
  out[0] = (flags & 0x04) ? 0 : 1;
  out[1] = (flags & 0x08) ? 0 : 1;
  out[2] = (flags & 0x10) ? 1 : 0;
  out[3] = (flags & 0x01) ? 0 : 1;
}

}  // namespace

size_t bin_prepare_description(char* description) {
  text_trim(description, TRIM_BOTH);
  const size_t n = std::strlen(description);
  char* end = description + n;
  char* p = description;
  // A newline in last place leaves p equal to end; the search then covers zero bytes and ends the
  // loop.
  while ((p = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
    *p++ = ' ';
  }
  return n;
}

void bin_flush(BinBuffer& b) {
  if (b.used > 0) fwrite_unlocked(b.bytes, 1, b.used, b.f);
  // Emptying the count here makes a second flush, such as the destructor's after an explicit one,
  // write nothing.
  b.used = 0;
}

void bin_put_bytes(BinBuffer& b, const char* data, size_t n) {
  if (b.used + n > BIN_BUFFER_SIZE) {
    // Earlier fields must reach the stream before a text that bypasses the buffer, or the file
    // order would break.
    bin_flush(b);
    if (n > BIN_BUFFER_SIZE / 2) {
      // A long text goes to the stream on its own.
      fwrite_unlocked(data, 1, n, b.f);
      return;
    }
  }
  std::memcpy(b.bytes + b.used, data, n);
  b.used += n;
}

void bin_put_counted_text(BinBuffer& b, char* text) {
  text_trim(text, TRIM_BOTH);
  put_text_bytes(b, text, std::strlen(text));
}

void bin_put_description(BinBuffer& b, char* description) {
  // A null description has count 0, while an empty one has count 1 for its NUL, so the two stay
  // distinct.
  if (description == nullptr) {
    bin_put_u16(b, 0);
    return;
  }
  put_text_bytes(b, description, bin_prepare_description(description));
}

void bin_put_record_flags(BinBuffer& b, uint8_t flags) {
  unsigned char bytes[4];
  record_flag_bytes(flags, bytes);
  std::memcpy(bin_room(b, 4), bytes, 4);
}

uint32_t bin_options(uint32_t options) {
  // {bit in the file, bit of the setup's options}
  static constexpr uint32_t moves[][2] = {
      {0x001, 0x001}, {0x002, 0x002}, {0x004, 0x004}, {0x008, 0x020}, {0x010, 0x100},
      {0x020, 0x400}, {0x040, 0x800}, {0x080, 0x010}, {0x100, 0x080},
  };
  uint32_t word = 0;
  for (const auto& m : moves) {
    // Bits without a row are dropped: 0xA1F loses 0x200 and 0x008 and becomes 0xC7.
    if (options & m[1]) word |= m[0];
  }
  return word;
}

void write_setup_section(FILE* f) {
  const SetupData* setup = current_database->setup;
  BinBuffer b(f);
  if (setup == nullptr) {
    // The buffer's destructor sends this lone byte to the stream on return.
    bin_put_u8(b, 0);
    return;
  }
  bin_put_u8(b, 1);
  progress_puts("Writing setup data.\n");
  bin_put_u32(b, bin_options(setup->options));
  bin_put_u8(b, setup->distanceUnit == 0);
  bin_put_u8(b, setup->lengthUnit1 == 0);
  bin_put_u8(b, setup->speedUnit == 0);
  bin_put_u8(b, setup->temperatureUnit == 0);
}
