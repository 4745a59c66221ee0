// The background sweep: every few minutes, drops the games whose hosts no longer answer.
#include "sweeper.h"

#include <exception>
#include <string>

#include "list_service.h"
#include "request_log.h"

namespace voidrun::listserver {

Sweeper::Sweeper(ListService& service, Log& log, std::chrono::milliseconds interval)
    : service_(service), log_(log), interval_(interval) {}

Sweeper::~Sweeper() {
    Stop();
}

void Sweeper::Start() {
    if (thread_.joinable() || interval_.count() <= 0) return;
    thread_ = std::thread([this] { Run(); });
}

void Sweeper::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Sweeper::Run() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
        lock.unlock();
        try {
            const SweepOutcome outcome = service_.Sweep();
            if (outcome.removed > 0) {
                log_.Event("sweep: removed " + std::to_string(outcome.removed) + " of " +
                           std::to_string(outcome.checked) + " games checked");
            }
        } catch (const std::exception& e) {
            log_.Event(std::string("sweep failed: ") + e.what());
        }
        lock.lock();
    }
}

}  // namespace voidrun::listserver
