// The exit statuses of zr1lsp.
#pragma once

inline constexpr int EXIT_OK = 0;         // exit after shutdown; --help and --version
inline constexpr int EXIT_USAGE = 1;      // wrong arguments; exit without shutdown; input ended without exit
inline constexpr int EXIT_CATALOGUE = 2;  // the message catalogue kv.err cannot be opened
inline constexpr int EXIT_PROTOCOL = 3;   // a message without a usable frame, or the output lost
