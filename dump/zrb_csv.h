// One section of a decoded binary database as a CSV table: a header row of
// stable column names, then one row per record in file order (the single
// records setup, personal, monitor and rating as one row, or none when
// absent). Texts are converted from code page 865 to UTF-8; entries carry
// the names of their bike, trail, training type and rating step.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bindb/decoder.h"
#include "dump/cp865.h"
#include "dump/csv_out.h"
#include "dump/entry_filter.h"
#include "dump/dump_out.h"
#include "dump/zrb_feed.h"
#include "dump/zrb_text.h"

// The names of the tables, comma-separated: "entries, bikes, trails, types,
// goals, setup, personal, monitor, rating, calendar".
std::string zrb_csv_sections();

// Whether section names a table.
bool zrb_csv_known(std::string_view section);

// The table of calendar notes, which only a text log has: zrb_csv_known
// accepts it, zrb_csv and zrb_csv_walk do not print it.
inline constexpr std::string_view ZRB_CSV_CALENDAR = "calendar";

// The calendar table (date, flags, text) of notes, through out.
void zrb_calendar_csv(const std::vector<ZrbNote>& notes, const Cp865Table& cp865, DumpOut& out,
                      bool csv_safe = false, const CsvDialect& dialect = {});

// The table of section (one that zrb_csv_known accepts) of a database that
// was decoded to its end.
// csv_safe: text cells guarded against formulas (csv_out.h); dialect: the
// separator and decimal mark; filter: the entries that get rows (all when
// null; other tables are whole).
std::string zrb_csv(const DecodedDatabase& db, std::string_view section, const Cp865Table& cp865,
                    bool csv_safe = false, const CsvDialect& dialect = {},
                    const EntryFilter* filter = nullptr);

// The same table for the bytes of a binary database that decode to their
// end, decoded as it is printed (names: zrb_names_scan of the same bytes),
// written through out; stops early once a write fails.
void zrb_csv_walk(std::span<const uint8_t> bytes, std::string_view section, const ZrbNames& names,
                  const Cp865Table& cp865, DumpOut& out, bool csv_safe = false,
                  const CsvDialect& dialect = {}, const EntryFilter* filter = nullptr);
// The same for the bytes a feed gives.
void zrb_csv_walk(ZrbFeed& feed, std::string_view section, const ZrbNames& names,
                  const Cp865Table& cp865, DumpOut& out, bool csv_safe = false,
                  const CsvDialect& dialect = {}, const EntryFilter* filter = nullptr);
