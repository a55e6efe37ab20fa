// Shared fixture of the section-reader tests: a fresh root per test, a small
// catalogue whose texts print their arguments, and a runner that feeds a text
// to one reader from memory and keeps what it reported and how it ended.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "db/database.h"
#include "db/lists.h"
#include "msg/catalogue.h"
#include "port/process.h"
#include "tests/support/files.h"
#include "textdb/scanner.h"
#include "textdb/sections.h"

// What one reader call did: its result (-1 when it did not return), the exit
// status of a stop (-1 when none) and the text it wrote to stderr.
struct ReadOutcome {
  int result = -1;
  int exitStatus = -1;
  std::string err;
};

// A blank-padded text of width characters, as a quoted value leaves it.
inline std::string padded(const std::string& text, size_t width) {
  std::string s = text;
  s.resize(width, ' ');
  return s;
}

class SectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    catalogue_ = dir_.file("kv.err");
    write_file(catalogue_, catalogue_record(104, "104 %d\n") + catalogue_record(117, "117 %s %d\n") +
                               catalogue_record(120, "120 %s %d\n") + catalogue_record(126, "126 %d\n") +
                               catalogue_record(311, "311 %d %d %d\n") + catalogue_record(314, "314 %d %d %d\n") +
                               catalogue_record(315, "315 %d\n"));
    msg_set_file(catalogue_.c_str());
    init_database(&db);
    current_database = &db;
  }
  void TearDown() override { msg_close(); }

  // Runs reader on a stream that holds text, from a freshly reset scanner.
  template <typename Reader>
  ReadOutcome read(const std::string& text, Reader reader) {
    ReadOutcome out;
    std::string bytes = text;
    std::unique_ptr<FILE, int (*)(FILE*)> f(fmemopen(bytes.data(), bytes.size(), "r"), fclose);
    if (f == nullptr) {
      ADD_FAILURE() << "fmemopen failed";
      return out;
    }
    txt_reset();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    try {
      out.result = reader(f.get());
    } catch (const ProcessExit& e) {
      out.exitStatus = e.status;
    }
    testing::internal::GetCapturedStdout();
    out.err = testing::internal::GetCapturedStderr();
    return out;
  }

  // Gives current_database a rating scale from low to high, without texts.
  static void set_rating(int16_t low, int16_t high) {
    RatingData* r = new_rating();
    r->low = low;
    r->high = high;
    delete current_database->rating;
    current_database->rating = r;
  }

  Database db;

 private:
  TempDir dir_;
  std::string catalogue_;
};

// Adapters for the list readers, which also take a record count.
inline auto bikes(int n) {
  return [n](FILE* f) { return txt_read_bikes(f, n); };
}
inline auto trails(int n) {
  return [n](FILE* f) { return txt_read_trails(f, n); };
}
inline auto types(int n) {
  return [n](FILE* f) { return txt_read_types(f, n); };
}
inline auto entries(int n) {
  return [n](FILE* f) { return txt_read_entries(f, n); };
}
inline auto goals(int n) {
  return [n](FILE* f) { return txt_read_goals(f, n); };
}
inline auto calendar(int n) {
  return [n](FILE* f) { return txt_read_calendar(f, n); };
}
