// The HTTP side: the routes, the body limit, the log line per request, one reply per connection.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace voidrun::listserver {

class ListService;
class Log;

struct HttpSettings {
    std::string address = "0.0.0.0";
    int port = 80;  // 0: any free port
    int threads = 32;
    size_t max_body = 64 * 1024;
};

class HttpServer {
  public:
    HttpServer(ListService& service, Log& log, HttpSettings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the listening socket; the port bound (the chosen one for port 0), or -1.
    int Bind();
    // Serves until Stop. False when it could not start.
    bool Serve();
    // Safe from any thread; in-flight requests are finished first.
    void Stop();

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace voidrun::listserver
