// The checker's findings as values, split out of the lines it prints.
#include "check/check_api.h"

#include <cstdlib>
#include <memory>

#include "check/check_run.h"

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

constexpr std::string_view EXPECTED = "; expected ";

// A printed finding is "NAME:LINE: what is wrong; expected what"; the name
// may itself hold colons, so the place is read after the name given.
CheckDiagnostic diagnostic_of(std::string_view line, std::string_view name) {
  CheckDiagnostic d;
  std::string_view rest = line.substr(name.size() + 1);
  const size_t colon = rest.find(':');
  d.line = std::atoi(std::string(rest.substr(0, colon)).c_str());
  rest = rest.substr(colon + 2);
  const size_t cut = rest.rfind(EXPECTED);
  if (cut == std::string_view::npos) {
    d.message.assign(rest);
  } else {
    d.message.assign(rest.substr(0, cut));
    d.expected.assign(rest.substr(cut + EXPECTED.size()));
  }
  return d;
}

}  // namespace

std::vector<CheckDiagnostic> check_collect(FILE* f, const char* display_name) {
  std::vector<CheckDiagnostic> out;
  const std::string_view name(display_name);
  txt_check_lines(f, display_name, [&](std::string_view line) { out.push_back(diagnostic_of(line, name)); });
  return out;
}

std::vector<CheckDiagnostic> check_collect_bytes(std::string_view bytes, const char* display_name) {
  // An empty buffer cannot be opened in memory; an empty temporary file
  // stands for it.
  std::unique_ptr<FILE, FileCloser> f(bytes.empty() ? std::tmpfile()
                                                    : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r"));
  if (!f) return {};
  return check_collect(f.get(), display_name);
}
