#pragma once
// Threads for handlers that wait on the outside world. The pool grows with
// demand: a task that finds no idle thread gets a new one, so tasks never queue
// behind each other; idle threads wait for the next task. Safe for concurrent use.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace web {

class WorkerPool {
 public:
  WorkerPool() = default;
  // Runs the tasks still queued, then joins every thread.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` on a pool thread soon. The task must not throw.
  void submit(std::function<void()> task);
  // The number of threads started so far.
  std::size_t threadCount() const;

 private:
  void work();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace web
