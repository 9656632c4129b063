/*
 * Checks a feedback draft and parks it in a slot that the engine owns, where one draft waits at a
 * time. feedback_send fills the slot and take_pending_draft empties it, both under the slot's own
 * mutex, so the two may run on different threads. Nothing here passes the text on anywhere else.
 */
#include "engine/commands/feedback_cmd.h"

#include <mutex>
#include <utility>

#include "engine/catalog/command_spec.h"
#include "engine/engine/engine.h"
#include "engine/engine/record_forms.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace commands::feedback {

namespace {

using Json = commands::Json;

// Counted in code points, not bytes. The error text and the schema spell out 5000 as well, so all
// three change together.
constexpr std::size_t k_max_chars = 5000;

// The engine's waiting draft.
struct Slot {
  // Guards `draft`; hold it for each read or write.
  std::mutex lock;
  std::optional<Draft> draft;
};

// Arguments that are no object, a missing key and a value that is not text all become empty text,
// so the caller reports them with its own messages instead of a JSON exception.
std::string text_of(const Json& args, const char* key) {
  if (!args.is_object()) return {};
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Trims and lowers ASCII letters before comparing, so " Idea " gives "feature". The result is one
// of the three words that the schema lists, whichever synonym came in.
std::optional<std::string> kind_word(std::string_view given) {
  std::string word;
  for (char c : util::unicode_trim(given))
    word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (word == "bug") return "bug";
  if (word == "feature" || word == "idea" || word == "request" || word == "feature_request") return "feature";
  if (word == "other") return "other";
  return std::nullopt;
}

}  // namespace

std::optional<Draft> take_pending_draft(engine::Engine& engine) {
  const std::shared_ptr<Slot> s = engine.owned<Slot>();
  if (!s) return std::nullopt;
  std::lock_guard hold(s->lock);
  // Reads and clears in one step under the lock, so two callers can't both receive the same draft.
  return std::exchange(s->draft, std::nullopt);
}

std::string clean_message(std::string_view text) { return engine::clean_text(text); }

commands::CmdResult feedback_send(engine::Engine& engine, const Json& args) {
  const auto kind = kind_word(text_of(args, "kind"));
  if (!kind) return util::fail("kind must be bug, feature or other");
  // Control characters go first and the trim second, so that spaces laid bare by the cleaning are
  // trimmed too. A message made up of nothing else is then caught as empty.
  const std::string cleaned = clean_message(text_of(args, "message"));
  const std::string message(util::unicode_trim(cleaned));
  if (message.empty())
    return util::fail("message is empty: write what the user wants to tell the developers");
  std::size_t chars = 0;
  // next_code_point moves `pos` forward, so each round counts one character: "é" is one here
  // though it takes two bytes in UTF-8.
  for (std::size_t pos = 0; pos < message.size(); ++chars) (void)util::next_code_point(message, pos);
  if (chars > k_max_chars)
    return util::fail("message is " + std::to_string(chars) + " characters; keep it under 5000");
  {
    const std::shared_ptr<Slot> s = engine.own<Slot>();
    std::lock_guard hold(s->lock);
    // A draft that has not been taken yet is replaced, not queued.
    s->draft = Draft{*kind, message};
  }
  return Json{{"ok", true},
              {"sent", false},
              {"status",
               "The Send Feedback form is open with this draft. Nothing has been sent: the user reviews it "
               "and presses Send."},
              {"kind", *kind}};
}

::commands::CommandList command_list() {
  commands::CmdSpec s;
  s.name = "feedback_send";
  s.description =
      "Draft feedback for Tembrix's developers (a bug in Tembrix itself, a feature request, or anything "
      "else) and open the app's Send Feedback form with it filled in. Nothing is sent by this command: the "
      "user reads the draft, can edit it, and presses Send themselves. Use it when the user says \"tell the "
      "developers…\", \"I wish Tembrix could…\", \"report this bug\". Write the message in the first person "
      "as the user would, plainly: what they tried, what happened, what they expected or want. Never put "
      "file paths, project, track or plugin names, or anything from their session into it unless they asked "
      "for exactly that. Tell the user the form is open for them to send.";
  Json kind = commands::schema_prop("string", "bug, feature (a request) or other");
  kind["enum"] = {"bug", "feature", "other"};
  s.schema = Json{{"type", "object"},
                  {"properties",
                   {{"kind", std::move(kind)},
                    {"message", commands::schema_prop(
                                    "string", "The feedback, 1\u20135000 characters, in the user's voice")}}},
                  {"required", {"kind", "message"}},
                  {"additionalProperties", false}};
  // The handler changes the draft slot and leaves the project alone.
  s.read_only = true;
  return {{.spec = std::move(s), .handler = &::commands::call<&feedback_send>}};
}

}  // namespace commands::feedback
