// Tests of the database generator: the same options give the same bytes,
// the header announces what the sections hold, the canonical form's line
// ends, sizes and description blocks, and that generated databases of many
// shapes load without a report and save back to the same bytes.
#include "tests/support/gen_zr1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "db/database.h"
#include "msg/catalogue.h"
#include "msg/home.h"
#include "port/process.h"
#include "tests/support/files.h"
#include "textdb/loader.h"
#include "textdb/writer.h"

namespace {

// ---- Reading a canonical file back into lines, sections and records ----

constexpr char BREAK = '\xAD';

// Splits at CR LF only; an LF alone stays inside its line. The final line end adds no empty line:
// "a\r\nb\r\n" gives "a" and "b". Text after the last CR LF is kept as a line of its own.
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The header lines, and for each comment label the records of its section,
// each as its lines. A line after one that ends in the block's line break
// belongs to the block; otherwise a line starting with '{' opens a record and
// one starting with '#' is a comment.
struct Parsed {
  std::vector<std::string> header;
  std::map<std::string, std::vector<std::vector<std::string>>> sections;
};

// Walks the lines once, with label naming the current section and in_record telling whether a
// plain line has a record to join. Only a comment line ends a record's claim on the lines that
// follow; a '{' line starts the next record.
Parsed parse(const std::string& text) {
  Parsed p;
  const std::vector<std::string> lines = crlf_lines(text);
  std::string label;
  bool in_record = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // A description line may itself start with '{' or '#', so the end of the line before decides
    // first whether this one is still block text.
    const bool continued = i > 0 && !lines[i - 1].empty() && lines[i - 1].back() == BREAK;
    if (i < 5) {
      p.header.push_back(line);
    } else if (!continued && !line.empty() && line[0] == '#') {
      in_record = false;
      // "# " and " data" take 7 characters, so a longer line has a label of at least one. "# Bike
      // data" has 11 characters, and substr(2, 4) gives "Bike".
      if (line.size() > 7 && line.compare(0, 2, "# ") == 0 && line.ends_with(" data")) {
        label = line.substr(2, line.size() - 7);
        // Indexing alone creates the section, so a label without records still appears in the map.
        p.sections[label];
      }
    } else if (!continued && !line.empty() && line[0] == '{') {
      p.sections[label].push_back({line});
      in_record = true;
    } else if (in_record) {
      p.sections[label].back().push_back(line);
    } else {
      // Text outside a record, even an empty line, is collected here so that a test can require
      // that there is none.
      p.sections["(stray)"].push_back({line});
    }
  }
  return p;
}

// Reads whole numbers up to the first thing that is not one; whatever stands behind it is dropped
// without a sign.
std::vector<int> header_numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<int> v;
  int x;
  while (in >> x) v.push_back(x);
  return v;
}

// The bytes that may stand in a description or rating text: printable ASCII and the six listed.
// The line break byte is not among them, so callers allow for it separately.
bool block_char(unsigned char c) {
  if (c >= 0x20 && c <= 0x7E) return true;
  static constexpr unsigned char EXTRA[] = {0x91, 0x9B, 0x86, 0x92, 0x9D, 0x8F};
  return std::find(std::begin(EXTRA), std::end(EXTRA), c) != std::end(EXTRA);
}

// The description blocks of a record, their escapes undone; a block starts
// a line with "d={" and ends at the first '}' without a backslash before it.
// Any byte a block may not hold, and a line break that does not end its
// line, go into bad.
struct Block {
  std::vector<std::string> lines;
};

