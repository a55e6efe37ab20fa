// Changes to a file's bytes, each a range replaced by a text, and the
// unified diff (as `diff -u` prints it) that shows them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ByteEdit {
  size_t offset;  // where the replaced bytes begin
  size_t length;  // how many are replaced (0: the text is inserted there)
  std::string text;
};

// The bytes with the edits made; edits must not overlap (any order).
std::string edit_apply(std::string_view bytes, std::vector<ByteEdit> edits);

// The edits as a unified diff of whole lines with three lines of context,
// both sides named name; empty when nothing changes.
std::string edit_unified_diff(std::string_view bytes, std::vector<ByteEdit> edits,
                              const std::string& name);
