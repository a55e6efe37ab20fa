/*
 * Replaces the global operator new and delete so that a chosen allocation fails, and gives file
 * code the same decision through fault_io_should_fail(). Both ways lead to should_fail(), which
 * reads the environment on its first call, counts the request and compares the count with the
 * target. The counters are plain globals shared by the whole process, so a run is repeatable only
 * when its requests come in the same order.
 */
#include "tests/port/faults.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct Injector {
  long target = 0;  // 0: never
  bool from = false;
  long count = 0;
};

// Constant-initialized, so these are usable by allocations made before main().
Injector allocations;
Injector operations;
long stop_at = 0;  // the file operation before which the process stops itself
bool hit = false;
bool started = false;

// Uses a stack buffer and bare system calls, so that writing the report adds nothing to the
// counts.
void report() {
  const char* path = std::getenv("RI2VOD_FAULT_REPORT");
  if (path == nullptr) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  char buf[128];
  int n = std::snprintf(buf, sizeof buf, "allocations %ld\nio %ld\nhit %d\n", allocations.count,
                        operations.count, hit ? 1 : 0);
  if (n > 0) (void)!write(fd, buf, static_cast<size_t>(n));
  close(fd);
}

void read_injector(Injector& injector, const char* name, const char* mode_name) {
  const char* k = std::getenv(name);
  // Text that is not a number gives 0, which injects nothing.
  if (k != nullptr) injector.target = std::atol(k);
  const char* mode = std::getenv(mode_name);
  injector.from = mode != nullptr && std::strcmp(mode, "from") == 0;
}

void start() {
  if (started) return;
  // Set first, so that an allocation made during the setup below would not enter it again.
  started = true;
  read_injector(allocations, "RI2VOD_FAIL_ALLOC", "RI2VOD_FAIL_ALLOC_MODE");
  read_injector(operations, "RI2VOD_FAIL_IO", "RI2VOD_FAIL_IO_MODE");
  if (const char* k = std::getenv("RI2VOD_STOP_IO")) stop_at = std::atol(k);
  // Runs on a normal exit only; a process ended by a signal or _exit() leaves no report.
  std::atexit(report);
}

bool should_fail(Injector& injector) {
  start();
  // Counted before the comparison, so the first request is number 1. With target 3, the default
  // mode fails request 3 alone, "from" fails 3, 4, 5 and so on.
  ++injector.count;
  bool fail = injector.target > 0 && (injector.from ? injector.count >= injector.target
                                                    : injector.count == injector.target);
  if (fail) hit = true;
  return fail;
}

void* allocate(std::size_t size) {
  if (should_fail(allocations)) return nullptr;
  // malloc(0) may return null, which the callers would take for a failure.
  return std::malloc(size ? size : 1);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  if (should_fail(allocations)) return nullptr;
  // Size 100 with alignment 64 becomes 163 / 64 * 64 = 128; size 0 becomes 64.
  const auto a = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  return std::aligned_alloc(a, ((size ? size : 1) + a - 1) / a * a);
}

}  // namespace

bool fault_io_should_fail() {
  // Decided before the stop, so the count includes this operation, which the caller has yet to
  // perform.
  const bool fail = should_fail(operations);
  // Stopped here, the run can be sent a signal at a known point.
  if (stop_at > 0 && operations.count == stop_at) raise(SIGSTOP);
  return fail;
}

// Every allocation of the program's own code goes through these.
void* operator new(std::size_t size) {
  void* p = allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
// Forwards to the single-object form, so an array counts once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
// free() takes memory from both malloc and aligned_alloc, so each delete form can use it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, a);
}
void* operator new(std::size_t size, std::align_val_t a) {
  void* p = allocate_aligned(size, a);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
