// The twin's conversions go through sscanf alone: its txt_sscanf stores what
// sscanf stores for every format of the readers on every odd text.
#include <gtest/gtest.h>

#include "tests/support/convert_cases.h"

namespace {

TEST(TwinConversions, GoThroughSscanfAlone) {
  for (const char* t : convert_cases::ODD_TEXTS) {
    SCOPED_TRACE(t);
    convert_cases::expect_all_formats(t);
  }
  const char* p = "12";
  int v = 0;
  EXPECT_FALSE(txt_fast_value(p, &v));
}

}  // namespace
