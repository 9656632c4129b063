// The cloud panel drawn without a display over the application object and a scripted cloud
// service on 127.0.0.1: signing in with an e-mailed code (a wrong code keeps the session, a
// right one makes the account and lists the cloud), signing out from the account row, and Done
// closing the panel.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <thread>

#include "app/app/app.h"
#include "app/app/cloud/cloud.h"
#include "app/app/view_sink.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/cloud/cloud_panel.h"
#include "app/features/cloud/cloud_state.h"
#include "app/features/cloud/sign_in_form.h"
#include "app/kit/cloud/hover_tooltip.h"
#include "app/kit/shortcuts/shortcut_tooltip.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"
#include "tests/engine/cloud/cloud_fixture.h"

namespace {

namespace cl = app::cloud_ui;
using nlohmann::json;

struct CloudPanelView : cloud_test::CloudFixture {
  test_app::HeadlessUi ui{1400, 900};

  void frame(app::app::App& app, app::shell::RawInput in = {}) {
    ui.frame(in, [&](const app::views::Area&) { cl::cloud_step(app); });
  }
  // Sweeps the panel's window until the button `id` is hovered, then clicks it.
  void press(app::app::App& app, const char* id) {
    click(app, std::string("btn") + id);  // the kit's buttons prefix their ids
  }
  // The same for the item of toolkit id `id`.
  void click(app::app::App& app, const std::string& id) {
    for (int i = 0; i < 3; ++i) frame(app);
    ImGuiWindow* w = ImGui::FindWindowByName("cloud_modal");
    ASSERT_NE(w, nullptr);
    const ImGuiID want = w->GetID(id.c_str());
    const ImRect r = w->Rect();
    for (float y = r.Min.y + 2; y < r.Max.y; y += 6)
      for (float x = r.Min.x + 4; x < r.Max.x; x += 10) {
        bool hit = false;
        ui.frame({{test_app::move(x, y)}}, [&](const app::views::Area&) {
          cl::cloud_step(app);
          hit = ImGui::GetCurrentContext()->HoveredId == want;
        });
        if (!hit) continue;
        frame(app, {{test_app::down(x, y)}});
        frame(app, {{test_app::up(x, y)}});
        return;
      }
    ADD_FAILURE() << "no item " << id;
  }
  template <class F>
  bool until(app::app::App& app, F done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      frame(app);
    }
    return done();
  }
};

TEST(SignInRules, EmailAndCode) {
  EXPECT_FALSE(cl::email_valid("sam.example"));
  EXPECT_FALSE(cl::email_valid("sam@example"));
  EXPECT_TRUE(cl::email_valid("@."));
  EXPECT_TRUE(cl::email_valid(".@"));
  EXPECT_FALSE(cl::code_complete("  12345 "));
  EXPECT_TRUE(cl::code_complete("123456"));
}

TEST_F(CloudPanelView, SignsInWithTheEmailedCodeThenListsTheCloud) {
  fake.post("/auth/start", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"session":"s-1"})", "application/json");
  });
  fake.post("/auth/verify", [](const httplib::Request& req, httplib::Response& res) {
    if (json::parse(req.body)["code"] != "424242") {
      res.status = 401;
      res.set_content(R"({"message":"That code is not right."})", "application/json");
      return;
    }
    res.set_content(R"({"refresh_token":"r-1","access_token":"a-1","expires_in":3600})", "application/json");
  });
  fake.get("/v1/cloud", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"projects":[{"id":"song-0001","name":"Song"}],"links":[],"cap_bytes":10})",
                    "application/json");
  });
  test_app::RecordedApp a;
  cl::CloudStore& store = cl::store_of(*a.app);
  cl::init_cloud_state(store, false);  // a real run's state: jobs start
  cl::request_open_cloud(store);
  auto& view = app::assistant::assistant_panel(a.app->view_table).record();
  frame(*a.app);
  ASSERT_TRUE(view.loaded);
  ASSERT_FALSE(view.settings.connection.has_value());
  view.sign_in_email = "  Sam@Example.com ";
  press(*a.app, "cloud_request_code");
  ASSERT_TRUE(until(*a.app, [&] {
    std::lock_guard lock(view.chat->mutex);
    return view.chat->sign_in_session.has_value();
  }));
  EXPECT_EQ(json::parse(fake.seen("/auth/start").at(0).body)["email"], "Sam@Example.com");
  view.sign_in_code = "111111";
  press(*a.app, "cloud_sign_in");
  ASSERT_TRUE(until(*a.app, [&] {
    std::lock_guard lock(view.chat->mutex);
    return view.chat->sign_in_message.has_value();
  }));
  {
    std::lock_guard lock(view.chat->mutex);
    EXPECT_EQ(view.chat->sign_in_message, "That code is not right.");
    EXPECT_TRUE(view.chat->sign_in_session.has_value());  // the user can try again
  }
  view.sign_in_code = "424242";
  press(*a.app, "cloud_sign_in");
  ASSERT_TRUE(until(*a.app, [&] { return view.settings.connection.has_value(); }));
  EXPECT_EQ(std::get<::cloud::Credits>(*view.settings.connection).email, "sam@example.com");
  // Signed in, the panel lists the cloud with the account's token.
  ASSERT_TRUE(until(*a.app, [&] {
    bool listed = false;
    cl::with_state(store, [&](cl::CloudState& s) { listed = s.listing.has_value(); });
    return listed;
  }));
  EXPECT_EQ(fake.seen("/v1/cloud").at(0).header("Authorization"), "Bearer a-1");
  // Signing out beside the account forgets it and its cloud; the panel asks for a sign-in again.
  press(*a.app, "cloud_sign_out");
  EXPECT_FALSE(view.settings.connection.has_value());
  cl::with_state(store, [&](cl::CloudState& s) {
    EXPECT_FALSE(s.listing.has_value());
    ASSERT_TRUE(s.notice.has_value());
    EXPECT_EQ(s.notice->text, "Credentials removed from this computer's secret store.");
    EXPECT_TRUE(s.notice->calm);
  });
  frame(*a.app);
  ImGuiWindow* w = ImGui::FindWindowByName("cloud_modal");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Active);
  press(*a.app, "cloud_request_code");  // the sign-in form is back
  press(*a.app, "cloud_done");
  EXPECT_FALSE(cl::is_panel_open(store));
}

