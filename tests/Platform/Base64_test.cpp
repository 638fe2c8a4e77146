/*
 * Checks the base64 encoder and decoder against fixed vectors, round trips and the limits of the
 * caller's buffers. Encode and Decode wrap the two calls for tests that compare text; the tests of
 * limits call them directly on buffers filled with a marker byte, so that a write past the limit
 * shows. The fixture collects runtime errors, which the encoder raises when its buffer is too
 * small.
 */
#include "Platform/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/FoundationReports.h"

namespace {

// Catches the runtime-error reports; the caller carries on.
class Base64Test : public ::testing::Test {
 protected:
  test::FoundationReports reports_;
};

// Three bytes become four characters, a started group counts in full, and one more is for the zero
// byte: 4 bytes give 4 * (6 / 3) + 1 = 9. The result is read up to that zero byte, so the encoder
// has to write it.
std::string Encode(const std::string& in) {
  std::vector<char> out(4 * ((in.size() + 2) / 3) + 1, '#');
  EXPECT_TRUE(base64_encode(in.data(), uint32_t(in.size()), out.data(), int32_t(out.size())));
  return out.data();
}

// The text is built from the returned count, not up to a zero byte, so decoded zero bytes survive.
// With terminate on, size includes the terminator: the default 256 leaves room for 255 decoded
// bytes.
std::string Decode(const std::string& text, bool terminate = true, int32_t size = 256) {
  std::vector<uint8_t> out(size + 1, 0xAA);
  const int32_t n = base64_decode(text.c_str(), size, out.data(), terminate);
  return std::string(reinterpret_cast<char*>(out.data()), size_t(n));
}

TEST_F(Base64Test, Rfc4648Vectors) {
  struct Case {
    const char* plain;
    const char* encoded;
  };
  const Case cases[] = {{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"},
                        {"a", "YQ=="},
                        {"ab", "YWI="},
                        {"abc", "YWJj"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.plain), c.encoded);
    EXPECT_EQ(Decode(c.encoded), c.plain);
    EXPECT_EQ(base64_decoded_length(c.encoded), int32_t(strlen(c.plain))) << c.encoded;
  }
  EXPECT_TRUE(reports_.RuntimeErrors().empty());
}

TEST_F(Base64Test, EveryByteRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  // After groups of three these lengths leave 2, 0 and 1 bytes over, which covers one, no and two
  // padding characters.
  for (size_t len : {size_t(254), size_t(255), size_t(256)}) {
    const std::string part = all.substr(0, len);
    const std::string enc = Encode(part);
    EXPECT_EQ(enc.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(Decode(enc, false, 300), part);
    EXPECT_EQ(base64_decoded_length(enc.c_str()), int32_t(len));
  }
  // The bits 11111011 11111111 split into 62, 63 and 60, which brings in the last two characters
  // of the alphabet.
  EXPECT_EQ(Encode("\xfb\xff"), "+/8=");
}

TEST_F(Base64Test, DecodingStopsAtPaddingOrForeignCharacters) {
  struct Case {
    const char* text;
    const char* plain;
  };
  const Case cases[] = {
      {"YW I=", "a"},  // a blank ends the text: "YW" is one byte
      {"YWJj\nYWJj", "abc"},  // line breaks are not skipped
      {"YWJjY", "abc"},  // a lone last character gives nothing
      {"YWJj=YWJj", "abc"},  // nothing after the first "="
      {"*YWJj", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.text), c.plain) << c.text;
}

TEST_F(Base64Test, DecodeOutputLimit) {
  // With terminate: size - 1 bytes and the zero byte.
  std::vector<uint8_t> out(8, 0xAA);
  EXPECT_EQ(base64_decode("Zm9vYmFy", 4, out.data(), true), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), 3), "foo");
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[4], 0xAA);

  // Without: exactly size bytes and no terminator.
  out.assign(8, 0xAA);
  // The limit falls inside the second group of four characters, so just the first of its three
  // bytes is written.
  EXPECT_EQ(base64_decode("Zm9vYmFy", 4, out.data(), false), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), 4), "foob");
  EXPECT_EQ(out[4], 0xAA);

  // Empty text: just the zero byte.
  out.assign(8, 0xAA);
  EXPECT_EQ(base64_decode("", 2, out.data(), true), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0xAA);

  out.assign(8, 0xAA);
  // Size 0 leaves no room even for the zero byte. The marker check below covers this call and the
  // one with null text.
  EXPECT_EQ(base64_decode("Zm9v", 0, out.data(), true), 0);
  EXPECT_EQ(base64_decode(nullptr, 4, out.data(), false), 0);
  EXPECT_EQ(out[0], 0xAA);
}

TEST_F(Base64Test, DecodedLength) {
  struct Case {
    const char* text;
    int32_t length;
  };
  // Missing padding is accepted: "YWJjYQ" is a full group and two characters, 3 + 1 = 4 bytes.
  const Case cases[] = {{"", 0},        {"YWI=", 2},     {"YWJj", 3},  {"YQ==", 1},   {"YWJjYQ", 4},
                        {"YWJjYWI", 5}, {"YWJjYWJj", 6}, {"YWJjY", 3}, {"YWJjY W", 3}};
  for (const Case& c : cases) EXPECT_EQ(base64_decoded_length(c.text), c.length) << c.text;
  EXPECT_EQ(base64_decoded_length(nullptr), 0);
}

TEST_F(Base64Test, TooSmallBufferIsReportedAndWritesNothing) {
  struct Case {
    const char* plain;
    int32_t size;
  };
  // "abc" needs 4 characters and the zero byte.
  const Case cases[] = {{"abc", 4}, {"abc", 0}, {"a", 4}, {"", 0}};
  for (const Case& c : cases) {
    // Each case expects exactly one message, so those of the case before have to go first.
    reports_.Clear();
    char out[8];
    std::memset(out, '#', sizeof out);
    EXPECT_FALSE(base64_encode(c.plain, uint32_t(strlen(c.plain)), out, c.size));
    for (char ch : out) EXPECT_EQ(ch, '#');
    const std::vector<std::string> messages = reports_.RuntimeErrors();
    ASSERT_EQ(messages.size(), 1u);
    char expected[200];
    // The reported encoded size leaves out the zero byte: "abc" in a buffer of 4 reports 4 and 4,
    // yet it does not fit.
    snprintf(expected, sizeof expected,
             "base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n",
             int(4 * ((strlen(c.plain) + 2) / 3)), c.size);
    EXPECT_EQ(messages[0], expected);
  }
  char out[5];
  EXPECT_TRUE(base64_encode("abc", 3, out, 5));
  EXPECT_STREQ(out, "YWJj");
}

}  // namespace
