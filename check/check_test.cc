// Tests of the check of a log: one small log, edited the way people break
// logs by hand, and the findings each edit must give, at their lines.
#include "check/check_run.h"
#include "check/check_api.h"
#include "check/check_codes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <algorithm>

#include "tests/support/gen_zr1.h"
#include "bindb/binary_file.h"
#include "db/database.h"
#include "msg/catalogue.h"
#include "port/process.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "db/section_table.h"
#include "textdb/loader.h"
#include "textdb/convert.h"
#include "check/check_state.h"
#include <tuple>
#include <type_traits>

namespace {

// Lines 1-5 header, 6-7 personal, 8-11 and 12-15 bikes, 16-17 trail, 18-19
// training type, 20-21 rating, 22-24 and 26-27 entries, 29 goal, 30 note.
const char kLog[] =
    "01-jan-1994 10:00:00 am rev=1\r\n"
    "0 - 0 : 0 0 0 0 0 a1f\r\n"
    "2 1 1 2 1\r\n"
    "3 2 2 3 0 0 0\r\n"
    "1 1 0 1 0 0\r\n"
    "{n=\"Kari\", a=\"Oslo\"\r\n"
    "p=\"1\", y=1961, s=1, h=178.5}\r\n"
    "{I=1, n=\"Byssykkel\", b=\"DBS\", m=\"Intego\", s=\"S1\"\r\n"
    "S= 0.00, y=(0,0), A=1, X=0\r\n"
    "C={b=\"Sigma\", m=\"BC\"\r\n"
    "o=3, s=\"S-5\", z=( 211,  1.00)}, G=(0)}\r\n"
    "{I=2, n=\"Landevei\", b=\"Colnago\", m=\"Master\", s=\"S2\"\r\n"
    "S= 2.25, y=(1992,4), A=b, X=15\r\n"
    "d={Kj\x9bpt 1992}\r\n"
    "C={}, G=(2,2, 2.10,53,42,12,13)}\r\n"
    "{I=1, n=\"Nordmarka\", m=\"Grus\", A=  480.500, a=(   60.010,   10.700), l=  45.75, s=5\r\n"
    "X=9, M=0}\r\n"
    "{I=1, n=\"Rolig\", v=( 30.000, 35.500, 40.250), z=(4,6)\r\n"
    "h=( 170,  2.5), X=11}\r\n"
    "{l=1, h=5\r\n"
    "d={a\xad" "b\xad" "c\xad" "d\xad" "e}}\r\n"
    "{I=001, D=(1994,4,2), R=(1,1,1,2), t=  5400, o=(1020.5,1066.0), l=  45.50\r\n"
    "T=(  8.0, 12.5), A=  210.0\r\n"
    "d={F\x9brste tur}}\r\n"
    "#\r\n"
    "{I=002, D=(1994,4,9), R=(2,1,1,4), t=  3600, o=(2310.0,2342.4), l=  32.40\r\n"
    "T=( 11.0, 14.0), A=  150.0}\r\n"
    "#\r\n"
    "{T=1, n=\"Juni km\", l=  800.0, r=(2), D=(1994,6,1,1994,6,30)}\r\n"
    "{D=(1994,5,17), X=1, d=\"Nasjonaldag\"}\r\n";

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The findings of a check of the bytes as a log named LOG.zr1.
std::vector<std::string> check(const std::string& bytes) {
  std::string copy = bytes;
  std::unique_ptr<FILE, FileCloser> f(fmemopen(copy.data(), copy.size(), "r"));
  Database db;
  init_database(&db);
  current_database = &db;
  std::vector<std::string> findings = txt_check_stream(f.get(), "LOG.zr1");
  current_database = nullptr;
  return findings;
}

// The log with its first `from` replaced by `to`.
std::string edited(const std::string& from, const std::string& to) {
  std::string log = kLog;
  const size_t at = log.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) log.replace(at, from.size(), to);
  return log;
}

struct Case {
  const char* name;
  std::string from;
  std::string to;
  std::vector<std::string> findings;
};

TEST(Check, TheUneditedLogAndTheBundledSampleGiveNoFinding) {
  EXPECT_EQ(check(kLog), std::vector<std::string>{});
  EXPECT_EQ(check(read_file(src_path("sample/MYLOG.zr1"))), std::vector<std::string>{});
}

