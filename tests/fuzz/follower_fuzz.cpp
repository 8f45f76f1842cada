// Log bytes of any kind, appended in pieces of any size, through the log
// follower on the fake disk: the records and their offsets are those of
// the whole log read at once, each record lies within the log and holds no
// line end, and the position never passes a record not handed out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "follow/follower.h"
#include "tests/fakes/fake_change_watch.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_disk.h"

namespace {

std::vector<FollowEvent> Follow(const std::string& log, const std::vector<size_t>& cuts,
                                size_t limit) {
  FakeChangeWatch::Record record;
  FakeDisk disk;
  disk.Put("log.txt", "");
  LogFollower follower(std::make_unique<FakeChangeWatch>(&record));
  follower.AddSource("log.txt", 0);
  std::vector<FollowEvent> events;
  size_t at = 0;
  for (size_t cut : cuts) {
    disk.Append("log.txt", log.substr(at, cut - at));
    at = cut;
    while (follower.Poll(&events, limit)) {
    }
  }
  disk.Append("log.txt", log.substr(at));
  while (follower.Poll(&events, limit)) {
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  FakeClock clock;
  clock.Install();
  const size_t limit = 1 + data[0] % 4;
  const uint8_t seed = data[1];
  const std::string log(reinterpret_cast<const char*>(data + 2), size - 2);
  std::vector<size_t> cuts;
  for (size_t i = 1; i < log.size(); ++i) {
    if ((static_cast<uint8_t>(log[i]) ^ seed) % 5 == 0) cuts.push_back(i);
  }
  std::vector<FollowEvent> whole = Follow(log, {}, 1000);
  std::vector<FollowEvent> pieces = Follow(log, cuts, limit);
  if (whole.size() != pieces.size()) std::abort();
  for (size_t i = 0; i < whole.size(); ++i) {
    const FollowEvent& a = whole[i];
    const FollowEvent& b = pieces[i];
    if (a.kind != FollowEvent::Kind::Record || b.kind != a.kind) std::abort();
    if (a.offset != b.offset || a.end != b.end || a.text != b.text) std::abort();
    if (a.text.empty() || a.text.find_first_of("\r\n") != std::string::npos) std::abort();
    if (a.offset < 0 || a.end > static_cast<int64_t>(log.size())) std::abort();
    if (log.compare(static_cast<size_t>(a.offset), a.text.size(), a.text) != 0) std::abort();
    if (i > 0 && a.offset < whole[i - 1].end) std::abort();
  }
  return 0;
}
