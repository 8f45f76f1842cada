#pragma once
// The connection to the MQTT broker, through libmosquitto, on a thread of
// its own: it connects, keeps the connection alive, and when the connection
// fails it waits (1 s, doubling up to retry_max) and connects again, with a
// fresh client each time, so nothing of an old connection lingers. The
// shipper's thread publishes (QoS 1) and takes the acknowledgements; it
// learns of a new connection by its session number, and then sends again
// whatever it had in flight.
//
// MQTT v5 first, so each record carries its identity as user properties; a
// broker that speaks only 3.1.1 is then asked again in 3.1.1, without them.
// mqtts verifies the broker's certificate and its name, always.
//
// Two ends need a person and end the shipper, without a retry: the broker
// refusing the credentials (or the client) and a certificate that fails
// verification.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ship/credentials.h"
#include "ship/ship_config.h"

struct mosquitto;

class MqttLink {
 public:
  enum class Fatal { None, CredentialsRefused, CertificateRefused };

  struct Settings {
    BrokerAddress broker;
    std::string client_id;
    int keepalive = 60;
    int retry_max = 60;
    std::string ca_file;  // "" : the system's certificate authorities
    Credentials credentials;
  };

  // print: one progress line (any thread). wake: something changed for the
  // shipper's thread (called on the link's thread).
  MqttLink(Settings settings, std::function<void(const std::string&)> print,
           std::function<void()> wake);
  ~MqttLink();  // Stop()

  void Start();
  // Disconnects cleanly and joins the thread. Idempotent.
  void Stop();

  // 0 while not connected; a new number for every connection.
  uint64_t Session() const;
  Fatal FatalEnd() const;
  // What the broker said, or what failed, for a fatal end's error line.
  std::string FatalReason() const;
  // Publishes under the current session. Returns "" once the library took
  // the message, else why not ("not connected" when the session is gone):
  // the record was not sent.
  std::string Publish(uint64_t session, const std::string& topic, const std::string& payload,
                      const std::vector<std::pair<std::string, std::string>>& properties,
                      int* mid);
  // Message ids acknowledged in the session since the last call.
  std::vector<int> TakeAcknowledged(uint64_t session);

 private:
  friend struct MqttCallbacks;  // libmosquitto's callbacks, in mqtt_link.cpp
  void HandleConnect(int reason);
  void HandlePublish(mosquitto* client, int mid, int reason);
  void HandleLog(const char* text);

  void Run();
  // One connection from the first attempt to its end; returns why it ended.
  std::string Connection(bool* was_connected);
  bool WaitBeforeRetry(int seconds);

  const Settings settings_;
  std::function<void(const std::string&)> print_;
  std::function<void()> wake_;
  std::thread thread_;

  std::atomic<bool> stop_{false};
  std::mutex stop_lock_;
  std::condition_variable stop_signal_;

  // Publish holds it, so the client is never destroyed under a publish.
  // Taken before lock_ when both are held; libmosquitto's callbacks (run
  // under the library's own locks) take only lock_.
  std::mutex client_lock_;
  mosquitto* client_ = nullptr;

  mutable std::mutex lock_;  // guards what follows
  uint64_t session_ = 0;       // current one, 0 when not connected
  uint64_t last_session_ = 0;  // numbers given so far
  std::vector<int> acknowledged_;
  Fatal fatal_ = Fatal::None;
  bool use_v5_ = true;
  bool verify_failed_ = false;  // seen in the library's log of this attempt
  std::string refusal_;         // the broker's reason, for the error line
};
