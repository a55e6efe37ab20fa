// Dispatch of the protocol's methods to the documents and the features.
#include "lsp/server.h"

#include <algorithm>

#include "lsp/code_actions.h"
#include "lsp/diagnostics.h"
#include "lsp/exit_status.h"
#include "lsp/references.h"
#include "msg/message_line.h"

namespace {

// What the server offers: whole documents on every change, hover,
// definition and quick fixes; positions in UTF-16, the protocol's default.
Json capabilities() {
  // Each feature offered here needs its branch in answer or notice. With includeText false a
  // didSave brings no text, so did_save works from the text already held.
  return Json{{"positionEncoding", "utf-16"},
              {"textDocumentSync",
               {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
              {"hoverProvider", true},
              {"definitionProvider", true},
              {"codeActionProvider", {{"codeActionKinds", Json::array({"quickfix"})}}}};
}

// The document must have been checked first, as the callers do with lsp_check. A client replaces
// the diagnostics it had for a document with the ones published, so old findings need no separate
// removal.
Json publish(const Document& doc) {
  return lsp_notification("textDocument/publishDiagnostics", lsp_publish_params(doc));
}

Document* document_of(LspServer& server, const Json& params) {
  // at() and get() throw a Json::exception when a member is missing or of the wrong type; request
  // turns that into an invalid-params error and lsp_handle drops it for a notification. Null means
  // only that the document is not open. The pointer is to the server's own entry, so changes made
  // through it last.
  const auto it = server.documents.find(params.at("textDocument").at("uri").get<std::string>());
  return it == server.documents.end() ? nullptr : &it->second;
}

void did_open(LspServer& server, const Json& params, std::vector<Json>& out) {
  const Json& item = params.at("textDocument");
  Document doc;
  doc.uri = item.at("uri").get<std::string>();
  doc.text = item.at("text").get<std::string>();
  doc.version = item.value("version", 0);
  // The encoding has to be set before lsp_check, since the same text in another encoding is
  // another log.
  doc.encoding = lsp_stored_encoding(doc.uri);
  lsp_check(doc);
  out.push_back(publish(doc));
  // The reply is built above because the move empties doc. The key is still intact here: std::move
  // is only a cast, and the index is evaluated before the assignment takes the contents. A
  // document already open under the same uri is replaced.
  server.documents[doc.uri] = std::move(doc);
}

void did_change(LspServer& server, const Json& params, std::vector<Json>& out) {
  Document* doc = document_of(server, params);
  if (doc == nullptr) return;
  // Changes apply in the order given, each to the text the one before it left. That is why the
  // lines are computed anew for every ranged change.
  for (const Json& change : params.at("contentChanges")) {
    const std::string text = change.at("text").get<std::string>();
    // contains has to come first, as change is const and looking up an absent key with [] is
    // undefined there. A null range counts as none, so the text replaces the whole document.
    if (!change.contains("range") || change["range"].is_null()) {
      doc->text = text;
      continue;
    }
    // A client that sends ranges anyway is followed.
    const TextLines lines = lsp_lines(doc->text);
    const LspRange range = lsp_range_from(change["range"]);
    const size_t begin = lsp_offset_of(lines, range.start);
    // A range that ends before it starts would make end - begin wrap around. With offsets 5 and 3,
    // end becomes 5 and the text is inserted at 5 with nothing removed.
    const size_t end = std::max(begin, lsp_offset_of(lines, range.end));
    doc->text.replace(begin, end - begin, text);
  }
  // A client that leaves the version out keeps the last one known.
  doc->version = params.at("textDocument").value("version", doc->version);
  lsp_check(*doc);
  out.push_back(publish(*doc));
}

void did_save(LspServer& server, const Json& params, std::vector<Json>& out) {
  Document* doc = document_of(server, params);
  if (doc == nullptr) return;
  // Saved with another encoding, the same text is another log.
  const LogEncoding stored = lsp_stored_encoding(doc->uri);
  // The text has not changed since the last check, so with the same encoding the published
  // diagnostics still hold.
  if (stored == doc->encoding) return;
  doc->encoding = stored;
  lsp_check(*doc);
  out.push_back(publish(*doc));
}

void did_close(LspServer& server, const Json& params, std::vector<Json>& out) {
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  if (server.documents.erase(uri) == 0) return;
  // The empty list makes the client clear the findings it still shows for the closed document.
  out.push_back(lsp_notification("textDocument/publishDiagnostics",
                                 Json{{"uri", uri}, {"diagnostics", Json::array()}}));
}

// The references of the entry under a request's position, with what the
// answer needs to place them: found is false when the position is on none.
struct RefsUnder {
  // Points into server.documents, so it is good only while the request is handled; lines, spans
  // and refs hold offsets into this document's text as it is now.
  const Document* doc = nullptr;
  TextLines lines;
  size_t offset = 0;
  LogSpans spans;
  EntryRefs refs;
  bool found = false;
};

RefsUnder refs_under(LspServer& server, const Json& params) {
  RefsUnder r;
  r.doc = document_of(server, params);
  if (r.doc == nullptr) return r;
  r.lines = lsp_lines(r.doc->text);
  r.offset = lsp_offset_of(r.lines, lsp_position_from(params.at("position")));
  r.spans = lsp_log_spans(r.doc->text);
  r.found = lsp_refs_at(r.doc->text, r.spans, r.offset, r.refs);
  return r;
}

Json hover(LspServer& server, const Json& params) {
  const RefsUnder r = refs_under(server, params);
  if (!r.found) return nullptr;
  // The range covers the field from its key to past the ')', not only the value under the cursor,
  // because the text describes the whole tuple.
  const LspRange range{lsp_position_of(r.lines, r.refs.begin), lsp_position_of(r.lines, r.refs.end)};
  return Json{{"contents", {{"kind", "plaintext"}, {"value", lsp_refs_text(r.spans, r.refs)}}},
              {"range", lsp_range_json(range)}};
}

Json definition(LspServer& server, const Json& params) {
  const RefsUnder r = refs_under(server, params);
  if (!r.found) return nullptr;
  // In "R=(7,12)" with R at offset 0, the 7 spans 3 to 4 and the 12 spans 5 to 7. Offset 4 picks
  // the 7, offsets 5 to 7 pick the 12, and offset 1 picks neither, so the answer is null although
  // the cursor is on the field. The comma keeps one value's end apart from the next one's begin.
  for (size_t place = 0; place < r.refs.values.size(); ++place) {
    const RefValue& v = r.refs.values[place];
    Section section;
    // The cursor on a value or right after it.
    if (r.offset < v.begin || r.offset > v.end || !v.number || !lsp_ref_section(place, section))
      continue;
    const RecordSpan* record = lsp_record_with_id(r.spans, section, v.id);
    // The cursor's value is settled by now, so a missing record ends the search instead of trying
    // the other places.
    if (record == nullptr) return nullptr;
    size_t begin = 0;
    size_t end = 0;
    lsp_id_place(r.doc->text, *record, begin, end);
    const LspRange range{lsp_position_of(r.lines, begin), lsp_position_of(r.lines, end)};
    return Json{{"uri", r.doc->uri}, {"range", lsp_range_json(range)}};
  }
  return nullptr;
}

Json code_action(LspServer& server, const Json& params) {
  const Document* doc = document_of(server, params);
  // An unknown document gives an empty list here, where hover and definition give null.
  if (doc == nullptr) return Json::array();
  return lsp_code_actions(*doc, lsp_range_from(params.at("range")));
}

// A request's result; false for a method the server does not know.
bool answer(LspServer& server, const std::string& method, const Json& params, Json& result) {
  if (method == "initialize") {
    server.initialized = true;
    result = Json{{"capabilities", capabilities()},
                  {"serverInfo", {{"name", "zr1lsp"}, {"version", program_version}}}};
  } else if (method == "shutdown") {
    server.shutDown = true;
    result = nullptr;
  } else if (method == "textDocument/hover") {
    result = hover(server, params);
  } else if (method == "textDocument/definition") {
    result = definition(server, params);
  } else if (method == "textDocument/codeAction") {
    result = code_action(server, params);
  } else {
    return false;
  }
  return true;
}

void notice(LspServer& server, const std::string& method, const Json& params,
            std::vector<Json>& out) {
  // exit is tested before the state, so it ends the session even when initialize never came or
  // shutdown already did.
  if (method == "exit") {
    server.exited = true;
  } else if (!server.initialized || server.shutDown) {
    // Before initialize and after shutdown only exit counts.
  } else if (method == "textDocument/didOpen") {
    did_open(server, params, out);
  } else if (method == "textDocument/didChange") {
    did_change(server, params, out);
  } else if (method == "textDocument/didSave") {
    did_save(server, params, out);
  } else if (method == "textDocument/didClose") {
    did_close(server, params, out);
  }
  // Other notifications ($/cancelRequest, initialized, ...) need nothing.
}

void request(LspServer& server, const Json& id, const std::string& method, const Json& params,
             std::vector<Json>& out) {
  // Every path through this function queues exactly one reply, which a client waiting on the id
  // relies on. After shutdown the next test refuses initialize as well.
  if (!server.initialized && method != "initialize") {
    out.push_back(lsp_error(id, LSP_SERVER_NOT_INITIALIZED, "initialize comes first"));
    return;
  }
  if (server.shutDown) {
    out.push_back(lsp_error(id, LSP_INVALID_REQUEST, "the server was shut down"));
    return;
  }
  Json result;
  // The handlers read params without checking them first. A hover on an open document without a
  // position, for example, throws at params.at("position") and is answered as invalid params.
  try {
    if (!answer(server, method, params, result)) {
      out.push_back(lsp_error(id, LSP_METHOD_NOT_FOUND, "unknown method " + method));
      return;
    }
  } catch (const Json::exception& e) {
    out.push_back(lsp_error(id, LSP_INVALID_PARAMS, e.what()));
    return;
  }
  out.push_back(lsp_response(id, std::move(result)));
}

}  // namespace

std::vector<Json> lsp_handle(LspServer& server, std::string_view body) {
  std::vector<Json> out;
  // The false turns exceptions off: text that does not parse gives a discarded value. Its id
  // cannot be known then, so the error carries null.
  Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    out.push_back(lsp_error(nullptr, LSP_PARSE_ERROR, "the message is no JSON"));
    return out;
  }
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
    // A response to a request of ours would land here; the server sends none.
    if (message.is_object() && message.contains("id") && !message.contains("result") &&
        !message.contains("error")) {
      out.push_back(lsp_error(message["id"], LSP_INVALID_REQUEST, "a request names its method"));
    }
    return out;
  }
  const std::string method = message["method"].get<std::string>();
  // Absent params become an empty object, so a handler that needs a member fails with the same
  // Json::exception as for incomplete params.
  const Json params = message.contains("params") ? message["params"] : Json::object();
  // The id alone decides: a message with one is a request and gets an answer, even if its method
  // is one that notice handles, such as exit, which is then an unknown method.
  if (message.contains("id")) {
    request(server, message["id"], method, params, out);
    return out;
  }
  try {
    notice(server, method, params, out);
  } catch (const Json::exception&) {
    // A notification gets no answer, not even about its own faults.
  }
  return out;
}

int lsp_exit_status(const LspServer& server) {
  return server.shutDown ? EXIT_OK : EXIT_NO_SHUTDOWN;
}
