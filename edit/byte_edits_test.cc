// Tests of the byte edits and their unified diff, against diffs written out
// by hand in the form `diff -u` prints.
#include "edit/byte_edits.h"

#include <gtest/gtest.h>

namespace {

struct DiffCase {
  const char* name;
  std::string bytes;
  std::vector<ByteEdit> edits;
  std::string after;
  std::string diff;  // without the two name lines
};

TEST(ByteEdits, EditsShowAsTheHunksDiffPrints) {
  const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
  const DiffCase cases[] = {
      {"a value changed inside a line", ten, {{4, 1, "three"}},
       "1\n2\nthree\n4\n5\n6\n7\n8\n9\n10\n",
       "@@ -1,6 +1,6 @@\n 1\n 2\n-3\n+three\n 4\n 5\n 6\n"},
      {"lines inserted at a line's start", ten, {{10, 0, "x\ny\n"}},
       "1\n2\n3\n4\n5\nx\ny\n6\n7\n8\n9\n10\n",
       "@@ -3,6 +3,8 @@\n 3\n 4\n 5\n+x\n+y\n 6\n 7\n 8\n"},
      {"a line removed at the end", ten, {{18, 3, ""}}, "1\n2\n3\n4\n5\n6\n7\n8\n9\n",
       "@@ -7,4 +7,3 @@\n 7\n 8\n 9\n-10\n"},
      {"changes far apart make two hunks", ten, {{0, 1, "one"}, {18, 2, "ten"}},
       "one\n2\n3\n4\n5\n6\n7\n8\n9\nten\n",
       "@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n@@ -7,4 +7,4 @@\n 7\n 8\n 9\n-10\n+ten\n"},
      {"changes near each other share one hunk", ten, {{2, 1, "b"}, {12, 1, "g"}},
       "1\nb\n3\n4\n5\n6\ng\n8\n9\n10\n",
       "@@ -1,10 +1,10 @@\n 1\n-2\n+b\n 3\n 4\n 5\n 6\n-7\n+g\n 8\n 9\n 10\n"},
      {"a last line without its line end", "a\nb", {{2, 1, "c"}}, "a\nc",
       "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
      {"a rewritten block shows only its changed lines", "a\nb\nc\n", {{0, 6, "a\nB\nc\n"}},
       "a\nB\nc\n", "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edit_apply(c.bytes, c.edits), c.after);
    EXPECT_EQ(edit_unified_diff(c.bytes, c.edits, "f"), "--- f\n+++ f\n" + c.diff);
  }
}

TEST(ByteEdits, NoChangeIsNoDiff) {
  EXPECT_EQ(edit_unified_diff("a\n", {}, "f"), "");
  EXPECT_EQ(edit_unified_diff("a\n", {{0, 2, "a\n"}}, "f"), "");
}

}  // namespace
