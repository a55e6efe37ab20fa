// The bottom-line message window, the out-of-memory stop and the fatal exit.
#include "msg/message_line.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "msg/catalogue.h"
#include "msg/home.h"
#include "msg/numbers.h"
#include "port/process.h"
#include "port/terminal.h"

const char* const program_version = "1.06a";

namespace {

constexpr size_t ML_MAX_CHARS = 80;
constexpr int ML_ATTRIBUTE = 0x78;        // dark grey on light grey
constexpr int ML_ATTRIBUTE_BLINK = 0xF8;  // the same, blinking

bool use_terminal = true;

// The message as it is shown: formatted, and cut after the 80th character.
std::string ml_text(int16_t number, MsgArgs args) {
  std::string text = msg_format(msg_get(number), args);
  if (text.size() > ML_MAX_CHARS) text.resize(ML_MAX_CHARS);
  return text;
}

// Without a terminal the message goes to stderr; a line break or control
// byte from an argument must not split it or reach a terminal behind stderr.
void ml_to_stderr(std::string text) {
  for (char& c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  text += '\n';
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void ml_show(const std::string& text) {
  size_t shown = std::min(text.size(), static_cast<size_t>(std::max(term_line_width(), 0)));
  for (size_t i = 0; i < shown; ++i) term_putc(static_cast<int>(i), text[i]);
}

}  // namespace

int msg_line(int16_t number, int flags, MsgArgs args) {
  int attribute = (flags & ML_BLINK) ? ML_ATTRIBUTE_BLINK : ML_ATTRIBUTE;
  // The text comes first: a missing catalogue then stops the run before
  // anything is drawn, and the text is at hand for stderr.
  std::string text = ml_text(number, args);
  if (!use_terminal || !term_open_line(attribute)) {
    ml_to_stderr(std::move(text));
    return 0;
  }
  ml_show(text);
  if (flags & ML_BEEP) beep(100, 15);
  term_flush_keys();  // a key typed before the message must not dismiss it
  if (!(flags & ML_NOWAIT)) term_wait_dismiss();
  term_close_line();
  return 1;
}

void msg_line_use_terminal(bool use) { use_terminal = use; }

namespace {

// Message 300 without the heap, for when even its short text cannot be
// built: the version goes in place of the text's "%s", byte by byte.
void out_of_memory_to_stderr() {
  const char* text = msg_get(MSG_OUT_OF_MEMORY);  // the catalogue is open by now
  char line[ML_MAX_CHARS + 2];
  size_t n = 0;
  bool version_done = false;
  for (const char* p = text; *p && n < ML_MAX_CHARS; ++p) {
    if (!version_done && p[0] == '%' && p[1] == 's') {
      for (const char* v = program_version; *v && n < ML_MAX_CHARS; ++v) line[n++] = *v;
      version_done = true;
      ++p;
    } else {
      unsigned char u = static_cast<unsigned char>(*p);
      line[n++] = (u < 0x20 || u == 0x7F) ? ' ' : *p;
    }
  }
  line[n++] = '\n';
  line[n] = '\0';
  std::fputs(line, stderr);
}

}  // namespace

void out_of_memory() {
  try {
    msg_line(MSG_OUT_OF_MEMORY, ML_BEEP | ML_BLINK, {program_version});
  } catch (const std::bad_alloc&) {
    out_of_memory_to_stderr();
  }
  fatal_exit(1);
}

namespace {

char exit_prefix[256];

}  // namespace

void fatal_exit_prefix(const char* prefix) {
  std::snprintf(exit_prefix, sizeof exit_prefix, "%s", prefix);
}

void fatal_exit(int16_t status) {
  term_shutdown();
  delete[] home_dir;
  home_dir = nullptr;
  if (status == 0) {
    std::printf("%sExit KV %s...\n", exit_prefix, program_version);
  } else {
    std::printf("%sExit KV %s [%d]...\n", exit_prefix, program_version,
                static_cast<int>(status));
  }
  // Every stop through here comes before a file is complete, and an
  // incomplete one is never left under its own name.
  std::printf("%sStopped; no file was changed.\n", exit_prefix);
  std::fflush(stdout);
  process_exit(status);
}

// A terminal bell has no pitch or length, so hz and hundredths are not
// honoured; the bell is the nearest a terminal comes to the speaker's tone.
void beep(uint16_t hz, uint32_t hundredths) {
  (void)hz;
  (void)hundredths;
  term_bell();
}
