#pragma once
// The texts of a choice row's values, for panels that show a choice by name: the row's own
// choice names, else the names its help text numbers ("0 major, 1 minor, …" or "0 live: …
// 1 mix: …"), else note names for a 0..11 root-note row. Pure; any thread.

#include <string>
#include <vector>

namespace dsp {
struct ParamSpec;
}

namespace app::inspector::panels {

// One text per value from the row's minimum to its maximum (underscores read as spaces), or
// nothing when the row does not name all of them.
std::vector<std::string> choice_texts(const dsp::ParamSpec& row);

}  // namespace app::inspector::panels
