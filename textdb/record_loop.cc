// The record loop and the value conversions shared by the section readers.
// Each value is converted into a temporary of its conversion's type and then
// stored into the field's width, so a field never receives more bytes than
// it has.
#include "textdb/record_loop.h"

#include <cstdio>
#include <utility>

#include "msg/message_line.h"
#include "msg/numbers.h"
#include "textdb/convert.h"
#include "textdb/passed_over.h"
#include "textdb/read_hooks.h"

// Supplies the section readers with keys, value texts and converted fields. Each key read raises
// txt_passed.keys, which tells the fault counter that a new value has begun, so damage met before
// the next key counts once. A reader therefore takes a key first, then its value text, then
// converts that text. Installed hooks see each key after it is counted and each date before it is
// narrowed.
bool txt_next_key(FILE* f, char* key) {
  const int result = txt_read_key(f, key);
  ++txt_passed.keys;
  if (txt_read_hooks != nullptr) txt_read_hooks->key(*key, result);
  return *key != 0;
}

void txt_unknown_key(FILE* f, int section, char key) {
  // The hook has to consume the value, because the caller goes on with the next key once this
  // returns.
  if (txt_read_hooks != nullptr) {
    txt_read_hooks->unknownKey(f, section, key);
    return;
  }
  // The cast through unsigned char keeps a key byte from 0x80 up from being reported as a negative
  // number.
  txt_report(MSG_UNKNOWN_KEY, ML_BEEP | ML_BLINK,
             {txt_line_number(), section, static_cast<int>(static_cast<unsigned char>(key))});
  fatal_exit(1);
}

const char* txt_plain(FILE* f, char* buf, int size) {
  return txt_value_text(f, buf, size, VALUE_PLAIN);
}

const char* txt_tuple(FILE* f, char* buf, int size) {
  return txt_value_text(f, buf, size, VALUE_TUPLE);
}

int16_t txt_read_description(FILE* f, HeapText& text) {
  BlockText block;
  const int lines = txt_read_block(f, block, 20, 60, BLOCK_JOINED);
  text = std::move(block.joined);
  return static_cast<int16_t>(lines);
}

void txt_scan_u16(const char* text, uint16_t& field) {
  unsigned short v;
  if (txt_sscanf(text, "%hu", &v) == 1) field = v;
}

void txt_scan_i16(const char* text, int16_t& field) {
  int v;
  // Converted at int width and then narrowed: 40000 is stored as -25536, not refused.
  if (txt_sscanf(text, "%d", &v) == 1) field = static_cast<int16_t>(v);
}

void txt_scan_float(const char* text, float& field) {
  float v;
  if (txt_sscanf(text, "%f", &v) == 1) field = v;
}

void txt_scan_exp(const char* text, float& field) {
  float v;
  if (txt_sscanf(text, "%e", &v) == 1) field = v;
}

void txt_scan_hex32(const char* text, uint32_t& field) {
  unsigned long v;
  if (txt_sscanf(text, "%lx", &v) == 1) field = static_cast<uint32_t>(v);
}

void txt_scan_hex8(const char* text, uint8_t& field) {
  unsigned v;
  if (txt_sscanf(text, "%x", &v) == 1) field = static_cast<uint8_t>(v & 0xFFu);
}

void txt_scan_floats2(const char* text, float (&fields)[2]) {
  float v[2];
  const int n = txt_sscanf(text, "%f,%f", &v[0], &v[1]);
  // With "1.5,x" n is 1, so fields[1] keeps its old value.
  for (int i = 0; i < n; ++i) fields[i] = v[i];
}

void txt_scan_floats3(const char* text, float (&fields)[3]) {
  float v[3];
  const int n = txt_sscanf(text, "%f,%f,%f", &v[0], &v[1], &v[2]);
  for (int i = 0; i < n; ++i) fields[i] = v[i];
}

void txt_scan_u16_pair(const char* text, uint16_t (&fields)[2]) {
  unsigned short v[2];
  const int n = txt_sscanf(text, "%hu,%hu", &v[0], &v[1]);
  for (int i = 0; i < n; ++i) fields[i] = v[i];
}

void txt_scan_date(const char* text, Date& date) {
  int v[3];
  // The conversion fills v before txt_store_date starts, as arguments are evaluated before the
  // call.
  txt_store_date(v, txt_sscanf(text, "%d,%d,%d", &v[0], &v[1], &v[2]), date);
}

void txt_store_date(const int* values, int n, Date& date) {
  // Hook and count get the full ints: a year of 67536 is judged as such, though the field below
  // would hold 2000.
  if (txt_read_hooks != nullptr) txt_read_hooks->date(values, n);
  passed_over_date(values, n);
  if (n >= 1) date.year = static_cast<int16_t>(values[0]);
  if (n >= 2) date.month = static_cast<uint8_t>(values[1]);
  if (n >= 3) date.day = static_cast<uint8_t>(values[2]);
}
