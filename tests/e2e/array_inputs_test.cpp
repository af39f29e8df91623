// User arrays as a user gives them, run as a user runs them: the curve model
// program of tests/support/models/curve_model.h interpolates the board's
// curve POWER by name with INTRP1. Its MDB and ACD files are written by the
// tool commands from text descriptions, or, for inputs the tools refuse, by
// the fixture writers, so that the program's own refusal is seen too.
//
// A curve written by the description tool, or replaced by an ACD curve of
// another number of points, is interpolated exactly as a linear
// interpolation of its points gives it, and the run ends with status 0 and
// nothing on standard error. Every input that would leave the user's data
// unused, or make the interpolation read points out of order, ends with
// status 1 and a message naming the array (or the description line).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/models/curve_model.h"
#include "tests/support/test_support.h"
#include "tools/acd_description.h"
#include "tools/acd_writer.h"
#include "tools/mdb_description.h"
#include "tools/mdb_writer.h"

namespace array_inputs_test {

namespace fs = std::filesystem;
using kalvir::test::CaseName;
using kalvir::test::CommandResult;

// The model without its arrays: deep space in the main model, a board of
// three nodes (submodel 2) joined to it.
constexpr const char* kModel = R"(model CURVE
node 1 T=-20 status=B label=SPACE
GL 1 BOARD.1 0.5
control NODES 1
control TIMEND 3600
control OUTINT 600
control DTIMEI 10
control NLOOP 100
control RELXCA 0.01
control TABS 273.15
control STEFAN 5.670374419e-8
control MLEVEL 0
control MODEL 1
control STEPCT 0
control LOOPCT 0
submodel BOARD
node 1 T=20 C=100 label=BOARD
node 2 T=20 C=100 label=BOARD
node 3 T=20 C=100 label=BOARD
GL 1 2 1.0
GL 2 3 1.0
)";

constexpr const char* kCurve = "curve POWER 0 1 1800 5 3600 2\n";

using Points = std::vector<std::pair<double, double>>;
const Points kCurvePoints{{0, 1}, {1800, 5}, {3600, 2}};

// The value at X of the linear interpolation through POINTS (X inside them).
double linear(const Points& points, double x) {
  for (std::size_t k = 1; k < points.size(); ++k) {
    const auto [x0, y0] = points[k - 1];
    const auto [x1, y1] = points[k];
    if (x <= x1) return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
  }
  return points.back().second;
}

