// Findings made here, as the checker gives them (places in bytes of the
// stored log), turned into the protocol's diagnostics and quick fixes with
// UTF-16 ranges, for a log stored in code page 865 and one stored as UTF-8.
#include "lsp/code_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/diagnostics.h"

namespace {

const char URI[] = "file:///home/kari/mylog.zr1";

// Line 2 holds "Første", line 3 "Ærø" (UTF-8, as the editor sends them).
const std::string TEXT =
    "rev=1\r\n"
    "{I=1, n=\"F\xC3\xB8rste\", Q=1}\r\n"
    "{I=2, n=\"\xC3\x86r\xC3\xB8\", l=12,5}\r\n";

// Columns (from 1) of the same characters in the two encodings: in UTF-8
// each of ø, Æ, ø before them adds a byte.
struct Columns {
  LogEncoding encoding;
  int commaQ;   // line 2: the ',' before Q
  int endQ;     // line 2: past "Q=1"
  int number;   // line 3: the '1' of 12,5
  int comma;    // line 3: its ','
  int lineEnd;  // line 3: past the '}'
};
const Columns CP865_COLUMNS = {LogEncoding::CP865, 17, 22, 18, 20, 23};
const Columns UTF8_COLUMNS = {LogEncoding::UTF8, 18, 23, 20, 22, 25};

// The newText of an edit, in the log's own bytes: "ø" or " # ø".
std::string log_text(LogEncoding e, const char* ascii_before) {
  return std::string(ascii_before) + (e == LogEncoding::CP865 ? "\x9B" : "\xC3\xB8");
}

Document document(const Columns& c) {
  Document doc;
  doc.uri = URI;
  doc.text = TEXT;
  doc.version = 4;
  doc.encoding = c.encoding;
  CheckDiagnostic unknown;
  unknown.line = 2;
  unknown.column = c.commaQ + 2;
  unknown.endColumn = c.endQ;
  unknown.code = "unknown-key";
  unknown.message = "unknown key 'Q' in a bike record";
  unknown.expected = "one of I n b m s S y A X d C G";
  unknown.fix = {{2, c.commaQ, c.endQ, ""}};
  CheckDiagnostic comma;
  comma.line = 3;
  comma.column = c.number;
  comma.endColumn = c.number + 4;
  comma.message = "l=12,5: a decimal comma";
  comma.fix = {{3, c.comma, c.comma + 1, "."},
               {3, c.lineEnd, c.lineEnd, log_text(c.encoding, " # ")}};
  CheckDiagnostic whole;
  whole.line = 3;
  whole.severity = CheckSeverity::WARNING;
  whole.message = log_text(c.encoding, "a name with ");
  doc.findings = {unknown, comma, whole};
  return doc;
}

Json range(int line, int start, int end) {
  return Json{{"start", {{"line", line}, {"character", start}}},
              {"end", {{"line", line}, {"character", end}}}};
}

// In UTF-16 units: line 2's Q=1 is at 18-21, its ", " from 16; line 3's
// 12,5 at 17-21, its ',' at 19, its end at 22.
const Json UNKNOWN_RANGE = range(1, 18, 21);
const Json COMMA_RANGE = range(2, 17, 21);

TEST(LspDiagnostics, FindingsBecomeDiagnosticsAtTheirUtf16Places) {
  for (const Columns& c : {CP865_COLUMNS, UTF8_COLUMNS}) {
    SCOPED_TRACE(c.encoding == LogEncoding::CP865 ? "code page 865" : "UTF-8");
    const Json params = lsp_publish_params(document(c));
    EXPECT_EQ(params["uri"], URI);
    EXPECT_EQ(params["version"], 4);
    const Json& list = params["diagnostics"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["range"], UNKNOWN_RANGE);
    EXPECT_EQ(list[0]["severity"], LSP_SEVERITY_ERROR);
    EXPECT_EQ(list[0]["code"], "unknown-key");
    EXPECT_EQ(list[0]["message"],
              "unknown key 'Q' in a bike record; expected one of I n b m s S y A X d C G");
    EXPECT_EQ(list[1]["range"], COMMA_RANGE);
    EXPECT_FALSE(list[1].contains("code")) << "a finding without a code has none";
    EXPECT_EQ(list[1]["message"], "l=12,5: a decimal comma");
    // Column 0: the whole line, without its CR LF.
    EXPECT_EQ(list[2]["range"], range(2, 0, 22));
    EXPECT_EQ(list[2]["severity"], LSP_SEVERITY_WARNING);
    EXPECT_EQ(list[2]["message"], "a name with \xC3\xB8");
  }
}

TEST(LspDiagnostics, PlacesOutsideTheTextAreKeptInsideIt) {
  const TextLines lines = lsp_lines(TEXT);
  // Beyond the last line (the empty one after the last line end): that line.
  EXPECT_EQ(lsp_range_json(lsp_log_range(lines, LogEncoding::CP865, 9, 0, 0)), range(3, 0, 0));
  // A span without an end: its one character; past the line's end: the end.
  EXPECT_EQ(lsp_range_json(lsp_log_range(lines, LogEncoding::CP865, 2, 11, 0)), range(1, 10, 11));
  EXPECT_EQ(lsp_range_json(lsp_log_range(lines, LogEncoding::CP865, 1, 30, 40)), range(0, 5, 5));
}

TEST(LspCodeActions, EachFixIsAQuickFixOfItsDiagnostic) {
  for (const Columns& c : {CP865_COLUMNS, UTF8_COLUMNS}) {
    SCOPED_TRACE(c.encoding == LogEncoding::CP865 ? "code page 865" : "UTF-8");
    const Document doc = document(c);
    const Json published = lsp_publish_params(doc)["diagnostics"];
    const Json actions = lsp_code_actions(doc, LspRange{{0, 0}, {3, 0}});
    // The warning has no fix, so no action.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]["kind"], "quickfix");
    EXPECT_EQ(actions[0]["title"], "Fix: " + published[0]["message"].get<std::string>());
    EXPECT_EQ(actions[0]["diagnostics"], Json::array({published[0]}));
    EXPECT_EQ(actions[0]["edit"]["changes"][URI],
              Json::array({Json{{"range", range(1, 16, 21)}, {"newText", ""}}}));
    EXPECT_EQ(actions[1]["diagnostics"], Json::array({published[1]}));
    EXPECT_EQ(actions[1]["edit"]["changes"][URI],
              Json::array({Json{{"range", range(2, 19, 20)}, {"newText", "."}},
                           Json{{"range", range(2, 22, 22)}, {"newText", " # \xC3\xB8"}}}));
  }
}

// A file saved as UTF-8 is mended by the encoding it is saved in: its
// finding's edits (bytes of code page 865) are no action on the editor's text.
TEST(LspCodeActions, AFileSavedAsUtf8GetsNoAction) {
  Document doc = document(UTF8_COLUMNS);
  CheckDiagnostic utf8;
  utf8.line = 3;
  utf8.column = UTF8_COLUMNS.lineEnd - 2;
  utf8.endColumn = UTF8_COLUMNS.lineEnd;
  utf8.code = "Z504";
  utf8.message = "the file looks like UTF-8";
  utf8.fix = {{3, UTF8_COLUMNS.lineEnd - 2, UTF8_COLUMNS.lineEnd, "\x9B"}};
  doc.findings = {utf8};
  EXPECT_EQ(lsp_code_actions(doc, LspRange{{0, 0}, {3, 0}}), Json::array());
}

TEST(LspCodeActions, OnlyTheFixesWhoseDiagnosticMeetsTheRange) {
  const Document doc = document(CP865_COLUMNS);
  struct Case {
    const char* name;
    LspRange range;
    std::vector<std::string> titles;
  };
  const std::vector<Case> cases = {
      {"the first line", {{0, 0}, {0, 5}}, {}},
      {"a cursor on Q", {{1, 18}, {1, 18}}, {"Q"}},
      {"a cursor touching the span's end", {{1, 21}, {1, 21}}, {"Q"}},
      {"a cursor before the span", {{1, 10}, {1, 10}}, {}},
      {"a cursor on the comma", {{2, 19}, {2, 19}}, {"comma"}},
      {"both lines", {{1, 0}, {2, 0}}, {"Q"}},
      {"from Q to the comma", {{1, 20}, {2, 18}}, {"Q", "comma"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json actions = lsp_code_actions(doc, c.range);
    ASSERT_EQ(actions.size(), c.titles.size());
    for (size_t i = 0; i < c.titles.size(); ++i) {
      EXPECT_NE(actions[i]["title"].get<std::string>().find(c.titles[i]), std::string::npos);
    }
  }
}

}  // namespace
