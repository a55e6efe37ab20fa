#include "bindb/binary_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bindb/framing.h"
#include "bindb/sections.h"
#include "msg/message_line.h"
#include "port/file_io.h"
#include "port/process.h"

namespace {

// The temporary file of the run, removed if a signal stops the run midway.
volatile sig_atomic_t have_temp = 0;
char temp_for_signal[4096];

void remove_temp_and_reraise(int sig) {
  if (have_temp) unlink(temp_for_signal);
  signal(sig, SIG_DFL);
  raise(sig);
}

void remove_temp_at_exit() {
  if (have_temp) unlink(temp_for_signal);
}

// Until the file is renamed into place, a signal or an exit through a fatal
// stop removes the temporary file.
void guard_temp(const std::string& temp) {
  static bool registered = false;
  if (!registered) {
    std::atexit(remove_temp_at_exit);
    registered = true;
  }
  if (temp.size() < sizeof temp_for_signal) {
    std::memcpy(temp_for_signal, temp.c_str(), temp.size() + 1);
    have_temp = 1;
  }
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, remove_temp_and_reraise);
}

void release_temp_guard() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
  have_temp = 0;
}

[[noreturn]] void cannot_open(const std::string& path) {
  std::fprintf(stderr, "ri2vod: error opening %s for writing\n", path.c_str());
  process_exit(1);
}

// The mode the new file gets: that of the file it replaces, or the mode an
// ordinary newly created file gets.
mode_t target_mode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string temp_template(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + ".XXXXXX";
}

// Puts the finished file under its name; 0, or the errno of the step that
// failed (the previous file then still in place). A previous file is
// swapped with the new one and then removed: the name never goes missing,
// and some file systems (ext4) would write the new file out to disk before
// a plain rename over the old one, which takes longer than the conversion.
// A plain rename does it where the exchange is not offered or no previous
// file exists.
int put_in_place(const std::string& temp, const std::string& path) {
  if (io_exchange(temp.c_str(), path.c_str()) != 0) {
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    return io_rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
  }
  // The temporary name now holds the previous file. Should it stay, the
  // conversion still succeeded: only a stray file is left, and named.
  if (io_remove(temp.c_str()) != 0) {
    std::fprintf(stderr, "ri2vod: could not remove the previous %s, left as %s: %s\n", path.c_str(),
                 temp.c_str(), std::strerror(errno));
  }
  return 0;
}

int write_failed(const std::string& path, const std::string& temp, int error) {
  std::fprintf(stderr, "ri2vod: error writing %s: %s\n", path.c_str(), std::strerror(error));
  // The temporary file goes; if even that fails, the exit handler tries again.
  if (io_remove(temp.c_str()) != 0) return -1;
  release_temp_guard();
  return -1;
}

}  // namespace

int write_binary_database(const char* name) {
  std::string path = std::string(name) + ".zrb";
  // An existing file that cannot be written (read-only, a directory) is
  // refused as the open of it would be, before any work is done.
  if (access(path.c_str(), F_OK) == 0) {
    int probe = open(path.c_str(), O_WRONLY);
    if (probe < 0) cannot_open(path);
    close(probe);
  }
  std::string temp = temp_template(path);
  int fd = mkstemp(temp.data());
  if (fd < 0) cannot_open(path);
  guard_temp(temp);
  fchmod(fd, target_mode(path));
  std::unique_ptr<FILE, int (*)(FILE*)> file(io_open_write(fd), &std::fclose);
  if (!file) {
    int error = errno;
    close(fd);
    // No memory for the stream is exhausted memory; the exit handler then
    // removes the temporary file.
    if (error == ENOMEM) out_of_memory();
    return write_failed(path, temp, error);
  }
  static char buffer[1 << 18];
  setvbuf(file.get(), buffer, _IOFBF, sizeof buffer);
  write_binary_sections(file.get());
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    int error = errno ? errno : EIO;
    file.reset();
    return write_failed(path, temp, error);
  }
  if (std::fclose(file.release()) != 0) return write_failed(path, temp, errno);
  if (int error = put_in_place(temp, path); error != 0) return write_failed(path, temp, error);
  release_temp_guard();
  return 0;
}

void write_binary_sections(FILE* f) {
  bin_u16(f, binary_revision);
  write_setup_section(f);
  write_personal_section(f);
  write_monitor_section(f);
  write_entry_section(f);
  write_bike_section(f);
  write_trail_section(f);
  write_type_section(f);
  write_rating_section(f);
  write_goal_section(f);
}