TEST(Check, EachKindOfFaultIsFoundAtItsLine) {
  const Case cases[] = {
      // Numbers: trailing or foreign characters, values beyond the field, empty ones.
      {"trailing letter", "D=(1994,4,2)", "D=(1994,4,2x)",
       {"LOG.zr1:22: D=(1994,4,2x): 'x' follows 1994,4,2; expected (year,month,day)"}},
      {"dashes for commas", "D=(1994,4,2)", "D=(1994-4-2)",
       {"LOG.zr1:22: D=(1994-4-2): '-4-2' follows 1994; expected (year,month,day)"}},
      {"letters for digits", "t=  5400", "t=  54OO",
       {"LOG.zr1:22: t=54OO: 'OO' follows 54; expected a decimal number"}},
      {"beyond 16 bits", "y=1961", "y=70000",
       {"LOG.zr1:7: y=70000: 70000 is out of range; expected a whole number from 0 to 65535"}},
      {"beyond 8 bits", "X=15", "X=1ff",
       {"LOG.zr1:13: X=1ff: 1ff is out of range; expected a hexadecimal number from 0 to ff"}},
      {"negative identifier", "{I=002", "{I=-2",
       {"LOG.zr1:26: I=-2: -2 is out of range; expected a whole number from 0 to 65535"}},
      {"empty value", "t=  3600", "t=",
       {"LOG.zr1:26: t=, o=(2310.0: the value is empty (the reader takes what follows it "
        "instead); expected a value"}},
      {"a value missing", "y=(1992,4)", "y=(1992)",
       {"LOG.zr1:13: y=(1992): 1 of 2 values given; expected (0-65535,0-65535)"}},
      {"a value too many", "o=(1020.5,1066.0)", "o=(1020.5,1066.0,3)",
       {"LOG.zr1:22: o=(1020.5,1066.0,3): more than 2 values; expected (number,number)"}},
      {"five goal references", "r=(2)", "r=(1,2,1,2,1)",
       {"LOG.zr1:29: r=(1,2,1,2,1): more than 4 values; expected up to four identifiers "
        "(0-65535) separated by ','"}},
      // Dates that do not exist.
      {"month 13", "D=(1994,4,9)", "D=(1994,13,9)",
       {"LOG.zr1:26: D=(1994,13,9): there is no month 13; expected (year,month,day)"}},
      {"30 February", "D=(1994,4,9)", "D=(1994,2,30)",
       {"LOG.zr1:26: D=(1994,2,30): there is no day 30 in February 1994; expected "
        "(year,month,day)"}},
      {"29 February of a leap year", "D=(1994,4,9)", "D=(1996,2,29)", {}},
      {"in a line longer than 200 bytes", "D=(1994,4,9), R=(2,1,1,4), t=  3600, o=(2310.0,2342.4), l=  32.40\r\n",
       "D=(1994,13,9), R=(2,1,1,4), t=  3600, o=(2310.0,2342.4), l=  32.40" +
           std::string(250, ' ') + "\r\n",
       {"LOG.zr1:26: D=(1994,13,9): there is no month 13; expected (year,month,day)"}},
      {"on a last line without its line end", "D=(1994,5,17), X=1, d=\"Nasjonaldag\"}\r\n",
       "D=(1994,5,0), X=1, d=\"Nasjonaldag\"}",
       {"LOG.zr1:30: D=(1994,5,0): there is no day 0 in May 1994; expected (year,month,day)"}},
      {"day 0 in a note", "D=(1994,5,17)", "D=(1994,5,0)",
       {"LOG.zr1:30: D=(1994,5,0): there is no day 0 in May 1994; expected (year,month,day)"}},
      {"year outside 1900-2099", "D=(1994,6,1,", "D=(1850,6,1,",
       {"LOG.zr1:29: D=(1850,6,1,1994,6,30): the year 1850 is outside 1900-2099; expected "
        "(year,month,day,year,month,day)"}},
      // Values that run on, and records that run into the next one.
      {"comma lost after a tuple", "D=(1994,4,2),", "D=(1994,4,2)",
       {"LOG.zr1:22: D=(1994,4,2) R=(1,1,1,2): ')' is not followed by ',', '}' or the line end, "
        "so the value runs on; expected ',' after ')'"}},
      {"closing quote lost", "n=\"Landevei\",", "n=\"Landevei,",
       {"LOG.zr1:12: n=\"Landevei, b=\"Colnago\": the quoted text runs on into what look like "
        "further keys; expected a closing '\"' followed by ',', '}' or the line end"}},
      {"opening parenthesis lost", "o=(1020.5,", "o=1020.5,",
       {"LOG.zr1:22: o=(  8.0, 12.5): no '(' after '=', so the reader takes the next tuple; "
        "expected o=(...)"}},
      {"text too long", "n=\"Byssykkel\"", "n=\"Byssykkel med lang hale\"",
       {"LOG.zr1:8: n=\"Byssykkel med lang h\": longer than 20 characters, the rest is dropped; "
        "expected at most 20 characters"}},
      {"closing brace lost", "A=  210.0\r\nd={F\x9brste tur}}", "A=  210.0\r\nd={F\x9brste tur}",
       {"LOG.zr1:26: the record begun at line 22 runs into this '{'; expected '}' to close it "
        "first"}},
      {"last record left open", "d=\"Nasjonaldag\"}", "d=\"Nasjonaldag\"",
       {"LOG.zr1:30: the calendar note record begun here is not closed before the end of the file; "
        "expected '}'"}},
      // Header counts that do not match their sections.
      {"one entry more announced", "2 1 1 2 1", "2 1 1 3 1",
       {"LOG.zr1:3: header line 3, value 4: 3 training entry records announced, 2 found; "
        "expected 2"}},
      {"one training type more announced", "2 1 1 2 1", "2 1 2 2 1",
       {"LOG.zr1:3: header line 3, value 3: 2 training type records announced, 1 found; "
        "expected 1"}},
      {"one bike fewer announced", "2 1 1 2 1", "1 1 1 2 1",
       {"LOG.zr1:3: header line 3, value 1: 1 bike record announced, 2 found; expected 2"}},
      {"a section not announced", "2 1 1 2 1", "2 0 1 2 1",
       {"LOG.zr1:3: header line 3, value 2: 0 trail records announced, 1 found; expected 1"}},
      {"the last section longer", "1 1 0 1 0 0", "1 1 0 0 0 0",
       {"LOG.zr1:5: header line 5, value 4: 0 calendar note records announced, 1 found; expected 1"}},
      {"a single record not announced", "1 1 0 1 0 0", "1 0 0 1 0 0",
       {"LOG.zr1:5: header line 5, value 2: personal data record not announced, one found; "
        "expected 1"}},
      {"a single record announced but missing", "1 1 0 1 0 0", "1 1 1 1 0 0",
       {"LOG.zr1:5: header line 5, value 3: heart-rate monitor record announced, none found; expected 0"}},
      // References and identifiers.
      {"missing bike", "R=(2,1,1,4)", "R=(9,1,1,4)",
       {"LOG.zr1:26: training entry 2 refers to bike 9, which does not exist; expected 0 or the "
        "I= of a bike"}},
      {"missing trail and type", "R=(2,1,1,4)", "R=(2,3,4,4)",
       {"LOG.zr1:26: training entry 2 refers to trail 3, which does not exist; expected 0 or the "
        "I= of a trail",
        "LOG.zr1:26: training entry 2 refers to training type 4, which does not exist; expected "
        "0 or the I= of a training type"}},
      {"duplicate identifier", "{I=2, n=\"Landevei\"", "{I=1, n=\"Landevei\"",
       {"LOG.zr1:12: bike identifier 1 is used again (first at line 8); expected each bike to "
        "have an I= of its own",
        "LOG.zr1:26: training entry 2 refers to bike 2, which does not exist; expected 0 or the "
        "I= of a bike"}},
      // Bytes the reader drops, and UTF-8.
      {"byte outside the code page", "Kj\x9bpt", "Kj\xe9pt",
       {"LOG.zr1:14: byte 0xe9 dropped from the description; expected ASCII or the letters "
        "\u00e6 \u00f8 \u00e5 \u00c6 \u00d8 \u00c5 of code page 865"}},
      {"description line too long", "d={Kj\x9bpt 1992}", "d={" + std::string(61, 'x') + "}",
       {"LOG.zr1:14: a line of the block is longer than 60 characters, the rest is dropped; "
        "expected at most 60 characters a line"}},
      {"rating texts beyond the scale", "e}}", "e\xad" "f}}",
       {"LOG.zr1:21: the block holds more than 5 lines, the rest is dropped; expected at most 5 "
        "lines"}},
      // Bike parts the reader drops without a word.
      {"gear list with a blank", "53,42,12,13", "53, 42,12,13",
       {"LOG.zr1:15: G=(2,2, 2.10,53, 42,12,13): the gear table does not parse, so the bike gets "
        "none; expected (front count,rear count,ratio with '.',front teeth...,rear teeth...) "
        "with no blanks in the lists"}},
      {"computer beyond its range", "z=( 211,", "z=( 50,",
       {"LOG.zr1:11: the bike computer (C=) is dropped: its first z value 50 is not between "
        "99.9 and 999.9; expected z= with a first value between 99.9 and 999.9"}},
      // What the reader reports itself, with its own line numbers.
      {"unknown key", "X=9, M=0}", "X=9, M=0, Q=4}",
       {"LOG.zr1:17: unknown key 'Q' in a trail record; expected one of I n m A a l s M X d"}},
      {"unknown key in a training type", "X=11}", "X=11, Q=1}",
       {"LOG.zr1:19: unknown key 'Q' in a training type record; expected one of I n v z h X d"}},
      {"training type without identifier", "{I=1, n=\"Rolig\"", "{n=\"Rolig\"",
       {"LOG.zr1:19: the training type record is dropped: it has no identifier; expected a "
        "nonzero I=",
        "LOG.zr1:22: training entry 1 refers to training type 1, which does not exist; "
        "expected 0 or the I= of a training type",
        "LOG.zr1:26: training entry 2 refers to training type 1, which does not exist; "
        "expected 0 or the I= of a training type"}},
      {"goal of no known type", "{T=1, n=\"Juni km\"", "{T=5, n=\"Juni km\"",
       {"LOG.zr1:29: the goal record is dropped: its type is not 1-4 or it has no name; "
        "expected T= from 1 to 4 and an n="}},
      {"entry without identifier", "{I=002, ", "{",
       {"LOG.zr1:27: the training entry record is dropped: it has no identifier; expected a "
        "nonzero I="}},
      {"bike without name", "n=\"Landevei\", ", "",
       {"LOG.zr1:15: the bike record is dropped: it has no identifier or no name; expected a "
        "nonzero I= and an n=",
        "LOG.zr1:26: training entry 2 refers to bike 2, which does not exist; expected 0 or the "
        "I= of a bike"}},
      {"rating scale with its top below its bottom", "{l=1, h=5", "{l=1, h=0",
       {"LOG.zr1:21: the rating record has its d= before both l= and h=, or h= below l=; "
        "expected l= and h= (h not below l) before d="}},
      {"calendar note with neither date nor text", "{D=(1994,5,17), X=1, d=\"Nasjonaldag\"}",
       "{X=1}",
       {"LOG.zr1:30: the calendar note record is dropped: it has neither a date nor a text; "
        "expected D= or d="}},
      {"rating beyond the scale", "R=(2,1,1,4)", "R=(2,1,1,7)",
       {"LOG.zr1:26: R=(2,1,1,7): rating 7 of training entry 2 is outside the rating scale; "
        "expected a rating from 0 to 4"}},
      {"header line that does not convert", "3 2 2 3 0 0 0", "3 2 x",
       {"LOG.zr1:4: header line 4 cannot be read; expected four next identifiers: bike, trail, "
        "training type, training entry"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(edited(c.from, c.to)), c.findings);
  }
}

// The log with each edit made, in order (each replaces the first `from`).
std::string edited_all(const std::vector<std::pair<std::string, std::string>>& edits) {
  std::string log = kLog;
  for (const auto& [from, to] : edits) {
    const size_t at = log.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) log.replace(at, from.size(), to);
  }
  return log;
}

