// The HTTP side: the routes, the limits per connection, the log line per request, one reply each.
#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "accept_loop.h"
#include "client_address.h"
#include "connection_deadlines.h"
#include "header_checks.h"
#include "list_response.h"
#include "list_service.h"
#include "listening_sockets.h"
#include "replies.h"
#include "request.h"
#include "request_log.h"
#include "work_queue.h"

namespace voidrun::listserver {

namespace {

// Bodies beyond the limit are still read and thrown away up to this size, so the refusal reaches
// the client instead of being lost to a reset; a larger one is refused before it is read.
constexpr size_t kDrainLimit = 1024 * 1024;

// Messages of the library (refused connections and requests, mostly) logged per second at most.
constexpr size_t kLibraryMessagesPerSecond = 10;

std::string LoggedResult(std::string_view reply) {
    for (std::string_view word : {kReplyEmpty, kReplySuccess, kReplyExists, kReplyError}) {
        if (reply == word) return std::string(reply);
    }
    return "LIST";
}

// One request and its answer; a connection carries exactly one.
struct Exchange {
    std::string target;  // the request target as sent (before any NUL)
    const char* target_at = nullptr;
    bool begun = false;
    std::string peer;    // "address:port", for the log
    std::string source;  // the client's address alone: what the limits count by
    ConnectionDeadlines::Watch* watch = nullptr;
    bool not_found = false;
    std::string refusal;  // why the request is refused before it is read, when it is
    std::string body;
    size_t expected = 0;  // Content-Length
    size_t received = 0;
    bool counted = false;  // complete and not yet finished: shutdown waits for it
    std::string action = "-";
    Outcome outcome;
    std::shared_ptr<const ListReply> list;  // the reply of a list request, shared, not copied
};

// A connection handed from an accept loop to the library, until the library takes it in.
struct Handed {
    std::chrono::steady_clock::time_point since;  // when it was accepted
    bool counted = false;  // toward its address's connections and everyone's, by the loop
};

// What the server keeps per open connection.
struct ConnectionState {
    ConnectionDeadlines::Watch* watch = nullptr;
    std::string address;   // the peer's, "" when unknown
    bool counted = false;  // toward its address's connections and everyone's
};

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, size_t key_size,
                         const char* value, size_t value_size) {
    static_cast<std::vector<HeaderSpan>*>(cls)->push_back({key, key_size, value, value_size});
    return MHD_YES;
}

}  // namespace

class HttpServer::Impl {
  public:
    Impl(ListService& service, Log& log, HttpSettings settings)
        : service_(service),
          log_(log),
          settings_(std::move(settings)),
          trusted_(settings_.trusted_proxies.begin(), settings_.trusted_proxies.end()) {}

    ~Impl() {
        StopDaemon();
        for (const int fd : listen_fds_) ::close(fd);
    }

