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

// Follows the links from name to the file they end at (which need not
// exist). 0 or the errno (ELOOP after too many links).
int resolve_links(const std::string& name, std::string& resolved) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = path;
      return 0;
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= link.size()) return ENAMETOOLONG;  // changed meanwhile
    link.resize(static_cast<size_t>(n));
    path = link[0] == '/' ? link : dir_prefix(path) + link;
  }
  return ELOOP;
}

// The temporary names of a target: a dot, the target's name (cut short so
// that the whole fits the file system's limit), a dot and one digit of a
// fixed few. A fixed set of names lets a run find the files of killed runs
// by trying each name, at a cost that does not grow with the directory;
// reading the directory would cost a batch in one folder the square of its
// size. More runs at once on one target than there are names fail.
constexpr int TEMP_NAMES = 8;
constexpr size_t SUFFIX_SIZE = 2;  // ".0"

std::string temp_stem(const std::string& target, const std::string& dir) {
  long name_max = pathconf(dir.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  std::string base = base_of(target);
  const size_t room = static_cast<size_t>(name_max) - 1 - SUFFIX_SIZE;
  if (base.size() > room) base.resize(room);
  return "." + base + ".";
}

std::string temp_name(const std::string& target, const std::string& stem, int k) {
  return dir_prefix(target) + stem + static_cast<char>('0' + k);
}

// Removes the temporary files of earlier runs on this target whose writer is
// gone: a file that this run can lock is no longer written by anyone.
void remove_stale(const std::string& target, const std::string& stem) {
  constexpr int FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  for (int k = 0; k < TEMP_NAMES; ++k) {
    const std::string path = temp_name(target, stem, k);
    int fd = open(path.c_str(), O_RDONLY | FLAGS);
    // The file has the target's mode, which may let its owner write only.
    if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_WRONLY | FLAGS);
    if (fd < 0) continue;
    struct stat by_fd, by_name;
    // Still the same file under that name once locked: never a new run's.
    if (fstat(fd, &by_fd) == 0 && S_ISREG(by_fd.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        stat(path.c_str(), &by_name) == 0 && by_name.st_ino == by_fd.st_ino &&
        by_name.st_dev == by_fd.st_dev) {
      unlink(path.c_str());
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
// opened without blocking and at once closed again. A name that is not
// followed through its links may be a link, which the new file replaces.
// 0 when it may be replaced (or does not exist), with its mode and owner in
// st and exists set for a regular file.
int check_target(const std::string& target, bool follow_links, struct stat& st, bool& exists) {
  exists = false;
  if ((follow_links ? stat(target.c_str(), &st) : lstat(target.c_str(), &st)) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!follow_links && S_ISLNK(st.st_mode)) return 0;
  if (!S_ISREG(st.st_mode)) return REPLACE_NOT_REGULAR;
  if (follow_links) {
    const int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    const std::string path = temp_name(r.target, stem, k);
    const int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST) return errno;
      ++k;
      continue;
    }
    const int slot = hold(path);
    struct stat by_fd, by_name;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK || errno == EINVAL;
    if (locked && fstat(fd, &by_fd) == 0 && stat(path.c_str(), &by_name) == 0 &&
        by_fd.st_ino == by_name.st_ino && by_fd.st_dev == by_name.st_dev) {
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
  r.target = name;
  if (follow_links) {
    if (const int error = resolve_links(name, r.target); error != 0) {
      r.refused = name;
      return error;
    }
  }
  struct stat st {};
  bool exists = false;
  if (const int error = check_target(r.target, follow_links, st, exists); error != 0) {
    r.refused = name;
    return error;
  }
  r.target_dir = dir_of(r.target);
  r.temp_dir = r.target_dir;
  const std::string stem = temp_stem(r.target, r.target_dir);
  remove_stale(r.target, stem);
  if (const int error = create_temp(r, stem); error != 0) {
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

int replace_finish(Replacement& r, FILE* f, int error) {
  if (error == 0 && (std::fflush(f) != 0 || std::ferror(f))) error = errno != 0 ? errno : EIO;
  if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0) error = replace_sync(r);
  return error;
}

namespace {

// The directory entry of the placed file is made durable as well. A file
// system that cannot sync a directory has nothing to make durable there.
void sync_directory(const std::string& dir) {
  if (dir.empty()) return;
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The previous file, opened and locked before it is exchanged under the
// temporary name, where another run would otherwise take it for a killed
// run's file and reuse the name. -1 when there is none to lock.
int lock_previous(const std::string& target) {
  constexpr int FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = open(target.c_str(), O_RDONLY | FLAGS);
  if (fd < 0 && errno == EACCES) fd = open(target.c_str(), O_WRONLY | FLAGS);
  if (fd >= 0) (void)flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

}  // namespace

int replace_place(Replacement& r) {
  if (r.fd < 0) return EBADF;
  bool exchanged = false;
  const int previous = r.exchange ? lock_previous(r.target) : -1;
  if (r.exchange && io_exchange(r.temp.c_str(), r.target.c_str()) == 0) {
    exchanged = true;
  } else if (r.exchange && errno != ENOENT && errno != EINVAL && errno != ENOSYS &&
             errno != EOPNOTSUPP) {
    const int error = errno;
    if (previous >= 0) close(previous);
    return error;
  } else if (io_rename(r.temp.c_str(), r.target.c_str()) != 0) {
    const int error = errno;
    if (previous >= 0) close(previous);
    return error;
  }
  close(r.fd);
  r.fd = -1;
  // The temporary name now holds the previous file, if any, removed while it
  // is still locked.
  if (exchanged && io_remove(r.temp.c_str()) != 0 && errno != ENOENT) {
    r.left_over = true;
    r.left_over_error = errno;
  }
  if (previous >= 0) close(previous);
  release(r.slot);
  sync_directory(r.target_dir);
  if (r.temp_dir != r.target_dir) sync_directory(r.temp_dir);
  return 0;
}

int replace_place_keeping(Replacement& r) {
  if (r.fd < 0) return EBADF;
  const int previous = lock_previous(r.target);
  bool exchanged = false;
  if (io_exchange(r.temp.c_str(), r.target.c_str()) == 0) {
    exchanged = true;
  } else if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    const int error = errno;
    if (previous >= 0) close(previous);
    return error;
  } else if (io_rename(r.temp.c_str(), r.target.c_str()) != 0) {
    const int error = errno;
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
  sync_directory(r.target_dir);
  if (r.temp_dir != r.target_dir) sync_directory(r.temp_dir);
  return 0;
}

void replace_keep_end(Replacement& r) {
  if (r.keeping != KEEPING_PREVIOUS) return;
  // Removed while still locked; should that fail, the exit handler tries again.
  if (io_remove(r.temp.c_str()) == 0 || errno == ENOENT) release(r.slot);
  if (r.kept >= 0) close(r.kept);
  r.kept = -1;
  r.keeping = KEEPING_NOTHING;
  sync_directory(r.temp_dir);
}

int replace_undo(Replacement& r) {
  switch (r.keeping) {
    case KEEPING_PREVIOUS:
      if (io_exchange(r.temp.c_str(), r.target.c_str()) != 0) return errno;
      // The temporary name holds the placed file now: removed as any other.
      replace_keep_end(r);
      break;
    case KEEPING_NONE_NEW:
      if (io_remove(r.target.c_str()) != 0) return errno;
      break;
    case KEEPING_NONE_LOST:
      return ENOENT;
    default:
      return EBADF;
  }
  r.keeping = KEEPING_NOTHING;
  sync_directory(r.target_dir);
  return 0;
}

void replace_abort(Replacement& r) {
  replace_keep_end(r);
  if (r.fd < 0) return;
  // Removed while still locked: another run may take the name once it is free.
  if (io_remove(r.temp.c_str()) == 0 || errno == ENOENT) release(r.slot);
  close(r.fd);
  r.fd = -1;
}

Replacement::~Replacement() { replace_abort(*this); }

const char* replace_reason(int error) {
  return error == REPLACE_NOT_REGULAR ? "not a regular file" : std::strerror(error);
}