struct EditsCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> edits;
  std::vector<std::string> findings;
};

const char kMissingTrail[] =
    "training entry 1 refers to trail 1, which does not exist; expected 0 or the I= of a trail";
const char kMissingType[] =
    "training entry 1 refers to training type 1, which does not exist; expected 0 or the I= of a "
    "training type";

std::string at(int line, const std::string& text) {
  return "LOG.zr1:" + std::to_string(line) + ": " + text;
}

// A second entry's missing reference, as the first's above reads.
std::string second(const char* text) {
  std::string t = text;
  t.replace(t.find("entry 1"), 7, "entry 2");
  return t;
}

// Faults that stand between fields, that make one record swallow the next
// or that the conversion reports only after reading: each is found at the
// line of the key or brace it concerns, and nothing false comes with it
// (in particular no header count, which was right).
TEST(Check, FaultsAroundFieldsAndRecordsAreFoundAtTheirLine) {
  const std::string stray =
      " stands among the fields, and the reader passes over it; expected no '{' between the "
      "fields of a record";
  const std::string outside =
      "fields outside any record, which the reader passes over (the record's '{' lost?); "
      "expected '{' before them";
  const EditsCase cases[] = {
      {"goal week the year lacks",
       {{"{T=1, n=\"Juni km\", l=  800.0, r=(2), D=(1994,6,1,1994,6,30)}",
         "{T=3, n=\"Juni km\", l=  800.0, r=(2), P=(2018,35,1997,53)}"}},
       {at(29, "P=(2018,35,1997,53): 1997 has no week 53, so the conversion reports exceptions 1 "
               "and 3 and writes 1 December; expected a week from 1 to 52 of 1997")}},
      {"goal week in a year of 53", {{"{T=1, n=\"Juni km\", l=  800.0, r=(2), D=(1994,6,1,1994,6,30)}",
                                      "{T=3, n=\"Juni km\", l=  800.0, r=(2), P=(2015,53,2016,2)}"}},
       {}},
      {"lost '{' of an entry", {{"{I=002, D=", "I=002, D="}}, {at(26, outside)}},
      {"lost '{' of the last record", {{"{D=(1994,5,17)", "D=(1994,5,17)"}}, {at(30, outside)}},
      {"lost quote swallows the next record", {{"s=\"S2\"", "s=\"S2"}},
       {at(12, "s=\"S2\\nS= 2.25, y=(1992,\": the quoted text runs on into what look like further "
               "keys; expected a closing '\"' followed by ',', '}' or the line end"),
        at(22, kMissingTrail), at(22, kMissingType), at(26, second(kMissingTrail)),
        at(26, second(kMissingType))}},
      {"lost ')' swallows the next record", {{"h=( 170,  2.5), X=11}", "X=11, h=( 170,  2.5}"}},
       {at(19, "h=( 170,  2.5}\\n{l=1, h=5\\nd={a\\xadb\\xadc\\xad): the tuple has no closing ')' on "
               "its line; expected ')'")}},
      {"lost ',' after ')' swallows the next record",
       {{"a=(   60.010,   10.700), l=", "a=(   60.010,   10.700) l="}},
       {at(16, "a=(   60.010,   10.700) l=  45.75,): ')' is not followed by ',', '}' or the line "
               "end, so the value runs on; expected ',' after ')'"),
        at(22, kMissingType), at(26, second(kMissingType))}},
      {"stray '{', then a key the conversion stops on",
       {{"t=  5400,", "t=  5400, {"}, {"T=(  8.0, 12.5)", "T=(  8.0, 12.5), Q=1"}},
       {at(22, "a '{' inside the record begun at line 22" + stray),
        at(23, "unknown key 'Q' in a training entry record; expected one of I D R t o l A c z h r "
               "T X d")}},
      {"'{' before a key", {{"X=9, M=0}", "X=9, {M=0}"}},
       {at(17, "a '{' inside the record begun at line 16" + stray)}},
      {"rating announced, not there", {{"{l=1, h=5\r\nd={a\xad" "b\xad" "c\xad" "d\xad" "e}}\r\n", ""}},
       {at(5, "header line 5, value 1: rating record announced, none found; expected 0")}},
      {"rating there, not announced", {{"1 1 0 1 0 0", "0 1 0 1 0 0"}},
       {at(5, "header line 5, value 1: rating record not announced, one found; expected 1")}},
      {"entry count too low, calendar notes next",
       {{"2 1 1 2 1", "2 1 1 1 0"},
        {"{T=1, n=\"Juni km\", l=  800.0, r=(2), D=(1994,6,1,1994,6,30)}\r\n", ""}},
       {at(3, "header line 3, value 4: 1 training entry record announced, 2 found; expected 2")}},
      {"decimal comma", {{"l=  45.50", "l=  45,50"}},
       {at(22, "l=45,50: a decimal comma, so the reader takes 45 and passes over 50; expected a "
               "number with '.' for its decimals")}},
      {"lost '='", {{"t=  5400", "t  5400"}},
       {at(22, "'t  5400' stands between two fields, and the reader passes over it (the '=' after "
               "'t' lost?); expected fields of the form key=value, separated by ','")}},
      {"key given twice", {{"A=  210.0", "A=  210.0, t=3"}},
       {at(23, "key 't' is given again in this record (first at line 22), and the reader keeps "
               "only the last value; expected each key once")}},
      {"lost ',' after a closing quote", {{"n=\"Landevei\", b=", "n=\"Landevei\" b="}},
       {at(12, "n=\"Landevei\" b=\"Colnago\": the quoted text runs on into what look like further "
               "keys; expected a closing '\"' followed by ',', '}' or the line end")}},
      {"goal references without '('", {{"r=(2)", "r=1,2)"}},
       {at(29, "r=1,2): no '(' before the list, so the reader takes 1 alone; expected r=(...)")}},
      {"blank before the last gear", {{"53,42,12,13", "53,42,12, 13"}},
       {at(15, "G=(2,2, 2.10,53,42,12, 13): the last tooth count is not a number right after its "
               "',', so the reader takes 0; expected (front count,rear count,ratio with '.',front "
               "teeth...,rear teeth...) with no blanks in the lists")}},
      {"duplicate identifier on the record's second line",
       {{"{I=2, n=\"Landevei\", b=\"Colnago\", m=\"Master\", s=\"S2\"\r\nS=",
         "{n=\"Landevei\", b=\"Colnago\", m=\"Master\", s=\"S2\"\r\nI=1, S="}},
       {at(13, "bike identifier 1 is used again (first at line 8); expected each bike to have an "
               "I= of its own"),
        at(26, "training entry 2 refers to bike 2, which does not exist; expected 0 or the I= of "
               "a bike")}},
      {"missing reference on the record's second line",
       {{"R=(2,1,1,4), t=  3600, o=(2310.0,2342.4), l=  32.40\r\nT=",
         "t=  3600, o=(2310.0,2342.4), l=  32.40\r\nR=(9,1,1,4), T="}},
       {at(27, "training entry 2 refers to bike 9, which does not exist; expected 0 or the I= of "
               "a bike")}},
  };
  for (const EditsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(edited_all(c.edits)), c.findings);
  }
}

