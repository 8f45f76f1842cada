// The fake serial device: records each call and fails any one on demand.

#include "tests/fakes/fake_serial.h"

#include <algorithm>

size_t FakeSerialState::Count(const std::string& call) const {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
    // The added space keeps a shared prefix from matching: "Read" counts "Read 1" and "Read 16",
    // while "Set" counts neither "SetState" nor "Setup 16384 16384".
    return c == call || c.rfind(call + " ", 0) == 0;
  }));
}

bool FakeSerialDevice::GetProperties(CommProperties* properties) {
  // Recorded ahead of the failure check, as in the other device calls, so a failed attempt is
  // counted too.
  s_->calls.push_back("GetProperties");
  if (Failing("GetProperties")) return false;
  *properties = s_->properties;
  return true;
}

bool FakeSerialDevice::Setup(uint32_t rx_queue, uint32_t tx_queue) {
  s_->calls.push_back("Setup " + std::to_string(rx_queue) + " " + std::to_string(tx_queue));
  return !Failing("Setup");
}

bool FakeSerialDevice::GetTimeouts(CommTimeouts* timeouts) {
  s_->calls.push_back("GetTimeouts");
  if (Failing("GetTimeouts")) return false;
  *timeouts = s_->timeouts;
  return true;
}

bool FakeSerialDevice::SetTimeouts(const CommTimeouts& timeouts) {
  s_->calls.push_back("SetTimeouts");
  // A failed set leaves the stored timeouts as they were, and a later GetTimeouts still gives the
  // old ones.
  if (Failing("SetTimeouts")) return false;
  s_->timeouts = timeouts;
  return true;
}

bool FakeSerialDevice::GetState(LineState* state) {
  s_->calls.push_back("GetState");
  if (Failing("GetState")) return false;
  *state = s_->state;
  return true;
}

bool FakeSerialDevice::SetState(const LineState& state) {
  s_->calls.push_back("SetState");
  if (Failing("SetState")) return false;
  s_->state = state;
  return true;
}

bool FakeSerialDevice::RaiseDtr() {
  s_->calls.push_back("RaiseDtr");
  return !Failing("RaiseDtr");
}

bool FakeSerialDevice::GetModemStatus(uint32_t* bits) {
  s_->calls.push_back("GetModemStatus");
  if (Failing("GetModemStatus")) return false;
  // With two scripted values, the first two successful reads take them and the third falls back to
  // modem_bits. A failing call returns earlier and uses up no entry.
  if (!s_->modem_script.empty()) {
    *bits = s_->modem_script.front();
    s_->modem_script.pop_front();
    return true;
  }
  *bits = s_->modem_bits;
  return true;
}

bool FakeSerialDevice::ClearError(uint32_t* bytes_waiting) {
  s_->calls.push_back("ClearError");
  if (Failing("ClearError")) return false;
  *bytes_waiting = static_cast<uint32_t>(s_->incoming.size());
  return true;
}

bool FakeSerialDevice::Read(char* buffer, uint32_t count, uint32_t* got) {
  s_->calls.push_back("Read " + std::to_string(count));
  if (Failing("Read")) return false;
  uint32_t n = 0;
  // Never waits for more bytes: with 2 queued and a count of 5 it gives 2, and with none queued it
  // succeeds with 0.
  while (n < count && !s_->incoming.empty()) {
    buffer[n++] = s_->incoming.front();
    s_->incoming.pop_front();
  }
  *got = n;
  return true;
}

bool FakeSerialDevice::Write(const char* buffer, uint32_t count, uint32_t* written) {
  s_->calls.push_back("Write " + std::to_string(count));
  if (Failing("Write")) return false;
  s_->written.append(buffer, count);
  *written = count;
  return true;
}

// Failing is not consulted, so a device whose adapter was removed can still be closed and
// open_devices comes back down.
void FakeSerialDevice::Close() {
  s_->calls.push_back("Close");
  --s_->open_devices;
}

std::unique_ptr<SerialDevice> FakeSerialPlatform::Open(const std::string& path,
                                                       const SerialConfig&) {
  state->calls.push_back("Open " + path);
  if (state->Fails("Open") || state->unplugged) return nullptr;
  ++state->open_devices;
  // The device takes the current plug_count, so one opened before an Unplug keeps failing after
  // Plug, while one opened afterwards works.
  return std::make_unique<FakeSerialDevice>(state);
}

// Depends on unplugged alone; naming "Present" in failing has no effect.
bool FakeSerialPlatform::Present(const std::string& path, const SerialConfig&) {
  state->calls.push_back("Present " + path);
  return !state->unplugged;
}
