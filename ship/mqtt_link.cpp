// The broker connection over libmosquitto, on its own thread.

#include "ship/mqtt_link.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// How long one pass of the network loop waits for the socket: a stop is
// seen within this time.
constexpr int kLoopMs = 200;

// MOSQ_ERR_ERRNO only says that a system call failed; the cause is in errno.
std::string ErrorText(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

}  // namespace

// The library is C and calls plain functions, so these static ones turn the pointer given to
// mosquitto_new back into the link and pass the event on.
struct MqttCallbacks {
  static void Connect(mosquitto*, void* self, int reason, int, const mosquitto_property*) {
    static_cast<MqttLink*>(self)->HandleConnect(reason);
  }
  static void Publish(mosquitto* client, void* self, int mid, int reason,
                      const mosquitto_property*) {
    static_cast<MqttLink*>(self)->HandlePublish(client, mid, reason);
  }
  static void Log(mosquitto*, void* self, int, const char* text) {
    static_cast<MqttLink*>(self)->HandleLog(text);
  }
};

// The library must be initialised before its other calls, hence here and not on the thread.
MqttLink::MqttLink(Settings settings, std::function<void(const std::string&)> print,
                   std::function<void()> wake)
    : settings_(std::move(settings)), print_(std::move(print)), wake_(std::move(wake)) {
  mosquitto_lib_init();
}

// The thread has to be out of the library before the cleanup, so Stop comes first.
MqttLink::~MqttLink() {
  Stop();
  mosquitto_lib_cleanup();
}

// To be called once: assigning over a thread that is still joinable terminates the program.
void MqttLink::Start() { thread_ = std::thread([this] { Run(); }); }

void MqttLink::Stop() {
  {
    // Set under stop_lock_, so the flag cannot change between the test in WaitBeforeRetry and its
    // sleep, which would lose the wake-up.
    std::lock_guard<std::mutex> guard(stop_lock_);
    stop_ = true;
  }
  stop_signal_.notify_all();
  // The test lets Stop be called twice or without Start. It must not be called from print or wake
  // on the link's thread, which would then join itself.
  if (thread_.joinable()) thread_.join();
}

uint64_t MqttLink::Session() const {
  std::lock_guard<std::mutex> guard(lock_);
  return session_;
}

MqttLink::Fatal MqttLink::FatalEnd() const {
  std::lock_guard<std::mutex> guard(lock_);
  return fatal_;
}

std::string MqttLink::FatalReason() const {
  std::lock_guard<std::mutex> guard(lock_);
  return refusal_;
}

std::string MqttLink::Publish(uint64_t session, const std::string& topic,
                              const std::string& payload,
                              const std::vector<std::pair<std::string, std::string>>& properties,
                              int* mid) {
  // Held through the whole publish: Connection needs this lock to clear client_ before it destroys
  // the client.
  std::lock_guard<std::mutex> client_guard(client_lock_);
  bool v5;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A caller still holding an old session number is turned away here, even if a newer connection
    // is up.
    if (client_ == nullptr || session_ == 0 || session != session_) return "not connected";
    v5 = use_v5_;
  }
  mosquitto_property* props = nullptr;
  if (v5) {
    for (const auto& property : properties) {
      mosquitto_property_add_string_pair(&props, MQTT_PROP_USER_PROPERTY, property.first.c_str(),
                                         property.second.c_str());
    }
  }
  // lock_ is already released, since the library's callbacks take it. The 1 is the QoS and false
  // means not retained.
  int rc = mosquitto_publish_v5(client_, mid, topic.c_str(), static_cast<int>(payload.size()),
                                payload.data(), 1, false, props);
  // The publish call does not take over the property list, so it is freed whether or not the call
  // succeeded.
  mosquitto_property_free_all(&props);
  return rc == MOSQ_ERR_SUCCESS ? std::string() : ErrorText(rc);
}

