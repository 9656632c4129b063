/*
 * Turns dragging, or copying and pasting, an insert into engine commands and status messages.
 * During a drag find_target picks the place under the pointer, a paint function marks it, and
 * drop_insert sends fx_move for a reorder within one chain and fx_copy otherwise. Paste builds its
 * fx_copy from the remembered InsertClipboard, and the replies come back through on_insert_dropped
 * and on_insert_pasted. Painting and dropping judge the same Target against the same InsertDrag,
 * so a change to the rule in one has to be made in the other.
 */
#include "app/features/mixer/insert_transfer.h"

#include <imgui.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/features/mixer/mixer_panel.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/insert_drag_label.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/selection.h"

namespace app::mixer {
namespace {

namespace theme = panels::theme;

// Edges count as inside, so a point on the border of two touching rects matches both and the
// search order in find_target decides.
bool inside(panels::Rect r, panels::Vec2 pad, panels::Vec2 p) {
  return p.x >= r.left - pad.x && p.x <= r.right + pad.x && p.y >= r.top - pad.y && p.y <= r.bottom + pad.y;
}

}  // namespace

Target find_target(const std::vector<InsertTarget>& slots, const std::vector<StripArea>& areas,
                   panels::Vec2 p, panels::Vec2 slot_pad, panels::Vec2 area_pad, bool last_first) {
  Target t;
  auto take_slot = [&](const InsertTarget& s) {
    if (!inside(s.rect, slot_pad, p)) return false;
    t = {Target::Kind::slot, s.strip, s.index, s.rect};
    return true;
  };
  // Padded slots can overlap: with a pad of 3 points, two slots 4 points apart share a 2-point
  // band. Walking backwards gives that band to the later slot.
  if (last_first) {
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
      if (take_slot(*it)) return t;
  } else {
    for (const InsertTarget& s : slots)
      if (take_slot(s)) return t;
  }
  for (const StripArea& a : areas)
    if (inside(a.rect, area_pad, p)) return {Target::Kind::strip, a.strip, 0, a.rect};
  return t;
}

std::size_t chain_len(const model::Project& project, const std::string& strip) {
  if (strip == app::k_master) return project.master.chain.size();
  const model::Track* t = project.track(strip);
  return t ? t->chain.size() : 0;
}

std::string strip_name(const model::Project& project, const std::string& strip) {
  const model::Track* t = project.track(strip);
  return t ? t->name : std::string("Master");
}

void drag_chip(ImDrawList* p, const std::string& label, bool copy, panels::Vec2 at) {
  track_inserts::paint_insert_drag_label(p, label, copy, at);
}

void paint_drag(const model::Project& project, ImDrawList* p, const InsertDrag& drag, const Target& target,
                panels::Vec2 at, bool alt) {
  const ImU32 accent = theme::packed(theme::k_accent);
  if (target.kind != Target::Kind::none) {
    const panels::Rect r = target.rect;
    // Within its own chain a move to a later slot is marked on that slot's right, to an earlier
    // one on its left: dragging 0 onto 2 marks the right of slot 2, dragging 2 onto 0 the left of
    // slot 0. Over the insert's own slot a move gets no mark, as drop_insert sends nothing there.
    const bool own = target.strip == drag.source;
    std::optional<float> mark;
    if (target.kind == Target::Kind::strip)
      mark = r.right + 1.5f;
    else if (own && !alt && target.index == drag.index)
      mark.reset();
    else if (own && !alt)
      mark = drag.index < target.index ? r.right + 1.5f : r.left - 1.5f;
    else
      mark = r.left - 1.5f;
    if (mark) {
      if (alt) ::app::widgets::hairline_outline(p, r, ::app::widgets::unmultiplied(204, 148, 62, 229), 2);
      p->AddLine(ImVec2(*mark, r.top - 2), ImVec2(*mark, r.bottom + 2), accent, 2);
    }
  }
  // The toolkit has neither a copy nor a grabbing-hand shape: its one hand stands for the copy
  // (Option held), the four-way arrows for the move, so the two stay told apart.
  ImGui::SetMouseCursor(alt ? ImGuiMouseCursor_Hand : ImGuiMouseCursor_ResizeAll);
  drag_chip(p, header_drag_label(project, drag, target, alt), alt, at);
}

std::string header_drag_label(const model::Project& project, const InsertDrag& drag, const Target& target,
                              bool alt) {
  const bool elsewhere = target.kind != Target::Kind::none && target.strip != drag.source;
  const model::Track* track = elsewhere ? project.track(target.strip) : nullptr;
  const std::string to = elsewhere ? " to " + (track ? track->name : std::string()) : std::string();
  if (alt) return "Copy " + drag.device.name + to;
  return elsewhere ? "Move " + drag.device.name + to : drag.device.name;
}

std::string strip_drag_label(const model::Project& project, const InsertDrag& drag, const Target& target,
                             bool alt) {
  if (!alt) return drag.device.name;
  // A plain move has returned above, so a destination is named for copies alone. strip_name turns
  // the master's id into "Master", which gives "Copy Reverb to Master" for a device called Reverb.
  const bool elsewhere = target.kind != Target::Kind::none && target.strip != drag.source;
  return "Copy " + drag.device.name +
         (elsewhere ? " to " + strip_name(project, target.strip) : std::string());
}

void paint_strip_drag(const model::Project& project, ImDrawList* p, const InsertDrag& drag,
                      const Target& target, panels::Vec2 at, bool alt) {
  const ImU32 accent = theme::packed(theme::k_accent);
  if (target.kind != Target::Kind::none) {
    const panels::Rect r = target.rect;
    // A copy is marked on any slot, the dragged insert's own included, so it is handled before the
    // own-slot test that hides the mark of a move.
    if (alt) {
      p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                       ::app::widgets::unmultiplied(22, 16, 7, 25), 2);
      // Strips stand at fractional x: the outline is put on whole pixels.
      ::app::widgets::hairline_outline(p, r, ::app::widgets::unmultiplied(204, 148, 62, 229), 2);
      p->AddLine(ImVec2(r.left - 2, r.top - 1), ImVec2(r.right + 2, r.top - 1), accent, 2);
      p->AddCircleFilled(ImVec2(r.left - 2, r.top - 1), 2.5f, accent);
      p->AddCircleFilled(ImVec2(r.right + 2, r.top - 1), 2.5f, accent);
    } else if (target.strip != drag.source || target.index != drag.index) {
      // Slots are stacked here, so the line goes under a slot further down the same chain and over
      // it otherwise: dragging 1 onto 3 draws under 3, dragging 1 onto 0 draws over 0.
      const bool below = target.strip == drag.source && target.index > drag.index;
      const float y = below ? r.bottom + 0.5f : r.top - 0.5f;
      p->AddLine(ImVec2(r.left, y), ImVec2(r.right, y), accent, 2);
    }
  }
  ImGui::SetMouseCursor(alt ? ImGuiMouseCursor_Hand : ImGuiMouseCursor_ResizeAll);
  drag_chip(p, strip_drag_label(project, drag, target, alt), alt, at);
}

