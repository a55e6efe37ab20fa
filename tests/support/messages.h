// The texts of the catalogue that the build makes, for end-to-end tests
// that check what the programs print.
#pragma once

#include <string>
#include <vector>

// The text of message number in build/bin/kv.err, without its filling
// blanks (a test failure when the catalogue lacks it).
std::string catalogue_text(int number);

// text with its conversions (%s, %d, %c) replaced by args, in order.
std::string filled(std::string text, const std::vector<std::string>& args);
