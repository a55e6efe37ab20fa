// Exit statuses of the dump tool zrbdump, as its --help, the README and its
// manual page list them. A text log is loaded by the converter's library,
// whose stops end the run themselves with the values named here.
#pragma once

inline constexpr int EXIT_DUMPED = 0;  // the whole file was printed; --help and --version
// The file is unreadable, damaged or too large, a text log does not load,
// the output cannot be written, or memory ran out.
inline constexpr int EXIT_FAILED = 1;
// An unknown option, section, period or kind, not one file name, or an
// option that needs another.
inline constexpr int EXIT_USAGE = 2;
// A text log's report needs the message catalogue kv.err and no place has
// it, or there is no memory for its index; also a root without setup record.
inline constexpr int EXIT_CATALOGUE = 2;
// A binary database was asked for what only a text log holds (its calendar
// notes): nothing is printed.
inline constexpr int EXIT_NOT_HELD = 3;
