// The built program run as a child process: its command line, its --cmd and --demo jobs, and
// the headless control port stopped by SIGTERM.
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "headless/startup/options.h"
#include "tests/support/host_lines.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The start-up's lines about the plugin hosts, for a fresh settings folder.
const std::string k_host_ready = test_support::k_host_lines;

// A folder of its own per test: settings (and so the token file), library and home lie there.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "settings");
    fs::create_directories(root_ / "library");
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the program with stdout and stderr going to files.
  void start(const std::vector<std::string>& args) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      const std::size_t eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["TEMBRIX_SETTINGS_DIR"] = (root_ / "settings").string();
    env["TEMBRIX_LIBRARY_DIR"] = (root_ / "library").string();
    env["HOME"] = root_.string();
    env["XDG_CONFIG_HOME"] = (root_ / "config").string();
    env.erase("XDG_DATA_HOME");  // the token file goes to the home folder's data folder
    env["TMPDIR"] = root_.string();
    // These tests drive the run without a window; the window has its own tests.
    env["TEMBRIX_HEADLESS"] = "1";
    for (const auto& [k, v] : env_) env[k] = v;
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_text{TEMBRIX_EXE};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (root_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, (root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    ASSERT_EQ(posix_spawn(&pid_, TEMBRIX_EXE, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // Waits (at most 60 s) for the program to end; its exit status, or -1 when it did not exit.
  int wait() {
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the program did not end";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int run(const std::vector<std::string>& args) {
    start(args);
    return wait();
  }

  std::string out() const { return read_text(root_ / "stdout"); }
  std::string err() const { return read_text(root_ / "stderr"); }

  std::vector<Json> out_json() const {
    std::vector<Json> values;
    std::istringstream lines(out());
    for (std::string line; std::getline(lines, line);) values.push_back(Json::parse(line));
    return values;
  }

  // Waits (at most 60 s) until standard output holds a whole line.
  std::string first_line() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string o;
    while ((o = out()).find('\n') == std::string::npos && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return o.substr(0, o.find('\n'));
  }

  // Where a run writes the control port's token: the data folder of its home folder.
  fs::path token_file() const { return root_ / ".local" / "share" / "Tembrix" / "control-token"; }

  test_support::TempDir tmp_{"tembrix-app"};
  fs::path root_ = tmp_.path();
  std::map<std::string, std::string> env_;  // set over the inherited environment
  pid_t pid_ = -1;
};

TEST_F(Program, HelpPrintsTheUsageAndEnds) {
  const std::string usage = std::string(app::main::k_usage) + "\n";
  EXPECT_EQ(run({"-h", "--cmd", "project_get"}), 0);
  EXPECT_EQ(out(), usage);
  EXPECT_EQ(err(), "");

  EXPECT_EQ(run({"--frob", "--help", "--demo"}), 0);
  EXPECT_EQ(out(), usage);
  EXPECT_EQ(err(), "tembrix: unknown option --frob\n");
  EXPECT_FALSE(fs::exists(token_file()));
}

TEST_F(Program, UnknownOptionIsReportedAndTheRunGoesOn) {
  EXPECT_EQ(run({"--frob", "--cmd", "project_get"}), 0);
  EXPECT_EQ(err(), "tembrix: unknown option --frob\n" + k_host_ready);
  const auto values = out_json();
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0]["name"], "Untitled");
}

// A helper flag with arguments the helper cannot use: the plugin helper says so and ends;
// the scan flag without exactly its three arguments is no helper run, and the program starts.
TEST_F(Program, HelperFlagsWithOtherArguments) {
  const std::string bad = "tembrix plugin helper: bad helper arguments\n";
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::size_t answers;  // the --cmd results printed
  };
  const Row rows[] = {
      {{"--tembrix-plugin-host"}, 2, bad, 0},
      {{"--tembrix-plugin-host", "3"}, 2, bad, 0},
      {{"--tembrix-plugin-host", "x", "4"}, 2, bad, 0},
      {{"--tembrix-plugin-host", "3", "4x"}, 2, bad, 0},
      {{"--tembrix-plugin-host", "3", "99999999999"}, 2, bad, 0},
      {{"--tembrix-scan-one", "--cmd", "project_get"},
       0,
       "tembrix: unknown option --tembrix-scan-one\n" + k_host_ready,
       1},
      {{"--tembrix-scan-one", "--cmd", "project_get", "--cmd", "project_get"},
       0,
       "tembrix: unknown option --tembrix-scan-one\n" + k_host_ready,
       2},
  };
  for (const Row& row : rows) {
    const std::string line = ::testing::PrintToString(row.args);
    EXPECT_EQ(run(row.args), row.status) << line;
    EXPECT_EQ(err(), row.err) << line;
    EXPECT_EQ(out_json().size(), row.answers) << line;
  }
}

