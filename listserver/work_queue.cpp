// A fixed set of threads that run queued jobs, handed over through a pipe.
#include "work_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

namespace voidrun::listserver {

namespace {

// Room for this many bytes of queued jobs (a pointer each), where the system allows it.
constexpr int kPipeBytes = 1024 * 1024;

using Job = std::function<void()>;

}  // namespace

WorkQueue::WorkQueue(int threads) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    ::fcntl(write_fd_, F_SETPIPE_SZ, kPipeBytes);
    for (int i = 0; i < (threads > 0 ? threads : 1); ++i) {
        threads_.emplace_back([this] { Run(); });
    }
}

WorkQueue::~WorkQueue() {
    Stop();
    ::close(read_fd_);
}

void WorkQueue::Post(Job job) {
    {
        std::shared_lock lock(posting_);
        if (!stopping_) {
            auto* queued = new Job(std::move(job));
            // Writes of a pointer's size are never split, and every read takes one whole.
            const char* at = reinterpret_cast<const char*>(&queued);
            size_t left = sizeof(void*);  // the pointer's own bytes
            while (left > 0) {
                const ssize_t n = ::write(write_fd_, at, left);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                at += n;
                left -= static_cast<size_t>(n);
            }
            if (left == 0) return;
            job = std::move(*queued);
            delete queued;
        }
    }
    job();
}

void WorkQueue::Stop() {
    {
        std::unique_lock lock(posting_);
        if (stopping_) return;
        stopping_ = true;
        // The workers read what is queued, then the end of the pipe.
        ::close(write_fd_);
        write_fd_ = -1;
    }
    for (std::thread& t : threads_) {
        if (t.joinable()) t.join();
    }
}

void WorkQueue::Run() {
    while (true) {
        Job* job = nullptr;
        char* at = reinterpret_cast<char*>(&job);
        size_t left = sizeof(void*);  // the pointer's own bytes
        while (left > 0) {
            const ssize_t n = ::read(read_fd_, at, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            at += n;
            left -= static_cast<size_t>(n);
        }
        (*job)();
        delete job;
    }
}

}  // namespace voidrun::listserver
