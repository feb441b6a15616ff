/*
 * Runs submitted tasks on threads that are started on demand up to a limit; surplus ones leave
 * again after idling. Callers and workers meet at one mutex, which guards the queue and the
 * counters, while a task itself runs with the lock released. Stopping lets the workers empty the
 * queue before they are joined.
 */
#include "web/internal/worker_pool.hpp"

#include <algorithm>
#include <system_error>

#include "base/output.hpp"

namespace web {

std::thread startThread(std::function<void()> body) { return std::thread(std::move(body)); }

WorkerPool::WorkerPool(WorkerLimits limits, ThreadStarter starter)
    : limits_(limits), starter_(std::move(starter)) {}

WorkerPool::~WorkerPool() { finish(); }

void WorkerPool::finish() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    // Joined without the lock, since a worker needs it to leave work(). The `joinable` check lets
    // a second call pass over threads already joined.
    if (thread.joinable()) thread.join();
  }
}

bool WorkerPool::submit(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  joinEnded();
  // Queued tasks already claim that many idle threads. With 1 idle and 1 queued, the woken thread
  // has not taken its task yet, so the new task needs another thread.
  if (idle_ <= queue_.size() && live_ < limits_.maxThreads) {
    if (!startWorker()) return false;
  } else if (idle_ <= queue_.size() && queue_.size() >= limits_.maxQueued) {
    base::logf("http: all {} worker threads busy and {} requests waiting; refusing one", live_, queue_.size());
    return false;
  }
  queue_.push_back(std::move(task));
  wake_.notify_one();
  return true;
}

// Called with the lock held.
bool WorkerPool::startWorker() {
  try {
    threads_.push_back(starter_([this] { work(); }));
  } catch (const std::system_error& e) {
    base::logf("http: cannot start a worker thread: {}", e.what());
    return false;
  }
  ++live_;
  return true;
}

// Called with the lock held. An ended thread has left work() already, so the
// join only waits for its last instructions.
void WorkerPool::joinEnded() {
  for (std::thread::id id : ended_) {
    auto it = std::find_if(threads_.begin(), threads_.end(), [id](const std::thread& t) { return t.get_id() == id; });
    it->join();
    threads_.erase(it);
  }
  ended_.clear();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (queue_.empty() && !stopping_) {
      ++idle_;
      const bool woken = wake_.wait_for(lock, limits_.idleLinger, [this] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woken && live_ > limits_.coreThreads) {
        --live_;
        ended_.push_back(std::this_thread::get_id());
        return;
      }
    }
    // Empty here means stopping, because the loop above ends only with a task or a stop; tasks
    // still queued at a stop are therefore run first.
    if (queue_.empty()) return;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace web
