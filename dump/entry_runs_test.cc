// The entries of a text log printed in runs on threads against the same
// walks handing them out one at a time: the JSON and the entries table are
// the same for lists on both sides of the runs' edges, for any number of
// threads, filtered and in another dialect; a description too long for a
// record ends the runs where it comes and the rest goes as before; a write
// that fails stops them.
#include "dump/entry_runs.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "db/database.h"
#include "db/lists.h"
#include "dump/cp865.h"
#include "dump/dump_out.h"
#include "dump/zr1_input.h"
#include "dump/zrb_csv.h"
#include "dump/zrb_json.h"
#include "tests/support/files.h"
#include "tests/support/gen_zr1.h"

namespace {

using Walk = std::function<void(ZrbFeed&, const ZrbNames&, DumpOut&)>;

// How the feed hands out the entries: in runs on `threads` threads (0: as
// the machine has), or one at a time.
struct Way {
  bool runs;
  unsigned threads;
};

// The walk's output over the feed of the log at path, loaded afresh; plant
// runs on the loaded log before the walk.
std::string walk_log(const std::string& path, const Way& way, const Walk& walk,
                     const std::function<void()>& plant = {}) {
  ZrbFeed feed;
  ZrbNames names;
  std::optional<DecodeFault> fault;
  EXPECT_TRUE(zr1_to_feed(path, cp865_shared_table(), feed, names, fault));
  EXPECT_FALSE(fault);
  if (plant) plant();
  if (!way.runs) feed.entriesOpen = nullptr;
  feed.threads = way.threads;
  std::string text;
  auto out = std::make_unique<DumpOut>();
  out->text = &text;
  walk(feed, names, *out);
  dump_flush(*out);
  return text;
}

struct Named {
  const char* name;
  Walk walk;
};

std::vector<Named> walks() {
  static const EntryFilter bike2{{}, {}, 2, {}, {}};
  static const EntryFilter nothing{{}, {}, 999, {}, {}};
  CsvDialect comma;
  comma.separator = ';';
  comma.decimal = ',';
  return {
      {"json", [](ZrbFeed& f, const ZrbNames& n, DumpOut& o) { zrb_json_walk(f, n, cp865_shared_table(), o); }},
      {"json of bike 2",
       [](ZrbFeed& f, const ZrbNames& n, DumpOut& o) { zrb_json_walk(f, n, cp865_shared_table(), o, &bike2); }},
      {"json of none",
       [](ZrbFeed& f, const ZrbNames& n, DumpOut& o) { zrb_json_walk(f, n, cp865_shared_table(), o, &nothing); }},
      {"csv",
       [](ZrbFeed& f, const ZrbNames& n, DumpOut& o) { zrb_csv_walk(f, "entries", n, cp865_shared_table(), o); }},
      {"csv of bike 2, safe, decimal comma",
       [comma](ZrbFeed& f, const ZrbNames& n, DumpOut& o) {
         zrb_csv_walk(f, "entries", n, cp865_shared_table(), o, true, comma, &bike2);
       }},
  };
}

std::string write_log(TempDir& dir, int entries, GenDescriptions descriptions) {
  GenOptions o;
  o.seed = static_cast<uint32_t>(entries);
  o.entries = entries;
  o.order = GenOrder::SHUFFLED;
  o.descriptions = descriptions;
  const std::string path = dir.file("L" + std::to_string(entries) + ".zr1");
  write_file(path, gen_zr1(o));
  return path;
}

// The identifiers of the entries, one a line, and then the section that
// follows them, through entry_runs (when runs is set) or one at a time.
std::string entry_ids(const std::string& path, bool runs, size_t& in_runs) {
  ZrbFeed feed;
  ZrbNames names;
  std::optional<DecodeFault> fault;
  EXPECT_TRUE(zr1_to_feed(path, cp865_shared_table(), feed, names, fault));
  feed.threads = 3;
  std::string ids;
  EntryRuns by_runs;
  by_runs.printer = [] {
    return [](const DecodedEntry& e, std::string& text) { text += std::to_string(e.id) + "\n"; };
  };
  by_runs.write = [&](std::string_view text) {
    ids += text;
    return true;
  };
  in_runs = 0;
  BinCursor c = zrb_feed_cursor(feed);
  for (BinStep step = zrb_feed_next(feed, c); step != BinStep::end && step != BinStep::fault;
       step = zrb_feed_next(feed, c)) {
    if (step == BinStep::count && c.section == BinSection::entries && runs) {
      in_runs = entry_runs(feed, c, by_runs);
    } else if (step == BinStep::record && c.section == BinSection::entries) {
      ids += std::to_string(c.entry.id) + "\n";
    } else if (c.section > BinSection::entries) {
      return ids + "then " + std::string(bin_section_name(c.section));
    }
  }
  return ids;
}

TEST(EntryRuns, TakeEveryEntryOfALongListAndNoneOfAShortOne) {
  TempDir dir;
  constexpr int run = static_cast<int>(ENTRY_RUN);
  for (int entries : {2 * run - 1, 2 * run, 6 * run + 5}) {
    SCOPED_TRACE(entries);
    const std::string path = write_log(dir, entries, GenDescriptions::TYPICAL);
    size_t in_runs = 0;
    const std::string alone = entry_ids(path, false, in_runs);
    EXPECT_EQ(entry_ids(path, true, in_runs), alone);
    EXPECT_EQ(in_runs, entries < 2 * run ? 0u : static_cast<size_t>(entries));
  }
}

TEST(EntryRuns, PrintWhatEntriesOneAtATimePrint) {
  TempDir dir;
  constexpr int run = static_cast<int>(ENTRY_RUN);
  struct Case {
    int entries;
    GenDescriptions descriptions;
    std::vector<unsigned> threads;
  };
  const Case cases[] = {{2 * run - 1, GenDescriptions::TYPICAL, {0}},
                        {2 * run, GenDescriptions::TYPICAL, {0, 1}},
                        {2 * run + 1, GenDescriptions::NONE, {0, 3}},
                        {9 * run + 17, GenDescriptions::FULL, {1, 2, 3, 0}}};
  for (const Case& c : cases) {
    const std::string path = write_log(dir, c.entries, c.descriptions);
    for (const Named& w : walks()) {
      const std::string alone = walk_log(path, {false, 0}, w.walk);
      for (unsigned threads : c.threads) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries, " + w.name + ", " +
                     std::to_string(threads) + " threads");
        EXPECT_EQ(walk_log(path, {true, threads}, w.walk), alone);
      }
    }
  }
}

