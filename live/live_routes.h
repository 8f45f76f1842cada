#pragma once
// What the live server answers to a request, decided from its method and
// path alone. Nothing else is served: the page (its scripts are inside it)
// and the events. No part of a request ever names a file. Pure.

#include <string_view>

enum class LiveRoute {
  Page,           // GET /: the chart page
  Events,         // GET /events: the Server-Sent Events stream
  NotFound,       // GET of anything else: 404
  NotAllowed,     // any other method: 405, Allow: GET
};

LiveRoute RouteLiveRequest(std::string_view method, std::string_view path);
