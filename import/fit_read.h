// Reads the rides of a FIT file from its bytes: one ride per session of an
// activity file, or per lap of a course file (what converters make of a
// recorded track). It takes each one's start, distance, times and heart
// rates and skips every other message, developer fields included; a file it
// cannot read whole (truncated, a bad CRC, a damaged record, another kind of
// file) is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "import/ride.h"

// Whether the bytes begin as a FIT file does (a header of 12 bytes or more
// with ".FIT" at byte 8).
bool fit_signature(const uint8_t* data, size_t size);

// The rides of the file, or an error "PATH: reason" and no ride. The date is
// the session's start on the local clock of the activity message when the
// file has one, else in UTC.
TrackRead fit_read(const char* path, const uint8_t* data, size_t size, const TrackOptions& options);
