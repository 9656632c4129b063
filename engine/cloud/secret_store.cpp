/*
 * Stores, reads and deletes one secret text, in the desktop's Secret Service or in a file. Each of
 * the three public functions tries the service first when the session has a bus. Reading and
 * writing fall back to the file when the service fails, and a write that the service accepts
 * removes the file, so an older copy cannot come back later.
 */
#include "engine/cloud/secret_store.h"

#include <libsecret/secret.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/platform/folders.h"
#include "engine/platform/private_file.h"

namespace cloud {
namespace {

// These two values are the attributes an entry is found by. Changing either would leave entries
// already stored unfound.
constexpr const char* k_service = "app.tembrix.Tembrix";
constexpr const char* k_account = "bedrock-credentials";

// Static, because libsecret gets a pointer to it. The entry with the null name ends the attribute
// list.
const SecretSchema* schema() {
  static const SecretSchema s = {"app.tembrix.Credentials",
                                 SECRET_SCHEMA_NONE,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// Without a session bus there is no Secret Service to ask, and asking would start one.
bool have_session_bus() {
  // A variable that is set but empty counts as no bus.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus != nullptr && *bus != 0;
}

std::filesystem::path secret_file() { return platform::settings_dir() / "credentials.json"; }

// Owns the error a GLib call leaves behind: pass `&error` to the call, and it is freed when the
// holder goes out of scope.
struct GErrorText {
  GError* error = nullptr;
  ~GErrorText() {
    if (error != nullptr) g_error_free(error);
  }
  std::string text() const { return error != nullptr ? error->message : "unknown error"; }
};

// The Secret Service's stored text: none when it has no entry; an error when it cannot answer.
util::Result<std::optional<std::string>> service_read() {
  GErrorText err;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &err.error, "service", k_service, "account",
                                              k_account, nullptr);
  // Tested before the null check: a lookup returns null both for a failure and for no entry, and
  // only the error tells them apart.
  if (err.error != nullptr) return util::fail(err.text());
  if (secret == nullptr) return std::optional<std::string>();
  // Copied first, because the library's own buffer must go back through secret_password_free.
  std::string out(secret);
  secret_password_free(secret);
  return std::optional<std::string>(std::move(out));
}

util::Status file_remove() {
  std::error_code ec;
  std::filesystem::remove(secret_file(), ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return util::fail(ec.message());
  return {};
}

}  // namespace

std::optional<std::string> secret_read() {
  if (have_session_bus()) {
    auto got = service_read();
    // No entry in the service is not the final answer: the text may have been written to the file
    // in a session without a bus, so the read goes on there.
    if (got.ok() && got->has_value()) return **got;
  }
  std::ifstream in(secret_file(), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

util::Status secret_write(std::string_view text) {
  // The C call needs a string that ends in a zero byte, which a string_view does not promise.
  const std::string value(text);
  if (have_session_bus()) {
    GErrorText err;
    const gboolean stored =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Tembrix credentials", value.c_str(),
                                   nullptr, &err.error, "service", k_service, "account", k_account, nullptr);
    // One copy only: a file left from a session without the service would outlive a sign-out.
    if (stored && err.error == nullptr) return file_remove();
  }
  std::error_code ec;
  // The result is not looked at, since a folder that could not be made shows up as the failure of
  // the write that follows.
  std::filesystem::create_directories(secret_file().parent_path(), ec);
  if (auto st = platform::write_private(secret_file(), value); !st)
    return util::fail("could not write to the secret store: " + st.error());
  return {};
}

util::Status secret_delete() {
  if (have_session_bus()) {
    GErrorText err;
    // The return value is false also when nothing matched, so only the error decides whether this
    // failed.
    secret_password_clear_sync(schema(), nullptr, &err.error, "service", k_service, "account", k_account,
                               nullptr);
    // A bus without a Secret Service holds nothing to remove.
    if (err.error != nullptr && !g_error_matches(err.error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) &&
        !g_error_matches(err.error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
      return util::fail(err.text());
  }
  return file_remove();
}

}  // namespace cloud
