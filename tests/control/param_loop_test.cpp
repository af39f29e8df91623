// The parameter-case loop with scripted parameter-case files and blocks that
// record what they see.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/model_blocks.h"
#include "runtime/control/run_end.h"
#include "runtime/control/shared_blocks.h"
#include "runtime/control/state_dump.h"
#include "runtime/platform/units.h"
#include "runtime/program/param_loop.h"
#include "tests/support/model_fixture.h"
#include "tests/support/test_support.h"

namespace param_loop_test {

namespace io = kalvir::platform;

// Unit numbers of the state dump, the parameter-case file and the CSV output.
constexpr int kDump = 2, kParam = 3, kCsv = 11;

// What the blocks saw, in order: "I<TIMEND>" for the initial block, "E" for
// the execution block, which then changes TIMEND so that a restore shows.
std::string block_log;

// Logs TIMEND as the block starts, so a restored dump shows 123.5 again while a case going on from
// the previous state would see the 999 the execution block left.
void initial_block() {
  std::ostringstream s;
  s << "I" << GLOR.TIMEND << " ";
  block_log += s.str();
}
// What a test's execution block does besides.
std::function<void()> during_execution;

// Sets TIMEND after logging, so only a restore of the dump can bring back 123.5.
void execution_block() {
  block_log += "E ";
  GLOR.TIMEND = 999.0;
  if (during_execution) during_execution();
}

struct Outcome {
  // -1 until PARAMX stores a status.
  std::int32_t status = -1;
  std::string printed;
};

class ParamLoop : public ::testing::Test {
 protected:
  // Everything is rebuilt here, since ScriptedFiles calls SetUp again before each case; the dump
  // is taken with TIMEND 123.5 and PARNAM ORIGINAL, the values a restore brings back.
  void SetUp() override {
    kalvir::test::build_model(kalvir::test::three_submodel_model());
    FLAGS(11) = 2;
    FLAGS(13) = 49;
    FLAGS(14) = 25;
    loc_allocate();
    GLOI.WIDTH = 132;
    GLOI.MLEVEL = 0;
    GLOR.TIMEND = 123.5;
    GLOC.PARNAM = "ORIGINAL";
    PRTINF.w = {60, 1, 6, 1, 0, 0};
    JOBINF.model = "THREE";
    ModelBlocks blocks;
    blocks.initial = initial_block;
    blocks.execution = execution_block;
    register_model_blocks(blocks);
    block_log.clear();
    // The state dump of the loaded model, as the start-up writes it.
    ASSERT_EQ(io::unit_open(kDump, dir_.file("THREE.COM"), io::Form::Unformatted, io::OpenStatus::Unknown), 0);
    std::int32_t ierr = -1;
    DMPCOM(kDump, ierr);
    ASSERT_EQ(ierr, 0);
  }
  void TearDown() override {
    io::unit_close(kDump);
    io::unit_close(kParam);
    // Empty blocks, so no later test calls this file's recorders.
    register_model_blocks(ModelBlocks{});
  }

  // Runs the loop with the parameter-case file holding `text`, or without
  // one when `text` is null.
  Outcome run(const char* text) {
    // 0 tells PARAMX there is no parameter-case file.
    std::int32_t iparam = 0;
    if (text != nullptr) {
      std::ofstream(dir_.file("THREE.PAR")) << text;
      // Old requires the file to exist; it was written just before.
      EXPECT_EQ(io::unit_open(kParam, dir_.file("THREE.PAR"), io::Form::Formatted, io::OpenStatus::Old), 0);
      iparam = 1;
    }
    Outcome o;
    // Collects what the loop prints on unit 6, the banners and messages checked below.
    kalvir::test::Unit6Capture capture;
    PARAMX(iparam, "THREE", o.status, kDump, kParam, kCsv);
    o.printed = capture.finish();
    return o;
  }

