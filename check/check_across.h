// Checks that look across the records of a text log, where no single line
// shows the fault: a bike's odometer from ride to ride, a ride's values
// against each other, an entry against its neighbours, a goal's period.
// Each check has a name and a stable code. A rider who knows better keeps
// one finding quiet with a comment line between records, just before the
// record the finding is about: "# quiet: odometer" (names or codes, any
// number of them, words after them free). The reader passes over such a
// line, so it changes nothing of a conversion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_api.h"
#include "db/section_table.h"

enum class AcrossCheck : uint8_t {
  ODOMETER,   // ZX01: a ride's odometer does not start where the bike's previous ride ended
  SPAN,       // ZX02: the odometer's span (end - start) disagrees with the logged distance
  SPEED,      // ZX03: an average speed no bicycle rides
  HEART,      // ZX04: the three heart rates h=(...) not in rising order
  DUPLICATE,  // ZX05: the same ride logged twice (date, bike, distance, time)
  ORDER,      // ZX06: an entry dated before the entry above it in the file
  GOAL,       // ZX07: a goal whose period ends before it starts
};
inline constexpr int ACROSS_CHECK_COUNT = 7;

struct AcrossCheckInfo {
  AcrossCheck check;
  const char* name;  // as --checks=LIST and "# quiet:" take it
  const char* code;  // stable, never reused
  const char* meaning;
};

// The checks in the order of their codes; row n is the check of value n.
inline constexpr AcrossCheckInfo ACROSS_CHECKS[ACROSS_CHECK_COUNT] = {
    {AcrossCheck::ODOMETER, "odometer", "ZX01", "odometer does not continue from the bike's previous ride"},
    {AcrossCheck::SPAN, "odometer-span", "ZX02", "odometer span disagrees with the logged distance"},
    {AcrossCheck::SPEED, "speed", "ZX03", "average speed no bicycle rides"},
    {AcrossCheck::HEART, "heart-rates", "ZX04", "heart rates out of order"},
    {AcrossCheck::DUPLICATE, "duplicate", "ZX05", "the same ride logged twice"},
    {AcrossCheck::ORDER, "date-order", "ZX06", "entry dated before the entry above it"},
    {AcrossCheck::GOAL, "goal-period", "ZX07", "goal ends before it starts"},
};

// A set of checks: bit n for the check of value n.
using AcrossSet = uint32_t;
inline constexpr AcrossSet ACROSS_NONE = 0;
inline constexpr AcrossSet ACROSS_ALL = (1u << ACROSS_CHECK_COUNT) - 1;
inline constexpr AcrossSet across_bit(AcrossCheck c) { return 1u << static_cast<unsigned>(c); }

// Thresholds. Odometer readings are written to a tenth of a kilometre,
// distances to a hundredth, times to a second, heart rates to a beat.
//
// ODOMETER: reported when a ride's start lies more than this from the end
// of the same bike's previous ride (in date order; rides of one date in
// file order). Readings of one counter copied alike agree exactly; any
// real gap is at least a tenth.
inline constexpr double ACROSS_ODOMETER_GAP_KM = 0.05;
// SPAN: reported when end - start differs from the logged distance by more
// than this: each reading may be cut to its tenth, the distance to its
// hundredth. The correction factor applies to neither, so neither is
// corrected.
inline constexpr double ACROSS_SPAN_TOLERANCE_KM = 0.15;
// SPEED: reported when the distance ridden (distance times its correction
// factor) over the ride's time is above this. Faster than the hour record
// and than any long descent: a slip in the time or the distance.
inline constexpr double ACROSS_SPEED_MAX_KMH = 80.0;
// HEART: reported when a given (above 0) rate lies more than this below a
// given rate before it; rates that print alike are in order. Rates whose
// second is not above 0 are not kept by the writer and not checked.
inline constexpr double ACROSS_HEART_SLACK = 0.5;
// DUPLICATE: rides of one date and bike whose distance (above 0) and time
// print alike, to the hundredth of a kilometre and to the second.

// The word that opens a quieting comment, after its '#' and any blanks.
inline constexpr std::string_view ACROSS_QUIET_WORD = "quiet:";

// Reads a list of checks: names or codes (either case) separated by commas,
// or "all". False, with the unknown word in error, when one is not a check;
// an empty list is an error too.
bool check_across_parse(std::string_view list, AcrossSet& set, std::string& error);

// The findings of the checks in which on the log held in bytes (the stored
// bytes of NAME.zr1), in the order of lines, each at the value at fault
// (line and byte columns from 1, the span one past the value's end on its
// line). Warnings, each with its check's code. Nothing when the log's
// framing cannot be followed (the header or a record is cut short): the
// checks of single lines report that.
std::vector<CheckDiagnostic> check_across(std::string_view bytes, AcrossSet which);

// The findings of check_collect_bytes (check/check_api.h) on the log in
// bytes and those of the checks in which, in the order of lines (those of
// one line: the single line's first). Loads into current_database as
// check_collect does.
std::vector<CheckDiagnostic> check_collect_all(std::string_view bytes, const char* display_name,
                                               AcrossSet which);

// Where each record the header announces lies, [begin, end) from its '{'
// to past its '}', by section in file order: the framing the checks
// follow. False when the bytes end before a header line or a record.
using AcrossRecords = std::array<std::vector<std::pair<size_t, size_t>>, SECTION_TOTAL>;
bool check_across_frame(std::string_view bytes, AcrossRecords& records);
