// Building and reading the protocol's JSON.
#include "lsp/messages.h"

#include <utility>

Json lsp_response(const Json& id, Json result) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json lsp_error(const Json& id, int code, std::string_view message) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json lsp_notification(std::string_view method, Json params) {
  return Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

Json lsp_position_json(LspPosition pos) {
  return Json{{"line", pos.line}, {"character", pos.character}};
}

Json lsp_range_json(const LspRange& range) {
  return Json{{"start", lsp_position_json(range.start)}, {"end", lsp_position_json(range.end)}};
}

LspPosition lsp_position_from(const Json& pos) {
  return LspPosition{pos.at("line").get<int>(), pos.at("character").get<int>()};
}

LspRange lsp_range_from(const Json& range) {
  return LspRange{lsp_position_from(range.at("start")), lsp_position_from(range.at("end"))};
}

bool lsp_ranges_meet(const LspRange& a, const LspRange& b) {
  const auto key = [](LspPosition p) { return std::make_pair(p.line, p.character); };
  return key(a.start) <= key(b.end) && key(b.start) <= key(a.end);
}

std::string lsp_dump(const Json& message) {
  // Texts of a log may hold bytes that are no UTF-8 (a message quoting
  // them); they must not stop the reply.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}
