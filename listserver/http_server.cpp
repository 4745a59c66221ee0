// The HTTP side: the routes, the limits per connection, the log line per request, one reply each.
#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "connection_deadlines.h"
#include "list_service.h"
#include "replies.h"
#include "request.h"
#include "request_log.h"
#include "work_queue.h"

namespace voidrun::listserver {

namespace {

// Bodies beyond the limit are still read and thrown away up to this size, so the refusal reaches
// the client instead of being lost to a reset; a larger one is refused before it is read.
constexpr size_t kDrainLimit = 1024 * 1024;

// Many lobbies connect at once and each connection carries one request: a deep accept queue keeps
// bursts from being dropped and retried a second later.
constexpr int kListenBacklog = 1024;

// Messages of the library (refused connections and requests, mostly) logged per second at most.
constexpr size_t kLibraryMessagesPerSecond = 10;

std::string LoggedResult(const std::string& reply) {
    for (std::string_view word : {kReplyEmpty, kReplySuccess, kReplyExists, kReplyError}) {
        if (reply == word) return reply;
    }
    return "LIST";
}

// One request and its answer; a connection carries exactly one.
struct Exchange {
    std::string peer;    // "address:port", for the log
    std::string source;  // the address alone: what the limits count by
    ConnectionDeadlines::Watch* watch = nullptr;
    bool not_found = false;
    std::string refusal;  // why the request is refused before it is read, when it is
    std::string body;
    size_t expected = 0;  // Content-Length
    size_t received = 0;
    bool counted = false;  // complete and not yet finished: shutdown waits for it
    std::string action = "-";
    Outcome outcome;
};

struct HeaderCheck {
    size_t bytes = 0;  // "Key: value\r\n" for every header, as they were read
    int content_lengths = 0;
    bool length_malformed = false;
    bool transfer_encoding = false;
    bool nul = false;
};

// Digits only, and few enough to fit: "16x", "+16", " 16" or "" are no length.
bool IsDecimal(const char* value, size_t size) {
    if (!value || size == 0 || size > 18) return false;
    for (size_t i = 0; i < size; ++i) {
        if (value[i] < '0' || value[i] > '9') return false;
    }
    return true;
}

MHD_Result CheckHeader(void* cls, MHD_ValueKind, const char* key, size_t key_size,
                       const char* value, size_t value_size) {
    auto* check = static_cast<HeaderCheck*>(cls);
    if (std::memchr(key, '\0', key_size) || (value && std::memchr(value, '\0', value_size))) {
        check->nul = true;
    }
    check->bytes += key_size + 2 + value_size + 2;
    if (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
        ++check->content_lengths;
        if (!IsDecimal(value, value_size)) check->length_malformed = true;
    }
    if (strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) check->transfer_encoding = true;
    return MHD_YES;
}

std::string PeerOf(MHD_Connection* connection, std::string* source) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr || info->client_addr->sa_family != AF_INET) return "-";
    const auto* in = reinterpret_cast<const sockaddr_in*>(info->client_addr);
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    *source = text;
    return std::string(text) + ":" + std::to_string(ntohs(in->sin_port));
}

}  // namespace

class HttpServer::Impl {
  public:
    Impl(ListService& service, Log& log, HttpSettings settings)
        : service_(service),
          log_(log),
          settings_(std::move(settings)),
          deadlines_(std::chrono::seconds(settings_.request_timeout_seconds)) {}

    ~Impl() {
        StopDaemon();
        if (listen_fd_ >= 0) ::close(listen_fd_);
    }

