// Replacing a file durably, for every program that writes one. The new
// content goes into a temporary file beside the target, under the first free
// one of eight names ".NAME.0" to ".NAME.7" (NAME cut short where the file
// system would refuse the whole), is synced, and is exchanged or renamed
// into place; the directory is synced after. A symbolic link is written
// through: its target is replaced, the link stays. A link is followed only
// where the kernel's protected-symlinks rule would follow it: one that lies
// in a sticky, world-writable folder (such as /tmp) is followed only when it
// belongs to the user (the effective uid) or to the folder's owner, at every
// link along the way (links to folders included); any other is refused,
// dangling or not. The target's
// directory is held open from the resolution on: the temporary file is made,
// placed and removed relative to it and the directory synced through it, so
// a link swapped in between for the target or for a folder on the way is
// never followed (only the cleanup of an exit or a signal removes the
// temporary file by its name). Until the
// file is in place, an exit or a signal that ends the process removes the
// temporary file (a signal ignored at start stays ignored), and a later run
// on the same name removes those of runs that were killed outright, trying
// the eight names without reading the directory: a run holds a lock on its
// temporary file while it writes, so a live run's file is never taken. The
// writes, the sync, the exchange or rename and the removals go through the
// file layer (port/file_io.h).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Not errnos: the target exists and is neither a regular file, a directory
// nor a link to a regular file; a link on the way lies in a sticky,
// world-writable folder and belongs to neither the user nor the folder's
// owner.
inline constexpr int REPLACE_NOT_REGULAR = -1;
inline constexpr int REPLACE_SHARED_LINK = -2;

// What replace_place_keeping left: nothing yet, the previous file under the
// temporary name, no previous file, or one that a rename took the place of.
inline constexpr int KEEPING_NOTHING = 0;
inline constexpr int KEEPING_PREVIOUS = 1;
inline constexpr int KEEPING_NONE_NEW = 2;
inline constexpr int KEEPING_NONE_LOST = 3;

struct Replacement {
  std::string target;       // the file replaced: the name given, links resolved (a caller
                            // may point it elsewhere, with target_dir, before placing)
  std::string temp;         // the temporary file beside the target
  std::string refused;      // after replace_begin failed: the file or directory that refused
  std::string temp_dir;     // the directories synced once the file is in place, made
  std::string target_dir;   // beforehand: nothing allocates after the file is placed
  int dir_fd = -1;          // temp_dir, held open from the resolution on; target_dir too,
                            // unless a caller pointed the target elsewhere (that folder is
                            // then opened by name when placing)
  bool links_followed = false;  // the target is placed only while it is still no link
  bool left_over = false;   // after replace_place: the previous file stays as temp
  int left_over_error = 0;  // and why
  bool exchange = false;    // put in place by exchange (then the previous file removed), or rename
  int fd = -1;              // the temporary file, locked while this run has it
  int slot = -1;            // its entry in the cleanup table
  int keeping = 0;          // after replace_place_keeping: one of KEEPING_*
  int kept = -1;            // and the previous file kept under temp, locked (or -1)
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();  // replace_abort, unless the file was put in place
};

// Makes the temporary file for replacing name (through its links when
// follow_links is set, as far as the rule above allows). 0, or the error (an
// errno, REPLACE_NOT_REGULAR or REPLACE_SHARED_LINK) with r.refused naming
// the file or directory that refused: a link in a shared folder that is not
// to be followed, an existing target that is not a regular file or cannot
// be opened for writing, or a directory that takes no new file, or EEXIST
// when live runs hold all eight temporary names. Never blocks. The
// temporary file gets the target's mode (a new target's: 0666 less the
// umask).
int replace_begin(Replacement& r, const std::string& name, bool follow_links = true);

// A buffered stream writing the temporary file through the file layer, or
// null (errno set). The caller closes it and checks the close; the file
// stays open (and locked) in r until it is placed.
FILE* replace_stream(Replacement& r);

// Copies the bytes of source into the temporary file and gives it source's
// mode; 0 or the errno of the failure.
int replace_fill_from(Replacement& r, const std::string& source);

// Makes the written bytes durable; 0 or the errno.
int replace_sync(Replacement& r);

// Finishes writing the temporary file through f, a stream of
// replace_stream: flushes it, closes it (always) and syncs the file, each
// step only while error (the first failure of the caller's writes, or 0)
// is still 0. The first error of all, or 0.
int replace_finish(Replacement& r, FILE* f, int error);

// Reads the temporary file back from its start and compares it with
// expected: 0 when they agree, the errno of a failed read, or EIO when the
// file holds other bytes (then nothing may be put in place).
int replace_read_back(Replacement& r, std::string_view expected);

// Puts the temporary file in place of r.target, then syncs the directory.
// 0, or the errno with the previous file untouched (ELOOP when the target
// reached through links has meanwhile become a link itself). With r.exchange, a
// previous file is exchanged with the new one and then removed; should that
// removal fail, r.left_over is set (the previous file is left as r.temp,
// r.left_over_error the reason) and the result is still 0. Allocates
// nothing: a program may rely on not running out of memory after it.
int replace_place(Replacement& r);

// Removes the temporary file (should that fail, the exit handler tries
// again). Nothing when there is none.
void replace_abort(Replacement& r);

// Puts the temporary file in place of r.target as replace_place does, but
// keeps a previous file under r.temp (exchanged, locked, still removed by
// an exit or an ending signal) until replace_keep_end or replace_undo; a
// target that did not exist, or a file system without exchange, leaves
// nothing to keep (r.keeping says which). The target must still be beside
// the temporary file (EXDEV otherwise). 0, or the errno with nothing changed.
// Allocates nothing.
int replace_place_keeping(Replacement& r);

// After replace_place_keeping: the previous file kept under r.temp is
// removed (should that fail, the exit handler tries again). Allocates nothing.
void replace_keep_end(Replacement& r);

// After replace_place_keeping: the target as it was before, the previous
// file exchanged back, or the placed file removed when there was none. 0, or
// the errno (then the placed file stays, and a kept one goes at exit; with
// a rename over a previous file it is gone: ENOENT). Allocates nothing.
int replace_undo(Replacement& r);

// Puts temp in place of its target with staged, a synced copy of the file
// that temp replaces, in place of that file's backup (or temp alone when
// staged holds no file: staged.fd < 0). The backup goes first, the older
// one kept under staged.temp, then temp: so at every moment the previous
// file is the target, or the backup as well. Should temp not go in place,
// the older backup is put back; when not even that works, the backup stays
// the copy of the previous file. 0, or the errno of the failure, with
// backup_failed telling whether it was the backup's (then nothing changed).
int replace_place_with_backup(Replacement& temp, Replacement& staged, bool& backup_failed);

// The text of an error of this module: strerror, "not a regular file" or
// "a link in a shared folder that belongs to another user".
const char* replace_reason(int error);
