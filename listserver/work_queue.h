// A fixed set of threads that run queued jobs: requests that write to the store or ping hosts.
#pragma once

#include <functional>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace voidrun::listserver {

// Jobs pass through a pipe, not a lock the workers share: the event threads that post them never
// wait for a worker that was preempted while it held that lock, which on a busy machine stalls
// every connection of the event thread for a time slice.
class WorkQueue {
  public:
    explicit WorkQueue(int threads);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Once the queue is stopping, the job runs at once on the caller's thread: no job is lost.
    // Waits only when the pipe is full, for a worker to take a job.
    void Post(std::function<void()> job);

    // Runs the jobs already queued, then ends the threads.
    void Stop();

  private:
    void Run();

    int read_fd_ = -1;
    int write_fd_ = -1;
    // Posters share it; Stop takes it alone to close the pipe behind the last job posted.
    std::shared_mutex posting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace voidrun::listserver
