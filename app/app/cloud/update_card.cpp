/*
 * Decides what the update card says, draws it in the window's bottom right corner and carries out
 * its buttons. Each call of update_card_step takes a view of the update state, advances the slide,
 * turns the status into texts, measures them to size the window, then paints and collects a click.
 * The click leaves through io.requests together with the view it was made on, which is the pair
 * carry_out_card_action takes. The update state itself belongs to the update module; only the
 * slide's position is kept per app. Text, link and progress helpers depend on their arguments
 * alone, and apply_update_fixture sets the state up for sample scenes.
 */
#include "app/app/cloud/update_card.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app/app.h"
#include "app/app/cloud/update_run.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/shell/shell.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "engine/analytics/queue.h"
#include "engine/net/address.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::cloud_ui {
namespace {

namespace tu = update;
namespace theme = panels::theme;
namespace pw = panels::widgets;

// The text column is the card less a margin on both sides: 400 - 2 * 18 = 364. Change the three
// together.
constexpr float k_card_w = 400, k_text_w = 364, k_margin = 18;
// A note's text starts this far into the text column, after its dot, and wraps at the rest.
constexpr float k_note_indent = 14;

// Decimal megabytes with one digit: 41300000 bytes read "41.3 MB".
std::string mb(std::uint64_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6); }

// The switch has no default, so compilers that check enum switches can point out a new Kind; the
// final return serves values outside the enumerators.
std::string install_label(tu::PreparedInstall::Kind kind) {
  switch (kind) {
    case tu::PreparedInstall::Kind::SwapBundle:
      return "Restart to Update";
    case tu::PreparedInstall::Kind::OpenDiskImage:
      return "Open Installer";
    case tu::PreparedInstall::Kind::RunInstaller:
      return "Install and Restart";
    case tu::PreparedInstall::Kind::ShowPortable:
      return "Show in Explorer";
  }
  return "Install";
}

// `pending` changes the text only for the two kinds that install by themselves; for the disk image
// and the portable build the user does the work either way.
std::string ready_message(tu::PreparedInstall::Kind kind, bool pending) {
  switch (kind) {
    case tu::PreparedInstall::Kind::SwapBundle:
      return pending ? "It installs when you quit Tembrix, then Tembrix reopens."
                     : "Tembrix quits, replaces itself with the new version and reopens. You'll be asked to "
                       "save any changes first.";
    case tu::PreparedInstall::Kind::OpenDiskImage:
      return "Open it, quit Tembrix, then drag the new Tembrix onto Applications and choose Replace.";
    case tu::PreparedInstall::Kind::RunInstaller:
      return pending ? "It installs when you close Tembrix, then Tembrix reopens."
                     : "Tembrix closes, installs the new version and reopens. You'll be asked to save any "
                       "changes first.";
    case tu::PreparedInstall::Kind::ShowPortable:
      return "Your Tembrix is the portable build: unzip the new version over its folder after quitting.";
  }
  return {};
}

}  // namespace

void carry_out_card_action(app::App& app, CardAction action, const tu::UpdateView& view) {
  switch (action) {
    case CardAction::Update:
      // Reached from both "Update" and "Try Again". Starting the download returns facts about it,
      // which are recorded at once.
      record_update_facts(tu::start_download(update_repaint(app)));
      break;
    case CardAction::Later:
      tu::hide_update_card();
      break;
    case CardAction::Skip:
      // With nothing to skip the result is empty, and neither a fact is recorded nor prefs saved.
      if (const std::optional<tu::Prefs> prefs = tu::skip_offered_version()) {
        record_update_facts(
            {tu::UpdateFact{tu::UpdateFact::Kind::Skipped, {}, {}, tu::UpdateFact::Stage::Check}});
        // A test run still records the skip but leaves the user's stored prefs untouched.
        if (tu::updates_test_run() == false) save_update_prefs(app, *prefs);
      }
      break;
    case CardAction::Cancel:
      tu::cancel_download();
      break;
    case CardAction::Dismiss:
      tu::dismiss_update_card();
      break;
    case CardAction::OpenNotes:
      // The notes address is part of the offer, so a view in another status opens nothing.
      if (const auto* a = std::get_if<tu::status::Available>(&view.status))
        open_update_page(notes_link(a->offer.notes_url, update_host(), changelog_address()));
      break;
    case CardAction::DownloadPage:
      open_update_page(tu::UpdateEndpoint::defaults().download_prefix);
      break;
    case CardAction::Install:
      // Installing a verified download belongs to the platforms with an installer of their own;
      // a build without one is never offered an update, so a Ready card comes only from the
      // screenshot scenes, where the button does nothing.
      break;
  }
}

