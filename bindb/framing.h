// Field writers of the binary database, the one family every section writes
// through: little-endian integers and floats whatever the host, counted
// texts, descriptions, record flags, put into a buffer in front of the
// stream; and the setup section. Write errors are seen by the caller through
// ferror and the close.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "msg/progress.h"

inline constexpr uint16_t binary_revision = 2;

// The setup's option bits as the file carries them (nine bits, renumbered).
uint32_t bin_options(uint32_t options);

// Presence byte, moved options, four metric-unit bytes; progress line.
void write_setup_section(FILE* f);

// A buffer in front of a stream for the section writers: fields are put
// into it, and it goes to the stream when it is full, at bin_flush and when
// the buffer goes.
inline constexpr size_t BIN_BUFFER_SIZE = 16 * 1024;
struct BinBuffer {
  explicit BinBuffer(FILE* stream) : f(stream) {}
  BinBuffer(const BinBuffer&) = delete;
  BinBuffer& operator=(const BinBuffer&) = delete;
  ~BinBuffer();

  FILE* f;
  size_t used = 0;
  unsigned char bytes[BIN_BUFFER_SIZE];
};

// Writes what the buffer holds to its stream.
void bin_flush(BinBuffer& b);

inline BinBuffer::~BinBuffer() { bin_flush(*this); }

// Room for n bytes (n at most 16), flushing first when there is not.
inline unsigned char* bin_room(BinBuffer& b, size_t n) {
  if (b.used + n > BIN_BUFFER_SIZE) bin_flush(b);
  unsigned char* p = b.bytes + b.used;
  b.used += n;
  return p;
}

inline void bin_put_u8(BinBuffer& b, uint8_t v) { *bin_room(b, 1) = v; }

inline void bin_put_u16(BinBuffer& b, uint16_t v) {
  unsigned char* p = bin_room(b, 2);
  p[0] = static_cast<unsigned char>(v & 0xff);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void bin_put_i16(BinBuffer& b, int16_t v) { bin_put_u16(b, static_cast<uint16_t>(v)); }

inline void bin_put_u32(BinBuffer& b, uint32_t v) {
  unsigned char* p = bin_room(b, 4);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

inline void bin_put_f32(BinBuffer& b, float v) { bin_put_u32(b, std::bit_cast<uint32_t>(v)); }

// The n bytes at data.
void bin_put_bytes(BinBuffer& b, const char* data, size_t n);

// Trims text in place (both ends), then puts u16 length + 1, the characters
// and a NUL.
void bin_put_counted_text(BinBuffer& b, char* text);

// u16 0 for a null description; else trims it in place, turns every newline
// into a blank (bin_prepare_description) and puts it as a counted text.
void bin_put_description(BinBuffer& b, char* description);

// Trims a description in place and turns its newlines into blanks, as the
// file holds it; returns its length.
size_t bin_prepare_description(char* description);

// Four bytes from a record's 8-bit flags: bit 0x04 clear, bit 0x08 clear,
// bit 0x10 set, bit 0x01 clear.
void bin_put_record_flags(BinBuffer& b, uint8_t flags);

// A list section: its progress line (always, even for an empty list), the
// root's count as u16, then each record from head along `next`.
template <typename Record, typename WriteRecord>
void write_list_section(FILE* f, const char* progress, uint16_t count, Record* head,
                        WriteRecord write_record) {
  progress_puts(progress);
  BinBuffer b(f);
  bin_put_u16(b, count);
  for (Record* r = head; r != nullptr; r = r->next) write_record(b, r);
  bin_flush(b);
}
