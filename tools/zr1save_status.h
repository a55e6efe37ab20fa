// Exit statuses of zr1save, as its --help, the README and its manual page
// list them. The shared library's stops (fatal_exit, the message catalogue)
// end the run themselves with the values named here.
#pragma once

inline constexpr int EXIT_OK = 0;     // saved; --help and --version
inline constexpr int EXIT_USAGE = 1;  // not one database name, or an unknown option
// The log could not be loaded or saved, or a stop of the library (no home
// directory, a fatal error in the log, memory exhausted); nothing was changed.
inline constexpr int EXIT_FAILED = 1;
// A message is needed and kv.err cannot be opened in any of its places, or
// there is no memory for its index; also a root without setup record.
inline constexpr int EXIT_CATALOGUE = 2;