// A description of 21 lines: the cut is told where the first line dropped
// begins.
TEST(Check, ABlockOverItsLinesIsToldAtTheFirstLineDropped) {
  std::string block = "d={";
  for (int i = 1; i <= 21; ++i) block += "line " + std::to_string(i) + (i < 21 ? "\xad\r\n" : "}");
  // Line 24 holds the block's first line: its 21st is on line 44, and the
  // lines after it move down by 20.
  EXPECT_EQ(check(edited("d={F\x9brste tur}", block)),
            std::vector<std::string>{at(44, "the block holds more than 20 lines, the rest is "
                                            "dropped; expected at most 20 lines")});
}

// A file is taken for UTF-8 when at least three in four of its bytes from
// 0x80 up form UTF-8 sequences; else a sequence is two bytes a description
// cannot hold.
TEST(Check, AFileIsUtf8WhenMostOfItsHighBytesFormSequences) {
  // Every byte from 0x80 up as the two bytes of UTF-8 that stand for it
  // in Latin-1: a file saved as UTF-8.
  std::string utf8;
  for (char ch : std::string(kLog)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      utf8 += ch;
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  EXPECT_EQ(check(utf8),
            std::vector<std::string>{at(14, "the file looks like UTF-8 (first here); expected the "
                                            "PC character set, code page 865: convert it with "
                                            "iconv -f UTF-8 -t CP865 LOG.zr1 >LOG.zr1.new && mv "
                                            "LOG.zr1.new LOG.zr1")});
  // One sequence among the log's letters of code page 865.
  EXPECT_EQ(check(edited("Kj\x9bpt 1992", "Kj\xc3\xb8pt 1992")),
            std::vector<std::string>{at(14, "bytes 0xc3, 0xb8 dropped from the description; "
                                            "expected ASCII or the letters \u00e6 \u00f8 \u00e5 "
                                            "\u00c6 \u00d8 \u00c5 of code page 865")});
}

// The unknown-key finding of a trail record, as every such one reads.
std::string trail_key(int line, char key) {
  return "LOG.zr1:" + std::to_string(line) + ": unknown key '" + key +
         "' in a trail record; expected one of I n m A a l s M X d";
}

// The trail record (lines 16-17) with `count` unknown keys on its first
// line, cycling through `keys`.
std::string trail_with_keys(int count, const std::string& keys) {
  std::string added;
  added.reserve(static_cast<size_t>(count) * 5);
  for (int i = 0; i < count; ++i) {
    added += keys[static_cast<size_t>(i) % keys.size()];
    added += "=1, ";
  }
  return edited("{I=1, n=\"Nordmarka\"", "{I=1, " + added + "n=\"Nordmarka\"");
}

std::string more_line(int line, int count) {
  return "LOG.zr1:" + std::to_string(line) + ": ... and " + std::to_string(count) +
         " more findings on this line, not shown; expected fewer faults on one line (at most 16 "
         "are shown)";
}

TEST(Check, ALineShowsItsFirstSixteenFindingsThenCountsTheRest) {
  struct LineCase {
    const char* name;
    int count;         // unknown keys on line 16
    std::string keys;  // cycled through
    int shown;         // findings of line 16 printed, before any count
    int more;          // the count of the rest, 0 for none
  };
  const LineCase cases[] = {
      {"one below the bound", 15, "QJ", 15, 0},
      {"at the bound", 16, "QJ", 16, 0},
      {"one beyond", 17, "QJ", 16, 1},
      {"many beyond", 40, "QJK", 16, 24},
      // Repeats in a row print once, as ever, and are not counted.
      {"repeats in a row", 40, "Q", 1, 0},
      // More than the list holds before it applies the bound.
      {"beyond what is held at once", 100000, "QJKW", 16, 100000 - 16},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> want;
    for (int i = 0; i < c.shown; ++i) want.push_back(trail_key(16, c.keys[i % c.keys.size()]));
    if (c.more > 0) want.push_back(more_line(16, c.more));
    EXPECT_EQ(check(trail_with_keys(c.count, c.keys)), want);
  }
}

// Findings are told where they are found: a header count at its header
// line after the pass that corrected it, an unknown key when its record
// ends, a reference after the load. They print in the order of lines all
// the same, with the bound, across the passes.
TEST(Check, FindingsOfEveryKindAndPassPrintInTheOrderOfLines) {
  std::string log = trail_with_keys(20, "QJ");
  const auto edit = [&](const std::string& from, const std::string& to) {
    const size_t at = log.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    log.replace(at, from.size(), to);
  };
  edit("2 1 1 2 1", "2 1 1 3 1");                // line 3, found by a second pass
  edit("{I=001, D=(1994,4,2)", "{I=001, Q=1, D=(1994,4,2)");  // line 22, told at the end of 22-24
  edit("T=(  8.0, 12.5)", "T=(  8.0x, 12.5)");  // line 23
  edit("R=(2,1,1,4)", "R=(9,1,1,4)");            // line 26, after the load
  edit("X=9, M=0}", "X=9x, M=0}");               // line 17
  std::vector<std::string> want = {
      "LOG.zr1:3: header line 3, value 4: 3 training entry records announced, 2 found; "
      "expected 2"};
  for (int i = 0; i < 16; ++i) want.push_back(trail_key(16, "QJ"[i % 2]));
  want.push_back(more_line(16, 4));
  want.insert(want.end(),
              {"LOG.zr1:17: X=9x: 'x' follows 9; expected a hexadecimal number from 0 to ff",
               "LOG.zr1:22: unknown key 'Q' in a training entry record; expected one of I D R t o "
               "l A c z h r T X d",
               "LOG.zr1:23: T=(  8.0x, 12.5): 'x, 12.5' follows   8.0; expected (number,number)",
               "LOG.zr1:26: training entry 2 refers to bike 9, which does not exist; expected 0 "
               "or the I= of a bike"});
  EXPECT_EQ(check(log), want);
}

// A log of megabytes that are nothing but unknown keys on one line:
// the check prints the bound's worth and the count, and what it holds on
// the way stays as small (the list applies the bound as it goes).
TEST(Check, ALineOfHalfAMillionUnknownKeysPrintsTheBoundAndTheCount) {
  const int count = 500000;
  const std::vector<std::string> lines = check(trail_with_keys(count, "QJKWYZ"));
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines.front(), trail_key(16, 'Q'));
  EXPECT_EQ(lines.back(), more_line(16, count - 16));
}

