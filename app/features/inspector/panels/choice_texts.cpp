#include "app/features/inspector/panels/choice_texts.h"

#include <cctype>
#include <cmath>
#include <string_view>

#include "engine/dsp/param_spec.h"
#include "engine/theory/key_name.h"

namespace app::inspector::panels {
namespace {

std::string spaced(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

// The name after the number `n` in a numbered help text: the number stands at the start or
// after a space, comma or parenthesis and is followed by one space; the name runs to the next
// comma, colon, full stop, parenthesis or " <n + 1> ".
std::string numbered_name(std::string_view help, int n) {
  const std::string number = std::to_string(n) + " ";
  for (std::size_t at = help.find(number); at != std::string_view::npos; at = help.find(number, at + 1)) {
    if (at > 0 && help[at - 1] != ' ' && help[at - 1] != ',' && help[at - 1] != '(') continue;
    std::string_view rest = help.substr(at + number.size());
    std::size_t end = rest.find_first_of(",:.()");
    const std::size_t next = rest.find(" " + std::to_string(n + 1) + " ");
    if (next != std::string_view::npos && next < end) end = next;
    std::string_view name = rest.substr(0, end);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty() && std::isalpha(static_cast<unsigned char>(name.front()))) return spaced(name);
  }
  return {};
}

}  // namespace

std::vector<std::string> choice_texts(const dsp::ParamSpec& row) {
  const double count = std::floor(row.max) - std::ceil(row.min) + 1;
  if (count < 1 || count > 64) return {};
  const std::size_t n = static_cast<std::size_t>(count);
  std::vector<std::string> out;
  if (row.choices.size() == n) {
    for (std::string_view c : row.choices) out.push_back(spaced(c));
    return out;
  }
  const int lo = static_cast<int>(std::ceil(row.min));
  for (std::size_t i = 0; i < n; ++i) {
    std::string name = numbered_name(row.help, lo + static_cast<int>(i));
    if (name.empty()) break;
    out.push_back(std::move(name));
  }
  if (out.size() == n) return out;
  if (lo == 0 && n == 12 && row.help.find("C=0") != std::string_view::npos)
    return {theory::k_sharp_names.begin(), theory::k_sharp_names.end()};
  return {};
}

}  // namespace app::inspector::panels
