/*
 * Checks how text becomes an IPv4 address with a port, and how a user token becomes 16 bytes.
 * Tables of cases cover what is taken and what is refused, and the messages are compared as well,
 * so their wording is part of the tested behaviour. Address messages are counted in the captured
 * log, while token messages are read from standard output.
 */
#include "multiplayer/lib/address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net_kit.h"

namespace {

struct AddressCase {
  const char* text;
  bool ok;
  const char* ip;  // dotted, when ok
  uint16_t port;
};

TEST(ParseAddressTest, HostAndPortOrFailure) {
  // The port is read as a 32-bit number and then cut to 16 bits: 70000 - 65536 = 4464, and
  // 4294967295, the largest that fits, has its low 16 bits all set and gives 65535.
  const AddressCase cases[] = {
      {"10.0.0.1:7000", true, "10.0.0.1", 7000},
      {"localhost:70000", true, "127.0.0.1", 4464},  // 70000 keeps its low 16 bits
      {"127.0.0.1:4294967295", true, "127.0.0.1", 65535},
      {"127.0.0.1:4294967296", false, nullptr, 0},  // does not fit 32 bits
      {"127.0.0.1:99999999999999999999", false, nullptr, 0},
      {"10.0.0.1", false, nullptr, 0},
      {"10.0.0.1:", false, nullptr, 0},
      {":7000", false, nullptr, 0},
      {"10.0.0.1:70a", false, nullptr, 0},
      {"a:b:7000", false, nullptr, 0},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A marker that no case resolves to, so that a failed parse which still wrote the address is
    // noticed.
    uint32_t ip = 0xDEADBEEF;
    uint16_t port = 1;
    ASSERT_EQ(ParseAddress(c.text, &ip, &port), c.ok);
    if (!c.ok) {
      EXPECT_EQ(ip, 0xDEADBEEF);
      continue;
    }
    char text[INET_ADDRSTRLEN];
    // The address is in network byte order, as inet_ntop needs, while the port is compared as a
    // plain host number.
    inet_ntop(AF_INET, &ip, text, sizeof text);
    EXPECT_STREQ(text, c.ip);
    EXPECT_EQ(port, c.port);
  }
}

TEST(ParseAddressTest, HostAloneMatchesAnyOneLineText) {
  test::LogLines log;
  uint32_t ip = 0;
  EXPECT_FALSE(ParseHostAddress("", &ip));
  EXPECT_EQ(log.Count("Error parsing address: \n"), 1);
  EXPECT_FALSE(ParseHostAddress("999.1.1.1", &ip));
  // The text stops before the number because the resolver's error code differs between systems.
  EXPECT_EQ(log.Count("Failed getting address info for: 999.1.1.1. Error code: "), 1);
  EXPECT_FALSE(ParseHostAddress("local\nhost", &ip));
  EXPECT_EQ(log.Count("Error parsing address: local"), 1);
  ASSERT_TRUE(ParseHostAddress("127.0.0.1", &ip));
  EXPECT_EQ(ip, htonl(0x7F000001));
  // 16777343 is 0x0100007F, the network-order bytes 7F 00 00 01 read as a little-endian number. A
  // host without a port is logged with port -1.
  EXPECT_EQ(log.Count("ParseAddress r - addr: 16777343, port: -1\n"), 1);
}

struct TokenCase {
  std::string token;
  bool ok;
  const char* message;  // the start of what standard output gets on failure
};

TEST(UserTokenTest, FormatAndDigits) {
  const std::string digits32 = "0123456789abcdef0123456789ABCDEF";
  // The first five tokens are all 36 characters long and differ in how these split: 32 or 33
  // digits pass, while 36 or 31 are a wrong format. The last two fail otherwise, one being 35
  // characters long and one holding a "g".
  const TokenCase cases[] = {
      {"01234567-89ab-cdef-0123-456789abcdef", true, nullptr},
      {"-" + digits32.substr(0, 10) + "--" + digits32.substr(10) + "-", true, nullptr},  // hyphens anywhere
      {"-" + digits32 + "d--", true, nullptr},  // 33 digits: the last one is dropped
      {digits32 + "0123", false, "User token should be a valid UUID string. Wrong format: "},
      {digits32.substr(0, 31) + "-----", false, "User token should be a valid UUID string. Wrong format: "},
      {"01234567-89ab-cdef-0123-456789abcde", false,
       "User token should be a valid UUID string. Uuid contains wrong symbols or has invalid length: "},
      {"01234567-89ab-cdef-0123-456789abcdeg", false,
       "User token should be a valid UUID string. Uuid contains wrong symbols or has invalid length: "},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.token);
    testing::internal::CaptureStdout();
    const UserToken t = ParseUserToken(c.token.c_str());
    // The capture ends before the checks, so the test framework's own failure text can't get into
    // it.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(t.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(out, std::string(c.message) + c.token + "\n");
    }
  }
  // Upper and lower case digits give the same bytes, in the order of the text.
  const UserToken a = ParseUserToken("01234567-89AB-CDEF-0123-456789ABCDEF");
  const UserToken b = ParseUserToken("01234567-89ab-cdef-0123-456789abcdef");
  const uint8_t expected[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(std::memcmp(a.bytes, expected, 16), 0);
  EXPECT_EQ(std::memcmp(b.bytes, expected, 16), 0);
}

}  // namespace
