#include "tests/support/messages.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>

#include "tests/support/files.h"

// The record whose first three characters are the number in hexadecimal.
std::string catalogue_text(int number) {
  const std::string file = read_file(catalogue_path());
  char hex[8];
  std::snprintf(hex, sizeof hex, "%03X", static_cast<unsigned>(number));
  for (size_t at = 0; at + 96 <= file.size(); at += 96) {
    if (strncasecmp(file.data() + at, hex, 3) == 0) {
      const std::string text = file.substr(at + 3, 92);
      return text.substr(0, text.find_last_not_of(' ') + 1);
    }
  }
  ADD_FAILURE() << "no message " << number << " in " << catalogue_path();
  return "";
}

// text with its conversions (%s, %d, %c) replaced by args, in order.
std::string filled(std::string text, const std::vector<std::string>& args) {
  size_t from = 0;
  for (const auto& arg : args) {
    const size_t at = text.find('%', from);
    if (at == std::string::npos || at + 1 >= text.size()) break;
    text.replace(at, 2, arg);
    from = at + arg.size();
  }
  return text;
}
