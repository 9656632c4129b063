/*
 * Draws the comp of a clip's take group into its arrangement body and keeps per-clip take scores
 * in step with the takes. Once a frame request_take_scores hashes the audio groups whose lanes are
 * shown; a hash that differs from the stored one sends a threaded "takes_score" command. Its reply
 * goes through on_score_reply into the clip's TakeScore, whose phrases the take lanes read with
 * phrase_reasons. The fingerprint is stored when the request is sent, so it names the takes the
 * scores belong to, not those present when the reply comes.
 */
#include "app/features/takes/take_comp.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/peaks.h"
#include "app/features/views/app_requests.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/draw.h"
#include "engine/model/project.h"
#include "engine/takes/take_group.h"
#include "panels/widgets.h"

namespace app::takes_ui {
namespace {

namespace theme = panels::theme;
using theme::Color;
using theme::rgb;

constexpr Color k_body = rgb(0x12, 0x13, 0x15);
constexpr Color k_white = rgb(0xff, 0xff, 0xff);

using ::app::widgets::col;
using ::app::widgets::v2;

// A flattened group still holds its takes, but flat_at being set means its comp is no longer what
// the clip shows, so it counts here as no group.
bool live_group(const model::Clip& c) { return c.takes && !c.takes->flat_at; }

// FNV-1a over bytes, chained.
struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  // The length goes in first so that neighbouring texts cannot run together: "ab" then "c" hashes
  // differently from "a" then "bc".
  void text(const std::string& s) {
    const std::uint64_t n = s.size();
    bytes(&n, sizeof n);
    bytes(s.data(), s.size());
  }
  // The presence byte keeps a missing text apart from one that is present but empty.
  void opt(const std::optional<std::string>& s) {
    const unsigned char present = s ? 1 : 0;
    bytes(&present, 1);
    if (s) text(*s);
  }
  // Hashes the bytes of the double, so there is no tolerance: the smallest change of a value gives
  // new input, and 0.0 and -0.0 count as different.
  void num(double v) { bytes(&v, sizeof v); }
};

// The reply's "phrases" list; an empty list when the reply failed or has none.
nlohmann::json read_phrases(const commands::CmdResult& reply) {
  if (reply && reply->is_object())
    if (const auto it = reply->find("phrases"); it != reply->end() && it->is_array()) return *it;
  return nlohmann::json::array();
}

}  // namespace

// The index counts from 0, so the ninth take (index 8) without a colour of its own gets the first
// palette colour again.
Color take_colour(const ::takes::Take& take, std::size_t index) {
  return take.color ? theme::hex(*take.color) : k_take_palette[index % k_take_palette.size()];
}

// Goes field by field and puts a count before each list, so padding never enters the hash and
// items cannot slide from one list into the next. A field added to the group's types does not
// trigger fresh scores until it is hashed here.
std::uint64_t group_fingerprint(const ::takes::TakeGroup& group) {
  Fnv f;
  const std::uint64_t count = group.takes.size();
  f.bytes(&count, sizeof count);
  for (const ::takes::Take& t : group.takes) {
    f.text(t.id);
    f.text(t.name);
    f.opt(t.color);
    f.bytes(&t.rating, 1);
    f.opt(t.asset);
    f.num(t.start);
    f.num(t.length);
    f.num(t.offset);
    f.num(t.gain_db);
    const std::uint64_t notes = t.notes.size();
    f.bytes(&notes, sizeof notes);
    for (const model::Note& n : t.notes) {
      f.num(n.start);
      f.num(n.length);
      f.bytes(&n.pitch, sizeof n.pitch);
      f.bytes(&n.velocity, sizeof n.velocity);
    }
    const std::uint64_t ctl = t.ctl.size();
    f.bytes(&ctl, sizeof ctl);
    for (const model::Ctl& e : t.ctl) {
      f.num(e.at);
      f.bytes(&e.num, sizeof e.num);
      f.bytes(&e.val, sizeof e.val);
    }
  }
  const std::uint64_t segs = group.comp.size();
  f.bytes(&segs, sizeof segs);
  for (const ::takes::Seg& seg : group.comp) {
    f.num(seg.start);
    f.num(seg.end);
    f.bytes(&seg.take, sizeof seg.take);
    f.num(seg.xfade);
  }
  f.num(group.length);
  // Shifted by one so that 0 can mean no solo: soloing take index 0 hashes as 1.
  const std::uint64_t audition = group.audition ? *group.audition + 1 : 0;
  f.bytes(&audition, sizeof audition);
  const unsigned char flat = group.flat_at ? 1 : 0;
  f.bytes(&flat, 1);
  if (group.flat_at) f.num(*group.flat_at);
  return f.h;
}

