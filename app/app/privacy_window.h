#pragma once
// The usage-sharing question of the first run ("privacy_ask") and the Privacy dialog
// ("privacy"), hosted by the frame loop: the question first while it is due; the dialog once
// asked for. Answers are saved to settings.json at once. Main thread.

namespace app::app {

struct App;

void privacy_step(App& app);

}  // namespace app::app