// The description of an entry inside the third run made made longer than a record's 16-bit length
// holds, which only its bytes can give (the reader makes none so long, and
// the bytes the writer makes of it decode to a fault).
void plant_long_description() {
  TrainingEntry* t = current_database->entryHead;
  for (size_t k = 0; k < 2 * ENTRY_RUN + 7 && t != nullptr; ++k) t = t->next;
  ASSERT_NE(t, nullptr);
  constexpr size_t LONG = 70000;
  t->description = new_heap_text(LONG + 1);
  std::memset(t->description.get(), 'x', LONG);
  t->description[LONG] = '\0';
}

TEST(EntryRuns, AnEntryThatComesAsBytesEndsTheRunsWhereItIs) {
  TempDir dir;
  const std::string path = write_log(dir, 5 * static_cast<int>(ENTRY_RUN), GenDescriptions::TYPICAL);
  for (const Named& w : walks()) {
    SCOPED_TRACE(w.name);
    const std::string alone = walk_log(path, {false, 0}, w.walk, plant_long_description);
    EXPECT_NE(alone, walk_log(path, {false, 0}, w.walk));
    EXPECT_EQ(walk_log(path, {true, 2}, w.walk, plant_long_description), alone);
  }
}

TEST(EntryRuns, AWriteThatFailsStopsThem) {
  TempDir dir;
  const std::string path = write_log(dir, 20 * static_cast<int>(ENTRY_RUN), GenDescriptions::FULL);
  for (const Named& w : walks()) {
    SCOPED_TRACE(w.name);
    ZrbFeed feed;
    ZrbNames names;
    std::optional<DecodeFault> fault;
    ASSERT_TRUE(zr1_to_feed(path, cp865_shared_table(), feed, names, fault));
    auto out = std::make_unique<DumpOut>();
    out->fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out->fd, 0);
    w.walk(feed, names, *out);
    dump_flush(*out);
    EXPECT_EQ(out->error, ENOSPC);
    close(out->fd);
  }
}

}  // namespace
