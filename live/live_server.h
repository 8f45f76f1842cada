#pragma once
// The live chart's HTTP server: the page at /, the events at /events, for at
// most a bounded number of pages at a time. Built on an HTTP library where
// the build has one (cpp-httplib); elsewhere NewLiveServer gives nullptr and
// the program says that this build serves no live chart.

#include <functional>
#include <memory>
#include <string>

#include "live/live_hub.h"

// Open pages at most; one more is refused with 503 and a line saying why.
constexpr size_t kLiveMaxClients = 16;

class LiveServer {
 public:
  virtual ~LiveServer() = default;
  // Binds address (an IP address) and port (0: a free one). Returns true
  // and the port bound, or false and the reason.
  virtual bool Bind(const std::string& address, int port, int* bound, std::string* why) = 0;
  // Serves until Stop; returns false when serving failed.
  virtual bool Run() = 0;
  // Ends Run; from any thread.
  virtual void Stop() = 0;
};

// Whether this build has the server (false: NewLiveServer gives nullptr).
bool LiveServerBuilt();

// page: makes the page for each GET / (from the hub's history).
std::unique_ptr<LiveServer> NewLiveServer(LiveHub* hub, std::function<std::string()> page);
