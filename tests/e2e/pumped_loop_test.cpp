// The pumped water loop of the fluid-loop guide (tools/examples/pumped_loop),
// run as the guide runs it: settled under 300 W its cold plate warms the
// water by Q/(m cp), its radiator gives the load to the sink and the plate
// sits Q/GL above its water; over the step to 600 W what comes in is what
// the sink takes plus what the nodes store. The same description with one
// mistake each ends with status 1 and a line on standard error that names
// the link or node and the value, before anything is solved; a start
// outside the fluid's tables is named once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "tests/support/test_support.h"
#include "tools/acd_writer.h"

namespace pumped_loop_test {


const std::string kExample = KALVIR_SOURCE_DIR "/tools/examples/pumped_loop/pumped_loop.mdbtxt";

struct LoopRun {
  kalvir::test::CommandResult write;  // kalvir_mdb_write
  kalvir::test::CommandResult run;    // the model program (status -1 when not run)
  std::uintmax_t print_bytes = 0;
};

// Writes DESCRIPTION as the guide does (kalvir_mdb_write, an empty ACD file)
// and runs the model program on it.
LoopRun write_and_run(const kalvir::test::TempDir& dir, const std::string& description) {
  {
    std::ofstream out(dir.file("loop.mdbtxt"));
    out << description;
  }
  LoopRun r;
  r.write = kalvir::test::run_command(dir.path(), "'" KALVIR_MDB_WRITE "' loop.mdbtxt .");
  if (r.write.status != 0) return r;
  kalvir::acd::ModelGroup root;
  kalvir::acd::write_acd_file(dir.path() / "PUMPLOOP.acd", root);
  r.run = kalvir::test::run_command(dir.path(), "'" KALVIR_PUMPED_LOOP_PROGRAM "'");
  r.print_bytes = r.run.out.size();
  return r;
}

std::string example() { return kalvir::test::read_file(kExample); }

// TEXT with every FROM replaced by TO (at least one).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  for (; at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
  return text;
}

// Settled under 300 W: the water takes the load over the plate with a rise
// of Q/(m cp) (cp of water at 30-40 deg C and 2 bar, 4178 J/(kg K), from
// steam tables), the plate sits Q/GL = 6 K above its water, and the
// radiator gives the 300 W to the sink through its 30 W/K.
void expect_settled(const LoopRun& r) {
  const double flow = kalvir::test::number_after(r.run.out, "SETTLED FLOW =");
  const double tank = kalvir::test::number_after(r.run.out, "TANK =");
  const double water = kalvir::test::number_after(r.run.out, "PLATE WATER =");
  const double plate = kalvir::test::number_after(r.run.out, " PLATE =");
  ASSERT_GT(flow, 0.01) << r.run.out;
  EXPECT_NEAR(water - tank, 300.0 / (flow * 4178.0), 5e-3 * 300.0 / (flow * 4178.0));
  EXPECT_NEAR(plate - water, 300.0 / 50.0, 1e-3);
  EXPECT_NEAR(tank, 20.0 + 300.0 / 30.0 + 300.0 / 50.0, 0.01);
}

TEST(PumpedLoop, SettlesToTheRiseOfItsFlowAndKeepsItsEnergyOverTheStep) {
  kalvir::test::TempDir dir;
  const LoopRun r = write_and_run(dir, example());
  ASSERT_EQ(r.write.status, 0) << r.write.err;
  EXPECT_EQ(r.write.err, "");  // every linked node gives FF, every link GP
  ASSERT_EQ(r.run.status, 0) << r.run.err << r.run.out.substr(0, 4000);
  EXPECT_EQ(r.run.err, "");
  expect_settled(r);

  // Over the step to 600 W (600 s, far from settled again) the energy that
  // came in is what the sink took plus what the nodes store.
  const double in = kalvir::test::number_after(r.run.out, "STEP IN =");
  const double sink = kalvir::test::number_after(r.run.out, "SINK =");
  const double stored = kalvir::test::number_after(r.run.out, "STORED =");
  EXPECT_DOUBLE_EQ(in, 600.0 * 600.0);
  EXPECT_GT(stored, 0.1 * in);  // a real transient: much of it is stored
  EXPECT_NEAR(in, sink + stored, 2e-3 * in) << "sink " << sink << " stored " << stored;
}

