// zr1lsp as an editor drives it, through its standard input and output:
// sessions of framed messages written to it, its replies read back. The
// findings it publishes are those the built ri2vod --check prints for the
// same log on disk; their places and the hover and jump targets are
// counted by hand in UTF-16 units.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lsp/framing.h"
#include "lsp/messages.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace {

// The log, in code page 865 as stored: "Første" names bike 1 (line 6, with
// an unknown key), "Ærø" bike 2 (line 7, its I= after the name); entry 1
// (line 10) has "Ærø" before its R=, entry 2 (line 11) a decimal comma and a
// bike that does not exist.
const std::string LOG_CP865 =
    "rev=1\r\n"
    "0 - 0 : 0 0 0 0 0 a1f\r\n"
    "2 1 1 2 0\r\n"
    "3 2 2 3 0 0 0\r\n"
    "0 0 0 0 0 0\r\n"
    "{I=1, n=\"F\x9Brste\", Q=1}\r\n"
    "{n=\"\x92r\x9B\", I=2}\r\n"
    "{I=1, n=\"Rundt\"}\r\n"
    "{I=1, n=\"Tur\"}\r\n"
    "{I=1, D=(1994,5,1), \x92r\x9B R=(2,1,1,0), t=1800, l=12.5}\r\n"
    "{I=2, D=(1994,5,2), R=(9,1,1,0), t=60, l=12,5}\r\n";

// The same log as the editor holds it (UTF-8).
std::string editor_text(std::string text) {
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"\x9B", "\xC3\xB8"}, {"\x92", "\xC3\x86"}}) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// Line 6 without its unknown key, line 11 with its decimal point and bike 1.
std::string mended(std::string text) {
  text.replace(text.find(", Q=1"), 5, "");
  text.replace(text.find("R=(9"), 4, "R=(1");
  text.replace(text.find("12,5"), 4, "12.5");
  text.replace(text.find("t=60,"), 5, "t=1800,");
  return text;
}

std::string framed(const Json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

Json request(int id, const std::string& method, Json params = Json::object()) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

Json notification(const std::string& method, Json params = Json::object()) {
  return Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

Json at(const std::string& uri, int line, int character) {
  return Json{{"textDocument", {{"uri", uri}}},
              {"position", {{"line", line}, {"character", character}}}};
}

Json range(int line, int start, int end) {
  return Json{{"start", {{"line", line}, {"character", start}}},
              {"end", {{"line", line}, {"character", end}}}};
}

struct Session {
  int status = -1;
  std::string err;
  std::vector<Json> replies;
  std::map<int, Json> responses;  // by id
  std::vector<Json> published;    // the params of each publishDiagnostics
};

// Runs zr1lsp in dir on the messages, raw bytes appended after them.
Session run_session(const TempDir& dir, const std::vector<Json>& messages,
                    const std::string& raw = "") {
  std::string input;
  for (const Json& m : messages) input += framed(m);
  input += raw;
  write_file(dir.file("input"), input);
  RunOptions o;
  o.cwd = dir.path();
  o.env.push_back({"KVDIR", dir.path()});
  const RunResult r = run_program("/bin/sh", {"-c", "exec \"$0\" <input", bin_path("zr1lsp")}, o);
  Session s;
  s.status = r.status;
  s.err = r.err;
  std::unique_ptr<FILE, int (*)(FILE*)> out(
      r.out.empty() ? std::tmpfile() : fmemopen(const_cast<char*>(r.out.data()), r.out.size(), "r"),
      std::fclose);
  std::string body;
  FrameRead read;
  while ((read = lsp_read_frame(out.get(), body)) == FrameRead::MESSAGE) {
    const Json reply = Json::parse(body);
    s.replies.push_back(reply);
    if (reply.contains("id") && reply["id"].is_number())
      s.responses[reply["id"].get<int>()] = reply;
    if (reply.value("method", "") == "textDocument/publishDiagnostics")
      s.published.push_back(reply["params"]);
  }
  EXPECT_EQ(read, FrameRead::END) << "the output ends inside a message";
  return s;
}

// The findings ri2vod --check prints for NAME.zr1 in dir, each as its line
// and its text.
std::set<std::pair<int, std::string>> check_findings(const TempDir& dir, const std::string& name) {
  RunOptions o;
  o.cwd = dir.path();
  o.env.push_back({"KVDIR", dir.path()});
  const std::string path = dir.file(name);
  const RunResult r = run_program(bin_path("ri2vod"), {"--check", "--check-all", path}, o);
  EXPECT_EQ(r.status, 1) << r.err;
  std::set<std::pair<int, std::string>> findings;
  const std::string prefix = path + ".zr1:";
  for (size_t begin = 0, end; begin < r.err.size(); begin = end + 1) {
    end = r.err.find('\n', begin);
    if (end == std::string::npos) end = r.err.size();
    const std::string line = r.err.substr(begin, end - begin);
    if (line.rfind(prefix, 0) != 0) continue;
    const size_t colon = line.find(": ", prefix.size());
    findings.insert(
        {std::stoi(line.substr(prefix.size(), colon - prefix.size())), line.substr(colon + 2)});
  }
  return findings;
}

std::set<std::pair<int, std::string>> published_findings(const Json& params) {
  std::set<std::pair<int, std::string>> findings;
  for (const Json& d : params["diagnostics"]) {
    // As the check prints it: the code, then the message.
    const std::string code = d.contains("code") ? d["code"].get<std::string>() + ": " : "";
    findings.insert({d["range"]["start"]["line"].get<int>() + 1, code + d["message"].get<std::string>()});
  }
  return findings;
}

class LspProtocol : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir.file("kv.err"), read_file(catalogue_path())); }

  std::string uri(const std::string& file) const { return "file://" + dir.file(file); }

  Json open(const std::string& file, const std::string& text) const {
    return notification(
        "textDocument/didOpen",
        {{"textDocument",
          {{"uri", uri(file)}, {"languageId", "zr1"}, {"version", 1}, {"text", text}}}});
  }

  TempDir dir;
};

