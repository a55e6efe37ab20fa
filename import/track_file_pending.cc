// Until the track readers are built in, every track file is refused by name.
#include "import/track_file.h"

#include <string>

TrackRead import_read_track(const char* path, const TrackOptions&) {
  TrackRead read;
  read.error = std::string(path) + ": track files cannot be read yet";
  return read;
}
