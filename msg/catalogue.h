// The message catalogue: fixed 96-byte records (three hexadecimal digits of
// message number, 92 bytes of blank-filled text, one separator byte), read
// from a file named once at start. The first fetch opens the file and indexes
// every record; a record numbered 0 ends the index, and the first record of a
// number wins.
#pragma once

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