// Group time becomes timeline time as start + time - offset, then is cut to the clip. With start
// 10, length 4 and offset 1, a segment from 0 to 3 lands on 9 to 12, is cut to 10 to 12 and fills
// the left half of the body.
bool paint_take_label(views::AppRequests& requests, ImDrawList* p, panels::Rect body, panels::Rect visible,
                      const model::Clip& c, const model::Project& project, bool selected) {
  if (!live_group(c)) return false;
  const double s = c.start, L = c.length, o = c.offset;
  // Written as a negation so that NaN is caught too; x() below divides by L.
  if (!(L > 0)) return true;
  const ::takes::TakeGroup& g = *c.takes;
  const float W = body.width();
  const auto x = [&](double t) { return body.left + static_cast<float>(W * (t - s) / L); };
  const std::vector<::takes::Seg> segs = ::takes::playing(g);
  for (const ::takes::Seg& seg : segs) {
    // A segment may name a take index beyond the list; it is left out instead of read.
    if (seg.take >= g.takes.size()) continue;
    const ::takes::Take& take = g.takes[seg.take];
    const double a = std::max(s + seg.start - o, s), b = std::min(s + seg.end - o, s + L);
    if (!(b > a)) continue;
    const Color tc = take_colour(take, seg.take);
    const float xa = x(a), xb = x(b);
    p->AddRectFilled(v2(xa, body.top), v2(xb, body.bottom),
                     col(theme::mix(k_body, tc, selected ? 0.36f : 0.27f)));
    p->AddRectFilled(v2(xa, body.top), v2(xb, body.top + 2), col(tc));
    // The take's own audio where it covers the segment.
    const double ta = std::max(seg.start, take.start), tb = std::min(seg.end, take.start + take.length);
    // Back from group time to the timeline, for the overlap of segment and take. Where the take
    // does not reach into the segment, wb is not above wa and only the tinted block shows.
    const double wa = std::max(ta + s - o, s), wb = std::min(tb + s - o, s + L);
    if (wb > wa)
      draw_take_clip(requests, p, {x(wa), body.top + 3, x(wb), body.bottom - 2}, visible, c, g, seg.take,
                     project, wa, wb, theme::mix(tc, k_white, selected ? 0.6f : 0.45f));
    if (body.height() >= 24 && xb - xa > 26) {
      const std::string n = std::to_string(seg.take + 1);
      // Measured from the visible edge, so the number tag stays in view while the segment's start
      // is scrolled off. A one-digit tag is 14 pixels wide and is dropped when it would reach the
      // segment's end.
      const float left = std::max(xa, visible.left) + 4;
      const float right = left + 6 * static_cast<float>(n.size()) + 8;
      if (right < xb - 2) {
        p->AddRectFilled(v2(left, body.bottom - 14), v2(right, body.bottom - 3), col(tc), 2);
        panels::widgets::paint_text(p, panels::widgets::k_center, n, rgb(0x12, 0x12, 0x14),
                                    {(left + right) / 2, body.bottom - 8.5f}, 8.5f, theme::Face::mono);
      }
    }
  }
  // Starts at 1 because the first segment's start is no boundary between two segments.
  for (std::size_t i = 1; i < segs.size(); ++i) {
    const double t = s + segs[i].start - o;
    if (!(t > s && t < s + L)) continue;
    const float bx = x(t);
    // Half the crossfade in pixels: a body 400 wide over 4 s with a 0.1 s crossfade gives 5, drawn
    // as a cross 10 pixels wide. Below 2 a single line stands for it.
    const float h = static_cast<float>(W * (segs[i].xfade / 2) / L);
    if (h < 2) {
      const float lx = ::app::widgets::hairline_at(bx);
      p->AddLine(v2(lx, body.top), v2(lx, body.bottom), IM_COL32(255, 255, 255, 170), 1);
    } else {
      p->AddLine(v2(bx - h, body.top + 3), v2(bx + h, body.bottom - 1), IM_COL32(255, 255, 255, 150), 1);
      p->AddLine(v2(bx - h, body.bottom - 1), v2(bx + h, body.top + 3), IM_COL32(255, 255, 255, 150), 1);
    }
  }
  if (g.audition) {
    // The badge is 70 wide and keeps 4 pixels from the visible right edge; it is dropped when it
    // would start left of the body.
    const float left = std::min(body.right, visible.right) - 74;
    if (left > body.left) {
      p->AddRectFilled(v2(left, body.top + 4), v2(left + 70, body.top + 16), col(rgb(0xd9, 0xb8, 0x3c)), 2);
      panels::widgets::caps(p, panels::widgets::k_center, "SOLO TAKE " + std::to_string(*g.audition + 1),
                            rgb(0x14, 0x14, 0x14), {left + 35, body.top + 10});
    }
  }
  return true;
}