void drop_insert(const views::ViewIo& io, const InsertDrag& drag, const Target& target, bool alt) {
  if (target.kind == Target::Kind::none) return;
  // A strip target means the chain's end, which is expressed by having no index; the 0 that
  // find_target puts into such a target carries no meaning.
  const std::optional<std::size_t> index =
      target.kind == Target::Kind::slot ? std::optional<std::size_t>(target.index) : std::nullopt;
  // With alt the drop is a copy even within the source strip, so it takes the fx_copy path too;
  // without alt a different strip makes it a move.
  if (target.strip != drag.source || alt) {
    clone_ui::move_or_copy_insert(io.requests, drag.source, drag.device, target.strip, index, !alt);
    return;
  }
  const std::size_t len = chain_len(io.snap.project, drag.source);
  // No index becomes len, and the command gets it clamped to the last valid place: in a chain of 4
  // a strip drop gives 4 and sends 3. The test on len keeps the unsigned len - 1 from wrapping on
  // an empty chain.
  const std::size_t to = index.value_or(len);
  if (to == drag.index) return;
  io.sink.send(
      "fx_move",
      {{"target", drag.source}, {"plugin", drag.device.id}, {"index", std::min(to, len > 0 ? len - 1 : 0)}});
}

void copy_insert(views::MixerShared& shared, views::CommandSink& sink, const model::Project& project,
                 const std::string& from, const model::Plugin& device) {
  const model::Track* track = from == app::k_master ? nullptr : app::find_track(project, from);
  // What is stored is ids and names, not settings, so a later paste needs the source insert to
  // still exist. The channel's name is taken now so that on_insert_pasted can give it even after
  // the track is gone.
  shared.insert_clip = InsertClipboard{from, device.id, device.name,
                                       from == app::k_master ? "Master"
                                       : track               ? track->name
                                                             : ""};
  sink.show_status(device.name + " copied. Right-click an insert slot on any channel to paste it.", false);
}

std::vector<std::string> paste_everywhere_targets(const model::Project& project,
                                                  const InsertClipboard& clip) {
  std::vector<std::string> out;
  for (const model::Track& t : project.tracks)
    if (t.id != clip.target) out.push_back(t.id);
  return out;
}

}  // namespace app::mixer

