/*
 * Loads a track file whole and passes it to the reader that fits its content; the file's name
 * plays no part in the choice. import_read_track rules out unreadable and empty files, then tests
 * for FIT, then for XML, where the root element decides between GPX and TCX. Each failure comes
 * back as a TrackRead without rides whose error starts with the path.
 */
#include "import/track_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "import/fit_read.h"
#include "import/gpx_read.h"
#include "import/tcx_read.h"
#include "import/track_common.h"

namespace {

// unique_ptr calls this only for a pointer that is not null, so a failed fopen closes nothing.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

bool read_whole(const char* path, std::string& bytes, std::string& error) {
  // Cleared so that a message cannot repeat the error of some earlier call.
  errno = 0;
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path, "rb"));
  if (!f) return (error = std::string("cannot be opened: ") + std::strerror(errno), false);
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) bytes.append(buffer, n);
  // fread returns 0 at the end and on an error alike; only ferror tells them apart. On Linux a
  // directory opens but fails here.
  if (std::ferror(f.get()))
    return (error = std::string("cannot be read: ") + std::strerror(errno), false);
  return true;
}

// Whether the text begins, after a byte-order mark and blanks, with '<'.
bool looks_like_xml(const std::string& bytes) {
  // A text shorter than the mark simply compares unequal.
  size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < bytes.size() &&
         (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
    ++i;
  return i < bytes.size() && bytes[i] == '<';
}

TrackRead read_xml(const char* path, const std::string& bytes, const TrackOptions& options) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size());
  if (!parsed) {
    return {{},
            import_refusal(path, std::string("damaged XML: ") + parsed.description() + " at byte " +
                                     std::to_string(parsed.offset))};
  }
  const pugi::xml_node root = doc.document_element();
  const char* name = root.name();
  // The root may carry a namespace prefix: "g:gpx" is matched as "gpx", while the refusal below
  // shows the full name.
  const char* colon = std::strrchr(name, ':');
  const std::string local = colon ? colon + 1 : name;
  if (local == "gpx") return gpx_read(path, root, options);
  if (local == "TrainingCenterDatabase") return tcx_read(path, root, options);
  return {{},
          import_refusal(path, "an XML file that is neither GPX nor TCX (its root is <" +
                                   std::string(name) + ">)")};
}

}  // namespace

TrackRead import_read_track(const char* path, const TrackOptions& options) {
  std::string bytes;
  std::string error;
  if (!read_whole(path, bytes, error)) return {{}, import_refusal(path, error)};
  if (bytes.empty()) return {{}, import_refusal(path, "an empty file")};
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // The binary signature is tried before the bytes are looked at as text.
  if (fit_signature(data, bytes.size())) return fit_read(path, data, bytes.size(), options);
  if (looks_like_xml(bytes)) return read_xml(path, bytes, options);
  return {{}, import_refusal(path, "neither a GPX, a TCX nor a FIT file")};
}
