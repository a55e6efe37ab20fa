// The message catalogue: fixed 96-byte records (three hexadecimal digits of
// message number, 92 bytes of blank-filled text, one separator byte), read
// from a file named once at start. The first fetch opens the file and indexes
// every record; a record numbered 0 ends the index, and the first record of a
// number wins.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int MSG_RECORD_SIZE = 96;
inline constexpr int MSG_TEXT_SIZE = 92;

// Names the catalogue file; the string is not copied. Nothing is opened.
void msg_set_file(const char* name);

// The text of message number, without its trailing blanks, or "unknown
// message N" when the catalogue lacks it (also when a seek or read fails).
// Valid until the next call. Ends the program silently with status 1 when no
// file was named and with status 2 when the file cannot be opened.
const char* msg_get(int16_t number);

// Closes the catalogue and forgets its index (run at exit; tests call it to
// switch catalogues).
void msg_close();

// The number at the start of a record of size bytes: leading white space is
// skipped, then up to three hexadecimal digits are read (either case); 0 when
// none follow. Shared with the catalogue tool, so both read records alike.
inline int msg_record_number(const char* record, size_t size) {
  size_t i = 0;
  while (i < size && (record[i] == ' ' || (record[i] >= '\t' && record[i] <= '\r'))) ++i;
  int number = 0;
  for (int digits = 0; digits < 3 && i < size; ++digits, ++i) {
    const char c = record[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    number = number * 16 + d;
  }
  return number;
}