namespace app::clone_ui {

void move_or_copy_insert(views::AppRequests& requests, const std::string& from, const model::Plugin& device,
                         const std::string& to, std::optional<std::size_t> index, bool move) {
  nlohmann::json args{{"from_target", from}, {"plugin", device.id}, {"to_target", to}, {"move", move}};
  if (index) args["index"] = *index;
  // The reply handler captures move by value and is handed sink and requests as arguments, because
  // this call's own locals are gone when the reply arrives.
  requests.send_requesting(
      "fx_copy", std::move(args),
      [move](views::CommandSink& sink, views::AppRequests& asks, const commands::CmdResult& r) {
        on_insert_dropped(sink, asks, move, r);
      },
      true);
}

void paste_insert(views::AppRequests& requests, views::CommandSink& sink,
                  const std::vector<std::string>& targets, std::optional<std::size_t> index) {
  const std::optional<mixer::InsertClipboard> clip = requests.copied_insert();
  if (!clip) {
    sink.show_status("Nothing copied yet: right-click an insert and choose Copy Insert.", false);
    return;
  }
  nlohmann::json args{{"from_target", clip->target}, {"plugin", clip->plugin}, {"to_target", targets}};
  if (index) args["index"] = *index;
  // The clip is captured by value so the reply speaks of the insert this paste used, even if
  // another has been copied meanwhile.
  requests.send_requesting(
      "fx_copy", std::move(args),
      [c = *clip, n = targets.size()](views::CommandSink& s, views::AppRequests& asks,
                                      const commands::CmdResult& r) { on_insert_pasted(s, asks, c, n, r); },
      true);
}

void on_insert_pasted(views::CommandSink& sink, views::AppRequests& requests,
                      const mixer::InsertClipboard& clip, std::size_t targets, const commands::CmdResult& r) {
  if (!r) {
    // rfind at position 0 is a starts-with test. This case hangs on the wording of the engine's
    // error: one that does not begin with "no plugin" is shown as it came.
    if (r.error().rfind("no plugin", 0) == 0)
      sink.show_status("The copied " + clip.name + " is no longer on " + clip.target_name + ".", true);
    else
      sink.show_status(r.error(), true);
    return;
  }
  // The target count doubles as select: a paste on one channel selects the new device, a paste on
  // several leaves the selection alone.
  report_copies(sink, requests, *r, targets);
}

void on_insert_dropped(views::CommandSink& sink, views::AppRequests& requests, bool move,
                       const commands::CmdResult& r) {
  if (!r) {
    sink.show_status(r.error(), true);
    return;
  }
  if (!move) {
    report_copies(sink, requests, *r, 1);
    return;
  }
  // contains has to come first, since operator[] on a const json must not be asked for a missing
  // key.
  const nlohmann::json* copies = r->is_object() && r->contains("copies") ? &(*r)["copies"] : nullptr;
  if (copies != nullptr && copies->is_array() && !copies->empty()) {
    // value throws on anything but an object, hence the is_object test; its null default makes a
    // missing key fail is_string.
    const nlohmann::json& first = (*copies)[0];
    if (first.is_object() && first.value("target", nlohmann::json()).is_string() &&
        first.value("id", nlohmann::json()).is_string())
      requests.select_device(first["target"].get<std::string>(), first["id"].get<std::string>());
  }
}

void report_copies(views::CommandSink& sink, views::AppRequests& requests, const nlohmann::json& result,
                   std::size_t select) {
  // A missing key, a wrong type and a non-object all give nullopt, so an unexpected reply costs
  // some words of the message instead of throwing.
  const auto text_of = [](const nlohmann::json& o, const char* key) -> std::optional<std::string> {
    if (!o.is_object()) return std::nullopt;
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>())
                                            : std::nullopt;
  };
  nlohmann::json copies = nlohmann::json::array();
  if (result.is_object())
    if (const auto it = result.find("copies"); it != result.end() && it->is_array()) copies = *it;
  const nlohmann::json first = copies.empty() ? nlohmann::json() : copies[0];
  if (!copies.empty() && select == 1)
    if (const auto target = text_of(first, "target"), id = text_of(first, "id"); target && id)
      requests.select_device(*target, *id);
  const std::string name = text_of(first, "name").value_or("Insert");
  const std::string place = copies.size() == 1 ? text_of(first, "target_name").value_or("")
                                               : std::to_string(copies.size()) + " channels";
  std::string notes;
  if (result.is_object())
    if (const auto it = result.find("notes"); it != result.end() && it->is_array())
      for (const nlohmann::json& n : *it)
        if (n.is_string()) notes += (notes.empty() ? "" : "; ") + n.get<std::string>();
  sink.show_status(name + " copied to " + place + " with its settings. " + shortcuts::shortcut_text("undo") +
                       " takes it back." + (notes.empty() ? std::string() : " (" + notes + ")"),
                   false);
}

}  // namespace app::clone_ui
