#pragma once
// ZendrelShip's settings file: broker, topic, client id, keep-alive, the
// in-flight window and the files it uses, one "key = value" a line. Pure:
// text in, settings or the first error out.
//
//   # comment lines and blank lines are skipped
//   broker      = mqtts://broker.example.org:8883   (mqtt://HOST[:PORT] too)
//   topic       = zendrel/{host}/{ini}
//   client_id   = zendrel-ship-{host}-{ini}
//   keepalive   = 60      seconds, 5 to 65535
//   inflight    = 100     records published and not yet acknowledged, 1 to 10000
//   retry_max   = 60      longest wait between connection attempts, 1 to 3600 s
//   ca_file     = /etc/zendrel/broker-ca.pem   (mqtts; else the system's CAs)
//   credentials = /etc/zendrel/ship.credentials
//   state       = /var/lib/zendrel-ship/lab.state
//   host        = lab-pc-1  (the host name records carry; else the system's)

#include <string>

struct BrokerAddress {
  bool tls = false;
  std::string host;
  int port = 0;
};

struct ShipConfig {
  BrokerAddress broker{false, "127.0.0.1", 1883};
  std::string topic = "zendrel/{host}/{ini}";
  std::string client_id = "zendrel-ship-{host}-{ini}";
  int keepalive = 60;
  int inflight = 100;
  int retry_max = 60;
  std::string ca_file;
  std::string credentials;
  std::string state;
  std::string host;
};

// Reads the settings text over the defaults. Returns "" or the error, as a
// line naming the line number and the key: "line 3: inflight must be ...".
std::string ParseShipConfig(const std::string& text, ShipConfig* config);

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; HOST may be [IPv6]. "" or the
// error.
std::string ParseBrokerUrl(const std::string& url, BrokerAddress* address);

// "mqtts://host:port" for the progress lines.
std::string BrokerText(const BrokerAddress& address);

// {host} and {ini} replaced by host and ini, each made fit for a topic
// level first: MQTT's wildcards + and #, the level separator / and
// control characters become '_', so a name can never widen or split the
// topic.
std::string ExpandNames(const std::string& pattern, const std::string& host,
                        const std::string& ini);
