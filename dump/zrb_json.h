// The decoded binary database as JSON: one member per section and per field,
// in file order, texts converted from code page 865. For a damaged file it
// holds what was decoded before the fault, then a "fault" member. The
// calendar notes of a text log, which the binary form does not keep, may
// follow as a last list member "calendar".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bindb/decoder.h"
#include "dump/cp865.h"
#include "dump/dump_out.h"
#include "dump/entry_filter.h"
#include "dump/zrb_feed.h"
#include "dump/zrb_text.h"

std::string zrb_json(const DecodeResult& result, const Cp865Table& cp865);

// The same JSON for the bytes of a binary database, decoded as it is printed
// (names: zrb_names_scan of the same bytes), written through out. Stops
// early, with out's error set, once a write fails. filter: the entries
// listed (all when null; the count is that of the entries listed);
// calendar: the notes of a text log, none and no member when null.
void zrb_json_walk(std::span<const uint8_t> bytes, const ZrbNames& names, const Cp865Table& cp865,
                   DumpOut& out, const EntryFilter* filter = nullptr,
                   const std::vector<ZrbNote>* calendar = nullptr);
// The same for the bytes a feed gives.
void zrb_json_walk(ZrbFeed& feed, const ZrbNames& names, const Cp865Table& cp865, DumpOut& out,
                   const EntryFilter* filter = nullptr,
                   const std::vector<ZrbNote>* calendar = nullptr);
