// A build without an HTTP library: no live server.

#include "live/live_server.h"

bool LiveServerBuilt() { return false; }

std::unique_ptr<LiveServer> NewLiveServer(LiveHub*, std::function<std::string()>) {
  return nullptr;
}
