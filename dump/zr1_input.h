// A text database (NAME.zr1) turned into the bytes the converter would write
// for it, through the converter's own loader, checks and binary writer, so
// that every output of the dump is the same for a log and its conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dump/zrb_text.h"

// Loads path (a path: relative names are taken from the current directory)
// and writes its binary form into bytes. The loader's reports go to the
// standard error stream, and so do the exit lines of a fatal stop, which
// ends the process with status 1; nothing reaches the standard output.
// False when the log could not be read (already reported).
bool zr1_to_binary(const std::string& path, std::vector<uint8_t>& bytes);

// The calendar notes of the log that zr1_to_binary loaded last, in the
// order of its list (by date); none before a load.
std::vector<ZrbNote> zr1_calendar_notes();
