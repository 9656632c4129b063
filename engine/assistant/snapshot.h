#pragma once
// The project as the assistant's model reads it with every request: one line of compact JSON
// (tempo, meter, tracks, the selection and the playhead) that stays small however large the
// project grows. Pure: reads the project value it is given and nothing else.

#include <optional>
#include <string>
#include <utility>

namespace model {
struct Project;
}

namespace assistant::describe {

// What the user has selected, as the interface holds it.
struct Selection {
  std::optional<std::string> track;
  std::optional<std::string> clip;
  std::optional<std::pair<std::string, std::string>> device;  // target, device id
};

std::string project_snapshot(const model::Project& project, const Selection& selection, bool playing,
                             bool recording, double playhead);

// The user turn sent to the model: the snapshot in its context block, then the trimmed words.
std::string request_text(const std::string& snapshot, std::string_view words);

}  // namespace assistant::describe