    int Bind() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(settings_.port);
        if (const int rc = ::getaddrinfo(settings_.address.c_str(), port.c_str(), &hints, &found);
            rc != 0) {
            bind_error_ = std::string("no such address (") + ::gai_strerror(rc) + ")";
            return -1;
        }
        int bound = -1;
        for (const addrinfo* at = found; at && bound < 0; at = at->ai_next) {
            bound = BindAll(at->ai_addr, at->ai_addrlen);
        }
        ::freeaddrinfo(found);
        return bound;
    }

    const std::string& BindError() const { return bind_error_; }

    bool Serve() {
        if (listen_fds_.empty()) return false;
        // Started only now, after the process gave up its rights: every thread runs without them.
        deadlines_ = std::make_unique<ConnectionDeadlines>(
            std::chrono::seconds(settings_.request_timeout_seconds));
        writers_ = std::make_unique<WorkQueue>(settings_.threads);
        checkers_ = std::make_unique<WorkQueue>(settings_.threads);
        // The library listens on no socket: an accept loop per listening socket answers the
        // lobby's plain list requests itself and hands every other connection to its daemon.
        const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL |
                               MHD_ALLOW_SUSPEND_RESUME | MHD_USE_SUPPRESS_DATE_NO_CLOCK |
                               MHD_USE_ERROR_LOG | MHD_USE_TURBO | MHD_USE_NO_LISTEN_SOCKET |
                               MHD_USE_ITC;
        // Each event thread is a loop and a daemon of its own on a listening socket of its own,
        // so the system hands every connection to one thread: none wakes up for a connection
        // that another one takes.
        std::unique_lock lock(mutex_);
        if (stopping_) return true;
        for (int& fd : listen_fds_) {
            const MHD_OptionItem options[] = {
                // The loops keep to the limit of all connections, the library's among them.
                {MHD_OPTION_CONNECTION_LIMIT, settings_.max_connections, nullptr},
                {MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                 static_cast<intptr_t>(settings_.connection_memory), nullptr},
                {MHD_OPTION_CONNECTION_TIMEOUT, settings_.request_timeout_seconds, nullptr},
                {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
                {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Impl::OnConnection),
                 this},
                {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Impl::OnCompleted), this},
                {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&Impl::OnTarget), this},
                {MHD_OPTION_END, 0, nullptr},
            };
            // The logger first, so every message of the library reaches the log.
            MHD_Daemon* daemon = MHD_start_daemon(
                flags, 0, nullptr, nullptr, &Impl::OnRequest, this, MHD_OPTION_EXTERNAL_LOGGER,
                &Impl::OnLibraryMessage, this, MHD_OPTION_ARRAY, options, MHD_OPTION_END);
            if (!daemon) {
                lock.unlock();
                StopDaemon();
                return false;
            }
            daemons_.push_back(daemon);
            loops_.push_back(std::make_unique<AcceptLoop>(
                fd, std::chrono::seconds(settings_.request_timeout_seconds), *deadlines_,
                HooksFor(daemon)));
            // The loop closes the socket when it stops.
            fd = -1;
        }
        std::erase(listen_fds_, -1);
        stopped_.wait(lock, [this] { return stopping_; });
        lock.unlock();
        StopDaemon();
        return true;
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
    }

  private:
    // Sets listen_fds_; the port they share, or -1 and BindError.
    int BindAll(const sockaddr* address, socklen_t size) {
        listen_fds_ =
            OpenListeners(address, size, settings_.port, std::max(1, settings_.event_threads),
                          settings_.unsent_limit, &bind_error_);
        if (listen_fds_.empty()) return -1;
        sockaddr_storage at{};
        socklen_t length = sizeof at;
        ::getsockname(listen_fds_.front(), reinterpret_cast<sockaddr*>(&at), &length);
        const auto peer = PeerOf(reinterpret_cast<sockaddr*>(&at));
        return peer ? peer->port : -1;
    }

    AcceptHooks HooksFor(MHD_Daemon* daemon) {
        AcceptHooks hooks;
        hooks.trusted = [this](const std::string& address) { return trusted_.count(address) > 0; };
        hooks.room = [this] { return open_.load() < settings_.max_connections; };
        hooks.admit = [this](const std::string& address) { return Admit(address); };
        hooks.release = [this](const std::string& address) { Release(address); };
        hooks.hand_over = [this, daemon](int fd, const sockaddr* peer, socklen_t size,
                                         std::chrono::steady_clock::time_point since) {
            // What the loop counted for the connection is the library's from here on.
            const auto who = PeerOf(peer);
            const bool counted = who && !trusted_.count(who->address);
            {
                std::lock_guard lock(pending_mutex_);
                pending_[fd] = {since, counted};
            }
            // The library closes the socket when it cannot take it.
            if (MHD_add_connection(daemon, fd, peer, size) != MHD_YES) {
                bool untaken = false;
                {
                    std::lock_guard lock(pending_mutex_);
                    untaken = pending_.erase(fd) > 0;
                }
                if (untaken && counted) Release(who->address);
            }
        };
        hooks.current_list = [this] { return service_.CurrentList(); };
        hooks.answered = [this](const std::string& peer, const ListReply& list) {
            log_.Write(FormatRequestLine(std::chrono::system_clock::now(), peer, "listgames",
                                         LoggedResult(list.Body()),
                                         std::to_string(list.games) + " games"));
        };
        return hooks;
    }

    // New connections are refused at once; the requests already read are answered first.
    void StopDaemon() {
        if (daemons_.empty()) return;
        // The loops hand nothing more to the daemons once they are gone.
        loops_.clear();
        // Writers may hand a request on to the checkers: writers first.
        if (writers_) writers_->Stop();
        if (checkers_) checkers_->Stop();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < deadline && Answering()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (MHD_Daemon* daemon : daemons_) MHD_stop_daemon(daemon);
        daemons_.clear();
    }

    bool Answering() { return answering_.load() > 0; }

    // The library reports every connection it refuses; a flood of them must not flood the log.
    static void OnLibraryMessage(void* cls, const char* format, va_list args) {
        auto* self = static_cast<Impl*>(cls);
        const auto now = std::chrono::steady_clock::now();
        size_t left_out = 0;
        {
            std::lock_guard lock(self->log_mutex_);
            if (now - self->log_window_ >= std::chrono::seconds(1)) {
                left_out = self->left_out_;
                self->left_out_ = 0;
                self->logged_in_window_ = 0;
                self->log_window_ = now;
            }
            if (self->logged_in_window_ >= kLibraryMessagesPerSecond) {
                ++self->left_out_;
                return;
            }
            ++self->logged_in_window_;
        }
        if (left_out > 0) {
            self->log_.Event("http: " + std::to_string(left_out) + " more messages left out");
        }
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
        self->log_.Event("http: " + line);
    }

    // Every connection: a deadline for its request and a place among its address's connections
    // (a trusted proxy's are not counted). No delay for small replies and the bounded send
    // buffer it has from the listening socket.
    static void OnConnection(void* cls, MHD_Connection* connection, void** socket_context,
                             MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            const int fd = info ? info->connect_fd : -1;
            auto* state = new ConnectionState;
            const MHD_ConnectionInfo* client =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            const sockaddr* address = client ? client->client_addr : nullptr;
            if (const auto peer = PeerOf(address)) state->address = peer->address;
            Handed handed{std::chrono::steady_clock::now(), false};
            {
                std::lock_guard lock(self->pending_mutex_);
                if (const auto it = self->pending_.find(fd); it != self->pending_.end()) {
                    handed = it->second;
                    self->pending_.erase(it);
                }
            }
            state->watch = self->deadlines_->Opened(fd, address, handed.since);
            if (handed.counted) {
                state->counted = true;
            } else {
                self->open_.fetch_add(1);
            }
            *socket_context = state;
        } else {
            auto* state = static_cast<ConnectionState*>(*socket_context);
            if (state) {
                self->deadlines_->Closed(state->watch);
                if (state->counted) {
                    self->Release(state->address);
                } else {
                    self->open_.fetch_sub(1);
                }
                delete state;
            }
            *socket_context = nullptr;
        }
    }

    // A connection the accept loop keeps, when its address has room: counted, toward its
    // address's connections and everyone's.
    bool Admit(const std::string& address) {
        std::lock_guard lock(address_mutex_);
        int& open = open_per_address_[address];
        if (open >= settings_.max_connections_per_address) return false;
        ++open;
        open_.fetch_add(1);
        return true;
    }

    void Release(const std::string& address) {
        open_.fetch_sub(1);
        std::lock_guard lock(address_mutex_);
        const auto it = open_per_address_.find(address);
        if (it != open_per_address_.end() && --it->second <= 0) open_per_address_.erase(it);
    }

    // The request target exactly as sent, before the library decodes it in place.
    static void* OnTarget(void*, const char* uri, MHD_Connection*) {
        auto* exchange = new Exchange;
        exchange->target_at = uri;
        exchange->target = uri ? uri : "";
        return exchange;
    }

    static void OnCompleted(void* cls, MHD_Connection* connection, void** request_context,
                            MHD_RequestTerminationCode code) {
        auto* self = static_cast<Impl*>(cls);
        // A reply handed whole to the system is ended at once, right behind its last bytes, while
        // the client is still awake reading them. The library closes the socket only once every
        // other ready connection has had its turn, by when the client has gone back to waiting
        // and would be woken a second time just to learn of the end.
        if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK) {
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            if (info) ::shutdown(info->connect_fd, SHUT_WR);
        }
        auto* exchange = static_cast<Exchange*>(*request_context);
        if (!exchange) return;
        if (exchange->counted) self->answering_.fetch_sub(1);
        delete exchange;
        *request_context = nullptr;
    }

    static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url,
                                const char* method, const char* version, const char* upload_data,
                                size_t* upload_size, void** request_context) {
        auto* self = static_cast<Impl*>(cls);
        auto* exchange = static_cast<Exchange*>(*request_context);
        if (!exchange) {
            exchange = new Exchange;
            *request_context = exchange;
        }
        if (!exchange->begun) {
            exchange->begun = true;
            self->Begin(connection, url, method, version, *exchange);
            // A body too large to be worth reading is refused before it is sent.
            if (exchange->expected > kDrainLimit) return self->Reply(connection, *exchange);
            return MHD_YES;
        }
        if (*upload_size > 0) {
            exchange->received += *upload_size;
            if (exchange->received <= self->settings_.max_body && exchange->refusal.empty() &&
                !exchange->not_found) {
                exchange->body.append(upload_data, *upload_size);
            }
            *upload_size = 0;
            return MHD_YES;
        }
        if (!exchange->counted) {
            // The whole request is in. Answered at once, or later by a worker.
            if (!self->Decide(connection, *exchange)) return MHD_YES;
        }
        return self->Reply(connection, *exchange);
    }

    void Begin(MHD_Connection* connection, const char* url, const char* method, const char* version,
               Exchange& exchange) {
        const MHD_ConnectionInfo* client =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        const auto peer = PeerOf(client ? client->client_addr : nullptr);
        exchange.peer = peer ? WithPort(peer->address, peer->port) : "-";
        exchange.source = peer ? peer->address : "";
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        if (info && info->socket_context) {
            exchange.watch = static_cast<ConnectionState*>(info->socket_context)->watch;
        }
        if (std::strcmp(method, MHD_HTTP_METHOD_POST) != 0 ||
            (std::strcmp(url, "/listserver.php") != 0 && std::strcmp(url, "/") != 0)) {
            exchange.not_found = true;
        }
        RequestHead head;
        head.method = method;
        head.target = exchange.target_at ? exchange.target_at : url;
        head.target_size = exchange.target_at ? exchange.target.size() : std::strlen(url);
        head.version = version;
        MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &CollectHeader, &head.headers);
        const MHD_ConnectionInfo* size =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
        head.head_size = size ? size->header_size : 0;
        exchange.refusal = RefusalOf(head, &exchange.expected);
        if (exchange.refusal.empty() && peer && trusted_.count(peer->address)) {
            // The nearest proxy appends the address it was reached from; only that entry is its
            // word, every earlier one is the client's own.
            const HeaderSpan* forwarded = nullptr;
            for (const HeaderSpan& h : head.headers) {
                if (h.key_size == 15 && strncasecmp(h.key, "X-Forwarded-For", 15) == 0) {
                    forwarded = &h;
                }
            }
            if (forwarded) {
                const auto client_address =
                    LastForwardedFor(std::string_view(forwarded->value, forwarded->value_size));
                if (client_address) {
                    exchange.source = *client_address;
                    exchange.peer = *client_address + "@" + exchange.peer;
                } else {
                    exchange.refusal = "X-Forwarded-For names no address";
                }
            }
        }
        if (exchange.expected > kDrainLimit) {
            exchange.outcome = {std::string(kReplyError),
                                "body of " + std::to_string(exchange.expected) + " bytes"};
            MarkComplete(exchange);
        }
    }

    void MarkComplete(Exchange& exchange) {
        deadlines_->Served(exchange.watch);
        exchange.counted = true;
        answering_.fetch_add(1);
    }

    // The whole request is in: refuse it, answer a list at once (true), or hand it to a worker,
    // which resumes the connection once the answer is set (false).
    bool Decide(MHD_Connection* connection, Exchange& exchange) {
        MarkComplete(exchange);
        if (exchange.not_found) return true;
        if (!exchange.refusal.empty()) {
            exchange.outcome = {std::string(kReplyError), exchange.refusal};
        } else if (exchange.received > settings_.max_body) {
            exchange.outcome = {std::string(kReplyError),
                                "body of " + std::to_string(exchange.received) + " bytes"};
        } else {
            Request request = ParseRequest(exchange.body);
            exchange.action = ActionName(request);
            if (std::holds_alternative<ListGamesRequest>(request)) {
                exchange.list = service_.CurrentList();
                exchange.outcome.detail = std::to_string(exchange.list->games) + " games";
            } else if (std::holds_alternative<BadRequest>(request)) {
                exchange.outcome = Answer(request, exchange.source);
            } else {
                // Writes wait for the store, and checks for hosts: never on this thread. A
                // request that must ping hosts moves on to workers of its own, so silent hosts
                // never keep the others waiting.
                MHD_suspend_connection(connection);
                writers_->Post([this, connection, &exchange, request = std::move(request)] {
                    std::optional<Outcome> quick;
                    try {
                        quick = service_.HandleWithoutChecks(request, exchange.source);
                    } catch (const std::exception& e) {
                        quick = Outcome{std::string(kReplyError),
                                        std::string("store failed: ") + e.what()};
                    }
                    if (quick) {
                        exchange.outcome = std::move(*quick);
                        MHD_resume_connection(connection);
                        return;
                    }
                    checkers_->Post([this, connection, &exchange, request] {
                        exchange.outcome = Answer(request, exchange.source);
                        MHD_resume_connection(connection);
                    });
                });
                return false;
            }
        }
        return true;
    }

    Outcome Answer(const Request& request, const std::string& source) {
        try {
            return service_.Handle(request, source);
        } catch (const std::exception& e) {
            return {std::string(kReplyError), std::string("store failed: ") + e.what()};
        }
    }

    MHD_Result Reply(MHD_Connection* connection, Exchange& exchange) {
        const std::string& body = exchange.not_found ? std::string() : exchange.outcome.reply;
        MHD_Response* response = nullptr;
        const bool shared = exchange.list && !exchange.not_found;
        if (shared) {
            response = SharedListResponse(exchange.list);
        } else {
            response = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                       MHD_RESPMEM_MUST_COPY);
            if (response) AddReplyHeaders(response, !exchange.not_found);
        }
        if (!response) return MHD_NO;
        const MHD_Result queued = MHD_queue_response(
            connection, exchange.not_found ? MHD_HTTP_NOT_FOUND : MHD_HTTP_OK, response);
        if (!shared) MHD_destroy_response(response);
        if (!exchange.not_found) {
            const std::string_view sent = exchange.list ? exchange.list->Body() : body;
            log_.Write(FormatRequestLine(std::chrono::system_clock::now(), exchange.peer,
                                         exchange.action, LoggedResult(sent),
                                         exchange.outcome.detail));
        }
        return queued;
    }

    ListService& service_;
    Log& log_;
    HttpSettings settings_;
    std::set<std::string> trusted_;
    std::unique_ptr<ConnectionDeadlines> deadlines_;
    std::unique_ptr<WorkQueue> writers_;
    std::unique_ptr<WorkQueue> checkers_;
    std::string bind_error_;
    std::mutex address_mutex_;
    std::unordered_map<std::string, int> open_per_address_;
    std::vector<int> listen_fds_;
    std::vector<MHD_Daemon*> daemons_;
    std::vector<std::unique_ptr<AcceptLoop>> loops_;
    // When each connection handed to the library was accepted, until the library takes it in.
    std::mutex pending_mutex_;
    std::unordered_map<int, Handed> pending_;
    std::atomic<int> open_{0};  // connections open, the loops' and the library's
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::atomic<int> answering_{0};  // replies decided but not yet sent
    std::mutex log_mutex_;
    std::chrono::steady_clock::time_point log_window_{};
    size_t logged_in_window_ = 0;
    size_t left_out_ = 0;
};

HttpServer::HttpServer(ListService& service, Log& log, HttpSettings settings)
    : impl_(std::make_unique<Impl>(service, log, std::move(settings))) {}

HttpServer::~HttpServer() = default;

int HttpServer::Bind() {
    return impl_->Bind();
}
const std::string& HttpServer::BindError() const {
    return impl_->BindError();
}
bool HttpServer::Serve() {
    return impl_->Serve();
}
void HttpServer::Stop() {
    impl_->Stop();
}

}  // namespace voidrun::listserver