// The (time, value) pairs of the program's " POWER at T = V" lines.
std::vector<std::pair<double, double>> printed_power(const std::string& out) {
  std::vector<std::pair<double, double>> v;
  for (const std::string& line : kalvir::test::split_lines(out)) {
    if (!line.starts_with(curve::kPowerLine)) continue;
    double t = 0, q = 0;
    if (std::sscanf(line.c_str() + curve::kPowerLine.size(), "%lf = %lf", &t, &q) == 2) v.emplace_back(t, q);
  }
  return v;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The inputs of one run: the MDB and ACD descriptions, each either written
// by its tool command or, when a test changes what the tools would write,
// by the fixture writer.
struct Inputs {
  std::string mdb = std::string(kModel) + kCurve;
  std::string acd;
  std::string par;  // no parameter-case file when empty
  // Changes to the model or the ACD file that the tools would refuse.
  std::function<void(kalvir::mdbw::Model&)> spoil_model;
  std::function<void(kalvir::acd::ModelGroup&)> spoil_acd;
};

// Writes the inputs into DIR and runs the program there. A tool that
// refuses its description gives its own result instead.
CommandResult run_curve(const fs::path& dir, const Inputs& in) {
  std::ofstream(dir / "curve.mdbtxt") << in.mdb;
  std::ofstream(dir / "curve.acdtxt") << in.acd;
  if (in.spoil_model) {
    std::istringstream text(in.mdb);
    kalvir::mdbw::Model model = kalvir::mdbw::read_description(text);
    in.spoil_model(model);
    EXPECT_TRUE(kalvir::mdbw::build_mdb(model).save((dir / "CURVE.MDB").string()));
    std::ofstream(dir / curve::kSizesFile)
        << kalvir::mdbw::sizes_file_text(model.name, kalvir::mdbw::model_sizes(model));
  } else {
    const CommandResult w = kalvir::test::run_command(dir, quoted(KALVIR_MDB_WRITE) + " curve.mdbtxt .");
    if (w.status != 0) return w;
  }
  if (in.spoil_acd) {
    std::istringstream text(in.acd);
    kalvir::acd::ModelGroup root = kalvir::acd::read_description(text);
    in.spoil_acd(root);
    kalvir::acd::write_acd_file(dir / "CURVE.acd", root);
  } else {
    const CommandResult w = kalvir::test::run_command(dir, quoted(KALVIR_ACD_WRITE) + " curve.acdtxt CURVE.acd");
    if (w.status != 0) return w;
  }
  if (!in.par.empty()) std::ofstream(dir / "CURVE.PAR") << in.par;
  return kalvir::test::run_command(dir, "timeout 300 " + quoted(KALVIR_CURVE_PROGRAM));
}

// ---- Curves that are used.

struct UsedCase {
  const char* what;
  std::string mdb_arrays;  // the array statements of the board
  std::string acd;
  Points points;           // what the run must interpolate in
};

void PrintTo(const UsedCase& c, std::ostream* os) { *os << c.what; }

class UsedCurve : public ::testing::TestWithParam<UsedCase> {};

TEST_P(UsedCurve, IsInterpolatedAsItsPointsGiveIt) {
  const UsedCase& c = GetParam();
  kalvir::test::TempDir dir;
  Inputs in;
  in.mdb = std::string(kModel) + c.mdb_arrays;
  in.acd = c.acd;
  const CommandResult r = run_curve(dir.path(), in);
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.err, "");
  const auto printed = printed_power(r.out);
  // Outputs at 0, 600, ... 3600 s.
  ASSERT_EQ(printed.size(), 7u) << r.out;
  for (std::size_t k = 0; k < printed.size(); ++k) {
    EXPECT_EQ(printed[k].first, 600.0 * static_cast<double>(k));
    EXPECT_NEAR(printed[k].second, linear(c.points, printed[k].first), 1e-12) << "at " << printed[k].first;
  }
}

const UsedCase kUsed[] = {
    {"curve statement", kCurve, "", kCurvePoints},
    {"real array of dimensions 2 by 3", "array real POWER 0 1 1800 5 3600 2 dims=2x3\n", "", kCurvePoints},
    // The ACD curve has one point more than the model's: the array takes
    // its points, so INTRP1 and INTCY1 read the same ones.
    {"ACD curve of four points",
     kCurve,
     "submodel BOARD\ncurve POWER 0 1 1200 3 2400 6 3600 0\nend\n",
     {{0, 1}, {1200, 3}, {2400, 6}, {3600, 0}}},
    // A step: two equal abscissae.
    {"curve with a step", "curve POWER 0 1 1500 4 1500 8 3600 8\n", "", {{0, 1}, {1500, 4}, {1500, 8}, {3600, 8}}},
    // The variables 1 block moves point 2 to 1200 s before its first
    // lookup: the abscissae still ascend, and every lookup reads the moved
    // point.
    {"curve whose point a block moves",
     std::string(kCurve) + "real REWRITE_AT 0\nreal REWRITE_V 1200\ninteger REWRITE_K 3\n",
     "",
     {{0, 1}, {1200, 5}, {3600, 2}}},
};

INSTANTIATE_TEST_SUITE_P(Runs, UsedCurve, ::testing::ValuesIn(kUsed), CaseName{});

// ---- A curve the run outgrows.

