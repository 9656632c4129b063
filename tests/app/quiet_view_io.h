/*
 * Lets a view be drawn in a test without an app behind the interfaces it talks through. Requests
 * and commands are dropped together with their reply callbacks, so a view that waits for an answer
 * keeps waiting. Reads and queries give back empty, false or null values. The only state is the
 * panel layout in QuietRequests, which outlives a single call.
 */
#pragma once
// Fakes of the view io that answer nothing and do nothing, for tests of a view that care about a
// few requests: derive and override those.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/layout/layout_rules.h"
#include "app/mixer/insert_drag.h"
#include "app/views/app_requests.h"
#include "app/views/engine_reads.h"
#include "app/views/view_context.h"

namespace test_app {

class QuietRequests : public app::views::AppRequests {
 public:
  void select_track(std::string_view) override {}
  void select_device(std::string_view, std::string_view) override {}
  void select_device_in_place(std::string_view, std::string_view) override {}
  void deselect_device() override {}
  void select_clip(std::string_view) override {}
  // Gives back a default-constructed Reply, so a test that expects an added device to become
  // selected has to override this.
  app::views::CommandSink::Reply select_added_device(std::string) override { return {}; }
  void open_picker(bool, std::string, std::optional<std::string>, const panels::Rect&) override {}
  void close_picker() override {}
  bool picker_open_for(bool, std::string_view) const override { return false; }
  bool picker_adds_effect_to(std::string_view) const override { return false; }
  void open_plugin_window(std::string_view, const model::Plugin&) override {}
  void run_action(std::string_view) override {}
  void perform(const app::menu::MenuAction&) override {}
  void show_toast(std::string) override {}
  std::optional<app::mixer::InsertClip> copied_insert() const override { return std::nullopt; }
  void layout_changed() override {}
  // Hands out the member itself, so what a view writes here is still there on its next call and a
  // test can read it from `layout`.
  app::layout::PanelState& panel_layout() override { return layout; }
  // The reply is never called, not even with a failure.
  void send_requesting(std::string_view, nlohmann::json, RequestingReply, bool) override {}

  app::layout::PanelState layout;
};

class QuietSink : public app::views::CommandSink {
 public:
  void send(std::string_view, nlohmann::json, Reply) override {}
  void send_threaded(std::string_view, nlohmann::json, Reply) override {}
  void show_status(std::string, bool) override {}
};

class QuietReads : public app::views::EngineReads {
 public:
  Tap fx_tap(std::string_view) const override { return {}; }
  std::shared_ptr<const pdc::LatencyInfo> latency() const override { return nullptr; }
  // An optional that holds an empty ExtStatuses, not nullopt: the view sees an answer with nothing
  // in it.
  std::optional<ExtStatuses> ext_statuses() const override { return ExtStatuses{}; }
};

}  // namespace test_app
