// What an ACD file must hold, as kalvir_acd_write and the run apply it
// through one rule (runtime/casedata/acd_rules.h), each row run through both
// as a user runs them: the description through the tool, and the same file
// (written by the fixture writer where the tool refuses it) through the
// electronics-box program of tests/e2e/box_inputs.h.
//  - Group names: the tool refuses a name the run would refuse, with the same
//    words, and a name it writes is one both the run's flux loader and its
//    array loader read as one sub-model: the board's or its chip's, whose
//    own node and curve each group gives (a group read for the wrong
//    sub-model would name a node or a curve that sub-model lacks). Both
//    find it by the sub-model's own name, also where the MDB file gives
//    the board a second name (acd=), which names no group.
//  - Orbital arcs against their time axis: arcs that span a small part of
//    the times (arc times in minutes, times in seconds) are refused; times
//    past the arcs' first orbits are told, with both spans: a run reads only
//    the last of them, once the last arc has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/platform/format.h"
#include "tests/e2e/box_inputs.h"
#include "tests/support/test_support.h"
#include "tools/acd_description.h"
#include "tools/acd_writer.h"

namespace acd_rules_test {

namespace fs = std::filesystem;
using kalvir::test::CaseName;
using kalvir::test::CommandResult;

// The box with a chip below the board: node 7 and a curve KC of its own;
// the board has a curve KP and, when ACD_NAME is given, that second name.
std::string chip_box(const std::string& acd_name = {}) {
  std::string text = kalvir::test::box::description();
  text.insert(text.find("submodel RAD"), "curve KP 0 1 10 2\nsubmodel CHIP level=2\nnode 7 T=20 C=10 label=CHIP\n"
                                         "GL 7 PCB.1 1.0\ncurve KC 0 1 10 2\n");
  if (!acd_name.empty()) text.insert(text.find("submodel PCB") + 12, " acd=" + acd_name);
  return text;
}

// The group of the board (node 4, curve KP) or of the chip (node 7, KC).
std::string group_text(bool chip) {
  return chip ? "case 1\nstatic 7 0 0 0 1\ncurve KC 0 5 10 5\n" : "case 1\nstatic 4 0 0 0 1\ncurve KP 0 5 10 5\n";
}

// Writes DESCRIPTION into DIR and runs the tool on it into DIR/TRUTH.acd.
CommandResult run_tool(const fs::path& dir, const std::string& description) {
  std::ofstream(dir / "TRUTH.acdtxt") << description;
  return kalvir::test::run_command(dir, "'" KALVIR_ACD_WRITE "' TRUTH.acdtxt TRUTH.acd");
}

// The box's inputs with ACD as its file, and the run of its program.
CommandResult run_box(const fs::path& dir, const std::string& description, const kalvir::acd::ModelGroup* acd) {
  EXPECT_TRUE(kalvir::test::box::write_inputs(dir, description, {}, acd ? *acd : kalvir::acd::ModelGroup{}));
  if (acd == nullptr) fs::remove(dir / "TRUTH.acd");
  return kalvir::test::run_command(dir, "'" KALVIR_TRUTH_PROGRAM "'");
}

kalvir::acd::ModelGroup read(const std::string& description) {
  std::istringstream in(description);
  return kalvir::acd::read_description(in);
}

// ---- Group names.

struct Name {
  const char* what;
  std::string name;
  bool chip;            // the group is the chip's (else the board's)
  std::string refused;  // what the tool and the run say of it; empty: both take it
  std::string acd_name = {};  // the board's second name in the MDB file (acd=)
};

void PrintTo(const Name& c, std::ostream* os) { *os << c.what; }

const std::string kEmpty = " holds an empty name: a path is names parted by \":\" (SUB:DEEP)";

const Name kNames[] = {
    {"board", "PCB", false, ""},
    {"board in lower case", "pcb", false, ""},
    {"chip by its path", "PCB:CHIP", true, ""},
    {"chip by its path in mixed case", "Pcb:chip", true, ""},
    {"chip from above the board", "CHIP", true, ""},
    {"trailing colon", "PCB:", false, "sub-model group name \"PCB:\"" + kEmpty},
    {"leading colon", ":PCB", false, "sub-model group name \":PCB\"" + kEmpty},
    {"two colons", "PCB::CHIP", true, "sub-model group name \"PCB::CHIP\"" + kEmpty},
    {"CURRENT in a path", "PCB:CURRENT", false,
     "sub-model group name \"PCB:CURRENT\" holds CURRENT in a longer path: CURRENT stands alone for the parent "
     "group's sub-model"},
    {"a letter beyond A to Z", "PCBÜ", false,
     "sub-model group name \"PCBÜ\" holds \"PCBÜ\", not a sub-model name: a name is letters (A to Z, in any case), "
     "digits and \"_\""},
    {"a name of no sub-model", "PCBX", false, "no sub-model PCBX below TRUTH"},
    {"board by its name beside a second name", "PCB", false, "", "BOARD"},
    {"chip by its path beside the board's second name", "PCB:CHIP", true, "", "BOARD"},
    {"board by its second name", "BOARD", false, "no sub-model BOARD below TRUTH", "BOARD"},
    // CURRENT in any case names the main group's sub-model, which the main
    // group has: two groups for one sub-model.
    {"current in lower case", "current", false, "reach one sub-model"},
};

class AcdGroupNames : public ::testing::TestWithParam<Name> {};

TEST_P(AcdGroupNames, AreReadOneWayByTheToolAndTheRun) {
  const Name& c = GetParam();
  kalvir::test::TempDir dir;
  const std::string placeholder = "submodel GROUP\n" + group_text(c.chip) + "end\n";
  std::string description = placeholder;
  description.replace(description.find("GROUP"), 5, c.name);
  const CommandResult tool = run_tool(dir.path(), description);
  kalvir::acd::ModelGroup acd = read(placeholder);
  acd.submodels.at(0).name = c.name;
  const CommandResult run = run_box(dir.path(), chip_box(c.acd_name), &acd);
  if (c.refused.empty()) {
    EXPECT_EQ(tool.status, 0) << tool.err;
    EXPECT_EQ(tool.err, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "both loaders read the group for the sub-model its node and curve belong to";
    return;
  }
  // The name of a sub-model the model lacks is the run's to find: the tool
  // knows no model.
  if (c.refused.starts_with("no sub-model")) {
    EXPECT_EQ(tool.status, 0) << tool.err;
  } else {
    EXPECT_EQ(tool.status, 1);
    EXPECT_NE(tool.err.find("kalvir_acd_write: TRUTH.acdtxt: line 1: "), std::string::npos) << tool.err;
    EXPECT_NE(tool.err.find(c.refused), std::string::npos) << tool.err;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(c.refused), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Invalid ACD data"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ACD file: TRUTH.acd"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Internal"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Names, AcdGroupNames, ::testing::ValuesIn(kNames), CaseName{});

// ---- Orbital arcs against their time axis.

struct Arc {
  const char* what;
  std::vector<double> times;
  std::vector<double> arc;  // start, startFirst, endFirst, endAll
  std::string refused;      // the tool's and the run's refusal
  std::string told;         // what both tell and go on after, up to the axis's name
  std::string told_after = {};  // and after it
};

void PrintTo(const Arc& c, std::ostream* os) { *os << c.what; }

std::string numbers(const std::vector<double>& v) {
  std::string text;
  for (const double x : v) text += " " + kalvir::platform::shortest_text(x);
  return text;
}

const Arc kArcs[] = {
    {"an orbit of 90 minutes against times in seconds",
     {0, 1800, 3600, 5400},
     {0, 0, 90, 3600},
     "the arcs' first orbits span 0 to 90, 1.67 % of the time axis",
     ""},
    {"arcs in hours against times in seconds", {0, 2700, 5400}, {0, 0, 1.5, 10}, "0.0278 % of the time axis", ""},
    {"an orbit that reads the whole axis", {0, 1800, 3600, 5400}, {0, 0, 5400, 36000}, "", ""},
    {"a time past the orbit",
     {0, 1800, 3600, 5400, 6000},
     {0, 0, 5400, 36000},
     "",
     "the arcs' first orbits span 0 to 5400: time 5 (6000) of the time axis",
     " (0 to 6000) lies past them: a run reads it only at times after the last arc ends at 36000"},
    {"times past the orbit",
     {0, 1800, 3600, 5400, 6000, 6600},
     {0, 0, 5400, 36000},
     "",
     "the arcs' first orbits span 0 to 5400: times 5 to 6 (6000 to 6600) of the time axis",
     " (0 to 6600) lie past them: a run reads only the last of them, and that only at times after the last arc "
     "ends at 36000"},
};

class AcdArcs : public ::testing::TestWithParam<Arc> {};

TEST_P(AcdArcs, AgainstTheirTimesAreJudgedAlikeByTheToolAndTheRun) {
  const Arc& c = GetParam();
  kalvir::test::TempDir dir;
  std::vector<double> solar(c.times.size(), 1.0);
  const std::string description = "submodel RAD\ncase 3\ntimes" + numbers(c.times) + "\narc" + numbers(c.arc) +
                                  "\nsolar 3" + numbers(solar) + "\nend\n";
  const CommandResult tool = run_tool(dir.path(), description);
  kalvir::acd::ModelGroup rad;
  rad.name = "RAD";
  rad.analysisCaseType = 3;
  rad.times = c.times;
  rad.arcs = {{c.arc[0], c.arc[1], c.arc[2], c.arc[3]}};
  rad.solar.nodes = {3};
  for (std::size_t r = 0; r < c.times.size(); ++r) rad.solar.values.push_back({1.0});
  kalvir::acd::ModelGroup root;
  root.submodels = {rad};
  const CommandResult run = run_box(dir.path(), kalvir::test::box::description(), &root);
  if (!c.refused.empty()) {
    EXPECT_EQ(tool.status, 1);
    EXPECT_NE(tool.err.find("kalvir_acd_write: TRUTH.acdtxt: line 4: the arcs' first orbits span"), std::string::npos)
        << tool.err;
    EXPECT_NE(tool.err.find(c.refused + " on line 3"), std::string::npos) << tool.err;
    EXPECT_NE(tool.err.find("are the arc times in the units of the times?"), std::string::npos) << tool.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.refused + " /Submodels/RAD/Mission/Times"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Item: /Submodels/RAD/Mission/OrbitalArcTimes"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find(" T1 = "), std::string::npos) << "no solution ran";
    return;
  }
  EXPECT_EQ(tool.status, 0) << tool.err;
  EXPECT_EQ(run.status, 0) << run.err;
  if (c.told.empty()) {
    EXPECT_EQ(tool.err, "");
    EXPECT_EQ(run.err, "");
    return;
  }
  EXPECT_NE(tool.err.find("line 4: " + c.told + " on line 3" + c.told_after), std::string::npos) << tool.err;
  EXPECT_NE(run.err.find("ACD times past the orbital arcs"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(c.told + " /Submodels/RAD/Mission/Times" + c.told_after), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Arcs, AcdArcs, ::testing::ValuesIn(kArcs), CaseName{});

}  // namespace acd_rules_test
