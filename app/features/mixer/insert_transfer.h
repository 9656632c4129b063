#pragma once
// Dropping an insert dragged between channels (mixer strips or track headers): finding the
// drop place under the pointer, painting the mark and the label, and the command the drop
// sends: `fx_move` within one chain, `fx_copy` (move or Option-copy) to another channel.

#include <optional>
#include <string>
#include <vector>

#include "app/features/mixer/insert_drag.h"
#include "engine/util/cmd_result.h"

struct ImDrawList;

namespace model {
struct Project;
struct Plugin;
}  // namespace model
namespace app::views {
class AppRequests;
class CommandSink;
struct MixerShared;
struct ViewIo;
}  // namespace app::views

namespace app::mixer {

struct MixerState;

// The place under the pointer: a slot, a whole strip (its chain's end), or nothing.
struct Target {
  enum class Kind { none, slot, strip } kind = Kind::none;
  std::string strip;
  std::size_t index = 0;
  panels::Rect rect;
};

// Slots are tried first (widened by `slot_pad`), then areas (widened by `area_pad`); the
// first match in list order wins, or the last when `last_first`.
Target find_target(const std::vector<InsertTarget>& slots, const std::vector<StripArea>& areas,
                   panels::Vec2 p, panels::Vec2 slot_pad, panels::Vec2 area_pad, bool last_first = false);

// Number of inserts of a strip ("master" or a track id; 0 when unknown).
std::size_t chain_len(const model::Project& project, const std::string& strip);
// A strip's display name: the track's name, "Master" for anything else.
std::string strip_name(const model::Project& project, const std::string& strip);

// The label chip beside the pointer (11 pt, #d9dce1), with a plus badge when copying.
void drag_chip(ImDrawList* painter, const std::string& label, bool copy, panels::Vec2 pointer);
// The insertion mark and label of a drag over `target`.
void paint_drag(const model::Project& project, ImDrawList* painter, const InsertDrag& drag,
                const Target& target, panels::Vec2 p, bool alt);
// The label beside the pointer while an insert is dragged between track headers: with `alt`
// "Copy <device>", else the device's name, and over another track "Move <device>" (or the copy)
// followed by " to <track>" (no name when the track is not in `project`).
std::string header_drag_label(const model::Project& project, const InsertDrag& drag, const Target& target,
                              bool alt);
// The label beside the pointer while an insert is dragged between mixer strips: with `alt`
// "Copy <device>" (and " to <strip>" over another strip), else the device's name.
std::string strip_drag_label(const model::Project& project, const InsertDrag& drag, const Target& target,
                             bool alt);
// The mixer's drop mark and label: a line over or under the target slot, or with `alt` the
// slot lit with a bar and dots along its top.
void paint_strip_drag(const model::Project& project, ImDrawList* painter, const InsertDrag& drag,
                      const Target& target, panels::Vec2 p, bool alt);
// What a release over `target` sends (nothing without a target or onto its own place).
void drop_insert(const views::ViewIo& io, const InsertDrag& drag, const Target& target, bool alt);

// Copy Insert: the device on `from` becomes the copied insert, and the status line says so.
void copy_insert(views::MixerShared& shared, views::CommandSink& sink, const model::Project& project,
                 const std::string& from, const model::Plugin& device);
// Paste on Every Channel: every track and bus but the copied insert's own track.
std::vector<std::string> paste_everywhere_targets(const model::Project& project, const InsertClipboard& clip);

}  // namespace app::mixer

namespace app::clone_ui {

// One drag transfer: `fx_copy` on a one-shot thread from `from` to `to` (at `index` when given),
// removing the source when `move`.
void move_or_copy_insert(views::AppRequests& requests, const std::string& from, const model::Plugin& device,
                         const std::string& to, std::optional<std::size_t> index, bool move);

// Pastes the copied insert onto `targets` (one command, one undo step) at `index` when given;
// with nothing copied only the status line answers.
void paste_insert(views::AppRequests& requests, views::CommandSink& sink,
                  const std::vector<std::string>& targets, std::optional<std::size_t> index);

// The replies of the paste and of a dropped insert.
void on_insert_pasted(views::CommandSink& sink, views::AppRequests& requests,
                      const mixer::InsertClipboard& clip, std::size_t targets,
                      const commands::CmdResult& reply);
void on_insert_dropped(views::CommandSink& sink, views::AppRequests& requests, bool move,
                       const commands::CmdResult& reply);
// "<name> copied to <place> with its settings. …" on the status line; with `select` = 1 the
// first new device is selected.
void report_copies(views::CommandSink& sink, views::AppRequests& requests, const nlohmann::json& result,
                   std::size_t select);

}  // namespace app::clone_ui
