// Event ids: written and read back strictly, as they come from browsers.

#include "live/event_id.h"

#include <limits>

namespace {

// Takes a run of digits worth at most limit; false on none or a value past
// limit (so no text of any length can overflow it).
bool TakeNumber(std::string_view* text, int64_t limit, int64_t* value) {
  int64_t v = 0;
  size_t used = 0;
  while (used < text->size() && (*text)[used] >= '0' && (*text)[used] <= '9') {
    const int digit = (*text)[used] - '0';
    if (v > (limit - digit) / 10) return false;
    v = v * 10 + digit;
    ++used;
  }
  if (used == 0) return false;
  text->remove_prefix(used);
  *value = v;
  return true;
}

bool TakeDot(std::string_view* text) {
  if (text->empty() || text->front() != '.') return false;
  text->remove_prefix(1);
  return true;
}

}  // namespace

std::string EventIdText(const EventId& id) {
  std::string text = std::to_string(id.generation);
  if (id.at_start) return text;
  return text + "." + std::to_string(id.place.source) + "." + std::to_string(id.place.number) +
         "." + std::to_string(id.place.offset);
}

bool ParseEventId(std::string_view text, EventId* id) {
  constexpr int64_t kIntLimit = std::numeric_limits<int>::max();
  int64_t generation = 0;
  if (!TakeNumber(&text, kIntLimit, &generation)) return false;
  EventId parsed;
  parsed.generation = static_cast<int>(generation);
  if (text.empty()) {
    parsed.at_start = true;
    *id = parsed;
    return true;
  }
  int64_t source = 0;
  int64_t number = 0;
  int64_t offset = 0;
  if (!TakeDot(&text) || !TakeNumber(&text, kIntLimit, &source) || !TakeDot(&text) ||
      !TakeNumber(&text, kIntLimit, &number) || !TakeDot(&text) ||
      !TakeNumber(&text, std::numeric_limits<int64_t>::max(), &offset) || !text.empty()) {
    return false;
  }
  parsed.place.source = static_cast<int>(source);
  parsed.place.number = static_cast<int>(number);
  parsed.place.offset = offset;
  *id = parsed;
  return true;
}