  kalvir::test::TempDir dir_;
};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // Searching again one character on counts overlapping matches: "aa" occurs twice in "aaa".
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

struct Case {
  const char* name;
  const char* file;  // null: no parameter-case file
  std::int32_t status;
  const char* log;
  const char* title;  // PARNAM afterwards
  int banners;
  // Null entries are skipped.
  std::array<const char*, 2> messages{};  // texts the run must print
};

// In the logs, "I123.5 E" is a start from the dump, while a bare "E" is a final case going on
// without an initial block.
const Case kCases[] = {
    {"no file: the base case alone", nullptr, 0, "I123.5 E ", "ORIGINAL", 0},
    {"option record only", "$PARAMETERS\n\n# nothing but comments\n   \n", 3, "I123.5 E ", "ORIGINAL", 0},
    {"an initial case restores the dump", "$PARAMETERS\n!INITIAL='CASE A'\n", 0, "I123.5 E I123.5 E ", "CASE A", 1},
    {"a final case goes on from the previous state", "$PARAMETERS\n!FINAL\n", 0, "I123.5 E E ", "", 1},
    {"two initial cases both start from the dump", "$PARAMETERS\n!INITIAL='A'\n!INITIAL='B'\n", 0,
     "I123.5 E I123.5 E I123.5 E ", "B", 2},
    {"a lower-case type is unknown", "$PARAMETERS\n!initial\n", 5, "I123.5 E ", "", 0},
    {"the type is the header's first 8 characters", "$PARAMETERS\n!INITIALXYZ='A'\n", 0, "I123.5 E I123.5 E ",
     "A", 1},
    {"a title not in quotes is reported and the case runs untitled", "$PARAMETERS\n!FINAL='A'\n!INITIAL=CASE\n",
     0, "I123.5 E E I123.5 E ", "", 2, {"String is not delimited with single quotes", "(PARZVL,   1)"}},
    {"a statement before the first case header", "$PARAMETERS\nCHANGE TIMEND=5\n!FINAL\n", 5, "I123.5 E ", "", 0,
     {"CHANGETI", "(PARAMX,   5)"}},
    {"an unclosed quote ends with the options record", "$PARAMETERS,GFF_ENTITIES='\n!INITIAL = 'A B'\n", 0,
     "I123.5 E I123.5 E ", "A B", 1},
    {"an erroneous statement stops the loop", "$PARAMETERS\n!FINAL\nBAD STATEMENT\n!FINAL\n", 1, "I123.5 E ", "", 1},
    // With no case before it, the first case starts from the model's start,
    // initial block included, whatever its type; the next one goes on.
    {"PARMONLY skips the base case", "$PARAMETERS,PARMONLY\n!FINAL\n!FINAL\n", 0, "I123.5 E E ", "", 2},
    {"check mode runs no block and counts the errors of all cases",
     "$PARAMETERS,CHECK\n!INITIAL='A'\nBAD1\n!FINAL\nBAD2\nBAD3\n", 3, "", "", 2},
    {"check mode reports a malformed title without counting it, as the run would",
     "$PARAMETERS,CHECK\n!INITIAL=CASE\nBAD1\n!FINAL\n", 1, "", "", 2,
     {">>CASE<<", "(PARZVL,   1)"}},
    {"an unknown option", "$PARAMETERS,NOSUCHOPTION\n!FINAL\n", 7, "", "ORIGINAL", 0},
};

TEST_F(ParamLoop, ScriptedFiles) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // All cases run in one test, so each one rebuilds the model and dump and ends with TearDown,
    // keeping cases apart.
    SetUp();
    const Outcome o = run(c.file);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(block_log, c.log);
    EXPECT_EQ(GLOC.PARNAM, c.title);
    EXPECT_EQ(count(o.printed, " # Parameter Case No.: "), c.banners) << o.printed;
    for (const char* m : c.messages) {
      if (m == nullptr) continue;
      EXPECT_NE(o.printed.find(m), std::string::npos) << m << "\n" << o.printed;
    }
    TearDown();
  }
}

TEST_F(ParamLoop, TheCaseBannerFollowsANewPage) {
  const Outcome o = run("$PARAMETERS\n!INITIAL='CASE A'\n");
  // Every banner line is 41 characters: a space and 40 hashes, or " #", 38 characters and "#".
  const std::string rule = " " + std::string(40, '#');
  const std::string side = " #" + std::string(38, ' ') + "#";
  const std::string banner = rule + "\n" + side + "\n # Parameter Case No.:     1" + std::string(12, ' ') + "#\n" +
                             " # Type: !INITIAL" + std::string(23, ' ') + "#\n" + " # Title: CASE A" +
                             std::string(18, ' ') + std::string(6, ' ') + "#\n" + side + "\n" + rule + "\n\n\n";
  const std::size_t at = o.printed.find(banner);
  ASSERT_NE(at, std::string::npos) << o.printed;
  // A "1" in the first column, the page-eject control, must come before the banner.
  EXPECT_NE(o.printed.rfind("1\n KALVIR-HUB", at), std::string::npos) << "a page starts before the banner";
  EXPECT_EQ(PARNUM(2), 1);
  EXPECT_EQ(PRTINF(2), 1) << "each case starts its page count afresh";
}

