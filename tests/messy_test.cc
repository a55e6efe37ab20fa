// Freer but valid text (LF line ends, tabs, words before keys, other
// separators, fields in any order, empty lines between header lines, other
// text between records) converts to the same binary file as the canonical
// form of the same database.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/gen_zr1.h"
#include "bindb/binary_file.h"
#include "db/database.h"
#include "msg/catalogue.h"
#include "tests/support/files.h"
#include "textdb/loader.h"

namespace {

// Loads a text database and returns the binary file it converts to.
std::string convert(const TempDir& dir, const std::string& name, const std::string& text) {
  write_file(dir.file(name + ".zr1"), text);
  Database db;
  std::string path = dir.file(name + ".zr1");
  if (load_database(db, path.c_str()) != 1) return "load failed";
  std::string base = dir.file(name);
  if (write_binary_database(base.c_str()) != 0) return "write failed";
  return read_file(base + ".zrb");
}

TEST(MessyInput, ConvertsToTheSameBinaryFileAsTheCanonicalForm) {
  TempDir dir;
  std::string catalogue = catalogue_path();  // msg_set_file keeps the pointer
  msg_set_file(catalogue.c_str());
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    GenOptions o;
    o.seed = seed;
    o.entries = static_cast<int>(seed * 7 % 90);
    o.bikes = static_cast<int>(seed % 6);
    o.trails = static_cast<int>(seed % 4);
    o.types = static_cast<int>(seed % 5);
    o.goals = static_cast<int>(seed % 7);
    o.calendar = static_cast<int>(seed % 3);
    o.personal = seed % 2 == 0;
    o.hrm = seed % 3 != 0;
    o.rating = seed % 4 != 0;
    o.descriptions = seed % 3 == 0 ? GenDescriptions::NONE : GenDescriptions::TYPICAL;
    std::string canonical = gen_zr1(o);
    o.odd = true;
    std::string messy = gen_zr1(o);
    SCOPED_TRACE(seed);
    ASSERT_NE(canonical, messy);  // the freer form really differs
    std::string expected = convert(dir, "CANON", canonical);
    ASSERT_GT(expected.size(), 20u) << expected;
    EXPECT_EQ(to_hex(convert(dir, "MESSY", messy)), to_hex(expected));
  }
  msg_close();
}

}  // namespace
