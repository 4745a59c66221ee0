// voidrun-listserver: the command line, start-up order (store, bind, drop root), signals, shutdown.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "game_store.h"
#include "http_server.h"
#include "list_service.h"
#include "local_broadcasts.h"
#include "privileges.h"
#include "request_log.h"
#include "shared_liveness_check.h"
#include "sweeper.h"
#include "udp_liveness_probe.h"

using namespace voidrun::listserver;

namespace {

// How long a liveness answer is reused before a host is pinged again: 5 s, and less than the
// time between the two checks that confirm a silence, so the second is a new one.
std::chrono::milliseconds AnswerFreshness(int confirm_silence_seconds) {
    const std::chrono::milliseconds most{5000};
    if (confirm_silence_seconds <= 0) return most;
    return std::min(most, std::chrono::milliseconds(confirm_silence_seconds * 1000 / 2));
}

const char* SignalName(int sig) {
    return sig == SIGINT ? "SIGINT" : "SIGTERM";
}

// Every connection takes a descriptor; the soft limit is often far below what the hard one allows.
void RaiseDescriptorLimit(Log& log, int connections) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = static_cast<rlim_t>(connections) + 256;
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < wanted) {
        log.Event("warning: " + std::to_string(limit.rlim_cur) +
                  " open files allowed, fewer than --max-connections needs");
    }
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    const CommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "voidrun-listserver: %s\nTry --help.\n", parsed.error.c_str());
        return 2;
    }
    const Options& options = *parsed.options;
    if (options.help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("voidrun-listserver %s\n", VOIDRUN_VERSION);
        return 0;
    }

    // Every thread started from here on inherits the mask; the signals are taken by sigwait below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    Log log;
    std::unique_ptr<GameStore> store;
    try {
        // One connection per worker and per event thread, one for the sweep, one spare.
        store =
            std::make_unique<GameStore>(options.db, options.threads + options.event_threads + 2);
    } catch (const std::exception& e) {
        log.Event(std::string("cannot open the game store: ") + e.what());
        return 1;
    }

    UdpLivenessProbe probe(
        ProbeSettings{options.probe_tries, std::chrono::milliseconds(options.probe_window_ms)});
    SharedLivenessCheck liveness(probe, AnswerFreshness(options.confirm_silence_seconds));
    LocalBroadcasts broadcasts;
    ServiceSettings service_settings;
    service_settings.grace = std::chrono::seconds(options.grace_seconds);
    service_settings.max_games = static_cast<size_t>(options.max_games);
    service_settings.max_games_per_source = static_cast<size_t>(options.max_games_per_address);
    service_settings.probes_per_source = static_cast<size_t>(options.pings_per_address);
    service_settings.probe_period = std::chrono::seconds(options.ping_period_seconds);
    service_settings.confirm_silence = std::chrono::seconds(options.confirm_silence_seconds);
    service_settings.unprobeable = [&](uint32_t address) { return broadcasts.Contains(address); };
    ListService service(*store, liveness, service_settings, WallClockMs);

    HttpSettings http_settings;
    http_settings.address = options.listen;
    http_settings.port = options.port;
    http_settings.threads = options.threads;
    http_settings.event_threads = options.event_threads;
    http_settings.max_connections = options.max_connections;
    http_settings.max_connections_per_address = options.max_connections_per_address;
    http_settings.connection_memory = static_cast<size_t>(options.header_memory);
    http_settings.request_timeout_seconds = options.request_timeout_seconds;
    RaiseDescriptorLimit(log, options.max_connections);
    HttpServer http(service, log, http_settings);
    const int port = http.Bind();
    if (port < 0) {
        log.Event(
            "cannot listen on " + options.listen + ":" + std::to_string(options.port) +
            (options.port < 1024 ? " (ports below 1024 need root or CAP_NET_BIND_SERVICE)" : ""));
        return 1;
    }

    const DropOutcome dropped = DropPrivileges(options.user, store->Files());
    if (!dropped.ok) {
        log.Event("refusing to run as root: " + dropped.message);
        return 1;
    }

    size_t listed = 0;
    try {
        listed = store->ListGames().size();
    } catch (const std::exception& e) {
        log.Event(std::string("cannot read the game store: ") + e.what());
        return 1;
    }
    log.Event(dropped.message);
    log.Event("listening on " + options.listen + ":" + std::to_string(port) + ", " +
              std::to_string(listed) + " games in " + options.db);

    Sweeper sweeper(service, log, std::chrono::seconds(options.sweep_seconds));
    sweeper.Start();

    std::atomic<bool> served{false};
    std::thread signals([&] {
        const timespec tick{0, 100 * 1000 * 1000};
        int sig = -1;
        while (!served.load()) {
            sig = sigtimedwait(&stop_signals, nullptr, &tick);
            if (sig > 0) break;
        }
        if (served.load()) return;
        log.Event(std::string("stopping on ") + SignalName(sig));
        // Pings under way end at once and drop nothing; then the sweep, then the requests.
        probe.Cancel();
        sweeper.Stop();
        http.Stop();
    });

    const bool ok = http.Serve();
    served.store(true);
    signals.join();
    sweeper.Stop();
    log.Event(ok ? "stopped" : "the server failed");
    return ok ? 0 : 1;
}
