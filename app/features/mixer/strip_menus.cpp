/*
 * Builds the mixer's popup menus as plain lists of MenuEntry, then draws them and hands the chosen
 * row's action to AppRequests. Building a menu changes nothing: a row holds either an engine
 * command or a local action for the application, and nothing runs until it is chosen. The second
 * namespace builds the menu of one insert and the paste rows, which chain_menu and
 * empty_insert_menu in the first one reuse. Rows that change sends carry the track's complete new
 * send list.
 */
#include "app/features/mixer/strip_menus.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <nlohmann/json.hpp>

#include "app/features/arrange/instrument_slot.h"
#include "app/features/inspector/ext_body.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/mixer/insert_slot_row.h"
#include "app/features/mixer/insert_transfer.h"
#include "app/features/mixer/mixer_panel.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/graph/cue.h"
#include "engine/model/project.h"
#include "engine/util/unicode.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/view_calc/tune_payload.h"

namespace app::mixer {
namespace {

using json = nlohmann::json;
using menu::Menu;
using menu::MenuAction;
using menu::MenuEntry;

// Icons of the kit used by these menus.
constexpr int k_icon_bus = 17, k_icon_insert = 19, k_icon_add = 31, k_icon_remove = 32, k_icon_output = 35;

MenuEntry row(int icon, std::string text, MenuAction action, std::string detail = {},
              std::string_view keys = {}) {
  MenuEntry e;
  e.icon = icon;
  e.text = std::move(text);
  e.action = std::move(action);
  e.detail = std::move(detail);
  e.keys = std::string(keys);
  return e;
}
// The arguments are dumped to text here, so an action holds its own copy and no reference into the
// project.
MenuAction command(std::string_view name, const json& args) {
  return {MenuAction::Kind::command, std::string(name), args.dump()};
}
MenuAction local(std::string_view name, const json& args) {
  return {MenuAction::Kind::local, std::string(name), args.dump()};
}
MenuEntry separator() {
  MenuEntry e;
  e.kind = MenuEntry::Kind::separator;
  return e;
}

json send_json(const model::TrackSend& s) { return json(send_value(s)); }

MenuEntry add_effect_row(const std::string& target, std::optional<std::size_t> insert_at) {
  json args{{"target", target}};
  if (insert_at) args["index"] = *insert_at;
  return row(k_icon_add, "Add an Effect\u2026", local(menu::k_open_picker, args), {},
             shortcuts::shortcut_text("add_effect"));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> free_buses(const model::Project& project,
                                                            const model::Track& track) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const model::Track& t : project.tracks) {
    if (t.kind != model::TrackKind::bus || t.id == track.id) continue;
    // Buses the track already sends to are left out: with buses A, B and C and a send to A, the
    // result is B and C.
    const bool sent = std::any_of(track.sends.begin(), track.sends.end(),
                                  [&](const model::TrackSend& s) { return s.bus == t.id; });
    if (!sent) out.emplace_back(t.id, t.name);
  }
  return out;
}

json sends_with(const model::Track& track, const std::string& bus) {
  // The sends argument of track_set is the whole list, so adding one means repeating the present
  // ones in their order: two sends and a new bus give three entries.
  json out = json::array();
  for (const model::TrackSend& s : track.sends) out.push_back(send_json(s));
  out.push_back({{"bus", bus}, {"level_db", -12.0}});  // a new send starts at −12 dB
  return out;
}

json sends_without(const model::Track& track, std::size_t remove) {
  json out = json::array();
  // An index past the end would remove nothing and give the full list; send_menu rules that out
  // before calling.
  for (std::size_t i = 0; i < track.sends.size(); ++i)
    if (i != remove) out.push_back(send_json(track.sends[i]));
  return out;
}

json sends_with_level(const model::Track& track, std::size_t index, double level_db) {
  json out = json::array();
  for (std::size_t i = 0; i < track.sends.size(); ++i) {
    // The level is set on a copy, so the model itself is not changed and the send's other fields
    // go through as they were.
    model::TrackSend s = track.sends[i];
    if (i == index) s.level_db = level_db;
    out.push_back(send_json(s));
  }
  return out;
}

Menu chain_menu(const model::Project& project, const model::Track& track,
                std::optional<std::size_t> insert_at, const std::optional<mixer::InsertClipboard>& clip) {
  Menu m;
  MenuEntry caption;
  caption.kind = MenuEntry::Kind::caption;
  caption.text = "INSERTS  \u00b7  " + util::unicode_upper(track.name);
  caption.indent = 6;
  m.push_back(caption);
  for (std::size_t i = 0; i < track.chain.size(); ++i) {
    MenuEntry slot;
    slot.kind = MenuEntry::Kind::insert_slot;
    slot.text = track.chain[i].name;
    json args{
        {"target", track.id}, {"device", track.chain[i].id}, {"position", i}, {"count", track.chain.size()}};
    if (insert_at) args["index"] = *insert_at;
    // The slot row has no action of its own: Kind::none goes with arguments that say which insert
    // the row stands for, its position and the chain's length.
    slot.action = {MenuAction::Kind::none, {}, args.dump()};
    m.push_back(slot);
  }
  m.push_back(separator());
  m.push_back(add_effect_row(track.id, insert_at));
  for (MenuEntry& e : track_inserts::paste_insert_menu(project, track.id, clip, insert_at))
    m.push_back(std::move(e));
  return m;
}

Menu more_inserts_menu(const std::string& target, const std::vector<model::Plugin>& chain, std::size_t shown,
                       std::optional<std::size_t> insert_at) {
  Menu m;
  // Lists the inserts from index shown on: with 6 in the chain and shown at 4, there are rows for
  // indices 4 and 5. When shown reaches the chain's size, the Add row alone is left.
  for (std::size_t i = shown; i < chain.size(); ++i)
    m.push_back(row(k_icon_insert, chain[i].name,
                    local(menu::k_select_device, {{"target", target}, {"device", chain[i].id}})));
  m.push_back(add_effect_row(target, insert_at));
  return m;
}

Menu strip_menu(const model::Track& track) {
  return {row(k_icon_add, "Duplicate Track", local(menu::k_duplicate_track, {{"track", track.id}}),
              "With every insert, send and setting", shortcuts::shortcut_text("duplicate_track"))};
}

Menu send_menu(const model::Track& track, std::size_t send) {
  // An index past the end, as when the send is already gone, gives an empty menu instead of a row
  // that would resend the unchanged list.
  if (send >= track.sends.size()) return {};
  return {row(k_icon_remove, "Remove Send",
              command("track_set", {{"track", track.id}, {"sends", sends_without(track, send)}}))};
}

Menu add_send_menu(const model::Project& project, const model::Track& track) {
  Menu m;
  // Each bus row carries the full send list as it would be after the choice, so choosing it needs
  // no further lookup.
  const auto buses = free_buses(project, track);
  for (const auto& [id, name] : buses)
    m.push_back(
        row(k_icon_bus, name, command("track_set", {{"track", track.id}, {"sends", sends_with(track, id)}})));
  // New Bus stays on offer when no bus is free, and its detail text then explains why none is
  // listed above.
  m.push_back(row(k_icon_add, "New Bus", local(menu::k_run_action, {{"id", "new_bus"}}),
                  buses.empty() ? "There is no free bus to send to yet" : "",
                  shortcuts::shortcut_text("new_bus")));
  return m;
}

Menu output_menu(const model::Project& project, const model::Track& track) {
  Menu m;
  // The output rows send the same command and differ in one value: "master", a bus's track id or
  // the key of a hardware output.
  auto to = [&](std::string_view output) {
    return command("track_set", {{"track", track.id}, {"output", output}});
  };
  m.push_back(row(k_icon_output, "Master", to("master")));
  // A bus never feeds itself.
  for (const model::Track& t : project.tracks)
    if (t.kind == model::TrackKind::bus && t.id != track.id) m.push_back(row(k_icon_bus, t.name, to(t.id)));
  m.push_back(separator());
  for (const HardwareOutput& o : k_hardware_outputs)
    m.push_back(row(k_icon_output, std::string(o.label), to(o.output), std::string(o.detail)));
  return m;
}

std::string output_label(const model::Project& project, const model::Track& track) {
  // The fixed names are tried first, because the last step reads the output as a track id. An id
  // that matches no track, such as that of a deleted bus, shows as "?".
  if (track.output == "master") return "Master";
  if (const std::optional<unsigned> route = ::graph::cue::route(track.output))
    return std::string(::graph::cue::k_route_labels[*route]);
  const model::Track* out = project.track(track.output);
  return out ? out->name : "?";
}

Menu empty_insert_menu(const model::Project& project, std::string_view target,
                       const std::optional<mixer::InsertClipboard>& clip) {
  return track_inserts::paste_insert_menu(project, target, clip, std::nullopt);
}

void chain_popup_list(const views::ViewIo& io, const std::string& track_id) {
  // The track is looked up by id on each call, so a popup still open after its track was removed
  // draws nothing.
  const model::Track* t = io.snap.project.track(track_id);
  if (t == nullptr) return;
  const Menu m = chain_menu(io.snap.project, *t, std::nullopt, io.requests.copied_insert());
  // The chain's rows stand 1 point apart (each row keeps its point below), not at the style's
  // item spacing.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  show_menu(io, m, 236);
  ImGui::PopStyleVar();
}

void show_menu(const views::ViewIo& io, const Menu& m, float min_width) {
  // A zero-height item of the wanted width makes an auto-sized popup at least that wide, however
  // short the rows' texts are.
  ImGui::Dummy(ImVec2(min_width, 0));
  if (const std::optional<MenuAction> chosen = menu::draw_menu(m, io)) io.requests.perform(*chosen);
}

void show_menu(views::AppRequests& requests, const Menu& m, float min_width) {
  ImGui::Dummy(ImVec2(min_width, 0));
  if (const std::optional<MenuAction> chosen = menu::draw_menu(m)) requests.perform(*chosen);
}

}  // namespace app::mixer

