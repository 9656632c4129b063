// The port driven by the curl command-line tool, as a script or an agent would drive it.

#include <stdio.h>

#include "tests/engine/control/control_fixture.h"

namespace control_test {
namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST_F(ControlPort, CurlCommandLine) {
  const std::string base = "curl -s -w ' %{http_code}' -H \"Authorization: Bearer $(cat '" +
                           control::token_path().string() +
                           "')\" http://127.0.0.1:" + std::to_string(server_->port());
  EXPECT_EQ(run(base + "/cmd -d '{\"name\":\"echo\",\"args\":{\"time\":1.5}}'"),
            R"({"ok":true,"result":{"args":{"time":1.5},"name":"echo"}} 200)");
  // The tool sends -d bodies as a form; a large one is still read whole as JSON.
  const std::filesystem::path big = settings_.root() / "big.json";
  std::ofstream(big) << R"({"name":"echo","args":")" << std::string(200'000, 'a') << R"("})";
  const std::string answer = run(base + "/cmd --data-binary @'" + big.string() + "'");
  EXPECT_EQ(answer,
            R"({"ok":true,"result":{"args":")" + std::string(200'000, 'a') + R"(","name":"echo"}} 200)")
      << answer.substr(0, 100);
  EXPECT_EQ(run(base + "/meters"),
            R"({"cpu":0.25,"master":{"peak_db":-6.5},"playing":false,"tracks":[]} 200)");
  EXPECT_EQ(run(base + "/nothing"), R"({"error":"not found","ok":false} 404)");
  EXPECT_EQ(run(base + "/meters -H 'Origin: https://example.org'"),
            R"({"error":"the control port does not accept requests from web pages","ok":false} 403)");
  EXPECT_EQ(run("curl -s -w ' %{http_code}' http://127.0.0.1:" + std::to_string(server_->port()) + "/meters"),
            R"({"error":"missing or wrong control token","ok":false} 401)");
}

}  // namespace
}  // namespace control_test
