#pragma once
// The first key that an object of a JSON text repeats, found from the reader's events while it
// reads, for the readers that refuse a repeated key in some objects and keep the last value in
// others.

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace util {

// An object or array that is open while the text is read.
struct JsonLevel {
  bool object = false;
  bool unique = false;  // an object that may not repeat a key
  std::string key;      // the last key read in it (an object's)
  std::set<std::string> keys;
  std::size_t elements = 0;  // the values begun in it so far (an array's)
};

// A repeated key and its ordinal among all the text's keys (from 0, in text order), which
// json_key_end turns into its place.
struct RepeatedKey {
  std::string key;
  std::size_t ordinal = 0;
};

class RepeatedKeyFinder {
 public:
  // Says whether an object opening inside `open` (the open levels, outermost first; none at
  // the top) may not repeat a key.
  using Rule = std::function<bool(const std::vector<JsonLevel>& open)>;

  explicit RepeatedKeyFinder(Rule unique) : unique_(std::move(unique)) {}

  // The reader's callback; it keeps every value. The finder must outlive the read.
  nlohmann::json::parser_callback_t callback() {
    return [this](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
      step(event, parsed);
      return true;
    };
  }
  // The first repeated key, once the text is read.
  const std::optional<RepeatedKey>& found() const noexcept { return found_; }

 private:
  void step(nlohmann::json::parse_event_t event, const nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
      case Event::object_start: {
        JsonLevel level;
        level.object = true;
        level.unique = unique_(open_);
        count_element();
        open_.push_back(std::move(level));
        break;
      }
      case Event::array_start:
        count_element();
        open_.emplace_back();
        break;
      case Event::value:
        count_element();
        break;
      case Event::object_end:
      case Event::array_end:
        if (!open_.empty()) open_.pop_back();
        break;
      case Event::key:
        if (!open_.empty()) {
          JsonLevel& level = open_.back();
          level.key = parsed.get<std::string>();
          if (level.unique && !level.keys.insert(level.key).second && !found_)
            found_ = RepeatedKey{level.key, keys_read_};
        }
        ++keys_read_;
        break;
      default:
        break;
    }
  }

  // One more value begun in the open array, if an array is open.
  void count_element() {
    if (!open_.empty() && !open_.back().object) ++open_.back().elements;
  }

  Rule unique_;
  std::vector<JsonLevel> open_;
  std::optional<RepeatedKey> found_;
  std::size_t keys_read_ = 0;
};

}  // namespace util