// A load curve that ends at 1800 s, read over a run to 3600 s: every lookup
// after 1800 s holds the last ordinate and warns, hundreds of times. The
// print holds the warning once, and at the end of the run its count, naming
// it by its message number; standard error lists it once with the same count.
TEST(ShortCurve, IsWarnedOfOnceWithItsCountInThePrintAndOnStandardError) {
  kalvir::test::TempDir dir;
  Inputs in;
  in.mdb = std::string(kModel) + "curve POWER 0 1 1800 5\n";
  const CommandResult r = run_curve(dir.path(), in);
  EXPECT_EQ(r.status, 0) << r.err;
  const auto printed = printed_power(r.out);
  ASSERT_EQ(printed.size(), 7u) << r.out;
  for (const auto& [t, q] : printed) EXPECT_NEAR(q, linear({{0, 1}, {1800, 5}}, t), 1e-12) << "at " << t;

  // One frame, numbered as the count line names it.
  const std::string problem = "Problem............: Value out of range of data";
  const std::size_t frame = r.out.find(problem);
  ASSERT_NE(frame, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(problem, frame + 1), std::string::npos);
  const std::size_t heading = r.out.rfind("| MESSAGE ", frame);
  ASSERT_NE(heading, std::string::npos);
  const long number = std::stol(r.out.substr(heading + 10, 4));
  long listed = 0, count = 0;
  const std::size_t line = r.out.find("   Message ");
  ASSERT_NE(line, std::string::npos) << r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 2000));
  ASSERT_EQ(std::sscanf(r.out.c_str() + line, "   Message %ld (LS1INT, code   3): %ld times in all", &listed, &count),
            2)
      << r.out.substr(line, 80);
  EXPECT_EQ(listed, number);
  // At least once in each of the 180 steps after 1800 s.
  EXPECT_GE(count, 180);
  EXPECT_EQ(r.err, "kalvir: run succeeded with these warnings:\n  LS1INT, " + std::to_string(count) +
                       " times:\n    Value out of range of data\n    ARRAY 1 (POWER) of sub-model CURVE:BOARD\n"
                       "    (written once in the printed output; later ones counted only)\n");
}

// ---- Inputs that are refused.

struct RefusedCase {
  const char* what;
  std::function<void(Inputs&)> change;
  std::vector<std::string> err;  // texts standard error holds, in this order
  // Whether the run itself went on and printed its values from the model's
  // own curve (the user's data was not used), or stopped.
  bool model_values = false;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class RefusedInput : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedInput, EndsWithStatusOneNamingTheArrayOrTheLine) {
  const RefusedCase& c = GetParam();
  kalvir::test::TempDir dir;
  Inputs in;
  c.change(in);
  const CommandResult r = run_curve(dir.path(), in);
  EXPECT_EQ(r.status, 1) << r.err << r.out;
  std::size_t at = 0;
  for (const std::string& text : c.err) {
    const std::size_t found = r.err.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\n" << r.err;
    at = found + text.size();
  }
  if (c.model_values) {
    const auto printed = printed_power(r.out);
    ASSERT_EQ(printed.size(), 7u) << r.out;
    for (const auto& [t, q] : printed) EXPECT_NEAR(q, linear(kCurvePoints, t), 1e-12) << "at " << t;
  }
}

constexpr const char* kNotUsed = "  (acda)UpdateArrayPointers, 1 time:\n";

