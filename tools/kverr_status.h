// Exit statuses of kverr, as its --help, the README and its manual page list
// them.
#pragma once

inline constexpr int EXIT_OK = 0;  // compiled or listed; --help and --version
// A file cannot be read or written, the source holds a line or more messages
// than a catalogue can hold, the catalogue holds more records than one
// can, or memory ran out; no catalogue is left half written.
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;  // not one of the two commands with its files
