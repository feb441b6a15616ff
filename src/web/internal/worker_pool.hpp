#pragma once
// Threads for handlers that wait on the outside world. The pool grows with
// demand up to a fixed bound: a task that finds no idle thread gets a new one
// while the bound allows, so buyers waiting on a slow provider do not queue
// behind each other; past the bound tasks queue, and past the queue's bound
// they are refused. Threads above a small core end after idling a while.
// A thread that cannot be started refuses only the task that needed it.
// Safe for concurrent use.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace web {

// Twenty buyers waiting a minute each on a slow provider, webhooks and the
// store's readers beside them all run at once; more threads than this would
// only pile up on the same slow provider and eat into the service's task limit.
inline constexpr std::size_t kMaxWorkerThreads = 64;
// Threads kept while idle, so a quiet shop answers without starting one.
inline constexpr std::size_t kCoreWorkerThreads = 4;
// Tasks waiting for a thread once all run; beyond it a request is refused at
// once rather than held for minutes.
inline constexpr std::size_t kMaxQueuedTasks = 256;
// How long a thread above the core waits for work before it ends.
inline constexpr std::chrono::milliseconds kWorkerIdleLinger{30000};

struct WorkerLimits {
  std::size_t maxThreads = kMaxWorkerThreads;
  std::size_t coreThreads = kCoreWorkerThreads;
  std::size_t maxQueued = kMaxQueuedTasks;
  std::chrono::milliseconds idleLinger = kWorkerIdleLinger;
};

// Starts a thread running `body`; throws std::system_error when none can be
// started. Tests put a failing one in.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;
std::thread startThread(std::function<void()> body);

class WorkerPool {
 public:
  explicit WorkerPool(WorkerLimits limits = {}, ThreadStarter starter = startThread);
  // finish().
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` on a pool thread soon, or refuses it (returns false, having
  // logged why) when the queue is full or a needed thread cannot be started.
  // The task must not throw.
  [[nodiscard]] bool submit(std::function<void()> task);
  // Runs the tasks still queued, then joins every thread. Safe to call more
  // than once; nothing may be submitted after it.
  void finish();

 private:
  void work();
  void joinEnded();
  bool startWorker();

  const WorkerLimits limits_;
  const ThreadStarter starter_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  std::size_t live_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> ended_;  // threads that idled out, not yet joined
};

}  // namespace web