TEST_F(CloudPanelView, AClickBesideThePanelClosesItOnlyWithoutARunningJob) {
  test_app::RecordedApp a;
  cl::CloudStore& store = cl::store_of(*a.app);
  cl::init_cloud_state(store, false);
  cl::request_open_cloud(store);
  cl::with_state(store, [](cl::CloudState& s) { s.running = cl::RunningJob{"Backing up", {}}; });
  auto click_beside = [&] {
    for (int i = 0; i < 3; ++i) frame(*a.app);
    frame(*a.app, {{test_app::move(4, 4)}});
    frame(*a.app, {{test_app::down(4, 4)}});
    frame(*a.app, {{test_app::up(4, 4)}});
  };
  click_beside();
  EXPECT_TRUE(cl::is_panel_open(store));  // the backup goes on in view
  cl::with_state(store, [](cl::CloudState& s) { s.running.reset(); });
  click_beside();
  EXPECT_FALSE(cl::is_panel_open(store));
}

// The address's last letters and the Return after them in one frame: the code is asked for the
// whole address, as typed, on the cloud panel's form and on the assistant's connect screen and
// settings page.
TEST_F(CloudPanelView, ReturnTypedWithTheLastLettersSendsTheWholeAddress) {
  fake.post("/auth/start", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"session":"s-1"})", "application/json");
  });
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = 257;  // the window's key codes
  ImGui::GetIO().KeyMap[ImGuiKey_End] = 269;
  const auto key = [](app::shell::RawEvent::Kind kind, int code) {
    app::shell::RawEvent e;
    e.kind = kind;
    e.button = code;
    return app::shell::RawInput{{e}};
  };
  using Kind = app::shell::RawEvent::Kind;
  // The cloud panel, the assistant's connect screen, and its settings page while not connected.
  for (const int where : {0, 1, 2}) {
    const bool cloud = where == 0;
    SCOPED_TRACE(cloud ? "the cloud panel" : where == 1 ? "the connect screen" : "the settings page");
    test_app::RecordedApp a;
    cl::CloudStore& store = cl::store_of(*a.app);
    cl::init_cloud_state(store, false);
    auto& view = app::assistant::assistant_panel(a.app->view_table).record();
    view.open_settings = where == 2;
    const auto draw = [&](const app::views::Area& area) {
      if (cloud)
        cl::cloud_step(*a.app);
      else
        app::assistant::assistant_panel(a.app->view_table).draw(app::app::AppViewIo(*a.app).io(), area);
    };
    if (cloud) cl::request_open_cloud(store);
    ui.frame({}, draw);
    view.sign_in_email = "sam@example";  // not an address until the letters of this frame
    if (cloud) {
      click(*a.app, "##cloud_email");
    } else {
      // The cursor in the address field: a click on it, found by sweeping the pointer. The
      // settings page draws the cloud panel's form, the connect screen its own rows.
      const char* field = where == 1 ? "##asst_email" : "##cloud_email";
      bool found = false;
      for (float y = 2; y < 900 && !found; y += 6)
        for (float x = 4; x < 1400 && !found; x += 10) {
          ui.frame({{test_app::move(x, y)}}, [&](const app::views::Area& area) {
            draw(area);
            found = ImGui::GetCurrentContext()->HoveredId == ImGui::GetCurrentWindow()->GetID(field);
          });
          if (!found) continue;
          ui.frame({{test_app::down(x, y)}}, draw);
          ui.frame({{test_app::up(x, y)}}, draw);
        }
      ASSERT_TRUE(found) << "no address field";
    }
    ui.frame(key(Kind::key_down, 269), draw);  // End: the cursor after the text
    ui.frame(key(Kind::key_up, 269), draw);
    ui.frame(key(Kind::key_down, 257), [&](const app::views::Area& area) {
      for (const char c : std::string(".com")) ImGui::GetIO().AddInputCharacter(c);  // with the Return
      draw(area);
    });
    ui.frame(key(Kind::key_up, 257), draw);
    ASSERT_TRUE(until(*a.app, [&] {
      std::lock_guard lock(view.chat->mutex);
      return view.chat->sign_in_session.has_value();
    }));
    const auto sent = fake.seen("/auth/start");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(json::parse(sent.back().body)["email"], "sam@example.com");
    if (cloud) press(*a.app, "cloud_done");
  }
}