namespace app::track_inserts {
namespace {

using json = nlohmann::json;
using menu::Menu;
using menu::MenuAction;
using menu::MenuEntry;

// The kit's icons of the insert menu's rows.
constexpr int icon_number(widgets::Icon i) { return static_cast<int>(i); }
constexpr int k_icon_window = icon_number(widgets::Icon::Window),
              k_icon_chain = icon_number(widgets::Icon::Chain),
              k_icon_bypass = icon_number(widgets::Icon::Bypass),
              k_icon_loop = icon_number(widgets::Icon::Loop),
              k_icon_chevron = icon_number(widgets::Icon::ChevronRight),
              k_icon_plus = icon_number(widgets::Icon::Plus),
              k_icon_close = icon_number(widgets::Icon::Close);

// Unlike the row helper of app::mixer, this one takes an enabled flag in place of the shortcut
// text, so insert_menu sets keys by hand for Remove.
MenuEntry row(int icon, std::string text, MenuAction action, std::string detail = {}, bool enabled = true) {
  MenuEntry e;
  e.icon = icon;
  e.text = std::move(text);
  e.action = std::move(action);
  e.detail = std::move(detail);
  e.enabled = enabled;
  return e;
}
MenuAction command(std::string_view name, const json& args) {
  return {MenuAction::Kind::command, std::string(name), args.dump()};
}
MenuAction local(std::string_view name, const json& args) {
  return {MenuAction::Kind::local, std::string(name), args.dump()};
}

}  // namespace

Menu paste_insert_menu(const model::Project& project, std::string_view target,
                       const std::optional<mixer::InsertClipboard>& clip,
                       std::optional<std::size_t> insert_at) {
  Menu m;
  // The row stays visible but disabled, with a hint, so the menu is not empty before the first
  // copy.
  if (!clip) {
    m.push_back(row(k_icon_chain, "Paste Insert", {}, "Copy an insert first", false));
    return m;
  }
  // targets is a list even for one channel, so both rows can use the same local action. An index
  // is a position in this one chain, so the row for every channel carries none and pastes at each
  // chain's end.
  json one{{"targets", {target}}};
  if (insert_at) one["index"] = *insert_at;
  m.push_back(row(k_icon_chain, "Paste Insert", local(menu::k_paste_insert, one),
                  clip->name + " from " + clip->target_name));
  const std::vector<std::string> all = mixer::paste_everywhere_targets(project, *clip);
  if (!all.empty())
    m.push_back(row(k_icon_chain, "Paste on Every Channel", local(menu::k_paste_insert, {{"targets", all}}),
                    std::to_string(all.size()) + " tracks and buses, one undo step"));
  return m;
}

Menu insert_menu(const model::Project& project, const InsertMenuInput& in,
                 const std::optional<mixer::InsertClipboard>& clip) {
  const model::Plugin& d = in.device;
  // Two argument forms name the same insert: the local actions call it device, the engine's
  // commands plugin. A new row has to take the form that fits its action.
  const json ref{{"target", in.target}, {"device", d.id}};
  const json plug{{"target", in.target}, {"plugin", d.id}};
  const bool hosted = d.kind == model::PluginKind::external;
  Menu m;
  MenuEntry caption;
  caption.kind = MenuEntry::Kind::caption;
  caption.text = util::unicode_upper(d.name);
  caption.indent = 8;  // over the rows' icons
  m.push_back(caption);
  json bypass = plug;
  // The command carries the wanted state, not a toggle: a bypassed insert sends false under the
  // label "Enable".
  bypass["bypass"] = !d.bypass;
  const MenuEntry bypass_row = row(k_icon_bypass, d.bypass ? "Enable" : "Bypass", command("fx_set", bypass));
  // The track's MIDI effect (Current) has its own slot: no moving, replacing or copying.
  const model::Track* track = project.track(in.target);
  // The lookup finds no track for the master, whose inserts therefore go on to the full menu.
  if (track != nullptr && track->midi_fx && track->midi_fx->id == d.id) {
    m.push_back(row(k_icon_window, "Open in a Window", local(menu::k_open_window, ref)));
    m.push_back(bypass_row);
    m.push_back(
        row(k_icon_close, "Remove", command("current_set", {{"track", in.target}, {"remove", true}})));
    return m;
  }
  // An external plugin has to be running before its window can open, so the row is disabled until
  // then; for other devices in.running does not matter.
  m.push_back(row(k_icon_window, hosted ? "Open Plugin Window" : "Open in a Window",
                  local(menu::k_open_window, ref), {}, !hosted || in.running));
  json replace{{"target", in.target},
               {"replace", d.id},
               {"anchor", {in.anchor.left, in.anchor.top, in.anchor.right, in.anchor.bottom}}};
  m.push_back(row(k_icon_chain, "Replace\u2026", local(menu::k_open_picker, replace)));
  m.push_back(bypass_row);
  if (hosted) {
    if (d.isolate)
      m.push_back(row(k_icon_loop, in.running ? "Restart Plugin" : "Reload Plugin",
                      local(menu::k_reload_plugin, ref)));
    MenuEntry iso;
    iso.kind = MenuEntry::Kind::checkbox;
    iso.text = "Run in its own process";
    iso.checked = d.isolate;
    iso.hover = "On: a crash in this plugin cannot stop the session. Off: lowest overhead.";
    // The tick shows the present state while the action asks for its opposite.
    json on = ref;
    on["on"] = !d.isolate;
    iso.action = local(menu::k_isolate, on);
    m.push_back(iso);
  }
  // position is unsigned, so the test must guard the subtraction. In a chain of 3, position 0 gets
  // Move Later, 1 gets both rows and 2 gets Move Earlier; a lone insert gets neither.
  if (in.position > 0) {
    json a = plug;
    a["index"] = in.position - 1;
    m.push_back(row(k_icon_chevron, "Move Earlier", command("fx_move", a)));
  }
  if (in.position + 1 < in.count) {
    json a = plug;
    a["index"] = in.position + 1;
    m.push_back(row(k_icon_chevron, "Move Later", command("fx_move", a)));
  }
  MenuEntry copy_to;
  copy_to.kind = MenuEntry::Kind::submenu;
  copy_to.text = "Copy to";
  copy_to.min_width = 170;
  copy_to.children = menu::copy_to_menu(project, in.target, d.id);
  m.push_back(copy_to);
  m.push_back(row(k_icon_plus, "Copy Insert", local(menu::k_copy_insert, ref),
                  "Every setting; paste on any channel"));
  // Pastes right after this insert: from position 2 the copy goes in at index 3.
  for (MenuEntry& e : paste_insert_menu(project, in.target, clip, in.position + 1)) m.push_back(std::move(e));
  MenuEntry remove = row(k_icon_close, "Remove", command("fx_remove", plug));
  remove.keys = shortcuts::shortcut_text("delete");
  remove.space_before = 3;
  m.push_back(remove);
  return m;
}

bool begin_insert_menu(const char* id) {
  // The size limits apply to the next window begun, so no other window may be opened between this
  // call and begin_popup. FLT_MAX leaves the height unbounded.
  ImGui::SetNextWindowSizeConstraints(ImVec2(k_insert_menu_min_width, 0),
                                      ImVec2(k_insert_menu_max_width, FLT_MAX));
  return ::app::widgets::begin_popup(id);
}

void insert_menu_popup(const views::ViewIo& io, const std::string& target, const model::Plugin& device,
                       std::size_t position, std::size_t count, panels::Rect anchor) {
  const bool hosted = device.kind == model::PluginKind::external;
  // A status from ext_plugin_status means the plugin is not running; devices that are not external
  // count as running and skip the lookup.
  const bool running = !hosted || !inspector::ext_plugin_status(io.reads, device.id);
  // The rows stand 1 point apart (each row keeps its point below), not at the style's item
  // spacing.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  mixer::show_menu(io.requests,
                   insert_menu(io.snap.project, {target, device, position, count, running, anchor},
                               io.requests.copied_insert()),
                   k_insert_menu_min_width);
  ImGui::PopStyleVar();
}

}  // namespace app::track_inserts