TEST_F(LspProtocol, ALogsFindingsAtTheirLinesAndThenClearedByAnEdit) {
  write_file(dir.file("broken.zr1"), LOG_CP865);
  const std::string text = editor_text(LOG_CP865);
  const Session s = run_session(
      dir, {request(1, "initialize", {{"capabilities", Json::object()}}),
            notification("initialized"), open("broken.zr1", text),
            notification("textDocument/didChange",
                         {{"textDocument", {{"uri", uri("broken.zr1")}, {"version", 2}}},
                          {"contentChanges", Json::array({{{"text", mended(text)}}})}}),
            notification("textDocument/didClose", {{"textDocument", {{"uri", uri("broken.zr1")}}}}),
            request(2, "shutdown"), notification("exit")});
  EXPECT_EQ(s.status, 0) << s.err;
  ASSERT_EQ(s.published.size(), 3u);

  const Json& first = s.published[0];
  EXPECT_EQ(first["uri"], uri("broken.zr1"));
  EXPECT_EQ(first["version"], 1);
  EXPECT_EQ(published_findings(first), check_findings(dir, "broken"));
  EXPECT_EQ(first["diagnostics"].size(), 4u);
  // Each finding's span in UTF-16 units: "Første" is 6 of them (7 bytes in
  // UTF-8, 6 in the log), so the unknown key "Q=" is at 18-20. Entry 2's
  // minute for 12.5 km is a warning of the checks across records.
  std::map<std::string, Json> ranges;
  for (const Json& d : first["diagnostics"]) {
    const std::string code = d["code"];
    ranges[code] = d["range"];
    EXPECT_EQ(d["severity"], code == "ZX03" ? LSP_SEVERITY_WARNING : LSP_SEVERITY_ERROR) << code;
  }
  EXPECT_EQ(ranges["Z303"], range(5, 18, 20));
  EXPECT_EQ(ranges["Z402"], range(10, 23, 24));
  EXPECT_EQ(ranges["Z218"], range(10, 39, 45));
  EXPECT_EQ(ranges["ZX03"], range(10, 33, 37));

  EXPECT_EQ(s.published[1]["version"], 2);
  EXPECT_EQ(s.published[1]["diagnostics"], Json::array()) << s.published[1].dump();
  EXPECT_EQ(s.published[2]["diagnostics"], Json::array()) << "closing clears them";
}

TEST_F(LspProtocol, HoverNamesTheReferencesAndDefinitionJumpsToTheRecord) {
  const std::string broken = uri("broken.zr1");
  // Entry 1's R=(2,1,1,0) on line 9 (from 0) after "{I=1, D=(1994,5,1), Ærø ":
  // R at 24, the values at 27, 29, 31, 33, the ')' at 34.
  const Session s = run_session(
      dir, {request(1, "initialize"), open("broken.zr1", editor_text(LOG_CP865)),
            request(2, "textDocument/hover", at(broken, 9, 27)),
            request(3, "textDocument/definition", at(broken, 9, 27)),
            request(4, "textDocument/definition", at(broken, 9, 30)),  // after the trail's 1
            request(5, "textDocument/definition", at(broken, 9, 31)),  // the type's 1
            request(6, "textDocument/definition", at(broken, 9, 33)),  // the rating: no record
            request(7, "textDocument/hover", at(broken, 10, 23)),      // bike 9, which is not there
            request(8, "textDocument/definition", at(broken, 10, 23)),
            request(9, "textDocument/hover", at(broken, 9, 10)),   // the date
            request(10, "textDocument/hover", at(broken, 5, 3)),   // a bike
            request(11, "textDocument/hover", at(broken, 9, 24)),  // the key R itself
            request(12, "shutdown"), notification("exit")});
  EXPECT_EQ(s.status, 0) << s.err;
  const auto result = [&](int id) {
    return s.responses.count(id) ? s.responses.at(id)["result"] : Json("none");
  };

  EXPECT_EQ(result(2)["contents"], Json({{"kind", "plaintext"},
                                         {"value",
                                          "bike 2: \xC3\x86r\xC3\xB8\ntrail 1: Rundt\n"
                                          "training type 1: Tur\nrating 0"}}));
  EXPECT_EQ(result(2)["range"], range(9, 24, 35));
  // Bike 2's I=2 stands after "{n=\"Ærø\", " on line 6.
  EXPECT_EQ(result(3), Json({{"uri", broken}, {"range", range(6, 10, 13)}}));
  EXPECT_EQ(result(4), Json({{"uri", broken}, {"range", range(7, 1, 4)}}));
  EXPECT_EQ(result(5), Json({{"uri", broken}, {"range", range(8, 1, 4)}}));
  EXPECT_EQ(result(6), Json(nullptr));
  EXPECT_EQ(result(7)["contents"]["value"],
            "bike 9: no such bike\ntrail 1: Rundt\ntraining type 1: Tur\nrating 0");
  EXPECT_EQ(result(8), Json(nullptr));
  EXPECT_EQ(result(9), Json(nullptr));
  EXPECT_EQ(result(10), Json(nullptr));
  EXPECT_EQ(result(11)["range"], range(9, 24, 35));
}

