// The live server's two paths.

#include "live/live_routes.h"

LiveRoute RouteLiveRequest(std::string_view method, std::string_view path) {
  // HEAD is GET without the body; the server library sends none for it.
  if (method != "GET" && method != "HEAD") return LiveRoute::NotAllowed;
  if (path == "/") return LiveRoute::Page;
  if (path == "/events") return LiveRoute::Events;
  return LiveRoute::NotFound;
}