// The binary form of what the root holds, written as NAME.zrb in dir.
std::string binary_of(const TempDir& dir) {
  select_formats();
  apply_separators(current_database->setup->dateSeparator, current_database->setup->timeSeparator);
  select_units();
  const std::string base = dir.file("OUT");
  testing::internal::CaptureStderr();  // the progress lines
  const int written = write_binary_database(base.c_str());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(written, 0);
  return read_file(base + ".zrb");
}

// On logs of every shape the generator makes, which a conversion reads
// without a word, a check finds nothing and reads the very records a
// conversion reads: the hooks change nothing the reader does.
TEST(Check, GeneratedLogsGiveNoFindingAndTheRecordsAConversionReads) {
  TempDir dir;
  for (uint32_t n = 0; n < 12; ++n) {
    GenOptions o;
    o.seed = n + 1;
    o.entries = 40 + static_cast<int>(n) * 7;
    o.descriptions = n % 3 == 0 ? GenDescriptions::FULL : n % 3 == 1 ? GenDescriptions::NONE
                                                                      : GenDescriptions::TYPICAL;
    o.order = n % 2 == 0 ? GenOrder::SHUFFLED : GenOrder::REVERSED;
    o.odd = n % 4 >= 2;
    o.rating = n % 5 != 0;
    o.personal = n % 6 != 1;
    SCOPED_TRACE("generated log " + std::to_string(n));
    std::string text = gen_zr1(o);

    Database converted;
    init_database(&converted);
    current_database = &converted;
    std::unique_ptr<FILE, FileCloser> f(fmemopen(text.data(), text.size(), "r"));
    ASSERT_EQ(txt_load_stream(f.get(), "GEN.zr1"), 1);
    const std::string want = binary_of(dir);

    Database checked;
    init_database(&checked);
    current_database = &checked;
    std::unique_ptr<FILE, FileCloser> g(fmemopen(text.data(), text.size(), "r"));
    EXPECT_EQ(txt_check_stream(g.get(), "GEN.zr1"), std::vector<std::string>{});
    EXPECT_EQ(binary_of(dir), want);
    current_database = nullptr;
  }
}

// The line of the byte at `at`.
int line_at(const std::string& text, size_t at) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// Faults planted by hand into a generated log, one at a time, each at the
// record `nth` of a kind: each is found at the line it stands on, and no
// header count is called wrong (they all were right).
TEST(Check, FaultsPlantedInAGeneratedLogAreFoundAtTheirLine) {
  GenOptions o;
  o.seed = 5;
  o.entries = 30;
  o.descriptions = GenDescriptions::TYPICAL;
  const std::string log = gen_zr1(o);
  struct Plant {
    const char* name;
    std::string find;  // the nth (from 1) of these is where the fault goes:
    int nth;
    char target;       // the first of these from there on is replaced
    std::string by;
    const char* told;  // a part of the finding at its line
  };
  const Plant plants[] = {
      {"lost '{' of an entry", "\n{I=0", 12, '{', "", "fields outside any record"},
      {"lost '}' of an entry", "}\r\n#\r\n{I=0", 7, '}', "", "runs into this '{'"},
      {"lost closing quote of a bike's name", "\", b=\"", 2, '"', "", "the quoted text runs on"},
      {"lost ')' of an entry's date", "), R=(", 9, ')', "", "D=(20"},
      {"lost ',' after an entry's odometer", "), l=", 14, ',', "", "')' is not followed by"},
      {"decimal comma in a distance", ", l= ", 11, '.', ",", "a decimal comma"},
      {"lost '=' of a time", ", t=", 20, '=', " ", "stands between two fields"},
      {"time given twice", ", o=(", 5, ',', ", t=1,", "is given again"},
      {"stray '{' before a key", ", o=(", 25, 'o', "{o", "a '{' inside the record"},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.name);
    size_t at = std::string::npos;
    for (int k = 0; k < p.nth; ++k) {
      at = log.find(p.find, at == std::string::npos ? 0 : at + 1);
      ASSERT_NE(at, std::string::npos);
    }
    std::string text = log;
    const size_t edit = text.find(p.target, at);
    text.replace(edit, 1, p.by);
    const std::vector<std::string> findings = check(text);
    ASSERT_FALSE(findings.empty());
    // A lost '}' is told at the '{' the record runs into.
    const int line = line_at(text, p.target == '}' ? text.find('{', edit) : edit);
    const std::string prefix = "LOG.zr1:" + std::to_string(line) + ": ";
    EXPECT_TRUE(std::any_of(findings.begin(), findings.end(), [&](const std::string& f) {
      return f.rfind(prefix, 0) == 0 && f.find(p.told) != std::string::npos;
    })) << findings.front();
    for (const std::string& f : findings) EXPECT_EQ(f.find("header line"), std::string::npos) << f;
  }
}

