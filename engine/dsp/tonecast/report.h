#pragma once
// What a capture leaves with the rig it made: how the section was taken, what the rig was
// fitted against, how close it came and how learning went. Stored inside the rig record.
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonecast {

struct Report {
  double score = 0;
  double confidence = 0;
  std::vector<float> target_env;
  std::vector<float> result_env;
  double env_err_db = 0;
  double dyn_err_db = 0;
  double density_err_db = 0;
  double eq_only_loss = 0;
  double loss = 0;
  std::string isolation;
  std::string fitted_with;
  std::vector<std::string> limits;
  double used_seconds = 0;
  std::string source;
  double fit_seconds = 0;
  std::string engine;
  std::string learn;
  double score_parametric = 0;
  bool scored = true;
  std::string closeness;
  double score_learned = 0;
  std::uint64_t learn_steps = 0;
  double learn_seconds = 0;
  std::string learn_mode;
  double heldout_parametric = 0;
  double heldout_learned = 0;
  double squash_db = 0;

  bool operator==(const Report&) const = default;

  // Every key in field order, compact.
  std::string to_text() const;
  // None when the text does not read as a report.
  static std::optional<Report> parse(std::string_view text);
};

// The match score: round(100 * e^(-loss/9) * (0.55 + 0.45 * confidence)), confidence
// limited to 0 .. 1, computed in 32-bit floats.
double match_score(double loss, double confidence) noexcept;

}  // namespace tonecast
