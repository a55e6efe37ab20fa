// Documents held open, and where their files are.
#include "lsp/documents.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace {

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The -1 for other characters is how lsp_uri_path tells a real escape from a stray '%'.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string lsp_uri_path(std::string_view uri) {
  constexpr std::string_view SCHEME = "file://";
  if (uri.substr(0, SCHEME.size()) != SCHEME) return {};
  uri.remove_prefix(SCHEME.size());
  // "file://host/path": only the local host is a path of ours.
  if (uri.substr(0, 9) == "localhost") uri.remove_prefix(9);
  if (uri.empty() || uri.front() != '/') return {};
  std::string path;
  for (size_t i = 0; i < uri.size(); ++i) {
    // Escapes decode to bytes, not characters, so "%C3%B8" gives the two UTF-8 bytes of ø. A '%'
    // without two hex digits after it is copied as it stands.
    if (uri[i] == '%' && i + 2 < uri.size() && hex_value(uri[i + 1]) >= 0 &&
        hex_value(uri[i + 2]) >= 0) {
      path += static_cast<char>(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2]));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return path;
}

LogEncoding lsp_stored_encoding(std::string_view uri) {
  const std::string path = lsp_uri_path(uri);
  // Only a regular file is read: a FIFO's name must not block the server.
  struct stat st;
  // The empty path is tested first, and st is read only once stat has filled it.
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return LogEncoding::CP865;
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return LogEncoding::CP865;
  std::string bytes;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f.get())) > 0;) bytes.append(buf, n);
  // The whole file is judged, so letters late in a long log count too. An empty or pure ASCII file
  // comes out as CP865.
  return lsp_looks_utf8(bytes) ? LogEncoding::UTF8 : LogEncoding::CP865;
}

std::string lsp_display_name(std::string_view uri) {
  const std::string path = lsp_uri_path(uri);
  return path.empty() ? std::string(uri) : path;
}