TEST_F(LspProtocol, ALogStoredAsUtf8IsCheckedAsItIsStored) {
  // On disk as UTF-8: the checker's finding of the character set is among
  // those published, as ri2vod --check prints them for the file.
  const std::string text = editor_text(LOG_CP865);
  write_file(dir.file("utf8.zr1"), text);
  const Session s = run_session(dir, {request(1, "initialize"), open("utf8.zr1", text),
                                      request(2, "shutdown"), notification("exit")});
  EXPECT_EQ(s.status, 0) << s.err;
  ASSERT_EQ(s.published.size(), 1u);
  const auto findings = published_findings(s.published[0]);
  EXPECT_EQ(findings, check_findings(dir, "utf8"));
  EXPECT_EQ(findings.size(), 5u) << "four faults and the character set";
}

TEST_F(LspProtocol, RequestsOutOfTurnAndBrokenMessagesGetTheirErrors) {
  struct Case {
    const char* name;
    std::vector<Json> messages;
    std::string raw;
    int status;
    std::map<int, int> errors;  // request id: error code
  };
  const std::vector<Case> cases = {
      {"a request before initialize",
       {request(1, "textDocument/hover", at(uri("x.zr1"), 0, 0))},
       "",
       1,
       {{1, LSP_SERVER_NOT_INITIALIZED}}},
      {"an unknown method",
       {request(1, "initialize"), request(2, "workspace/symbol"), request(3, "shutdown"),
        notification("exit")},
       "",
       0,
       {{2, LSP_METHOD_NOT_FOUND}}},
      {"params of the wrong kind",
       {request(1, "initialize"), request(2, "textDocument/hover", {{"position", 3}}),
        request(3, "shutdown"), notification("exit")},
       "",
       0,
       {{2, LSP_INVALID_PARAMS}}},
      {"a request after shutdown",
       {request(1, "initialize"), request(2, "shutdown"), request(3, "shutdown"),
        notification("exit")},
       "",
       0,
       {{3, LSP_INVALID_REQUEST}}},
      {"exit without shutdown", {request(1, "initialize"), notification("exit")}, "", 1, {}},
      {"the input ends without exit", {request(1, "initialize")}, "", 1, {}},
      {"a frame without its length",
       {request(1, "initialize")},
       "Content-Type: x\r\n\r\n{}",
       3,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Session s = run_session(dir, c.messages, c.raw);
    EXPECT_EQ(s.status, c.status) << s.err;
    for (const auto& [id, code] : c.errors) {
      ASSERT_TRUE(s.responses.count(id)) << "no answer to " << id;
      EXPECT_EQ(s.responses.at(id)["error"]["code"], code);
    }
  }
  // A body that is no JSON gets an error without an id, and the session goes on.
  const std::string junk = "Content-Length: 3\r\n\r\n{x}";
  const Session s = run_session(dir, {},
                                junk + framed(request(1, "initialize")) +
                                    framed(request(2, "shutdown")) + framed(notification("exit")));
  EXPECT_EQ(s.status, 0) << s.err;
  ASSERT_FALSE(s.replies.empty());
  EXPECT_EQ(s.replies[0]["error"]["code"], LSP_PARSE_ERROR);
  EXPECT_TRUE(s.replies[0]["id"].is_null());
  EXPECT_TRUE(s.responses.at(1)["result"]["capabilities"]["hoverProvider"].get<bool>());
}

TEST(LspProtocolStart, WithoutItsCatalogueTheServerStopsBeforeServing) {
  TempDir empty;
  RunOptions o;
  o.cwd = empty.path();
  o.env.push_back({"KVDIR", empty.path()});
  write_file(empty.file("input"), framed(request(1, "initialize")));
  const RunResult r = run_program("/bin/sh", {"-c", "exec \"$0\" <input", bin_path("zr1lsp")}, o);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("kv.err"), std::string::npos) << r.err;
}

}  // namespace