// Goes through each block byte by byte, over as many record lines as it takes. Faults are appended
// to bad and the scan goes on, so one call can report several; an empty bad means that none was
// found. Text behind the closing '}' on the same line is not looked at.
std::vector<Block> blocks_of(const std::vector<std::string>& record, std::string& bad) {
  std::vector<Block> blocks;
  for (size_t i = 0; i < record.size(); ++i) {
    if (record[i].compare(0, 3, "d={") != 0) continue;
    Block b;
    b.lines.emplace_back();
    bool escaped = false;
    bool closed = false;
    // Skips "d={" on the first line only; the outer loop sets pos back to 0 for the lines after
    // it.
    size_t pos = 3;
    for (size_t j = i; j < record.size() && !closed; ++j, pos = 0) {
      const std::string& line = record[j];
      for (; pos < line.size() && !closed; ++pos) {
        const unsigned char c = static_cast<unsigned char>(line[pos]);
        // The byte after a backslash is plain text, whatever it is: "a\}b" gives "a}b" and leaves
        // the block open. This test must come before those for '\' and '}'.
        if (escaped) {
          b.lines.back() += line[pos];
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '}') {
          closed = true;
        } else if (c == static_cast<unsigned char>(BREAK)) {
          if (pos + 1 != line.size()) bad += "break inside a line; ";
          b.lines.emplace_back();
        } else {
          b.lines.back() += line[pos];
        }
        if (!block_char(c) && c != static_cast<unsigned char>(BREAK)) bad += "byte in block; ";
      }
      if (!closed && j + 1 == record.size()) bad += "unclosed block; ";
      // Moves the outer scan to the last line this block used, so that block text starting with
      // "d={" is not taken for another block.
      i = j;
    }
    blocks.push_back(b);
  }
  return blocks;
}

// Options with one count for bikes, trails and types and one for goals and calendar notes. The
// seed and the personal, hrm, rating and odd switches keep their defaults, so the three single
// records are present unless a test turns them off.
GenOptions shape(int entries, int refs, int notes, GenDescriptions d, GenOrder order) {
  GenOptions o;
  o.entries = entries;
  o.bikes = o.trails = o.types = refs;
  o.goals = o.calendar = notes;
  o.descriptions = d;
  o.order = order;
  return o;
}

// ---- Determinism ----

