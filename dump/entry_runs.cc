#include "dump/entry_runs.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr unsigned MOST_THREADS = 8;

unsigned threads_for(const ZrbFeed& feed, size_t runs) {
  unsigned n = feed.threads;
  if (n == 0) n = std::min(std::max(std::thread::hardware_concurrency(), 1u), MOST_THREADS);
  return static_cast<unsigned>(std::min<size_t>(n, runs));
}

// A run's text once printed, in the slot of its run modulo the slots' count.
struct Slot {
  std::string text;
  size_t run = 0;
  size_t made = 0;   // entries printed: fewer than the run's when one came as bytes
  size_t bytes = 0;  // the size of their bytes
  bool ready = false;
};

class Runs {
 public:
  Runs(ZrbFeed& feed, size_t entries, size_t runs, unsigned threads)
      : feed_(feed), entries_(entries), runs_(runs), slots_(threads + 2) {}

  // Prints runs on a thread until none is left or the runs stop.
  void work(const EntryPrinter& print) {
    try {
      DecodedEntry e;
      std::string text;
      for (;;) {
        size_t run = 0;
        {
          std::unique_lock lock(mutex_);
          free_.wait(lock, [&] { return stop_ || next_ >= runs_ || next_ < written_ + slots_.size(); });
          if (stop_ || next_ >= runs_) return;
          run = next_++;
        }
        text.clear();
        size_t made = 0;
        size_t bytes = 0;
        const size_t end = std::min(entries_, (run + 1) * ENTRY_RUN);
        for (size_t k = run * ENTRY_RUN; k < end; ++k, ++made) {
          const size_t size = feed_.entryAt(feed_.producer, k, e);
          if (size == 0) break;
          print(e, text);
          bytes += size;
        }
        {
          std::lock_guard lock(mutex_);
          Slot& slot = slots_[run % slots_.size()];
          slot.text.swap(text);
          slot.run = run;
          slot.made = made;
          slot.bytes = bytes;
          slot.ready = true;
        }
        ready_.notify_one();
      }
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        stop_ = true;
      }
      ready_.notify_all();
      free_.notify_all();
    }
  }

  // Writes the runs in order as they come, until all are written, one came
  // short, a write failed or a thread failed. Counts what was written.
  void write(const EntryRuns& runs, size_t& made, size_t& bytes) {
    std::string text;
    for (size_t run = 0; run < runs_; ++run) {
      size_t run_made = 0;
      {
        std::unique_lock lock(mutex_);
        Slot& slot = slots_[run % slots_.size()];
        ready_.wait(lock, [&] { return failure_ || (slot.ready && slot.run == run); });
        if (failure_) return;
        text.swap(slot.text);
        run_made = slot.made;
        made += slot.made;
        bytes += slot.bytes;
        slot.ready = false;
        written_ = run + 1;
      }
      free_.notify_one();
      const bool whole = run_made == std::min(ENTRY_RUN, entries_ - run * ENTRY_RUN);
      if (!runs.write(text) || !whole) return;
    }
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    free_.notify_all();
  }

  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  ZrbFeed& feed_;
  const size_t entries_;
  const size_t runs_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a run was printed (the writer waits for it)
  std::condition_variable free_;   // a slot was freed (the printers wait for one)
  size_t next_ = 0;     // the next run to print
  size_t written_ = 0;  // runs written: a slot is free once its run is
  bool stop_ = false;
  std::exception_ptr failure_;
};

// Joins the threads however the caller leaves.
struct Joined {
  Runs& runs;
  std::vector<std::thread>& threads;
  ~Joined() {
    runs.stop();
    for (std::thread& t : threads) t.join();
  }
};

}  // namespace

size_t entry_runs(ZrbFeed& feed, BinCursor& c, const EntryRuns& runs) {
  if (feed.entriesOpen == nullptr || feed.entryAt == nullptr || feed.entriesClose == nullptr ||
      c.fault || c.section != BinSection::entries || c.left != c.count) {
    return 0;
  }
  const size_t entries = feed.entriesOpen(feed.producer);
  const size_t run_count = (entries + ENTRY_RUN - 1) / ENTRY_RUN;
  if (entries != c.left || entries < 2 * ENTRY_RUN) {
    feed.entriesClose(feed.producer, 0);
    return 0;
  }
  const unsigned thread_count = threads_for(feed, run_count);
  std::vector<EntryPrinter> printers;
  for (unsigned i = 0; i < thread_count; ++i) printers.push_back(runs.printer());
  Runs state(feed, entries, run_count, thread_count);
  size_t made = 0;
  size_t bytes = 0;
  {
    std::vector<std::thread> threads;
    Joined joined{state, threads};
    for (const EntryPrinter& print : printers) {
      try {
        threads.emplace_back([&state, &print] { state.work(print); });
      } catch (const std::system_error&) {
        break;  // no more threads: those started do the work
      }
    }
    if (threads.empty()) {
      feed.entriesClose(feed.producer, 0);
      return 0;
    }
    state.write(runs, made, bytes);
  }
  state.rethrow();
  feed.base += bytes;
  c.left = static_cast<uint16_t>(c.left - made);
  feed.entriesClose(feed.producer, made);
  return made;
}