// The bad time that the benchmark plants in every entry of a generated log
// (t=NNNNOO): a finding at each entry's line, and nothing else.
TEST(Check, ABadTimeInEveryEntryIsFoundAtEachEntrysLine) {
  GenOptions o;
  o.seed = 1;
  o.entries = 50;
  o.descriptions = GenDescriptions::NONE;
  std::string text = gen_zr1(o);
  std::vector<int> lines;
  for (size_t at = text.find(", t="); at != std::string::npos; at = text.find(", t=", at + 1)) {
    const size_t end = text.find(',', at + 4);
    text.insert(end, "OO");
    lines.push_back(line_at(text, at));
  }
  ASSERT_EQ(lines.size(), 50u);
  const std::vector<std::string> findings = check(text);
  ASSERT_EQ(findings.size(), lines.size());
  std::vector<int> found;
  for (const std::string& f : findings) {
    EXPECT_NE(f.find("' follows "), std::string::npos) << f;
    found.push_back(std::stoi(f.substr(f.find(':') + 1)));
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(found, lines);
}

// Whether the reader's fast conversions take the text whole for the format.
template <typename... T>
bool taken_whole(const char* text, std::type_identity_t<TxtFormat<T...>> format) {
  std::tuple<T...> values{};
  const char* rest = nullptr;
  return std::apply(
      [&](T&... v) {
        const int n = txt_sscanf_converted(text, format, &rest, &v...);
        return txt_taken_whole(rest, n, &v...);
      },
      values);
}

// The check does not judge again a value text the reader took whole: each
// such text must be one the check's own judgement finds sound, at the
// edges of every field and of the range of floats too.
TEST(Check, ValueTextsTheReaderTakesWholeAreSoundToTheCheck) {
  const std::vector<std::string> singles = {
      "0", "-0", "7", " 7", "\t7", "7 ", "+7", "-1", "255", "256", "ff", "FF", "0ff", "100",
      "0x1f", "ffffffff", "100000000", "32767", "32768", "-32768", "-32769", "65535", "65536",
      "000065535", "0000065535", "12.5", "-12.5", "5.", ".5", "-.5", ".", "1e5", "1E-5", "1e",
      "1.5e+", "1e38", "1e39", "3.4028234e38", "3.4028235e38", "3.5e38", "1e-30", "1e-31",
      "1e-50", "1e-400", "0e-400", "340282350000000000000000000000000000000",
      "99999999999999999999999999999999999999", "1.2.3", "nan", "inf", "", " ", "7,", ",7"};
  std::vector<std::string> pairs;
  for (const std::string& a : singles) {
    for (const std::string& b : {std::string("3"), std::string(" 2.5"), std::string("1e39")}) {
      pairs.push_back(a + "," + b);
      pairs.push_back(b + "," + a);
    }
  }
  int whole = 0;
  const auto expect_sound = [&](const std::string& text, const char* format, bool taken) {
    if (!taken) return;
    ++whole;
    EXPECT_TRUE(check_numbers_sound(text.c_str(), format)) << format << " '" << text << "'";
  };
  for (const std::string& t : singles) {
    expect_sound(t, "%hu", taken_whole<unsigned short>(t.c_str(), "%hu"));
    expect_sound(t, "%d", taken_whole<int>(t.c_str(), "%d"));
    expect_sound(t, "%x", taken_whole<unsigned>(t.c_str(), "%x"));
    expect_sound(t, "%lx", taken_whole<unsigned long>(t.c_str(), "%lx"));
    expect_sound(t, "%f", taken_whole<float>(t.c_str(), "%f"));
  }
  for (const std::string& t : pairs) {
    expect_sound(t, "%f,%f", taken_whole<float, float>(t.c_str(), "%f,%f"));
    expect_sound(t, "%hu,%d", taken_whole<unsigned short, int>(t.c_str(), "%hu,%d"));
  }
  // The usual values are taken whole: that is what spares the judging.
  EXPECT_TRUE(taken_whole<float>("12.5", "%f"));
  EXPECT_TRUE((taken_whole<unsigned short, int>("65535,-32768", "%hu,%d")));
  EXPECT_GT(whole, 100);
}

// A record read as another section's is told by its keys: the section
// table's lists of keys must be the ones each reader takes.
TEST(Check, KeyListsAreTheKeysTheReadersTake) {
  static const std::string catalogue = catalogue_path();  // the catalogue keeps the name
  msg_set_file(catalogue.c_str());
  // A log that announces one record of the section and holds {K=0}: its
  // lines 3 and 5 by section, in file order.
  const auto log_with = [](Section section, char key) {
    const char* counts[SECTION_TOTAL] = {"0 0 0 0 0", "0 0 0 0 0", "1 0 0 0 0", "0 1 0 0 0",
                                         "0 0 1 0 0", "0 0 0 0 0", "0 0 0 1 0", "0 0 0 0 1",
                                         "0 0 0 0 0"};
    const char* presence[SECTION_TOTAL] = {"0 1 0 0", "0 0 1 0", "0 0 0 0",
                                           "0 0 0 0", "0 0 0 0", "1 0 0 0",
                                           "0 0 0 0", "0 0 0 0", "0 0 0 1"};
    const int i = section_index(section);
    return std::string("rev=1\n0 - 0 : 0 0 0 0 0 a1f\n") + counts[i] + "\n0 0 0 0\n" +
           presence[i] + "\n{" + key + "=0}\n";
  };
  for (const SectionInfo& info : SECTIONS) {
    SCOPED_TRACE(info.label);
    std::string taken;
    for (int k = 0x21; k < 0x7F; ++k) {
      const char key = static_cast<char>(k);
      if (key == '=' || key == '{' || key == '}' || key == '"' || key == '(') continue;
      std::string bytes = log_with(info.section, key);
      std::unique_ptr<FILE, FileCloser> f(fmemopen(bytes.data(), bytes.size(), "r"));
      Database db;
      init_database(&db);
      current_database = &db;
      // The reader's report and the exit lines are not this test's output.
      FILE* const out = stdout;
      FILE* const err = stderr;
      std::unique_ptr<FILE, FileCloser> sink(std::fopen("/dev/null", "w"));
      stdout = stderr = sink.get();
      int status = 0;
      try {
        txt_load_stream(f.get(), "KEYS.zr1");
      } catch (const ProcessExit& e) {
        status = e.status;
      }
      stdout = out;
      stderr = err;
      current_database = nullptr;
      if (status == 0) taken += key;
      EXPECT_TRUE(status == 0 || status == 1) << "key " << key << ": status " << status;
    }
    std::string listed = info.keys;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(taken, listed);
  }
}

}  // namespace

// The findings as values are the printed ones, split at their place and at
// their last "; expected ".
TEST(Check, CollectedFindingsAreThePrintedOnesAsValues) {
  for (const std::string& log : {edited("D=(1994,4,9)", "D=(1994,13,9)"), edited("t=  5400", "t=  54OO"),
                                 std::string(kLog), std::string()}) {
    Database db;
    init_database(&db);
    current_database = &db;
    const std::vector<CheckDiagnostic> got = check_collect_bytes(log, "A:B.zr1");
    current_database = nullptr;
    std::vector<std::string> printed;
    for (const std::string& line : check(log)) printed.push_back(line.substr(std::string("LOG.zr1").size()));
    std::vector<std::string> rebuilt;
    for (const CheckDiagnostic& d : got)
      rebuilt.push_back(":" + std::to_string(d.line) + ": " + d.message +
                        (d.expected.empty() ? "" : "; expected " + d.expected));
    EXPECT_EQ(rebuilt, printed);
  }
}

