/*
 * Tests the session file that lets a new run notice that the previous one ended without a clean
 * finish. session_begin reads the file left behind, decides whether to offer its autosave, and
 * then replaces it with one for the current process. Saves and autosaves keep that file current,
 * and session_end removes it. The decision rests on the recorded process id, on whether the
 * autosave still exists and on how its modification time compares with the project's.
 */
#include "engine/library/session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "engine/library/autosave.h"
#include "engine/library/dates.h"
#include "engine/library/dispatch.h"
#include "engine/library/host.h"
#include "engine/library/project_io.h"
#include "engine/library/settings_store.h"
#include "engine/platform/process.h"
#include "tests/engine/library/fake_host.h"

namespace fs = std::filesystem;
using nlohmann::json;
using platform_test::read_file;
using platform_test::set_mtime;
using platform_test::write_file;

namespace {

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    // Some tests write session.json themselves before the library has had any reason to create
    // this folder.
    fs::create_directories(scratch.settings_dir());
    library::use_default_settings(host);
  }
  fs::path session_file() const { return scratch.settings_dir() / "session.json"; }
  json session() const { return json::parse(read_file(session_file())); }
  // An autosave and a project saved at the given times, and the session file of a dead run.
  void crashed_run(json pid, std::optional<time_t> project_time, time_t autosave_time = 1700000000,
                   long project_nanos = 0, long autosave_nanos = 0) {
    fs::path autosave = scratch.root() / "Song" / "backups" / "autosave-20231114-221320.json";
    write_file((fs::create_directories(autosave.parent_path()), autosave), "{}");
    set_mtime(autosave, autosave_time, autosave_nanos);
    // Stays null when no project time is given, which is how a session of a never saved project
    // looks.
    json project = nullptr;
    if (project_time) {
      write_file(scratch.root() / "Song" / "project.json", "{}");
      set_mtime(scratch.root() / "Song" / "project.json", *project_time, project_nanos);
      project = (scratch.root() / "Song").string();
    }
    json old{{"autosave", autosave.string()}, {"name", "Song"}, {"project", project}, {"updated", 1}};
    // A null pid leaves the key out altogether instead of writing a null, so the reader meets a
    // file without it.
    if (!pid.is_null()) old["pid"] = pid;
    write_file(session_file(), old.dump());
  }

  library_test::Scratch scratch;
  library_test::FakeHost host;
};

