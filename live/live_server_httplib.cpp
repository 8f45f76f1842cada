// The live server on cpp-httplib: a pool of threads, one per open request;
// an events request keeps its thread for as long as its page is open, so
// the pool has room for every page allowed and for the requests beside them.
//
// Safety: requests are routed by method and exact path (live_routes.h) in
// the pre-routing step, so nothing else reaches a handler; the page forbids
// loading anything (Content-Security-Policy) and other sites cannot read
// the events (no CORS headers). On a loopback address the Host header must
// name the loopback too, so a web site that points its own name at 127.0.0.1
// (DNS rebinding) gets nothing.

#include <httplib.h>

#include <atomic>
#include <cstring>

#include "live/live_routes.h"
#include "live/live_server.h"

namespace {

// Threads for requests beside the open pages: page loads, refusals.
constexpr size_t kSpareThreads = 16;
// How long an idle event stream waits before a keep-alive comment, which is
// also how a page that went away is noticed (a write to it fails): its place
// among the pages allowed is free again within a few of these.
constexpr unsigned kKeepAliveMs = 2000;
// A browser that takes nothing for this long is dropped (its page reconnects
// and resumes from its last id).
constexpr time_t kWriteTimeoutSeconds = 10;
constexpr time_t kReadTimeoutSeconds = 3;

constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "img-src data:; connect-src 'self'";

bool IsLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address == "localhost";
}

// The host part of a Host header: "name", "name:port", "[v6]:port".
std::string HostName(const std::string& host) {
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    return close == std::string::npos ? host : host.substr(1, close - 1);
  }
  const size_t colon = host.find(':');
  return colon == std::string::npos ? host : host.substr(0, colon);
}

void PlainReply(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

class HttplibLiveServer : public LiveServer {
 public:
  HttplibLiveServer(LiveHub* hub, std::function<std::string()> page)
      : hub_(hub), page_(std::move(page)) {
    server_.new_task_queue = [] { return new httplib::ThreadPool(kLiveMaxClients + kSpareThreads); };
    server_.set_read_timeout(kReadTimeoutSeconds, 0);
    server_.set_write_timeout(kWriteTimeoutSeconds, 0);
    // One request per connection: a page makes two (itself, its events),
    // and a connection kept open for a next request would hold a thread.
    server_.set_keep_alive_max_count(1);
    server_.set_payload_max_length(0);
    // SO_REUSEADDR alone: a restarted chart gets its port back at once,
    // but a second one is refused it (the library's default would let two
    // servers share the port).
    server_.set_socket_options([this](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
      socket_ = sock;
    });
    server_.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return Route(req, res); });
    server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.body.empty()) res.set_content("", "text/plain");
    });
  }

  bool Bind(const std::string& address, int port, int* bound, std::string* why) override {
    loopback_ = IsLoopback(address);
    bool bound_now = false;
    if (port == 0) {
      *bound = server_.bind_to_any_port(address);
      bound_now = *bound > 0;
    } else if (server_.bind_to_port(address, port)) {
      *bound = port;
      bound_now = true;
    }
    if (bound_now) {
      // The library listens with a queue of 5 connections; a burst of
      // pages (or of anything else) would wait for the client to try
      // again. Listening again on the same socket only lengthens it.
      if (socket_ != INVALID_SOCKET) listen(socket_, SOMAXCONN);
      return true;
    }
    const int error = errno;
    *why = std::strerror(error != 0 ? error : EADDRNOTAVAIL);
    return false;
  }

  bool Run() override { return server_.listen_after_bind() || stopping_.load(); }

  void Stop() override {
    stopping_ = true;
    server_.stop();
  }

 private:
  httplib::Server::HandlerResponse Route(const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
    if (loopback_ && !IsLoopback(HostName(req.get_header_value("Host")))) {
      PlainReply(res, 421, "This live chart answers only on 127.0.0.1 (or localhost).");
      return httplib::Server::HandlerResponse::Handled;
    }
    switch (RouteLiveRequest(req.method, req.path)) {
      case LiveRoute::NotAllowed:
        res.set_header("Allow", "GET");
        PlainReply(res, 405, "Only GET is served here.");
        break;
      case LiveRoute::NotFound:
        PlainReply(res, 404, "Not found: this server has the chart at / and nothing else.");
        break;
      case LiveRoute::Page:
        res.set_header("Content-Security-Policy", kPagePolicy);
        res.set_content(page_(), "text/html; charset=utf-8");
        break;
      case LiveRoute::Events:
        Events(req, res);
        break;
    }
    return httplib::Server::HandlerResponse::Handled;
  }

  void Events(const httplib::Request& req, httplib::Response& res) {
    if (!hub_->Join()) {
      res.set_header("Retry-After", "10");
      PlainReply(res, 503,
                 "Too many live pages are open (" + std::to_string(kLiveMaxClients) +
                     " at most): close one and reload this page.");
      return;
    }
    // The browser's own reconnection names the last event it had; a page
    // that connects anew names it in the query.
    std::string given = req.get_header_value("Last-Event-ID");
    if (given.empty()) given = req.get_param_value("after");
    EventId id;
    auto cursor = std::make_shared<LiveHub::Cursor>();
    auto resync = std::make_shared<bool>(!ParseEventId(given, &id) || !hub_->CursorAfter(id, cursor.get()));
    auto started = std::make_shared<bool>(false);
    LiveHub* hub = hub_;
    res.set_chunked_content_provider(
        "text/event-stream",
        [hub, cursor, resync, started](size_t, httplib::DataSink& sink) {
          if (!*started) {
            *started = true;
            static const char kRetry[] = "retry: 1000\n\n";
            if (!sink.write(kRetry, sizeof kRetry - 1)) return false;
          }
          std::string text;
          LiveHub::Next next = *resync ? LiveHub::Next::Resync
                                       : hub->WaitNext(cursor.get(), kKeepAliveMs, &text);
          switch (next) {
            case LiveHub::Next::Event:
              return sink.write(text.data(), text.size());
            case LiveHub::Next::Idle: {
              static const char kComment[] = ": still here\n\n";
              return sink.write(kComment, sizeof kComment - 1);
            }
            case LiveHub::Next::Resync: {
              static const char kResync[] = "event: resync\ndata: {}\n\n";
              sink.write(kResync, sizeof kResync - 1);
              sink.done();
              return true;
            }
            case LiveHub::Next::Stopped:
              sink.done();
              return true;
          }
          return false;
        },
        [hub](bool) { hub->Leave(); });
  }

  LiveHub* hub_;
  std::function<std::string()> page_;
  httplib::Server server_;
  std::atomic<bool> stopping_{false};
  bool loopback_ = true;
  socket_t socket_ = INVALID_SOCKET;  // the listening socket, once made
};

}  // namespace

bool LiveServerBuilt() { return true; }

std::unique_ptr<LiveServer> NewLiveServer(LiveHub* hub, std::function<std::string()> page) {
  return std::make_unique<HttplibLiveServer>(hub, std::move(page));
}
