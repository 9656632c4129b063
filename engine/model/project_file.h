#pragma once
// The project document as the text of project.json and autosaves.

#include <string>
#include <string_view>

#include "engine/model/project.h"
#include "engine/util/result.h"

namespace model {

// Pretty JSON, keys in the records' order; cannot fail. Any thread.
std::string write_project(const Project& project);

// A whole text into a project; the error says what was wrong and where reading stopped.
// Nothing is kept of a text that is refused. Any thread.
util::Result<Project> read_project(std::string_view text);

}  // namespace model
