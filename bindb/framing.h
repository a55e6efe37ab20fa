// Field writers of the binary database: little-endian integers and floats
// whatever the host, counted texts, descriptions, record flags, and the
// setup section. Each writes at the stream's current end; write errors are
// seen by the caller through ferror and the close.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr uint16_t binary_revision = 2;

void bin_u8(FILE* f, uint8_t v);
void bin_u16(FILE* f, uint16_t v);
void bin_i16(FILE* f, int16_t v);
void bin_u32(FILE* f, uint32_t v);
void bin_f32(FILE* f, float v);

// Trims text in place (both ends), then writes u16 length + 1, the
// characters and a NUL.
void write_counted_text(FILE* f, char* text);

// u16 0 for a null description; else trims it in place, turns every newline
// into a blank and writes it as a counted text.
void write_description(FILE* f, char* description);

// Four bytes from a record's 8-bit flags: bit 0x04 clear, bit 0x08 clear,
// bit 0x10 set, bit 0x01 clear.
void write_record_flags(FILE* f, uint8_t flags);

// The setup's option bits as the file carries them (nine bits, renumbered).
uint32_t bin_options(uint32_t options);

// Presence byte, moved options, four metric-unit bytes; progress line.
void write_setup_section(FILE* f);
