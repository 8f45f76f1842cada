#include "tests/fakes/fake_serial.h"

#include <algorithm>

size_t FakeSerialState::Count(const std::string& call) const {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
    return c == call || c.rfind(call + " ", 0) == 0;
  }));
}

bool FakeSerialDevice::GetProperties(CommProperties* properties) {
  s_->calls.push_back("GetProperties");
  if (s_->Fails("GetProperties")) return false;
  *properties = s_->properties;
  return true;
}

bool FakeSerialDevice::Setup(uint32_t rx_queue, uint32_t tx_queue) {
  s_->calls.push_back("Setup " + std::to_string(rx_queue) + " " + std::to_string(tx_queue));
  if (s_->Fails("Setup")) return false;
  s_->setup_rx = rx_queue;
  s_->setup_tx = tx_queue;
  return true;
}

bool FakeSerialDevice::GetTimeouts(CommTimeouts* timeouts) {
  s_->calls.push_back("GetTimeouts");
  if (s_->Fails("GetTimeouts")) return false;
  *timeouts = s_->timeouts;
  return true;
}

bool FakeSerialDevice::SetTimeouts(const CommTimeouts& timeouts) {
  s_->calls.push_back("SetTimeouts");
  if (s_->Fails("SetTimeouts")) return false;
  s_->timeouts = timeouts;
  return true;
}

bool FakeSerialDevice::GetState(LineState* state) {
  s_->calls.push_back("GetState");
  if (s_->Fails("GetState")) return false;
  *state = s_->state;
  return true;
}

bool FakeSerialDevice::SetState(const LineState& state) {
  s_->calls.push_back("SetState");
  if (s_->Fails("SetState")) return false;
  s_->state = state;
  return true;
}

bool FakeSerialDevice::RaiseDtr() {
  s_->calls.push_back("RaiseDtr");
  return !s_->Fails("RaiseDtr");
}

bool FakeSerialDevice::GetModemStatus(uint32_t* bits) {
  s_->calls.push_back("GetModemStatus");
  if (s_->Fails("GetModemStatus")) return false;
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
  if (s_->Fails("ClearError")) return false;
  *bytes_waiting = static_cast<uint32_t>(s_->incoming.size());
  return true;
}

bool FakeSerialDevice::Read(char* buffer, uint32_t count, uint32_t* got) {
  s_->calls.push_back("Read " + std::to_string(count));
  if (s_->Fails("Read")) return false;
  uint32_t n = 0;
  while (n < count && !s_->incoming.empty()) {
    buffer[n++] = s_->incoming.front();
    s_->incoming.pop_front();
  }
  *got = n;
  return true;
}

bool FakeSerialDevice::Write(const char* buffer, uint32_t count, uint32_t* written) {
  s_->calls.push_back("Write " + std::to_string(count));
  if (s_->Fails("Write")) return false;
  s_->written.append(buffer, count);
  *written = count;
  return true;
}

void FakeSerialDevice::Close() {
  s_->calls.push_back("Close");
  --s_->open_devices;
}

std::unique_ptr<SerialDevice> FakeSerialPlatform::Open(const std::string& path,
                                                       const SerialConfig&) {
  state->calls.push_back("Open " + path);
  if (state->Fails("Open")) return nullptr;
  state->opened_path = path;
  ++state->open_devices;
  return std::make_unique<FakeSerialDevice>(state);
}
