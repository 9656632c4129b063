/*
 * Checks request signing step by step, then as a whole. The first test passes the canonical
 * request into the string to sign and that into the signature, so the first expectation to fail
 * shows which step went wrong. The second test fixes the time and compares the headers that
 * sign_request returns, without and then with a session token.
 */
#include "engine/cloud/sigv4.h"

#include <gtest/gtest.h>

namespace {

namespace ta = cloud;

// Cases of AWS's published Signature Version 4 test suite (key AKIDEXAMPLE, 2015-08-30 12:36:00 UTC,
// us-east-1, service "service"): their canonical requests, strings to sign and signatures.
TEST(SigV4, MatchesThePublishedTestSuite) {
  struct Case {
    const char* method;
    ta::HeaderList headers;
    std::string body;
    // The lines are the method, the path, the query (empty here, hence the blank line), the
    // headers, a blank line, the signed header names and the hash of the body.
    const char* canonical;
    const char* to_sign_hash;
    const char* signature;
  };
  // The first two cases differ in nothing but the method, which is enough to change both the hash
  // and the signature. Their last canonical line is the SHA-256 of an empty body.
  const std::vector<Case> cases = {
      {"GET",
       {{"host", "example.amazonaws.com"}, {"x-amz-date", "20150830T123600Z"}},
       "",
       "GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\nhost;x-amz-date\n"
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63",
       "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
      {"POST",
       {{"host", "example.amazonaws.com"}, {"x-amz-date", "20150830T123600Z"}},
       "",
       "POST\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\nhost;x-amz-date\n"
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "553f88c9e4d10fc9e109e2aeb65f030801b70c2f6468faca261d401ae622fc87",
       "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
      {"POST",
       {{"content-type", "application/x-www-form-urlencoded"},
        {"host", "example.amazonaws.com"},
        {"x-amz-date", "20150830T123600Z"}},
       "Param1=value1",
       "POST\n/\n\ncontent-type:application/x-www-form-urlencoded\nhost:example.amazonaws.com\n"
       "x-amz-date:20150830T123600Z\n\ncontent-type;host;x-amz-date\n"
       "9095672bbd1f56dfc5b65f3e153adc8731a4a654192329106275f4c7b24d0b6e",
       nullptr,
       "ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a"},
  };
  // The date, region and service here must match those given to signature below, because the
  // signing key is derived from the same three values.
  const std::string scope = "20150830/us-east-1/service/aws4_request";
  for (const auto& c : cases) {
    const std::string canonical = ta::canonical_request(c.method, "/", "", c.headers, ta::sha256_hex(c.body));
    EXPECT_EQ(canonical, c.canonical);
    const std::string to_sign = ta::string_to_sign("20150830T123600Z", scope, canonical);
    // A null hash skips this comparison. The signature check still covers the text, since the
    // signature is computed over it.
    if (c.to_sign_hash != nullptr) {
      EXPECT_EQ(to_sign, "AWS4-HMAC-SHA256\n20150830T123600Z\n" + scope + "\n" + c.to_sign_hash);
    }
    EXPECT_EQ(ta::signature("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "20150830", "us-east-1", "service",
                            to_sign),
              c.signature);
  }
  // Outer spaces are dropped, while the run of spaces inside the quotes stays as it is.
  EXPECT_EQ(ta::canonical_headers({{"my-header1", " value1 "}, {"my-header2", "\"a   b   c\""}}),
            "my-header1:value1\nmy-header2:\"a   b   c\"\n");
  // A token read from a file with line ends keeps none of them in the signed block.
  EXPECT_EQ(ta::canonical_headers({{"x-amz-security-token", "tok\r\n"}}), "x-amz-security-token:tok\n");
}

TEST(SigV4, SignsAModelRequest) {
  const std::string body = R"({"max_tokens":32})";
  // The fields are given by position, and the third, left empty, is the session token that the
  // second half of the test fills in.
  ta::SigningInput in{"AKIDEXAMPLE",
                      "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
                      std::nullopt,
                      "us-east-1",
                      "bedrock",
                      "bedrock-runtime.us-east-1.amazonaws.com",
                      "/model/global.x/invoke",
                      body,
                      std::chrono::system_clock::time_point(std::chrono::seconds(1440938160) +
                                                            std::chrono::milliseconds(999))};
  const ta::Signing plain = ta::sign_request(in);
  const std::string hash = ta::sha256_hex(body);
  // The body's hash appears twice: as the value of a signed header and as the last line.
  EXPECT_EQ(plain.canonical_request,
            "POST\n/model/global.x/invoke\n\nhost:bedrock-runtime.us-east-1.amazonaws.com\n"
            "x-amz-content-sha256:" +
                hash +
                "\nx-amz-date:20150830T123600Z\n\n"
                "host;x-amz-content-sha256;x-amz-date\n" +
                hash);
  // The three known lines take 17 + 17 + 40 = 74 characters. What follows them is the hash of the
  // canonical request.
  EXPECT_EQ(plain.string_to_sign.substr(0, 74),
            "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/bedrock/aws4_request\n");
  // The host is signed but is not among the returned headers, so the request has to be sent to
  // that same host for the signature to hold.
  ASSERT_EQ(plain.headers.size(), 3u);
  EXPECT_EQ(plain.headers[0], ta::Header("x-amz-content-sha256", hash));
  // The time is 12:36:00.999, and the fraction is cut off, not rounded up to the next second.
  EXPECT_EQ(plain.headers[1], ta::Header("x-amz-date", "20150830T123600Z"));
  EXPECT_EQ(plain.headers[2].second,
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/bedrock/aws4_request, "
            "SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature=" +
                plain.signature);

  in.session_token = "TOKEN";
  // A clock before 1970 is held at the start of the epoch, so no negative time gets into the date.
  in.now = std::chrono::system_clock::time_point(std::chrono::seconds(-5));  // before 1970
  const ta::Signing temp = ta::sign_request(in);
  ASSERT_EQ(temp.headers.size(), 4u);
  EXPECT_EQ(temp.headers[1].second, "19700101T000000Z");
  // The token takes the place before the authorization header, which moves to index 3.
  EXPECT_EQ(temp.headers[2], ta::Header("x-amz-security-token", "TOKEN"));
  // The token's name must be in the signed list, and sorting puts it last.
  EXPECT_NE(
      temp.headers[3].second.find("SignedHeaders=host;x-amz-content-sha256;x-amz-date;x-amz-security-token"),
      std::string::npos);
}

}  // namespace
