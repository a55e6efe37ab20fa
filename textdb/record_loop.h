// The key loop every section reader runs over one record, and the value
// conversions the readers share. A conversion that fails leaves its field as
// it was; tuple conversions store the values that did convert, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "db/records.h"
#include "textdb/scanner.h"

// The next key of the record in *key; false once the record has ended (a '}',
// a key 0, or the end of the file).
bool txt_next_key(FILE* f, char* key);

// Message 311 with the line number, the section code and the key, then
// fatal_exit(1). While read hooks are installed they take the key instead
// (the check notes it and reads its value past), and the record goes on.
void txt_unknown_key(FILE* f, int section, char key);

// Reads a quoted text straight into a record field, blank-padded to its size.
template <size_t N>
void txt_read_quoted(FILE* f, char (&field)[N]) {
  txt_read_value(f, field, static_cast<int>(N), VALUE_QUOTED);
}

// Reads a plain value or a tuple's text into buf and returns buf.
const char* txt_plain(FILE* f, char* buf, int size);
const char* txt_tuple(FILE* f, char* buf, int size);
template <size_t N>
const char* txt_plain(FILE* f, char (&buf)[N]) {
  return txt_plain(f, buf, static_cast<int>(N));
}
template <size_t N>
const char* txt_tuple(FILE* f, char (&buf)[N]) {
  return txt_tuple(f, buf, static_cast<int>(N));
}

// Reads a description block of up to 20 lines of 60 characters, joined by
// '\n', into *text; returns its line count.
int16_t txt_read_description(FILE* f, HeapText& text);

// "%hu", "%d" (stored in 16 bits), "%f", "%e", "%lx" (32 bits) and "%x"
// (the low 8 bits) of a value text.
void txt_scan_u16(const char* text, uint16_t& field);
void txt_scan_i16(const char* text, int16_t& field);
void txt_scan_float(const char* text, float& field);
void txt_scan_exp(const char* text, float& field);
void txt_scan_hex32(const char* text, uint32_t& field);
void txt_scan_hex8(const char* text, uint8_t& field);

// "%f,%f" and "%f,%f,%f" into consecutive floats.
void txt_scan_floats2(const char* text, float (&fields)[2]);
void txt_scan_floats3(const char* text, float (&fields)[3]);

// "%hu,%hu" into two unsigned 16-bit values.
void txt_scan_u16_pair(const char* text, uint16_t (&fields)[2]);

// "%d,%d,%d": year, month and day of a date.
void txt_scan_date(const char* text, Date& date);

// Stores year, month and day (the first n of them) into a date; month and
// day keep their low 8 bits, the year its low 16.
void txt_store_date(const int* values, int n, Date& date);