const RefusedCase kRefused[] = {
    // The ACD file's arrays.
    {"ACD array of no name of its model",
     [](Inputs& in) { in.acd = "curve NOSUCH 0 1 10 2\n"; },
     {kNotUsed, "ACD array matches no array of its model and is not used", "The model has no arrays",
      "Array: NOSUCH", "Group: /ModelData/Arrays (model CURVE)", "ACD file: CURVE.acd"},
     true},
    {"ACD curve of a submodel in the main group",
     [](Inputs& in) { in.acd = "curve POWER 0 1 3600 4\n"; },
     {kNotUsed, "ACD array matches no array of its model and is not used", "Array: POWER",
      "Group: /ModelData/Arrays (model CURVE)"},
     true},
    {"ACD curve of a name the submodel lacks",
     [](Inputs& in) { in.acd = "submodel BOARD\ncurve POWR 0 1 3600 4\nend\n"; },
     {kNotUsed, "ACD array matches no array of its model and is not used", "The model's arrays: POWER",
      "Array: POWR", "Group: /Submodels/BOARD/ModelData/Arrays (model CURVE:BOARD)", "ACD file: CURVE.acd"},
     true},
    {"ACD curve of a submodel the model lacks",
     [](Inputs& in) { in.acd = "submodel BORD\ncurve POWER 0 1 3600 4\nend\n"; },
     {"kalvir: run failed in (acds)SetupModelTree", "    no sub-model BORD below CURVE", "    Item: /Submodels/BORD",
      "    ACD file: CURVE.acd", "  (acda)Close, 1 time:",
      "ACD arrays of a group that no submodel of the model reads are not used",
      "Group: /Submodels/BORD/ModelData/Arrays", "Arrays: POWER", "ACD file: CURVE.acd"}},
    {"ACD table for a curve",
     [](Inputs& in) { in.acd = "submodel BOARD\ntable POWER 2 2 0 1 0 1 1 2 3 4\nend\n"; },
     {kNotUsed, "ACD array does not fit the model array and is not used", "arrayType 4, model array form 2 (real)",
      "Array: POWER", "Group: /Submodels/BOARD/ModelData/Arrays (model CURVE:BOARD)"},
     true},
    {"ACD curve of an odd number of values",
     [](Inputs& in) {
       in.acd = "submodel BOARD\ncurve POWER 0 1 3600 4\nend\n";
       in.spoil_acd = [](kalvir::acd::ModelGroup& root) {
         root.submodels.at(0).arrays->records.at(0).values.push_back(7200);
       };
     },
     {kNotUsed, "ACD array does not fit the model array and is not used",
      "5 values cannot fill the model array's dimensions (2, 3)", "Array: POWER"},
     true},
    {"ACD curve whose abscissae decrease",
     [](Inputs& in) {
       in.acd = "submodel BOARD\ncurve POWER 0 1 1800 2 1800 3 2000 4\nend\n";
       in.spoil_acd = [](kalvir::acd::ModelGroup& root) {
         root.submodels.at(0).arrays->records.at(0).values.at(6) = 1000;
       };
     },
     {kNotUsed, "ACD curve abscissae decrease and the curve is not used", "Point 4 at 1000 follows point 3 at 1800",
      "Array: POWER", "Group: /Submodels/BOARD/ModelData/Arrays (model CURVE:BOARD)"},
     true},
    // The model's own curve, as the fixture writer can spoil it.
    {"MDB curve whose abscissae decrease",
     [](Inputs& in) {
       in.spoil_model = [](kalvir::mdbw::Model& m) { m.submodels.at(1).arrays.reals.at(4) = 1000; };
     },
     {"kalvir: run failed", "INTRP1", "Curve abscissae decrease", "Point 3 at 1000 follows point 2 at 1800",
      "ARRAY 1 (POWER) of sub-model CURVE:BOARD"}},
    // A block that writes the curve during the run: from 600 s on, point 3
    // lies at 1000 s, before point 2. The curve was checked at its first
    // lookup; the write has it checked again.
    {"curve a block writes so that its abscissae decrease",
     [](Inputs& in) {
       in.mdb = std::string(kModel) + kCurve + "real REWRITE_AT 600\nreal REWRITE_V 1000\ninteger REWRITE_K 5\n";
     },
     {"kalvir: run failed", "INTRP1", "Curve abscissae decrease", "Point 3 at 1000 follows point 2 at 1800",
      "ARRAY 1 (POWER) of sub-model CURVE:BOARD"}},
    {"one-dimensional real array",
     [](Inputs& in) { in.mdb = std::string(kModel) + "array real POWER 0 1 1800 5 3600 2\n"; },
     {"  INTRP1, ", "Wrong number of dimensions", "A curve is a real array of dimensions (2, n); this one has 1",
      "ARRAY 1 (POWER) of sub-model CURVE:BOARD"}},
    {"integer array",
     [](Inputs& in) { in.mdb = std::string(kModel) + "array integer POWER 0 1 1800 5 dims=2x2\n"; },
     {"  INTRP1, ", "Wrong arithmetic type", "ARRAY 1 (POWER) of sub-model CURVE:BOARD"}},
    // The parameter file's conductor of a submodel, in the form that names
    // no conductor.
    {"parameter conductor named by two submodel nodes",
     [](Inputs& in) { in.par = "$PARAMETERS\n!INITIAL = 'WARM'\nCHANGE GL(BOARD:2,BOARD:3) = 2.5\n"; },
     {"  PARCND, 1 time:", "No matching conductors found", "where: CURVE.PAR line 3: CHANGE GL(BOARD:2,BOARD:3)=2.5"}},
    // The description tools, naming the line.
    {"description curve whose abscissae decrease",
     [](Inputs& in) { in.mdb = std::string(kModel) + "curve POWER 0 1 1800 2 1800 3 1000 4\n"; },
     {"curve.mdbtxt: line 22: the abscissae of curve \"POWER\" decrease: point 4 at 1000 follows point 3 at 1800"}},
    {"description array of dimensions 2 by n whose abscissae decrease",
     [](Inputs& in) { in.mdb = std::string(kModel) + "array real POWER 0 1 1800 2 1000 4 dims=2x3\n"; },
     {"curve.mdbtxt: line 22: the abscissae of curve \"POWER\" decrease: point 3 at 1000 follows point 2 at 1800"}},
    {"description curve of an odd number of values",
     [](Inputs& in) { in.mdb = std::string(kModel) + "curve POWER 0 1 1800\n"; },
     {"curve.mdbtxt: line 22: curve \"POWER\" has 3 values; a curve holds x y pairs"}},
    {"ACD description curve whose abscissae decrease",
     [](Inputs& in) { in.acd = "submodel BOARD\ncurve POWER 0 1 1800 2 1800 3 1000 4\nend\n"; },
     {"curve.acdtxt: line 2: the abscissae of curve POWER decrease: point 4 at 1000 follows point 3 at 1800"}},
    {"ACD description curve given twice",
     [](Inputs& in) { in.acd = "submodel BOARD\ncurve POWER 0 1 3600 4\ncurve POWER 0 2 3600 5\nend\n"; },
     {"curve.acdtxt: line 3: array POWER is given twice (first on line 2)"}},
};

