#include "dump/zr1_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "bindb/binary_file.h"
#include "bindb/framing.h"
#include "bindb/sections.h"
#include "db/database.h"
#include "db/integrity.h"
#include "dump/entry_filter.h"
#include "msg/catalogue.h"
#include "msg/home.h"
#include "textdb/loader.h"

namespace {

// Sends whatever is written to descriptor fd while it lives to the file open
// as descriptor to (or /dev/null when to is -1), then puts fd back. The
// standard output must stay clean, yet a fatal stop prints its exit lines
// there; the binary writer's progress lines on stderr are not the dump's.
class Redirect {
 public:
  Redirect(FILE* stream, int fd, int to) : stream_(stream), fd_(fd) {
    std::fflush(stream_);
    saved_ = dup(fd_);
    const int target = to >= 0 ? to : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (target >= 0) dup2(target, fd_);
    if (to < 0 && target >= 0) close(target);
  }
  ~Redirect() {
    std::fflush(stream_);
    if (saved_ >= 0) {
      dup2(saved_, fd_);
      close(saved_);
    }
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  FILE* stream_;
  int fd_;
  int saved_ = -1;
};

// The bytes the converter's writer puts on its stream, and whether one of
// its writes could not be held. The mark is the sink's own: a write that
// found no memory is not left to the C library's error flag.
struct MemorySink {
  std::vector<uint8_t>* bytes;
  bool shortOfMemory = false;
  size_t skip = 0;  // bytes still to drop before the next ones are kept
};

// Appends a write to the sink; once one failed, the rest are dropped (the
// result is refused as a whole). Exceptions must not cross the C library, so
// every write is taken as written and the mark is read afterwards.
ssize_t append_to(void* cookie, const char* data, size_t n) {
  auto* sink = static_cast<MemorySink*>(cookie);
  const size_t written = n;
  const size_t dropped = n < sink->skip ? n : sink->skip;
  sink->skip -= dropped;
  data += dropped;
  n -= dropped;
  if (!sink->shortOfMemory) {
    try {
      sink->bytes->insert(sink->bytes->end(), data, data + n);
    } catch (const std::bad_alloc&) {
      sink->shortOfMemory = true;
      std::vector<uint8_t>().swap(*sink->bytes);
    }
  }
  return static_cast<ssize_t>(written);
}

// A stream whose writes go to a sink, through a buffer of its own so that
// it needs no memory of its own.
FILE* open_sink(MemorySink& sink) {
  cookie_io_functions_t io = {};
  io.write = append_to;
  FILE* f = fopencookie(&sink, "w", io);
  if (f == nullptr) throw std::bad_alloc();
  static char buffer[1 << 16];
  setvbuf(f, buffer, _IOFBF, sizeof buffer);
  return f;
}

// Runs write(f) with the writer's progress lines silenced and hands what it
// wrote to the sink. Memory that runs out on the way is std::bad_alloc,
// never a short result.
template <typename Write>
void write_piece(FILE* f, MemorySink& sink, Write write) {
  {
    Redirect quiet(stderr, STDERR_FILENO, -1);
    write(f);
  }
  if (std::fflush(f) != 0 || std::ferror(f) != 0 || sink.shortOfMemory) {
    std::vector<uint8_t>().swap(*sink.bytes);
    throw std::bad_alloc();
  }
}

// The header and sections written by the converter's writer straight into
// bytes, which has room for as many bytes as the log has (a binary database
// is smaller than its log as a rule; pages never written cost nothing).
void write_to_memory(const std::string& path, std::vector<uint8_t>& bytes) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    bytes.reserve(static_cast<size_t>(st.st_size));
  }
  MemorySink sink{&bytes};
  FILE* f = open_sink(sink);
  write_piece(f, sink, write_binary_sections);
  if (std::fclose(f) != 0) {
    std::vector<uint8_t>().swap(bytes);
    throw std::bad_alloc();
  }
}

// The log loaded last.
Database& loaded_root() {
  static Database root;
  return root;
}

// The database as every program loads it, into the root kept for the run.
bool load(const std::string& path) {
  Redirect exit_lines(stdout, STDOUT_FILENO, STDERR_FILENO);
  // The catalogue is looked for where the converter looks for it.
  home_init_with_catalogue(program_path(nullptr));
  Database& root = loaded_root();
  // A name with a '/' is taken as it stands, never from the home directory.
  const char* folder = path.find('/') == std::string::npos ? "./" : "";
  if (load_database(root, folder, path.c_str()) != 1) return false;
  check_integrity();
  return true;
}

