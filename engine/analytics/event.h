#pragma once
// The catalogue of usage events: what the application records, the name each is sent under,
// its properties, and the envelope, the batch entry one event becomes in the queue. Events
// carry words and buckets only: a free text passes only when it is one of a listed set of
// words. JSON objects here keep their members in byte order of their keys. Pure except that
// the envelope reads the process-wide context; any thread.

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "engine/analytics_insight/context.h"
#include "engine/analytics_insight/crash_info.h"

namespace analytics {

enum class Via : std::uint8_t { Ui, Assistant, Agent };
enum class ExportKind : std::uint8_t { Wav, Flac, Mp3 };
enum class DeviceSource : std::uint8_t { Builtin, Hosted, Community };
enum class TurnResult : std::uint8_t { Done, Error };
enum class SoundKind : std::uint8_t {
  Instrument,
  Preset,
  Kit,
  Pattern,
  Effect,
  EffectPreset,
  Chain,
  Audio,
  Other
};

ExportKind export_kind_from_format(std::string_view format);
SoundKind sound_kind_from_name(std::string_view name);

// A Tide preset category word ("bass", "lead", ..., "user" or "other"); holds no copy of the name.
struct TideCategory {
  std::string_view word;
  static TideCategory from_name(std::string_view name, bool user);
  bool operator==(const TideCategory&) const = default;
};

// A Plugin Studio tool word ("guide", "write_plugin", ..., or "other").
struct StudioTool {
  std::string_view word;
  static StudioTool from_command(std::string_view command);
  bool operator==(const StudioTool&) const = default;
};

// A cleaned version number such as "1.4.2", or "unknown".
struct VersionTag {
  std::string text;
  static VersionTag make(std::string_view version);
  bool operator==(const VersionTag&) const = default;
};

enum class FeatureKind : std::uint8_t {
  AssistantRequest,
  TalkUsed,
  Export,
  Stems,
  DeliveryTargets,
  VocalTuneAdded,
  TidePresetLoaded,
  AutomationWritten,
  CompAuto,
  TempoConform,
  ReferenceMatch,
  SoundBrowserAdd,
  RecordNow,
  PluginPickerUsed,
  Record,
  ImportAudio,
  AddInstrument,
  AddEffect,
  OpenMixer,
  OpenPianoRoll,
  SaveProject,
  Undo,
  StudioOpened,
  StudioRequest,
  StudioTurnEnded,
  StudioSubmit,
  StudioAgentTool,
  AgentConnected,
  SignInStarted,
  SignInDone,
  CloudOpened,
  CloudBackup,
  CloudRestore,
  CloudShare
};

// The feature of a "feature_used" event with its detail where it has one (the export kind of
// Export, the category of TidePresetLoaded, and so on); the detail of a feature without one is
// left empty.
struct Feature {
  FeatureKind kind = FeatureKind::Undo;
  std::variant<std::monostate, ExportKind, TideCategory, SoundKind, DeviceSource,
               analytics::insight::InstrumentKind, TurnResult, StudioTool>
      detail;
  bool operator==(const Feature&) const = default;
};
std::string_view feature_word(FeatureKind kind);

enum class UpdateStage : std::uint8_t { Check, Download, Verify, Install };

namespace update_kind {
struct Available {
  VersionTag from, to;
};
struct Clicked {};
struct Skipped {};
struct Installed {
  VersionTag from, to;
};
struct Failed {
  UpdateStage stage;
};
}  // namespace update_kind
using UpdateKind = std::variant<update_kind::Available, update_kind::Clicked, update_kind::Skipped,
                                update_kind::Installed, update_kind::Failed>;

namespace events {
struct AppLaunched {};
struct AppQuit {
  std::uint64_t session_minutes = 0;
};
struct ProjectCreated {
  std::uint64_t tracks = 0;
};
struct ProjectOpened {
  std::uint64_t tracks = 0;
};
struct FeatureUsed {
  Feature feature;
  Via via = Via::Ui;
};
struct Crash {
  analytics::insight::CrashInfo info;
};
struct DailyActive {};
struct Update {
  UpdateKind kind;
};
struct FirstRun {};
struct AudioDevice {
  analytics::insight::AudioDevice device;
};
struct FirstSound {
  double seconds = 0;  // since launch
};
struct OnboardingStep {
  std::string step;
};
struct BeatStarted {
  std::string kit;
};
struct ErrorShown {
  std::string kind;
};
struct SessionEnd {
  analytics::insight::SessionSummary summary;
};
struct HeardFrom {
  std::string answer;
};
}  // namespace events

class Event {
 public:
  using Kind =
      std::variant<events::AppLaunched, events::AppQuit, events::ProjectCreated, events::ProjectOpened,
                   events::FeatureUsed, events::Crash, events::DailyActive, events::Update, events::FirstRun,
                   events::AudioDevice, events::FirstSound, events::OnboardingStep, events::BeatStarted,
                   events::ErrorShown, events::SessionEnd, events::HeardFrom>;
  template <class K>
  Event(K kind) : kind_(std::move(kind)) {}

  const Kind& kind() const { return kind_; }
  // The name sent: "app_launched", "feature_used", "update_available", ...
  std::string name() const;
  // The event's own properties.
  nlohmann::json props() const;

 private:
  Kind kind_;
};

// The batch entry: "distinct_id", "event", "properties" (the event's own, the common ones and
// the system context), "timestamp".
nlohmann::json envelope(const Event& event, std::string_view install_id, std::string_view version,
                        std::chrono::system_clock::time_point when);
// The common properties every event carries (the context included), for `envelope` and for
// the crash hook's prepared line.
void add_common_props(nlohmann::json& props, std::string_view install_id, std::string_view version);

// "2024-03-05T07:08:09.042Z"; milliseconds truncated.
std::string iso8601(std::chrono::system_clock::time_point when);
// The core of iso8601 for the crash hook: seconds and nanoseconds since 1970 into 25 bytes.
std::size_t iso8601_into(std::int64_t seconds, std::int64_t nanoseconds, char* out, std::size_t cap) noexcept;

}  // namespace analytics