INSTANTIATE_TEST_SUITE_P(Runs, RefusedInput, ::testing::ValuesIn(kRefused), CaseName{});

// The description tool's curve, listed by the show tool by number, name and
// form, as a block and the messages name it.
TEST(ArrayShow, ListsEachArrayByNumberNameAndForm) {
  kalvir::test::TempDir dir;
  std::ofstream(dir.path() / "curve.mdbtxt")
      << std::string(kModel) + kCurve + "table GAIN 0 10 1 3 dims=2\narray integer IDS 4 5 6\n";
  ASSERT_EQ(kalvir::test::run_command(dir.path(), quoted(KALVIR_MDB_WRITE) + " curve.mdbtxt .").status, 0);
  const CommandResult r = kalvir::test::run_command(dir.path(), quoted(KALVIR_MDB_SHOW) + " CURVE.MDB");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string list = "Arrays (number: submodel name, form, dimensions, number of values)\n"
                           "  1: BOARD POWER, real (2, 3), 6 values (a curve)\n"
                           "  2: BOARD GAIN, table of 1 variable(s), 4 reals, header of 6 integers\n"
                           "  3: BOARD IDS, integer (3), 3 values\n";
  EXPECT_NE(r.out.find(list), std::string::npos) << r.out;

  // With the model's ACD file beside it, the show tool loads what a run
  // loads: the ACD curve's four points in place of the model's three.
  std::ofstream(dir.path() / "curve.acdtxt") << "submodel BOARD\ncurve POWER 0 1 1200 3 2400 6 3600 0\nend\n";
  ASSERT_EQ(kalvir::test::run_command(dir.path(), quoted(KALVIR_ACD_WRITE) + " curve.acdtxt CURVE.acd").status, 0);
  const CommandResult with_acd = kalvir::test::run_command(dir.path(), quoted(KALVIR_MDB_SHOW) + " CURVE.MDB");
  ASSERT_EQ(with_acd.status, 0) << with_acd.err << with_acd.out;
  EXPECT_NE(with_acd.out.find("  1: BOARD POWER, real (2, 4), 8 values (a curve)\n"), std::string::npos)
      << with_acd.out;
}

