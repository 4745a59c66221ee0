// The HTTP side: the routes, the limits per connection, the log line per request, one reply each.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace voidrun::listserver {

class ListService;
class Log;

struct HttpSettings {
    std::string address = "0.0.0.0";
    int port = 80;          // 0: any free port
    int threads = 32;       // requests that write or ping hosts, answered at once
    int event_threads = 4;  // threads that read and write the connections, a socket each
    size_t max_body = 64 * 1024;
    int max_connections = 4096;            // open at once, from everyone
    int max_connections_per_address = 32;  // open at once, from one address
    size_t connection_memory = 16 * 1024;  // the request line and headers must fit in this
    int request_timeout_seconds = 10;      // to deliver the whole request
    // Bytes of a reply that may wait in the system, unsent, per connection; the rest goes out as
    // the client reads, so clients that never read cannot pin much of the system's memory.
    int unsent_limit = 16 * 1024;
    // Proxies whose last X-Forwarded-For entry names the real client (numeric addresses).
    std::vector<std::string> trusted_proxies;
};

class HttpServer {
  public:
    HttpServer(ListService& service, Log& log, HttpSettings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Opens the listening sockets; the port bound (the chosen one for port 0), or -1 and then
    // BindError says why.
    int Bind();
    const std::string& BindError() const;
    // Starts serving and returns once Stop was called and the server has stopped. False when it
    // could not start.
    bool Serve();
    // Safe from any thread, also before Serve.
    void Stop();

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace voidrun::listserver
