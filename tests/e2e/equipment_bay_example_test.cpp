// The equipment bay of the guides (tools/examples/equipment_bay), run as a
// user runs it, against what the guides say of it: where its radiator
// settles for its radiative conductor (worked by hand from the Stefan-
// Boltzmann law, not from the program), what the guide's script reads from
// the result file, which nodes and conductors the guide's parameter cases
// reach, and what a fixed step far above a node's time constant does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/hdf5_read_back.h"
#include "tests/support/test_support.h"
#include "tools/acd_description.h"
#include "tools/acd_writer.h"
#include "tools/mdb_description.h"
#include "tools/mdb_writer.h"

namespace equipment_bay_example_test {

namespace fs = std::filesystem;
using kalvir::test::TempDir;

const std::string kExample = KALVIR_SOURCE_DIR "/tools/examples/equipment_bay/";
constexpr double kStefan = 5.670374419e-8, kTabs = 273.15, kSpace = -270.15;
constexpr double kBoxLoad = 30.0, kSunOnRadiator = 10.0;  // W: QI of EBOX 1, the ACD's solar line
constexpr double kRadiatorGR = 0.425;                     // m^2: 0.85 x 0.5 m^2 x view factor 1
constexpr double kChassisToRadiator = 2.0, kChassisToBoard = 1.5;  // W/K

// The steady temperature (deg C) of a node that sends Q watts through a
// radiative conductor GR (m^2) to a sink at SINK (deg C).
double radiating(double q, double gr, double sink) {
  return std::pow(q / (kStefan * gr) + std::pow(sink + kTabs, 4), 0.25) - kTabs;
}

std::string example(const std::string& name) { return kalvir::test::read_file(kExample + name); }

// The example's description with each FROM replaced by its TO.
std::string edited(const std::string& text, const kalvir::test::TextEdits& edits) {
  std::string out = kalvir::test::edited(text, edits);
  EXPECT_FALSE(out.empty()) << "an edit's first text is not in the example";
  return out;
}

// Writes the bay's inputs (and the case file, when given) into DIR and runs
// the bay's model program there.
kalvir::test::CommandResult run_bay(const TempDir& dir, const std::string& mdb_text, const std::string& par = "") {
  std::istringstream mdb(mdb_text);
  EXPECT_TRUE(kalvir::mdbw::build_mdb(kalvir::mdbw::read_description(mdb)).save(dir.file("BAY.MDB")));
  std::istringstream acd(example("bay.acdtxt"));
  kalvir::acd::write_acd_file(dir.path() / "BAY.acd", kalvir::acd::read_description(acd));
  if (!par.empty()) std::ofstream(dir.file("BAY.PAR")) << par;
  return kalvir::test::run_command(dir.path(), "'" KALVIR_BAY_PROGRAM "'");
}

// The temperatures of the result file's last output, in its node order
// (BAY 1, EBOX 1, EBOX 2, RAD 1), and the number of outputs.
struct LastOutput {
  std::vector<double> t;
  std::size_t outputs = 0;
};
LastOutput last_output(const TempDir& dir) {
  kalvir::test::H5Reader tmd(dir.file("BAY.TMD"));
  EXPECT_TRUE(tmd.ok());
  const std::string data = "/AnalysisSet1/DataGroup1/thermalNodesRealData";
  const std::vector<std::uint64_t> dims = tmd.dims(data);  // (output, node, attribute)
  const std::vector<std::string> names = tmd.strings("/AnalysisSet1/thermalNodesRealAttributes");
  std::size_t column = 0;
  while (column < names.size() && names[column].rfind("Temperature ", 0) != 0) ++column;
  LastOutput r;
  if (dims.size() != 3 || column == names.size()) return r;
  const std::vector<double> values = tmd.doubles(data);
  r.outputs = dims[0];
  for (std::size_t node = 0; node < dims[1]; ++node)
    r.t.push_back(values[((dims[0] - 1) * dims[1] + node) * dims[2] + column]);
  return r;
}

struct Conductor {
  const char* what;
  double gr;       // the value written for the radiator's GR
  double settles;  // where the radiator settles, deg C
};
void PrintTo(const Conductor& c, std::ostream* os) { *os << c.what; }

class BayRadiator : public ::testing::TestWithParam<Conductor> {};

// GR is emissivity x area x view factor in m^2; the program multiplies it
// by STEFAN and the difference of the fourth powers of T + TABS. A value
// in W/K (the slope 4 STEFAN GR T^3 of that law at the radiator's
// temperature, 0.79 W/K) is read as m^2 all the same, and the radiator
// settles 29 K colder with nothing to warn of it.
TEST_P(BayRadiator, SettlesWhereItsConductorRadiatesTheHeatIn) {
  const Conductor& c = GetParam();
  TempDir dir;
  const auto run = run_bay(dir, edited(example("bay.mdbtxt"), {{"GR 1 BAY.1 0.425", "GR 1 BAY.1 " + std::to_string(c.gr)}}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const LastOutput last = last_output(dir);
  ASSERT_EQ(last.t.size(), 4u);
  EXPECT_NEAR(last.t[3], c.settles, 2e-3);
  EXPECT_NEAR(last.t[3], radiating(kBoxLoad + kSunOnRadiator, c.gr, kSpace), 2e-3);
  // The box's 30 W cross the 2 W/K bolts; the board carries nothing.
  EXPECT_NEAR(last.t[1], last.t[3] + kBoxLoad / kChassisToRadiator, 2e-3);
  EXPECT_NEAR(last.t[2], last.t[1], 2e-3);
}

// 0.7927 W/K = 4 STEFAN 0.425 (201.84 K)^3, the slope at -71.31 deg C.
INSTANTIATE_TEST_SUITE_P(Example, BayRadiator,
                         ::testing::Values(Conductor{"as_m2", kRadiatorGR, -71.3065},
                                           Conductor{"given_in_W_per_K", 0.7926933, -100.4327}),
                         kalvir::test::CaseName());

// The guide's script prints each output time's temperatures, in the file's
// node order, labelled SUBMODEL:NUMBER.
TEST(BayResultFile, TheGuidesScriptReadsEveryOutputTime) {
  TempDir dir;
  ASSERT_EQ(run_bay(dir, example("bay.mdbtxt")).status, 0);
  const auto script =
      kalvir::test::run_command(dir.path(), "/usr/bin/python3 '" + kExample + "read_temperatures.py' BAY.TMD");
  ASSERT_EQ(script.status, 0) << script.err;
  const std::vector<std::string> lines = kalvir::test::split_lines(script.out);
  ASSERT_EQ(lines.size(), 11u);  // 0 to 40000 s every 4000 s
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::istringstream in(lines[k]);
    double time = -1;
    std::string space, chassis, board, radiator;
    in >> time >> space >> chassis >> board >> radiator;
    EXPECT_EQ(time, 4000.0 * static_cast<double>(k));
    EXPECT_EQ(space, "BAY:1=-270.15");
    EXPECT_EQ(chassis.rfind("EBOX:1=", 0), 0u) << lines[k];
    EXPECT_EQ(board.rfind("EBOX:2=", 0), 0u) << lines[k];
    ASSERT_EQ(radiator.rfind("RAD:1=", 0), 0u) << lines[k];
    if (k + 1 == lines.size()) {
      EXPECT_NEAR(std::stod(radiator.substr(6)), radiating(40.0, kRadiatorGR, kSpace), 0.006);
    }
  }
}

// The guide's case file: a bare T1 is node 1 of the main model (deep space);
// a node of EBOX needs its path or a GET; GL:EBOX:(1,*) reaches EBOX's own
// conductors only, GL(*) every one. The CSV columns at the end of each case,
// against the hand balances.
TEST(BayParameterCases, ReachTheNodesAndConductorsTheGuideSays) {
  TempDir dir;
  const auto run = run_bay(dir, example("bay.mdbtxt"), example("BAY.PAR"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = kalvir::test::lines_of(dir.path() / "BAY_PAR.csv");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(kalvir::test::csv_fields(lines[2]),
            (std::vector<std::string>{"Parameter case number", "Parameter case name", "Time", "T1", "T:EBOX:1",
                                      "T:RAD:1", "GL:EBOX:(1,BAY:RAD:1)", "GL:EBOX:(1,2)"}));
  std::map<int, std::vector<double>> last;  // case: T1, chassis, radiator, GL to RAD, GL to board
  for (std::size_t k = 3; k < lines.size(); ++k) {
    const std::vector<std::string> f = kalvir::test::csv_fields(lines[k]);
    ASSERT_EQ(f.size(), 8u) << lines[k];
    if (std::stod(f[2]) == 40000.0)
      last[std::stoi(f[0])] = {std::stod(f[3]), std::stod(f[4]), std::stod(f[5]), std::stod(f[6]), std::stod(f[7])};
  }
  ASSERT_EQ(last.size(), 6u);
  struct Expected {
    double sink, box_load, to_radiator, to_board;
  };
  const std::map<int, Expected> expected{{0, {kSpace, 30, 2.0, 1.5}},   // ORIGINAL
                                         {1, {30.0, 30, 2.0, 1.5}},     // CHANGE T1 = 30: space at 30 deg C
                                         {2, {kSpace, 40, 2.0, 1.5}},   // CHANGE QI:EBOX:1 = 40
                                         {3, {kSpace, 40, 2.0, 1.5}},   // GET EBOX, CHANGE QI1 = 40
                                         {4, {kSpace, 30, 2.0, 3.0}},   // SCALE GL:EBOX:(1,*) * 2
                                         {5, {kSpace, 30, 4.0, 3.0}}};  // SCALE GL(*) * 2
  for (const auto& [c, e] : expected) {
    SCOPED_TRACE("case " + std::to_string(c));
    const std::vector<double>& v = last[c];
    const double radiator = radiating(e.box_load + kSunOnRadiator, kRadiatorGR, e.sink);
    EXPECT_NEAR(v[0], e.sink, 1e-9);
    EXPECT_NEAR(v[2], radiator, 2e-3);
    EXPECT_NEAR(v[1], radiator + e.box_load / e.to_radiator, 2e-3);
    EXPECT_EQ(v[3], e.to_radiator);
    EXPECT_EQ(v[4], e.to_board);
  }
}

// The CSV column's label names the conductor from the main model down; in a
// case file the path after EBOX: looks below EBOX only, so no statement can
// name that conductor but GL(*) (the run stops before any case).
TEST(BayParameterCases, ACaseFileCannotNameAConductorToASibling) {
  TempDir dir;
  const auto run =
      run_bay(dir, example("bay.mdbtxt"), "$PARAMETERS\n!INITIAL = 'BOLTS'\nSCALE GL:EBOX:(1,BAY:RAD:1) * 2\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("invalid or ambiguous submodel"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("BAY.PAR line 3"), std::string::npos) << run.err;
}

// Declared by the main model, which holds both its ends, the same conductor
// is reached by its ends, and its CSV column is labelled with that reference.
TEST(BayParameterCases, DeclaredByTheMainModelTheConductorIsReachedByItsEnds) {
  TempDir dir;
  const std::string moved = edited(example("bay.mdbtxt"), {{"GL 1 RAD.1 2.0\n", ""},
                                                          {"control NODES 1\n\nsubmodel EBOX",
                                                           "GL EBOX.1 RAD.1 2.0\ncontrol NODES 1\n\nsubmodel EBOX"}});
  const auto run = run_bay(dir, moved, "$PARAMETERS, CSV_ENTITIES=(GL(*))\n!INITIAL = 'BOLTS'\nSCALE GL(EBOX:1,RAD:1) * 2\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = kalvir::test::lines_of(dir.path() / "BAY_PAR.csv");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(kalvir::test::csv_fields(lines[2]), (std::vector<std::string>{"Parameter case number", "Parameter case name",
                                                                         "Time", "GL(EBOX:1,RAD:1)", "GL:EBOX:(1,2)"}));
  const std::vector<std::string> last = kalvir::test::csv_fields(lines.back());
  ASSERT_EQ(last.size(), 5u);
  EXPECT_EQ(last[0], "1");
  EXPECT_EQ(std::stod(last[3]), 4.0);
  EXPECT_EQ(std::stod(last[4]), 1.5);
}

// A fixed step far above a node's time constant: the board (200 J/K on
// 1.5 W/K to the chassis, 133 s) under Crank-Nicolson steps of 1000 s. Each
// step multiplies the board's lag behind the chassis by about
// (1 - h / 2 tau) / (1 + h / 2 tau) = -0.58: it flips sign at every step (the
// board rings around the chassis), where with DTPMAX the step shrinks to
// what the limit allows and the board cools behind the chassis all along.
TEST(BayStep, AFixedStepFarAboveATimeConstantRings) {
  const auto lags = [](const std::string& mdb_text) {
    TempDir dir;
    EXPECT_EQ(run_bay(dir, mdb_text).status, 0);
    kalvir::test::H5Reader tmd(dir.file("BAY.TMD"));
    const std::vector<double> v = tmd.doubles("/AnalysisSet1/DataGroup1/thermalNodesRealData");
    const std::vector<std::uint64_t> d = tmd.dims("/AnalysisSet1/DataGroup1/thermalNodesRealData");
    std::vector<double> lag;  // board - chassis at each output (the first attribute is T)
    for (std::size_t k = 0; d.size() == 3 && k < d[0]; ++k)
      lag.push_back(v[(k * d[1] + 2) * d[2]] - v[(k * d[1] + 1) * d[2]]);
    return lag;
  };
  const auto sign_changes = [](const std::vector<double>& lag) {
    int n = 0;
    for (std::size_t k = 2; k < lag.size(); ++k) n += (lag[k] > 0) != (lag[k - 1] > 0);
    return n;
  };
  const std::string base = edited(example("bay.mdbtxt"), {{"control TIMEND 40000", "control TIMEND 10000"},
                                                          {"control OUTINT 4000", "control OUTINT 1000"}});
  const std::vector<double> limited = lags(base);
  const std::vector<double> fixed =
      lags(edited(base, {{"control DTIMEI 10", "control DTIMEI 1000"}, {"control DTPMAX 1\n", ""}}));
  ASSERT_EQ(limited.size(), 11u);
  ASSERT_EQ(fixed.size(), 11u);
  EXPECT_EQ(sign_changes(limited), 0);
  EXPECT_GE(sign_changes(fixed), 8);
  for (std::size_t k = 1; k < limited.size(); ++k) EXPECT_GT(limited[k], 0.0) << k;
}

}  // namespace equipment_bay_example_test
