#pragma once
// The application's studio host: the agent's words and progress go into the shared record,
// pictures and builds go to the cloud service (/v1/art, /v1/build), the panel picture is
// asked of the window through the shared record. Also the two gallery submission workers.

#include <memory>

#include "engine/cloud/stored.h"
#include "studio/host.h"
#include "studio/shared.h"

namespace studio {

class StudioHost final : public Host {
 public:
  StudioHost(cloud::Stored credentials, std::shared_ptr<StudioShared> shared, Repaint repaint);

  util::Result<nlohmann::json> build(const std::string& source, const nlohmann::json& settings) override;
  util::Result<std::vector<std::uint8_t>> make_art(const std::string& kind, const std::string& description,
                                                   const std::optional<std::string>& size,
                                                   const std::optional<std::filesystem::path>& from) override;
  util::Result<std::vector<std::uint8_t>> view_panel(const std::filesystem::path& folder,
                                                     const nlohmann::json& settings) override;
  void say(const std::string& text) override;
  void status(const std::string& text) override;

 private:
  void add_line(StudioLine line);

  cloud::Stored credentials_;
  std::shared_ptr<StudioShared> shared_;
  Repaint repaint_;
};

// Thread bodies of a submission from the screen and from an outside agent; each clears busy.
void submit_worker(cloud::Stored credentials, nlohmann::json body, std::shared_ptr<StudioShared> shared,
                   Repaint repaint);
void agent_submit_worker(Reply reply, cloud::Stored credentials, nlohmann::json body,
                         std::shared_ptr<StudioShared> shared, Repaint repaint);

}  // namespace studio