namespace {

// `text` broken into lines at its blanks only (an address stays whole), at most `rows` lines,
// the last one ending in "…" when text was left over.
std::vector<std::string> word_lines(std::string_view text, float width, float size, std::size_t rows) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    // After the last word find gives npos, which min turns into the text's end; `at` then becomes
    // size + 1 and the loop ends.
    const std::size_t blank = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, blank - at);
    const std::string tried = line.empty() ? std::string(word) : line + " " + std::string(word);
    // A line is broken only when it already holds something, so a single word wider than `width`
    // gets a line of its own and runs over, instead of looping or leaving an empty line.
    if (!line.empty() && pw::text_width(tried, size) > width) {
      lines.push_back(line);
      line = std::string(word);
    } else {
      line = tried;
    }
    at = blank + 1;
  }
  if (!line.empty()) lines.push_back(line);
  if (lines.size() > rows) {
    // `rows` must be at least 1, because the ellipsis goes onto the last line kept. That line is
    // shortened until the ellipsis fits within `width` as well.
    lines.resize(rows);
    std::string& last = lines.back();
    while (!last.empty() && pw::text_width(last + "\u2026", size) > width) last.pop_back();
    last += "\u2026";
  }
  return lines;
}

// Paints the lines from `top`; their height.
float paint_lines(ImDrawList* dl, const std::vector<std::string>& lines, float left, float top, float size) {
  const float line_h = size * 1.38f;
  for (std::size_t i = 0; i < lines.size(); ++i)
    pw::paint_text(dl, pw::k_left_center, lines[i], theme::k_text_dim, {left, top + line_h * (i + 0.5f)},
                   size);
  return line_h * static_cast<float>(lines.size());
}

// The bottom row's cursors: links go right from `left`, the other buttons left from `right`.
struct ButtonRow {
  // card_button moves `left` and `right` as it places buttons, so the order of calls is the order
  // on screen.
  float left, right, top;
};

// One card button, 26 high and its label's width plus 20 (at least 64 but for links), at the
// row's right cursor (8 apart) or its left one (2 apart); whether it was clicked.
bool card_button(ButtonRow& row, std::string_view label, widgets::ButtonStyle style, bool at_right) {
  const float w = pw::text_width(label, 11.5f) + 20;
  // A label 30 wide makes a link of 50 but a button of 64.
  const float bw = style == widgets::ButtonStyle::ghost ? w : std::max(w, 64.0f);
  panels::Rect rect;
  if (at_right) {
    rect = {row.right - bw, row.top, row.right, row.top + 26};
    // The next button on this side lands further left, so the first one asked for sits at the
    // right edge.
    row.right -= bw + 8;
  } else {
    rect = {row.left, row.top, row.left + bw, row.top + 26};
    row.left += bw + 2;
  }
  // The widget's id is built from its label, so two buttons of one card must not share a label.
  return widgets::btn("update_btn" + std::string(label), rect, label, widgets::k_no_icon, style).clicked;
}

}  // namespace

std::string download_size_text(std::uint64_t bytes) {
  // Zero stands for a size that is not known, so no number is shown.
  if (bytes == 0) return "a short download";
  // Whole megabytes, rounded down but at least 1: 98100000 gives "98 MB download" and 400000 gives
  // "1 MB download".
  return fmt::format("{} MB download", std::max<std::uint64_t>(bytes / 1000000, 1));
}

UpdateCardView update_card_view(const tu::UpdateStatus& status, std::string_view running,
                                std::string_view host, bool pending) {
  // An Idle status matches no branch and leaves every text empty; the caller returns before asking
  // for it.
  UpdateCardView v;
  if (const auto* a = std::get_if<tu::status::Available>(&status)) {
    v.title = fmt::format("Tembrix {} is available", a->offer.version);
    v.subtitle = fmt::format("You have {}  \u00b7  {}", running, download_size_text(a->offer.size));
    // At most the first three notes are taken, and the min keeps the end iterator within a shorter
    // list.
    v.notes.assign(a->offer.notes.begin(),
                   a->offer.notes.begin() + std::min<std::size_t>(3, a->offer.notes.size()));
  } else if (const auto* d = std::get_if<tu::status::Downloading>(&status)) {
    // The flag is read anew on each call, so the title changes by itself when checking begins.
    // Before that there is no subtitle, since the progress row gives the figures.
    if (d->progress.verifying->load()) {
      v.title = fmt::format("Checking Tembrix {}", d->offer.version);
      v.subtitle = "Verifying the download and its signature\u2026";
    } else {
      v.title = fmt::format("Downloading Tembrix {}", d->offer.version);
    }
  } else if (const auto* r = std::get_if<tu::status::Ready>(&status)) {
    v.title = fmt::format("Tembrix {} is ready", r->offer.version);
    v.subtitle = "Downloaded and verified.";
    v.message = ready_message(r->install.kind, pending);
  } else if (const auto* f = std::get_if<tu::status::Failed>(&status)) {
    v.title = "The update didn't install";
    v.message =
        fmt::format("{} Nothing was changed; you can try again or download it from {}.", f->message, host);
  }
  return v;
}

