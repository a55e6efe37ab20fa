// Runs text databases through the scanner this program is linked with and
// writes down everything that comes out, so that the differential test can
// hold the shipped scanner and its twin to the same results. Built twice:
// scan_case_shipped (ri2vod_core) and scan_case_twin (ri2vod_core_twin).
//
//   scan_case MODE DIR COUNT TAG
//
// reads DIR/kv.err as the catalogue and DIR/0.zr1 ... DIR/COUNT-1.zr1, and
// writes DIR/K.TAG for each. MODE "convert": the case is loaded and written
// as the converter does (result, what the reader passed over, stop, both
// output streams, the binary bytes). MODE "calls": random scanner calls, seeded by the case's number,
// with every result and stored byte and the line count after each.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bindb/binary_file.h"
#include "db/database.h"
#include "db/integrity.h"
#include "msg/catalogue.h"
#include "port/process.h"
#include "textdb/loader.h"
#include "textdb/passed_over.h"
#include "textdb/scanner.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes written to file descriptor fd while run runs.
std::string captured(int fd, const std::function<void()>& run) {
  std::fflush(nullptr);
  FILE* tmp = std::tmpfile();
  const int saved = dup(fd);
  if (tmp == nullptr || saved < 0 || dup2(fileno(tmp), fd) < 0) std::abort();
  run();
  std::fflush(nullptr);
  dup2(saved, fd);
  close(saved);
  std::string bytes;
  std::rewind(tmp);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, tmp)) > 0;) bytes.append(buf, n);
  std::fclose(tmp);
  return bytes;
}

// A stream over text (fmemopen needs a byte).
struct TextStream {
  std::string bytes;
  FILE* f;
  explicit TextStream(const std::string& text) : bytes(text.empty() ? " " : text) {
    f = fmemopen(bytes.data(), bytes.size(), "r");
    if (f == nullptr) std::abort();
  }
  ~TextStream() { std::fclose(f); }
};

// What the reader passed over, kind by kind, with the dropped bytes' lines;
// without the file's character set, which the shipped scanner, reading
// ahead, may have seen further than the twin.
std::string passed_counts(bool with_utf8) {
  std::string out;
  for (int k = 0; k < PASSED_KINDS; ++k) {
    if (k == static_cast<int>(Passed::UTF8) && !with_utf8) continue;
    out += " " + std::to_string(txt_passed.count[k]);
  }
  return out + " bytes " + std::to_string(txt_passed.byteLines) + "/" +
         std::to_string(txt_passed.lowByteLines) + " reports " +
         std::to_string(txt_passed.reports);
}

std::string convert(const std::string& text) {
  int loaded = -1;  // the load's result, -1 when it did not return
  int status = -1;  // the exit status of a stop, -1 when none
  std::string binary;
  std::string out;
  std::string passed = "-";  // the counts of a load that succeeded
  const std::string err = captured(2, [&] {
    out = captured(1, [&] {
      TextStream in(text);
      char* data = nullptr;
      size_t size = 0;
      FILE* bin = open_memstream(&data, &size);
      {
        Database db;
        try {
          loaded = load_database_stream(db, in.f, "CASE");
          if (loaded == 1) {
            passed = passed_counts(true) + " total " + std::to_string(passed_over_total()) +
                     " (" + passed_over_summary() + ")";
            check_integrity();
            write_binary_sections(bin);
          }
        } catch (const ProcessExit& e) {
          status = e.status;
        }
        current_database = nullptr;
      }
      std::fclose(bin);
      binary.assign(data, size);
      std::free(data);
    });
  });
  std::ostringstream t;
  t << "loaded " << loaded << "\npassed over" << passed << "\nstatus " << status << "\nout " << out.size() << "\n"
    << out << "\nerr " << err.size() << "\n"
    << err << "\nbinary " << binary.size() << "\n"
    << binary;
  return t.str();
}

// The same random calls on text, every result and every byte they stored,
// and the line count after each.
std::string calls(const std::string& text, uint32_t seed) {
  std::mt19937 rng(seed);
  TextStream in(text);
  FILE* f = in.f;
  txt_reset();
  passed_over_reset();
  std::string log;
  bool may_unget = false;
  char last = 0;
  const std::string err = captured(2, [&] {
    for (int step = 0; step < 120; ++step) {
      const uint32_t op = rng() % 8;
      const int size = static_cast<int>(1 + rng() % 90);
      const int form = static_cast<int>(1 + rng() % 4);
      const int n = static_cast<int>(rng() % 25);
      const int w = static_cast<int>(rng() % 80);
      const int mode = static_cast<int>(rng() % 3);
      log += "|" + std::to_string(op) + ":";
      if (op == 0) {
        char ch = 0;
        const int r = txt_getc(f, &ch);
        log += std::to_string(r) + std::string(1, ch);
        may_unget = r == 1;
        last = ch;
        continue;
      }
      if (op == 1) {
        if (may_unget) txt_ungetc(last);
      } else if (op == 2) {
        std::vector<char> buf(static_cast<size_t>(size), '#');
        log += txt_read_line(f, buf.data(), size);
      } else if (op == 3) {
        log += std::to_string(txt_find_record(f));
      } else if (op == 4) {
        char key = '#';
        log += std::to_string(txt_read_key(f, &key)) + std::string(1, key);
      } else if (op == 5) {
        std::vector<char> buf(static_cast<size_t>(size), '#');
        log += std::to_string(txt_read_value(f, buf.data(), size, form));
        log.append(buf.data(), buf.size());
      } else if (op == 6 && (form == VALUE_PLAIN || form == VALUE_TUPLE)) {
        // Only the text counts here: the buffer holds it or stays as it was.
        // Small fields, so that values meet their field's end.
        const int small = 1 + size % 10;
        std::vector<char> buf(static_cast<size_t>(small), '#');
        log += txt_value_text(f, buf.data(), small, form);
      } else if (op == 6) {
        std::vector<char> buf(static_cast<size_t>(size), '#');
        log += std::to_string(txt_read_value(f, buf.data(), size, form));
        log.append(buf.data(), buf.size());
      } else {
        BlockText block;
        const int lines = txt_read_block(f, block, n, w, mode);
        log += std::to_string(lines);
        if (block.joined) log += block.joined.get();
        for (int j = 0; block.lines && j < std::max(n, 1); ++j)
          log += std::string("/") + block.lines[j];
      }
      may_unget = false;
      log += "#" + std::to_string(txt_line_number());
    }
  });
  return log + err + "\npassed over" + passed_counts(false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: scan_case convert|calls DIR COUNT TAG\n", stderr);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string dir = argv[2];
  const int count = std::atoi(argv[3]);
  const std::string tag = argv[4];
  const std::string catalogue = dir + "/kv.err";
  msg_set_file(catalogue.c_str());
  for (int k = 0; k < count; ++k) {
    const std::string base = dir + "/" + std::to_string(k);
    const std::string text = slurp(base + ".zr1");
    const std::string result =
        mode == "calls" ? calls(text, static_cast<uint32_t>(k)) : convert(text);
    std::ofstream(base + "." + tag, std::ios::binary) << result;
  }
  msg_close();
  return 0;
}