// ---- The guide's other examples on the same model.

// The board's temperatures of the program's last " BOARD at" line.
std::vector<double> last_board(const std::string& out) {
  std::vector<double> t;
  for (const std::string& line : kalvir::test::split_lines(out)) {
    if (!line.starts_with(curve::kBoardLine)) continue;
    double time = 0, t1 = 0, t2 = 0, t3 = 0;
    if (std::sscanf(line.c_str() + curve::kBoardLine.size(), "%lf T = %lf %lf %lf", &time, &t1, &t2, &t3) == 4)
      t = {t1, t2, t3};
  }
  return t;
}

// Replaces the line that starts with FROM in TEXT by TO.
void replace_line(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, text.find('\n', at) - at, to);
}

// A steady state as the guide reaches it: a long transient whose step grows
// once the temperatures settle. 5 W into board node 2 leave through node 1
// and the 0.5 W/K conductor to space at -20: node 1 at -20 + 5 / 0.5 = -10,
// node 2 at -10 + 5 / 1 = -5, node 3 (no load) at -5.
TEST(GuideExamples, ALongTransientReachesTheSteadyState) {
  kalvir::test::TempDir dir;
  Inputs in;
  in.mdb = std::string(kModel) + "curve POWER 0 5 1e9 5\n";
  replace_line(in.mdb, "control TIMEND", "control TIMEND 200000");
  replace_line(in.mdb, "control OUTINT", "control OUTINT 20000");
  replace_line(in.mdb, "control NLOOP", "control NLOOP 200\ncontrol DTPMAX 2\ncontrol DTMAX 5000");
  replace_line(in.mdb, "control RELXCA", "control RELXCA 1e-6");
  const CommandResult r = run_curve(dir.path(), in);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<double> t = last_board(r.out);
  ASSERT_EQ(t.size(), 3u) << r.out;
  EXPECT_NEAR(t[0], -10.0, 1e-4);
  EXPECT_NEAR(t[1], -5.0, 1e-4);
  EXPECT_NEAR(t[2], -5.0, 1e-4);
}

// The parameter file's forms for a submodel's node and conductor, as the
// guide gives them: the case's CSV row at time 0 holds the changed values.
TEST(GuideExamples, ParameterFormsReachTheSubmodelsNodeAndConductor) {
  kalvir::test::TempDir dir;
  Inputs in;
  in.par = "$PARAMETERS, CSV_ENTITIES=(T:BOARD:3, GL:BOARD:(2,3))\n"
           "!INITIAL = 'WARM'\n"
           "CHANGE T:BOARD:3 = 30\n"
           "CHANGE GL:BOARD:(2,3) = 2.5\n";
  const CommandResult r = run_curve(dir.path(), in);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = kalvir::test::lines_of(dir.path() / "CURVE_PAR.csv");
  ASSERT_GE(lines.size(), 4u);
  // Rows: case, title, time, T:BOARD:3, GL:BOARD:(2,3); the first row of
  // each case is its time 0.
  std::vector<std::vector<double>> first_rows;
  int last_case = -1;
  for (std::size_t k = 3; k < lines.size(); ++k) {
    const std::vector<std::string> f = kalvir::test::csv_fields(lines[k]);
    ASSERT_EQ(f.size(), 5u) << lines[k];
    const int number = std::stoi(f[0]);
    if (number != last_case) first_rows.push_back({std::stod(f[2]), std::stod(f[3]), std::stod(f[4])});
    last_case = number;
  }
  ASSERT_EQ(first_rows.size(), 2u);
  EXPECT_EQ(first_rows[0], (std::vector<double>{0.0, 20.0, 1.0}));
  EXPECT_EQ(first_rows[1], (std::vector<double>{0.0, 30.0, 2.5}));
}

}  // namespace array_inputs_test
