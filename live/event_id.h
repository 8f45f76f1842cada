#pragma once
// The id of a live event: where its last record stands in the logs, as the
// log's source (the order of the logs on the command line), the file's
// number in its sequence (0 without switching) and the record's byte offset,
// after the generation of the data (a new one each time the logs had to be
// read again from the start: a log cut shorter or replaced). A page hands it
// back on reconnecting (Last-Event-ID), so the server goes on right after
// that record. It names no file: what comes back from a browser is only
// ever compared, never opened. Pure.

#include <cstdint>
#include <string>
#include <string_view>

struct RecordPlace {
  int source = 0;
  int number = 0;
  int64_t offset = 0;

  bool operator==(const RecordPlace& other) const {
    return source == other.source && number == other.number && offset == other.offset;
  }
  bool operator!=(const RecordPlace& other) const { return !(*this == other); }
};

struct EventId {
  int generation = 0;
  // True: before the generation's first record (a page made while the logs
  // held nothing to draw); place is then unused.
  bool at_start = false;
  RecordPlace place;
};

// "generation.source.number.offset", or "generation" alone at the start;
// decimal.
std::string EventIdText(const EventId& id);

// Reads an id that EventIdText wrote: one or four decimal numbers in range,
// joined by dots, nothing else. False for anything else (an empty, long,
// signed or overflowing text).
bool ParseEventId(std::string_view text, EventId* id);
