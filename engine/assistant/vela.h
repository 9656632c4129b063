#pragma once
// The VELA mixing engineer: the cloud service decides, the program carries out. The project's
// state goes to the service one step at a time, what it says is shown, the commands it asks
// for run as engine commands (only those of the catalogue, files outside the project only
// after the user confirms, each its own undo step), and their results go back with
// the next step, for at most four steps. Writes the same chat state as the conversation loop.

#include <string>
#include <vector>

namespace assistant {

struct RequestJob;

inline constexpr unsigned k_vela_steps = 4;

// Runs the route on the calling thread; gives the texts the service said. Needs the account.
std::vector<std::string> vela_request(RequestJob& request, const std::string& text);
// The same on a detached thread named "tembrix-mix1".
void start_vela(RequestJob request, std::string text);

}  // namespace assistant
