#include "app/views/view_context.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace app::views {

void CommandSink::send_threaded_reporting(std::string_view name, nlohmann::json args,
                                          ReportingReply on_reply) {
  send_threaded(name, std::move(args),
                [this, fn = std::move(on_reply)](const commands::CmdResult& result) { fn(*this, result); });
}

void CommandSink::send_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) {
  send(name, std::move(args),
       [this, fn = std::move(on_reply)](const commands::CmdResult& result) { fn(*this, result); });
}

}  // namespace app::views
