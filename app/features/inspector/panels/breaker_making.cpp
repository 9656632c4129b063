// Making a kit from a recording: the Hits choice and "Break a song…" in the header, the start
// with its placeholder status, the status poll while the engine's job runs, the job card with
// "Stop" and the notice that tells how the job ended.
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/features/inspector/panels/breaker_view.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/util/cmd_result.h"
#include "panels/widgets.h"

namespace app::inspector::breaker {

namespace {

namespace th = ::panels::theme;
namespace pw = ::panels::widgets;
using Json = nlohmann::json;

// The wire names of the Hits choice. extract_hits indexes this table, k_labels and k_short_labels
// alike, so the three must keep the same order: index 1 shows "Hits: One" and sends "one".
constexpr const char* k_hits[3] = {"auto", "one", "cycle"};

using ::app::widgets::v2;

using ::app::widgets::unmultiplied;

// A text field of a reply's object; the empty text when missing or not a text, so that a
// reply of another shape never throws in the frame.
std::string text_at(const Json& object, const char* key) {
  // On a value that is not an object, find gives end(), so a reply that is an array or null also
  // yields the empty text.
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The reply of "breaker_extract": a refused start takes the placeholder away and shows why.
void on_extract_started(const std::weak_ptr<BreakerView>& weak, views::CommandSink& sink,
                        const commands::CmdResult& r) {
  // An accepted start changes nothing here: the placeholder stays until the first status reply
  // replaces it. The view is held weakly because it may be gone when the reply arrives; a refusal
  // is shown even then.
  if (r) return;
  if (const auto s = weak.lock()) s->extract_status.reset();
  sink.show_status(r.error(), true);
}

// Takes one status reply to one of four ends: a failed request, a job still going, a job ended
// with an error, or a finished kit. Except while the job goes on, extract_status is dropped, which
// makes job_running false and so ends the polling.
void on_extract_status(const std::weak_ptr<BreakerView>& weak, views::CommandSink& sink,
                       const commands::CmdResult& r) {
  const auto s = weak.lock();
  // Cleared before the reply is judged, since poll_kit_making sends nothing while it is set; a
  // failed request must release it as well.
  if (s) s->status_in_flight = false;
  if (!r) {
    if (s) s->extract_status.reset();
    sink.show_status(r.error(), true);
    return;
  }
  const Json& reply = *r;
  // Stays null when the reply has no job object. Such a reply counts as unfinished and is stored,
  // but job_running finds no job in it, so the polling ends with it.
  const Json* job =
      reply.is_object() && reply.contains("job") && reply["job"].is_object() ? &reply["job"] : nullptr;
  const bool finished = job != nullptr && job->contains("finished") && (*job)["finished"].is_boolean() &&
                        (*job)["finished"].get<bool>();
  if (!finished) {
    if (s) s->extract_status = reply;
    return;
  }
  if (s) s->extract_status.reset();
  const auto error = job->find("error");
  if (error != job->end() && error->is_string()) {
    // A job stopped by the user comes back through the error field too; it is told apart by its
    // text and shown as a plain notice, not as an error.
    if (*error == "cancelled")
      sink.show_status("Kit making stopped", false);
    else
      sink.show_status(error->get<std::string>(), true);
    return;
  }
  if (s) {
    // Reached only when the job ended without an error text: the kit list held so far was fetched
    // before the new kit existed, so it is dropped, and the browser closes.
    s->kits_reply.reset();
    s->browser_open = false;
  }
  sink.show_status(made_notice(job->contains("kit") ? (*job)["kit"] : Json()), false);
}

}  // namespace

// Strict on purpose of the checks in on_extract_status: "finished" must be there, be a boolean and
// be false. A missing or odd field counts as not running, so neither the card nor the polling
// hangs on it.
bool job_running(const BreakerView& v) {
  if (!v.extract_status || !v.extract_status->is_object()) return false;
  const auto job = v.extract_status->find("job");
  if (job == v.extract_status->end() || !job->is_object()) return false;
  const auto finished = job->find("finished");
  return finished != job->end() && finished->is_boolean() && !finished->get<bool>();
}

// Cuts only the last extension: "loop.v2.wav" gives "loop.v2". A leading dot is part of the name,
// so ".wav" stays whole, and ".." is returned early because its second dot would otherwise be cut
// off.
std::string file_stem(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  if (name == "..") return name;
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Counts the pads (n) and those whose "plays" is "one" (k). With 16 pads, k = 16 reads "each plays
// its best hit", k = 0 "each cycles its hits", and k = 5 "5 play one hit, 11 cycle". A missing pad
// list gives 0 pads and the cycling text.
std::string made_notice(const Json& kit) {
  std::size_t n = 0, k = 0;
  if (kit.is_object() && kit.contains("pads") && kit["pads"].is_array())
    for (const Json& pad : kit["pads"]) {
      ++n;
      if (pad.is_object() && text_at(pad, "plays") == "one") ++k;
    }
  const std::string mode = n > 0 && k == n ? "each plays its best hit"
                           : k == 0
                               ? "each cycles its hits"
                               : std::to_string(k) + " play one hit, " + std::to_string(n - k) + " cycle";
  const std::string name = kit.is_object() && kit.contains("name") && kit["name"].is_string()
                               ? kit["name"].get<std::string>()
                               : "the kit";
  return "Made " + name + ": " + std::to_string(n) + " pads, " + mode;
}

void start_kit_making(Frame& f) {
  const auto file = choose_audio_file(f, "A song, loop or drum stem to break into a kit");
  if (!file) return;
  BreakerView& v = f.v;
  // Set before the command goes out: job_running turns true at once, which brings up the card and
  // starts the polling, and a refusal finds the placeholder there to remove.
  v.extract_status = Json{
      {"job", {{"finished", false}, {"stage", "starting"}, {"progress", 0.0}, {"source", file_stem(*file)}}}};
  // Counts as a poll just made, so the first status request waits out the full interval after the
  // start.
  v.status_polled_at = f.now;
  f.ctx.sink.send_reporting("breaker_extract",
                            {{"file", *file},
                             {"track", f.track},
                             {"wait", false},
                             {"hits", k_hits[std::min<std::size_t>(v.extract_hits, 2)]}},
                            [w = f.weak](views::CommandSink& sink, const commands::CmdResult& r) {
                              on_extract_started(w, sink, r);
                            });
}

// Called from the frame, which is its only clock: each call while a job runs asks for another
// repaint, or an idle window would stop polling.
void poll_kit_making(Frame& f) {
  BreakerView& v = f.v;
  if (!job_running(v)) return;
  f.ctx.sink.request_repaint();
  // One request at a time, and more than 0.35 on f.now's clock after the last one was sent; a slow
  // reply delays the next request and does not pile them up.
  if (v.status_in_flight || f.now - v.status_polled_at <= 0.35) return;
  v.status_in_flight = true;
  v.status_polled_at = f.now;
  f.ctx.sink.send_reporting("breaker_extract_status", Json::object(),
                            [w = f.weak](views::CommandSink& sink, const commands::CmdResult& r) {
                              on_extract_status(w, sink, r);
                            });
}

namespace {

// Docked, the Hits choice drops its "Hits:" caption (its hover text says what it chooses) and
// "Break a song…" keeps only its own width, so the kit name beside them keeps room for a name.
float hits_width(bool wide) { return wide ? 112 : 70; }
float break_width(bool wide) { return wide ? 122 : 108; }

}  // namespace

// Repeats the geometry of kit_making_controls without drawing, so change both together. For a
// cursor of 1000 it gives 718 with the wide job card, 760 with the wide choice and button, and 816
// docked.
float kit_making_left(const BreakerView& v, float cursor, bool wide) {
  return wide && job_running(v) ? cursor - 230 - 52 : cursor - hits_width(wide) - break_width(wide) - 6;
}

// Lays its parts out leftwards from `cursor` and returns the right edge left for whatever comes
// next, 14 beyond its last part. The job card replaces the choice and the button only in the wide
// form; docked, they stay while a job runs.
float kit_making_controls(Frame& f, float T, float cursor, bool wide) {
  BreakerView& v = f.v;
  ImDrawList* p = f.p;
  if (wide && job_running(v)) {
    const Rect stop{cursor - 52, T + 4, cursor, T + 26};
    const widgets::Response r = widgets::sense("bk_extract_cancel", stop);
    widgets::paint_chip(r, "Stop", false, k_amber);
    // Only asks for the stop. The card remains until a status reply reports the job finished with
    // "cancelled".
    if (r.clicked) act(f, "kit", "breaker_extract_cancel", Json::object());
    const Rect card{cursor - 230 - 52, T + 4, stop.left - 8, T + 26};
    p->AddRectFilled(v2(card.left, card.top), v2(card.right, card.bottom), th::packed(k_card), 3);
    widgets::hairline_outline(p, card, th::packed(th::rgb(0x1e, 0x21, 0x26)), 3);
    const float my = card.center().y;
    paint_mark(p, {card.left + 12 - 7, my - 7, card.left + 12 + 7, my + 7}, k_amber);
    // job_running has already found an object under "job", which this direct indexing relies on.
    const Json& job = (*v.extract_status)["job"];
    const std::string text = text_at(job, "source") + ": " + text_at(job, "stage");
    pw::text_clipped(p, {card.left + 24, card.top, card.right - 6, card.bottom - 3}, text, k_dim, 10.5f);
    const auto progress = job.find("progress");
    const double frac =
        progress != job.end() && progress->is_number() ? std::clamp(progress->get<double>(), 0.0, 1.0) : 0;
    // The bar's track starts under the text and ends 6 short of the card's edge. The card is 222
    // wide, so the track is 192 and a progress of 0.5 fills 96.
    const float lx = card.left + 24, lw = card.width() - 30, ly = card.bottom - 4;
    p->AddRectFilled(v2(lx, ly), v2(lx + lw, ly + 1.5f), th::packed(th::rgb(0x1e, 0x21, 0x26)));
    if (frac > 0)
      p->AddRectFilled(v2(lx, ly), v2(lx + lw * static_cast<float>(frac), ly + 1.5f), th::packed(k_amber));
    return card.left - 14;
  }
  static const std::string k_labels[3] = {"Hits: Auto", "Hits: One", "Hits: Cycle"};
  static const std::string k_short_labels[3] = {"Auto", "One hit", "Cycle"};
  const Rect dd{cursor - hits_width(wide), T + 4, cursor, T + 26};
  if (const auto pick = panels::kit::dropdown(
          "bk_extract_hits", dd, std::span<const std::string>(wide ? k_labels : k_short_labels, 3),
          std::min<std::size_t>(v.extract_hits, 2), k_amber))
    v.extract_hits = std::min<std::size_t>(*pick, 2);
  widgets::hover_text(
      widgets::sense("bk_extract_hits_tip", dd),
      "How the new kit's pads play their hits. Auto: a pad plays its best hit when the song repeats one "
      "sample (EDM, trap, hip-hop) and cycles its round robins when a drummer played it. One hit: every "
      "pad, the best one. Cycle: every pad, like a drummer. Change any pad later.");
  const Rect b{dd.left - 6 - break_width(wide), T + 4, dd.left - 6, T + 26};
  const widgets::Response r = widgets::sense("bk_break_btn", b);
  p->AddRectFilled(v2(b.left, b.top), v2(b.right, b.bottom),
                   r.hovered ? unmultiplied(53, 40, 15, 56) : unmultiplied(28, 21, 8, 30), 3);
  widgets::hairline_outline(p, b,
                            r.hovered ? unmultiplied(194, 145, 54, 204) : unmultiplied(121, 90, 34, 127), 3);
  const float my = b.center().y;
  paint_mark(p, {b.left + 13 - 7, my - 7, b.left + 13 + 7, my + 7}, k_amber);
  pw::paint_text(p, pw::k_left_center, "Break a song\xe2\x80\xa6", k_text, {b.left + 25, my}, 11.5f);
  widgets::hover_text(
      r,
      "Pick a song, a break or a drum stem: Breaker takes the drums apart and keeps the cleanest hits "
      "of each piece as a playable kit. Only use recordings you have the rights to sample.");
  if (r.clicked) start_kit_making(f);
  return b.left - 14;
}

}  // namespace app::inspector::breaker
