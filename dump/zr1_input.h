// A text database (NAME.zr1) turned into the bytes the converter would write
// for it, through the converter's own loader, checks and binary writer, so
// that every output of the dump is the same for a log and its conversion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bindb/decoder.h"
#include "dump/cp865.h"
#include "dump/zrb_feed.h"
#include "dump/zrb_text.h"

// Loads path (a path: relative names are taken from the current directory)
// and writes its binary form into bytes. The loader's reports go to the
// standard error stream, and so do the exit lines of a fatal stop, which
// ends the process with status 1; nothing reaches the standard output.
// False when the log could not be read (already reported).
bool zr1_to_binary(const std::string& path, std::vector<uint8_t>& bytes);

// Training entries written per piece of a feed: few enough that a piece
// stays small beside the loaded log, enough that the writer's calls and the
// silencing of its progress lines around each cost next to nothing.
inline constexpr uint16_t ZR1_ENTRIES_PER_PIECE = 2048;

// Loads path as zr1_to_binary does and makes feed give its binary form a
// piece at a time, so that the loaded log and one piece are held, never the
// whole binary form too: the training entries straight from the loaded
// records as the decoder would read them (feed.record), or, with that hook
// taken away, written ZR1_ENTRIES_PER_PIECE at a time. names and fault are
// zrb_names_scan's of the whole binary form. The sections other than the
// entries' records are written first, once; should they hold a fault, the
// whole binary form is made at once instead, so that the fault is found
// where a walk of the whole would find it. A later call ends the feed of
// the one before.
bool zr1_to_feed(const std::string& path, const Cp865Table& cp865, ZrbFeed& feed, ZrbNames& names,
                 std::optional<DecodeFault>& fault);

// Loads path as zr1_to_binary does and nothing more, for what the binary
// form does not hold (its calendar notes). False when the log could not be
// read (already reported).
bool zr1_load(const std::string& path);

// The calendar notes of the log that zr1_to_binary, zr1_to_feed or zr1_load
// loaded last, in the order of its list (by date); none before a load.
std::vector<ZrbNote> zr1_calendar_notes();
