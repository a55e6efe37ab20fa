// The protocol's messages as JSON values: responses, errors and
// notifications, and the places and ranges inside them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lsp/positions.h"

using Json = nlohmann::json;

// The protocol's error codes that the server answers with.
inline constexpr int LSP_PARSE_ERROR = -32700;
inline constexpr int LSP_INVALID_REQUEST = -32600;
inline constexpr int LSP_METHOD_NOT_FOUND = -32601;
inline constexpr int LSP_INVALID_PARAMS = -32602;
inline constexpr int LSP_SERVER_NOT_INITIALIZED = -32002;

// The protocol's diagnostic severities.
inline constexpr int LSP_SEVERITY_ERROR = 1;
inline constexpr int LSP_SEVERITY_WARNING = 2;

// A range of a document, start and end as the protocol counts them.
struct LspRange {
  LspPosition start;
  LspPosition end;
};

Json lsp_response(const Json& id, Json result);
Json lsp_error(const Json& id, int code, std::string_view message);
Json lsp_notification(std::string_view method, Json params);

Json lsp_position_json(LspPosition pos);
Json lsp_range_json(const LspRange& range);

// The position in a message's "line" and "character"; throws
// Json::exception when either is missing or not a number.
LspPosition lsp_position_from(const Json& pos);
LspRange lsp_range_from(const Json& range);

// Whether two ranges share a place (their ends included, so a cursor
// touching a range counts).
bool lsp_ranges_meet(const LspRange& a, const LspRange& b);

// The text of a message: UTF-8, with any invalid byte replaced.
std::string lsp_dump(const Json& message);
