// The message catalogue: fixed 96-byte records (three hexadecimal digits of
// message number, 92 bytes of blank-filled text, one separator byte), read
// from a file named once at start. The first fetch reads the whole file into
// memory and indexes every record by its number; a record numbered 0 ends
// the index, and the first record of a number wins. A file is used only when
// it is a regular file of 96 to MSG_MAX_FILE_SIZE bytes that can be read;
// any other (a directory, a FIFO, a device, an empty or over-size file, one
// shorter than a record) is passed over for the next place, and opening it
// never blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int MSG_RECORD_SIZE = 96;
inline constexpr int MSG_TEXT_SIZE = 92;
// The most records a catalogue holds (as many as the catalogue tool writes),
// and so its largest size: 96,000 bytes.
inline constexpr int MSG_MAX_RECORDS = 1000;
inline constexpr long MSG_MAX_FILE_SIZE = static_cast<long>(MSG_MAX_RECORDS) * MSG_RECORD_SIZE;
// The longest text msg_get returns: every byte of a text shown as "\xHH".
inline constexpr int MSG_SHOWN_SIZE = 4 * MSG_TEXT_SIZE;

// Names the catalogue file; the string is not copied. Nothing is opened.
// Forgets the folders of msg_set_places.
void msg_set_file(const char* name);

// Folders where a name without '/' is looked for when the current directory
// does not hold a usable catalogue, in order; empty entries are skipped.
void msg_set_places(const std::vector<std::string>& dirs);

// The text of message number, without its trailing blanks and up to a NUL
// byte; each control byte other than the line end ('\n'), 0x7F among them,
// is shown as "\x" and two lower-case hexadecimal digits (ESC as "\x1b"), so
// a catalogue cannot steer the terminal. Bytes from 0x80 stay as they are.
// When the catalogue lacks the number: the built-in text of a number of our
// own (msg_own_text), else "unknown message N". Valid until the next call;
// needs no memory after the first fetch. Ends the program with status 1
// (silently) when no file was named, with status 2 (silently) when memory
// for the catalogue runs out, and with status 2 when no place holds a usable
// catalogue, after one line on stderr that names the file and the places
// tried, each place whose file is there but unusable followed by why.
const char* msg_get(int16_t number);

// The built-in text of a message number that this program added to the
// catalogue's numbers, or null for every other number.
const char* msg_own_text(int number);

// Forgets the catalogue's texts and index (run at exit; tests call it to
// switch catalogues).
void msg_close();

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
