// The canonical text of every record kind, and the output that ends each line
// with CR LF. Quoted texts are written from work copies, so writing never
// changes a record.
#include "textdb/write_records.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "textdb/scanner.h"
#include "util/text.h"

namespace {

// Writes text, each '\n' as CR LF; the first failure is kept in out.error.
void put_lines(TextOut& out, const char* text, size_t n) {
  size_t start = 0;
  errno = 0;
  while (start < n) {
    const void* nl = std::memchr(text + start, '\n', n - start);
    size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text) : n;
    if (end > start && std::fwrite(text + start, 1, end - start, out.f) != end - start) break;
    if (nl && std::fwrite("\r\n", 1, 2, out.f) != 2) break;
    start = nl ? end + 1 : n;
  }
  if (start < n) out.error = errno != 0 ? errno : EIO;
}

std::string trimmed(const char* text) {
  std::string s(text);
  text_trim(s.data(), TRIM_BOTH);
  s.resize(std::strlen(s.c_str()));
  return s;
}

// The trimmed, written copy of a record's text field.
template <size_t N>
std::string quoted(const char (&field)[N]) {
  return txt_quoted_copy(field, N, true);
}

void append_escaped(std::string& s, char c) {
  if (c == '{' || c == '}' || c == '\\') s += '\\';
  s += c;
}

void append_break(std::string& s) {
  s += static_cast<char>(LINE_BREAK);
  s += '\n';
}

void write_computer(TextOut& out, const BikeComputer& c) {
  txt_out(out, "b=\"%s\", ", quoted(c.brand).c_str());
  txt_out(out, "m=\"%s\"\n", quoted(c.model).c_str());
  txt_out(out, "o=%lx, s=\"%s\", z=(%4.0f,%6.2f)", static_cast<unsigned long>(c.options),
          quoted(c.serialNumber).c_str(), c.pairZ[0], c.pairZ[1]);
}

// Counts beyond the table's room are written as the room, so that the
// values written always match the counts written.
void write_gears(TextOut& out, const GearTable& g) {
  const uint16_t front = g.frontCount < 4 ? g.frontCount : 4;
  const uint16_t rear = g.rearCount < 9 ? g.rearCount : 9;
  txt_out(out, "%hu,%hu,%5.2f,", front, rear, g.valueG);
  for (int i = 0; i < front; ++i) txt_out(out, "%hu,", g.front[i]);
  for (int j = 0; j < rear; ++j) txt_out(out, j + 1 < rear ? "%hu," : "%hu", g.rear[j]);
}

// A bike's one-line description that holds a byte a block cannot keep (a
// quoted text keeps any) is written quoted where the block would stand, so
// that it reads back as it is.
bool needs_quotes(const Bike& b) {
  if (b.descriptionLines != 1) return false;
  const char* text = b.description.get();
  if (std::strchr(text, '\n') != nullptr) return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!txt_char_allowed(*p)) return true;
  }
  return false;
}

void write_goal_dates(TextOut& out, const Goal& g) {
  const Date& s = g.period.dates.startDate;
  const Date& e = g.period.dates.endDate;
  txt_out(out, "D=(%hu,%d,%d,%hu,%d,%d)}\n", s.year, s.month, s.day, e.year, e.month, e.day);
}

}  // namespace

void txt_out(TextOut& out, const char* format, ...) {
  if (out.error != 0) return;
  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    out.error = EINVAL;
  } else if (static_cast<size_t>(n) < sizeof small) {
    put_lines(out, small, static_cast<size_t>(n));
  } else {
    std::string big(static_cast<size_t>(n), '\0');
    std::vsnprintf(big.data(), big.size() + 1, format, again);
    put_lines(out, big.data(), big.size());
  }
  va_end(again);
}

void txt_out_text(TextOut& out, const std::string& text) {
  if (out.error == 0) put_lines(out, text.data(), text.size());
}

