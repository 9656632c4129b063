/*
 * Carries out the tool calls of a model against one plugin folder. run_tool picks the function by
 * name; it reads its arguments from the JSON input, works through the Session and the Host, and
 * returns content blocks. Missing arguments and failed steps become text, so the model can correct
 * itself and the conversation goes on. The tools depend on each other through the Session and the
 * folder: listen needs the source write_plugin stored, write_panel checks against the known
 * parameters and the saved artwork, and finish looks for the module and the panel.
 */
#include "studio/tools.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/panel_spec/community.h"
#include "studio/content.h"
#include "studio/host.h"
#include "studio/plugin_files.h"
#include "studio/session.h"

namespace studio {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A missing key and an input that is not an object both give null, so callers have one case to
// handle.
json field(const json& input, const char* key) {
  if (!input.is_object()) return nullptr;
  auto it = input.find(key);
  return it == input.end() ? json() : *it;
}

// A value of another type counts as missing and is not converted: {"size": 256} gives no size,
// {"size": "256"} gives one.
std::optional<std::string> text_field(const json& input, const char* key) {
  json v = field(input, key);
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

// A view, not a copy: the bytes must outlive its use.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A file the tool could not write: the person sees it as a progress line and the model reads
// it in the answer, so neither takes the work for saved.
std::string write_failure(Host& host, const util::Status& written) {
  // Empty means written. Callers can rely on that because an error text from write_file always
  // holds at least its fixed wording.
  if (written.ok()) return {};
  host.status(written.error());
  return written.error() + "\n";
}

json write_plugin(Session& s, Host& host, const json& input) {
  std::optional<std::string> source = text_field(input, "source");
  if (!source) return text_content("No source given.");
  host.status("Building the plugin and listening to it");
  s.source = std::move(*source);
  // A failed write does not stop the build. The failure is kept and put in front of the report, so
  // the model learns both results from one answer.
  const std::string failed = write_failure(host, write_file(s.dir / "source.rs", s.source));
  json answer = build_and_listen(s, host, json::object(), true);
  // Relies on build_and_listen answering with a text block first.
  if (!failed.empty()) answer[0]["text"] = failed + answer[0]["text"].get<std::string>();
  return answer;
}

json listen(Session& s, Host& host, const json& input) {
  if (s.source.empty()) return text_content("There is no plugin yet: write_plugin first.");
  host.status("Listening with other settings");
  // The false marks a trial with other settings, as opposed to the build that follows a new
  // source.
  return build_and_listen(s, host, field(input, "set"), false);
}

json make_art(Session& s, Host& host, const json& input) {
  const std::string kind = text_field(input, "kind").value_or("");
  const std::string description = text_field(input, "description").value_or("");
  const std::string file = text_field(input, "file").value_or("");
  if (!is_plain_png_name(file))
    return text_content("file must be a plain name ending in .png (letters, digits, - and _).");
  std::optional<fs::path> from;
  // A from that is not a plain PNG name is dropped. For a stage this leads to the refusal below;
  // the other kinds go on without it.
  if (std::optional<std::string> name = text_field(input, "from"); name && is_plain_png_name(*name))
    from = s.dir / "assets" / *name;
  if (kind == "stage" && (!from || !file_exists(*from)))
    return text_content("A stage needs `from`: the file name of a picture already made.");
  host.status("Making artwork: " + file);
  auto made = host.make_art(kind, description, text_field(input, "size"), from);
  if (!made) return text_content("The image could not be made: " + made.error());
  // Counted before the file is written, so a picture that was made but could not be saved still
  // appears in the count.
  ++s.images_made;
  std::error_code ec;
  fs::create_directories(s.dir / "assets", ec);
  const std::string failed = write_failure(host, write_file(s.dir / "assets" / file, as_text(*made)));
  if (!failed.empty())
    return text_content(failed + "The picture was made but not saved, so the panel cannot use it.");
  json out = text_content("Saved " + file + ". This is it:");
  out.push_back(image_block(*made));
  return out;
}

std::vector<std::string> asset_names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code forms keep a missing or unreadable folder from throwing; the list then holds
  // what was read so far, possibly nothing.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 3 && name.ends_with(".png") && is_utf8(name)) names.push_back(name);
  }
  return names;
}

json write_panel(Session& s, Host& host, const json& input) {
  const json panel = field(input, "panel");
  util::Result<panel_spec::Spec> spec = panel_spec::decode(panel);
  if (!spec) return text_content("panel.json is not valid: " + spec.error());
  // Problems do not block the save, unlike a panel that cannot be decoded. The panel is stored as
  // the model sent it, and the list tells it what to change next.
  const std::vector<std::string> problems =
      panel_spec::problems(*spec, s.params, asset_names(s.dir / "assets"));
  const std::string failed = write_failure(
      host, write_file(s.dir / "panel.json", panel.dump(2, ' ', false, json::error_handler_t::replace)));
  if (!failed.empty()) return text_content(failed + "The panel was not saved.");
  if (problems.empty())
    return text_content("Saved. No problems found by the checker; view_panel to look at it.");
  std::string text = "Saved, with problems to fix:";
  for (const std::string& p : problems) text += "\n- " + p;
  return text_content(std::move(text));
}

json view_panel(Session& s, Host& host, const json& input) {
  // Looks for the built module, not the source, because a source may be there without having
  // passed a build.
  if (!file_exists(s.dir / "plugin.wasm")) return text_content("There is no plugin yet: write_plugin first.");
  host.status("Looking at the panel");
  auto picture = host.view_panel(s.dir, field(input, "set"));
  if (!picture) return text_content("The panel could not be shown: " + picture.error());
  json out = text_content("The panel as it looks now:");
  out.push_back(image_block(*picture));
  return out;
}

// Collects everything that is missing before answering, so with neither file there the model reads
// "Not finished: still needs a plugin that builds and a panel." done then stays unset and the turn
// goes on.
json finish(Session& s, const json& input) {
  std::vector<std::string> missing;
  if (!file_exists(s.dir / "plugin.wasm")) missing.emplace_back("a plugin that builds");
  if (!file_exists(s.dir / "panel.json")) missing.emplace_back("a panel");
  if (!missing.empty()) {
    std::string text = "Not finished: still needs " + missing[0];
    for (std::size_t i = 1; i < missing.size(); ++i) text += " and " + missing[i];
    return text_content(text + ".");
  }
  // The turn loop tests whether done holds a value, not what the text says, so a call without a
  // summary finishes as well.
  s.done = text_field(input, "summary").value_or("");
  return text_content("Done.");
}

}  // namespace

// Names must match exactly and come without the studio_ prefix; an unknown one is answered with
// text, like any other mistake of the model.
json run_tool(Session& session, Host& host, const std::string& name, const json& input) {
  if (name == "write_plugin") return write_plugin(session, host, input);
  if (name == "listen") return listen(session, host, input);
  if (name == "make_art") return make_art(session, host, input);
  if (name == "write_panel") return write_panel(session, host, input);
  if (name == "view_panel") return view_panel(session, host, input);
  if (name == "finish") return finish(session, input);
  return text_content("No tool named " + name + ".");
}

}  // namespace studio