TEST(Generator, SameOptionsGiveSameBytesAndOtherSeedsOthers) {
  struct Case {
    const char* name;
    GenOptions options;
  };
  GenOptions odd = shape(40, 4, 4, GenDescriptions::TYPICAL, GenOrder::SHUFFLED);
  odd.odd = true;
  const Case cases[] = {
      {"typical sorted", shape(50, 3, 3, GenDescriptions::TYPICAL, GenOrder::SORTED)},
      {"full reversed", shape(20, 2, 2, GenDescriptions::FULL, GenOrder::REVERSED)},
      {"none shuffled", shape(80, 5, 5, GenDescriptions::NONE, GenOrder::SHUFFLED)},
      {"odd", odd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GenOptions other = c.options;
    other.seed = c.options.seed + 1;
    const std::string first = gen_zr1(c.options);
    // The second call starts again from the options alone, so state carried over from the first
    // call would show as a difference.
    EXPECT_EQ(first, gen_zr1(c.options));
    EXPECT_NE(first, gen_zr1(other));
  }
}

TEST(Generator, OrderChangesOnlyTheOrderOfRecords) {
  const GenOptions sorted = shape(60, 6, 6, GenDescriptions::TYPICAL, GenOrder::SORTED);
  GenOptions reversed = sorted;
  reversed.order = GenOrder::REVERSED;
  GenOptions shuffled = sorted;
  shuffled.order = GenOrder::SHUFFLED;
  const Parsed s = parse(gen_zr1(sorted));
  const Parsed r = parse(gen_zr1(reversed));
  const Parsed h = parse(gen_zr1(shuffled));
  // The counts line does not depend on the order of the records.
  EXPECT_EQ(s.header[2], r.header[2]);
  for (const auto& [label, records] : s.sections) {
    SCOPED_TRACE(label);
    // A section with one record is its own reverse, so the single records pass this check
    // unchanged.
    std::vector<std::vector<std::string>> backwards(records.rbegin(), records.rend());
    EXPECT_EQ(r.sections.at(label), backwards);
    std::vector<std::vector<std::string>> a = records;
    std::vector<std::vector<std::string>> b = h.sections.at(label);
    if (records.size() >= 6) {
      EXPECT_NE(a, b);  // 6 records stay in order once in 720
    }
    // Sorting both sides takes the order away. What is left to compare is whether the two files
    // hold the same records, each the same number of times.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
  }
}

// ---- The canonical form ----

TEST(Generator, HeaderCountsMatchTheRecordsOfEachSection) {
  struct Case {
    const char* name;
    GenOptions options;
  };
  GenOptions bare = shape(0, 0, 0, GenDescriptions::NONE, GenOrder::SORTED);
  // Together with the zero counts this leaves a file with a header and no records, the smallest
  // shape.
  bare.personal = bare.hrm = bare.rating = false;
  GenOptions wide = shape(500, 300, 40, GenDescriptions::TYPICAL, GenOrder::SHUFFLED);
  wide.calendar = 700;
  // Asks for 1000 of each reference list, above the limit of 300. The header and the sections must
  // both show the clamped number.
  GenOptions clamped = shape(3, 1000, 0, GenDescriptions::NONE, GenOrder::SORTED);
  const Case cases[] = {
      {"no records", bare},
      {"entries only",
       [] {
         GenOptions o = shape(30, 0, 0, GenDescriptions::TYPICAL, GenOrder::REVERSED);
         o.personal = o.hrm = false;
         return o;
       }()},
      {"300 of each reference", wide},
      {"reference counts clamped to 300", clamped},
  };
  const char* list_labels[] = {"Bike", "Trail", "Training types", "Training entry", "Goal"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GenCounts n = gen_counts(c.options);
    const Parsed p = parse(gen_zr1(c.options));
    ASSERT_EQ(p.header.size(), 5u);
    EXPECT_EQ(p.sections.count("(stray)"), 0u);
    const std::vector<int> line3 = header_numbers(p.header[2]);
    const std::vector<int> announced = {n.bikes, n.trails, n.types, n.entries, n.goals};
    EXPECT_EQ(line3, announced);
    // The three switches are compared as 0 or 1, and the last two numbers of the line must be 0 in
    // every case.
    EXPECT_EQ(header_numbers(p.header[4]),
              (std::vector<int>{n.rating, n.personal, n.hrm, n.calendar, 0, 0}));
    for (int i = 0; i < 5; ++i) {
      // A section may be absent from the map when its count is 0, so a missing label counts as no
      // records.
      const auto it = p.sections.find(list_labels[i]);
      const size_t held = it == p.sections.end() ? 0 : it->second.size();
      EXPECT_EQ(held, static_cast<size_t>(announced[static_cast<size_t>(i)])) << list_labels[i];
    }
    const auto calendar = p.sections.find("Calendar");
    EXPECT_EQ(calendar == p.sections.end() ? 0 : calendar->second.size(),
              static_cast<size_t>(n.calendar));
    for (const char* single : {"personal", "HRM", "Rating"}) {
      const bool present = std::string(single) == "personal" ? n.personal
                           : std::string(single) == "HRM"    ? n.hrm
                                                             : n.rating;
      EXPECT_EQ(p.sections.count(single) ? p.sections.at(single).size() : 0u, present ? 1u : 0u)
          << single;
    }
  }
  // The loop compares the file with gen_counts, which would also agree if neither clamped. This
  // line ties the result to the limit itself.
  EXPECT_EQ(gen_counts(clamped).bikes, GEN_MAX_REFS);
}

TEST(Generator, EveryLineEndsInCrLfAndEveryByteIsAllowed) {
  for (GenDescriptions d :
       {GenDescriptions::NONE, GenDescriptions::TYPICAL, GenDescriptions::FULL}) {
    GenOptions o = shape(120, 8, 8, d, GenOrder::SHUFFLED);
    o.seed = 11;
    const std::string text = gen_zr1(o);
    SCOPED_TRACE(static_cast<int>(d));
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      // The two checks together make CR and LF appear only as a pair: each LF needs a CR before
      // it, and each CR an LF after it.
      if (c == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "LF alone at " << i;
      }
      if (c == '\r') {
        ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "CR alone at " << i;
      }
      // These three are allowed in the file but are not block characters, so they must be let
      // through before the check below.
      if (c == '\r' || c == '\n' || c == static_cast<unsigned char>(BREAK)) continue;
      ASSERT_TRUE(block_char(c)) << "byte " << int{c} << " at " << i;
    }
  }
}