std::vector<float> request_take_scores(const views::ViewIo& io, TakesState& st,
                                       const std::vector<model::Track>& tracks) {
  std::vector<float> offsets;
  offsets.reserve(tracks.size() + 1);
  float total = 0;
  std::set<std::string> assets;
  std::vector<std::pair<std::string, std::uint64_t>> queued;
  for (const model::Track& t : tracks) {
    offsets.push_back(total);
    const bool shown = io.shared.arrange.take_lanes_shown.contains(t.id);
    bool any_group = false;
    std::size_t most = 0;
    for (const model::Clip& c : t.clips) {
      if (!c.takes) continue;
      // Set before the flattened check: a track whose groups are all flattened still gets the
      // height of the comp strip.
      any_group = true;
      if (c.takes->flat_at) continue;
      most = std::max(most, c.takes->takes.size());
      for (const ::takes::Take& k : c.takes->takes)
        if (k.asset) assets.insert(*k.asset);
      if (c.kind == model::ClipKind::audio && c.takes->takes.size() >= 2 && shown) {
        const std::uint64_t fp = group_fingerprint(*c.takes);
        const auto e = st.take_phrases.find(c.id);
        if (e == st.take_phrases.end() || e->second.fingerprint != fp) queued.emplace_back(c.id, fp);
      }
    }
    // These heights must agree with the strip and rows that take_lanes draws. Groups of 2 and 3
    // takes on one shown track add 22 + 36 * 3 = 130.
    if (shown && any_group) total += 22 + 36 * static_cast<float>(most);
  }
  offsets.push_back(total);
  // Called for the request alone; the set makes it one call per asset, however many takes share
  // it.
  for (const std::string& a : assets) (void)io.requests.audio_peaks(a);
  for (auto& [id, fp] : queued) {
    TakeScore& e = st.take_phrases[id];
    // Takes that change during a request wait: the stored fingerprint still differs after the
    // reply, so a later frame queues the clip again.
    if (e.in_flight) continue;
    e.in_flight = true;
    e.fingerprint = fp;
    // The old scores belong to the old takes: no chips until the new ones come.
    e.phrases.reset();
    // The record lives as long as the window, which outlives every reply it drains.
    io.sink.send_threaded("takes_score", {{"target", id}},
                          [&st, clip = id](const commands::CmdResult& r) { on_score_reply(st, clip, r); });
  }
  return offsets;
}

// Leaves the fingerprint alone. A failed reply therefore stores an empty list under the current
// fingerprint and is not asked for again until the takes change.
void on_score_reply(TakesState& st, const std::string& clip, const commands::CmdResult& reply) {
  TakeScore& e = st.take_phrases[clip];
  e.in_flight = false;
  e.phrases = std::make_shared<const nlohmann::json>(read_phrases(reply));
}

void phrase_reasons(const nlohmann::json& cells, std::vector<PhraseReasons>& out) {
  if (!cells.is_array()) return;
  for (const nlohmann::json& cell : cells) {
    // A malformed cell still gets a row, because callers use the position in `out` as the take
    // index.
    PhraseReasons row;
    std::size_t texts = 0;
    if (const auto r = cell.is_object() ? cell.find("reasons") : cell.end(); r != cell.end() && r->is_array())
      for (const nlohmann::json& t : *r) {
        if (!t.is_string()) continue;
        row.reasons += (texts++ == 0 ? "" : "\n") + t.get<std::string>();
      }
    // Elements that are not texts do not count: one text, "clean", is a clean take.
    row.clean = texts == 1 && row.reasons == "clean";
    if (const auto sc = cell.is_object() ? cell.find("score") : cell.end();
        sc != cell.end() && sc->is_number())
      row.score = sc->get<double>();
    out.push_back(std::move(row));
  }
}

}  // namespace app::takes_ui
