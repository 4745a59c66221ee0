// A fixed set of threads that run queued jobs: requests that write to the store or ping hosts.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace voidrun::listserver {

class WorkQueue {
  public:
    explicit WorkQueue(int threads) {
        for (int i = 0; i < (threads > 0 ? threads : 1); ++i) {
            threads_.emplace_back([this] { Run(); });
        }
    }
    ~WorkQueue() { Stop(); }
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Once the queue is stopping, the job runs at once on the caller's thread: no job is lost.
    void Post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            if (!stopping_) {
                jobs_.push_back(std::move(job));
                job = nullptr;
            }
        }
        if (job) {
            job();
            return;
        }
        wake_.notify_one();
    }

    // Runs the jobs already queued, then ends the threads.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) {
            if (t.joinable()) t.join();
        }
    }

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace voidrun::listserver