// Descriptions: at most 20 lines of at most 60 characters (all 20 of 60 when
// full, at most 3 of 40 when typical); rating texts: one per step, at most 20.
TEST(Generator, DescriptionBlocksKeepTheirLimits) {
  for (GenDescriptions d :
       {GenDescriptions::NONE, GenDescriptions::TYPICAL, GenDescriptions::FULL}) {
    SCOPED_TRACE(static_cast<int>(d));
    GenOptions o = shape(150, 10, 3, d, GenOrder::SORTED);
    o.seed = 5;
    const Parsed p = parse(gen_zr1(o));
    int descriptions = 0;
    int escapes = 0;
    for (const auto& [label, records] : p.sections) {
      for (const auto& record : records) {
        std::string bad;
        const std::vector<Block> blocks = blocks_of(record, bad);
        EXPECT_EQ(bad, "") << label;
        // Counts lines that hold a backslash, not the backslashes: a line with three escapes adds
        // 1.
        for (const std::string& line : record) escapes += line.find('\\') != std::string::npos;
        // Rating is handled apart because its block holds step names, not a description. It must
        // not count in descriptions, and it is there even when the mode is NONE.
        if (label == "Rating") {
          ASSERT_EQ(blocks.size(), 1u);
          int low = 0, high = 0;
          ASSERT_EQ(std::sscanf(record[0].c_str(), "{l=%d, h=%d", &low, &high), 2);
          EXPECT_LT(low, high);
          // Both ends of the scale count: with l=1 and h=5 the block needs 5 lines.
          EXPECT_EQ(blocks[0].lines.size(), static_cast<size_t>(high - low + 1));
          for (const std::string& t : blocks[0].lines) EXPECT_LE(t.size(), 20u);
          continue;
        }
        ASSERT_LE(blocks.size(), 1u) << label;
        descriptions += static_cast<int>(blocks.size());
        for (const Block& b : blocks) {
          if (d == GenDescriptions::FULL) {
            // Lengths are measured with the escapes undone, so a line of 60 characters with two
            // escapes takes 62 bytes in the file but passes.
            EXPECT_EQ(b.lines.size(), 20u);
            for (const std::string& line : b.lines) EXPECT_EQ(line.size(), 60u);
          } else {
            EXPECT_LE(b.lines.size(), 3u);
            for (const std::string& line : b.lines) EXPECT_LE(line.size(), 40u);
          }
        }
      }
    }
    // 150 + 30 = 180 possible holders. TYPICAL must therefore give from 46 to 179 descriptions,
    // FULL exactly 180 and more than 90 lines with an escape.
    const int holders = 150 + 3 * 10;  // entries, bikes, trails, types
    if (d == GenDescriptions::NONE) {
      EXPECT_EQ(descriptions, 0);
    }
    if (d == GenDescriptions::TYPICAL) {
      EXPECT_TRUE(descriptions > holders / 4 && descriptions < holders) << descriptions;
    }
    if (d == GenDescriptions::FULL) {
      EXPECT_EQ(descriptions, holders);
      EXPECT_GT(escapes, holders / 2);  // one character in 50 needs an escape
    }
  }
}

// A full description is 20 x 60 characters, 19 breaks of 3 bytes and
// "\r\nd={" and "}": 1263 bytes before escapes; the rest of an entry is 100
// to 250 bytes.
TEST(Generator, SizePerEntryFollowsTheDescriptions) {
  struct Case {
    GenDescriptions d;
    size_t least;
    size_t most;
  };
  // The full limits come to 1363 and 1573 bytes. The 60 in the upper one leaves room for the
  // backslashes, which the 1263 does not include.
  const Case cases[] = {
      {GenDescriptions::NONE, 100, 250},
      {GenDescriptions::FULL, 1263 + 100, 1263 + 60 + 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.d));
    // Everything but the entries is turned off, and the size of the file without records is
    // subtracted, so the division by 400 sees entry bytes only.
    GenOptions o = shape(0, 0, 0, c.d, GenOrder::SORTED);
    o.personal = o.hrm = o.rating = false;
    const size_t empty = gen_zr1(o).size();
    o.entries = 400;
    const size_t per_entry = (gen_zr1(o).size() - empty) / 400;
    EXPECT_GE(per_entry, c.least);
    EXPECT_LE(per_entry, c.most);
  }
}

// ---- Loading what the generator writes ----


// A catalogue of the messages a load can give, and the home directory that
// saves go to.
class GenEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    catalogue_ = catalogue_dir_.file("kv.err");
    std::string records;
    const std::pair<int, const char*> texts[] = {{0x067, "header %d line %d\n"},
                                                 {0x068, "rating line %d\n"},
                                                 {0x075, "dropped %s line %d\n"},
                                                 {0x078, "dropped %s line %d\n"},
                                                 {0x07E, "note line %d\n"},
                                                 {0x082, "count %s %d line %d\n"},
                                                 {0x08C, "save %s %s\n"},
                                                 {0x12C, "memory %s"},
                                                 {0x12F, "open %s\n"},
                                                 {0x136, "form line %d %d\n"},
                                                 {0x137, "line %d section %d key %c\n"},
                                                 {0x13A, "rating %d entry %d line %d\n"},
                                                 {0x13B, "no record line %d\n"}};
    // Each number gets a short text of its own in this catalogue, so the tests do not depend on
    // the one that the build makes.
    for (const auto& [number, text] : texts) records += catalogue_record(number, text);
    write_file(catalogue_, records);
    msg_set_file(catalogue_.c_str());
    setenv("KVDIR", home_.path().c_str(), 1);
    home_init("gen_zr1_test");
  }
  const std::string& home() const { return home_.path(); }

 private:
  TempDir catalogue_dir_;
  TempDir home_;
  std::string catalogue_;
};

