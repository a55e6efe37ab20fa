#include "port/replace.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "port/file_io.h"

namespace {

// --- The cleanup table: the temporary files that exist now, removed by an
// exit or by a signal that ends the process. Written only with the signals
// blocked; read by the handler.

constexpr int SLOT_COUNT = 4;
constexpr size_t SLOT_PATH_SIZE = PATH_MAX;

volatile sig_atomic_t slot_used[SLOT_COUNT];
char slot_path[SLOT_COUNT][SLOT_PATH_SIZE];

// The signals whose default action ends the process: the ones a user or the
// system sends, and the crash signals.
constexpr int ENDING_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE,   SIGQUIT, SIGALRM, SIGXCPU,
                                  SIGXFSZ, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGSEGV, SIGBUS,
                                  SIGABRT, SIGFPE,  SIGILL,  SIGTRAP,   SIGSYS};
constexpr int SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0];
struct sigaction previous_actions[SIGNAL_COUNT];
bool handlers_set = false;

void remove_all() {
  for (int i = 0; i < SLOT_COUNT; ++i) {
    if (slot_used[i]) unlink(slot_path[i]);
    slot_used[i] = 0;
  }
}

// The temporary files go, then the signal takes its former course.
void on_ending_signal(int sig) {
  const int saved_errno = errno;
  remove_all();
  for (int i = 0; i < SIGNAL_COUNT; ++i) {
    if (ENDING_SIGNALS[i] == sig) sigaction(sig, &previous_actions[i], nullptr);
  }
  raise(sig);  // delivered once this handler returns
  errno = saved_errno;
}

void set_handlers() {
  if (handlers_set) return;
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigfillset(&action.sa_mask);
  for (int i = 0; i < SIGNAL_COUNT; ++i) {
    sigaction(ENDING_SIGNALS[i], nullptr, &previous_actions[i]);
    // An ignored signal (nohup's SIGHUP, a background job's SIGINT) stays ignored.
    if (previous_actions[i].sa_handler != SIG_IGN) sigaction(ENDING_SIGNALS[i], &action, nullptr);
  }
  handlers_set = true;
}

void restore_handlers() {
  for (int i = 0; i < SLOT_COUNT; ++i) {
    if (slot_used[i]) return;
  }
  if (!handlers_set) return;
  for (int i = 0; i < SIGNAL_COUNT; ++i) {
    if (previous_actions[i].sa_handler != SIG_IGN) {
      sigaction(ENDING_SIGNALS[i], &previous_actions[i], nullptr);
    }
  }
  handlers_set = false;
}

