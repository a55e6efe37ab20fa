/*
 * Walks the root, its setup record and six lists, stopping at the first record whose self is not
 * its own address. The root comes first because the other pointers are read from it.
 */
#include "db/integrity.h"

#include "db/database.h"
#include "msg/message_line.h"
#include "msg/numbers.h"

namespace {

[[noreturn]] void damaged(int check) {
  msg_line(MSG_DAMAGED, ML_BEEP | ML_BLINK, {check});
  fatal_exit(1);
}

template <typename Record>
void check_list(const Record* head, int check) {
  for (const Record* r = head; r != nullptr; r = r->next) {
    if (r->self != r) damaged(check);
  }
}

}  // namespace

void check_integrity() {
  const Database* db = current_database;
  if (db->self != db) damaged(1);
  // The null test must precede the read of setup->self.
  if (db->setup == nullptr || db->setup->self != db->setup) damaged(2);
  check_list(db->bikeHead, 3);
  check_list(db->calendarHead, 4);
  check_list(db->typeHead, 5);
  check_list(db->trailHead, 6);
  check_list(db->entryHead, 7);
  check_list(db->goalHead, 8);
}