std::string txt_quoted_copy(const char* field, size_t size, bool trim) {
  std::string s(field, strnlen(field, size));
  // The reader drops control bytes and takes a line end as the end of the
  // value, so they would cut or shift the text: they are written as blanks.
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  if (trim) {
    text_trim(s.data(), TRIM_BOTH);
    s.resize(std::strlen(s.c_str()));
  }
  // A quote before ',' or '}' would end the value there on reading.
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == '"' && (s[i + 1] == ',' || s[i + 1] == '}')) s[i] = '\'';
  }
  return s;
}

void txt_write_block_to(TextOut& out, const void* text, int n, int mode) {
  if (n <= 0 || text == nullptr) return;
  std::string s = "\nd={";
  if (mode == BLOCK_LINES) {
    const auto* lines = static_cast<char* const*>(text);
    for (int i = 0; i < n; ++i) {
      if (lines[i] != nullptr) {
        for (char c : trimmed(lines[i])) append_escaped(s, c);
      }
      if (i + 1 < n) append_break(s);
    }
  } else {
    for (const char* p = static_cast<const char*>(text); *p != '\0'; ++p) {
      if (*p == '\n') {
        append_break(s);
      } else {
        append_escaped(s, *p);
      }
    }
  }
  s += '}';
  txt_out_text(out, s);
}

void txt_write_personal(TextOut& out, const PersonalInfo& p) {
  txt_out(out, "{n=\"%s\", ", quoted(p.name).c_str());
  txt_out(out, "a=\"%s\"\n", quoted(p.address).c_str());
  txt_out(out, "p=\"%s\", y=%hu, s=%d, h=%5.1f}\n", quoted(p.phone).c_str(), p.birthYear, p.sex,
          p.height);
}

void txt_write_hrm(TextOut& out, const HeartRateMonitor& h) {
  txt_out(out, "{n=\"%s\", ", quoted(h.name).c_str());
  txt_out(out, " s=\"%s\", f=%lx, l=%d}\n", quoted(h.serialNumber).c_str(),
          static_cast<unsigned long>(h.features), h.valueL);
}

// The reader takes the number of texts from the l and h before the block. A
// scale whose bounds were changed after its block (l= or h= after d=, which
// the reader accepts) has texts that its bounds do not count: it gets bounds
// before the block that count them, and its own after it.
void txt_write_rating(TextOut& out, const RatingData& r) {
  const bool texts = r.count > 0 && r.texts;
  if (!texts || static_cast<int16_t>(r.high - r.low + 1) == r.count) {
    txt_out(out, "{l=%d, h=%d", r.low, r.high);
    if (r.count != 0) txt_write_block_to(out, r.texts.get(), r.count, BLOCK_LINES);
    txt_out(out, "}\n");
    return;
  }
  txt_out(out, "{l=0, h=%d", r.count - 1);
  txt_write_block_to(out, r.texts.get(), r.count, BLOCK_LINES);
  txt_out(out, ", l=%d, h=%d}\n", r.low, r.high);
}

// Calendar notes keep their blank filling: they are written as stored.
void txt_write_calendar(TextOut& out, const CalendarEntry& c) {
  const std::string text = txt_quoted_copy(c.text, sizeof c.text, false);
  txt_out(out, "{D=(%hu,%d,%d), X=%x, d=\"%s\"}\n", c.date.year, c.date.month, c.date.day, c.flags,
          text.c_str());
}

void txt_write_bike(TextOut& out, const Bike& b) {
  txt_out(out, "{I=%hu, n=\"%s\", ", b.id, quoted(b.name).c_str());
  txt_out(out, "b=\"%s\", ", quoted(b.brand).c_str());
  txt_out(out, "m=\"%s\", ", quoted(b.model).c_str());
  txt_out(out, "s=\"%s\"\n", quoted(b.serialNumber).c_str());
  txt_out(out, "S=%5.2f, y=(%hu,%hu), A=%lx, X=%x", b.valueS, b.pairY[0], b.pairY[1],
          static_cast<unsigned long>(b.attributes), b.flags);
  if (b.description && needs_quotes(b)) {
    const char* text = b.description.get();
    txt_out(out, "\nd=\"%s\"", txt_quoted_copy(text, std::strlen(text), false).c_str());
  } else if (b.description) {
    txt_write_block_to(out, b.description.get(), b.descriptionLines, BLOCK_JOINED);
  }
  txt_out(out, "\nC={");
  if (b.computer) write_computer(out, *b.computer);
  txt_out(out, "}, G=(");
  if (b.gears) {
    write_gears(out, *b.gears);
    txt_out(out, ")}\n");
  } else {
    txt_out(out, "0)}\n");
  }
}