std::string notes_link(std::string_view notes_url, std::string_view host, std::string_view changelog) {
  // On the site: a secure address whose host is the site's, on whatever port the site is served.
  constexpr std::size_t k_scheme = 8;  // "https://"
  // The search starts behind the scheme, so it finds the slash that ends the host part. An address
  // with no slash there counts as off the site.
  const std::size_t path = notes_url.find('/', k_scheme);
  // The order matters: substr runs only once the scheme and the slash are known to be there. An
  // "@" before the slash is refused because what precedes it is user information, not the host. An
  // empty host matches nothing, and every refusal falls back to the changelog.
  const bool on_site = notes_url.starts_with("https://") && !host.empty() && path != std::string_view::npos &&
                       notes_url.substr(k_scheme, path - k_scheme).find('@') == std::string_view::npos &&
                       net::host_of(std::string(notes_url)) == host;
  return on_site ? std::string(notes_url) : std::string(changelog);
}

float card_anim(float t, bool shown, float dt) {
  constexpr float k_seconds = 0.14f;
  // A full passage takes 0.14 s, so a frame of 0.07 s moves the card by half. A negative time
  // counts as zero, and one that is not finite jumps straight to the end.
  const float step = std::isfinite(dt) ? std::max(dt, 0.0f) / k_seconds : 1.0f;
  return std::clamp(t + (shown ? step : -step), 0.0f, 1.0f);
}

float card_drop(float t) {
  const float rest = 1 - std::clamp(t, 0.0f, 1.0f);
  // Eases out with a cube: 8 pixels low at t = 0, 1 pixel at 0.5 and in place at 1.
  return 8 * rest * rest * rest;
}

ProgressRow progress_row(std::uint64_t done, std::uint64_t size, bool verifying) {
  ProgressRow row;
  // More bytes than the offer promised raise the total with them, so the row never passes 100%.
  // With an unknown size of 0 the total is simply what has arrived.
  std::uint64_t total = std::max(size, done);
  if (verifying) {
    row.fraction = 1;
    row.left = "Downloaded";
  } else {
    // The divisor is at least 1, so nothing done of nothing known gives 0 and not 0/0. With
    // 41300000 of 98100000 the fraction is about 0.421, shown as "42%".
    const double counted = total < 2 ? 1.0 : static_cast<double>(total);
    row.fraction = static_cast<float>(std::min(static_cast<double>(done) / counted, 1.0));
    if (total < 2 && done > 0) row.fraction = 1;
    row.left = mb(done) + " of " + mb(total);
  }
  row.right = fmt::format("{:.0f}%", 100.0 * row.fraction);
  return row;
}

// An offer with made-up contents for the scenes. Its three notes fill the card's limit, and its
// size reads "98 MB download".
tu::UpdateOffer sample_release_notes() {
  tu::UpdateOffer offer;
  offer.version = "0.7.4";
  offer.url = tu::UpdateEndpoint::defaults().download_prefix + "Tembrix-0.7.4.dmg";
  offer.sha256 = std::string(64, '0');
  offer.notes = {"Tembrix tells you when a new version is out and installs it for you.",
                 "Duplicate Track copies every plugin, send and automation lane.",
                 "The waveform draws while you record."};
  offer.notes_url = changelog_address();
  offer.size = 98100000;
  offer.kind = tu::InstallKind::DiskImage;
  return offer;
}

