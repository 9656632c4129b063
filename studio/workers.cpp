/*
 * Runs studio work away from the window's thread. Each worker opens its own Session from the
 * folder and does the long part without holding the shared mutex. It then takes the mutex to
 * publish the result and clear busy: a turn adds lines to the screen, a tool call answers through
 * reply. start_detached provides the thread.
 */
#include "studio/workers.h"

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "engine/analytics/client.h"
#include "engine/cloud/cloud_call.h"
#include "studio/cloud_host.h"
#include "studio/session.h"
#include "studio/tools.h"

namespace studio {

using Kind = StudioLine::Kind;

void agent_turn_worker(TurnJob job) {
  cloud::set_request_via("studio");
  StudioHost host(job.credentials, job.shared, job.repaint);
  Session session = Session::open(job.folder);
  auto outcome = session.turn(host, job.credentials, job.config, job.text, job.pictures, 6.0);
  // Done here means that no model call failed; a turn stopped by its step or cost limit counts as
  // Done too.
  count_studio_feature(analytics::FeatureKind::StudioTurnEnded, analytics::Via::Ui,
                       outcome ? analytics::TurnResult::Done : analytics::TurnResult::Error);
  {
    std::lock_guard lock(job.shared->mutex);
    auto& lines = job.shared->lines;
    if (!outcome) {
      lines.push_back({Kind::note, outcome.error().message});
    } else {
      // Text that already stands as the last assistant line is not added twice. A finish summary
      // is added in any case.
      const bool shown = !outcome->done && !lines.empty() && lines.back().kind == Kind::assistant &&
                         lines.back().text == outcome->text;
      if (!shown) lines.push_back({Kind::assistant, outcome->text});
      StudioLine cost{Kind::cost};
      // Adds the charges collected in the shared record to the model's cost: 0.40 and 0.09 show as
      // 0.49.
      cost.usd = outcome->cost + job.shared->turn_cost;
      cost.builds = session.builds;
      cost.images = session.images_made;
      lines.push_back(cost);
    }
    job.shared->busy = false;
    if (job.repaint) job.repaint();
  }
}

void agent_tool_worker(ToolJob job) {
  cloud::set_request_via("agent");
  StudioHost host(job.credentials, job.shared, job.repaint);
  nlohmann::json content;
  {
    Session session = Session::open(job.folder);
    content = run_tool(session, host, job.tool, job.args);
  }
  {
    std::lock_guard lock(job.shared->mutex);
    job.shared->busy = false;
    const double charge = job.shared->turn_cost;
    if (charge > 0)
      content.push_back({{"type", "text"},
                         {"text", fmt::format("*Charged to the person's Tembrix credits: ${:.2f}", charge)}});
    // Both callbacks run with the mutex held, and std::mutex is not recursive, so neither may lock
    // it on this thread.
    job.reply(nlohmann::json{{"content", std::move(content)}});
    if (job.repaint) job.repaint();
  }
}

void count_studio_feature(analytics::FeatureKind kind, analytics::Via via,
                          std::optional<analytics::TurnResult> result, std::optional<std::string_view> tool) {
  analytics::Client* client = analytics::global_client();
  if (client == nullptr) return;
  analytics::Feature feature{kind, {}};
  if (result) feature.detail = *result;
  // detail holds one value, so a tool replaces a result when both are given.
  if (tool) feature.detail = analytics::StudioTool::from_command(*tool);
  client->track(analytics::events::FeatureUsed{feature, via});
}

bool start_detached(std::function<void()> body) {
  try {
    // The catch covers just the start of the thread; an exception that leaves body on its own
    // thread ends the program.
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace studio
