/*
 * Drives one export slot through the life of a job and reads the outcome back as JSON. A test
 * begins a job on the slot, moves it along with stage and progress calls, perhaps asks for a
 * cancel, and settles it with finish; the status is then read from the slot, not from the job. A
 * slot holds one running job, so finish has to come before the next begin.
 */
#include "engine/export/job.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/engine/export_state.h"
#include "engine/export/mp3_encoder.h"
#include "tests/engine/export/tools.h"

namespace {

using nlohmann::json;

class ExportJob : public export_test::Scratch {
 protected:
  // The temporary stream closes at the end of its statement, so the file is on disk when the path
  // is returned. Calling it again recreates a file that an earlier case had removed.
  std::string touch(const std::string& name) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << "x";
    return path;
  }
  // GoogleTest builds a new fixture for each test, so job numbers start again at 1 in each of
  // them.
  engine::ExportState slot_;
};

TEST_F(ExportJob, IdleStatusAndCancelWithoutJob) {
  json s = export_::export_status(slot_);
  EXPECT_EQ(s["state"], "idle");
  EXPECT_TRUE(s["progress"].is_number_float());
  EXPECT_EQ(s["mp3_available"], export_::mp3_available());
  EXPECT_EQ(s.contains("mp3_note"), !export_::mp3_available());
  EXPECT_EQ(export_::cancel_export(slot_),
            json::parse(R"({"cancelling":false,"note":"no export is running"})"));
}

TEST_F(ExportJob, OneJobAtATimeNumberedOverTheEngineLife) {
  auto first = export_::begin_export(slot_, "mix");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ((*first)->number(), 1u);
  auto second = export_::begin_export(slot_, "stems");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(),
            "an export is already running — follow it with export_status or stop it with export_cancel");
  json s = export_::export_status(slot_);
  EXPECT_EQ(s["state"], "running");
  EXPECT_EQ(s["stage"], "Preparing");
  EXPECT_EQ(s["kind"], "mix");
  (*first)->finish(json::object());
  // The refused "stems" request used up no number, so the next job is 2. Job 2 ends in failure and
  // job 3 still starts, which shows that a failed finish frees the slot just as a successful one
  // does.
  for (std::uint64_t n : {2u, 3u}) {
    auto next = export_::begin_export(slot_, "targets");
    ASSERT_TRUE(next.ok());
    EXPECT_EQ((*next)->number(), n);
    (*next)->finish(util::fail("disk full"));
  }
  EXPECT_EQ(export_::cancel_export(slot_)["cancelling"], false);  // after the job has ended
}

// How each ending shows in the status, and which endings remove the written files.
TEST_F(ExportJob, EndingsShowInTheStatusAndDecideTheFiles) {
  struct Case {
    const char* name;
    bool cancel;
    bool result;  // the run returned a result, else the error below
    const char* error;
    const char* state;
    bool files_stay;
  } cases[] = {
      {"done", false, true, "", "done", true},
      {"failed", false, false, "cannot write x", "failed", false},
      {"cancelled by flag", true, false, "cannot write x", "cancelled", false},
      {"cancel after the render finished", true, true, "", "cancelled", false},
      {"run said cancelled", false, false, "export cancelled", "cancelled", false},
  };
  // The cancel flag outranks what the run returned, be it a result or an error. Without the flag,
  // the error text "export cancelled" alone is enough to count as cancelled rather than failed.
  for (const Case& c : cases) {
    auto job = export_::begin_export(slot_, "mix");
    ASSERT_TRUE(job.ok()) << c.name;
    const std::string a = touch("a.wav"), b = touch("b.wav");
    (*job)->record_file(a);
    (*job)->record_file(b);
    (*job)->set_stage("Rendering the mix", 0.4f);
    if (c.cancel) {
      EXPECT_EQ(export_::cancel_export(slot_), (json{{"cancelling", true}, {"job", (*job)->number()}}))
          << c.name;
      // Cancelling is a request: the job stays in this state until finish is called.
      EXPECT_EQ(export_::export_status(slot_)["state"], "cancelling") << c.name;
    }
    (*job)->finish(c.result ? export_::Job::Outcome(json{{"path", a}})
                            : export_::Job::Outcome(util::fail(c.error)));
    const json s = export_::export_status(slot_);
    EXPECT_EQ(s["state"], c.state) << c.name;
    EXPECT_EQ(s["stage"], "") << c.name;
    EXPECT_EQ(std::filesystem::exists(a), c.files_stay) << c.name;
    EXPECT_EQ(std::filesystem::exists(b), c.files_stay) << c.name;
    if (std::string(c.state) == "done") {
      EXPECT_EQ(s["progress"], 1);
      EXPECT_EQ(s["result"]["path"], a);
    } else {
      EXPECT_DOUBLE_EQ(s["progress"].get<double>(), 0.4) << c.name;  // where it had reached
    }
    EXPECT_EQ(s.contains("error"), std::string(c.state) == "failed") << c.name;
    if (std::string(c.state) == "failed") {
      EXPECT_EQ(s["error"], c.error);
    }
  }
}

TEST_F(ExportJob, StageProgressAndElapsed) {
  auto job = export_::begin_export(slot_, "stems");
  ASSERT_TRUE(job.ok());
  (*job)->set_stage("Rendering", 1.7f);
  EXPECT_FLOAT_EQ((*job)->progress(), 1.0f);
  (*job)->set_stage("Rendering", -2.0f);
  EXPECT_FLOAT_EQ((*job)->progress(), 0.0f);
  (*job)->set_progress(0.12345f);
  // The status rounds to three decimals, so 0.12345 reads as 0.123. Progress may also move
  // backwards: it was 1, then 0, before this.
  EXPECT_DOUBLE_EQ(export_::export_status(slot_)["progress"].get<double>(), 0.123);
  (*job)->finish(util::fail("x"));
  const double elapsed = export_::export_status(slot_)["elapsed"].get<double>();
  // Gives a clock that was still running time to move on, so that equal readings mean finish froze
  // it.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(export_::export_status(slot_)["elapsed"].get<double>(), elapsed);  // no longer grows
}

TEST_F(ExportJob, WaitReturnsWhenAnotherThreadFinishes) {
  auto job = export_::begin_export(slot_, "mix");
  ASSERT_TRUE(job.ok());
  EXPECT_FALSE((*job)->wait(std::chrono::milliseconds(5)));
  std::thread finisher([j = *job] { j->finish(json::object()); });
  // The ten seconds are an upper bound, not a delay. A failed EXPECT carries on to the join,
  // whereas an ASSERT would leave the test and destroy a joinable thread, which terminates the
  // program.
  EXPECT_TRUE((*job)->wait(std::chrono::seconds(10)));
  finisher.join();
}

}  // namespace
