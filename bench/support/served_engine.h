#pragma once
// An engine whose settings and library lie in a fresh temporary folder (removed at the end),
// its control port served on a free port, and the Authorization header of the port's token.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench/support/http_round_trips.h"
#include "engine/control/server.h"
#include "engine/control/token.h"
#include "engine/control_engine/engine_backend.h"
#include "engine/engine/engine.h"
#include "engine/setup/engine_setup.h"

namespace bench {

struct ServedEngine {
  // `prefix` begins the folder's name; `fill` readies the engine before the port opens.
  ServedEngine(const std::string& prefix, double rate, const std::function<void(engine::Engine&)>& fill) {
    std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    folder = mkdtemp(templ.data());
    setenv("TEMBRIX_SETTINGS_DIR", folder.c_str(), 1);
    setenv("TEMBRIX_LIBRARY_DIR", folder.c_str(), 1);
    engine = setup::new_engine(rate);
    fill(*engine);
    auto started = control::serve_with(std::make_shared<control::EngineBackend>(engine), 0);
    if (!started.ok()) abort();
    server = std::move(started.value());
    auth = bearer_header(control::token_path());
  }
  ~ServedEngine() {
    server.reset();
    engine.reset();
    std::filesystem::remove_all(folder);
  }
  ServedEngine(const ServedEngine&) = delete;
  ServedEngine& operator=(const ServedEngine&) = delete;

  std::filesystem::path folder;
  std::shared_ptr<engine::Engine> engine;
  std::unique_ptr<control::Server> server;
  std::string auth;
};

}  // namespace bench
