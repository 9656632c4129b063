/*
 * Runs the assistant panel frame by frame: it settles pending state, then paints the header, the
 * settings or connect screen, the transcript and the composer. The frame's draw loads the settings
 * on its first call, takes in a finished sign-in, a new model list and a queued request, and only
 * then starts painting. A request becomes a job that gets the chat state, the stop flag and a
 * confirm callback. The chat fields used here are read and written under chat->mutex, which is
 * held for short blocks and released before any call that locks it again.
 */
#include "app/features/assistant/assistant_view.h"

#include <imgui.h>

#include <memory>
#include <utility>

#include "app/features/assistant/assistant_kit.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/layout/money.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/analytics/event.h"
#include "engine/assistant/connection.h"
#include "engine/assistant/request.h"
#include "engine/assistant/snapshot.h"
#include "engine/assistant/tools.h"
#include "engine/assistant/vela.h"
#include "engine/cloud/prices.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/speech/talk_settings.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/selection.h"

namespace app::assistant {

namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using panels::Vec2;

}  // namespace

// Saving comes second, so that what is stored is the signed-out state.
void AssistantUi::sign_out_now(const Services& services) {
  ::assistant::sign_out(settings, *chat);
  save_all(*this, services);
}

// Called on every frame; the flag is set before the work, so only the first call does anything. A
// user settings file wins over the host, and with neither the settings keep the values they
// already had.
void AssistantUi::load(const Services& services) {
  if (loaded) return;
  loaded = true;
  if (services.user_settings_file)
    settings = ::assistant::start_up(::assistant::read_stored_settings_file(*services.user_settings_file),
                                     services.keychain_allowed, services.profile);
  else if (services.host != nullptr)
    settings = ::assistant::load_settings(*services.host, services.keychain_allowed, services.profile);
  if (!settings.profile_names.empty()) form.profile = settings.form_profile;
  voice = speech::talk_settings_from_json(settings.settings.talk);
  {
    // The month's spend so far shows from the first frame, before any check or request.
    const double month = ::cloud::spent_this_month_usd();
    // The sum is worked out before the lock is taken, and the block ends the lock before the model
    // check is handed the same chat.
    std::lock_guard lock(chat->mutex);
    chat->month_spent_usd = month;
  }
  (void)::assistant::start_model_check(settings.connection, settings.settings.config, chat,
                                       repaint_of(services));
}

// Does nothing for blank text, without a connection or engine, or while a request is running.
// Otherwise it adds the user's row, picks a route, describes the project as text and starts the
// job.
void AssistantUi::send_request(const views::Snapshot& snapshot, const Services& services,
                               const std::string& words) {
  const std::string text = trimmed(words);
  // A scripted run sends too: it has a connection only with --assistant-profile.
  if (text.empty() || !settings.connection || !services.engine) return;
  const auto& st = settings.settings;
  ::assistant::Route route = ::assistant::Route::conversation;
  {
    // One lock covers the busy check, the route choice, which reads chat->vela, and the new rows,
    // so the chat can't change between them.
    std::lock_guard lock(chat->mutex);
    if (chat->busy) return;
    route = ::assistant::choose_route(settings.advanced, st.config.mode, st.custom_model,
                                      ::assistant::own_credentials(*settings.connection), text, chat->vela);
    ::assistant::ChatRow user;
    user.kind = ::assistant::ChatRow::Kind::user;
    user.text = text;
    chat->rows.push_back(std::move(user));
    // On this route the user's row is followed by an error notice and no job starts, though the
    // attempt is still counted as a use below.
    if (route == ::assistant::Route::own_key_notice) {
      ::assistant::ChatRow notice;
      notice.kind = ::assistant::ChatRow::Kind::notice;
      notice.error = true;
      notice.text = ::assistant::k_vela_own_key_notice;
      chat->rows.push_back(std::move(notice));
    }
  }
  count_use(analytics::FeatureKind::AssistantRequest);
  if (route == ::assistant::Route::own_key_notice) return;
  ::assistant::RequestConfig rc =
      ::assistant::request_config(st.config, st.custom_model, st.available_models, text);
  // This route still goes through start_conversation, but with a fixed effort, no fallback models
  // and its own label. The changes are made to the local rc, so the stored settings keep the
  // user's choice.
  if (route == ::assistant::Route::conversation_vela) {
    rc.config.effort = "medium";
    rc.fallbacks.clear();
    rc.mode_label = "VELA 1";
    rc.config.vela = true;
  }
  ::assistant::describe::Selection sel;
  sel.track = snapshot.selection.selected_track;
  sel.clip = snapshot.selection.selected_clip;
  if (snapshot.selection.selected_device)
    sel.device = {{snapshot.selection.selected_device->track, snapshot.selection.selected_device->device}};
  const std::string snap =
      ::assistant::describe::project_snapshot(snapshot.project, sel, snapshot.transport.playing,
                                              snapshot.transport.recording, snapshot.transport.position);
  const bool vela = route == ::assistant::Route::vela;
  (void)::assistant::begin_request(*chat, snap, text, vela ? "VELA 1" : rc.mode_label, vela,
                                   services.engine->undo_depth());
  // Clears a stop left over from an earlier request. It has to happen before the job starts, or
  // the confirm callback would find the flag set and answer no at once.
  stop->store(false, std::memory_order_release);
  // Built by the first request that gets this far and reused by later ones.
  static const std::shared_ptr<const nlohmann::json> tools =
      ::assistant::tools_from_specs(*services.engine->services().commands);
  ::assistant::RequestJob r;
  r.config = rc.config;
  r.fallbacks = rc.fallbacks;
  r.request_text = text;
  r.credentials = *settings.connection;
  r.engine = services.engine;
  r.state = chat;
  r.stop = stop;
  r.tools = tools;
  r.repaint = services.repaint;
  // Blocks the calling thread until there is an answer or a stop. It captures the slot, the flag
  // and the repaint function by copy and not the panel itself. Repaint is called with the slot's
  // mutex held, so it must not lock that mutex itself. The wait tests its condition only when
  // woken, so whoever sets stop must also notify slot->changed.
  r.confirm = [slot = confirm, stop = stop, repaint = services.repaint](const ::assistant::ConfirmAsk& ask) {
    std::unique_lock lock(slot->mutex);
    slot->ask = ask;
    // An answer left from an earlier question must not settle this one.
    slot->answer.reset();
    if (repaint) repaint();
    // Stop answers no, so a stopped request never hangs on a question.
    slot->changed.wait(lock,
                       [&] { return slot->answer.has_value() || stop->load(std::memory_order_acquire); });
    // An answer that is present counts even if stop was set too; with stop alone the result is
    // false.
    const bool yes = slot->answer.value_or(false);
    slot->ask.reset();
    slot->answer.reset();
    return yes;
  };
  if (vela)
    ::assistant::start_vela(std::move(r), text);
  else
    ::assistant::start_conversation(std::move(r));
}

