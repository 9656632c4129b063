/*
 * Turns loosely typed JSON arguments into one equaliser band, adds it, and reads it back from the
 * plugin's parameters for the answer. The two choices are read first, since the default q depends
 * on the band type. Each reading error returns before add_band, so a refused call leaves the
 * parameters as they were.
 */
#include "engine/commands/eq_bands_arg.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/catalog/args.h"
#include "engine/dsp/eq/band.h"
#include "engine/model/plugin.h"
#include "engine/util/json_number.h"

namespace commands {

namespace {

// A choice given by its index or its name. A number is rounded (halves away from zero) and
// limited to the list; a text goes through `from_name`.
template <typename Choice>
util::Result<Choice> choice_arg(const Json& args, std::string_view key, std::string_view unknown) {
  // A missing or null key gives the default choice and no error; a value that is neither number
  // nor text fails.
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return Choice{};
  if (it->is_number()) {
    const double last = static_cast<double>(Choice::names.size() - 1);
    const double v = it->template get<double>();
    // With four names, 2.5 gives index 3 and 9 also gives 3. NaN is caught first because
    // std::clamp would pass it through and converting it to int is undefined.
    return Choice{static_cast<int>(std::isnan(v) ? 0.0 : std::clamp(std::round(v), 0.0, last))};
  }
  if (it->is_string()) {
    const auto& text = it->template get_ref<const std::string&>();
    if (auto found = Choice::from_name(text)) return *found;
    std::string names;
    for (std::string_view n : Choice::names) names += (names.empty() ? "" : ", ") + std::string(n);
    return util::fail(std::string(unknown) + " '" + text + "'. Use one of: " + names);
  }
  return util::fail("'" + std::string(key) + "' must be a name");
}

}  // namespace

CmdResult eq_bands_arg(model::Plugin& eq, const Json& args) {
  if (!args.is_object()) return util::fail("missing number 'freq'");
  auto type = choice_arg<dsp::eq::BandType>(args, "type", "unknown band type");
  if (!type) return util::fail(type.error());
  auto place = choice_arg<dsp::eq::Place>(args, "place", "unknown placement");
  if (!place) return util::fail(place.error());
  const std::optional<double> freq = arg_f64(args, "freq");
  if (!freq) return util::fail("missing number 'freq'");

  dsp::eq::BandCfg band;
  band.type = *type;
  band.place = *place;
  band.freq = *freq;
  band.gain = arg_f64(args, "gain").value_or(0.0);
  // The fallback comes from the type just read, so it has to stay after the choice.
  band.q = arg_f64(args, "q").value_or(type->default_q());
  band.slope = arg_f64(args, "slope").value_or(12.0);
  band.dyn_thresh = arg_f64(args, "dyn_thresh").value_or(-30.0);
  band.dyn_range = arg_f64(args, "dyn_range").value_or(0.0);
  auto added = dsp::eq::add_band(eq.params, band);
  if (!added) return util::fail(added.error());

  // The band as stored, so the answer shows the equaliser's snapping and clamping.
  const std::string prefix = "b" + std::to_string(*added);
  // Stored keys join the prefix and the field: band 3 keeps its frequency under "b3_freq". A key
  // that is absent becomes null in the answer.
  auto stored = [&](std::string_view field) -> std::optional<double> {
    auto it = eq.params.find(prefix + "_" + std::string(field));
    if (it == eq.params.end()) return std::nullopt;
    return it->second;
  };
  auto value = [&](std::string_view field) -> Json {
    const auto v = stored(field);
    return v ? util::finite_or_null(*v) : Json(nullptr);
  };
  auto name = [&](std::string_view field, const auto& names) -> Json {
    const auto v = stored(field);
    // Written as !(v >= 0) so that NaN is refused too; it would slip through v < 0 and reach the
    // index conversion.
    if (!v || !(*v >= 0) || *v > static_cast<double>(names.size() - 1)) return nullptr;
    return std::string(names[static_cast<std::size_t>(*v)]);
  };
  return Json{{"band", *added},
              {"prefix", prefix},
              {"plugin", eq.id},
              {"type", name("type", dsp::eq::BandType::names)},
              {"place", name("place", dsp::eq::Place::names)},
              {"freq", value("freq")},
              {"gain", value("gain")},
              {"q", value("q")},
              {"slope", value("slope")},
              {"dyn_thresh", value("dyn_thresh")},
              {"dyn_range", value("dyn_range")}};
}

}  // namespace commands
