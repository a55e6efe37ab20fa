// Helpers for the section writer tests: a fresh database per test, texts
// padded as the text reader stores them, and a run of one writer on an
// in-memory stream that gives back its bytes and its standard error.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db/database.h"
#include "tests/support/files.h"

class SectionTest : public ::testing::Test {
 protected:
  SectionTest() {
    init_database(&db);
    current_database = &db;
  }
  Database db;
};

// A quoted value as the reader keeps it: blank-padded to the field's size.
template <size_t N>
void set_padded(char (&field)[N], const char* text) {
  size_t n = std::min(std::strlen(text), N - 1);
  std::memset(field, ' ', N - 1);
  std::memcpy(field, text, n);
  field[N - 1] = '\0';
}

struct Written {
  std::string bytes;
  std::string err;
};

inline Written run_writer(void (*writer)(FILE*)) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  testing::internal::CaptureStderr();
  writer(f);
  std::fclose(f);
  Written w{std::string(buffer, size), testing::internal::GetCapturedStderr()};
  std::free(buffer);
  return w;
}

// Bytes from hex digits; blanks and '|' only separate field groups.
inline std::string bytes(const char* hex) { return from_hex(hex); }

#define EXPECT_BYTES(expected, actual) EXPECT_EQ(to_hex(expected), to_hex(actual))
