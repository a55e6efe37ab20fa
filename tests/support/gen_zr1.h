// A seeded generator of text databases (.zr1) for benchmarks and load tests.
// The same options give the same bytes on every platform: the only source of
// chance is std::mt19937, whose output the language fixes, and every draw
// from it goes through this module's own arithmetic.
#pragma once

#include <cstdint>
#include <string>

enum class GenDescriptions {
  NONE,     // no description anywhere
  TYPICAL,  // about half the records, 1-3 short lines each
  FULL,     // every bike, trail, type and entry: 20 lines of 60 characters
};

enum class GenOrder {
  SORTED,    // the order the lists keep (by date, by name), as a save writes
  REVERSED,  // the sorted order backwards
  SHUFFLED,  // a seeded permutation of it
};

inline constexpr int GEN_MAX_ENTRIES = 65535;
inline constexpr int GEN_MAX_REFS = 300;     // bikes, trails, training types each
inline constexpr int GEN_MAX_NOTES = 65535;  // goals, calendar notes each

struct GenOptions {
  uint32_t seed = 1;
  int entries = 100;  // 0 to GEN_MAX_ENTRIES
  int bikes = 3;      // 0 to GEN_MAX_REFS
  int trails = 5;
  int types = 4;
  int goals = 3;     // 0 to GEN_MAX_NOTES
  int calendar = 5;  // 0 to GEN_MAX_NOTES
  bool personal = true;
  bool hrm = true;
  bool rating = true;
  GenDescriptions descriptions = GenDescriptions::TYPICAL;
  GenOrder order = GenOrder::SORTED;
  // Freer text that the reader takes the same way: LF or CR LF line ends,
  // extra blanks and empty lines in the header, other separators between
  // fields and other text between records, fields in other orders. The
  // records hold the same values as without it.
  bool odd = false;
};

// The counts that a generated database announces in its header, which are
// also the numbers of records it holds.
struct GenCounts {
  int bikes = 0;
  int trails = 0;
  int types = 0;
  int entries = 0;
  int goals = 0;
  int calendar = 0;
  bool personal = false;
  bool hrm = false;
  bool rating = false;
};

// The counts a database made from options holds (out-of-range counts are
// clamped to their limits).
GenCounts gen_counts(const GenOptions& options);

// The whole text database for options. Without odd mode it is in canonical
// form: every line ends in CR LF and a load followed by a save writes the
// same bytes again, apart from the date and time of header line 1 and its
// revision. With GenOrder::SORTED that holds record for record; with the
// other orders the records stand in another order.
std::string gen_zr1(const GenOptions& options);
