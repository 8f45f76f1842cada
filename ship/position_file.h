#pragma once
// The shipper's position file: for each log file, how far every record has
// been acknowledged by the broker. Written whole to NAME.tmp, synced, and
// renamed over NAME, so a crash or a power cut leaves the old file or the
// new one, never a mix; a checksum line at the end tells a file that was
// cut or damaged anyway from a whole one.
//
//   zendrel-ship positions 1
//   <offset> <generation> <volume> <index> <log file name>
//   ...
//   end <count> <checksum>
//
// generation counts the times a log file was started again from 0 (cut or
// replaced), so that (file, generation, offset) names one record for ever.

#include <cstdint>
#include <string>
#include <vector>

#include "files/disk.h"

struct ShippedPosition {
  std::string file;
  int64_t offset = 0;
  int64_t generation = 0;
  FileIdentity identity;
};

enum class PositionLoad {
  Loaded,
  Missing,     // no file: nothing was acknowledged yet
  Damaged,     // not a whole position file
  Unreadable,  // *error: the system's
};

PositionLoad LoadPositions(const std::string& name, std::vector<ShippedPosition>* positions,
                           int* error);

// Returns 0, or the error of the step that failed (the old file then stays
// as it was).
int SavePositions(const std::string& name, const std::vector<ShippedPosition>& positions);