void AssistantUi::draw(const views::Snapshot& snapshot, views::CommandSink& sink, const Services& services,
                       const views::Area& area) {
  load(services);
  // A finished sign-in becomes the connection here, on the main thread.
  if (::assistant::finish_account_sign_in(settings, sign_in_code, *chat)) save_all(*this, services);
  // Set by either step below, so that the settings are saved once, after the lock is released.
  bool checked = false;
  {
    std::lock_guard lock(chat->mutex);
    // Only a list that differs is taken over, which keeps the save from running on every frame.
    if (chat->available_models && chat->available_models != settings.settings.available_models) {
      settings.settings.available_models = chat->available_models;
      checked = true;
    }
    // A list that names none of the models this program knows tells nothing about them: it is
    // dropped, and every model is offered until the next check.
    if (settings.settings.available_models &&
        !::cloud::names_a_priced_model(*settings.settings.available_models)) {
      // Both copies are cleared. If the chat kept its list, the next frame would take it over,
      // drop it and save again, and so on each frame.
      settings.settings.available_models.reset();
      chat->available_models.reset();
      checked = true;
    }
  }
  // A model check's answer is kept with the settings.
  if (checked) save_all(*this, services);
  // A request from elsewhere, as the composer would send it.
  if (queued_request) {
    const std::string text = trimmed(*queued_request);
    // Emptied before anything is decided, so a queued request is handled once, even when it ends
    // up dropped.
    queued_request.reset();
    bool running = false;
    {
      std::lock_guard lock(chat->mutex);
      // Copied out so the lock is released before send_request, which locks the same mutex.
      running = chat->busy;
    }
    if (text.empty() || running) {
      // A running request keeps the panel; the text is dropped as the composer's would be.
    } else if (!connected()) {
      // The text goes into the composer, so the user can send it after connecting.
      composer = text;
      open_settings = settings.advanced;
      sink.show_status(settings.advanced
                           ? "Connect the assistant first (Assistant \u2192 Settings)."
                           : "Sign in to your Tembrix account first, right in the assistant panel.",
                       true);
    } else {
      open_settings = false;
      send_request(snapshot, services, text);
    }
  }
  const Rect P = area.rect;
  ImDrawList* p = area.painter;
  fill(p, P, theme::k_panel);
  const float edge = widgets::hairline_at(P.left);
  p->AddLine(ImVec2(edge, P.top), ImVec2(edge, P.bottom), theme::packed(theme::k_line));

  // Header: the title, whether it is connected, New and Settings.
  const float hy = P.top + k_header * 0.5f;
  fill(p, {P.left, P.top, P.right, P.top + k_header}, theme::k_bar);
  const float header_line = widgets::hairline_at(P.top + k_header);
  p->AddLine(ImVec2(P.left, header_line), ImVec2(P.right, header_line), theme::packed(theme::k_line));
  // What the assistant is doing, read once for the header.
  bool busy = false;
  // A copy, because the state text below may be a view into it and is painted after the lock is
  // gone.
  std::string stage;
  double month = 0;
  {
    std::lock_guard lock(chat->mutex);
    busy = chat->busy;
    stage = chat->status;
    month = chat->month_spent_usd;
  }
  const Rect title =
      pw::paint_text(p, pw::k_left_center, "Assistant", theme::k_text, {P.left + 14, hy}, 13.5f);
  const std::string_view state = assistant_state_text(busy, stage, connected(), settings.advanced);
  // Busy takes precedence over connected in the colour, as it does in the text.
  p->AddCircleFilled(ImVec2(title.right + 12, hy + 0.5f), 3,
                     theme::packed(busy          ? k_accent
                                   : connected() ? k_success
                                                 : k_faint));
  const Rect said =
      pw::paint_text(p, pw::k_left_center, state, theme::k_text_dim, {title.right + 20, hy + 0.5f}, 11);
  if (widgets::chip("asst_settings", {P.right - 66, hy - 10, P.right - 8, hy + 10}, "Settings", open_settings,
                    k_accent)
          .clicked)
    open_settings = !open_settings;
  // The month's spend, with the user's own access only (an account's spend is the account's).
  if (settings.advanced && settings.connection && ::assistant::own_credentials(*settings.connection) &&
      month > 0) {
    // The text ends 6 units left of the New chip. In a panel from 0 to 300, mx is 184; a spend 50
    // wide starts at 134 and is painted only if the status text ends at 126 or before.
    const float mx = P.right - 116;
    const std::string spend = "~" + layout::format_dollars(month) + " mo";
    // Left out where a narrow panel would put it over the status text.
    if (mx - pw::text_width(spend, 10) >= said.right + 8) {
      pw::paint_text(p, pw::k_right_center, spend, k_faint, {mx, hy}, 10);
      widgets::hover_text(widgets::sense("asst_month", {mx - 70, P.top, mx, P.top + k_header}),
                          "Estimated assistant spend this month, at list prices");
    }
  }
  const widgets::Response fresh =
      widgets::chip("asst_new", {P.right - 110, hy - 10, P.right - 70, hy + 10}, "New", false, k_accent);
  widgets::hover_text(fresh, "Start a new conversation");
  // A click while a request runs is ignored, so the conversation isn't replaced under it.
  if (fresh.clicked && !busy) ::assistant::start_new_conversation(*chat);

  // The composer keeps the bottom; above it the settings page in its scroll area, the connect
  // screen or neither, and the transcript in what is left.
  const Rect body{P.left + 1, P.top + k_header + 1, P.right, P.bottom};
  if (connected()) {
    conversation(p, body, P.height(), snapshot, sink, services, busy);
    return;
  }
  // Laid out from the bottom up: the composer's top edge limits everything above it.
  const float composer_top = offline_composer(p, body, snapshot, services);
  const Rect above{body.left, body.top, body.right, composer_top};
  if (open_settings) {
    // The returned bottom edge is where the transcript begins, so a taller settings page leaves it
    // less room.
    const float bottom = settings_scroll(p, above, P.height(), services);
    chat_list(p, {body.left, bottom + 1, body.right, composer_top - 4}, body.left + k_margin,
              body.width() - 2 * k_margin, snapshot, sink);
  } else {
    // The connect screen, then the conversation in what is left above the composer.
    const float bottom = connect_block(p, above, services);
    chat_list(p, {body.left, bottom, body.right, composer_top - 4}, body.left + k_margin,
              body.width() - 2 * k_margin, snapshot, sink);
  }
}

// With an area under 2 units either way the whole frame is skipped, including loading and any
// queued request, which waits until the panel has room.
void AssistantPanelView::draw(const views::ViewIo& io, const views::Area& area) {
  if (area.rect.width() < 2 || area.rect.height() < 2) return;
  record_.draw(io.snap, io.sink, io.requests.assistant_services(), area);
}

// While busy the result is a view into the caller's stage string, which must outlive it; the other
// results are literals. An empty stage while busy gives empty text, not "Ready".
std::string_view assistant_state_text(bool busy, std::string_view stage, bool connected, bool own_access) {
  if (busy) return stage;
  if (connected) return "Ready";
  return own_access ? "Not connected" : "Not signed in";
}

AssistantPanelView& assistant_panel(views::ViewTable& table) {
  return table.find_or_make<AssistantPanelView>(views::Slot::assistant);
}

}  // namespace app::assistant