// Runs f with every signal blocked, so the handler never sees half an entry.
template <typename F>
void with_signals_blocked(F f) {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  f();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// A slot for path, or -1 when the table is full or the path too long (the
// file is then only removed on the ordinary paths).
int hold(const std::string& path) {
  static bool at_exit = false;
  if (!at_exit) {
    std::atexit(remove_all);
    at_exit = true;
  }
  if (path.size() >= SLOT_PATH_SIZE) return -1;
  int slot = -1;
  with_signals_blocked([&] {
    for (int i = 0; i < SLOT_COUNT && slot < 0; ++i) {
      if (!slot_used[i]) slot = i;
    }
    if (slot < 0) return;
    std::memcpy(slot_path[slot], path.c_str(), path.size() + 1);
    slot_used[slot] = 1;
    set_handlers();
  });
  return slot;
}

void release(int& slot) {
  if (slot < 0) return;
  with_signals_blocked([&] {
    slot_used[slot] = 0;
    restore_handlers();
  });
  slot = -1;
}

// --- Names.

std::string dir_prefix(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The directory as a name to open and to report: "." for the current one.
std::string dir_of(const std::string& path) {
  const std::string prefix = dir_prefix(path);
  if (prefix.empty()) return ".";
  return prefix.size() == 1 ? prefix : prefix.substr(0, prefix.size() - 1);
}

// --- Directories held open.

constexpr int DIR_FLAGS = O_DIRECTORY | O_CLOEXEC;

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A directory opened for syncing where it may be read, else only as a place
// to take names in (a folder of mode 0300 still takes new files). -1, errno
// set, when it cannot be reached.
int open_dir(int at, const char* dir) {
  const int fd = openat(at, dir, O_RDONLY | DIR_FLAGS);
  if (fd >= 0 || errno != EACCES) return fd;
  return openat(at, dir, O_PATH | DIR_FLAGS);
}

// The last component of path: a pointer into it, so that placing allocates
// nothing.
const char* base_in(const std::string& path) {
  const size_t slash = path.rfind('/');
  return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// Whether the kernel's protected-symlinks rule lets this run follow the link
// st that lies in the directory dir: always, outside a sticky,
// world-writable folder; inside one, only a link of the user's own or of the
// folder's owner.
bool may_follow(int dir, const struct stat& link) {
  struct stat folder;
  if (fstat(dir, &folder) != 0) return false;
  constexpr mode_t SHARED = S_ISVTX | S_IWOTH;
  if ((folder.st_mode & SHARED) != SHARED) return true;
  return link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// As the kernel counts them: more links than this on one way is a loop.
constexpr int MAX_LINKS = 40;

// Opens the folder path (from the folder at, or from the root), one
// component at a time, following each link on the way as may_follow allows;
// "" is at itself. The folder as an O_PATH fd, or -1 with error set: an
// errno, ELOOP after too many links, or REPLACE_SHARED_LINK.
int walk_folder(int at, const std::string& path, int& links, int& error) {
  const bool from_root = !path.empty() && path[0] == '/';
  int dir = openat(from_root ? AT_FDCWD : at, from_root ? "/" : ".", O_PATH | DIR_FLAGS);
  if (dir < 0) error = errno;
  for (size_t i = 0; dir >= 0 && i < path.size();) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    struct stat st;
    int next = -1;
    if (fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      next = openat(dir, part.c_str(), O_PATH | O_NOFOLLOW | DIR_FLAGS);
      if (next < 0) error = errno;
    } else if (++links > MAX_LINKS) {
      error = ELOOP;
    } else if (!may_follow(dir, st)) {
      error = REPLACE_SHARED_LINK;
    } else {
      std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
      const ssize_t n = readlinkat(dir, part.c_str(), link.data(), link.size());
      if (n < 0) {
        error = errno;
      } else if (static_cast<size_t>(n) >= link.size()) {
        error = ENAMETOOLONG;  // changed meanwhile
      } else {
        link.resize(static_cast<size_t>(n));
        next = walk_folder(dir, link, links, error);
      }
    }
    close(dir);
    dir = next;
  }
  return dir;
}

// Follows the links from name to the file they end at (which need not
// exist), each only as may_follow allows, in the folders on the way as well;
// with follow_links unset, the last one of name is not followed. resolved
// is that file's name and dir its folder, held open from here on. 0 or the
// error: an errno (ELOOP after too many links) or REPLACE_SHARED_LINK; when
// a folder cannot be reached, dir is -1 and resolved the name in it.
int resolve_links(const std::string& name, bool follow_links, std::string& resolved, int& dir) {
  std::string path = name;
  int links = 0;
  int error = 0;
  dir = walk_folder(AT_FDCWD, dir_prefix(path), links, error);
  while (dir >= 0) {
    const char* base = base_in(path);
    struct stat st;
    if (!follow_links || *base == '\0' || fstatat(dir, base, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode)) {
      resolved = path;
      return 0;
    }
    if (++links > MAX_LINKS) return ELOOP;
    if (!may_follow(dir, st)) return REPLACE_SHARED_LINK;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = readlinkat(dir, base, link.data(), link.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= link.size()) return ENAMETOOLONG;  // changed meanwhile
    link.resize(static_cast<size_t>(n));
    // The next folder is reached from the one the link lies in, not by name again.
    const int next = walk_folder(dir, dir_prefix(link), links, error);
    close(dir);
    dir = next;
    path = link[0] == '/' ? link : dir_prefix(path) + link;
  }
  resolved = path;
  return error;
}

// The temporary names of a target: a dot, the target's name (cut short so
// that the whole fits the file system's limit), a dot and one digit of a
// fixed few. A fixed set of names lets a run find the files of killed runs
// by trying each name, at a cost that does not grow with the directory;
// reading the directory would cost a batch in one folder the square of its
// size. More runs at once on one target than there are names fail.
constexpr int TEMP_NAMES = 8;
constexpr size_t SUFFIX_SIZE = 2;  // ".0"

std::string temp_stem(const std::string& target, int dir) {
  long name_max = fpathconf(dir, _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  std::string base = base_of(target);
  const size_t room = static_cast<size_t>(name_max) - 1 - SUFFIX_SIZE;
  if (base.size() > room) base.resize(room);
  return "." + base + ".";
}

// The k-th temporary name, in the target's directory.
std::string temp_base(const std::string& stem, int k) { return stem + static_cast<char>('0' + k); }

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// Removes the temporary files of earlier runs on this target whose writer is
// gone: a file that this run can lock is no longer written by anyone.
void remove_stale(int dir, const std::string& stem) {
  constexpr int FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  for (int k = 0; k < TEMP_NAMES; ++k) {
    const std::string name = temp_base(stem, k);
    int fd = openat(dir, name.c_str(), O_RDONLY | FLAGS);
    // The file has the target's mode, which may let its owner write only.
    if (fd < 0 && errno == EACCES) fd = openat(dir, name.c_str(), O_WRONLY | FLAGS);
    if (fd < 0) continue;
    struct stat by_fd, by_name;
    // Still the same file under that name once locked: never a new run's.
    if (fstat(fd, &by_fd) == 0 && S_ISREG(by_fd.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dir, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(by_name, by_fd)) {
      unlinkat(dir, name.c_str(), 0);
    }
    close(fd);
  }
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// An existing target must be a regular file that this run may write; it is
// opened without blocking and at once closed again. Its links have been
// followed already; a name that is not followed through its links may be a
// link, which the new file replaces. 0 when it may be replaced (or does not
// exist), with its mode and owner in st and exists set for a regular file.
int check_target(int dir, const std::string& target, bool follow_links, struct stat& st,
                 bool& exists) {
  exists = false;
  // A name ending in '/' is the directory itself; no name at all is no file.
  const char* base = base_in(target);
  if (target.empty()) return 0;
  if (fstatat(dir, base, &st, AT_SYMLINK_NOFOLLOW | (*base == '\0' ? AT_EMPTY_PATH : 0)) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISLNK(st.st_mode)) return follow_links ? ELOOP : 0;  // a link swapped in meanwhile
  if (!S_ISREG(st.st_mode)) return REPLACE_NOT_REGULAR;
  if (follow_links) {
    const int probe = openat(dir, base, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (probe < 0) return errno;
    close(probe);
  }
  exists = true;
  return 0;
}

// Creates and locks the temporary file under the first free name; a name is
// taken anew should another run's cleanup have removed the new file before
// the lock was held. EEXIST when every name is in use.
int create_temp(Replacement& r, const std::string& stem) {
  int k = 0;
  for (int attempt = 0; attempt < 100 && k < TEMP_NAMES; ++attempt) {
    // Both names made first: nothing may fail for want of memory once the file exists.
    const std::string name = temp_base(stem, k);
    const std::string path = dir_prefix(r.target) + name;
    // Made and entered in the cleanup table with the signals held back, so
    // that a signal never meets a file of this run that it would not remove.
    int fd = -1;
    int error = 0;
    int slot = -1;
    with_signals_blocked([&] {
      fd = openat(r.dir_fd, name.c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
      error = errno;
      if (fd >= 0) slot = hold(path);
    });
    if (fd < 0) {
      if (error != EEXIST) return error;
      ++k;
      continue;
    }
    struct stat by_fd, by_name;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK || errno == EINVAL;
    if (locked && fstat(fd, &by_fd) == 0 &&
        fstatat(r.dir_fd, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(by_fd, by_name)) {
      r.temp = path;
      r.fd = fd;
      r.slot = slot;
      return 0;
    }
    close(fd);
    int unused = slot;
    release(unused);
  }
  return EEXIST;
}

}  // namespace

int replace_begin(Replacement& r, const std::string& name, bool follow_links) {
  replace_abort(r);
  r.keeping = KEEPING_NOTHING;
  r.refused.clear();
  r.left_over = false;
  r.left_over_error = 0;
  r.links_followed = follow_links;
  r.target = name;
  int dir = -1;
  if (const int error = resolve_links(name, follow_links, r.target, dir); error != 0) {
    // A folder that is not there takes no new file; any other failure is the name's.
    r.refused = error == ENOENT && dir < 0 ? dir_of(r.target) : name;
    close_fd(dir);
    r.target = name;
    return error;
  }
  // Reopened for syncing, where the folder may be read.
  r.dir_fd = openat(dir, ".", O_RDONLY | DIR_FLAGS);
  if (r.dir_fd < 0) {
    r.dir_fd = dir;
  } else {
    close(dir);
  }
  struct stat st {};
  bool exists = false;
  if (const int error = check_target(r.dir_fd, r.target, follow_links, st, exists); error != 0) {
    close_fd(r.dir_fd);
    r.refused = name;
    return error;
  }
  r.target_dir = dir_of(r.target);
  r.temp_dir = r.target_dir;
  const std::string stem = temp_stem(r.target, r.dir_fd);
  remove_stale(r.dir_fd, stem);
  if (const int error = create_temp(r, stem); error != 0) {
    close_fd(r.dir_fd);
    r.refused = r.target_dir;
    return error;
  }
  if (exists) {
    fchmod(r.fd, st.st_mode & 07777);
    // Kept where allowed (the group at least); an ordinary user keeps his own.
    if (fchown(r.fd, st.st_uid, st.st_gid) != 0)
      (void)!fchown(r.fd, static_cast<uid_t>(-1), st.st_gid);
  } else {
    fchmod(r.fd, new_file_mode());
  }
  return 0;
}

FILE* replace_stream(Replacement& r) {
  const int fd = dup(r.fd);
  if (fd < 0) return nullptr;
  FILE* f = io_open_write(fd);
  if (f == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return f;
}

int replace_fill_from(Replacement& r, const std::string& source) {
  const int in = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st;
  if (fstat(in, &st) == 0) fchmod(r.fd, st.st_mode & 07777);
  int error = 0;
  FILE* out = replace_stream(r);
  if (out == nullptr) error = errno != 0 ? errno : ENOMEM;
  char buffer[1 << 16];
  while (out != nullptr && error == 0) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) error = errno;
    } else if (std::fwrite(buffer, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      error = errno != 0 ? errno : EIO;
    }
  }
  close(in);
  if (out != nullptr) {
    if (error == 0 && std::fflush(out) != 0) error = errno != 0 ? errno : EIO;
    if (std::fclose(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  }
  return error;
}

int replace_sync(Replacement& r) { return io_sync(r.fd) == 0 ? 0 : errno; }

int replace_read_back(Replacement& r, std::string_view expected) {
  char buffer[1 << 16];
  size_t at = 0;
  for (;;) {
    const ssize_t n = pread(r.fd, buffer, sizeof buffer, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    const auto got = static_cast<size_t>(n);
    if (at + got > expected.size() || std::memcmp(buffer, expected.data() + at, got) != 0) return EIO;
    at += got;
  }
  return at == expected.size() ? 0 : EIO;
}

int replace_finish(Replacement& r, FILE* f, int error) {
  if (error == 0 && (std::fflush(f) != 0 || std::ferror(f))) error = errno != 0 ? errno : EIO;
  if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0) error = replace_sync(r);
  return error;
}

namespace {

// The directory entry of the placed file is made durable as well. A file
// system that cannot sync a directory (or a folder this run may not read)
// has nothing to make durable there.
void sync_directory(int dir) {
  if (dir >= 0) fsync(dir);
}

// The previous file, opened and locked before it is exchanged under the
// temporary name, where another run would otherwise take it for a killed
// run's file and reuse the name. -1 when there is none to lock.
int lock_previous(int dir, const char* target) {
  constexpr int FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = openat(dir, target, O_RDONLY | FLAGS);
  if (fd < 0 && errno == EACCES) fd = openat(dir, target, O_WRONLY | FLAGS);
  if (fd >= 0) (void)flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

// Exchanges or renames the temporary file onto the target; 0 or the errno.
// A target reached through links must still be no link: one swapped in
// since is neither followed nor replaced.
int put(Replacement& r, int target_dir, const char* target) {
  struct stat st;
  if (r.links_followed && fstatat(target_dir, target, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    return ELOOP;
  }
  const char* temp = base_in(r.temp);
  const int previous = r.exchange ? lock_previous(target_dir, target) : -1;
  int error = 0;
  if (r.exchange && io_exchange(r.dir_fd, temp, target_dir, target) == 0) {
    // The temporary name now holds the previous file, if any, removed while
    // it is still locked.
    if (io_remove(r.dir_fd, temp) != 0 && errno != ENOENT) {
      r.left_over = true;
      r.left_over_error = errno;
    }
  } else if (r.exchange && errno != ENOENT && errno != EINVAL && errno != ENOSYS &&
             errno != EOPNOTSUPP) {
    error = errno;
  } else if (io_rename(r.dir_fd, temp, target_dir, target) != 0) {
    error = errno;
  }
  if (previous >= 0) close(previous);
  return error;
}

}  // namespace

int replace_place(Replacement& r) {
  if (r.fd < 0) return EBADF;
  // A caller that pointed the target elsewhere has its folder opened now.
  const bool elsewhere = r.target_dir != r.temp_dir;
  const int target_dir = elsewhere ? open_dir(AT_FDCWD, r.target_dir.c_str()) : r.dir_fd;
  if (target_dir < 0) return errno;
  if (const int error = put(r, target_dir, base_in(r.target)); error != 0) {
    if (elsewhere) close(target_dir);
    return error;
  }
  close(r.fd);
  r.fd = -1;
  release(r.slot);
  sync_directory(target_dir);
  if (elsewhere) {
    sync_directory(r.dir_fd);
    close(target_dir);
  }
  close_fd(r.dir_fd);
  return 0;
}

int replace_place_keeping(Replacement& r) {
  if (r.fd < 0) return EBADF;
  // The previous file is kept beside the temporary one, in the held folder.
  if (r.target_dir != r.temp_dir) return EXDEV;
  const char* target = base_in(r.target);
  const char* temp = base_in(r.temp);
  struct stat st;
  if (r.links_followed && fstatat(r.dir_fd, target, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    return ELOOP;
  }
  const int previous = lock_previous(r.dir_fd, target);
  bool exchanged = false;
  int error = 0;
  if (io_exchange(r.dir_fd, temp, r.dir_fd, target) == 0) {
    exchanged = true;
  } else if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    error = errno;
  } else if (io_rename(r.dir_fd, temp, r.dir_fd, target) != 0) {
    error = errno;
  }
  if (error != 0) {
    if (previous >= 0) close(previous);
    return error;
  }
  close(r.fd);
  r.fd = -1;
  if (exchanged) {
    // The temporary name, still in the cleanup table, now holds the previous file.
    r.keeping = KEEPING_PREVIOUS;
    r.kept = previous;
  } else {
    // Nothing is left under the temporary name; a previous file is gone.
    r.keeping = previous >= 0 ? KEEPING_NONE_LOST : KEEPING_NONE_NEW;
    if (previous >= 0) close(previous);
    release(r.slot);
  }
  sync_directory(r.dir_fd);
  return 0;
}

void replace_keep_end(Replacement& r) {
  if (r.keeping == KEEPING_NOTHING) return;
  if (r.keeping == KEEPING_PREVIOUS) {
    // Removed while still locked; should that fail, the exit handler tries again.
    if (io_remove(r.dir_fd, base_in(r.temp)) == 0 || errno == ENOENT) release(r.slot);
    if (r.kept >= 0) close(r.kept);
    r.kept = -1;
    sync_directory(r.dir_fd);
  }
  r.keeping = KEEPING_NOTHING;
  close_fd(r.dir_fd);
}

int replace_undo(Replacement& r) {
  switch (r.keeping) {
    case KEEPING_PREVIOUS:
      if (io_exchange(r.dir_fd, base_in(r.temp), r.dir_fd, base_in(r.target)) != 0) return errno;
      // The temporary name holds the placed file now: removed as any other.
      replace_keep_end(r);
      return 0;
    case KEEPING_NONE_NEW:
      if (io_remove(r.dir_fd, base_in(r.target)) != 0) return errno;
      break;
    case KEEPING_NONE_LOST:
      return ENOENT;
    default:
      return EBADF;
  }
  sync_directory(r.dir_fd);
  r.keeping = KEEPING_NOTHING;
  close_fd(r.dir_fd);
  return 0;
}

int replace_place_with_backup(Replacement& temp, Replacement& staged, bool& backup_failed) {
  backup_failed = false;
  if (staged.fd < 0) return replace_place(temp);
  if (const int error = replace_place_keeping(staged); error != 0) {
    backup_failed = true;
    return error;
  }
  const int error = replace_place(temp);
  if (error == 0) {
    replace_keep_end(staged);
    return 0;
  }
  replace_undo(staged);
  return error;
}

void replace_abort(Replacement& r) {
  replace_keep_end(r);
  if (r.fd >= 0) {
    // Removed while still locked: another run may take the name once it is free.
    if (io_remove(r.dir_fd, base_in(r.temp)) == 0 || errno == ENOENT) release(r.slot);
    close(r.fd);
    r.fd = -1;
  }
  close_fd(r.dir_fd);
}

Replacement::~Replacement() { replace_abort(*this); }

const char* replace_reason(int error) {
  if (error == REPLACE_NOT_REGULAR) return "not a regular file";
  if (error == REPLACE_SHARED_LINK) return "a link in a shared folder that belongs to another user";
  return std::strerror(error);
}
