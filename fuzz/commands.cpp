// Commands arrive from the assistant and from outside programs: any name with any JSON must
// be answered, with a result or an error text, and leave a project that still saves and reads.
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/engine/engine.h"
#include "engine/model/project_file.h"
#include "engine/setup/engine_setup.h"
#include "engine/util/json_depth.h"
#include "fuzz/entries.h"
#include "fuzz/sandbox.h"

namespace fuzz {

void commands(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (use_sandbox_folders(), true);
  static std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  (void)ready;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line = input.find('\n');
  const std::string_view name = input.substr(0, line);
  const std::string_view text = line == std::string_view::npos ? std::string_view() : input.substr(line + 1);
  // Read as every reader of outside JSON reads it: nested too deep, it is no JSON.
  nlohmann::json args = util::read_json(text);
  if (args.is_discarded()) args = nlohmann::json::object();
  if (!stays_in_sandbox(args)) return;
  commands::CmdResult answer = engine->command(name, std::move(args));
  if (!answer && answer.error().empty()) std::abort();  // a refusal must say why
  // Whatever the command did, the project must still be one that saves and reads back.
  const std::string saved = model::write_project(engine->lock_state()->project);
  if (!model::read_project(saved)) std::abort();
}

}  // namespace fuzz
