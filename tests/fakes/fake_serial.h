#pragma once
// A serial device for tests: records every call, can be told to fail any one
// of them, reports given queue sizes and modem bits, serves received bytes
// from a script, and can be unplugged and plugged in again.

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/serial_device.h"

struct FakeSerialState {
  // Every call in order: "Present COM3", "Open COM3", "GetProperties",
  // "Setup 16384 16384", "GetTimeouts", "SetTimeouts", "GetState",
  // "SetState", "RaiseDtr", "GetModemStatus", "ClearError", "Read 1",
  // "Write 3", "Close".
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
  int open_devices = 0;
  // Unplugged: Present answers false and Open fails; the devices opened
  // before fail every call but Close, as a removed adapter's do.
  bool unplugged = false;
  int plug_count = 0;  // devices remember the count they were opened at
  // What CanReturn answers: false plays a pseudo-terminal.
  bool can_return = true;

  bool Fails(const std::string& call) const { return failing.count(call) != 0; }
  size_t Count(const std::string& call) const;
  void Receive(const std::string& bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }
  // The bytes received before the removal are gone with the adapter.
  void Unplug() {
    unplugged = true;
    ++plug_count;
    incoming.clear();
  }
  void Plug() { unplugged = false; }
};

class FakeSerialDevice : public SerialDevice {
 public:
  explicit FakeSerialDevice(std::shared_ptr<FakeSerialState> state)
      : s_(std::move(state)), plug_count_(s_->plug_count) {}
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
  // True when the call is to fail: named in failing, or the adapter that
  // this device was opened on has been removed.
  bool Failing(const std::string& call) const { return s_->Fails(call) || plug_count_ != s_->plug_count; }

  std::shared_ptr<FakeSerialState> s_;
  int plug_count_;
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
  bool Present(const std::string& path, const SerialConfig& config) override;
  bool CanReturn(const std::string&, const SerialConfig&) override { return state->can_return; }

  std::shared_ptr<FakeSerialState> state;
};
