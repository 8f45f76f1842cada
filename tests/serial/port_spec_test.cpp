// The port string grammar: every form accepted and refused.

#include "files/port_spec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/error.h"

namespace {

// What a string yields: the defaults of COM1: changed by `edit`; no edit
// function means the string is refused.
struct Case {
  std::string text;
  // A row with nullptr leaves this empty, and the test reads that as a refusal.
  std::function<void(SerialConfig&)> edit;
};

// Fields not set here keep SerialConfig's own defaults, so each row's edit has to state only what
// its string changes.
SerialConfig Com1Defaults() {
  SerialConfig c;
  c.PortNumber = 1;
  c.DeviceName = "COM1:";
  // The codes 0, 1 and 2 stand for 1, 1.5 and 2 stop bits. Without a stop bits field the code
  // follows from the final speed and data bits: "COM1:110" gives 2, "COM1:110,N,5" gives 1, and
  // "COM1:111,N,5" stays at 0. A given value wins, so "COM1:110,N,8,1" gives 0.
  c.StopBitsCode = 0;
  return c;
}

// Compares field by field without stopping, so one run shows every difference, each traced to its
// port string. A field added to SerialConfig needs its own line here, or a wrong value in it goes
// unnoticed.
void ExpectSame(const SerialConfig& want, const SerialConfig& got, const std::string& text) {
  SCOPED_TRACE("port string: " + text);
  EXPECT_EQ(want.PortNumber, got.PortNumber);
  EXPECT_EQ(want.DeviceName, got.DeviceName);
  EXPECT_EQ(want.Speed, got.Speed);
  EXPECT_EQ(want.DataBits, got.DataBits);
  EXPECT_EQ(want.ParityCode, got.ParityCode);
  EXPECT_EQ(want.StopBitsCode, got.StopBitsCode);
  EXPECT_EQ(want.CsTimeout, got.CsTimeout);
  EXPECT_EQ(want.DsTimeout, got.DsTimeout);
  EXPECT_EQ(want.CdTimeout, got.CdTimeout);
  EXPECT_EQ(want.OpValue, got.OpValue);
  EXPECT_EQ(want.RsFlag, got.RsFlag);
  EXPECT_EQ(want.AsciiFlag, got.AsciiFlag);
  EXPECT_EQ(want.PeFlag, got.PeFlag);
  EXPECT_EQ(want.DtFlag, got.DtFlag);
  EXPECT_EQ(want.FeFlag, got.FeFlag);
  EXPECT_EQ(want.MeFlag, got.MeFlag);
  EXPECT_EQ(want.IrValue, got.IrValue);
  EXPECT_EQ(want.TxQueueSize, got.TxQueueSize);
  EXPECT_EQ(want.RxQueueSize, got.RxQueueSize);
}

// Makes the edit for a device that gets port number 0. Its name is kept as written and without the
// colon, unlike the rebuilt "COM12:" form. The name is captured by value because the edit outlives
// the argument.
auto Port0(const std::string& name) {
  return [name](SerialConfig& c) {
    c.PortNumber = 0;
    c.DeviceName = name;
  };
}

// Fields are separated by commas, and an empty one keeps its default: "COM1:,,,,DS0" skips speed,
// parity, data bits and stop bits to reach the first option. Blanks around a field are accepted,
// blanks inside a number are not. Port numbers wrap, so COM4294967297 is port 1, while
// COM4294967296 wraps to 0 and is therefore kept under its full name.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Device names.
      {"COM1:", [](SerialConfig&) {}},
      {"SER:9600", [](SerialConfig& c) { c.Speed = 9600; }},
      {"ser:", [](SerialConfig&) {}},
      {"com12:9600,n,8,1",
       [](SerialConfig& c) {
         c.PortNumber = 12;
         // The name is folded to capitals and keeps its colon.
         c.DeviceName = "COM12:";
         c.Speed = 9600;
         c.ParityCode = LineParity::kNone;
         c.DataBits = 8;
       }},
      {"COM007:1200",
       [](SerialConfig& c) {
         c.PortNumber = 7;
         // The name is rebuilt from the number, which drops the leading zeros.
         c.DeviceName = "COM7:";
         c.Speed = 1200;
       }},
      {"COM:9600", [](SerialConfig& c) { Port0("COM")(c), c.Speed = 9600; }},
      {"COM0:9600", [](SerialConfig& c) { Port0("COM0")(c), c.Speed = 9600; }},
      {"LPT1:9600", [](SerialConfig& c) { Port0("LPT1")(c), c.Speed = 9600; }},
      {"AB:9600", [](SerialConfig& c) { Port0("AB")(c), c.Speed = 9600; }},
      {"/dev/ttyUSB0:9600", [](SerialConfig& c) { Port0("/dev/ttyUSB0")(c), c.Speed = 9600; }},
      {":9600", [](SerialConfig& c) { Port0("")(c), c.Speed = 9600; }},
      // The port number wraps modulo 2^32.
      {"COM4294967297:", [](SerialConfig&) {}},
      {"COM4294967296:", Port0("COM4294967296")},
      {"AB:", nullptr},
      {"COM", nullptr},
      {"", nullptr},
      {"COM1", nullptr},
      {"COM1 :9600", nullptr},
      {"COMX:9600", nullptr},
      {"COM1,9600", nullptr},
      {"LPT1", nullptr},
      // Fields and blanks.
      {"COM1: 9600 , N , 8 , 1", [](SerialConfig& c) { c.Speed = 9600, c.ParityCode = LineParity::kNone, c.DataBits = 8; }},
      {"COM1:\t9600\t,\tO\t", [](SerialConfig& c) { c.Speed = 9600, c.ParityCode = LineParity::kOdd; }},
      {"COM1:9600,,8", [](SerialConfig& c) { c.Speed = 9600, c.DataBits = 8; }},
      {"COM1:,,,,DS0", [](SerialConfig& c) { c.DsTimeout = 0; }},
      {"COM1:9600,N,8,1,", [](SerialConfig& c) { c.Speed = 9600, c.ParityCode = LineParity::kNone, c.DataBits = 8; }},
      {"COM1:9600,N,8,1,,,", [](SerialConfig& c) { c.Speed = 9600, c.ParityCode = LineParity::kNone, c.DataBits = 8; }},
      {"COM1:96 00", nullptr},
      {"COM1:9600x", nullptr},
      {"COM1:9600:", nullptr},  // a second colon belongs to its field
      // Parity words.
      {"COM1:,E", [](SerialConfig&) {}},
      {"COM1:,pe", [](SerialConfig& c) { c.PeFlag = true; }},
      {"COM1:,S", [](SerialConfig& c) { c.ParityCode = LineParity::kSpace; }},
      {"COM1:,m", [](SerialConfig& c) { c.ParityCode = LineParity::kMark; }},
      {"COM1:9600,PE,8,1", [](SerialConfig& c) { c.Speed = 9600, c.DataBits = 8, c.PeFlag = true; }},
      {"COM1:,X", nullptr},
      {"COM1:,NO", nullptr},
      // Stop bits, given and derived from the final speed and data bits.
      {"COM1:110", [](SerialConfig& c) { c.Speed = 110, c.StopBitsCode = 2; }},
      {"COM1:110,N,5", [](SerialConfig& c) { c.Speed = 110, c.ParityCode = LineParity::kNone, c.DataBits = 5, c.StopBitsCode = 1; }},
      {"COM1:110,N,8,1", [](SerialConfig& c) { c.Speed = 110, c.ParityCode = LineParity::kNone, c.DataBits = 8; }},
      {"COM1:111,N,5", [](SerialConfig& c) { c.Speed = 111, c.ParityCode = LineParity::kNone, c.DataBits = 5; }},
      {"COM1:9600,N,8,1.0", [](SerialConfig& c) { c.Speed = 9600, c.ParityCode = LineParity::kNone, c.DataBits = 8; }},
      {"COM1:,,,1.5", [](SerialConfig& c) { c.StopBitsCode = 1; }},
      {"COM1:,,,2.00", [](SerialConfig& c) { c.StopBitsCode = 2; }},
      {"COM1:,,,+15e-1", [](SerialConfig& c) { c.StopBitsCode = 1; }},
      {"COM1:,,,0.2E1", [](SerialConfig& c) { c.StopBitsCode = 2; }},
      {"COM1:,,,1.", [](SerialConfig&) {}},
      {"COM1:9600,N,8,3", nullptr},
      {"COM1:,,,1.25", nullptr},
      {"COM1:,,,-1", nullptr},
      {"COM1:,,,1x", nullptr},
      {"COM1:,,,1e", nullptr},
      {"COM1:,,,.", nullptr},
      {"COM1:,,,0x1p0", nullptr},
      {"COM1:,,,1e99999999999999999999", nullptr},
      {"COM1:9600,N,8,CS0", nullptr},
      {"COM1:DS0", nullptr},
      // Options.
      {"COM1:9600,N,8,1,cs,ds",
       [](SerialConfig& c) { c.Speed = 9600, c.ParityCode = LineParity::kNone, c.DataBits = 8, c.CsTimeout = 0, c.DsTimeout = 0; }},
      {"COM1:,,,,CS 500 ", [](SerialConfig& c) { c.CsTimeout = 500; }},
      {"COM1:,,,,BIN,ASC", [](SerialConfig& c) { c.AsciiFlag = true; }},
      {"COM1:,,,,ASC,BIN", [](SerialConfig&) {}},
      {"COM1:,,,,lf", [](SerialConfig& c) { c.AsciiFlag = true; }},
      {"COM1:,,,,CD300,OP7,TB100,RB200,IR5,CS1,CS2",
       [](SerialConfig& c) {
         c.CdTimeout = 300, c.OpValue = 7, c.TxQueueSize = 100, c.RxQueueSize = 200, c.IrValue = 5;
         // CS is given twice in the string, and the later value wins over CS1.
         c.CsTimeout = 2;
       }},
      {"COM1:,,,,RS,PE,DT,FE,ME",
       [](SerialConfig& c) { c.RsFlag = c.PeFlag = c.DtFlag = c.FeFlag = c.MeFlag = true; }},
      {"COM1:,,,,XX", nullptr},
      {"COM1:,,,,CSX", nullptr},
      {"COM1:,,,,RBIN", nullptr},
      {"COM1:,,,,RSX", nullptr},
      {"COM1:,,,,CS+", nullptr},
      {"COM1:,,,,CS5 0", nullptr},
      // The number rule: saturation, wrap of a minus sign, signs.
      {"COM1:4294967296", [](SerialConfig& c) { c.Speed = 4294967295u; }},
      {"COM1:99999999999999999999999", [](SerialConfig& c) { c.Speed = 4294967295u; }},
      {"COM1:-1", [](SerialConfig& c) { c.Speed = 4294967295u; }},
      {"COM1:+9600", [](SerialConfig& c) { c.Speed = 9600; }},
      {"COM1:,,,,CS-1", [](SerialConfig& c) { c.CsTimeout = 4294967295u; }},
      {"COM1:,,,,DS-4294967296", [](SerialConfig& c) { c.DsTimeout = 1; }},
      {"COM1:+", nullptr},
      {"COM1:- 1", nullptr},
      {"COM1:9600,N,-", nullptr},
  };
  return cases;
}

