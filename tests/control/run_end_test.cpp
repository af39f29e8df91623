// The end of a run: the close order, exit statuses and the kill file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/counted_warnings.h"
#include "runtime/control/flags.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/modeldata/seq_files.h"
#include "runtime/output/monitor/progress_monitor.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/process.h"
#include "runtime/platform/units.h"
#include "tests/support/message_frames.h"
#include "tests/support/test_support.h"

namespace run_end_test {

namespace io = kalvir::platform;
namespace fs = std::filesystem;

// A run directory with the scratch, parameter-case and state-dump files open
// on their units, as the start-up driver leaves them.
class RunEnd : public ::testing::Test {
 protected:
  // The run files in these tests use only the first eight characters of this name, so they are
  // named ORVIK_TE.*. Resetting the messages keeps counts noted by an earlier test out of this
  // one.
  void SetUp() override {
    gfl_setmodelname("ORVIK_TESTBED_01");
    kalvir::messages_reset_for_tests();
  }
  // Closing every unit here means a test that stops early leaves no unit open for the next test.
  // The model name is cleared so that no later test inherits this one.
  void TearDown() override {
    io::close_all_units();
    gfl_setmodelname("");
  }
  // Opens the state dump on unit 4, the parameter file on unit 3 and the scratch file on unit 2.
  // The dump and the scratch file are unformatted and the parameter file is formatted. The
  // arguments are the name, form, status, unit and an error code that must come back as 0.
  void open_run_files() {
    std::int32_t ierr = 0;
    SOPSQ("ORVIK_TE.DMP", "UNFORMATTED", "UNKNOWN", 4, ierr);
    ASSERT_EQ(ierr, 0);
    SOPSQ("ORVIK_TE.PAR", "FORMATTED", "UNKNOWN", 3, ierr);
    ASSERT_EQ(ierr, 0);
    SOPSQ("ORVIK_TE.COM", "UNFORMATTED", "UNKNOWN", 2, ierr);
    ASSERT_EQ(ierr, 0);
  }
  // Members are built in declaration order, so the temporary directory exists before cwd_ moves
  // into it. They are destroyed in reverse order, so the old working directory is restored before
  // the directory is removed.
  kalvir::test::TempDir dir_;
  kalvir::test::ScopedCwd cwd_{dir_.path()};
};

// Both endings delete the dump and scratch files, keep the parameter file and leave units 2 to 4
// closed; the only difference is the status each returns.
TEST_F(RunEnd, SuccessAndFailureCloseTheRunFiles) {
  struct Case {
    void (*end)();
    int status;
  };
  // The third case repeats SUCCES after FAILUR to show that a failed run leaves nothing behind
  // that changes how the next run closes.
  for (const Case c : {Case{SUCCES, 0}, Case{FAILUR, 1}, Case{SUCCES, 0}}) {
    open_run_files();
    // The test compares the status run_program gives back with the one each ending should produce:
    // 0 for SUCCES and 1 for FAILUR.
    EXPECT_EQ(io::run_program([&] { c.end(); }), c.status);
    EXPECT_FALSE(fs::exists("ORVIK_TE.DMP"));
    EXPECT_TRUE(fs::exists("ORVIK_TE.PAR"));
    EXPECT_FALSE(fs::exists("ORVIK_TE.COM"));
    EXPECT_FALSE(io::unit_is_open(2));
    EXPECT_FALSE(io::unit_is_open(3));
    EXPECT_FALSE(io::unit_is_open(4));
  }
}

// Only unit 4 is open here. Finding units 2 and 3 closed is not an error, and the run writes
// nothing to unit 6.
TEST_F(RunEnd, MissingUnitsAreNoError) {
  std::int32_t ierr = 0;
  SOPSQ("ORVIK_TE.DMP", "UNFORMATTED", "UNKNOWN", 4, ierr);
  kalvir::test::Unit6Capture out;
  EXPECT_EQ(io::run_program([] { SUCCES(); }), 0);
  EXPECT_EQ(out.finish(), "");
  EXPECT_FALSE(fs::exists("ORVIK_TE.DMP"));
}

// The clock is fixed so that the monitor's closing line carries a known time, 14:07:09. The clock
// is unfixed before the file is read.
TEST_F(RunEnd, ProgressMonitorGetsItsLastLine) {
  io::clock_fix(io::ClockReading{2024, 3, 5, 14, 7, 9});
  ASSERT_EQ(io::unit_open(9, "ORVIK_TE.MON", io::Form::Formatted, io::OpenStatus::Replace), 0);
  io::write_line(9, "header");
  // With prm_close registered, the end of the run appends the time followed by ",  EXIT" to the
  // monitor file on unit 9.
  register_run_closer(prm_close);  // as prm_open does
  EXPECT_EQ(io::run_program([] { FAILUR(); }), 1);
  io::clock_fix(std::nullopt);
  EXPECT_EQ(kalvir::test::read_file("ORVIK_TE.MON"), "header\n14:07:09,  EXIT\n");
}

TEST_F(RunEnd, RegisteredClosersRunNewestFirstOnceEach) {
  // The variable is static so that the closers, which capture nothing, can reach it. It is cleared
  // first because a static keeps its value across runs.
  static std::string order;
  order.clear();
  register_run_closer([] { order += 'a'; });
  register_run_closer([] {
    order += 'b';
    FAILUR();  // a closer that stops the run again is not run twice
  });
  // Closer b runs first because it was registered last. Its FAILUR turns the status to 1, yet
  // closer a still runs afterwards.
  EXPECT_EQ(io::run_program([] { SUCCES(); }), 1);
  EXPECT_EQ(order, "ba");
  EXPECT_EQ(io::run_program([] { SUCCES(); }), 0);
  EXPECT_EQ(order, "ba") << "the closers ran with the run that registered them";
}

TEST_F(RunEnd, KillFileEndsTheRunSilently) {
  open_run_files();
  kalvir::test::Unit6Capture out;
  // This call is made without a kill file and the lambda ends without SUCCES, so the run simply
  // returns with status 0.
  EXPECT_EQ(io::run_program([] { CHKTRM(); }), 0);  // no kill file: returns
  open_run_files();
  // The file holds only a newline, because CHKTRM only needs the file to exist.
  std::ofstream("ORVIK_TE.kill").put('\n');
  EXPECT_EQ(io::run_program([] { CHKTRM(); }), 1);
  // The stop requested by the kill file writes nothing to unit 6, and it closes the run files just
  // as SUCCES does.
  EXPECT_EQ(out.finish(), "");
  EXPECT_FALSE(fs::exists("ORVIK_TE.DMP"));
  EXPECT_TRUE(fs::exists("ORVIK_TE.PAR"));
  // The kill file is still there after the run.
  EXPECT_TRUE(fs::exists("ORVIK_TE.kill"));
}

// The kill file name is built from the short name without padding, so it is PANEL.kill rather than
// PANEL followed by blanks and .kill.
TEST_F(RunEnd, KillFileOfAShortModelName) {
  gfl_setmodelname("PANEL");
  std::ofstream("PANEL.kill").put('\n');
  EXPECT_EQ(io::run_program([] { CHKTRM(); }), 1);
}

// In SETERX, level 4 is fatal: the run ends with status 1, and the dump and scratch files are
// deleted as the run closes.
TEST_F(RunEnd, FatalMessageClosesTheRun) {
  open_run_files();
  kalvir::test::Unit6Capture out;
  EXPECT_EQ(io::run_program([] { SETERX("Stop", 4, 1, "R"); }), 1);
  EXPECT_FALSE(fs::exists("ORVIK_TE.DMP"));
  EXPECT_FALSE(fs::exists("ORVIK_TE.COM"));
}

// internal_stop writes its text and a newline to standard error, never to unit 6, and still closes
// the run files.
TEST_F(RunEnd, InternalStopWritesToStandardError) {
  open_run_files();
  testing::internal::CaptureStderr();
  EXPECT_EQ(io::run_program([] { internal_stop("Sdblkx 1"); }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sdblkx 1\n");
  EXPECT_FALSE(fs::exists("ORVIK_TE.DMP"));
}

// A run that goes on after failures ends through SUCCES with status 1, and
// its block on standard error lists each failure once, with its count and
// where the run was; warnings and ERRNEW's warnings fail nothing.
TEST_F(RunEnd, FailuresTheRunWentOnAfterEndItWithStatusOne) {
  struct Case {
    const char* what;
    std::function<void()> messages;  // written before the run ends
    void (*end)();
    int status;
    std::string err;
  };
  // This header opens the standard error block of a run that ended through SUCCES after failures.
  const std::string went_on = "kalvir: run failed: it went on after these failures:\n";
  const Case cases[] = {
      {"nothing", [] {}, SUCCES, 0, ""},
      {"warnings", [] { SETERX("Careful@Going on", 2, 1, "R"); ERRNEW("Careful", 4, 1, "DBQR"); }, SUCCES, 0, ""},
      {"one failure", [] { SETERX("Broken@Going on", 3, 2, "R"); }, SUCCES, 1,
       went_on + "  R, 1 time:\n    Broken\n    Going on\n"},
      {"the same failure three times, printed or not",
       [] {
         // In SETERX, level 2 is a warning and level 3 is a failure that lets the run go on. The
         // "@" in a text starts a new line, and the same holds for "<NL>" further down.
         SETERX("Broken", 3, 2, "R");
         // With MLEVEL at 3, the next two level-3 messages are kept out of the print, but they
         // still count. The block therefore reports 3 times.
         GLOI.MLEVEL = 3;
         SETERX("Broken", 3, 2, "R");
         SETERX("Broken", 3, 2, "R");
         // MLEVEL is global, so it is set back to 0 to let later cases print.
         GLOI.MLEVEL = 0;
       },
       SUCCES, 1, went_on + "  R, 3 times:\n    Broken\n"},
      {"a failure in two places",
       [] {
         for (const char* where : {"F.PAR line 3: CHANGE T9=1", "F.PAR line 5: CHANGE T9=2"}) {
           // While place is alive, failures record it as their "where" line. It is destroyed at
           // the end of each pass, so the same text at two places gives two separate entries.
           const kalvir::FailurePlace place(where);
           SETERX("No node<NL>Number: 9", 3, 3, "P");
         }
       },
       SUCCES, 1,
       went_on + "  P, 1 time:\n    No node\n    Number: 9\n    where: F.PAR line 3: CHANGE T9=1\n" +
           "  P, 1 time:\n    No node\n    Number: 9\n    where: F.PAR line 5: CHANGE T9=2\n"},
      {"an error of the file layer", [] { ERRNEW("Cannot close@File X", 1, 1, "SCLFIL"); }, SUCCES, 1,
       went_on + "  SCLFIL, 1 time:\n    Cannot close\n    File X\n"},
      {"more kinds than are listed",
       [] {
         // The loop makes 52 kinds, Broken 0 to Broken 51, and Broken 51 comes twice. Only kinds 0
         // to 49 are listed. The two unlisted kinds occurred 1 + 2 = 3 times, which gives "and 3
         // more".
         for (int k = 0; k < 52; ++k) SETERX("Broken " + std::to_string(k), 3, 1, "R");
         SETERX("Broken 51", 3, 1, "R");
       },
       SUCCES, 1, ""},
      {"a fatal failure after another",
       [] {
         SETERX("Broken", 3, 2, "R");
         // The fatal failure is reported first as "run failed in S". The failure the run went on
         // after follows under "earlier failures".
         SETERX("Stop@Here", 4, 1, "S");
       },
       SUCCES, 1, "kalvir: run failed in S\n    Stop\n    Here\nkalvir: earlier failures:\n  R, 1 time:\n    Broken\n"},
      // What the close finds comes after the failure, at no place the run
      // was at.
      {"a fatal failure, and one its close finds",
       [] {
         // This closer is registered inside the run, so it runs as that run closes.
         register_run_closer([] { note_run_failure("C", "File Y cut back"); });
         const kalvir::FailurePlace place("F.PAR line 2");
         SETERX("Stop", 4, 1, "S");
       },
       SUCCES, 1,
       "kalvir: run failed in S\n    Stop\n    where: F.PAR line 2\nkalvir: as the run was closed:\n  C, 1 time:\n"
       "    File Y cut back\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from empty counts, so the expected blocks hold only what that case wrote.
    kalvir::messages_reset_for_tests();
    kalvir::test::Unit6Capture out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(io::run_program([&] {
                c.messages();
                c.end();
              }),
              c.status);
    // Standard error is read before the unit 6 capture ends. The print is discarded here.
    const std::string err = testing::internal::GetCapturedStderr();
    out.finish();
    if (std::string_view(c.what) == "more kinds than are listed") {
      // Fifty kinds listed, and the two occurrences of the other two counted.
      EXPECT_EQ(err.rfind(went_on, 0), 0u) << err;
      EXPECT_NE(err.find("  R, 1 time:\n    Broken 49\n"), std::string::npos) << err;
      // Broken 50 being absent shows that the list stops after fifty kinds.
      EXPECT_EQ(err.find("Broken 50"), std::string::npos) << err;
      EXPECT_NE(err.find("  and 3 more, not listed here: see the printed output\n"), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, c.err);
    }
  }
  // The next run starts without them.
  EXPECT_EQ(io::run_program([] { SUCCES(); }), 0);
}

// Warnings noted for standard error leave the status alone and come once each
// with their count, after the failures of a failed run.
TEST_F(RunEnd, RunWarningsAreListedOnceAndFailNothing) {
  // Each case runs a whole program, and its expected standard error text is compared in full.
  struct Case {
    const char* what;
    std::function<void()> run;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"a warning three times",
       [] {
         // The same routine and text noted three times make a single entry with a count of 3.
         for (int k = 0; k < 3; ++k) note_run_warning("FLTNTS", "Hydraulics not converged@Step ended");
         SUCCES();
       },
       0, "kalvir: run succeeded with these warnings:\n  FLTNTS, 3 times:\n    Hydraulics not converged\n    Step ended\n"},
      // Two calls of a routine (cycles of a cyclic analysis) add their steps.
      {"a share of the steps",
       [] {
         // The counts and step totals add up over the calls: 0 + 3 + 2 = 5 of 10 + 10 + 5 = 25
         // steps.
         note_run_warning_in_steps("FGENFI", "Steps solved otherwise", 0, 10);
         note_run_warning_in_steps("FGENFI", "Steps solved otherwise", 3, 10);
         note_run_warning_in_steps("FGENFI", "Steps solved otherwise", 2, 5);
         SUCCES();
       },
       0, "kalvir: run succeeded with these warnings:\n  FGENFI, 5 of 25 steps:\n    Steps solved otherwise\n"},
      {"no share of the steps",
       [] {
         // A warning with no steps affected writes nothing to standard error.
         note_run_warning_in_steps("FGENFI", "Steps solved otherwise", 0, 10);
         SUCCES();
       },
       0, ""},
      {"after a failure",
       [] {
         // After a failure, the warnings come under "warnings:" after the failures, not under "run
         // succeeded with these warnings".
         note_run_warning("W", "Careful");
         SETERX("Broken", 3, 2, "R");
         SUCCES();
       },
       1,
       "kalvir: run failed: it went on after these failures:\n  R, 1 time:\n    Broken\n"
       "kalvir: warnings:\n  W, 1 time:\n    Careful\n"},
      {"before a fatal stop",
       [] {
         // A fatal stop lists the warnings after the fatal block as well.
         note_run_warning("W", "Careful");
         SETERX("Stop", 4, 1, "S");
       },
       1, "kalvir: run failed in S\n    Stop\nkalvir: warnings:\n  W, 1 time:\n    Careful\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kalvir::messages_reset_for_tests();
    kalvir::test::Unit6Capture out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(io::run_program(c.run), c.status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    out.finish();
  }
  // A clean run after the cases writes nothing, so the noted warnings did not carry over.
  testing::internal::CaptureStderr();
  EXPECT_EQ(io::run_program([] { SUCCES(); }), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A warning that can come at every step is written once, counted after,
// and its count given at the end: in the print one line naming its message
// by number, on standard error with the count; MLEVEL keeps it out of the
// print but not off standard error.
TEST_F(RunEnd, CountedWarningsAreWrittenOnceAndTheirCountsGivenAtTheEnd) {
  // The helper is static so that the case lambdas, which capture nothing, can call it. It passes
  // routine LS1INT, code 3, the key and level 2, and builds the text for the key in a callback.
  static const auto warn = [](std::int64_t key, int times) {
    for (int k = 0; k < times; ++k)
      kalvir::warn_counted("LS1INT", 3, key, 2, [&] { return "Value out of range of data@ARRAY " + std::to_string(key); });
  };
  // This line follows an entry only when the warning was also written in the print. The MLEVEL
  // case therefore lacks it.
  const std::string once = "    (written once in the printed output; later ones counted only)\n";
  struct Case {
    const char* what;
    std::function<void()> run;
    int status;
    std::vector<std::string> frames;  // the texts of the print's frames
    std::string counts;               // the print's count lines
    std::string err;
  };
  const Case cases[] = {
      {"one warning, three times, after another message",
       [] {
         // Careful takes message number 1, so the counted warning becomes message 2 in its count
         // line. The print frame joins the "@" lines with no separator.
         SETERX("Careful", 2, 1, "R");
         warn(7, 3);
         SUCCES();
       },
       0, {"Careful", "Value out of range of dataARRAY 7"},
       "   Message    2 (LS1INT, code   3):            3 times in all\n",
       "kalvir: run succeeded with these warnings:\n  LS1INT, 3 times:\n    Value out of range of data\n    ARRAY 7\n" +
           once},
      {"two arrays",
       [] {
         // Key 8 is written once and then counted, giving 4 in all. Key 7, seen once, is written
         // but gets no count line here.
         warn(8, 2);
         warn(7, 1);
         warn(8, 2);
         SUCCES();
       },
       0, {"Value out of range of dataARRAY 8", "Value out of range of dataARRAY 7"},
       "   Message    1 (LS1INT, code   3):            4 times in all\n",
       "kalvir: run succeeded with these warnings:\n  LS1INT, 1 time:\n    Value out of range of data\n    ARRAY 7\n"
       "  LS1INT, 4 times:\n    Value out of range of data\n    ARRAY 8\n" +
           once},
      {"kept out of the print by MLEVEL",
       [] {
         // MLEVEL 2 keeps these level-2 warnings out of the print, so there are no frames, count
         // lines or "written once" line. Standard error still gets the count.
         GLOI.MLEVEL = 2;
         warn(7, 3);
         SUCCES();
       },
       0, {}, "",
       "kalvir: run succeeded with these warnings:\n  LS1INT, 3 times:\n    Value out of range of data\n    ARRAY 7\n"},
      {"before a fatal stop",
       [] {
         // The count line is still written when the run ends in a fatal stop.
         warn(7, 2);
         SETERX("Stop", 4, 1, "S");
       },
       1, {"Value out of range of dataARRAY 7", "Stop"},
       "   Message    1 (LS1INT, code   3):            2 times in all\n",
       "kalvir: run failed in S\n    Stop\nkalvir: warnings:\n  LS1INT, 2 times:\n    Value out of range of data\n"
       "    ARRAY 7\n" +
           once},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kalvir::messages_reset_for_tests();
    // MLEVEL is reset for each case because some cases change it.
    GLOI.MLEVEL = 0;
    kalvir::test::Unit6Capture out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(io::run_program(c.run), c.status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    const std::string print = out.finish();
    std::vector<std::string> frames;
    for (const kalvir::test::Message& m : kalvir::test::printed_messages(print)) frames.push_back(m.text);
    EXPECT_EQ(frames, c.frames);
    std::string counts;
    // Only the count lines begin with "   Message ", so this prefix picks them out of the print.
    for (const std::string& line : kalvir::test::split_lines(print))
      if (line.starts_with("   Message ")) counts += line + "\n";
    EXPECT_EQ(counts, c.counts);
  }
  // MLEVEL is global, so it is put back for the tests that follow.
  GLOI.MLEVEL = 0;
  // The next run writes them again, and a clean one nothing.
  kalvir::test::Unit6Capture out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(io::run_program([] { SUCCES(); }), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(out.finish(), "");
}

}  // namespace run_end_test
