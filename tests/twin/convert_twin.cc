// The conversions of the scanner's twin: never sure, so that txt_sscanf
// hands every value to sscanf itself.
#include "textdb/convert.h"

bool txt_fast_value(const char*&, unsigned short*) { return false; }
bool txt_fast_value(const char*&, int*) { return false; }
bool txt_fast_value(const char*&, unsigned*) { return false; }
bool txt_fast_value(const char*&, unsigned long*) { return false; }
bool txt_fast_value(const char*&, float*) { return false; }
