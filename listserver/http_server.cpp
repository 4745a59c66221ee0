// The HTTP side: the routes, the body limit, the log line per request, one reply per connection.
#include "http_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <exception>

#include "list_service.h"
#include "replies.h"
#include "request.h"
#include "request_log.h"
#include "sqlite_db.h"

namespace voidrun::listserver {

namespace {

// Bodies beyond the limit are still read and thrown away up to this size, so the refusal reaches
// the client instead of being lost to a reset; a body larger still ends the connection.
constexpr size_t kDrainLimit = 1024 * 1024;

// Many lobbies connect at once and each connection carries one request: a deep accept queue keeps
// bursts from being dropped and retried a second later.
constexpr int kListenBacklog = 1024;

// The library's socket is only reachable from a subclass; it is needed to deepen the queue.
class ListenServer : public httplib::Server {
  public:
    bool DeepenBacklog() { return ::listen(svr_sock_, kListenBacklog) == 0; }
};

std::string LoggedResult(const std::string& reply) {
    for (std::string_view word : {kReplyEmpty, kReplySuccess, kReplyExists, kReplyError}) {
        if (reply == word) return reply;
    }
    return "LIST";
}

}  // namespace

class HttpServer::Impl {
  public:
    Impl(ListService& service, Log& log, HttpSettings settings)
        : service_(service), log_(log), settings_(std::move(settings)) {
        const int threads = settings_.threads > 0 ? settings_.threads : 1;
        server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        // Exactly one request per connection: the lobby reads its reply until the server closes.
        server_.set_keep_alive_max_count(1);
        server_.set_read_timeout(5, 0);
        server_.set_write_timeout(5, 0);
        server_.set_tcp_nodelay(true);
        // SO_REUSEADDR only: a second server on the same port must fail, not share the port.
        server_.set_socket_options([](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        const auto handler = [this](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
            Answer(req, res, reader);
        };
        server_.Post("/listserver.php", handler);
        server_.Post("/", handler);
    }

    int Bind() {
        int port = settings_.port;
        if (port == 0) {
            port = server_.bind_to_any_port(settings_.address);
        } else if (!server_.bind_to_port(settings_.address, port)) {
            port = -1;
        }
        if (port > 0) server_.DeepenBacklog();
        return port;
    }

    bool Serve() { return server_.listen_after_bind(); }
    void Stop() { server_.stop(); }

  private:
    void Answer(const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader) {
        std::string body;
        size_t received = 0;
        const bool complete = reader([&](const char* data, size_t length) {
            received += length;
            if (received <= settings_.max_body) body.append(data, length);
            return received <= kDrainLimit;
        });

        Outcome outcome;
        std::string action = "-";
        if (received > settings_.max_body) {
            outcome = {std::string(kReplyError), "body of " + std::to_string(received) + " bytes"};
        } else if (!complete) {
            // Never act on part of a request: a cut-off list could name a different game.
            outcome = {std::string(kReplyError), "body cut short"};
        } else {
            const Request request = ParseRequest(body);
            action = ActionName(request);
            try {
                outcome = service_.Handle(request);
            } catch (const std::exception& e) {
                outcome = {std::string(kReplyError), std::string("store failed: ") + e.what()};
            }
        }
        res.set_content(outcome.reply, "text/plain");
        log_.Write(FormatRequestLine(std::chrono::system_clock::now(),
                                     req.remote_addr + ":" + std::to_string(req.remote_port),
                                     action, LoggedResult(outcome.reply), outcome.detail));
    }

    ListService& service_;
    Log& log_;
    HttpSettings settings_;
    ListenServer server_;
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
