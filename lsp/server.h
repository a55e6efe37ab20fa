// The server's side of a session: each message from the client handled in
// turn, giving the messages to send back (a response to a request, the
// diagnostics of a document opened or changed). No I/O happens here.
#pragma once

#include <string_view>
#include <vector>

#include "lsp/documents.h"
#include "lsp/messages.h"

struct LspServer {
  Documents documents;
  bool initialized = false;  // initialize was answered
  bool shutDown = false;     // shutdown was answered
  bool exited = false;       // exit came: the session is over
};

// Handles one message body (JSON text); the replies in the order to send.
// After exit, server.exited is set and lsp_exit_status tells the status.
// current_database must be initialised: checking a document loads it.
std::vector<Json> lsp_handle(LspServer& server, std::string_view body);

// The status the process ends with (lsp/exit_status.h): EXIT_OK when
// shutdown came before exit.
int lsp_exit_status(const LspServer& server);
