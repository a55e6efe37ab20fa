// Message numbers and the arguments each passes, in order. The numbers are
// part of the stored catalogue format (kv.err): do not renumber. A number
// added by this program (marked "own") also needs its text in msg_own_text,
// for catalogues that hold only the original numbers.
#pragma once

inline constexpr int MSG_HEADER = 103;          // step (int), line (int)
inline constexpr int MSG_RATING_BLOCK = 104;    // line (int)
inline constexpr int MSG_RECORD_DROPPED = 117;  // kind (text), line (int)
inline constexpr int MSG_LOG_DROPPED = 120;     // kind (text), line (int)
inline constexpr int MSG_NOTE_DROPPED = 126;    // line (int)
inline constexpr int MSG_SAVE_FAILED = 140;     // own: path (text), reason (text)
inline constexpr int MSG_OUT_OF_MEMORY = 300;   // program version (text)
inline constexpr int MSG_OPEN_FAILED = 303;     // path (text)
inline constexpr int MSG_DAMAGED = 305;         // check number 1-8 (int)
inline constexpr int MSG_VALUE_FORM = 310;      // line (int), 1 (int)
inline constexpr int MSG_UNKNOWN_KEY = 311;     // line (int), section code (int), key (int)
inline constexpr int MSG_RATING_INDEX = 314;    // index (int), entry id (int), line (int)
inline constexpr int MSG_NO_RECORD = 315;       // line (int)
inline constexpr int MSG_NO_HOME_1 = 390;       // none; printed as plain text
inline constexpr int MSG_NO_HOME_2 = 391;       // none; printed as plain text

// Flags word of the message line.
inline constexpr int ML_NOWAIT = 1;
inline constexpr int ML_BEEP = 2;
inline constexpr int ML_BLINK = 4;