// The binary form of the loaded log in pieces: the sections before the
// entries, the entries' count, the entries (handed out as records where the
// walk takes them so, else written a piece at a time), the sections after
// them. The sections other than the entries are written once, as the
// frame: the whole form with no entries.
struct Producer {
  std::vector<uint8_t> frame;
  std::vector<uint8_t> whole;  // every piece at once, when the frame has a fault
  size_t entriesAt = 0;        // where the frame holds the entries' count
  int stage = 0;
  TrainingEntry* next = nullptr;  // the first entry not yet handed out
  std::vector<TrainingEntry*> byPlace;  // from next on, while entries go by their place
  MemorySink sink{nullptr};
  FILE* f = nullptr;
};

Producer producer;

// The frame, with every section of the loaded log but the entries' records.
void write_frame(Producer& p) {
  Database& db = *current_database;
  TrainingEntry* head = db.entryHead;
  const uint16_t count = db.entryCount;
  db.entryHead = nullptr;
  db.entryCount = 0;
  p.sink.bytes = &p.frame;
  write_piece(p.f, p.sink, write_binary_sections);
  db.entryHead = head;
  db.entryCount = count;
}

// The entries from first to last as the whole list while it lives, so that
// the entries' section writer writes just them; the list is whole again after.
struct ListCut {
  ListCut(TrainingEntry* first, TrainingEntry* last)
      : head(current_database->entryHead), last(last), after(last->next) {
    last->next = nullptr;
    current_database->entryHead = first;
  }
  ~ListCut() {
    last->next = after;
    current_database->entryHead = head;
  }
  ListCut(const ListCut&) = delete;
  ListCut& operator=(const ListCut&) = delete;
  TrainingEntry* head;
  TrainingEntry* last;
  TrainingEntry* after;
};

// Up to ZR1_ENTRIES_PER_PIECE entries from p.next on, written as the entries'
// section writes them, without the count it puts first.
void write_entries(Producer& p, std::vector<uint8_t>& window) {
  TrainingEntry* last = p.next;
  for (uint16_t k = 1; k < ZR1_ENTRIES_PER_PIECE && last->next != nullptr; ++k) last = last->next;
  TrainingEntry* after = last->next;
  {
    ListCut cut(p.next, last);
    p.sink.bytes = &window;
    p.sink.skip = 2;
    write_piece(p.f, p.sink, write_entry_section);
  }
  p.next = after;
}

