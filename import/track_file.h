// Reads the rides of a GPX, TCX or FIT file, the kind told by its content.
// A file refused gives no ride and an error naming the file and the reason.
#pragma once

#include "import/ride.h"

TrackRead import_read_track(const char* path, const TrackOptions& options);
