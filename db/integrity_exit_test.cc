// The whole stop of a damaged database, in process: message 305 with the
// number of the failed check, the exit lines on the standard output, status 1.
#include <gtest/gtest.h>

#include "db/integrity.h"
#include "db/lists.h"
#include "msg/catalogue.h"
#include "port/process.h"
#include "tests/support/files.h"

namespace {

TEST(IntegrityStop, DamagedEntryShowsMessage305AndTheExitLines) {
  TempDir dir;
  std::string text = "damaged, check %d";
  std::string catalogue = dir.file("kv.err");  // msg_set_file keeps the pointer
  write_file(catalogue, "131" + text + std::string(92 - text.size(), ' ') + "\n");
  msg_set_file(catalogue.c_str());
  Database db;
  init_database(&db);
  current_database = &db;
  TrainingEntry* e = new_training_entry();
  e->id = 1;
  insert_training_entry(e);
  Goal* g = new_goal();
  g->type = 1;
  insert_goal(g);
  e->self = nullptr;  // the damage: made by the test, never by the program
  g->self = nullptr;

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    check_integrity();
  } catch (const ProcessExit& stop) {
    status = stop.status;
  }
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "damaged, check 7\n");
  EXPECT_EQ(out, "Exit KV 1.06a [1]...\nStopped; no file was changed.\n");
  msg_close();
}

}  // namespace
