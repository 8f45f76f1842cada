// The JSON payload of a record.

#include "ship/payload.h"

#include <nlohmann/json.hpp>

#include "chart/chart_reading.h"

// Builds the JSON message for one log line and the matching MQTT properties. RecordPayload has the
// line parsed, writes identity, date and text, then adds either an exit code or the numbers the
// namer reads. Log and identity strings pass through Latin1ToUtf8 first, because the JSON library
// throws on bytes that are not valid UTF-8.
std::string Latin1ToUtf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      // Byte 0xE9 becomes 0xC3 0xA9: the top two bits go in the first byte, the low six in the
      // second.
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

std::string RecordPayload(const RecordIdentity& identity, const std::string& text,
                          const std::string& delimiter, SeriesNamer* namer) {
  RecordLine line = ReadRecordLine(text, delimiter);
  // The ordered type keeps the keys as inserted; the plain one would sort them.
  nlohmann::ordered_json message;
  message["host"] = Latin1ToUtf8(identity.host);
  message["ini"] = Latin1ToUtf8(identity.ini);
  message["file"] = Latin1ToUtf8(identity.file);
  message["generation"] = identity.generation;
  message["offset"] = identity.offset;
  message["end"] = identity.end;
  message["kind"] = line.kind == LineKind::RunEnd ? "run-end" : "record";
  if (line.dated) {
    std::string stamp = WallClockText(line.seconds);  // "yyyy-mm-dd hh:mm:ss"
    // Characters 0 to 9 are the date; the time starts at 11, after the space.
    message["date"] = stamp.substr(0, 10);
    message["time"] = stamp.substr(11);
  } else {
    message["date"] = nullptr;
    message["time"] = nullptr;
  }
  message["text"] = Latin1ToUtf8(text);
  // A closing line has no "numbers" key, and the namer does not see it.
  if (line.kind == LineKind::RunEnd) {
    message["exit_code"] = line.exit_code;
  } else {
    RecordValues values = namer->Read(line.data);
    // Made an array explicitly, so a record without numbers gives [] and not null.
    nlohmann::ordered_json numbers = nlohmann::ordered_json::array();
    for (size_t i = 0; i < values.count; ++i) {
      const SeriesValue& value = values.values[i];
      const SeriesInfo& series = namer->Series()[value.series];
      nlohmann::ordered_json number;
      number["series"] = Latin1ToUtf8(series.name);
      number["unit"] = Latin1ToUtf8(series.unit);
      if (value.usable) {
        number["value"] = value.value;
      } else {
        number["value"] = nullptr;
      }
      numbers.push_back(number);
    }
    message["numbers"] = numbers;
  }
  return message.dump();
}

// User properties are text only, so generation and offset are written as decimal strings.
std::vector<std::pair<std::string, std::string>> IdentityProperties(
    const RecordIdentity& identity) {
  return {{"host", Latin1ToUtf8(identity.host)},
          {"ini", Latin1ToUtf8(identity.ini)},
          {"file", Latin1ToUtf8(identity.file)},
          {"generation", std::to_string(identity.generation)},
          {"offset", std::to_string(identity.offset)}};
}
