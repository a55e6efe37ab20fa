// One zr1edit request run in the test's own process, what it prints on its
// two streams captured.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "db/database.h"
#include "edit/edit_log.h"

struct EditOutcome {
  int status;
  std::string out;
  std::string err;
};

inline std::string edit_stream_text(FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

inline EditOutcome edit_outcome(const EditRequest& req) {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::tmpfile(), &std::fclose);
  std::unique_ptr<FILE, int (*)(FILE*)> err(std::tmpfile(), &std::fclose);
  const int status = edit_run(req, out.get(), err.get());
  current_database = nullptr;
  return {status, edit_stream_text(out.get()), edit_stream_text(err.get())};
}
