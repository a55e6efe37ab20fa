// The dump's walks over a feed of pieces against the same walks over the
// bytes held whole: for converted logs, intact, cut short and with bytes
// changed, fed in pieces of one step and of several, the JSON (with its
// fault and that fault's offset), the entries table and the summary are the
// same. A text log's feed, with its entries taken straight from the loaded
// records or written as bytes a piece at a time, prints what its conversion
// prints. And zrbdump on a generated text log prints what it prints for the
// log's conversion (filtered, in a dialect, in reports too), for entry
// counts on both sides of those pieces' edges.
#include "dump/zrb_feed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bindb/decoder.h"
#include "dump/cp865.h"
#include "dump/dump_out.h"
#include "dump/zr1_input.h"
#include "dump/zrb_csv.h"
#include "dump/zrb_json.h"
#include "dump/zrb_summary.h"
#include "dump/zrb_text.h"
#include "tests/support/files.h"
#include "tests/support/gen_zr1.h"
#include "tests/support/run_program.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Pieces of whole decoder steps: the input cut after every `steps` steps of
// a cursor, the rest after a fault or the end as one last piece.
struct Pieces {
  std::vector<Bytes> pieces;
  size_t next = 0;
};

Pieces pieces_of(const Bytes& b, int steps) {
  Pieces p;
  BinCursor c{std::span<const uint8_t>(b)};
  size_t from = 0;
  int taken = 0;
  for (BinStep step = bin_next(c); step != BinStep::end && step != BinStep::fault;
       step = bin_next(c)) {
    if (++taken % steps != 0) continue;
    p.pieces.emplace_back(b.begin() + static_cast<long>(from),
                          b.begin() + static_cast<long>(c.reader.pos));
    from = c.reader.pos;
  }
  p.pieces.emplace_back(b.begin() + static_cast<long>(from), b.end());
  return p;
}

bool give_piece(void* state, Bytes& window) {
  auto& p = *static_cast<Pieces*>(state);
  if (p.next == p.pieces.size()) return false;
  const Bytes& piece = p.pieces[p.next++];
  window.insert(window.end(), piece.begin(), piece.end());
  return true;
}

ZrbFeed feed_of(Pieces& p) {
  ZrbFeed feed;
  feed.more = give_piece;
  feed.producer = &p;
  return feed;
}

template <typename Print>
std::string through_buffer(Print print) {
  std::string text;
  auto out = std::make_unique<DumpOut>();
  out->text = &text;
  print(*out);
  dump_flush(*out);
  return text;
}

// JSON of a text log without the calendar notes that close it, as the
// binary form's JSON ends; "" when they are not there.
std::string without_calendar(const std::string& json) {
  const size_t at = json.rfind(",\n  \"calendar\": {");
  return at == std::string::npos ? "" : json.substr(0, at) + "\n}\n";
}

std::string summary_table(const ZrbSummary& s) {
  std::string csv;
  zrb_summary_csv(s, s.first, s.last - s.first + 1, csv);
  return csv + "undated " + std::to_string(s.undated);
}

void compare(const Bytes& b) {
  std::optional<DecodeFault> fault;
  const ZrbNames names = zrb_names_scan(b, cp865_shared_table(), fault);
  const std::string json =
      through_buffer([&](DumpOut& out) { zrb_json_walk(b, names, cp865_shared_table(), out); });
  const std::string csv =
      through_buffer([&](DumpOut& out) { zrb_csv_walk(b, "entries", names, cp865_shared_table(), out); });
  const std::string summary =
      summary_table(zrb_summarize_walk(b, names, ZrbPeriod::week, ZrbGroup::bike));
  for (int steps : {1, 3, 1000}) {
    SCOPED_TRACE("steps per piece " + std::to_string(steps));
    Pieces p = pieces_of(b, steps);
    ZrbFeed feed = feed_of(p);
    EXPECT_EQ(through_buffer([&](DumpOut& out) { zrb_json_walk(feed, names, cp865_shared_table(), out); }),
              json);
    p.next = 0;
    feed = feed_of(p);
    EXPECT_EQ(
        through_buffer([&](DumpOut& out) { zrb_csv_walk(feed, "entries", names, cp865_shared_table(), out); }),
        csv);
    p.next = 0;
    feed = feed_of(p);
    EXPECT_EQ(summary_table(zrb_summarize_walk(feed, names, ZrbPeriod::week, ZrbGroup::bike)),
              summary);
  }
}

TEST(ZrbFeed, PiecesPrintWhatTheWholeBytesPrintWithTheFaultWhereItIs) {
  std::vector<Bytes> logs = {
      bytes_of(convert_with_built_converter(read_file(src_path("sample/MYLOG.zr1"))))};
  GenOptions o;
  o.seed = 5;
  o.entries = 40;
  o.descriptions = GenDescriptions::FULL;
  logs.push_back(bytes_of(convert_with_built_converter(gen_zr1(o))));
  std::mt19937 rng(29);
  for (const Bytes& log : logs) {
    std::vector<Bytes> inputs = {log};
    for (size_t n : {size_t{0}, size_t{1}, size_t{7}, log.size() / 2, log.size() - 1}) {
      inputs.emplace_back(log.begin(), log.begin() + static_cast<long>(n));
    }
    for (int i = 0; i < 30; ++i) {
      Bytes changed = log;
      changed[rng() % changed.size()] = static_cast<uint8_t>(rng());
      inputs.push_back(changed);
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE("input " + std::to_string(i));
      compare(inputs[i]);
    }
  }
}