TEST(ParsePortSpec, AcceptsAndRefusesAsTheGrammarSays) {
  for (const Case& c : Cases()) {
    SerialConfig got;
    // An accepted string must replace this value too: "COM1:" names no speed and still has to
    // yield the default.
    got.Speed = 12345;  // a refusal must leave it untouched
    // Numbers saturate at 4294967295 before a minus sign is applied modulo 2^32. So CS-1 gives
    // 4294967295, and DS-4294967296 is first cut to 4294967295 and then negated to 1.
    const int32_t result = ParsePortSpec(c.text, &got);
    if (!c.edit) {
      EXPECT_EQ(kIllegalFunctionCall, result) << "should refuse: " << c.text;
      EXPECT_EQ(12345u, got.Speed) << c.text;
      continue;
    }
    // A wrongly refused string ends the whole test here, because the fields of a refused
    // configuration are not worth comparing.
    ASSERT_EQ(0, result) << "should accept: " << c.text;
    // Built afresh for each row, since the edit changes it in place.
    SerialConfig want = Com1Defaults();
    c.edit(want);
    ExpectSame(want, got, c.text);
  }
}

// The limit applies to the name before the colon, not to the whole string: 139 bytes pass with
// ":9600" behind them, and one more byte is refused.
TEST(ParsePortSpec, KeepsPortZeroNamesUpTo139Bytes) {
  SerialConfig got;
  const std::string longest(139, 'x');
  ASSERT_EQ(0, ParsePortSpec(longest + ":9600", &got));
  EXPECT_EQ(longest, got.DeviceName);
  EXPECT_EQ(kIllegalFunctionCall, ParsePortSpec(longest + "x:9600", &got));
}

TEST(ParsePortSpec, KeepsEveryByteOfAPortZeroName) {
  SerialConfig got;
  // Holds a byte above ASCII, a control byte, a blank and a tab, none of which may be trimmed,
  // folded or refused. The blank also ends the \x01 escape; without it the 'a' would be read as
  // another hex digit.
  const std::string name("\xff\x01 a\tb", 6);
  // Nothing follows the colon, and the string is still accepted, whereas the table lists the short
  // "AB:" as refused.
  ASSERT_EQ(0, ParsePortSpec(name + ":", &got));
  EXPECT_EQ(name, got.DeviceName);
}

}  // namespace
