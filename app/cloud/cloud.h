#pragma once
// The cloud panel as this build has it: there is no cloud service, so the panel says so and
// where the projects are kept instead, and every cloud action answers that nothing was uploaded.
// Nothing is ever sent anywhere. The open request is process-wide (one mutex): links and other
// threads may set it; the frame loop takes it.

#include <string>
#include <string_view>

#include "app/views/view_context.h"

namespace library {
class Host;
}

namespace app::cloud {

// Whether a link asks for the cloud panel: after trimming white space and one trailing slash,
// "tembrix://cloud" in any ASCII case.
bool is_cloud_link(std::string_view url);
// Asks for the cloud dialog; the frame loop shows it in its next frame.
void request_open_cloud();
bool cloud_open();
// Closes the panel.
void reset_panel();
// No cloud job ever runs in this build.
bool is_busy();
// The status line's answer to a cloud action ("Back Up to Cloud", "Share a Mix").
std::string unavailable_text(std::string_view action);

// Frame step: takes the open request and shows the dialog "cloud_modal" while open, naming the
// first library folder of `host`'s settings; a folder that cannot be shown is reported
// through the sink's status line.
void cloud_step(views::CommandSink& sink, library::Host& host);

}  // namespace app::cloud
