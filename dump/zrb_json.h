// The decoded binary database as JSON: one member per section and per field,
// in file order, texts converted from code page 865. For a damaged file it
// holds what was decoded before the fault, then a "fault" member.
#pragma once

#include <string>

#include "bindb/decoder.h"
#include "dump/cp865.h"

std::string zrb_json(const DecodeResult& result, const Cp865Table& cp865);