TEST_F(Program, CommandsRunInOrderAndReportTheirErrors) {
  EXPECT_EQ(run({"--cmd", R"(project_set {"bpm": 97})", "--cmd", "no_such_thing {}", "--cmd",
                 "project_set {bpm", "--cmd", R"(project_set {"bpm": 1e999})", "--cmd", "project_get"}),
            1);
  // A failed entry does not stop the next one; successes print their JSON in order.
  const auto values = out_json();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[1]["bpm"], 97.0);
  const std::string e = err();
  EXPECT_NE(e.find("tembrix: --cmd no_such_thing: unknown command 'no_such_thing'\n"), std::string::npos)
      << e;
  EXPECT_NE(e.find("tembrix: --cmd project_set: "), std::string::npos) << e;
  EXPECT_NE(e.find(" at line 1 column "), std::string::npos) << e;
  EXPECT_NE(e.find("tembrix: --cmd project_set: number overflow parsing '1e999'\n"), std::string::npos) << e;
  EXPECT_LT(e.find("no_such_thing"), e.find("--cmd project_set"));
}

TEST_F(Program, ArgumentErrorOfACommandIsPrinted) {
  EXPECT_EQ(run({"--cmd", R"(transport_seek {"time": "soon"})"}), 1);
  EXPECT_EQ(out(), "");
  const std::string e = err();
  EXPECT_EQ(e.rfind(k_host_ready + "tembrix: --cmd transport_seek: cannot read the time 'soon': ", 0), 0u)
      << e;
  EXPECT_EQ(std::count(e.begin(), e.end(), '\n'),
            std::count(k_host_ready.begin(), k_host_ready.end(), '\n') + 1)
      << e;
}

TEST_F(Program, WindowOptionsAreAnsweredNotIgnored) {
  EXPECT_EQ(run({"--play", "--tab", "mixer", "--cmd", "project_get"}), 0);
  const std::string e = err();
  EXPECT_NE(e.find("tembrix: --play needs the application window, which this build does not have\n"),
            std::string::npos)
      << e;
  EXPECT_NE(e.find("tembrix: --tab needs the application window"), std::string::npos) << e;
  EXPECT_EQ(out_json().size(), 1u);

  // A job only the window can do ends the run as failed rather than leaving it serving.
  EXPECT_EQ(run({"--export", "mix"}), 1);
  EXPECT_EQ(err(), k_host_ready +
                       "tembrix: --export needs the application window, which this build does not have\n");
}

TEST_F(Program, DemoIsSavedIntoTheFolderAndOpensAgain) {
  const fs::path song = root_ / "song";
  // The demo is the project the run then serves, as any run without --cmd commands does.
  start({song.string(), "--demo"});
  EXPECT_TRUE(first_line().starts_with("tracks 13, clips 33, notes 332, ")) << out();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  ASSERT_EQ(waitpid(pid_, &status, WNOHANG), 0) << "the demo run ended by itself: " << err();
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(wait(), 0) << err();
  EXPECT_TRUE(err().ends_with("tembrix: stopped\n")) << err();
  ASSERT_TRUE(fs::exists(song / "project.json"));
  EXPECT_TRUE(fs::exists(song / "audio" / "Kick_01.wav"));  // the song keeps its own audio

  EXPECT_EQ(run({song.string(), "--cmd", "project_get"}), 0) << err();
  const auto values = out_json();
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0]["name"], "Tidewater Motel");
  EXPECT_EQ(values[0]["tracks"].size(), 13u);
  EXPECT_EQ(values[0]["path"], song.string());
}

// A scripted window run given a folder that holds a project never writes the demo over it;
// only a command it runs would save there. Without a window such a run reports its job and ends.
TEST_F(Program, AScriptedRunLeavesTheProjectItWasGiven) {
  const fs::path song = root_ / "song";
  const Json save = {{"path", song.string()}};
  ASSERT_EQ(
      run({"--cmd", R"(project_set {"name": "Mine", "bpm": 97})", "--cmd", "project_save " + save.dump()}), 0)
      << err();
  const std::string mine = read_text(song / "project.json");
  ASSERT_NE(mine.find("\"Mine\""), std::string::npos) << mine;
  for (const char* job : {"--screenshot", "--bench"}) {
    SCOPED_TRACE(job);
    EXPECT_EQ(run({song.string(), job, job == std::string("--bench") ? "30" : (root_ / "shot.png").string()}),
              1);
    EXPECT_NE(out().find(" holds a project that a scripted run leaves as it is"), std::string::npos) << out();
    EXPECT_EQ(read_text(song / "project.json"), mine);
    EXPECT_FALSE(fs::exists(song / "audio"));
  }
}