// Each connection has a fresh client whose message ids start over, so ids are handed out only to a
// caller naming the current session; otherwise they stay queued.
std::vector<int> MqttLink::TakeAcknowledged(uint64_t session) {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<int> taken;
  if (session == session_) taken.swap(acknowledged_);
  return taken;
}

void MqttLink::HandleConnect(int reason) {
  bool connected = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (reason == 0) {
      // session_ falls back to 0 between connections while last_session_ counts on, so numbers go
      // 1, 0, 2 and a reconnect is never mistaken for the old session.
      session_ = ++last_session_;
      acknowledged_.clear();
      connected = true;
    } else if (reason == MQTT_RC_BAD_USERNAME_OR_PASSWORD || reason == MQTT_RC_NOT_AUTHORIZED ||
               (!use_v5_ && (reason == CONNACK_REFUSED_BAD_USERNAME_PASSWORD ||
                             reason == CONNACK_REFUSED_NOT_AUTHORIZED))) {
      fatal_ = Fatal::CredentialsRefused;
      refusal_ = use_v5_ ? mosquitto_reason_string(reason) : mosquitto_connack_string(reason);
    } else if (use_v5_ && (reason == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION ||
                           reason == CONNACK_REFUSED_PROTOCOL_VERSION)) {
      use_v5_ = false;  // the next attempt asks in 3.1.1
      refusal_ = "the broker speaks MQTT 3.1.1 only";
    } else {
      refusal_ = use_v5_ ? mosquitto_reason_string(reason) : mosquitto_connack_string(reason);
    }
  }
  // print_ and wake_ run after lock_ is released, so a callback may call Session() without a
  // deadlock.
  if (connected) print_("Connected to " + BrokerText(settings_.broker));
  wake_();
}

void MqttLink::HandlePublish(mosquitto* client, int mid, int reason) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // In MQTT v5, codes from 0x80 up are failures. Lower ones, such as 0x10 for no matching
    // subscribers, still acknowledge the record.
    if (reason >= 0x80) {
      // Not taken: the connection is dropped below, and the record sent
      // again on the next one.
      refusal_ = std::string("the broker did not take a record: ") + mosquitto_reason_string(reason);
      if (reason == MQTT_RC_NOT_AUTHORIZED) fatal_ = Fatal::CredentialsRefused;
      mosquitto_disconnect(client);
    } else {
      acknowledged_.push_back(mid);
    }
  }
  wake_();
}

void MqttLink::HandleLog(const char* text) {
  // The return code tells only of a TLS error; the log text is what singles out a rejected
  // certificate.
  if (text != nullptr && std::strstr(text, "certificate verify failed") != nullptr) {
    std::lock_guard<std::mutex> guard(lock_);
    verify_failed_ = true;
  }
}