TEST_F(Session, FirstStartWritesThisRunsFile) {
  EXPECT_EQ(library::session_begin(host), std::nullopt);
  json s = session();
  EXPECT_EQ(s["pid"], static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(s["name"], "Untitled");
  EXPECT_TRUE(s["project"].is_null());
  EXPECT_TRUE(s["autosave"].is_null());
  EXPECT_GT(s["updated"].get<std::uint64_t>(), 0u);
  // Compact, keys in byte order.
  EXPECT_EQ(read_file(session_file()).rfind("{\"autosave\":null,\"name\":\"Untitled\",\"pid\":", 0), 0u);
}

TEST_F(Session, ANameThatIsNotUtf8IsWrittenMended) {
  // The byte 0xff can never occur in UTF-8, and the JSON library refuses to write such text by
  // default. Each bad byte is replaced by U+FFFD, whose UTF-8 form is EF BF BD, so the session
  // file can still be written.
  host.state().project.name = "Take\xff";
  host.state().project.path = "/songs/Take\xff";
  EXPECT_EQ(library::session_begin(host), std::nullopt);
  EXPECT_EQ(session()["name"], "Take\xEF\xBF\xBD");
  EXPECT_EQ(session()["project"], "/songs/Take\xEF\xBF\xBD");
}

TEST_F(Session, CrashedRunOffersItsNewerAutosave) {
  // The project's time is earlier than the autosave's, and the process that wrote the session has
  // ended. Both are needed for an offer.
  crashed_run(platform::ended_pid(), 1600000000);
  auto offer = library::session_begin(host);
  ASSERT_TRUE(offer);
  fs::path autosave = scratch.root() / "Song" / "backups" / "autosave-20231114-221320.json";
  EXPECT_EQ(*offer, (json{{"autosave", autosave.string()},
                          {"time", 1700000000},
                          {"clock", library::clock(1700000000)},
                          {"when", library::when(1700000000)},
                          {"project", (scratch.root() / "Song").string()},
                          {"name", "Song"}}));
  // The offer is made once: this run's file replaced the old one.
  EXPECT_EQ(session()["pid"], static_cast<std::uint32_t>(getpid()));
  // The offer is also kept on the host, so that a status request made later can still show it.
  auto status = library::dispatch(host, "project_status", json::object());
  EXPECT_EQ((**status)["recovery"], *offer);

  EXPECT_EQ(**library::dispatch(host, "recovery_dismiss", json::object()), (json{{"ok", true}}));
  EXPECT_TRUE((**library::dispatch(host, "project_status", json::object()))["recovery"].is_null());
  // Dismissing again with nothing on offer succeeds as well, so a repeated request does no harm.
  EXPECT_EQ(**library::dispatch(host, "recovery_dismiss", json::object()), (json{{"ok", true}}));
  EXPECT_TRUE(fs::exists(autosave));  // declining keeps the file
}

// A save, then edits autosaved within that same second, then a crash: the autosave is offered.
TEST_F(Session, AnAutosaveInTheSecondOfTheSaveIsOffered) {
  // Both files carry the same whole second, with the project at 0.1 s and the autosave at 0.9 s
  // into it. Comparing seconds alone would make them equal, and equal times give no offer.
  crashed_run(platform::ended_pid(), 1700000000, 1700000000, 100'000'000, 900'000'000);
  auto offer = library::session_begin(host);
  ASSERT_TRUE(offer);
  EXPECT_EQ((*offer)["autosave"],
            (scratch.root() / "Song" / "backups" / "autosave-20231114-221320.json").string());
}

TEST_F(Session, NoOfferCases) {
  // An autosave must be strictly newer than the project: a tie is refused, and so is a project
  // later by a single nanosecond. A live process blocks the offer too, whether it is the parent,
  // which is surely running, or this process itself.
  struct Case {
    const char* what;
    json pid;
    std::optional<time_t> project_time;
    bool delete_autosave;
    long project_nanos = 0;
  } cases[] = {
      {"project saved as late as the autosave", platform::ended_pid(), 1700000000, false},
      {"project saved after the autosave", platform::ended_pid(), 1800000000, false},
      {"project saved after the autosave in its second", platform::ended_pid(), 1700000000, false, 1},
      {"autosave deleted", platform::ended_pid(), std::nullopt, true},
      {"another instance runs", static_cast<std::uint32_t>(getppid()), std::nullopt, false},
      {"this process", static_cast<std::uint32_t>(getpid()), std::nullopt, false},
  };
  for (const Case& c : cases) {
    crashed_run(c.pid, c.project_time, 1700000000, c.project_nanos);
    if (c.delete_autosave) fs::remove_all(scratch.root() / "Song" / "backups");
    // A new host for each case, so that no offer or session state from an earlier case can affect
    // the result.
    library_test::FakeHost fresh;
    library::use_default_settings(fresh);
    EXPECT_EQ(library::session_begin(fresh), std::nullopt) << c.what;
    // Whatever the reason for making no offer, the file is taken over by this run.
    EXPECT_EQ(session()["pid"], static_cast<std::uint32_t>(getpid())) << c.what;
    fs::remove_all(scratch.root() / "Song");
  }
}

TEST_F(Session, OddPidsCountAsDeadAndUnsavedProjectsAreOffered) {
  // A missing, negative, fractional or text pid cannot name a running process, so the old run
  // counts as ended. With no project to compare against, the existing autosave is enough for an
  // offer.
  for (json pid : {json(nullptr), json(-5), json(2.5), json("123")}) {
    crashed_run(pid, std::nullopt);
    library_test::FakeHost fresh;
    library::use_default_settings(fresh);
    auto offer = library::session_begin(fresh);
    ASSERT_TRUE(offer) << pid;
    EXPECT_TRUE((*offer)["project"].is_null());
  }
  // A session file that cannot be parsed is treated like no file at all: the start goes on without
  // an offer.
  write_file(session_file(), "not json");
  library_test::FakeHost fresh;
  library::use_default_settings(fresh);
  EXPECT_EQ(library::session_begin(fresh), std::nullopt);
}

TEST_F(Session, SavesAutosavesAndCleanEndKeepTheFileCurrent) {
  library_test::FakeHost bare;  // no settings folder: nothing read or written
  EXPECT_EQ(library::session_begin(bare), std::nullopt);

  ASSERT_EQ(library::session_begin(host), std::nullopt);
  host.state().project = library_test::project_with_tracks("Live", 1);
  // This host has a session, so the autosave also enters its file name and the project's current
  // name in the session file.
  auto autosave = library::autosave_now(host, true);
  ASSERT_TRUE(autosave);
  EXPECT_EQ(session()["autosave"], (*autosave)["file"]);
  EXPECT_EQ(session()["name"], "Live");

  fs::path folder = scratch.root() / "Live";
  ASSERT_TRUE(library::save_project(host, folder, false, false, std::nullopt));
  // A save makes the earlier autosave obsolete, so it must no longer be on record as something to
  // recover.
  EXPECT_TRUE(session()["autosave"].is_null());
  EXPECT_EQ(session()["project"], folder.string());

  library::session_end(host);
  EXPECT_FALSE(fs::exists(session_file()));
  // Autosaving still works after the session has ended, but it must not bring the file back; the
  // next start would take that for a crash.
  ASSERT_TRUE(library::autosave_now(host, true));
  EXPECT_FALSE(fs::exists(session_file()));  // no session, no file
  library_test::FakeHost next;
  library::use_default_settings(next);
  EXPECT_EQ(library::session_begin(next), std::nullopt);
}

// The whole road: a run autosaves an edit and dies; the next run offers that autosave.
TEST_F(Session, CrashAfterAutosaveIsRecoveredByTheNextRun) {
  fs::path folder = scratch.root() / "Song";
  // A real second process is needed, because the session records the pid of the process running it
  // and that pid must be dead by the time of recovery.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    library_test::FakeHost run;
    // The child makes no test assertions and discards the results; if one of its steps fails, the
    // parent's checks on the offer will show it.
    library::use_default_settings(run);
    (void)library::session_begin(run);
    run.state().project = library_test::project_with_tracks("Song", 1);
    (void)library::save_project(run, folder, false, false, std::nullopt);
    sleep(1);  // the autosave is newer than project.json by a whole second
    run.state().project.tracks[0].name = "Edited";
    (void)library::autosave_now(run, false);
    // _exit skips destructors and exit handlers, so the child neither tears down its copy of the
    // scratch folders nor runs the test program's own ending.
    _exit(0);  // no clean end: the session file stays
  }
  int status = 0;
  // Waiting also reaps the child. Until then an ended process still holds its pid and could be
  // taken for a running one.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  auto offer = library::session_begin(host);
  ASSERT_TRUE(offer);
  EXPECT_EQ((*offer)["project"], folder.string());
  EXPECT_EQ((*offer)["name"], "Song");
  EXPECT_EQ(fs::path((*offer)["autosave"].get<std::string>()).parent_path(), folder / "backups");
}

}  // namespace