namespace {

std::vector<CheckDiagnostic> collect(const std::string& log) {
  Database db;
  init_database(&db);
  current_database = &db;
  std::vector<CheckDiagnostic> got = check_collect_bytes(log, "LOG.zr1");
  current_database = nullptr;
  return got;
}

// Line n (from 1) of the text as stored, its line end left out.
std::string stored_line(const std::string& text, int n) {
  size_t from = 0;
  for (int k = 1; k < n && from != std::string::npos; ++k) {
    from = text.find('\n', from);
    if (from != std::string::npos) ++from;
  }
  if (from == std::string::npos) return "";
  std::string line = text.substr(from, text.find('\n', from) - from);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The edits made, each a byte range of its line replaced, from the last
// to the first so that the earlier places hold.
std::string mended(const std::string& text, std::vector<CheckEdit> fix) {
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  std::sort(fix.begin(), fix.end(), [](const CheckEdit& a, const CheckEdit& b) {
    return a.line != b.line ? a.line > b.line : a.column > b.column;
  });
  std::string out = text;
  for (const CheckEdit& e : fix) {
    const size_t at = starts[static_cast<size_t>(e.line) - 1] + static_cast<size_t>(e.column) - 1;
    out.replace(at, static_cast<size_t>(e.endColumn - e.column), e.newText);
  }
  return out;
}

// The sample log saved as UTF-8: its letters of code page 865 (ø and the
// rating's separators, inverted exclamation marks) as their UTF-8 bytes.
std::string log_in_utf8() {
  std::string out;
  for (char ch : std::string(kLog)) {
    if (ch == '\x9b') {
      out += "\xc3\xb8";
    } else if (ch == '\xad') {
      out += "\xc2\xa1";
    } else {
      out += ch;
    }
  }
  return out;
}

struct PlaceCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> edits;
  const char* code;
  int line;
  std::string span;  // the bytes of the line the finding spans; empty: the whole line
  bool fixed;        // its fix turns the log back into the unedited one
  int nth = 1;       // the span is the nth of its bytes on the line, -1 the last
};

}  // namespace

// Every code: a fault planted, its finding with its line, its span and its
// code, and where the fault is mechanical, the fix and the log after it,
// which is clean.
TEST(CheckPlaces, EachCodeIsFoundWithItsSpanAndMendedByItsFix) {
  const std::string goal = "{T=1, n=\"Juni km\", l=  800.0, r=(2), D=(1994,6,1,1994,6,30)}";
  const std::string note = "{D=(1994,5,17), X=1, d=\"Nasjonaldag\"}";
  const PlaceCase cases[] = {
      // The header.
      {"header line unreadable", {{"3 2 2 3 0 0 0", "3 2 x"}}, "Z101", 4, "", false},
      {"header count", {{"2 1 1 2 1", "2 1 1 3 1"}}, "Z102", 3, "3", true},
      {"header presence", {{"1 1 0 1 0 0", "1 1 1 1 0 0"}}, "Z103", 5, "1", true, 3},
      {"next free identifier", {{"3 2 2 3 0 0 0", "2 2 2 3 0 0 0"}}, "Z104", 4, "2", true},
      {"next free entry identifier", {{"3 2 2 3 0 0 0", "3 2 2 2 0 0 0"}}, "Z104", 4, "2", true,
       -1},
      // Single values.
      {"trailing letters", {{"t=  5400", "t=  54OO"}}, "Z201", 22, "t=  54OO", false},
      {"not a number", {{"y=1961", "y=abc"}}, "Z202", 7, "y=abc", false},
      {"out of range", {{"y=1961", "y=70000"}}, "Z203", 7, "y=70000", false},
      {"a value missing", {{"y=(1992,4)", "y=(1992)"}}, "Z204", 13, "y=(1992)", false},
      {"a value too many", {{"o=(1020.5,1066.0)", "o=(1020.5,1066.0,3)"}}, "Z205", 22,
       "o=(1020.5,1066.0,3)", false},
      {"empty value", {{"t=  3600", "t="}}, "Z206", 26, "t=", false},
      {"date with dashes", {{"D=(1994,4,2)", "D=(1994-4-2)"}}, "Z207", 22, "D=(1994-4-2)", true},
      {"goal dates with dashes", {{"D=(1994,6,1,1994,6,30)", "D=(1994-6-1-1994-6-30)"}}, "Z207",
       29, "D=(1994-6-1-1994-6-30)", true},
      {"no such date", {{"D=(1994,4,9)", "D=(1994,2,30)"}}, "Z208", 26, "D=(1994,2,30)", false},
      {"text without its opening quote", {{"m=\"Intego\"", "m=Intego\""}}, "Z210", 8, "m=Intego\"",
       false},
      {"quote to the end of the file", {{"d=\"Nasjonaldag\"}", "d=\"Nasjonaldag}"}}, "Z211", 30,
       "d=\"Nasjonaldag}", false},
      {"quote runs on", {{"n=\"Landevei\",", "n=\"Landevei,"}}, "Z212", 12, "n=\"Landevei, b=\"",
       false},
      {"text too long", {{"n=\"Byssykkel\"", "n=\"Byssykkel med lang hale\""}}, "Z213", 8,
       "n=\"Byssykkel med lang hale\"", false},
      {"tuple without its '('", {{"o=(1020.5,", "o=1020.5,"}}, "Z214", 22, "o=1020.5", false},
      {"tuple to the end of the file", {{note, "{X=1, D=(1994,5,17"}}, "Z215", 30, "D=(1994,5,17",
       false},
      {"tuple runs on", {{"D=(1994,4,2),", "D=(1994,4,2)"}}, "Z216", 22, "D=(1994,4,2)", false},
      {"tuple not closed", {{"h=( 170,  2.5), X=11}", "X=11, h=( 170,  2.5}"}}, "Z217", 19,
       "h=( 170,  2.5}", false},
      {"decimal comma", {{"l=  45.50", "l=  45,50"}}, "Z218", 22, "l=  45,50", true},
      {"goal list without '('", {{"r=(2)", "r=1,2)"}}, "Z219", 29, "r=1", false},
      {"gear table", {{"53,42,12,13", "53, 42,12,13"}}, "Z220", 15, "G=(2,2, 2.10,53, 42,12,13)",
       false},
      {"last tooth count", {{"53,42,12,13", "53,42,12, 13"}}, "Z221", 15,
       "G=(2,2, 2.10,53,42,12, 13)", false},
      {"goal week",
       {{goal, "{T=3, n=\"Juni km\", l=  800.0, r=(2), P=(2018,35,1997,53)}"}},
       "Z222", 29, "P=(2018,35,1997,53)", false},
      {"rating beyond the scale", {{"R=(2,1,1,4)", "R=(2,1,1,7)"}}, "Z223", 26, "7", false},
      // Records and keys.
      {"record after the last section", {{note + "\r\n", note + "\r\n{Q=1}\r\n"}}, "Z301", 31, "{",
       false},
      {"key given twice", {{"A=  210.0", "A=  210.0, t=3"}}, "Z302", 23, "t=", false},
      {"key given twice on its line", {{"t=  5400,", "t=  5400, t=1,"}}, "Z302", 22, "t=", false,
       -1},
      {"unknown key", {{"X=9, M=0}", "X=9, M=0, Q=4}"}}, "Z303", 17, "Q=", false},
      {"stray '{'", {{"X=9, M=0}", "X=9, {M=0}"}}, "Z304", 17, "{", false},
      {"lost '}'", {{"A=  210.0\r\nd={F\x9brste tur}}", "A=  210.0\r\nd={F\x9brste tur}"}}, "Z305",
       26, "{", false},
      {"record left open", {{"d=\"Nasjonaldag\"}", "d=\"Nasjonaldag\""}}, "Z306", 30, "{", false},
      {"entry without identifier", {{"{I=002, ", "{"}}, "Z307", 27, "", false},
      {"bike without name", {{"n=\"Landevei\", ", ""}}, "Z308", 15, "", false},
      {"goal of no known type", {{"{T=1, n=\"Juni km\"", "{T=5, n=\"Juni km\""}}, "Z309", 29, "{",
       false},
      {"note with neither date nor text", {{note, "{X=1}"}}, "Z310", 30, "{", false},
      {"rating scale upside down", {{"{l=1, h=5", "{l=1, h=0"}}, "Z311", 21, "", false},
      {"fields outside a record", {{"{I=002, D=", "I=002, D="}}, "Z313", 26, "I=", false},
      {"'=' begins a line", {{"s=\"S1\"\r\n", "s=\"S1\",\r\n"}, {"S= 0.00", "= 0.00"}}, "Z314", 9,
       "=", false},
      {"lost '='", {{"t=  5400", "t  5400"}}, "Z315", 22, "t  5400", false},
      {"bike computer out of range", {{"z=( 211,", "z=( 50,"}}, "Z316", 11, "z=( 50,  1.00)",
       false},
      // Identifiers and references.
      {"identifier used again", {{"{I=2, n=\"Landevei\"", "{I=1, n=\"Landevei\""}}, "Z401", 12,
       "I=1", false},
      // D=(1994,4,9), R=(9,1,1,4): the fourth 9; R=(2,1,4,4): the third 4.
      {"missing bike", {{"R=(2,1,1,4)", "R=(9,1,1,4)"}}, "Z402", 26, "9", false, 4},
      {"missing training type", {{"R=(2,1,1,4)", "R=(2,1,4,4)"}}, "Z402", 26, "4", false, 3},
      // Bytes and the character set.
      {"byte outside the code page", {{"Kj\x9bpt", "Kj\xe9pt"}}, "Z501", 14, "\xe9", false},
      {"block of too many lines", {{"e}}", "e\xad" "f}}"}}, "Z502", 21, "", false},
      {"block line too long", {{"d={Kj\x9bpt 1992}", "d={" + std::string(61, 'x') + "}"}}, "Z503",
       14, "x", false, 61},
      {"more findings than a line shows",
       {{"{I=1, n=\"Nordmarka\"", "{I=1, " + std::string(17 * 5, ' ') + "n=\"Nordmarka\""}},
       "Z901", 16, "", false},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log = edited_all(c.edits);
    if (std::string(c.code) == "Z901") {
      // Seventeen unknown keys, Q and J in turns, where the blanks are.
      std::string keys;
      for (int i = 0; i < 17; ++i) keys += std::string(1, "QJ"[i % 2]) + "=1, ";
      log.replace(log.find(std::string(17 * 5, ' ')), keys.size(), keys);
    }
    const std::vector<CheckDiagnostic> got = collect(log);
    const auto d = std::find_if(got.begin(), got.end(),
                                [&](const CheckDiagnostic& g) { return g.code == c.code; });
    ASSERT_NE(d, got.end()) << (got.empty() ? "no finding" : got.front().code + " " + got.front().message);
    EXPECT_EQ(d->line, c.line);
    const std::string line = stored_line(log, c.line);
    size_t at = c.span.empty() ? 0 : c.nth < 0 ? line.rfind(c.span) : line.find(c.span);
    for (int k = 1; k < c.nth && at != std::string::npos; ++k) at = line.find(c.span, at + 1);
    ASSERT_NE(at, std::string::npos) << c.span;
    const size_t size = c.span.empty() ? line.size() : c.span.size();
    EXPECT_EQ(d->column, static_cast<int>(at) + 1);
    EXPECT_EQ(d->endColumn, static_cast<int>(at + size) + 1);
    EXPECT_EQ(d->fix.empty(), !c.fixed);
    if (c.fixed) {
      const std::string after = mended(log, d->fix);
      EXPECT_EQ(after, kLog);
      EXPECT_TRUE(collect(after).empty());
    }
  }
}