// Without a window nothing is shown on a desktop: the answer names what would have opened.
TEST_F(Program, RevealStartsNoDesktopProgram) {
  fs::create_directories(root_ / "bin");
  const fs::path tool = root_ / "bin" / "xdg-open";
  std::ofstream(tool) << "#!/bin/sh\ntouch \"" << (root_ / "launched").string() << "\"\n";
  fs::permissions(tool, fs::perms::owner_all);
  env_["PATH"] = (root_ / "bin").string() + ":/usr/bin:/bin";
  const fs::path folder = root_ / "song";
  fs::create_directories(folder / "audio");
  const Json args = {{"path", (folder / "audio").string()}};
  EXPECT_EQ(run({"--cmd", "project_reveal " + args.dump()}), 0) << err();
  EXPECT_EQ(out_json().at(0), Json({{"revealed", (folder / "audio").string()}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(root_ / "launched"));
}

TEST_F(Program, AFolderThatIsNoProjectIsReported) {
  EXPECT_EQ(run({(root_ / "nothing").string(), "--cmd", "project_get"}), 0);
  EXPECT_TRUE(err().starts_with(k_host_ready + "tembrix: cannot read ")) << err();
  EXPECT_EQ(out_json().at(0)["name"], "Untitled");
}

// A headless run records a crash as the window does, and the link socket a crashed run left
// behind is gone once the run is up.
TEST_F(Program, AHeadlessRunRecordsItsCrashAndClearsAStaleLinkSocket) {
  // The socket of a run that is gone: bound, then closed without being removed.
  const fs::path sock = root_ / "settings" / "url.sock";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  ASSERT_TRUE(fs::exists(fs::symlink_status(sock)));

  start({});  // serves until a signal
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (err().find(k_host_ready) == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(err().find(k_host_ready), std::string::npos) << err();
  EXPECT_FALSE(fs::exists(fs::symlink_status(sock)));

  ASSERT_EQ(kill(pid_, SIGSEGV), 0);
  EXPECT_EQ(wait(), -1);  // ended by the signal
  const fs::path record = root_ / "settings" / "last-crash.json";
  ASSERT_TRUE(fs::exists(record)) << err();
  const Json last = Json::parse(read_text(record));
  EXPECT_EQ(last["message"], "fatal signal SIGSEGV");
  EXPECT_EQ(last["location"], "SIGSEGV:0");
}

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::pair<long, std::string> request(const std::string& path, const std::string& token, const char* body) {
  CURL* curl = curl_easy_init();
  const std::string url = "http://127.0.0.1:8788" + path;
  const std::string auth = "Authorization: Bearer " + token;
  curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
  std::string reply;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  if (body != nullptr) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  EXPECT_EQ(code, CURLE_OK) << curl_easy_strerror(code);
  return {status, reply};
}

// The program has no port option, so this runs on the default port and skips when another
// program holds it.
TEST_F(Program, ServesTheControlPortUntilSigterm) {
  start({});
  const std::string ready = "tembrix: control port on 127.0.0.1:8788, token in ";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string e;
  const auto lines = std::count(k_host_ready.begin(), k_host_ready.end(), '\n') + 1;
  while (std::count(e.begin(), e.end(), '\n') < lines && std::chrono::steady_clock::now() < until) {
    e = err();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (e.find("(outside agents cannot connect)") != std::string::npos)
    GTEST_SKIP() << "port 8788 is taken: " << e;
  ASSERT_EQ(e, k_host_ready + ready + token_file().string() + "\n");
  EXPECT_TRUE(fs::exists(root_ / "settings" / "session.json"));
  const std::string token = read_text(token_file());

  auto [status, body] = request("/cmd", token, R"({"name":"project_get"})");
  EXPECT_EQ(status, 200);
  const Json answer = Json::parse(body);
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["result"]["name"], "Untitled");

  // A studio_ name that is none of the studio's tools is the studio's to answer (here, with no
  // window, that it is still starting); "studio" alone is an ordinary unknown command.
  for (const auto& [name, error] :
       {std::pair{"studio_finish", "Tembrix is still starting. Try again in a moment."},
        std::pair{"studio", "unknown command 'studio'"}}) {
    const std::string body = std::string(R"({"name":")") + name + "\"}";
    const Json reply = Json::parse(request("/cmd", token, body.c_str()).second);
    EXPECT_EQ(reply["ok"], false) << name;
    EXPECT_EQ(reply["error"], error) << name;
  }

  auto [meter_status, meters] = request("/meters", token, nullptr);
  EXPECT_EQ(meter_status, 200);
  EXPECT_EQ(Json::parse(meters)["playing"], false);

  EXPECT_EQ(request("/meters", "wrong", nullptr).first, 401);

  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(wait(), 0);
  EXPECT_FALSE(fs::exists(root_ / "settings" / "session.json")) << "the session ends with the run";
  EXPECT_TRUE(err().ends_with("tembrix: stopped\n")) << err();
}

}  // namespace
