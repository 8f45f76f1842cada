// Rows kept whole up to the threshold, then first, lowest, highest and last
// of each series per bucket.

#include "chart/row_reduction.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Collects readings and breaks one at a time and later lays them out as chart rows. Rows are
// stored raw until their count passes the threshold; then they are replayed once into a map of
// buckets, and later rows go straight there. Each row gets a rising order number, which settles
// equal x and later tells which picks came from the same row. Buckets are merged in pairs when
// they span too many indexes. Producing the rows changes nothing, so it can be done between
// additions.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
// The narrowest bucket: x is seconds or record numbers, never finer than this.
constexpr double kNarrowestBucket = 1e-6;

// Division that rounds down, where plain / rounds toward zero: -1 gives -1, -2 gives -1, -3 gives
// -2. Buckets -1 and 0 would otherwise fall together and the pairs would be uneven.
int64_t FloorHalf(int64_t index) { return index >= 0 ? index / 2 : -((-index + 1) / 2); }

}  // namespace

// At least two buckets: indexes -1 and 0 halve to themselves, so a limit of one could never be met
// by widening once x lies on both sides of 0. It also keeps the halved count in StartBuckets above
// zero.
RowReducer::RowReducer(size_t threshold, size_t buckets)
    : threshold_(threshold), buckets_wanted_(buckets < 2 ? 2 : buckets) {}

void RowReducer::AddReading(double x, const SeriesValue* values, size_t count) {
  RawRow row;
  row.x = x;
  row.order = order_++;
  row.is_break = false;
  std::fill(row.values, row.values + kMaxSeries, kNoValue);
  for (size_t i = 0; i < count; ++i) {
    // An unusable value stays NaN, so the row keeps its place on the x axis without a value for
    // that series.
    if (values[i].usable && values[i].series < kMaxSeries) row.values[values[i].series] = values[i].value;
  }
  ++readings_;
  last_was_break_ = false;
  if (bucketed_) {
    AddToBuckets(row);
    return;
  }
  raw_.push_back(row);
  if (readings_ > threshold_) StartBuckets();
}

void RowReducer::AddBreak(double x) {
  // A break before the first reading, or right after another break, separates nothing.
  if (readings_ == 0 || last_was_break_) return;
  last_was_break_ = true;
  RawRow row;
  row.x = x;
  row.order = order_++;
  row.is_break = true;
  std::fill(row.values, row.values + kMaxSeries, kNoValue);
  if (bucketed_) {
    AddToBuckets(row);
  } else {
    raw_.push_back(row);
  }
}

int64_t RowReducer::BucketIndex(double x) const {
  double at = std::floor(x / width_);
  // Far outside any log's range; kept apart from overflow.
  const double limit = 4e18;
  // The limits fit int64_t, and so does the difference of two clamped indexes, which AddToBuckets
  // takes.
  if (at > limit) at = limit;
  if (at < -limit) at = -limit;
  return static_cast<int64_t>(at);
}

void RowReducer::StartBuckets() {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const RawRow& row : raw_) {
    low = std::min(low, row.x);
    high = std::max(high, row.x);
  }
  double span = high - low;
  // Half the wanted buckets cover the present range, leaving room for it to grow before the first
  // widening: a span of 5000 with 2500 buckets gives a width of 4. If every x is equal there is no
  // span to divide, and 1 is used.
  width_ = span > 0 ? span / static_cast<double>(buckets_wanted_ / 2) : 1.0;
  width_ = std::max(width_, kNarrowestBucket);
  bucketed_ = true;
  std::vector<RawRow> rows;
  // Empties raw_ before the replay; from here on only the buckets hold data.
  rows.swap(raw_);
  for (const RawRow& row : rows) AddToBuckets(row);
}

void RowReducer::AddToBuckets(const RawRow& row) {
  Bucket& bucket = buckets_[BucketIndex(row.x)];
  Pick at;
  at.x = row.x;
  at.order = row.order;
  if (row.is_break) {
    if (!bucket.any_break || row.x < bucket.first_break.x) bucket.first_break = at;
    if (!bucket.any_break || row.x >= bucket.last_break.x) bucket.last_break = at;
    bucket.any_break = true;
  } else {
    if (!bucket.any_reading) {
      bucket.low_x = bucket.high_x = row.x;
      bucket.any_reading = true;
    }
    bucket.low_x = std::min(bucket.low_x, row.x);
    bucket.high_x = std::max(bucket.high_x, row.x);
    for (size_t s = 0; s < kMaxSeries; ++s) {
      double v = row.values[s];
      if (std::isnan(v)) continue;
      at.value = v;
      SeriesPicks& picks = bucket.picks[s];
      if (!picks.any) {
        picks.any = true;
        picks.first = picks.low = picks.high = picks.last = at;
        continue;
      }
      // For equal x the first pick stays with the row added earlier, while >= below moves the last
      // pick to the one added later.
      if (row.x < picks.first.x) picks.first = at;
      if (row.x >= picks.last.x) picks.last = at;
      if (v < picks.low.value) picks.low = at;
      if (v > picks.high.value) picks.high = at;
    }
  }
  // One distant x can need several doublings. The bucket reference above is invalid after Widen,
  // so nothing may use it past this point.
  while (buckets_.rbegin()->first - buckets_.begin()->first + 1 >
         static_cast<int64_t>(buckets_wanted_)) {
    Widen();
  }
}