// Registered while static objects are set up, which is before the tests run; googletest then calls
// SetUp once ahead of the first test. It also takes ownership of the object and deletes it, so
// nothing here may.
GenEnv* const env = static_cast<GenEnv*>(::testing::AddGlobalTestEnvironment(new GenEnv));

struct Loaded {
  int result = 0;
  std::string err;
  int exitStatus = -1;  // set when the load stopped the program
};

// Loads text from a file of its own (the path holds '/', so the home
// directory is not used) into db.
Loaded load(Database& db, const TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name + ".zr1");
  write_file(path, text);
  Loaded l;
  // Capturing starts before the try and ends after the catch, so it is closed on both paths and
  // the next test can start its own.
  testing::internal::CaptureStderr();
  try {
    l.result = load_database(db, path.c_str());
  } catch (const ProcessExit& e) {
    // A load that stops the program arrives here as an exception. result then stays 0, and
    // exitStatus is no longer -1.
    l.exitStatus = e.status;
  }
  l.err = testing::internal::GetCapturedStderr();
  return l;
}

// A number from 0 to n - 1; n must not be 0. The remainder is used because the standard does not
// fix the results of its distributions, and a case number should mean the same shape with every
// library.
uint32_t draw(std::mt19937& r, uint32_t n) { return static_cast<uint32_t>(r() % n); }

// A shape drawn from the case number: small counts, every section kind,
// description mode, order and odd mode.
GenOptions varied_shape(uint32_t n) {
  std::mt19937 r(n);
  GenOptions o;
  o.seed = n * 7919u + 1u;
  // One case in four has no entries on purpose; the others draw from 0 to 59. The second draw
  // happens only in those others, so it shifts all draws after it. Adding or moving a draw in this
  // function changes the shapes of the existing case numbers.
  o.entries = static_cast<int>(draw(r, 4) == 0 ? 0 : draw(r, 60));
  o.bikes = static_cast<int>(draw(r, 7));
  o.trails = static_cast<int>(draw(r, 7));
  o.types = static_cast<int>(draw(r, 7));
  o.goals = static_cast<int>(draw(r, 7));
  o.calendar = static_cast<int>(draw(r, 7));
  o.personal = draw(r, 2) == 0;
  o.hrm = draw(r, 2) == 0;
  o.rating = draw(r, 3) != 0;
  // 3 is the number of enumerators of each of the two enums, whose values run from 0 to 2. It has
  // to follow when one of them grows.
  o.descriptions = static_cast<GenDescriptions>(draw(r, 3));
  o.order = static_cast<GenOrder>(draw(r, 3));
  o.odd = draw(r, 2) == 0;
  return o;
}

TEST(GeneratorLoad, VariedDatabasesLoadSilentlyWithTheirCounts) {
  TempDir dir;
  for (uint32_t n = 1; n <= 300; ++n) {
    const GenOptions o = varied_shape(n);
    SCOPED_TRACE("case " + std::to_string(n) + (o.odd ? " odd" : ""));
    Database db;
    const Loaded l = load(db, dir, "V" + std::to_string(n), gen_zr1(o));
    // Checked before result, because a load that stopped the program has no result of its own. The
    // captured text is printed on failure and names the case's message.
    ASSERT_EQ(l.exitStatus, -1) << l.err;
    ASSERT_EQ(l.result, 1) << l.err;
    EXPECT_EQ(l.err, "");
    const GenCounts c = gen_counts(o);
    EXPECT_EQ(db.bikeCount, c.bikes);
    EXPECT_EQ(db.trailCount, c.trails);
    EXPECT_EQ(db.typeCount, c.types);
    EXPECT_EQ(db.entryCount, c.entries);
    EXPECT_EQ(db.goalCount, c.goals);
    EXPECT_EQ(db.calendarCount, c.calendar);
    EXPECT_EQ(db.personal != nullptr, c.personal);
    EXPECT_EQ(db.heartRateMonitor != nullptr, c.hrm);
    EXPECT_EQ(db.rating != nullptr, c.rating);
    if (c.rating) {
      // The count includes both ends: low 1 and high 5 make 5 steps.
      EXPECT_EQ(db.rating->count, db.rating->high - db.rating->low + 1);
    }
    // db ends with this pass of the loop, so the global must not go on pointing at it.
    current_database = nullptr;
  }
}

