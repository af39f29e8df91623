// The state a solution starts from, run as a user runs a model: the
// electronics box of tests/e2e/box_inputs.h under each thermal solution
// routine (truth_model.h's METHOD), the fluid loop of fluid_model.h under
// FLTNTS and the two-phase ring of two_phase_model.h under FGENFI, each
// changed by one mistake of the kind a user makes in a description.
//
// A temperature below absolute zero (a model in degrees C without TABS), a
// value left undefined ("U": an active node's temperature, a diffusion
// node's capacitance, an active conductor) and a group of arithmetic nodes
// that no conductor path joins to a node of fixed temperature each end the
// run with status 1 and a line on standard error that names the node or
// conductor. An undefined heat load is named once as a warning. Arithmetic
// nodes that are joined to such a node, however indirectly, and the clean
// models run with status 0 and nothing on standard error.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/box_inputs.h"
#include "tests/support/models/fluid_model.h"
#include "tests/support/models/two_phase_model.h"
#include "tests/support/test_support.h"
#include "tools/acd_writer.h"
#include "tools/mdb_description.h"
#include "tools/mdb_writer.h"

namespace start_values_test {

namespace fs = std::filesystem;
using kalvir::test::CaseName;
using kalvir::test::CommandResult;

enum class Program { Box, Loop, Ring };

using Edits = kalvir::test::TextEdits;
using kalvir::test::edited;

// The box's description with METHOD as its final transient's routine.
std::string box_with_method(const std::string& method) {
  return edited(kalvir::test::box::description(),
                {{"integer MAXCYC 0\n", "integer MAXCYC 0\ncharacter METHOD " + method + "\n"}});
}

// Runs PROGRAM on DESCRIPTION in DIR, its MDB written from the description.
CommandResult run_model(Program program, const std::string& description, const fs::path& dir) {
  if (program == Program::Box) {
    EXPECT_TRUE(kalvir::test::box::write_inputs(dir, description));
    return kalvir::test::run_command(dir, "timeout 300 '" KALVIR_TRUTH_PROGRAM "'");
  }
  std::istringstream in(description);
  const kalvir::mdbw::Model model = kalvir::mdbw::read_description(in);
  const std::string stem = program == Program::Loop ? "LOOP" : "RING";
  EXPECT_TRUE(kalvir::mdbw::build_mdb(model).save((dir / (stem + ".MDB")).string()));
  kalvir::acd::write_acd_file(dir / (stem + ".acd"), kalvir::acd::ModelGroup{});
  return kalvir::test::run_command(
      dir, std::string("timeout 300 '") + (program == Program::Loop ? KALVIR_FLUID_PROGRAM : KALVIR_TWO_PHASE_PROGRAM) +
               "'");
}

std::string base_description(Program program, const std::string& method) {
  switch (program) {
    case Program::Box:
      return box_with_method(method);
    case Program::Loop:
      return std::string(fluid_model::kDescription);
    case Program::Ring:
      break;
  }
  return std::string(two_phase_model::kDescription);
}

// ---------------------------------------------------------------------------
// Refused start values.

struct Refusal {
  const char* what;
  Program program;
  const char* method;  // the box's routine; the others run their own
  Edits edits;
  std::vector<std::string> named;  // what standard error must show
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

const Edits kSpaceBelowZero{{"node 2 T=-20 status=B label=SPACE", "node 2 T=-300 status=B label=SPACE"}};
// A model in degrees C whose TABS was left out: deep space at -270 radiates
// as if at +270 K.
const Edits kNoTabs{{"node 2 T=-20 status=B label=SPACE", "node 2 T=-270 status=B label=SPACE"},
                    {"control TABS 273.15\n", ""}};
const Edits kBoardTemperatureUnset{{"node 2 T=20 C=100 label=BOARD\n", "node 2 T=U C=100 label=BOARD\n"}};
const Edits kBoardCapacitanceUnset{{"node 2 T=20 C=100 label=BOARD\n", "node 2 T=20 C=U label=BOARD\n"}};
const Edits kBoardConductorUnset{{"GL 2 3 1.0\nGL 3 4", "GL 2 3 U\nGL 3 4"}};
const Edits kRadiatorConductorUnset{{"GR 2 4 0.25", "GR 2 4 U"}};

const std::vector<std::string> kSpaceNamed{"Temperature below absolute zero", "T = -300 with TABS = 273.15",
                                           "Node 2 in main model"};
const std::vector<std::string> kNoTabsNamed{"Temperature below absolute zero", "T = -270 with TABS = 0",
                                            "Node 2 in main model"};
const std::vector<std::string> kBoardTemperatureNamed{"Temperature not set", "Node 2 in model PCB"};
const std::vector<std::string> kBoardCapacitanceNamed{"Capacitance not set", "Node 2 in model PCB"};
const std::vector<std::string> kBoardConductorNamed{"Conductor value not set", "GL(2,3)", "Node 2 in model PCB"};

const Refusal kRefusals[] = {
    {"boundary below absolute zero SLCRNC", Program::Box, "SLCRNC", kSpaceBelowZero, kSpaceNamed},
    {"boundary below absolute zero SLGEAR", Program::Box, "SLGEAR", kSpaceBelowZero, kSpaceNamed},
    {"model in deg C without TABS SLFWBK", Program::Box, "SLFWBK", kNoTabs, kNoTabsNamed},
    {"model in deg C without TABS SLMODE", Program::Box, "SLMODE", kNoTabs, kNoTabsNamed},
    {"temperature undefined SLCRNC", Program::Box, "SLCRNC", kBoardTemperatureUnset, kBoardTemperatureNamed},
    {"temperature undefined SLFRWD", Program::Box, "SLFRWD", kBoardTemperatureUnset, kBoardTemperatureNamed},
    {"capacitance undefined SLCRNC", Program::Box, "SLCRNC", kBoardCapacitanceUnset, kBoardCapacitanceNamed},
    {"capacitance undefined SLGRDJ", Program::Box, "SLGRDJ", kBoardCapacitanceUnset, kBoardCapacitanceNamed},
    {"linear conductor undefined SLCRNC", Program::Box, "SLCRNC", kBoardConductorUnset, kBoardConductorNamed},
    {"linear conductor undefined SLMODE", Program::Box, "SLMODE", kBoardConductorUnset, kBoardConductorNamed},
    {"radiative conductor undefined SLGEAR", Program::Box, "SLGEAR", kRadiatorConductorUnset,
     {"Conductor value not set", "GR(2,4)", "Node 2 in model RAD"}},
    {"two values undefined both named", Program::Box, "SLCRNC",
     {kBoardTemperatureUnset[0], kRadiatorConductorUnset[0]},
     {"Temperature not set", "Node 2 in model PCB", "GR(2,4)", "2 values are not set or out of range"}},
    {"fluid loop boundary below absolute zero FLTNTS", Program::Loop, nullptr,
     {{"node 2 T=0 status=B", "node 2 T=-300 status=B"}},
     {"FLTNTS", "Temperature below absolute zero", "T = -300 with TABS = 273.15", "Node 2 in main model"}},
    {"fluid loop temperature undefined FLTNTS", Program::Loop, nullptr,
     {{"node 1 T=20 C=200", "node 1 T=U C=200"}}, {"FLTNTS", "Temperature not set", "Node 1 in main model"}},
    {"fluid loop capacitance undefined FLTNTS", Program::Loop, nullptr,
     {{"node 1 T=20 C=200", "node 1 T=20 C=U"}}, {"FLTNTS", "Capacitance not set", "Node 1 in main model"}},
    {"fluid loop conductor undefined FLTNTS", Program::Loop, nullptr, {{"GL 1 2 1.0", "GL 1 2 U"}},
     {"FLTNTS", "Conductor value not set", "GL(1,2)"}},
    {"fluid loop conductor to a fluid node undefined FLTNTS", Program::Loop, nullptr, {{"GL 1 20 5.0", "GL 1 20 U"}},
     {"FLTNTS", "Conductor value not set", "GL(1,20)"}},
    {"two phase boundary below absolute zero FGENFI", Program::Ring, nullptr,
     {{"node 1 T=0 status=B", "node 1 T=-274 status=B"}},
     {"FGENFI", "Temperature below absolute zero", "T = -274 with TABS = 273.15", "Node 1 in main model"}},
    {"two phase conductor undefined FGENFI", Program::Ring, nullptr, {{"GL 1 30 20.0", "GL 1 30 U"}},
     {"FGENFI", "Conductor value not set", "GL(1,30)"}},
};

class StartValues : public ::testing::TestWithParam<Refusal> {};

TEST_P(StartValues, RunEndsWithStatusOneNamingTheValue) {
  const Refusal& r = GetParam();
  const std::string description = edited(base_description(r.program, r.method ? r.method : ""), r.edits);
  ASSERT_FALSE(description.empty()) << "an edit of the case finds nothing to replace";
  kalvir::test::TempDir dir;
  const CommandResult run = run_model(r.program, description, dir.path());
  EXPECT_EQ(run.status, 1) << run.err;
  for (const std::string& text : r.named) EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
  if (r.method != nullptr) {
    EXPECT_NE(run.err.find(r.method), std::string::npos) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Mistakes, StartValues, ::testing::ValuesIn(kRefusals), CaseName());

// The clean models end with status 0 and nothing on standard error; so does
// a boundary node exactly at absolute zero (T + TABS = 0 is no mistake).
struct Clean {
  const char* what;
  Program program;
  Edits edits;
};
void PrintTo(const Clean& c, std::ostream* os) { *os << c.what; }

const Clean kClean[] = {
    {"box", Program::Box, {}},
    {"box with space at absolute zero", Program::Box,
     {{"node 2 T=-20 status=B label=SPACE", "node 2 T=-273.15 status=B label=SPACE"}}},
    {"fluid loop", Program::Loop, {}},
    {"two phase ring", Program::Ring, {}},
};

class CleanStart : public ::testing::TestWithParam<Clean> {};

TEST_P(CleanStart, RunEndsWithStatusZeroAndNothingOnStandardError) {
  const Clean& c = GetParam();
  const std::string description = edited(base_description(c.program, "SLCRNC"), c.edits);
  ASSERT_FALSE(description.empty());
  kalvir::test::TempDir dir;
  const CommandResult run = run_model(c.program, description, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Models, CleanStart, ::testing::ValuesIn(kClean), CaseName());

// An undefined heat load is taken as zero and named once as a warning, also
// when the cyclic analysis starts the solution four times (three cycles that
// do not settle to its tight tolerance, a failure of their own, then the
// final transient); the run ends as the run with a zero load ends. (The
// board's loads are the heater's, which sets them in the variables 1 block:
// a radiator node's load is left undefined.)
TEST(StartValuesWarning, UndefinedHeatLoadIsNamedOnceAndTakenAsZero) {
  kalvir::test::TempDir clean_dir, unset_dir;
  const std::string cyclic = edited(box_with_method("SLCRNC"), {{"integer MAXCYC 0", "integer MAXCYC 3"}});
  const std::string unset = edited(cyclic, {{"node 6 T=0 C=50 label=PANEL\n", "node 6 T=0 C=50 QI=U label=PANEL\n"}});
  ASSERT_FALSE(unset.empty());
  const CommandResult clean = run_model(Program::Box, cyclic, clean_dir.path());
  const CommandResult run = run_model(Program::Box, unset, unset_dir.path());
  EXPECT_EQ(run.status, clean.status) << run.err;
  EXPECT_EQ(clean.err.find("Heat load"), std::string::npos) << clean.err;
  const std::string warning = "SLCRNC, 1 time:\n    SLCRNC: Heat load QI not set\n    It is taken as zero at Node 6 in "
                              "model RAD";
  const std::size_t at = run.err.find(warning);
  ASSERT_NE(at, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Heat load", at + warning.size()), std::string::npos) << run.err;
  // The chassis ends where the run with a zero load (the description's
  // default) ends.
  const std::size_t t1 = clean.out.find(" T1 = ");
  ASSERT_NE(t1, std::string::npos) << clean.out;
  EXPECT_NE(run.out.find(clean.out.substr(t1, clean.out.find('\n', t1) - t1)), std::string::npos) << run.out;
}

// A negative conductance may be meant (a correction term): the run goes on
// with it, and names it once in the print and once on standard error, under
// every routine that starts a solution.
TEST(StartValuesWarning, NegativeConductanceIsNamedOnceAndTheRunGoesOn) {
  for (const std::string method : {"SLCRNC", "SLGEAR"}) {
    SCOPED_TRACE(method);
    kalvir::test::TempDir dir;
    const std::string negative = edited(box_with_method(method), {{"GL 1 2 1.0\n", "GL 1 2 1.0\nGL 1 3 -0.05\n"}});
    ASSERT_FALSE(negative.empty());
    const CommandResult run = run_model(Program::Box, negative, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string text = ": Negative linear conductance GL(1,3) = -0.05";
    EXPECT_EQ(run.err, "kalvir: run succeeded with these warnings:\n  " + method + ", 1 time:\n    " + method + text +
                           "\n    The run goes on with it\n    Node 1 in model PCB (TRUTH:PCB)\n");
    const std::string printed = "Problem............: " + method + ": Negative linear conductance GL(1,3)";
    const std::size_t frame = run.out.find(printed);
    EXPECT_NE(frame, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(printed, frame + 1), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// Floating groups of arithmetic nodes, under each thermal routine.

struct Network {
  std::string what;
  std::string method;
  std::string nodes;       // PCB nodes after node 4
  std::string conductors;  // PCB conductors after GL 3 4
  std::string ties;        // the main model's tie groups
  bool floating;
};

void PrintTo(const Network& n, std::ostream* os) { *os << n.what; }

// Two arithmetic nodes of the board, started at the board's temperature (the
// Gear method with the diagonal Jacobian does not always find the balance of
// a chain of arithmetic nodes started far from it).
const std::string kTwoArithmetic = "node 5 T=20 C=0 label=FLOAT\nnode 6 T=20 C=0 label=FLOAT\n";

std::vector<Network> networks() {
  std::vector<Network> cases;
  for (const std::string method : {"SLCRNC", "SLFRWD", "SLFWBK", "SLGEAR", "SLGRDJ", "SLMODE"}) {
    cases.push_back({"linear floating " + method, method, kTwoArithmetic, "GL 5 6 1.0\n", "", true});
    cases.push_back({"radiative floating " + method, method, kTwoArithmetic, "GR 5 6 0.5\n", "", true});
    // Joined to the board through node 5 only: node 6 is determined by 5,
    // and 5 by the board.
    cases.push_back({"anchored chain " + method, method, kTwoArithmetic, "GL 4 5 2.0\nGL 5 6 1.0\n", "", false});
  }
  // The other ways a group is joined, or seems to be, under one routine.
  // A conductor to the deep-space boundary of the main model fixes it.
  cases.push_back({"anchored through a boundary", "SLGEAR", kTwoArithmetic, "GL 5 6 1.0\nGR 6 TRUTH.2 0.3\n", "",
                   false});
  // A GV conductor plays no part in the sums: the group floats.
  cases.push_back({"joined only by GV", "SLGEAR", kTwoArithmetic, "GL 5 6 1.0\nGV 4 5 0.5\n", "", true});
  // Node 6 tied to board node 4 is merged into it: node 5 reads the board.
  cases.push_back({"joined by a node tie", "SLGEAR", kTwoArithmetic, "GL 5 6 1.0\n", "tie PCB.4 PCB.6\n", false});
  // A single arithmetic node that only radiates to the board.
  cases.push_back({"radiating to the board", "SLGRDJ", "node 5 T=20 C=0 label=FLOAT\n", "GR 4 5 0.5\n", "", false});
  return cases;
}

class FloatingGroups : public ::testing::TestWithParam<Network> {};

TEST_P(FloatingGroups, RefusedNamingItsNodesOrRunCleanly) {
  const Network& n = GetParam();
  std::string description = edited(box_with_method(n.method), {{"node 4 T=20 C=100 label=BOARD\n",
                                                                "node 4 T=20 C=100 label=BOARD\n" + n.nodes},
                                                               {"GL 3 4 1.0\n", "GL 3 4 1.0\n" + n.conductors}});
  if (!n.ties.empty()) description = edited(description, {{"submodel PCB\n", n.ties + "submodel PCB\n"}});
  ASSERT_FALSE(description.empty());
  kalvir::test::TempDir dir;
  const CommandResult run = run_model(Program::Box, description, dir.path());
  if (!n.floating) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return;
  }
  EXPECT_EQ(run.status, 1) << run.err;
  for (const std::string text : {"Floating arithmetic nodes", "node 5 of TRUTH:PCB", "node 6 of TRUTH:PCB", n.method.c_str()})
    EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
  // The refusal comes before any step: no method's own failure shows.
  for (const char* text : {"pivot", "Time step is not positive"})
    EXPECT_EQ(run.err.find(text), std::string::npos) << text << "\n" << run.err;
}

INSTANTIATE_TEST_SUITE_P(Methods, FloatingGroups, ::testing::ValuesIn(networks()), CaseName());


// ---------------------------------------------------------------------------
// An arithmetic node that starts at absolute zero and only radiates to a
// board node: its balance STEFAN GR (T4^4 - T5^4) = 0 puts it at the board
// node's temperature from the first step on, under every routine (the Gear
// methods once stopped on a zero pivot, the tangent slope 4 STEFAN GR T5^3
// being zero there). The outputs block prints the node table to two
// decimals; the last one must show node 5 at node 4's temperature.

struct Routine {
  std::string what;  // the routine's name
};
void PrintTo(const Routine& r, std::ostream* os) { *os << r.what; }

class ZeroKelvinStart : public ::testing::TestWithParam<Routine> {};

// The temperature column of the last printed row of PCB node NUMBER.
double last_printed_temperature(const std::string& out, int number, const std::string& label) {
  double t = std::numeric_limits<double>::quiet_NaN();
  for (const std::string& line : kalvir::test::split_lines(out)) {
    std::istringstream row(line);
    int n = 0;
    std::string word;
    double value = 0.0;
    if (row >> n >> word >> value && n == number && word == label) t = value;
  }
  return t;
}

TEST_P(ZeroKelvinStart, RadiatingArithmeticNodeTakesItsNeighboursTemperature) {
  const std::string description =
      edited(box_with_method(GetParam().what),
             {{"node 4 T=20 C=100 label=BOARD\n", "node 4 T=20 C=100 label=BOARD\nnode 5 T=-273.15 C=0 label=COLD\n"},
              {"GL 3 4 1.0\n", "GL 3 4 1.0\nGR 4 5 0.5\n"}});
  ASSERT_FALSE(description.empty());
  kalvir::test::TempDir dir;
  const CommandResult run = run_model(Program::Box, description, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const double board = last_printed_temperature(run.out, 4, "BOARD");
  const double cold = last_printed_temperature(run.out, 5, "COLD");
  ASSERT_TRUE(std::isfinite(board) && std::isfinite(cold)) << run.out;
  EXPECT_NEAR(cold, board, 0.011);
}

INSTANTIATE_TEST_SUITE_P(Methods, ZeroKelvinStart,
                         ::testing::Values(Routine{"SLCRNC"}, Routine{"SLFRWD"}, Routine{"SLFWBK"},
                                           Routine{"SLGEAR"}, Routine{"SLGRDJ"}, Routine{"SLMODE"}),
                         CaseName());

}  // namespace start_values_test