// Folds one bucket into another, which may be new and empty. Since the lowest of two lows is the
// low of both, and likewise for the other picks, merging loses nothing compared with having used
// the wide bucket from the start. Equal values are settled by x, then by order.
void RowReducer::Merge(const Bucket& from, Bucket* into) {
  auto earlier = [](const Pick& a, const Pick& b) {
    return a.x < b.x || (a.x == b.x && a.order < b.order);
  };
  if (from.any_reading) {
    if (!into->any_reading) {
      into->low_x = from.low_x;
      into->high_x = from.high_x;
      into->any_reading = true;
    }
    into->low_x = std::min(into->low_x, from.low_x);
    into->high_x = std::max(into->high_x, from.high_x);
  }
  for (size_t s = 0; s < kMaxSeries; ++s) {
    const SeriesPicks& a = from.picks[s];
    SeriesPicks& b = into->picks[s];
    if (!a.any) continue;
    if (!b.any) {
      b = a;
      continue;
    }
    if (earlier(a.first, b.first)) b.first = a.first;
    if (earlier(b.last, a.last)) b.last = a.last;
    if (a.low.value < b.low.value || (a.low.value == b.low.value && earlier(a.low, b.low))) b.low = a.low;
    if (a.high.value > b.high.value || (a.high.value == b.high.value && earlier(a.high, b.high))) {
      b.high = a.high;
    }
  }
  if (from.any_break) {
    if (!into->any_break || earlier(from.first_break, into->first_break)) into->first_break = from.first_break;
    if (!into->any_break || earlier(into->last_break, from.last_break)) into->last_break = from.last_break;
    into->any_break = true;
  }
}

void RowReducer::Widen() {
  width_ *= 2;
  std::map<int64_t, Bucket> wider;
  // Doubling the width halves each index, so 4 and 5 meet in 2, and BucketIndex sends later rows
  // to the same bucket as the merged picks.
  for (const auto& entry : buckets_) Merge(entry.second, &wider[FloorHalf(entry.first)]);
  buckets_.swap(wider);
}

// Both paths emit through the two lambdas below, which keep breaks from doubling and insert pause
// breaks. The raw path copies series values out of each stored row, so series must not exceed
// kMaxSeries.
ReducedRows RowReducer::Rows(size_t series, double pause_limit) const {
  ReducedRows out;
  out.series = series;
  out.reduced = bucketed_;
  bool have_reading = false;
  double last_x = 0;
  bool last_break = true;  // nothing to break before the first row
  auto add_break = [&](double x) {
    if (last_break) return;
    out.x.push_back(x);
    out.breaks.push_back(1);
    out.values.insert(out.values.end(), series, kNoValue);
    last_break = true;
  };
  auto add_row = [&](double x, const double* values) {
    // A gap that already holds a break is neither broken again nor counted as a pause. The
    // inserted break lies midway: readings at 10 and 70 with a limit of 30 give one at 40.
    if (pause_limit > 0 && have_reading && !last_break && x - last_x > pause_limit) {
      add_break((x + last_x) / 2);
      ++out.pauses;
    }
    out.x.push_back(x);
    out.breaks.push_back(0);
    out.values.insert(out.values.end(), values, values + series);
    have_reading = true;
    last_break = false;
    last_x = x;
  };

  if (!bucketed_) {
    std::vector<const RawRow*> rows;
    rows.reserve(raw_.size());
    for (const RawRow& row : raw_) rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RawRow* a, const RawRow* b) { return a->x < b->x; });
    for (const RawRow* row : rows) {
      if (row->is_break) {
        add_break(row->x);
      } else {
        add_row(row->x, row->values);
      }
    }
    return out;
  }

  struct Item {
    double x;
    uint64_t order;
    int series;  // -1: a break
    double value;
  };
  std::vector<Item> items;
  std::vector<double> row(series, kNoValue);
  for (const auto& entry : buckets_) {
    const Bucket& bucket = entry.second;
    items.clear();
    for (size_t s = 0; s < series && s < kMaxSeries; ++s) {
      const SeriesPicks& picks = bucket.picks[s];
      if (!picks.any) continue;
      // One reading may be several picks at once, even all four; the copies share an order number
      // and are joined into one row below.
      for (const Pick* pick : {&picks.first, &picks.low, &picks.high, &picks.last}) {
        items.push_back({pick->x, pick->order, static_cast<int>(s), pick->value});
      }
    }
    if (bucket.any_break) {
      items.push_back({bucket.first_break.x, bucket.first_break.order, -1, 0});
      items.push_back({bucket.last_break.x, bucket.last_break.order, -1, 0});
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      return a.x < b.x || (a.x == b.x && a.order < b.order);
    });
    // A pause shows between buckets only: inside one, rows were left out.
    bool first_of_bucket = true;
    for (size_t i = 0; i < items.size();) {
      const Item& item = items[i];
      if (item.series < 0) {
        add_break(item.x);
        while (i < items.size() && items[i].order == item.order) ++i;
        continue;
      }
      std::fill(row.begin(), row.end(), kNoValue);
      size_t j = i;
      // Items of one order number share their x and so lie side by side after the sort. A NaN left
      // in the row means that the series has no pick here, not that the reading lacked a value.
      for (; j < items.size() && items[j].order == item.order; ++j) row[items[j].series] = items[j].value;
      double limit = first_of_bucket ? pause_limit : 0;
      double saved = pause_limit;
      // add_row sees pause_limit by reference, so setting it to 0 turns the pause check off for
      // rows after the first of a bucket.
      pause_limit = limit;
      add_row(item.x, row.data());
      pause_limit = saved;
      first_of_bucket = false;
      i = j;
    }
  }
  return out;
}