// A loop at rest: every first flow 0, as a user writes who does not know
// the flow. It starts, settles where the example's first flows take it (the
// guide's 0.0498 kg/s) and says nothing on standard error.
TEST(PumpedLoop, StartsFromRestAsFromItsFirstFlows) {
  kalvir::test::TempDir dir;
  const LoopRun r = write_and_run(dir, replaced(example(), "0.05 GP=1", "0 GP=1"));
  ASSERT_EQ(r.write.status, 0) << r.write.err;
  ASSERT_EQ(r.run.status, 0) << r.run.err << r.run.out.substr(0, 4000);
  EXPECT_EQ(r.run.err, "");
  expect_settled(r);
  EXPECT_NEAR(kalvir::test::number_after(r.run.out, "SETTLED FLOW ="), 0.0498, 0.0005);
}

// Without wall roughness the walls have no friction: legal, and the writer
// says so once for each linked node, naming its line, and writes the file.
TEST(PumpedLoop, TheWriterNotesLinkedNodesWithoutWallRoughness) {
  kalvir::test::TempDir dir;
  const LoopRun r = write_and_run(dir, replaced(example(), " FF=1e-5", ""));
  ASSERT_EQ(r.write.status, 0) << r.write.err;
  for (const char* note : {"note: line 20: fluid node PUMPLOOP.10 has links but no wall roughness FF: its walls have "
                           "no friction",
                           "line 21: fluid node PUMPLOOP.20", "line 22: fluid node PUMPLOOP.30",
                           "line 23: fluid node PUMPLOOP.40"})
    EXPECT_NE(r.write.err.find(note), std::string::npos) << note << "\n" << r.write.err;
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err, "");
  // Less loss, more flow than with the rough walls.
  EXPECT_GT(kalvir::test::number_after(r.run.out, "SETTLED FLOW ="), 0.08);
}

struct Mistake {
  const char* what;
  std::string (*spoil)(const std::string& description);
  bool by_writer;                  // kalvir_mdb_write refuses it
  std::vector<const char*> names;  // what standard error names
};

void PrintTo(const Mistake& m, std::ostream* os) { *os << m.what; }

// The loop as humid air at 50 %, one node's PHI replaced by PHI_20.
std::string humid(const std::string& d, const std::string& phi_20) {
  std::string h = replaced(d, "fluid=WATER", "fluid=AIRW PHI=0.5");
  return replaced(h, "AIRW PHI=0.5 P=2e5 T=20 FD=0.01 FL=0.5", "AIRW " + phi_20 + " P=2e5 T=20 FD=0.01 FL=0.5");
}

const Mistake kMistakes[] = {
    {"LinkWithoutFittingFactor",
     [](const std::string& d) { return replaced(d, "link 20 30 0.05 GP=1", "link 20 30 0.05"); },
     true,
     {"line 29", "fitting factor GP", "GP=0 closes the link"}},
    {"AmmoniaNodeInAWaterLoop",
     [](const std::string& d) {
       return replaced(d, "fluid=WATER P=2e5 T=20 FD=0.01 FL=2", "fluid=AMMONIA P=2e5 T=20 FD=0.01 FL=2");
     },
     false,
     {"FLSTCK", "Fluids differ across mass-flow link 2", "Node 20", "(WATER)", "Node 30", "(AMMONIA)"}},
    {"NegativeAbsolutePressure", [](const std::string& d) { return replaced(d, "P=2e5", "P=-1e5"); },
     false, {"FLSTCK", "absolute pressure not greater than zero", "-1.00000E+05", "PABS 0.00000E+00", "Node 10"}},
    {"NoPressureReference", [](const std::string& d) { return replaced(d, "status=J ", ""); },
     false, {"FLSTCK", "No pressure reference", "status J or R", "Node 10"}},
    // The return link closed: the pump feeds a heated dead end (it ran, its
    // plate water taken for steam at 640 C, and ended with status 0).
    {"ReturnLinkClosed", [](const std::string& d) { return replaced(d, "link 40 10 0.05 GP=1", "link 40 10 0.05 GP=0"); },
     false,
     {"FLSTCK", "Fluid nodes whose flow cannot leave",
      "Link 1 alone joins the 3 fluid nodes 20 30 40 (Node 20 in main model, the link's end)",
      "whose pressure Node 10 in main model holds", "Give the loop its link back"}},
    {"RelativeHumidityAboveOne", [](const std::string& d) { return humid(d, "PHI=1.5"); },
     false, {"FGEIND", "Relative humidity PHI = 1.5 is not from 0 to 1", "Node 20"}},
    {"RelativeHumidityBelowZero", [](const std::string& d) { return humid(d, "PHI=-0.2"); },
     false, {"FGEIND", "Relative humidity PHI = -0.2 is not from 0 to 1", "Node 20"}},
    {"HumidNodeWithoutRelativeHumidity", [](const std::string& d) { return humid(d, ""); },
     false, {"FGEIND", "Relative humidity PHI not given", "Node 20"}},
    {"ZeroDiameterMakesTheArea", [](const std::string& d) { return replaced(d, "FD=0.01 FL=0.5", "FD=0 FL=0.5"); },
     false,
     {"FGEOCK", "flow area not greater than zero", "the circle of the hydraulic diameter FD 0.00000E+00", "Node 20"}},
};

