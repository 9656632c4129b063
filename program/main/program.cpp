#include "program/main/program.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/kit/url/url_events.h"
#include "engine/usage/usage_state.h"
#include "engine/util/background.h"
#include "headless/startup/options.h"
#include "headless/startup/startup.h"
#include "headless/startup/talk_cli.h"
#include "host/isolate/helper.h"
#include "program/capture/capture_run.h"
#include "program/capture/sampled_demo.h"

namespace app::program {

int run(int argc, char** argv) {
  // The moment of launch, before anything else, for every later "seconds since launch".
  usage::mark_launch();
  // A plugin or scan helper started by the program itself runs its role and nothing else.
  if (auto helper = host::isolate::helper::run_plugin_helper_if_requested(argc, argv)) return *helper;
  std::vector<std::string> args(argv + 1, argv + argc);
  ::app::main::Parsed parsed = ::app::main::parse_options(args, stderr);
  if (parsed.help) {
    std::printf("%s\n", ::app::main::k_usage);
    return 0;
  }
  // A crash of this run leaves its record, and the link socket a crashed run left goes.
  ::app::main::install_crash_hook(parsed.options);
  ::app::url::remove_stale_socket();
  // The voice checks end the run: the file check before there is an engine, the live one on an
  // engine of its own.
  if (!parsed.options.talk_files.empty()) return ::app::main::cli_talk_file(parsed.options.talk_files);
  if (parsed.options.talk_live) return ::app::main::run_talk_live(*parsed.options.talk_live);
  ::app::capture::prepare_sampled_demo(parsed.options.select);  // no thread runs yet
  const char* headless = std::getenv("TEMBRIX_HEADLESS");
  const int status = headless != nullptr && std::string(headless) == "1"
                         ? ::app::main::run(parsed.options)
                         : ::app::main::run_window(parsed.options, &::app::capture::make_capture);
  // Downloads still running end here, before the libraries they use are torn down.
  util::background::stop_all();
  return status;
}

}  // namespace app::program
