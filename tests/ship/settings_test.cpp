// The shipper's settings file, broker addresses, topic names and the
// credentials file.

#include <gtest/gtest.h>

#include "ship/credentials.h"
#include "ship/ship_config.h"
#include "tests/fakes/fake_disk.h"

namespace {

TEST(ShipConfigTest, EveryKeyAndEveryBadValueNamesItsLine) {
  ShipConfig config;
  // One text mixes a comment, a blank line, a CRLF ending and a key without spaces around its
  // sign. Several values sit on the edge of their range: keepalive 4, inflight 10001 and retry_max
  // 3601 are refused below.
  ASSERT_EQ(ParseShipConfig("# lab\n\nbroker = mqtts://[::1]:9999\r\ntopic = lab/{host}/{ini}\n"
                            "client_id=c1\nkeepalive = 5\ninflight = 10000\nretry_max = 3600\n"
                            "ca_file = /ca.pem\ncredentials = /c\nstate = /s\nhost = h1\n",
                            &config),
            "");
  EXPECT_TRUE(config.broker.tls);
  EXPECT_EQ(config.broker.host, "::1");
  EXPECT_EQ(config.broker.port, 9999);
  // The host is stored without brackets, and they are put back here because the colons of an IPv6
  // address would otherwise run into the port.
  EXPECT_EQ(BrokerText(config.broker), "mqtts://[::1]:9999");
  EXPECT_EQ(config.topic, "lab/{host}/{ini}");
  EXPECT_EQ(config.client_id, "c1");
  EXPECT_EQ(config.keepalive, 5);
  EXPECT_EQ(config.inflight, 10000);
  EXPECT_EQ(config.retry_max, 3600);
  EXPECT_EQ(config.ca_file, "/ca.pem");
  EXPECT_EQ(config.credentials, "/c");
  EXPECT_EQ(config.state, "/s");
  EXPECT_EQ(config.host, "h1");

  struct Case {
    const char* text;
    const char* error;  // the start of the error
  };
  const Case cases[] = {
      {"broker = tcp://x", "line 1: the broker must be"},
      {"\nbroker = mqtt://user:pw@x", "line 2: the broker address holds no user"},
      {"broker = mqtt://x:0", "line 1: the broker's port must be"},
      {"broker = mqtt://x:65536", "line 1: the broker's port must be"},
      {"broker = mqtt://x:", "line 1: the broker's port is missing"},
      {"broker = mqtt://x/path", "line 1: the broker address is HOST[:PORT] alone"},
      {"broker = mqtt://", "line 1: the broker address has no host"},
      {"topic = a/#", "line 1: topic must be"},
      {"topic = a/+/b", "line 1: topic must be"},
      {"keepalive = 4", "line 1: keepalive must be"},
      {"keepalive = 10s", "line 1: keepalive must be"},
      {"inflight = 0", "line 1: inflight must be"},
      {"inflight = 10001", "line 1: inflight must be"},
      {"inflight = -1", "line 1: inflight must be"},
      {"retry_max = 3601", "line 1: retry_max must be"},
      {"state =", "line 1: state must not be empty"},
      {"password = secret", "line 1: user and password go in the credentials file"},
      {"brokr = mqtt://x", "line 1: unknown key: brokr"},
      {"just words", "line 1: not \"key = value\""},
  };
  for (const Case& c : cases) {
    ShipConfig ignored;
    std::string error = ParseShipConfig(c.text, &ignored);
    // Only the start is compared, so the wording after it may change freely.
    EXPECT_EQ(error.compare(0, strlen(c.error), c.error), 0) << c.text << " -> " << error;
    // An error may name the key but must not repeat the password it found.
    EXPECT_EQ(error.find("secret"), std::string::npos);
  }
}

TEST(ShipConfigTest, NamesCannotWidenOrSplitTheTopic) {
  EXPECT_EQ(ExpandNames("zendrel/{host}/{ini}", "lab-1", "oven"), "zendrel/lab-1/oven");
  // A slash in a name would add a topic level and + or # would be a wildcard, so each becomes an
  // underscore, as does the line end: four characters in, "x___" out.
  EXPECT_EQ(ExpandNames("zendrel/{host}/{ini}", "a/b", "x+#\n"), "zendrel/a_b/x___");
  // An empty name becomes "_", so that no topic level is left empty.
  EXPECT_EQ(ExpandNames("{ini}/{ini}", "h", ""), "_/_");
}

TEST(CredentialsTest, ReadOnlyFromAFileOfTheOwnersAlone) {
  FakeDisk disk;
  // Spaces around the password are dropped, the one inside is kept.
  disk.Put("c", "# broker\nusername = lab\npassword =  two words \n");
  Credentials credentials;
  ASSERT_EQ(ReadCredentials("c", &credentials), "");
  EXPECT_TRUE(credentials.given);
  EXPECT_EQ(credentials.username, "lab");
  EXPECT_EQ(credentials.password, "two words");

  disk.Put("empty", "");
  ASSERT_EQ(ReadCredentials("empty", &credentials), "");
  // The struct still holds the login read above, so this shows that an empty file is no error and
  // also resets given.
  EXPECT_FALSE(credentials.given);

  struct Case {
    const char* text;
    bool shared;
    const char* error;
  };
  const Case cases[] = {
      {"username = lab\npassword = s3cret\n", true, "may be read by others"},
      {"password = s3cret\n", false, "has a password but no username"},
      {"s3cret\n", false, "not \"username = NAME\""},
      {"user = lab\npassword = s3cret\n", false, "not \"username = NAME\""},
  };
  for (const Case& c : cases) {
    disk.Put("bad", c.text);
    // The first row's text is well formed, so only the sharing can cause its refusal.
    disk.SetShared("bad", c.shared);
    Credentials ignored;
    std::string error = ReadCredentials("bad", &ignored);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    // The third row puts the password where a key belongs, so the error must not quote the line it
    // rejects.
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    EXPECT_FALSE(ignored.given);
  }
  EXPECT_NE(ReadCredentials("missing", &credentials).find("cannot open"), std::string::npos);
}

}  // namespace
