// The exit statuses of zr1lsp.
#pragma once

inline constexpr int EXIT_OK = 0;     // exit after shutdown; --help and --version
inline constexpr int EXIT_USAGE = 1;  // wrong arguments
inline constexpr int EXIT_NO_SHUTDOWN =
    1;  // exit without shutdown before it, or the input ended without exit
inline constexpr int EXIT_CATALOGUE = 2;  // kv.err cannot be opened (msg_get ends the run so)
inline constexpr int EXIT_PROTOCOL = 3;   // a message without a usable frame, or the output lost
