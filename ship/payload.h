#pragma once
// The message published for one log record: a JSON object with the record's
// identity (host, INI name, log file, generation, byte offset), its date
// and time as logged, its text and the numbers read from it the way
// ZendrelChart reads them (chart/chart_reading.h: series names from a CSV
// header, a name=value pair or the position, units), so a chart and a
// subscriber agree. A receiver's closing line is a run-end event with its
// exit code.
//
//   {"host":"lab-pc-1","ini":"lab","file":"/var/log/zendrel/lab0003.txt",
//    "generation":0,"offset":4711,"end":4737,"kind":"record",
//    "date":"2026-12-25","time":"14:03:22","text":"...",
//    "numbers":[{"series":"T","unit":"C","value":21.5}]}
//
// Log bytes are 8-bit text: each byte is sent as the character of that code
// (ISO 8859-1 in UTF-8), so nothing is dropped or replaced. A number too
// large for a double has the value null.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chart/series_naming.h"

struct RecordIdentity {
  std::string host;
  std::string ini;
  std::string file;
  int64_t generation = 0;
  int64_t offset = 0;
  int64_t end = 0;
};

// namer: the series of the record's receiver, read in the records' order.
std::string RecordPayload(const RecordIdentity& identity, const std::string& text,
                          const std::string& delimiter, SeriesNamer* namer);

// The identity again as MQTT v5 user properties, for a subscriber that
// drops doubles without reading the payload.
std::vector<std::pair<std::string, std::string>> IdentityProperties(const RecordIdentity& identity);

// Bytes as ISO 8859-1 characters, in UTF-8.
std::string Latin1ToUtf8(const std::string& bytes);
