/*
 * Runs check_integrity on a database with three entries and three goals, first sound, then with
 * self fields cleared. EXPECT_EXIT runs each stopping call in a child process, so the test itself
 * goes on and can change the damage before the next call.
 */
#include "db/integrity.h"

#include <gtest/gtest.h>

#include "db/lists.h"
#include "msg/catalogue.h"
#include "tests/support/files.h"

namespace {

// A catalogue whose 305 text shows its argument.
std::string write_catalogue(const TempDir& dir) {
  std::string text = "damaged record, check %d";
  // The text is padded with blanks to 92 characters: 24 of text and 68 blanks here.
  std::string record = "131" + text + std::string(92 - text.size(), ' ') + "\n";
  std::string path = dir.file("kv.err");
  write_file(path, record);
  return path;
}

class Integrity : public ::testing::Test {
 protected:
  void SetUp() override {
    init_database(&db);
    current_database = &db;
    for (int i = 0; i < 3; ++i) {
      TrainingEntry* e = new_training_entry();
      e->id = static_cast<uint16_t>(i + 1);
      insert_training_entry(e);
      Goal* g = new_goal();
      g->type = 1;
      std::snprintf(g->name, sizeof g->name, "goal%d", i);
      insert_goal(g);
    }
  }
  Database db;
};

TEST_F(Integrity, SoundDatabasePasses) {
  check_integrity();
  // With every list empty, only the root and setup checks have anything to compare.
  Database empty;
  init_database(&empty);
  current_database = &empty;
  check_integrity();
  SUCCEED();
}

TEST_F(Integrity, DamagedEntryStopsWithCheckSevenBeforeTheGoals) {
  TempDir dir;
  std::string catalogue = write_catalogue(dir);  // msg_set_file keeps the pointer
  msg_set_file(catalogue.c_str());
  // The damage is done by the test itself; the program has no way to do it.
  db.entryHead->next->self = nullptr;
  // Both lists are damaged, so seeing 7 shows that entries are checked before goals.
  db.goalHead->self = nullptr;
  EXPECT_EXIT(check_integrity(), ::testing::ExitedWithCode(1),
              "damaged record, check 7");
  // With the entry repaired, the goal's damage is reached.
  db.entryHead->next->self = db.entryHead->next;
  EXPECT_EXIT(check_integrity(), ::testing::ExitedWithCode(1), "check 8");
  msg_close();
}

TEST_F(Integrity, DamagedRootAndSetupAreChecksOneAndTwo) {
  TempDir dir;
  std::string catalogue = write_catalogue(dir);  // msg_set_file keeps the pointer
  msg_set_file(catalogue.c_str());
  db.setup->self = nullptr;
  EXPECT_EXIT(check_integrity(), ::testing::ExitedWithCode(1), "check 2");
  // The setup is still damaged, so 1 shows the root is checked first.
  db.self = nullptr;
  EXPECT_EXIT(check_integrity(), ::testing::ExitedWithCode(1), "check 1");
  db.self = &db;
  db.setup->self = db.setup;
  msg_close();
}

}  // namespace