// The pop-up menus' "Sign out": drawn, it signs nobody out; clicked, it forgets the account
// and its session and says what the secret store did (nothing to remove without one).
TEST(SignOutEntry, AClickSignsOut) {
  test_app::HeadlessUi ui{600, 400};
  app::assistant::AssistantUi view;
  view.settings.connection = ::cloud::Credits{"r-1", "sam@example.com"};
  view.settings.keychain_in_use = false;
  {
    std::lock_guard lock(view.chat->mutex);
    view.chat->sign_in_session = "s-1";
  }
  const app::assistant::Services services;
  ImVec2 centre;
  bool clicked = false;
  const auto draw = [&](const app::views::Area&) {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    clicked = app::assistant::sign_out_entry(view, services) || clicked;
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    centre = ImVec2((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
  };
  for (int i = 0; i < 2; ++i) ui.frame({}, draw);
  ui.frame({{test_app::move(centre.x, centre.y)}}, draw);
  EXPECT_FALSE(clicked);
  EXPECT_TRUE(view.settings.connection.has_value());
  ui.frame({{test_app::down(centre.x, centre.y)}}, draw);
  ui.frame({{test_app::up(centre.x, centre.y)}}, draw);
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(view.settings.connection.has_value());
  std::lock_guard lock(view.chat->mutex);
  EXPECT_FALSE(view.chat->sign_in_session.has_value());
  EXPECT_EQ(view.chat->connection_message, "Credentials removed from this computer's secret store.");
  EXPECT_TRUE(view.chat->connection_ok);
}

TEST(HoverTooltip, WrapsTheExplanationAtItsColumnOrTheWiderTitleRow) {
  test_app::HeadlessUi ui{900, 600};
  // The body's size for a title, keys and explanation, and the spacing seen after it.
  const auto measure = [&](std::string title, std::vector<std::string> keys, std::string explanation) {
    ImVec2 size, spacing_after;
    ui.frame({}, [&](const app::views::Area&) {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      ImGui::BeginGroup();
      app::editor::hover_tooltip_body(title, keys, explanation);
      ImGui::EndGroup();
      size = ImGui::GetItemRectSize();
      spacing_after = ImGui::GetStyle().ItemSpacing;
    });
    return std::pair{size, spacing_after};
  };
  const auto [alone, spacing] = measure("Swing", {}, "");
  EXPECT_EQ(alone.y, 18);   // the title row only
  EXPECT_NE(spacing.y, 3);  // the row spacing stays inside the body
  const auto [one, _1] =
      measure("Swing", {}, "50 is straight, 66 is a triplet feel. It delays every second step.");
  EXPECT_LE(one.x, 280);
  EXPECT_GT(one.y, 18 + 3);
  const auto [wrapped, _2] = measure(
      "Swing", {}, "word " + std::string(40, 'w') + " " + [] {
        std::string t;
        for (int i = 0; i < 40; ++i) t += "step ";
        return t;
      }());
  EXPECT_LE(wrapped.x, 280.5f);
  EXPECT_GT(wrapped.y, one.y);  // several lines
  // Under a title row wider than the column the explanation wraps at the row's width instead:
  // as wide as the row, and on fewer lines than in the 280-point column.
  const std::string wide_title(60, 'M');
  const std::vector<std::string> chord{"Ctrl", "Shift", "Z"};
  const float row_width =
      panels::widgets::text_width(wide_title, 12) + 8 + app::shortcuts::shortcut_strip_width(chord);
  ASSERT_GT(row_width, 400);
  std::string sentences;
  for (int i = 0; i < 12; ++i) sentences += "Short words fit here. ";
  const auto [narrow, _3] = measure("Swing", {}, sentences);
  const auto [wide, _5] = measure(wide_title, chord, sentences);
  EXPECT_NEAR(wide.x, row_width, 0.5f);
  EXPECT_LT(wide.y, narrow.y);
  const auto [empty_title, _4] = measure("", {}, "Only words.");
  EXPECT_GT(empty_title.y, 18);  // an empty title still gives its row
  // The key pills end at the right edge of their strip, 8 points after the title.
  const std::vector<std::string> keys{"Ctrl", "Z"};
  (void)measure("Undo", keys, "");
  const float strip_right =
      20 + panels::widgets::text_width("Undo", 12) + 8 + app::shortcuts::shortcut_strip_width(keys);
  EXPECT_GT(test_app::painted(0x2a2e33, strip_right - 1.5f, 20, strip_right + 0.5f, 38), 0u);
  EXPECT_EQ(test_app::painted(0x2a2e33, strip_right + 0.5f, 20, strip_right + 40, 38), 0u);
}

// The right column's rows stand 2 points under their header on top of the column's 6-point
// item spacing, counted once: the shared mixes under their 26-point header, the versions of a
// selected project under their 22-point one.
TEST(CloudRightColumn, RowsStandTwoPointsUnderTheirHeader) {
  test_app::HeadlessUi ui{900, 600};
  cl::CloudState s;
  s.listing = cl::Listing{};
  s.listing->projects.push_back({"proj-0001", "Rain", 0, 0, 1, nullptr});
  s.listing->links.push_back({"l1", "https://example.com/l1", "Rain mix", {}, 0, 0, false});
  s.versions = cl::Versions{"proj-0001", {{"v1", std::nullopt, 0, 0, 1}}};
  struct Case {
    const char* what;
    std::optional<std::string> selected;
    float header, row_height;
  };
  for (const Case& c : {Case{"shared mixes", std::nullopt, 26, 78}, Case{"versions", "proj-0001", 22, 48}}) {
    s.selected_project = c.selected;
    const float top = 40;
    float left = 0, right = 0;
    ui.frame({}, [&](const app::views::Area&) {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
      left = ImGui::GetCursorScreenPos().x;  // rows after the first start at the window's left
      ImGui::SetCursorScreenPos(ImVec2(left, top));
      right = left + ImGui::GetContentRegionAvail().x;
      cl::ActionSlot slot;
      cl::shared_mixes_section({left, top, right, 560}, s, slot);
      ImGui::PopStyleVar();
    });
    const float row = top + c.header + 6 + 2;
    const auto sides =
        test_app::box_side_middles(IM_COL32(0x2c, 0x30, 0x35, 0xff), left, row, right, row + c.row_height, 5);
    ASSERT_TRUE(sides[2]) << c.what;
    EXPECT_NEAR(*sides[2], row + 0.5, 0.01) << c.what;
  }
}

// The note field holds its 200 characters itself: what is typed past them never shows, so a
// Backspace after too long a text takes the last kept character off the note.
TEST(CloudBackupSection, TheNoteFieldStopsAtTwoHundredCharacters) {
  test_app::HeadlessUi ui{900, 600};
  ImGui::GetIO().KeyMap[ImGuiKey_Backspace] = 259;  // the window's key code
  cl::CloudState s;
  s.listing = cl::Listing{};
  const std::optional<std::pair<std::string, std::string>> project{{"/tmp/Rain", "Rain"}};
  const auto draw = [&](const app::views::Area&) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    cl::ActionSlot slot;
    cl::backup_section({at.x, at.y, at.x + 400, 560}, s, project, slot);
  };
  bool found = false;
  for (float y = 2; y < 300 && !found; y += 4) {
    ui.frame({{test_app::move(60, y)}}, [&](const app::views::Area& area) {
      draw(area);
      found = ImGui::GetCurrentContext()->HoveredId == ImGui::GetCurrentWindow()->GetID("##cloud_note");
    });
    if (!found) continue;
    ui.frame({{test_app::down(60, y)}}, draw);
    ui.frame({{test_app::up(60, y)}}, draw);
  }
  ASSERT_TRUE(found) << "no note field";
  ImGui::GetIO().AddInputCharactersUTF8((std::string(199, 'a') + "\u00e9\u00e9b").c_str());
  ui.frame({}, draw);
  EXPECT_EQ(s.note, std::string(199, 'a') + "\u00e9");
  const auto key = [](app::shell::RawEvent::Kind kind) {
    app::shell::RawEvent e;
    e.kind = kind;
    e.button = 259;
    return app::shell::RawInput{{e}};
  };
  ui.frame(key(app::shell::RawEvent::Kind::key_down), draw);
  ui.frame(key(app::shell::RawEvent::Kind::key_up), draw);
  EXPECT_EQ(s.note, std::string(199, 'a'));
}

}  // namespace
