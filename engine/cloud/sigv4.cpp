/*
 * Computes the authorization headers for a POST by AWS Signature Version 4. sign_request fixes the
 * time, hashes the body and sorts the headers, then passes each stage's text to the next:
 * canonical request, string to sign, signature. Since every stage feeds on the exact bytes of the
 * one before, a changed separator or header order alters the signature. Nothing is stored between
 * calls.
 */
#include "engine/cloud/sigv4.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <ctime>

#include "engine/net/fetch.h"
#include "engine/util/ascii.h"

namespace cloud {
namespace {

std::string hex_of(const std::array<uint8_t, 32>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    // High four bits first, so 0xA5 becomes "a5".
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The view does not own the bytes, so the array must outlive it; signature keeps each key in a
// named local for that reason.
std::string_view as_text(const std::array<uint8_t, 32>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string sha256_hex(std::string_view bytes) { return net::sha256_hex(bytes); }

std::array<uint8_t, 32> hmac_sha256(std::string_view key, std::string_view message) {
  // 32 bytes is the full length of a SHA-256 MAC, so HMAC fills the array exactly.
  std::array<uint8_t, 32> out{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &len);
  return out;
}

std::string canonical_headers(const HeaderList& headers) {
  std::string out;
  for (const auto& [name, value] : headers) out += name + ":" + std::string(util::trim_ascii(value)) + "\n";
  return out;
}

// Headers must arrive sorted and with lower-case names, because neither is done here. The header
// block ends in its own newline, so an empty line separates it from the list of names, as the
// standard requires.
std::string canonical_request(std::string_view method, std::string_view path, std::string_view query,
                              const HeaderList& sorted_headers, std::string_view payload_hash) {
  std::string names;
  for (const auto& h : sorted_headers) names += (names.empty() ? "" : ";") + h.first;
  return fmt::format("{}\n{}\n{}\n{}\n{}\n{}", method, path, query, canonical_headers(sorted_headers), names,
                     payload_hash);
}

std::string string_to_sign(std::string_view stamp, std::string_view scope, std::string_view canonical) {
  return fmt::format("AWS4-HMAC-SHA256\n{}\n{}\n{}", stamp, scope, sha256_hex(canonical));
}

std::string signature(std::string_view secret, std::string_view date, std::string_view region,
                      std::string_view service, std::string_view to_sign) {
  // Each raw 32-byte result is the key of the next step, which ties the signing key to one date,
  // region and service. Only the final MAC is turned into hexadecimal.
  const auto k_date = hmac_sha256("AWS4" + std::string(secret), date);
  const auto k_region = hmac_sha256(as_text(k_date), region);
  const auto k_service = hmac_sha256(as_text(k_region), service);
  const auto k_signing = hmac_sha256(as_text(k_service), "aws4_request");
  return hex_of(hmac_sha256(as_text(k_signing), to_sign));
}

Signing sign_request(const SigningInput& in) {
  // Whole seconds of one clock reading, so that the date and the stamp agree at midnight.
  const auto secs = std::max<int64_t>(
      0, std::chrono::duration_cast<std::chrono::seconds>(in.now.time_since_epoch()).count());
  // Times before 1970 have been raised to 0 by now, so the year below always has at least four
  // digits.
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm utc{};
  gmtime_r(&t, &utc);
  // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 5 give "20240305".
  const std::string date = fmt::format("{:04}{:02}{:02}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  const std::string stamp = fmt::format("{}T{:02}{:02}{:02}Z", date, utc.tm_hour, utc.tm_min, utc.tm_sec);
  const std::string payload = sha256_hex(in.body);

  HeaderList list = {{"host", in.host}, {"x-amz-content-sha256", payload}, {"x-amz-date", stamp}};
  if (in.session_token) list.emplace_back("x-amz-security-token", *in.session_token);
  // The signature depends on name order, so the sort keeps a header added above from breaking it.
  std::stable_sort(list.begin(), list.end(),
                   [](const Header& a, const Header& b) { return a.first < b.first; });
  // Must give the same list that canonical_request joins from the same headers, or the receiver
  // would rebuild a different text.
  std::string signed_names;
  for (const auto& [name, value] : list) signed_names += (signed_names.empty() ? "" : ";") + name;

  Signing out;
  // The query is signed as empty and the path exactly as given, so the request has to be sent in
  // that form.
  out.canonical_request = canonical_request("POST", in.path, "", list, payload);
  // The same scope goes into the string to sign and the Credential field, and its date is the one
  // the key is derived from.
  const std::string scope = date + "/" + in.region + "/" + in.service + "/aws4_request";
  out.string_to_sign = string_to_sign(stamp, scope, out.canonical_request);
  out.signature = signature(in.secret_access_key, date, in.region, in.service, out.string_to_sign);
  for (const auto& h : list)
    if (h.first != "host") out.headers.push_back(h);
  out.headers.emplace_back("authorization", "AWS4-HMAC-SHA256 Credential=" + in.access_key_id + "/" + scope +
                                                ", SignedHeaders=" + signed_names +
                                                ", Signature=" + out.signature);
  return out;
}

}  // namespace cloud