TEST(ZrbFeed, TextLogEntriesAsRecordsOrAsBytesPrintWhatTheConversionPrints) {
  TempDir dir;
  GenOptions o;
  o.seed = 17;
  o.entries = 2 * ZR1_ENTRIES_PER_PIECE + 100;
  o.order = GenOrder::SHUFFLED;
  o.odd = true;
  o.descriptions = GenDescriptions::FULL;
  for (const std::string& log : {read_file(src_path("tests/fixtures/export/EDGES.zr1")),
                                 read_file(src_path("sample/MYLOG.zr1")), gen_zr1(o)}) {
    const Bytes conversion = bytes_of(convert_with_built_converter(log));
    std::optional<DecodeFault> fault;
    const ZrbNames names = zrb_names_scan(conversion, cp865_shared_table(), fault);
    ASSERT_FALSE(fault);
    const std::string json =
        through_buffer([&](DumpOut& out) { zrb_json_walk(conversion, names, cp865_shared_table(), out); });
    write_file(dir.file("LOG.zr1"), log);
    for (bool records : {true, false}) {
      SCOPED_TRACE(records ? "records" : "bytes");
      ZrbFeed feed;
      ZrbNames feed_names;
      std::optional<DecodeFault> feed_fault;
      ASSERT_TRUE(zr1_to_feed(dir.file("LOG.zr1"), cp865_shared_table(), feed, feed_names, feed_fault));
      EXPECT_FALSE(feed_fault);
      ASSERT_NE(feed.record, nullptr);
      if (!records) feed.record = nullptr;
      feed.entriesOpen = nullptr;  // one at a time: the runs are entry_runs_test's
      EXPECT_EQ(
          through_buffer([&](DumpOut& out) { zrb_json_walk(feed, feed_names, cp865_shared_table(), out); }),
          json);
      // Records handed out count their bytes: the walk ends at the end.
      EXPECT_EQ(feed.base + feed.window.size(), conversion.size());
    }
  }
}

TEST(ZrbFeed, TextLogPrintsWhatItsConversionPrintsAcrossPieceEdges) {
  TempDir dir;
  write_file(dir.file("kv.err"), read_file(catalogue_path()));
  struct Case {
    int entries;
    GenOrder order;
  };
  constexpr int piece = ZR1_ENTRIES_PER_PIECE;
  const Case cases[] = {{0, GenOrder::SORTED},         {1, GenOrder::SORTED},
                        {piece - 1, GenOrder::SORTED}, {piece, GenOrder::SORTED},
                        {piece + 1, GenOrder::SORTED}, {2 * piece + 300, GenOrder::SHUFFLED}};
  const std::vector<std::vector<std::string>> modes = {
      {"--json"},
      {"--json", "--from", "2000-01-01", "--bike", "2"},
      {"--csv", "entries"},
      {"--csv", "entries", "--type", "1", "--decimal-comma", "--bom"},
      {"--csv", "goals"},
      {"--summary", "week", "--by", "bike"},
      {"--summary", "month", "--by", "trail", "--trail", "3"},
      {"--summary", "year", "--by", "type"},
      {"--records"},
      {"--bikes", "--since", "2010-01-01", "--to", "2020-12-31"},
      {"--goals", "--today", "2020-06-01"}};
  RunOptions run;
  run.cwd = dir.path();
  for (const Case& c : cases) {
    GenOptions o;
    o.seed = static_cast<uint32_t>(c.entries) + 3;
    o.entries = c.entries;
    o.order = c.order;
    o.odd = c.order == GenOrder::SHUFFLED;
    const std::string log = gen_zr1(o);
    write_file(dir.file("LOG.zr1"), log);
    write_file(dir.file("LOG.zrb"), convert_with_built_converter(log));
    for (const auto& mode : modes) {
      SCOPED_TRACE(std::to_string(c.entries) + " entries, " + mode[0]);
      std::vector<std::string> text = mode, binary = mode;
      text.push_back("LOG.zr1");
      binary.push_back("LOG.zrb");
      const RunResult a = run_program(bin_path("zrbdump"), text, run);
      const RunResult b = run_program(bin_path("zrbdump"), binary, run);
      EXPECT_EQ(a.status, 0) << a.err;
      EXPECT_EQ(b.status, 0) << b.err;
      // Only the text log has calendar notes: its JSON ends with them.
      EXPECT_EQ(mode[0] == "--json" ? without_calendar(a.out) : a.out, b.out);
    }
  }
}

}  // namespace