void append(std::vector<uint8_t>& window, const std::vector<uint8_t>& bytes, size_t from,
            size_t to) {
  window.insert(window.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

bool produce(void* state, std::vector<uint8_t>& window) {
  auto& p = *static_cast<Producer*>(state);
  switch (p.stage) {
    case 0:
      append(window, p.frame, 0, p.entriesAt);
      p.stage = 1;
      return true;
    case 1: {
      const uint16_t count = current_database->entryCount;
      window.push_back(static_cast<uint8_t>(count & 0xFF));
      window.push_back(static_cast<uint8_t>(count >> 8));
      p.next = current_database->entryHead;
      p.stage = 2;
      return true;
    }
    case 2:
      if (p.next != nullptr) {
        write_entries(p, window);
        return true;
      }
      append(window, p.frame, p.entriesAt + 2, p.frame.size());
      std::vector<uint8_t>().swap(p.frame);
      p.stage = 3;
      return true;
    default:
      if (p.f != nullptr) std::fclose(p.f);
      p.f = nullptr;
      return false;
  }
}

// An entry's numbers as the binary form holds them and the decoder reads
// them back: the fields in the writer's order and form (the training type
// before the trail, the rating 1-based), all but the description.
void numbers_as_written(const TrainingEntry& t, DecodedEntry& e) {
  e.id = t.id;
  e.year = t.date.year;
  e.month = t.date.month;
  e.day = t.date.day;
  e.bikeId = t.refIds[0];
  e.typeId = t.refIds[2];
  e.trailId = t.refIds[1];
  e.rating = static_cast<uint16_t>(t.ratingIndex + 1);
  e.time = t.time;
  e.distance = t.distance;
  e.valueA = t.valueA;
  e.correction = t.correction;
  e.t1 = t.pairT[0];
  e.t2 = t.pairT[1];
  e.odometerStart = t.odometer[0];
  e.odometerEnd = t.odometer[1];
  e.z2 = t.pairZ[1];
  e.z1 = t.pairZ[0];
  e.h1 = t.tripleH[0];
  e.h2 = t.tripleH[1];
  e.h3 = t.tripleH[2];
  e.r1 = t.tripleR.first;
  e.r2 = t.tripleR.second;
  e.r3 = t.tripleR.third;
}

// An entry as the binary form holds it and the decoder reads it back: its
// numbers and the description as the writer prepares it in place (trimmed,
// its line breaks blanks). False, with nothing changed,
// for a description too long for its 16-bit length (none the reader makes:
// at most 20 lines of 60 characters), which only its bytes give as it is.
bool as_written(TrainingEntry& t, DecodedEntry& e) {
  char* text = t.description.get();
  if (text != nullptr && std::strlen(text) >= 0xFFFF) return false;
  numbers_as_written(t, e);
  if (text == nullptr) {
    e.description.reset();
  } else {
    const size_t n = bin_prepare_description(text);
    if (!e.description) e.description.emplace();
    e.description->assign(text, n);
  }
  return true;
}

// The bytes of an entry in the binary form: 72 of numbers and the
// description's length, then the description and its NUL.
constexpr size_t ENTRY_FIXED_BYTES = 72;

// The next entry as a record, without its bytes; the rest come as bytes
// once one cannot.
size_t give_record(void* state, BinCursor& c) {
  auto& p = *static_cast<Producer*>(state);
  if (c.section != BinSection::entries || p.next == nullptr || !as_written(*p.next, c.entry)) {
    return 0;
  }
  p.next = p.next->next;
  return ENTRY_FIXED_BYTES + (c.entry.description ? c.entry.description->size() + 1 : 0);
}

size_t entries_open(void* state) {
  auto& p = *static_cast<Producer*>(state);
  p.byPlace.clear();
  for (TrainingEntry* t = p.next; t != nullptr; t = t->next) p.byPlace.push_back(t);
  return p.byPlace.size();
}

// Entry k from next on as a record; each call changes only that entry (its
// description made as the writer makes it), so calls for different entries
// may run at once.
size_t entry_at(void* state, size_t k, DecodedEntry& e) {
  auto& p = *static_cast<Producer*>(state);
  if (!as_written(*p.byPlace[k], e)) return 0;
  return ENTRY_FIXED_BYTES + (e.description ? e.description->size() + 1 : 0);
}

void entries_close(void* state, size_t k) {
  auto& p = *static_cast<Producer*>(state);
  if (k < p.byPlace.size()) {
    p.next = p.byPlace[k];
  } else if (!p.byPlace.empty()) {
    p.next = p.byPlace.back()->next;
  }
  std::vector<TrainingEntry*>().swap(p.byPlace);
}

// How many of the loaded entries filter takes; it asks nothing of a
// description, so the numbers are enough.
uint16_t count_taken(void*, const EntryFilter& filter) {
  uint16_t n = 0;
  DecodedEntry e;
  for (const TrainingEntry* t = current_database->entryHead; t != nullptr; t = t->next) {
    numbers_as_written(*t, e);
    if (entry_filter_accepts(filter, e)) ++n;
  }
  return n;
}

// Where the frame holds the entries' count; false when a fault comes first.
bool find_entries(const std::vector<uint8_t>& frame, size_t& at) {
  BinCursor c(frame);
  for (BinStep step = bin_next(c); step != BinStep::end && step != BinStep::fault;
       step = bin_next(c)) {
    if (step == BinStep::count && c.section == BinSection::entries) {
      at = c.reader.pos - 2;
      return true;
    }
  }
  return false;
}

}  // namespace

bool zr1_to_binary(const std::string& path, std::vector<uint8_t>& bytes) {
  Redirect exit_lines(stdout, STDOUT_FILENO, STDERR_FILENO);
  if (!load(path)) return false;
  write_to_memory(path, bytes);
  return true;
}

bool zr1_to_feed(const std::string& path, const Cp865Table& cp865, ZrbFeed& feed, ZrbNames& names,
                 std::optional<DecodeFault>& fault) {
  Producer& p = producer;
  if (p.f != nullptr) std::fclose(p.f);
  p = Producer{};
  if (!load(path)) return false;
  p.f = open_sink(p.sink);
  write_frame(p);
  names = zrb_names_scan(p.frame, cp865, fault);
  // A fault before the entries: the frame is the whole form as far as any
  // walk reads it.
  if (!find_entries(p.frame, p.entriesAt)) {
    feed = zrb_feed_whole(p.frame);
    return true;
  }
  if (fault) {
    // A fault after them: the whole form at once, its fault where it is.
    while (produce(&p, p.whole)) {
    }
    names = zrb_names_scan(p.whole, cp865, fault);
    feed = zrb_feed_whole(p.whole);
    return true;
  }
  feed.more = produce;
  feed.record = give_record;
  feed.taken = count_taken;
  feed.entriesOpen = entries_open;
  feed.entryAt = entry_at;
  feed.entriesClose = entries_close;
  feed.producer = &p;
  return true;
}

bool zr1_load(const std::string& path) { return load(path); }

std::vector<ZrbNote> zr1_calendar_notes() {
  std::vector<ZrbNote> notes;
  for (const CalendarEntry* c = loaded_root().calendarHead; c != nullptr; c = c->next) {
    std::string_view text(c->text, strnlen(c->text, sizeof c->text));
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    notes.push_back({c->date.year, c->date.month, c->date.day, c->flags, std::string(text)});
  }
  return notes;
}
