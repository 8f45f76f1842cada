// The installable disk seam.
#include "files/disk.h"

#include "console/seam.h"

namespace {
Seam<Disk> g_disk(&SystemDisk);
}  // namespace

Disk* CurrentDisk() { return g_disk.Current(); }

void SetDisk(Disk* disk) { g_disk.Install(disk); }