class RefusedLoop : public ::testing::TestWithParam<Mistake> {};

TEST_P(RefusedLoop, EndsWithStatusOneNamingWhatIsWrong) {
  const Mistake& m = GetParam();
  kalvir::test::TempDir dir;
  const LoopRun r = write_and_run(dir, m.spoil(example()));
  const kalvir::test::CommandResult& failed = m.by_writer ? r.write : r.run;
  if (!m.by_writer) {
    ASSERT_EQ(r.write.status, 0) << r.write.err;
  }
  EXPECT_EQ(failed.status, 1) << failed.err;
  for (const char* name : m.names) EXPECT_NE(failed.err.find(name), std::string::npos) << name << "\n" << failed.err;
  if (!m.by_writer) {
    // Refused before the first step: no settled state, and a short print.
    EXPECT_EQ(r.run.out.find("SETTLED"), std::string::npos);
    EXPECT_LT(r.print_bytes, 100000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Mistakes, RefusedLoop, ::testing::ValuesIn(kMistakes), kalvir::test::CaseName{});

// A start outside the water's tables (TABS left out: water at 20 K; the
// pressure in bar: water at 2 Pa) is named once on standard error, with the
// values and TABS or PABS, however many steps draw the warning.
struct OutsideCase {
  const char* what;
  std::string (*spoil)(const std::string& description);
  std::vector<const char*> names;
};

void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.what; }

std::string short_run(const std::string& d) {
  return replaced(replaced(d, "real TEND 3600", "real TEND 20"), "real TSTEP 3000", "real TSTEP 10");
}

const OutsideCase kOutside[] = {
    {"TemperatureInKelvinWithoutTabs",
     [](const std::string& d) { return short_run(replaced(d, "control TABS 273.15\n", "")); },
     {"T = 20 with TABS = 0", "(absolute 20 K)"}},
    {"PressureInBar", [](const std::string& d) { return short_run(replaced(d, "P=2e5", "P=2")); },
     {"P = 2 with PABS = 0", "(absolute 2 Pa)"}},
};

class OutsideTables : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(OutsideTables, EachNodeIsNamedOnceOnStandardError) {
  const OutsideCase& c = GetParam();
  kalvir::test::TempDir dir;
  const LoopRun r = write_and_run(dir, c.spoil(example()));
  ASSERT_EQ(r.write.status, 0) << r.write.err;
  const std::string& err = r.run.err;
  for (const char* name : c.names) EXPECT_NE(err.find(name), std::string::npos) << name << "\n" << err;
  // Each node's start named once (the tables' own range warnings, listed
  // once per node and property besides, do not give the start).
  const std::vector<std::string> lines = kalvir::test::split_lines(err);
  for (const char* node : {"Node 10 ", "Node 20 ", "Node 30 ", "Node 40 "}) {
    const auto count = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(node) != std::string::npos && line.find(" with PABS = ") != std::string::npos;
    });
    EXPECT_EQ(count, 1) << node << "\n" << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, OutsideTables, ::testing::ValuesIn(kOutside), kalvir::test::CaseName{});

// A sink hot enough to boil the water at the loop's 2 bar (120 C), or cold
// enough to freeze it, and a loop of steam at 0.2 bar (saturated at 60 C)
// whose sink at 20 C cools it: a single-phase routine can neither boil,
// freeze nor condense. The fluid stays in its phase, each fluid node is named
// once on standard error with the time, its temperature and the saturation
// temperature or freezing point it passed, and the printed enthalpy of every
// fluid node is its phase's at the temperature printed beside it (not the
// other phase's, nor that of an earlier step).
struct PhaseCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> edits;  // of the example
  const char* problem;  // the warning's first line
  const char* limit;    // what its text gives the temperature against
  const char* stays;    // what the text says the node stays
  double quality;       // of the phase it stays in
};