    int Bind() {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<uint16_t>(settings_.port));
        if (::inet_pton(AF_INET, settings_.address.c_str(), &at.sin_addr) != 1) return -1;
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listen_fd_ < 0) return -1;
        // SO_REUSEADDR only: a second server on the same port must fail, not share the port.
        int yes = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        socklen_t length = sizeof at;
        if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listen_fd_, kListenBacklog) != 0 ||
            ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
            ::close(listen_fd_);
            listen_fd_ = -1;
            return -1;
        }
        return ntohs(at.sin_port);
    }

    bool Serve() {
        if (listen_fd_ < 0) return false;
        workers_ = std::make_unique<WorkQueue>(settings_.threads);
        const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL |
                               MHD_ALLOW_SUSPEND_RESUME | MHD_USE_SUPPRESS_DATE_NO_CLOCK |
                               MHD_USE_ERROR_LOG | MHD_USE_TURBO;
        const MHD_OptionItem options[] = {
            {MHD_OPTION_LISTEN_SOCKET, listen_fd_, nullptr},
            {MHD_OPTION_THREAD_POOL_SIZE, std::max(1, settings_.event_threads), nullptr},
            {MHD_OPTION_CONNECTION_LIMIT, settings_.max_connections, nullptr},
            {MHD_OPTION_PER_IP_CONNECTION_LIMIT, settings_.max_connections_per_address, nullptr},
            {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(settings_.connection_memory),
             nullptr},
            {MHD_OPTION_CONNECTION_TIMEOUT, settings_.request_timeout_seconds, nullptr},
            {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
            {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Impl::OnConnection), this},
            {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Impl::OnCompleted), this},
            {MHD_OPTION_END, 0, nullptr},
        };
        {
            std::unique_lock lock(mutex_);
            if (stopping_) return true;
            // The logger first, so every message of the library reaches the log.
            daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::OnRequest, this,
                                       MHD_OPTION_EXTERNAL_LOGGER, &Impl::OnLibraryMessage, this,
                                       MHD_OPTION_ARRAY, options, MHD_OPTION_END);
            if (!daemon_) return false;
            // The library closes the socket when it stops.
            listen_fd_ = -1;
            stopped_.wait(lock, [this] { return stopping_; });
        }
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
    // New connections are refused at once; the requests already read are answered first.
    void StopDaemon() {
        if (!daemon_) return;
        MHD_quiesce_daemon(daemon_);
        if (workers_) workers_->Stop();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < deadline && Answering()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }

    bool Answering() {
        std::lock_guard lock(mutex_);
        return answering_ > 0;
    }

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

    static void OnConnection(void* cls, MHD_Connection* connection, void** socket_context,
                             MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            const int fd = info ? info->connect_fd : -1;
            if (fd >= 0) {
                int yes = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            }
            *socket_context = self->deadlines_.Opened(fd);
        } else {
            self->deadlines_.Closed(static_cast<ConnectionDeadlines::Watch*>(*socket_context));
            *socket_context = nullptr;
        }
    }

    static void OnCompleted(void* cls, MHD_Connection*, void** request_context,
                            MHD_RequestTerminationCode) {
        auto* self = static_cast<Impl*>(cls);
        auto* exchange = static_cast<Exchange*>(*request_context);
        if (!exchange) return;
        if (exchange->counted) {
            std::lock_guard lock(self->mutex_);
            --self->answering_;
        }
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
        exchange.peer = PeerOf(connection, &exchange.source);
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        if (info) exchange.watch = static_cast<ConnectionDeadlines::Watch*>(info->socket_context);
        if (std::strcmp(method, MHD_HTTP_METHOD_POST) != 0 ||
            (std::strcmp(url, "/listserver.php") != 0 && std::strcmp(url, "/") != 0)) {
            exchange.not_found = true;
        }
        HeaderCheck check;
        MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &CheckHeader, &check);
        // The library ends a header's value at a NUL and drops the rest of its line unseen, so a
        // NUL shows only as bytes that were read but belong to no header: the request line, the
        // headers with one blank after each colon, and the blank line account for all of them.
        const size_t request_line =
            std::strlen(method) + 1 + std::strlen(url) + 1 + std::strlen(version) + 2;
        const MHD_ConnectionInfo* size =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
        if (size && size->header_size > request_line + check.bytes + 2) check.nul = true;
        if (const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                             MHD_HTTP_HEADER_CONTENT_LENGTH)) {
            exchange.expected = std::strtoull(length, nullptr, 10);
        }
        if (check.length_malformed) {
            exchange.refusal = "malformed Content-Length";
        } else if (check.nul) {
            exchange.refusal = "NUL in a header";
        } else if (check.content_lengths > 1) {
            exchange.refusal =
                "Content-Length given " + std::to_string(check.content_lengths) + " times";
        } else if (check.transfer_encoding) {
            exchange.refusal = "Transfer-Encoding";
        }
        if (exchange.expected > kDrainLimit) {
            exchange.outcome = {std::string(kReplyError),
                                "body of " + std::to_string(exchange.expected) + " bytes"};
            MarkComplete(exchange);
        }
    }

    void MarkComplete(Exchange& exchange) {
        deadlines_.Served(exchange.watch);
        std::lock_guard lock(mutex_);
        exchange.counted = true;
        ++answering_;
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
            if (std::holds_alternative<ListGamesRequest>(request) ||
                std::holds_alternative<BadRequest>(request)) {
                exchange.outcome = Answer(request, exchange.source);
            } else {
                // Writes wait for the disk and checks wait for hosts: never on this thread.
                MHD_suspend_connection(connection);
                workers_->Post([this, connection, &exchange, request = std::move(request)] {
                    exchange.outcome = Answer(request, exchange.source);
                    MHD_resume_connection(connection);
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
        MHD_Response* response = MHD_create_response_from_buffer(
            body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
        if (!response) return MHD_NO;
        // Exactly one request per connection: the lobby reads its reply until the server closes.
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        if (!exchange.not_found) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
        }
        const MHD_Result queued = MHD_queue_response(
            connection, exchange.not_found ? MHD_HTTP_NOT_FOUND : MHD_HTTP_OK, response);
        MHD_destroy_response(response);
        if (!exchange.not_found) {
            log_.Write(FormatRequestLine(std::chrono::system_clock::now(), exchange.peer,
                                         exchange.action, LoggedResult(exchange.outcome.reply),
                                         exchange.outcome.detail));
        }
        return queued;
    }

    ListService& service_;
    Log& log_;
    HttpSettings settings_;
    ConnectionDeadlines deadlines_;
    std::unique_ptr<WorkQueue> workers_;
    int listen_fd_ = -1;
    MHD_Daemon* daemon_ = nullptr;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    int answering_ = 0;  // replies decided but not yet sent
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
bool HttpServer::Serve() {
    return impl_->Serve();
}
void HttpServer::Stop() {
    impl_->Stop();
}

}  // namespace voidrun::listserver
