// voidrun-listserver: the command line, start-up order (store, bind, drop root), signals, shutdown.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/version.h"
#include "client_address.h"
#include "command_line.h"
#include "game_store.h"
#include "game_store_factory.h"
#include "http_server.h"
#include "list_refresher.h"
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

// Connections the store keeps open at once: few suffice, as every call holds one only briefly.
constexpr int kStoreConnections = 8;

// Descriptors the server needs besides its connections: standard streams, each event thread's
// listening socket and the polling and wake-up descriptors of its accept loop and of its HTTP
// daemon, the store's, and one socket for each check under way (one per worker, one for the
// sweep).
struct DescriptorBudget {
    int store_files = 0;
    int Fixed(const Options& o) const { return 16 + 5 * o.event_threads + store_files; }
};

// Raises the soft limit to the hard one, then fits the connections and workers to what it
// allows. Empty when it allows too few to serve; else the line to log when anything was cut.
std::optional<std::string> FitToDescriptors(Options& options, const DescriptorBudget& budget,
                                            std::string* failure) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string();
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    const long long allowed = static_cast<long long>(std::min<rlim_t>(limit.rlim_cur, 1 << 30));
    const long long wanted = budget.Fixed(options) + options.threads + 1 +
                             static_cast<long long>(options.max_connections);
    if (allowed >= wanted) return std::string();
    const long long spare = allowed - budget.Fixed(options) - 1;
    if (spare < 2) {
        *failure = std::to_string(allowed) + " open files allowed, too few to serve (at least " +
                   std::to_string(budget.Fixed(options) + 3) + " needed)";
        return std::nullopt;
    }
    // A quarter for the checks' sockets, the rest for connections.
    options.threads =
        static_cast<int>(std::max<long long>(1, std::min<long long>(options.threads, spare / 4)));
    options.max_connections = static_cast<int>(std::min<long long>(
        options.max_connections, std::max<long long>(1, spare - options.threads)));
    return std::to_string(allowed) + " open files allowed: serving at most " +
           std::to_string(options.max_connections) + " connections at once, with " +
           std::to_string(options.threads) + " workers";
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    const CommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "voidrun-listserver: %s\nTry --help.\n", parsed.error.c_str());
        return 2;
    }
    Options options = *parsed.options;
    if (options.help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("voidrun-listserver %s\n", voidrun::kFullVersion);
        return 0;
    }

    // Every thread started from here on inherits the mask; the signals are taken by sigwait below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    Log log;
    const bool shared_db = IsDatabaseUri(options.db);
    DescriptorBudget budget;
    budget.store_files = shared_db ? kStoreConnections + 1 : 3 * kStoreConnections;
    std::string too_few;
    const std::optional<std::string> fitted = FitToDescriptors(options, budget, &too_few);
    if (!fitted) {
        log.Event("cannot start: " + too_few);
        return 1;
    }
    if (!fitted->empty()) log.Event(*fitted);

    std::unique_ptr<GameStore> store;
    try {
        store = OpenGameStore(options.db, kStoreConnections);
    } catch (const std::exception& e) {
        log.Event(std::string("cannot open the game store: ") + e.what());
        return 1;
    }

    HttpSettings http_settings;
    http_settings.address = options.listen;
    http_settings.port = options.port;
    http_settings.threads = options.threads;
    http_settings.event_threads = options.event_threads;
    http_settings.max_connections = options.max_connections;
    http_settings.max_connections_per_address = options.max_connections_per_address;
    http_settings.connection_memory = static_cast<size_t>(options.header_memory);
    http_settings.request_timeout_seconds = options.request_timeout_seconds;
    http_settings.trusted_proxies = options.trusted_proxies;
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

    std::unique_ptr<ListService> service;
    try {
        service = std::make_unique<ListService>(*store, liveness, service_settings, WallClockMs);
    } catch (const std::exception& e) {
        log.Event(std::string("cannot read the game store: ") + e.what());
        return 1;
    }
    HttpServer http(*service, log, http_settings);
    const int port = http.Bind();
    if (port < 0) {
        log.Event("cannot listen on " + WithPort(options.listen, options.port) + ": " +
                  http.BindError());
        return 1;
    }

    // No thread has started yet: what is given up here is given up for every thread to come.
    const DropOutcome dropped = DropPrivileges(options.user, store->Files());
    if (!dropped.ok) {
        log.Event("refusing to run as root: " + dropped.message);
        return 1;
    }
    log.Event(dropped.message);
    log.Event("listening on " + WithPort(options.listen, port) + ", " +
              std::to_string(service->CurrentList()->games) + " games in " + store->Where());
    // A write per request would cost more than many a request: request lines go out together,
    // at least every 100 ms, events at once.
    log.StartGathering();

    Sweeper sweeper(*service, log, std::chrono::seconds(options.sweep_seconds));
    sweeper.Start();
    ListRefresher refresher(*service, log);
    if (store->Shared()) refresher.Start();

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
        refresher.Stop();
        http.Stop();
    });

    const bool ok = http.Serve();
    served.store(true);
    signals.join();
    sweeper.Stop();
    refresher.Stop();
    log.Event(ok ? "stopped" : "the server failed");
    return ok ? 0 : 1;
}
