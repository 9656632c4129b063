#pragma once
// The cloud panel's screenshot fixtures: sample projects, versions, share links and panel
// situations, so every screen can be shown without an account or a network. Nothing is sent
// and nothing is written.

#include <string_view>

namespace app::cloud_ui {
struct CloudStore;
}

namespace app::capture {

// With a cloud fixture word ("cloud" or "cloud-<variant>") fills the cloud panel's state of
// `store`, made clean at start-up, with that fixture's samples; any other word leaves it as it is.
void fill_cloud_fixture(cloud_ui::CloudStore& store, std::string_view select);
bool is_cloud_fixture_word(std::string_view select);

}  // namespace app::capture
