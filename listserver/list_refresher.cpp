// Keeps the list of a shared database current: reads it again, at most every 100 ms, once other
// list servers changed it.
#include "list_refresher.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>

#include "list_service.h"
#include "request_log.h"

namespace voidrun::listserver {

ListRefresher::ListRefresher(ListService& service, Log& log, std::chrono::milliseconds period)
    : service_(service), log_(log), period_(period) {}

ListRefresher::~ListRefresher() {
    Stop();
}

void ListRefresher::Start() {
    if (thread_.joinable()) return;
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void ListRefresher::Stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

void ListRefresher::Run(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    // While the database cannot be read the last list goes on being served; that is said once
    // when it starts and once when it ends.
    bool failing = false;
    while (true) {
        {
            std::unique_lock lock(mutex);
            if (wake.wait_for(lock, stop, period_, [] { return false; }) || stop.stop_requested()) {
                return;
            }
        }
        try {
            service_.Refresh();
            if (failing) log_.Event("the database answers again; the list is current");
            failing = false;
        } catch (const std::exception& e) {
            if (!failing) {
                log_.Event(std::string("serving the last list read, the database failed: ") +
                           e.what());
            }
            failing = true;
        }
    }
}

}  // namespace voidrun::listserver