// Brings the update state to the scene named, each step building on the one before: create the
// state, apply an offer, begin a download, finish it. Names that do not start with "update" change
// nothing.
void apply_update_fixture(std::string_view scene) {
  if (!scene.starts_with("update")) return;
  (void)tu::create_update_state(tu::Prefs{}, true, analytics::build_version());
  const tu::UpdateOffer offer = sample_release_notes();
  (void)tu::apply_check_outcome(tu::CheckOutcome{tu::outcome::Offer{offer}}, true, "0.7.0");
  // The plain scene stops at the offer; the others go on into a download.
  if (scene == "update") return;
  tu::DownloadProgress progress;
  // "update-progress" stands at 41.3 of 98.1 MB and every other scene at the full size. Both
  // values are set before the download is handed over.
  progress.done->store(scene == "update-progress" ? 41300000 : 98100000);
  progress.verifying->store(scene == "update-checking");
  (void)tu::begin_download(offer, progress);
  if (scene == "update-failed") {
    // A rejected download keeps the offer, so the card can try again.
    (void)tu::apply_download_result(tu::DownloadFailure{
        tu::FailureKind::Rejected, "The download does not match its checksum, so it was deleted."});
  } else {
    if (scene == "update-ready")
      (void)tu::apply_download_result(tu::PreparedInstall{tu::PreparedInstall::Kind::SwapBundle,
                                                          "/Applications/Tembrix.app",
                                                          "/Applications/.Tembrix-0.7.4-update.app"});
  }
}

UpdateCardState& update_card_state(app::App& app) { return app.view_states.of<UpdateCardState>(); }

