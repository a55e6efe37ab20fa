// Exit statuses of the converter ri2vod, as its --help, the README and its
// manual page list them. The shared library's stops (fatal_exit, the message
// catalogue) end the run themselves with the values named here.
#pragma once

inline constexpr int EXIT_OK = 0;        // converted; --help and --version; --check found nothing
inline constexpr int EXIT_USAGE = 1;     // not one database name, or an unknown option
inline constexpr int EXIT_FINDINGS = 1;  // --check found something in the log
// A stop of the library: no home directory, NAME.zrb cannot be created, a
// fatal error in the log, memory exhausted or a damaged record.
inline constexpr int EXIT_STOPPED = 1;
// A message is needed and kv.err cannot be opened in any of its places, or
// there is no memory for its index; also a root without setup record.
inline constexpr int EXIT_CATALOGUE = 2;
inline constexpr int EXIT_READ_ERROR = 3;      // the log could not be read (--check: not opened)
// --strict: the reader passed over damage without a report, or dropped a
// record; nothing was written and the previous NAME.zrb is kept.
inline constexpr int EXIT_DAMAGED = 4;
inline constexpr int EXIT_WRITE_FAILED = 255;  // a write, sync, close or placing of NAME.zrb failed
