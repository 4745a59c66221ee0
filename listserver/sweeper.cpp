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
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void Sweeper::Stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

void Sweeper::Run(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    while (true) {
        {
            std::unique_lock lock(mutex);
            if (wake.wait_for(lock, stop, interval_, [] { return false; }) ||
                stop.stop_requested()) {
                return;
            }
        }
        // Of several list servers on one database only the one holding the sweep lock sweeps;
        // the others try again every interval, so one takes over when it stops.
        if (!service_.MaySweep()) {
            waited_ = true;
            continue;
        }
        if (waited_) {
            log_.Event("sweep: taken over by this server");
            waited_ = false;
        }
        try {
            const SweepOutcome outcome = service_.Sweep(stop);
            if (stop.stop_requested()) {
                log_.Event("sweep: stopped after removing " + std::to_string(outcome.removed) +
                           " games");
                return;
            }
            if (outcome.removed > 0) {
                log_.Event("sweep: removed " + std::to_string(outcome.removed) + " of " +
                           std::to_string(outcome.checked) + " games checked");
            }
        } catch (const std::exception& e) {
            log_.Event(std::string("sweep failed: ") + e.what());
        }
    }
}

}  // namespace voidrun::listserver
