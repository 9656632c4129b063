#pragma once
// Start-up of the cloud panel's state and the sample rows of its screenshot fixtures.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/cloud/cloud_rows.h"

namespace app::cloud {

// {"color", "clips"} of the fixture's thumbnails, the clips made by `fixture_clips`.
nlohmann::json fixture_lane(const char* colour,
                            const std::vector<std::tuple<float, float, std::uint64_t>>& clips);
// A sample project row with its four-lane thumbnail varied by `seed`.
ProjectRow fixture_project_row(std::int64_t now, std::string id, std::string name, std::int64_t age,
                               std::uint64_t mib, std::uint64_t versions, std::uint64_t seed);

// Start-up: a clean record; outside test runs the stored cloud name; with a cloud fixture word
// ("cloud" or "cloud-<variant>") the sample data of the screenshot fixtures.
void init_cloud_state(bool test_run, std::string_view select);
bool is_cloud_fixture_word(std::string_view select);

}  // namespace app::cloud
