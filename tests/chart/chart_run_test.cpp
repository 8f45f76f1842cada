// Whole chart runs on the in-memory disk: the page and its CSV written
// through the disk layer, nothing half-written left after a failed write,
// the INI file's decimal comma, a service's logs found with --logs, and
// out of memory ending with its own code instead of an abort.

#include <memory>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "chart/chart_run.h"
#include "console/exit_status.h"
#include "files/file_lookup.h"
#include "tests/fakes/fake_disk.h"

namespace {

// Runs ChartRun in-process against a FakeDisk and checks the exit status, the files left on the
// disk and the text inside them. No test hands the disk to ChartRun, so one has to be declared
// before Chart is called. The tests share one short log whose second weight is written with a
// comma, so the same bytes give two series or one, depending on the decimal setting.
const char* const kLog =
    "2026-12-24\t05:00:01\tST,GS,-   3.140 g\r\n"
    "2026-12-24\t05:00:02\tST,GS,+  12,345 g\r\n"
    "Exit Code: 50 at 05:00:03 on 12-24-2026\r\n";

int Chart(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "ZendrelChart");
  return ChartRun(arguments);
}

// A disk on which reading one file runs out of memory.
class OutOfMemoryDisk : public FakeDisk {
 public:
  // The file is opened as usual first, so a failed open keeps its own result; only a successful
  // open of big.txt has its handle swapped.
  int Open(const std::string& name, DiskMode mode, std::unique_ptr<DiskHandle>* handle) override {
    int result = FakeDisk::Open(name, mode, handle);
    if (result == 0 && name == NativePath("big.txt")) *handle = std::make_unique<Refusing>();
    return result;
  }

 private:
  // Only the two reads throw; writing, truncating and identifying fail with a non-zero result and
  // the rest succeed, so the exception can only come from reading.
  class Refusing : public DiskHandle {
   public:
    int Read(char*, size_t, size_t*) override { throw std::bad_alloc(); }
    int ReadAt(int64_t, char*, size_t, size_t*) override { throw std::bad_alloc(); }
    int Write(const char*, size_t, size_t*) override { return 5; }
    int Flush() override { return 0; }
    int Size(int64_t* size) override {
      *size = 0;
      return 0;
    }
    int Identify(FileIdentity*) override { return 5; }
    int Sync() override { return 0; }
    int SharedWithOthers(bool* shared) override {
      *shared = false;
      return 0;
    }
    int Truncate(int64_t) override { return 5; }
    int Close() override { return 0; }
  };
};

}  // namespace

TEST(ChartRunTest, PageAndRowsAreWrittenThroughTheDiskLayer) {
  FakeDisk disk;
  disk.Put(NativePath("logs/bal.txt"), kLog);
  disk.Put(NativePath("old.html"), std::string(100000, 'x'));  // replaced whole
  EXPECT_EQ(Chart({"-d", "TAB", "-o", "old.html", "--csv", "bal.csv", "logs/bal.txt"}), kExitSuccess);
  std::string page = disk.Content(NativePath("old.html"));
  EXPECT_EQ(page.compare(0, 15, "<!DOCTYPE html>"), 0);
  EXPECT_EQ(page.find("xxxx"), std::string::npos);
  // 1798088401 is 2026-12-24 05:00:01 in seconds from 1970, with no time zone applied. The comma
  // splits 12,345 into 12 and 345, so there are two series, and the first record, with one number,
  // gets null in the second.
  EXPECT_NE(page.find("\"rows\":[[1798088401,-3.14,null],[1798088402,12,345]"), std::string::npos);
  // Field 1 has its unit from the first record, as in the second the g follows 345. The last line
  // is the break row made by the Exit Code line.
  EXPECT_EQ(disk.Content(NativePath("bal.csv")),
            "time,field 1 (g),field 2 (g)\r\n"
            "2026-12-24 05:00:01,-3.14,\r\n"
            "2026-12-24 05:00:02,12,345\r\n"
            ",,\r\n");
  EXPECT_EQ(disk.OpenHandles(), 0u);
  // Without -o the page goes to the current folder, not beside the log.
  EXPECT_EQ(Chart({"-d", "TAB", "logs/bal.txt"}), kExitSuccess);
  EXPECT_TRUE(disk.Has(NativePath("bal.html")));
  EXPECT_FALSE(disk.Has(NativePath("logs/bal.html")));
}

TEST(ChartRunTest, AFailedWriteLeavesNoPageBehind) {
  FakeDisk disk;
  disk.Put(NativePath("bal.txt"), kLog);
  disk.FailNth(FakeDisk::Op::Write, 1, ENOSPC, 4000);
  EXPECT_EQ(Chart({"-d", "TAB", "-o", "page.html", "bal.txt"}), kExitChartPageNotWritten);
  EXPECT_FALSE(disk.Has(NativePath("page.html")));
  disk.FailNth(FakeDisk::Op::Read, 1, EIO);
  EXPECT_EQ(Chart({"-d", "TAB", "-o", "page.html", "bal.txt"}), kExitChartLogUnreadable);
}

TEST(ChartRunTest, TheIniFileNamesTheDecimalCommaAndLogsAreFoundWithLogs) {
  FakeDisk disk;
  disk.Put(NativePath("etc/bal.ini"), "PORTSTR=COM1:\r\nFILESTR=bal0000.txt\r\nSWITCHHRS=1\r\n"
                                      "CHARTDECIMAL=comma\r\n");
  disk.Put(NativePath("copies/bal0000.txt"), kLog);
  // FILESTR is found neither as written nor beside the INI file in etc, as the only log lies in
  // copies.
  EXPECT_EQ(Chart({"etc/bal.ini"}), kExitChartNoLogs);
  EXPECT_EQ(Chart({"--logs", "copies", "etc/bal.ini"}), kExitSuccess);
  std::string page = disk.Content(NativePath("bal.html"));
  // With CHARTDECIMAL=comma 12,345 is one number, so a row holds its time and a single value.
  EXPECT_NE(page.find("\"rows\":[[1798088401,-3.14],[1798088402,12.345]"), std::string::npos);
  EXPECT_FALSE(disk.Has(NativePath("etc/bal.html")));
}

TEST(ChartRunTest, OutOfMemoryEndsWithItsOwnCode) {
  OutOfMemoryDisk disk;
  disk.Put(NativePath("big.txt"), kLog);
  EXPECT_EQ(Chart({"-d", "TAB", "big.txt"}), kExitChartOutOfMemory);
  EXPECT_FALSE(disk.Has(NativePath("big.html")));
}