void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.what; }

const PhaseCase kPhaseCases[] = {
    {"HotSinkBoils", {{"node 3 T=20 status=B", "node 3 T=150 status=B"}},
     "Liquid fluid node above its saturation temperature", "saturation temperature 120.", "it stays liquid", 0.0},
    {"ColdSinkFreezes", {{"node 3 T=20 status=B", "node 3 T=-30 status=B"}},
     "Liquid fluid node below its freezing point", "freezing point 0 ", "it stays liquid", 0.0},
    // Steam superheated at 100 C and a load of 1 W, so that the sink cools
    // every node below 60 C.
    {"SteamCondensesAtTheSink",
     {{"P=2e5 T=20 FD", "P=2e4 T=100 FD"}, {"real QLOAD 300", "real QLOAD 1"}, {"real QSTEP 600", "real QSTEP 1"}},
     "Vapour fluid node below its saturation temperature", "saturation temperature 6", "it stays vapour", 1.0},
};

// The last row printed for each fluid node: number, T, P and FE.
struct PrintedNode {
  double t = 0.0, p = 0.0, fe = 0.0;
};

PrintedNode last_printed(const std::string& out, const std::string& label) {
  PrintedNode node;
  for (const std::string& line : kalvir::test::split_lines(out)) {
    std::istringstream in(line);
    std::string number, name;
    PrintedNode row;
    if (in >> number >> name >> row.t >> row.p >> row.fe && name == label) node = row;
  }
  return node;
}

class LeavingTheLiquid : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(LeavingTheLiquid, TheWaterStaysLiquidAndEachNodeIsNamedOnce) {
  const PhaseCase& c = GetParam();
  kalvir::test::TempDir dir;
  std::string description = example();
  for (const auto& [from, to] : c.edits) description = replaced(description, from, to);
  const LoopRun r = write_and_run(dir, description);
  ASSERT_EQ(r.write.status, 0) << r.write.err;
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  const std::string& err = r.run.err;
  EXPECT_NE(err.find(c.problem), std::string::npos) << err;
  // The guide shows the first node named with the sink at 150 C.
  if (std::string_view(c.what) == "HotSinkBoils") {
    EXPECT_NE(err.find("  SNFE, 1 time:\n    Liquid fluid node above its saturation temperature\n    A single-phase "
                       "solution cannot boil it: it stays liquid, its enthalpy that of its phase at its temperature. "
                       "At time 326: T = 120.35, saturation temperature 120.287 (TABS 273.15), P = 200339 (PABS 0). "
                       "Node 40 in main model\n"),
              std::string::npos)
        << err;
  }
  for (const char* node : {"10", "20", "30", "40"}) {
    const std::string tail = std::string(" (PABS 0). Node ") + node + " in main model";
    std::size_t count = 0;
    for (const std::string& line : kalvir::test::split_lines(err)) {
      if (line.find(tail) == std::string::npos) continue;
      ++count;
      EXPECT_NE(line.find(c.stays), std::string::npos) << line;
      EXPECT_NE(line.find("At time "), std::string::npos) << line;
      EXPECT_NE(line.find(c.limit), std::string::npos) << line;
    }
    EXPECT_EQ(count, 1U) << "Node " << node << "\n" << err;
  }
  GLOR.TABS = 273.15;
  GLOR.PABS = 0.0;
  GLOI.MLEVEL = 3;  // the test's own property calls below 0 C print nothing
  for (const char* label : {"TANK", "PLATE", "PIPE", "RADIATOR"}) {
    const PrintedNode n = last_printed(r.run.out, label);
    ASSERT_GT(n.p, 1.0e4) << label;
    // The print's two decimals of T: 0.005 K of the liquid's 4.2 kJ/(kg K),
    // of the steam's 2 kJ/(kg K).
    EXPECT_NEAR(n.fe, XENTH(n.p, n.t, c.quality, kalvir::fluids::kWater, 0), 25.0) << label << " at " << n.t;
  }
}

INSTANTIATE_TEST_SUITE_P(Sinks, LeavingTheLiquid, ::testing::ValuesIn(kPhaseCases), kalvir::test::CaseName{});

}  // namespace pumped_loop_test
