#pragma once
// A serial device for tests: records every call, can be told to fail any one
// of them, reports given queue sizes and modem bits, and serves received
// bytes from a script.

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/serial_device.h"

struct FakeSerialState {
  // Every call in order: "Open COM3", "GetProperties", "Setup 16384 16384",
  // "GetTimeouts", "SetTimeouts", "GetState", "SetState", "RaiseDtr",
  // "GetModemStatus", "ClearError", "Read 1", "Write 3", "Close".
  std::vector<std::string> calls;
  // Names of calls that fail ("Open", "GetProperties", "Setup", ...).
  std::set<std::string> failing;
  CommProperties properties;
  CommTimeouts timeouts;  // what the device holds; SetTimeouts stores here
  LineState state;        // what the device holds; SetState stores here
  uint32_t modem_bits = MS_DSR_ON | MS_RLSD_ON | MS_CTS_ON;
  // Modem bits for the next status reads, in order, before modem_bits.
  std::deque<uint32_t> modem_script;
  std::deque<char> incoming;  // bytes the device has received
  std::string written;
  uint32_t setup_rx = 0;
  uint32_t setup_tx = 0;
  std::string opened_path;
  int open_devices = 0;

  bool Fails(const std::string& call) const { return failing.count(call) != 0; }
  size_t Count(const std::string& call) const;
  void Receive(const std::string& bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }
};

class FakeSerialDevice : public SerialDevice {
 public:
  explicit FakeSerialDevice(std::shared_ptr<FakeSerialState> state) : s_(std::move(state)) {}
  bool GetProperties(CommProperties* properties) override;
  bool Setup(uint32_t rx_queue, uint32_t tx_queue) override;
  bool GetTimeouts(CommTimeouts* timeouts) override;
  bool SetTimeouts(const CommTimeouts& timeouts) override;
  bool GetState(LineState* state) override;
  bool SetState(const LineState& state) override;
  bool RaiseDtr() override;
  bool GetModemStatus(uint32_t* bits) override;
  bool ClearError(uint32_t* bytes_waiting) override;
  bool Read(char* buffer, uint32_t count, uint32_t* got) override;
  bool Write(const char* buffer, uint32_t count, uint32_t* written) override;
  void Close() override;

 private:
  std::shared_ptr<FakeSerialState> s_;
};

// Installs itself as the serial platform; every open gives a device that
// shares `state`.
class FakeSerialPlatform : public SerialPlatform {
 public:
  FakeSerialPlatform() : state(std::make_shared<FakeSerialState>()) { SetSerialPlatform(this); }
  ~FakeSerialPlatform() override {
    if (CurrentSerialPlatform() == this) SetSerialPlatform(nullptr);
  }
  std::unique_ptr<SerialDevice> Open(const std::string& path, const SerialConfig& config) override;

  std::shared_ptr<FakeSerialState> state;
};
