// The texts of zrbdump --help and --version.
#pragma once

extern const char ZRBDUMP_USAGE[];
extern const char ZRBDUMP_HELP[];
