// What the harnesses of the text reader share: a small message catalogue of
// their own, and the program's streams sent to a sink (libFuzzer keeps its
// own copy of stderr for its reports).
#pragma once

#include <string>

// One record of a catalogue: the message number in hexadecimal, then text,
// blank-filled to the record's size.
std::string fuzz_catalogue_record(int number, const char* text);

// Writes bytes as the file at path; aborts when it cannot.
void fuzz_write_file(const std::string& path, const std::string& bytes);

// The program's stdout and stderr go to /dev/null from now on.
void fuzz_silence_streams();
