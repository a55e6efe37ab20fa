// The message catalogue: fixed 96-byte records (three hexadecimal digits of
// message number, 92 bytes of blank-filled text, one separator byte), read
// from a file named once at start. The first fetch opens the file and indexes
// every record; a record numbered 0 ends the index, and the first record of a
// number wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int MSG_RECORD_SIZE = 96;
inline constexpr int MSG_TEXT_SIZE = 92;

// Names the catalogue file; the string is not copied. Nothing is opened.
// Forgets the folders of msg_set_places.
void msg_set_file(const char* name);

// Folders where a name without '/' is looked for when the current directory
// does not hold it, in order; empty entries are skipped.
void msg_set_places(const std::vector<std::string>& dirs);

// The text of message number, without its trailing blanks. When the
// catalogue lacks it: the built-in text of a number of our own
// (msg_own_text), else "unknown message N" (also when a seek or read fails).
// Valid until the next call. Ends the program with status 1 (silently) when
// no file was named, and with status 2 when no place holds a file that
// opens, after one line on stderr that names the file and the places tried.
const char* msg_get(int16_t number);

// The built-in text of a message number that this program added to the
// catalogue's numbers, or null for every other number.
const char* msg_own_text(int number);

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