TEST_F(ParamLoop, TheTenThousandthCaseHeaderStopsTheRun) {
  // CHECK mode runs no block, so the 10000 headers are cheap to process.
  std::string text = "$PARAMETERS,CHECK\n";
  for (int i = 0; i < 10000; ++i) text += "!FINAL\n";
  const Outcome o = run(text.c_str());
  EXPECT_EQ(o.status, 4);
  EXPECT_EQ(PARNUM(2), 10000);
  // The 10000th header stops the run before its banner is printed.
  EXPECT_EQ(count(o.printed, " # Parameter Case No.: "), 9999);
  EXPECT_NE(o.printed.find("Too many parameter cases in a single run"), std::string::npos);
}

TEST_F(ParamLoop, AStateDumpThatCannotBeReadStopsBeforeTheInitialBlock) {
  // The dump can no longer be read, so the case's restore fails.
  io::unit_close(kDump);
  const Outcome o = run("$PARAMETERS\n!INITIAL='A'\n");
  EXPECT_NE(o.status, 0);
  EXPECT_EQ(block_log, "I123.5 E ") << "the case's initial block must not run on a half-restored model";
}

// A case's own print file whose write failed is cut back to its last whole
// line as its case ends: standard error lists the failure and the cut under
// that case, not under the case after it.
TEST_F(ParamLoop, APrintFileCutBackIsListedUnderItsOwnCase) {
  // The per-case print files are written into the temporary directory.
  const kalvir::test::ScopedCwd cwd(dir_.path());
  std::ofstream("THREE.PAR") << "$PARAMETERS, OUTPUT=MULTIPLE\n!INITIAL='A'\n!INITIAL='B'\n!INITIAL='C'\n";
  ASSERT_EQ(io::unit_open(kParam, "THREE.PAR", io::Form::Formatted, io::OpenStatus::Old), 0);
  const std::string whole(19, 'x');
  // Case B's print runs into a full disk inside its second line.
  during_execution = [&] {
    if (kalvir::trim_right(GLOC.PARNAM.view()) != "B") return;
    io::unit_flush(io::kStdoutUnit);
    // Room for 30 more bytes: the 19 x's and their newline fit, and the y line fails after 10 of
    // its 20 bytes, inside its second line.
    const auto stored = static_cast<unsigned long long>(io::unit_stored_length(io::kStdoutUnit));
    const kalvir::test::FileSizeLimit full(stored + 30);
    io::write_line(io::kStdoutUnit, whole);
    io::write_line(io::kStdoutUnit, std::string(19, 'y'));
    io::unit_flush(io::kStdoutUnit);
  };
  // Write failures are noted as they happen and listed on standard error as the run ends.
  io::set_write_failure_handler(&note_output_failure);
  testing::internal::CaptureStderr();
  const int status = io::run_program([&] {
    std::int32_t ierr = -1;
    PARAMX(1, "THREE", ierr, kDump, kParam, kCsv);
    EXPECT_EQ(ierr, 0);
    // The run ends through SUCCES inside run_program, so the end-of-run report reaches the
    // captured standard error.
    SUCCES();
  });
  const std::string err = testing::internal::GetCapturedStderr();
  io::set_write_failure_handler(nullptr);
  during_execution = nullptr;
  EXPECT_EQ(status, 1);
  // The base case and the three initial cases, each from the dump; case C still runs after B's
  // write failure.
  EXPECT_EQ(block_log, "I123.5 E I123.5 E I123.5 E I123.5 E ");
  EXPECT_NE(err.find("  printed output, 1 time:\n    THREE_PAR0002_B.out is cut back to its last whole line\n"
                     "    in case 2 'B'\n"),
            std::string::npos)
      << err;
  // After the cut the file ends with the whole x line, the partial y line gone.
  EXPECT_EQ(kalvir::test::lines_of(dir_.path() / "THREE_PAR0002_B.out").back(), whole);
}

}  // namespace param_loop_test
