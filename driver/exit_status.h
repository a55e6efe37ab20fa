// Exit statuses of the converter (documented in the README).
#pragma once

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_USAGE = 1;         // also: no home directory, a fatal stop
inline constexpr int EXIT_FINDINGS = 1;      // --check found something in the log
inline constexpr int EXIT_CATALOGUE = 2;     // kv.err cannot be opened (also 1, see README)
inline constexpr int EXIT_READ_ERROR = 3;    // the text database could not be read
inline constexpr int EXIT_WRITE_FAILED = 255;  // a write or the close of NAME.zrb failed
