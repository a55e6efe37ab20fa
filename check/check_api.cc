// The checker's findings as values.
#include "check/check_api.h"

#include <algorithm>
#include <memory>

#include "check/check_across.h"
#include "check/check_codes.h"
#include "check/check_run.h"

namespace {

// Lets a unique_ptr own a C stream. The pointer skips its deleter when it is null, so fclose never
// sees a null stream.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

constexpr std::string_view EXPECTED = "; expected ";

// Copies one item's place, code and texts into strings of its own, so the result does not depend
// on the item's text staying alive.
CheckDiagnostic diagnostic_of(const CheckItem& item) {
  CheckDiagnostic d;
  d.line = item.line;
  d.column = item.column;
  d.endColumn = item.endColumn;
  const CheckCodeInfo& info = check_item_info(item);
  d.code = info.id;
  d.severity = info.severity;
  // The last separator is the one that counts, since the message may itself contain the same
  // words: "a; expected b; expected c" gives the message "a; expected b" and the expectation "c".
  // Without a separator the whole text is the message and expected stays empty.
  const size_t cut = item.text.rfind(EXPECTED);
  if (cut == std::string_view::npos) {
    d.message.assign(item.text);
  } else {
    d.message.assign(item.text.substr(0, cut));
    d.expected.assign(item.text.substr(cut + EXPECTED.size()));
  }
  if (item.fix != nullptr) d.fix = *item.fix;
  return d;
}

}  // namespace

std::vector<CheckDiagnostic> check_collect(FILE* f, const char* display_name) {
  std::vector<CheckDiagnostic> out;
  txt_check_items(f, display_name, true,
                  [&](const CheckItem& item) { out.push_back(diagnostic_of(item)); });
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

std::vector<CheckDiagnostic> check_collect_all(std::string_view bytes, const char* display_name,
                                               AcrossSet which) {
  std::vector<CheckDiagnostic> found = check_collect_bytes(bytes, display_name);
  if (which == ACROSS_NONE) return found;
  std::vector<CheckDiagnostic> across = check_across(bytes, which);
  found.insert(found.end(), std::make_move_iterator(across.begin()), std::make_move_iterator(across.end()));
  std::stable_sort(found.begin(), found.end(),
                   [](const CheckDiagnostic& a, const CheckDiagnostic& b) { return a.line < b.line; });
  return found;
}
