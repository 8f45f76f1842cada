// The live server serves two paths to GET and nothing else.

#include <string>

#include <gtest/gtest.h>

#include "live/live_routes.h"

// Paths match whole and by exact case, so a trailing slash or /EVENTS is not found. HEAD shares
// the page's route with GET. Method names are case-sensitive in HTTP, so "get" is refused like
// POST.
TEST(LiveRoutesTest, OnlyThePageAndTheEvents) {
  struct Case {
    const char* method;
    std::string path;
    LiveRoute route;
  } cases[] = {
      {"GET", "/", LiveRoute::Page},
      {"HEAD", "/", LiveRoute::Page},
      {"GET", "/events", LiveRoute::Events},
      {"GET", "/events/", LiveRoute::NotFound},
      {"GET", "/EVENTS", LiveRoute::NotFound},
      {"GET", "/../lab.ini", LiveRoute::NotFound},
      {"GET", "/logs/run0000.txt", LiveRoute::NotFound},
      {"GET", "//etc/passwd", LiveRoute::NotFound},
      {"GET", "/%2e%2e/", LiveRoute::NotFound},
      {"GET", "", LiveRoute::NotFound},
      {"GET", "/" + std::string(100000, 'a'), LiveRoute::NotFound},
      {"POST", "/", LiveRoute::NotAllowed},
      {"PUT", "/events", LiveRoute::NotAllowed},
      {"DELETE", "/", LiveRoute::NotAllowed},
      {"OPTIONS", "/", LiveRoute::NotAllowed},
      {"get", "/", LiveRoute::NotAllowed},
  };
  for (const Case& c : cases) {
    // Cutting the path to 40 characters keeps the 100001-character case from flooding a failure
    // message.
    EXPECT_EQ(RouteLiveRequest(c.method, c.path), c.route) << c.method << " " << c.path.substr(0, 40);
  }
}
