// The decoded binary database as JSON: one member per section and per field,
// in file order, texts converted from code page 865. For a damaged file it
// holds what was decoded before the fault, then a "fault" member.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "bindb/decoder.h"
#include "dump/cp865.h"
#include "dump/dump_out.h"
#include "dump/zrb_feed.h"
#include "dump/zrb_text.h"

std::string zrb_json(const DecodeResult& result, const Cp865Table& cp865);

// The same JSON for the bytes of a binary database, decoded as it is printed
// (names: zrb_names_scan of the same bytes), written through out. Stops
// early, with out's error set, once a write fails.
void zrb_json_walk(std::span<const uint8_t> bytes, const ZrbNames& names, const Cp865Table& cp865,
                   DumpOut& out);
// The same for the bytes a feed gives.
void zrb_json_walk(ZrbFeed& feed, const ZrbNames& names, const Cp865Table& cp865, DumpOut& out);
