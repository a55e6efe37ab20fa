// Exit statuses of zr1edit, as its --help, the README and its manual page
// list them. The shared library's stops (a missing message catalogue,
// exhausted memory) end the run themselves with their own values.
#pragma once

inline constexpr int EXIT_OK = 0;       // done; --help and --version
// A wrong command line; also the library's stops: a fatal error in the log
// (an unknown key, a rating beyond the scale), exhausted memory.
inline constexpr int EXIT_USAGE = 1;
inline constexpr int EXIT_CATALOGUE = 2;  // a message is needed and kv.err cannot be opened
inline constexpr int EXIT_NO_LOG = 3;   // the log cannot be found, read or loaded
// The edit is refused: a value that does not fit, an unknown record or
// reference, or the edited log would not read back as the edit means or
// would give the checker something new. Nothing was written.
inline constexpr int EXIT_REFUSED = 4;
inline constexpr int EXIT_CHANGED = 5;  // the log changed on disk while it was edited
// Writing the new log (or NAME.bak) failed; the log is as it was, unless not
// even the previous log could go back (the message then says the edit stands).
inline constexpr int EXIT_WRITE = 6;