// A log saved as UTF-8 is found at its first letter, and its fix writes
// every letter back in code page 865.
TEST(CheckPlaces, AFileSavedAsUtf8IsMendedIntoTheCodePage) {
  const std::string log = log_in_utf8();
  const std::vector<CheckDiagnostic> got = collect(log);
  const auto d = std::find_if(got.begin(), got.end(),
                              [](const CheckDiagnostic& g) { return g.code == "Z504"; });
  ASSERT_NE(d, got.end());
  EXPECT_EQ(d->line, 14);
  EXPECT_EQ(d->column, 6);  // d={Kj, then the two bytes of the letter
  EXPECT_EQ(d->endColumn, 8);
  EXPECT_EQ(d->fix.size(), 6u);  // ø twice, the rating's four separators
  const std::string after = mended(log, d->fix);
  EXPECT_EQ(after, kLog);
  EXPECT_TRUE(collect(after).empty());
}

// Every character of the code page goes back to its byte, the signs of its
// upper rows too; one it lacks becomes '?'.
TEST(CheckPlaces, AFileSavedAsUtf8KeepsEveryCharacterTheCodePageHas) {
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::string name = "n=\"Byssykkel\"";
  const std::string log = replaced(log_in_utf8(), name, "n=\"Byssykkel 12\xc2\xb0" "C \xc2\xb5 \xe2\x82\xac\"");
  const std::vector<CheckDiagnostic> got = collect(log);
  const auto d = std::find_if(got.begin(), got.end(),
                              [](const CheckDiagnostic& g) { return g.code == "Z504"; });
  ASSERT_NE(d, got.end());
  // ° and µ are 0xF8 and 0xE6 of the code page; it has no euro sign.
  EXPECT_EQ(mended(log, d->fix), replaced(kLog, name, "n=\"Byssykkel 12\xf8" "C \xe6 ?\""));
}

// The manual page lists every code with its name; codes are unique and of
// the form the JSON schema takes.
TEST(CheckPlaces, TheManualPageListsEveryCode) {
  const std::string page = read_file(src_path("man/ri2vod.1"));
  std::vector<std::string> ids;
  for (int i = 0; i < CHECK_CODE_TOTAL; ++i) {
    const CheckCodeInfo& info = check_code_table()[i];
    SCOPED_TRACE(info.id);
    EXPECT_NE(page.find(std::string(".BR ") + info.id + " \" \" " + info.name + "\n"),
              std::string::npos);
    EXPECT_EQ(std::string(info.id).size(), 4u);
    EXPECT_EQ(info.id[0], 'Z');
    ids.push_back(info.id);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}
