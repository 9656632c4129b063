/*
 * Serves test files over TLS from an in-memory map and records what clients asked for. The
 * constructor makes the key pair, points the process at the certificate, registers the one route,
 * binds a free port and then starts serving. Setup failures do not throw; base() and endpoint()
 * are usable only when ok() holds. Requests are handled while the test calls put(), requests() and
 * user_agent(), so these and the handler share one mutex.
 */
#pragma once
// The update host for one test: HTTPS on 127.0.0.1 with a self-signed certificate that the
// test process trusts through SSL_CERT_FILE, serving whatever the test puts under "/download/".

#include <httplib.h>
#include <stdlib.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "engine/update/manifest.h"
#include "tests/support/serving.h"
#include "tests/support/temp_dir.h"

namespace update_test {

class UpdateHost {
 public:
  UpdateHost() {
    const std::string cert = (certs_ / "cert.pem").string(), key = (certs_ / "key.pem").string();
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + cert + " >/dev/null 2>&1";
    ok_ = std::system(make.c_str()) == 0;
    setenv("SSL_CERT_FILE", cert.c_str(), 1);
    server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    server_->Get(R"(/download/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard hold(lock_);
      // Counted before the lookup, so a request that ends in 404 counts too.
      ++requests_;
      user_agent_ = req.get_header_value("User-Agent");
      // The capture is what follows /download/: a request for /download/latest.json looks up
      // latest.json.
      const auto it = files_.find(req.matches[1]);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    serving_.start(*server_);
  }
  bool ok() const { return ok_ && server_->is_valid() && port_ > 0; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  update::UpdateEndpoint endpoint(
      std::optional<update::InstallKind> kind = update::InstallKind::Portable) const {
    return {base() + "/download/latest.json", base() + "/download/", true, kind};
  }
  void put(const std::string& name, std::string body) {
    std::lock_guard hold(lock_);
    files_[name] = std::move(body);
  }
  int requests() {
    std::lock_guard hold(lock_);
    return requests_;
  }
  std::string user_agent() {
    std::lock_guard hold(lock_);
    return user_agent_;
  }

 private:
  test_support::TempDir certs_{"update-host"};
  bool ok_ = false;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::mutex lock_;
  std::map<std::string, std::string> files_;
  int requests_ = 0;
  std::string user_agent_;
  // Declared last so that it is destroyed first, while the server and the map, lock and counters
  // its handler uses still exist.
  test_support::Serving serving_;
};

}  // namespace update_test