std::string MqttLink::Connection(bool* was_connected) {
  *was_connected = false;
  mosquitto* client = mosquitto_new(settings_.client_id.c_str(), true, this);
  if (client == nullptr) return "cannot make a client: " + ErrorText(MOSQ_ERR_ERRNO);
  bool v5;
  {
    std::lock_guard<std::mutex> guard(lock_);
    v5 = use_v5_;
    verify_failed_ = false;
    // Cleared for each attempt, so an earlier refusal is not reported as the reason for this one.
    refusal_.clear();
  }
  // Tells the library that another thread publishes on this client while this one runs the loop.
  mosquitto_threaded_set(client, true);
  mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, v5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
  mosquitto_connect_v5_callback_set(client, &MqttCallbacks::Connect);
  mosquitto_publish_v5_callback_set(client, &MqttCallbacks::Publish);
  mosquitto_log_callback_set(client, &MqttCallbacks::Log);
  // The shipper keeps its own window; the library sends what it is given.
  mosquitto_max_inflight_messages_set(client, 0);
  std::string failure;
  if (settings_.broker.tls) {
    const char* ca_file = settings_.ca_file.empty() ? nullptr : settings_.ca_file.c_str();
    // The system directory is used only when no CA file is set; a given file replaces it.
    const char* ca_path = ca_file == nullptr ? "/etc/ssl/certs" : nullptr;
    int rc = mosquitto_tls_set(client, ca_file, ca_path, nullptr, nullptr, nullptr);
    // The 1 demands a valid peer certificate, and the false below keeps the host name check on.
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(client, 1, nullptr, nullptr);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(client, false);
    if (rc != MOSQ_ERR_SUCCESS) failure = "cannot set up TLS: " + ErrorText(rc);
  }
  if (failure.empty() && settings_.credentials.given) {
    int rc = mosquitto_username_pw_set(client, settings_.credentials.username.c_str(),
                                       settings_.credentials.password.c_str());
    if (rc != MOSQ_ERR_SUCCESS) failure = "cannot set the credentials: " + ErrorText(rc);
  }
  if (!failure.empty()) {
    mosquitto_destroy(client);
    return failure;
  }
  {
    std::lock_guard<std::mutex> client_guard(client_lock_);
    // Publish can see the client from here on, but refuses until HandleConnect gives a session
    // number.
    client_ = client;
  }

  int rc = mosquitto_connect_bind_v5(client, settings_.broker.host.c_str(), settings_.broker.port,
                                     settings_.keepalive, nullptr, nullptr);
  while (rc == MOSQ_ERR_SUCCESS && !stop_) {
    rc = mosquitto_loop(client, kLoopMs, 1);
    // Taken only after the loop call, because the callbacks run inside it and take lock_
    // themselves.
    std::lock_guard<std::mutex> guard(lock_);
    if (session_ != 0) *was_connected = true;
    if (fatal_ != Fatal::None) break;
  }
  if (stop_ && rc == MOSQ_ERR_SUCCESS) {
    // A clean goodbye, so the broker does not wait out the keep-alive.
    mosquitto_disconnect(client);
    // At most 10 passes of 50 ms, so about half a second for the goodbye to go out.
    for (int i = 0; i < 10 && mosquitto_loop(client, 50, 1) == MOSQ_ERR_SUCCESS; ++i) {
    }
  }
  std::string reason;
  {
    // Waits for a publish in progress. Once client_ is null and session_ 0, no new one can reach
    // the client destroyed below.
    std::lock_guard<std::mutex> client_guard(client_lock_);
    std::lock_guard<std::mutex> guard(lock_);
    client_ = nullptr;
    session_ = 0;
    acknowledged_.clear();
    if (rc == MOSQ_ERR_TLS && verify_failed_) fatal_ = Fatal::CertificateRefused;
    // The broker's own words, when there are any, say more than the library's error code.
    reason = !refusal_.empty() ? refusal_ : ErrorText(rc);
    if (rc == MOSQ_ERR_TLS && verify_failed_) reason = "certificate verify failed";
  }
  mosquitto_destroy(client);
  wake_();
  return reason;
}

// Returns true after the full wait and false as soon as a stop is asked for.
bool MqttLink::WaitBeforeRetry(int seconds) {
  std::unique_lock<std::mutex> guard(stop_lock_);
  return !stop_signal_.wait_for(guard, std::chrono::seconds(seconds), [this] { return stop_.load(); });
}

// With retry_max 60 the waits are 1, 2, 4, 8, 16, 32 and then 60 s; an attempt that got connected
// starts them again at 1.
void MqttLink::Run() {
  int delay = 1;
  while (!stop_) {
    bool was_connected = false;
    std::string reason = Connection(&was_connected);
    if (stop_) return;
    Fatal fatal = FatalEnd();
    if (fatal != Fatal::None) {
      std::lock_guard<std::mutex> guard(lock_);
      refusal_ = reason;
      return;
    }
    if (was_connected) delay = 1;
    print_(std::string(was_connected ? "Disconnected from " : "Cannot connect to ") +
           BrokerText(settings_.broker) + ": " + reason + "; retrying in " + std::to_string(delay) +
           " s");
    if (!WaitBeforeRetry(delay)) return;
    delay = std::min(delay * 2, settings_.retry_max);
  }
}
