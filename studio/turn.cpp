// One turn of the studio conversation: the request, then model calls and their tool calls
// until the model stops calling tools, the finish tool ran, or a step or cost limit is met.

#include <fmt/format.h>

#include "engine/cloud/model_request.h"
#include "engine/util/unicode.h"
#include "studio/content.h"
#include "studio/host.h"
#include "studio/prompt.h"
#include "studio/session.h"
#include "studio/tool_table.h"
#include "studio/tools.h"

namespace studio {

using nlohmann::json;

namespace {

// Trimming removes the blank lines in front when the model has said nothing yet. An amount of
// 1.234 is shown as $1.23.
std::string stop_text(const std::string& last, double spent) {
  return std::string(util::unicode_trim(last + "\n\nI stopped here to keep the cost in check (about $" +
                                        fmt::format("{:.2f}", spent) +
                                        " so far). Say \u201ckeep going\u201d to continue."));
}

}  // namespace

cloud::Sent<TurnOutcome> Session::turn(Host& host, const cloud::Stored& credentials,
                                       const cloud::Config& config, const std::string& text,
                                       const std::vector<std::vector<std::uint8_t>>& pictures, double cap) {
  json request = json::array({{{"type", "text"}, {"text", text}}});
  for (const auto& picture : pictures) request.push_back(image_block(picture));
  messages.push_back({{"role", "user"}, {"content", std::move(request)}});
  // A value left from an earlier turn would end this one after its first round of tool calls.
  done.reset();
  const std::string system = system_prompt();
  const json tools = tool_table();
  // spent keeps growing over the Session's life, so cost and cap are measured from here: starting
  // at 2.50 with a cap of 6, the turn stops once spent reaches 8.50.
  const double start = spent;
  TurnOutcome out;
  std::string last;
  const auto stop = [&] {
    (void)save();
    out.text = stop_text(last, spent - start);
    out.cost = spent - start;
    out.done = false;
    return out;
  };
  // The step test at the end of the loop first sees 1, so a limit of 0 has to be caught before any
  // call is made.
  if (config.max_steps == 0) return stop();
  for (;;) {
    // Checked before a call whose price is not yet known, so the total may pass the cap: at 5.90
    // of 6 another call is made, and at 0.30 it ends at 6.20.
    if (spent - start >= cap) return stop();
    // Pictures are thinned out in a copy, so messages and studio.json keep them all. keep is set
    // anew each round because elide_old_images counts it down.
    json copy(messages);
    std::uint32_t keep = 4;
    elide_old_images(copy, keep);
    auto sent = cloud::send(credentials, config, system, copy, tools);
    if (!sent) return sent.error();
    spent += sent->cost_usd;
    json content = json::array();
    // A reply without a content array counts as empty; it holds no tool calls, so it ends the turn
    // below.
    if (auto it = sent->reply.find("content");
        sent->reply.is_object() && it != sent->reply.end() && it->is_array())
      content = *it;
    messages.push_back({{"role", "assistant"}, {"content", content}});
    ++out.steps;
    json results = json::array();
    for (const json& block : content) {
      if (!block.is_object()) continue;
      const json type = block.value("type", json());
      if (type == "tool_use") {
        const json name = block.value("name", json());
        const json input = block.contains("input") ? block["input"] : json();
        // A call with an unusable name still gets an answer, since each tool_use in the
        // conversation must be matched by a tool_result with its id.
        json answer =
            run_tool(*this, host, name.is_string() ? name.get<std::string>() : std::string(), input);
        results.push_back({{"type", "tool_result"},
                           {"tool_use_id", block.value("id", json())},
                           {"content", std::move(answer)}});
      } else if (type == "text") {
        const json said = block.value("text", json());
        std::string words = std::string(
            util::unicode_trim(said.is_string() ? said.get_ref<const std::string&>() : std::string()));
        if (!words.empty()) {
          host.say(words);
          last = std::move(words);
        }
      }
    }
    if (results.empty()) {
      (void)save();
      out.text = last;
      out.cost = spent - start;
      return out;
    }
    messages.push_back({{"role", "user"}, {"content", std::move(results)}});
    (void)save();
    // Tested after the whole round is stored, so other calls made beside finish have their results
    // in the conversation too.
    if (done) {
      out.text = *done;
      out.cost = spent - start;
      out.done = true;
      return out;
    }
    // With a limit of 1, one model call is made and its tools run before the turn stops.
    if (out.steps == config.max_steps) return stop();
  }
}

}  // namespace studio