TEST(GeneratorLoad, LargestReferenceListsAndManyEntriesLoad) {
  TempDir dir;
  // All three reference lists stand at their limit of 300, and with full descriptions and shuffled
  // records each list also has to be put in order from long records.
  GenOptions o = shape(3000, GEN_MAX_REFS, 500, GenDescriptions::FULL, GenOrder::SHUFFLED);
  Database db;
  const Loaded l = load(db, dir, "BIG", gen_zr1(o));
  ASSERT_EQ(l.exitStatus, -1) << l.err;
  ASSERT_EQ(l.result, 1) << l.err;
  EXPECT_EQ(l.err, "");
  EXPECT_EQ(db.bikeCount, GEN_MAX_REFS);
  EXPECT_EQ(db.typeCount, GEN_MAX_REFS);
  EXPECT_EQ(db.entryCount, 3000);
  EXPECT_EQ(db.calendarCount, 500);
  current_database = nullptr;
}

// Loads text and saves it into the home directory; the saved bytes.
std::string load_and_save(const TempDir& dir, const std::string& name, const std::string& text) {
  Database db;
  const Loaded l = load(db, dir, name, text);
  // The checks here are EXPECT and not ASSERT because a fatal assertion can be used only in
  // functions that return void.
  EXPECT_EQ(l.result, 1) << l.err;
  EXPECT_EQ(l.err, "");
  testing::internal::CaptureStderr();
  // txt_save gets no argument, so the database just loaded must still be the current one. That is
  // why current_database is cleared only after the save.
  const int saved = txt_save();
  const std::string err = testing::internal::GetCapturedStderr();
  current_database = nullptr;
  EXPECT_EQ(saved, 1) << err;
  // The save goes back to the file that was loaded.
  const std::string path = dir.file(name + ".zr1");
  std::string bytes = read_file(path);
  std::remove(path.c_str());
  std::remove(dir.file(name + ".bak").c_str());
  return bytes;
}

std::string after_line_one(const std::string& text) {
  const size_t end = text.find("\r\n");
  return end == std::string::npos ? std::string() : text.substr(end + 2);
}

// The number behind the first "rev=", or -1 when there is none. atoi stops at the first character
// that is not a digit, so the rest of the line does no harm.
int revision_of(const std::string& text) {
  const size_t at = text.find("rev=");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 4);
}

// The canonical form is what a save writes: a load and a save give back the
// generated bytes, line 1 (the save's date, time and revision) aside; and an
// odd file saves to the canonical file of the same options.
TEST(GeneratorLoad, SavingALoadedDatabaseWritesTheGeneratedBytes) {
  TempDir dir;
  for (uint32_t n = 1; n <= 40; ++n) {
    // Case numbers 1001 to 1040 lie outside the 1 to 300 of the loading test, so other shapes are
    // tried here.
    GenOptions o = varied_shape(n + 1000);
    // A save writes the lists in sorted order, so only a sorted file can come back byte for byte.
    // This overrides the order and odd mode that varied_shape drew.
    o.order = GenOrder::SORTED;
    o.odd = false;
    SCOPED_TRACE("case " + std::to_string(n));
    const std::string canonical = gen_zr1(o);
    const std::string saved = load_and_save(dir, "C" + std::to_string(n), canonical);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full.
    EXPECT_TRUE(after_line_one(saved) == after_line_one(canonical));
    EXPECT_EQ(revision_of(saved), revision_of(canonical) + 1);
    o.odd = true;
    // Only odd differs from the options of canonical, so the same file is the expected result for
    // both saves.
    const std::string from_odd = load_and_save(dir, "O" + std::to_string(n), gen_zr1(o));
    EXPECT_TRUE(after_line_one(from_odd) == after_line_one(canonical));
  }
}

}  // namespace
