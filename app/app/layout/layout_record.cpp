/*
 * Turns the window's layout into a JSON record and back, and decides once a frame whether to load
 * or save it. When the project's key changes, layout_step applies the stored record and takes the
 * result as the baseline in layout_saved; otherwise it compares the present record with that
 * baseline and writes it once the pause is over. layout_record and apply_layout_record share their
 * member names, so a new setting needs a line in both or it is not restored.
 */
#include "app/app/layout/layout_record.h"

#include <algorithm>
#include <cmath>

#include "app/app/app.h"
#include "app/app/ux/ux_state_app.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/ux/ux_state.h"

namespace app::layout {
namespace {

// A value that is not finite is stored as null, which read_number then treats as absent, so the
// panel keeps the size it has.
nlohmann::json number(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); }

// The result points into `o`, so it holds only as long as `o` is not changed.
const nlohmann::json* member(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

// Sets `out` from a number member, clamped; a missing or non-number member changes nothing.
template <class T>
bool read_number(const nlohmann::json& o, const char* key, T& out, double lo, double hi) {
  const nlohmann::json* v = member(o, key);
  if (v == nullptr || !v->is_number()) return false;
  // A number outside the range is pulled to the nearer end and not refused: a left_w of 900
  // becomes 520.
  out = static_cast<T>(std::clamp(v->get<double>(), lo, hi));
  return true;
}

// A missing member or one of another type leaves `out` as the project before had it; flag_or is
// for flags that must not carry over.
void read_flag(const nlohmann::json& o, const char* key, bool& out) {
  if (const nlohmann::json* v = member(o, key); v != nullptr && v->is_boolean()) out = v->get<bool>();
}

bool flag_or(const nlohmann::json& o, const char* key, bool fallback) {
  const nlohmann::json* v = member(o, key);
  return v != nullptr && v->is_boolean() ? v->get<bool>() : fallback;
}

}  // namespace

std::string project_key(const app::App& app) { return app.project->path.value_or("untitled"); }

nlohmann::json layout_record(const app::App& a) {
  const views::MixerShared& mixer = a.shared_views.mixer;
  const PanelState& p = a.panels;
  nlohmann::json r = nlohmann::json::object();
  r["left_w"] = number(p.left_width);
  r["right_w"] = number(p.right_width);
  r["lower_h"] = number(p.lower_height);
  r["insp_w"] = number(p.inspector_width);
  r["rail"] = p.rail;
  r["lower_full"] = p.lower_full;
  r["lower_collapsed"] = p.lower_collapsed;
  r["tab"] = std::string(lower_tab_name(p.lower_tab));
  r["sounds"] = p.sounds_open;
  r["assistant"] = p.assistant_open;
  r["inspector"] = p.inspector_open;
  r["track_h"] = number(a.shared_views.arrange.track_height);
  r["pps"] = number(a.shared_views.arrange.px_per_sec);
  r["scroll_x"] = number(a.shared_views.arrange.view_start);
  r["mix_narrow"] = mixer.mix_narrow;
  r["mix_inserts"] = mixer.mix_inserts;
  r["mix_sends"] = mixer.mix_sends;
  r["mix_io"] = mixer.mix_io;
  // Stored the other way round from the field; apply_layout_record negates it back, so a record
  // without this member shows the inserts.
  r["hdr_inserts"] = !a.shared_views.arrange.headers_hide_inserts;
  return r;
}

void apply_layout_record(app::App& a, const nlohmann::json& o) {
  PanelState& p = a.panels;
  read_number(o, "left_w", p.left_width, 280, 520);
  read_number(o, "right_w", p.right_width, 300, 640);
  // In practice only the lower limit of 210 counts here.
  read_number(o, "lower_h", p.lower_height, 210, 1e9);
  read_number(o, "insp_w", p.inspector_width, 450, 620);
  read_flag(o, "rail", p.rail);
  p.lower_full = flag_or(o, "lower_full", false);
  read_flag(o, "lower_collapsed", p.lower_collapsed);
  if (const nlohmann::json* t = member(o, "tab"); t != nullptr && t->is_string())
    if (auto tab = lower_tab_from_name(t->get_ref<const std::string&>())) p.lower_tab = *tab;
  read_flag(o, "sounds", p.sounds_open);
  read_flag(o, "assistant", p.assistant_open);
  read_flag(o, "inspector", p.inspector_open);
  read_number(o, "track_h", a.shared_views.arrange.track_height, 30, 160);
  // Scroll goes with zoom: only when the record holds a zoom does the view return to 0, take the
  // stored scroll and drop a pending fit. Without "pps" all three stay as they are.
  if (read_number(o, "pps", a.shared_views.arrange.px_per_sec, 3, 4000)) {
    a.shared_views.arrange.view_start = 0;
    read_number(o, "scroll_x", a.shared_views.arrange.view_start, 0, 1e12);
    a.shared_views.arrange.fit_pending = false;
  }
  views::MixerShared& mixer = a.shared_views.mixer;
  read_flag(o, "mix_narrow", mixer.mix_narrow);
  mixer.mix_inserts = flag_or(o, "mix_inserts", true);
  mixer.mix_sends = flag_or(o, "mix_sends", true);
  mixer.mix_io = flag_or(o, "mix_io", true);
  a.shared_views.arrange.headers_hide_inserts = !flag_or(o, "hdr_inserts", true);
}

void layout_step(app::App& a, bool pointer_held) {
  const std::string key = project_key(a);
  // layout_key is empty until the first call, so the start of the application counts as a project
  // change too.
  if (!a.layout_key || *a.layout_key != key) {
    a.layout_key = key;
    const nlohmann::json& layouts = ux::state(a).layouts;
    if (layouts.is_object() && ux::state(a).ux_path) {
      auto it = layouts.find(key);
      if (it != layouts.end() && it->is_object()) apply_layout_record(a, *it);
    }
    // --assistant-settings and the "assistant" scene open the assistant whatever the stored
    // layout of the project says.
    if (a.startup.assistant_settings || a.startup.select == std::optional<std::string>("assistant")) {
      a.panels.assistant_open = true;
      a.panels.rail = false;
      a.panels.sounds_open = false;
    }
    // The baseline is read back after clamping and the startup overrides, so loading a layout does
    // not itself count as a change to save.
    a.layout_saved = layout_record(a);
    return;
  }
  nlohmann::json r = layout_record(a);
  // The pause starts at the first frame that differs and later differences do not restart it here.
  // A change seen at 10.0 s is written in the first frame after 11.2 s with no button held.
  if (!a.layout_pending && r != a.layout_saved) a.layout_pending = a.frame_time;
  if (a.layout_pending && a.frame_time - *a.layout_pending > k_layout_pause && !pointer_held) {
    // Cleared even when there is no ux_path, so an application without a state file does not come
    // back here every frame.
    a.layout_pending.reset();
    a.layout_saved = r;
    if (ux::state(a).ux_path) {
      // `r` is moved from here, so layout_saved has to be assigned before this line.
      if (ux::state(a).layouts.is_object()) ux::put_layout(ux::state(a), key, std::move(r));
      ux::save_ux_state(ux::state(a));
    }
  }
}

}  // namespace app::layout