void update_card_step(const views::ViewIo& io, UpdateCardState& state) {
  float& anim = state.anim;
  // One view serves the whole frame: texts, buttons and the action sent at the end all refer to
  // the same status, and the pointers taken from it stay valid until the function returns.
  const std::optional<tu::UpdateView> view = tu::update_view();
  if (!view || std::holds_alternative<tu::status::Idle>(view->status)) {
    anim = 0;  // nothing to show: gone at once
    return;
  }
  const app::TransportStatus& transport = io.snap.transport;
  // A count-in is treated as recording already.
  const bool recording = transport.recording || transport.count_in;
  const bool shown = tu::update_card_visible(transport.playing, recording).value_or(false);
  // Advanced before the return below, so a card told to hide is still drawn while it slides out
  // and is skipped only once it reaches 0.
  anim = card_anim(anim, shown, static_cast<float>(io.snap.dt));
  if (anim <= 0) return;
  // Asks for another frame only while the card is moving; at rest it needs none.
  if (anim < 1) io.sink.request_repaint();
  const bool pending = view->prefs.pending.has_value();
  const UpdateCardView texts =
      update_card_view(view->status, analytics::build_version(), update_host(), pending);
  const auto* downloading = std::get_if<tu::status::Downloading>(&view->status);

  // The content's height, measured before the card is placed.
  const float title_h = pw::paint_wrapped_text(nullptr, texts.title, theme::k_text, {0, 0}, 600, 14);
  float content = title_h;
  if (!texts.subtitle.empty()) content += 18;
  std::vector<std::vector<std::string>> note_lines;
  for (const std::string& n : texts.notes) {
    note_lines.push_back(word_lines(n, k_text_w - k_note_indent, 11, 2));
    // Each note takes its lines plus 4 below, exactly what the painting loop adds to y.
    content += 4 + 11 * 1.38f * static_cast<float>(note_lines.back().size());
  }
  std::vector<std::string> message_lines;
  if (texts.message) {
    // The message starts at 33, in line with the title, which is 15 past the margin of 18, so it
    // has 364 - 15 = 349 to wrap in.
    message_lines = word_lines(*texts.message, k_text_w - 15, 11, 4);
    content += 6 + 11 * 1.38f * static_cast<float>(message_lines.size());
  }
  // 40 more are kept for the progress bar and its figures while downloading; the other two numbers
  // are there for every status.
  const float height = content + 58 + (downloading ? 40 : 0) + 20;

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Anchored to the bottom right of the work area, 14 from the side and 34 from the bottom. A
  // taller card therefore grows upwards, and card_drop lets it rise the last 8 pixels into place.
  const ImVec2 pos(vp->WorkPos.x + vp->WorkSize.x - 14 - k_card_w,
                   vp->WorkPos.y + vp->WorkSize.y - 34 - height + card_drop(anim));
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(ImVec2(k_card_w, height));
  // The window's own padding, background and border are switched off because the card paints its
  // own. These two style vars and one colour are popped after End.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  constexpr ImGuiWindowFlags k_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse;
  std::optional<CardAction> action;
  if (ImGui::Begin("update_card", nullptr, k_flags)) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float l = pos.x, t = pos.y, r = pos.x + k_card_w, b = pos.y + height;
    // Painted back to front: the shadow, shifted by 2 and 4, then the body, then the outline.
    dl->AddRectFilled(ImVec2(l + 2, t + 4), ImVec2(r + 2, b + 4), IM_COL32(0, 0, 0, 70), 9);
    dl->AddRectFilled(ImVec2(l, t), ImVec2(r, b), IM_COL32(36, 39, 44, 255), 9);
    widgets::hairline_outline(dl, {l, t, r, b}, IM_COL32(58, 63, 70, 255), 9);
    const bool failed = std::holds_alternative<tu::status::Failed>(view->status);
    const theme::Color dot = failed ? theme::k_error : theme::k_accent;
    dl->AddCircleFilled(ImVec2(l + k_margin + 3.5f, t + 28), 3.5f, IM_COL32(dot.r, dot.g, dot.b, 255));
    // Half a title line (14 * 0.69, about 9.7) above the dot's centre at t + 28, so dot and first
    // line are level.
    float y = t + 28 - 14 * 0.69f;
    y += pw::paint_wrapped_text(dl, texts.title, theme::k_text, {l + 33, y}, 600, 14);
    if (!texts.subtitle.empty()) {
      // Placed from the card's top, not from y: 18 below the title's centre, the same 18 that y
      // then moves on.
      pw::paint_text(dl, pw::k_left_center, texts.subtitle, theme::k_text_dim, {l + 33, t + 46}, 11);
      y += 18;
    }
    y += 8;
    for (const std::vector<std::string>& lines : note_lines) {
      // 11 * 0.69 is half a line of size 11, which centres the dot on the note's first line even
      // when it wraps.
      dl->AddCircleFilled(ImVec2(l + k_margin + 5, y + 11 * 0.69f), 2, IM_COL32(110, 117, 127, 255));
      y += paint_lines(dl, lines, l + k_margin + k_note_indent, y, 11) + 4;
    }
    // With no message there are no lines, so nothing is painted and y stays put.
    y += paint_lines(dl, message_lines, l + 33, y, 11);
    if (downloading) {
      const ProgressRow row = progress_row(downloading->progress.done->load(), downloading->offer.size,
                                           downloading->progress.verifying->load());
      const float top = y + 6, left = l + k_margin, width = k_text_w;
      dl->AddRectFilled(ImVec2(left, top), ImVec2(left + width, top + 6), IM_COL32(18, 19, 21, 255), 3);
      // At least 6 wide, the bar's own height, so the rounded ends still have room at 0%.
      dl->AddRectFilled(ImVec2(left, top), ImVec2(left + std::max(6.0f, width * row.fraction), top + 6),
                        IM_COL32(theme::k_accent.r, theme::k_accent.g, theme::k_accent.b, 255), 3);
      pw::paint_text(dl, pw::k_left_center, row.left, theme::k_text_dim, {left, top + 20}, 11);
      pw::paint_text(dl, pw::k_right_center, row.right, theme::k_text_dim, {left + width, top + 20}, 11);
    }
    // The buttons along the bottom row: right-aligned from the right edge leftwards, links
    // from the left edge rightwards.
    ButtonRow row{l + 12, r - k_margin, b - 42};
    auto button = [&](std::string_view label, widgets::ButtonStyle style, bool at_right) {
      return card_button(row, label, style, at_right);
    };
    using S = widgets::ButtonStyle;
    if (const auto* a = std::get_if<tu::status::Available>(&view->status)) {
      // Update is asked for first and so takes the right edge, with Later to its left. On the
      // left, "What's new" comes before "Skip this version".
      if (button("Update", S::primary, true)) action = CardAction::Update;
      if (button("Later", S::secondary, true)) action = CardAction::Later;
      if (button("What's new", S::ghost, false)) action = CardAction::OpenNotes;
      if (button("Skip this version", S::ghost, false)) action = CardAction::Skip;
      (void)a;
    } else if (downloading) {
      // Cancel goes away once the download is being verified, and the card then has no buttons.
      if (!downloading->progress.verifying->load() && button("Cancel", S::secondary, true))
        action = CardAction::Cancel;
    } else if (const auto* rd = std::get_if<tu::status::Ready>(&view->status)) {
      // An install already pending needs no second request, so only Later remains.
      if (!pending && button(install_label(rd->install.kind), S::primary, true)) action = CardAction::Install;
      if (button("Later", S::secondary, true)) action = CardAction::Later;
    } else if (const auto* f = std::get_if<tu::status::Failed>(&view->status)) {
      // Trying again needs an offer to download; a failure that kept none leaves Dismiss and the
      // download page.
      if (f->offer && button("Try Again", S::primary, true)) action = CardAction::Update;
      if (button("Dismiss", S::secondary, true)) action = CardAction::Dismiss;
      if (button("Download page", S::ghost, false)) action = CardAction::DownloadPage;
    }
  }
  // ImGui wants End after every Begin, even one that returned false, so it stands outside the if;
  // the pops then undo the pushes above.
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  // Sent only after the window and its styles are closed, so handling the click cannot disturb the
  // drawing.
  if (action) io.requests.update_card_action(*action, *view);
}

}  // namespace app::cloud_ui