void txt_write_trail(TextOut& out, const Trail& t) {
  txt_out(out, "{I=%hu, n=\"%s\", ", t.id, quoted(t.name).c_str());
  txt_out(out, "m=\"%s\", A=%9.3f, a=(%9.3f,%9.3f), l=%7.2f, s=%hu\n", quoted(t.textM).c_str(),
          t.valueA, t.pairA[0], t.pairA[1], t.length, t.valueS);
  txt_out(out, "X=%x, M=%d", t.flags, t.flagM != 0 ? 1 : 0);
  if (t.description) txt_write_block_to(out, t.description.get(), t.descriptionLines, BLOCK_JOINED);
  txt_out(out, "}\n");
}

void txt_write_type(TextOut& out, const TrainingType& t) {
  txt_out(out, "{I=%hu, n=\"%s\", v=(%7.3f,%7.3f,%7.3f), z=(%hu,%hu)\n", t.id,
          quoted(t.name).c_str(), t.tripleV[0], t.tripleV[1], t.tripleV[2], t.pairZ[0], t.pairZ[1]);
  txt_out(out, "h=(%4.0f,%5.1f), X=%x", t.pairH[0], t.pairH[1], t.flags);
  if (t.description) txt_write_block_to(out, t.description.get(), t.descriptionLines, BLOCK_JOINED);
  txt_out(out, "}\n");
}

void txt_write_entry(TextOut& out, const TrainingEntry& e) {
  txt_out(out, "{I=%03hu, D=(%hu,%d,%d), R=(%hu,%hu,%hu,%hu), ", e.id, e.date.year, e.date.month,
          e.date.day, e.refIds[0], e.refIds[1], e.refIds[2], e.ratingIndex);
  txt_out(out, "t=%6.0f, o=(%6.1f,%6.1f), l=%7.2f\n", e.time, e.odometer[0], e.odometer[1],
          e.distance);
  if (e.tripleH[1] > 0.0f) {
    txt_out(out, "h=(%6.0f,%6.0f,%6.0f), r=(%hu,%hu,%d), z=(%d,%d), ", e.tripleH[0], e.tripleH[1],
            e.tripleH[2], e.tripleR.first, e.tripleR.second, e.tripleR.third, e.pairZ[0],
            e.pairZ[1]);
  }
  if (e.correction != 1.0f) txt_out(out, "c=%e, ", e.correction);
  if (e.flags != 0) txt_out(out, "X=%lx, ", static_cast<unsigned long>(e.flags));
  txt_out(out, "T=(%5.1f,%5.1f), A=%7.1f", e.pairT[0], e.pairT[1], e.valueA);
  if (e.description) txt_write_block_to(out, e.description.get(), e.descriptionLines, BLOCK_JOINED);
  txt_out(out, "}\n#\n");
}

// The reference list is the first value and the following ones up to the
// first 0; the period's form follows the type. A type without a period form
// still closes its record, so the file reads back.
void txt_write_goal(TextOut& out, const Goal& g) {
  txt_out(out, "{T=%d, n=\"%s\", l=%7.1f, r=(", g.type, quoted(g.name).c_str(), g.target);
  int used = 1;
  while (used < 4 && g.refIds[used] != 0) ++used;
  for (int i = 0; i < used; ++i) txt_out(out, i + 1 < used ? "%hu," : "%hu), ", g.refIds[i]);
  switch (g.type) {
    case 2:
      txt_out(out, "c=%d, ", g.valueC);
      write_goal_dates(out, g);
      break;
    case 1:
    case 4:
      write_goal_dates(out, g);
      break;
    case 3:
      txt_out(out, "P=(%d,%d,%d,%d)}\n", g.period.weekPeriod[0], g.period.weekPeriod[1],
              g.period.weekPeriod[2], g.period.weekPeriod[3]);
      break;
    default:
      txt_out(out, "}\n");
      break;
  }
}
