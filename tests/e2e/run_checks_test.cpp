// What enters a run after its start, checked as its start is checked, run as
// a user runs a model: descriptions written for the model program of
// tests/support/models/checks_model.h, each run under the solution routine
// it names, with the program's exit status and standard error held against
// the row.
//
// - A status change that brings into the network a node whose temperature
//   or capacitance is undefined, a capacitance that is negative, or a
//   conductor whose value is undefined, ends the run naming the node or
//   conductor under every thermal and fluid-loop routine (the undefined
//   marker read as a number is a tiny value: a node started at 0 deg C, a
//   conductor that acts as absent).
// - A negative conductor switched on during the run is named on standard
//   error as one active from the start is, and the run goes on with it.
// - A solved temperature below absolute zero (a heat load drawn from a node
//   that its conductors cannot bring in) ends the run at the first step that
//   takes it there, naming the node, under every thermal and fluid routine.
// - Control constants that contradict themselves (DTMAX not positive, DTMIN
//   above DTMAX, a negative NLOOP or RELXCA) are refused where the solution
//   starts, naming the constant and its value.
// - A value of the ACD file that is not a finite number (an edit outside
//   the writer) ends the run naming the array or dataset, the value's
//   place, the group and the file, whether it is read at the start (arrays,
//   static fluxes; before the first step) or first during the run (the time
//   rows).
// - An ACD file that gives one node's flux or one conductor twice (the
//   loads would keep the last), or orbital arcs out of time order (edits
//   outside the writer, which refuses them), ends the run naming the
//   entries, the node or conductor, the dataset and the file; an orbit time
//   mapped off the time axis names the arc, the axis and the group; a flux
//   given to a boundary node, which keeps its temperature, is told once.
// - What a block writes takes effect under every routine: a temperature
//   written once (an event) against an exact solution, a temperature
//   written below absolute zero or not finite, a heat load not finite; a
//   heat switch without hysteresis that the Gear routines cannot converge on
//   is named as such.
// - The same networks and files without the mistake run to their end with
//   status 0 and nothing on standard error.
//
// The table is the place for a further case of this kind: a row gives the
// description, the routine, the ACD file's description, the exit status and
// what standard error must name.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/models/checks_model.h"
#include "tests/support/models/fluid_model.h"
#include "tests/support/models/two_phase_model.h"
#include "tests/support/sample_runs.h"
#include "tests/support/test_support.h"
#include "tests/support/written_inlet.h"
#include "tools/acd_description.h"
#include "tools/acd_writer.h"
#include "tools/mdb_description.h"
#include "tools/mdb_writer.h"

namespace run_checks_test {

namespace fs = std::filesystem;
using kalvir::test::CaseName;
using kalvir::test::CommandResult;

struct Case {
  std::string what;
  std::string description;  // the model's description without its METHOD line
  std::string routine;      // the METHOD the program runs
  int status;
  // What standard error must hold, besides the routine's name when the run
  // fails; none: standard error must be empty.
  std::vector<std::string> named;
  std::string acd = {};  // the ACD file's description (tools/acd_description.h)
  // One value of the written ACD file overwritten in place, as a user's edit
  // outside the writer (h5py) leaves it; none: the file as written. In a
  // dataset of records, the value is the member of that name.
  struct Edit {
    const char* dataset = nullptr;
    std::vector<hsize_t> element;
    double value = 0.0;
    const char* member = nullptr;
  } edit = {};
  // A change of the described groups before they are written, for a file
  // the description tool refuses (as a writer outside it may write one).
  std::function<void(kalvir::acd::ModelGroup&)> regroup = {};
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

const std::vector<std::string> kThermalRoutines{"SLCRNC", "SLFRWD", "SLFWBK", "SLGEAR", "SLGRDJ", "SLMODE"};
// The single-phase fluid-loop routines, which run a thermal network alone too.
const std::vector<std::string> kFluidRoutines{"FLTNTS", "FLTMTS", "FLTNTF"};
// ROUTINES and the two-phase fluid-loop routine, which runs a thermal
// network only beside a fluid node.
std::vector<std::string> with_fgenfi(std::vector<std::string> routines) {
  routines.push_back("FGENFI");
  return routines;
}

using kalvir::test::edited;

// The constants of a run of 100 s, beside the plain ones (TABS 273.15 and the
// print's) that the fluid loop's description of fluid_model.h ends with.
const std::string kRunControls(checks::kRunControls);
const std::string kPlainControls(fluid_model::kDescription.substr(fluid_model::kDescription.find("control TABS")));

// A plate (100 J/K) joined by 1 W/K to a sink at 0 deg C and by 1 W/K to a
// spare node left out of the network (status X) at 40 deg C, which the
// variables 1 block makes a diffusion node at 10 s.
const std::string kPlate = "model CHECKS dystor=20000\n"
                           "node 1 T=20 C=100 label=PLATE\n"
                           "node 2 T=0 status=B label=SINK\n"
                           "node 3 T=40 C=100 status=X label=SPARE\n"
                           "GL 1 2 1.0\n"
                           "GL 1 3 1.0\n"
                           "character CHANGE \"N3 D 10\"\n"
                           "control NODES 3\n" +
                           kRunControls + kPlainControls;
// The plate with the spare node a boundary node, the conductor to it
// inactive until the variables 1 block switches it on at 10 s.
const std::string kSwitched =
    edited(kPlate, {{"GL 1 3 1.0", "GL 1 3 2.0 act=I"}, {"N3 D 10", "GL(1,3) ON 10"}, {"status=X", "status=B"}});

// The plate and the spare node beside a fluid loop, for the fluid-loop
// routines (FGENFI too): the wall (node 1) of the water channel of
// tests/support/models/fluid_model.h, with the spare node joined to it by
// 1 W/K and to the channel by 2 W/K, so that what the spare node brings in
// reaches the water.
const std::string kSpareLoop =
    edited(std::string(fluid_model::kDescription),
           {{"model LOOP", "model CHECKS"},
            {"label=SINK\n", "label=SINK\nnode 3 T=40 C=100 status=X label=SPARE\n"},
            {"link 10 20", "GL 1 3 1.0\nGL 3 20 2.0\ncharacter CHANGE \"N3 D 10\"\nlink 10 20"},
            {"control NODES 2\n", "control NODES 3\n" + kRunControls}});
// The same with the spare node a boundary node, the conductor from the
// wall to it (of VALUE) inactive until the variables 1 block switches it on
// at 10 s.
std::string switched_beside_loop(const std::string& value) {
  return edited(kSpareLoop, {{"GL 1 3 1.0", "GL 1 3 " + value + " act=I"},
                             {"N3 D 10", "GL(1,3) ON 10"},
                             {"status=X label=SPARE", "status=B label=SPARE"}});
}

// A plate drawing 50 W, its only conductor a radiative one to deep space at
// -270 deg C, over 1000 s: it passes absolute zero after some 500 s.
// The plate is node PLATE, deep space node PLATE + 1.
std::string cooled_plate(int plate) {
  return "node " + std::to_string(plate) + " T=20 C=100 QI=-50 label=PLATE\nnode " + std::to_string(plate + 1) +
         " T=-270 status=B label=SPACE\n";
}
std::string cooled_conductor(int plate) {
  return "GR " + std::to_string(plate) + " " + std::to_string(plate + 1) + " 0.1\n";
}
const std::string kCooledRun = edited(kRunControls, {{"control TIMEND 100", "control TIMEND 1000"}});
const std::string kCooled = "model CHECKS dystor=20000\n" + cooled_plate(1) + cooled_conductor(1) +
                            "control NODES 2\n" + kCooledRun + kPlainControls;

// The plate drawing 2000 W through its conductor to the sink, whose exact
// temperature is -2000 + 2020 exp(-t / 100) deg C.
const std::string kDrawn = edited(kPlate, {{"C=100 label=PLATE", "C=100 QI=-2000 label=PLATE"},
                                           {"GL 1 3 1.0\n", ""},
                                           {"character CHANGE \"N3 D 10\"\n", ""}});

// The cooled plate (nodes 3 and 4) beside the water channel of
// tests/support/models/fluid_model.h.
const std::string kLoop =
    edited(std::string(fluid_model::kDescription),
           {{"model LOOP", "model CHECKS"},
            {"label=SINK\n", "label=SINK\n" + cooled_plate(3)},
            {"link 10 20", cooled_conductor(3) + "link 10 20"},
            {"control NODES 2\n", "control NODES 4\n" + kCooledRun}});

// The cooled plate (nodes 2 and 3) beside the ammonia ring of
// tests/support/models/two_phase_model.h.
const std::string kRing =
    edited(std::string(two_phase_model::kDescription),
           {{"model RING", "model CHECKS"},
            {"label=SINK\n", "label=SINK\n" + cooled_plate(2)},
            {"link 10 20", cooled_conductor(2) + "link 10 20"},
            {"control NODES 1\n", "control NODES 3\n" + kCooledRun}});

// Deep space and a shield in the main model, joined by a radiative
// conductor; a board of three nodes with a radiative conductor of its own, a
// curve POWER and a table GAIN; its ACD file holds a dataset of every kind
// of real the run reads (the rows below spoil one value each).
const std::string kShielded = R"(model CHECKS
node 1 T=-20 status=B label=SPACE
node 2 T=0 C=50 label=SHIELD
GL 1 BOARD.1 0.5
GR 1 2 0.1
control NODES 2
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
GR 1 3 0.2
curve POWER 0 1 1800 5 3600 2
table GAIN 0 10 0 1 1 2 3 4 dims=2x2
)";

// Every dataset of reals the run reads: the main group's conductor by
// wavelength band (two bands, two times); the board's static and periodic
// solar flux, its conductor over the period, its curve and its table.
const std::string kShieldedAcd = R"(case 4
times 0 3600
wavebands 0 5e-6 1
conductor - 1 - 2 0.1 0.1 0.1 0.1
submodel BOARD
case 2
period 3600
times 0 1800 3600
static 1 0 0 0 0.5
solar 2 1 2 1
conductor - 1 - 3 0.2 0.3 0.2
curve POWER 0 1 1800 5 3600 2
table GAIN 2 2 0 10 0 1 1 2 3 4
end
)";

// A plate (100 J/K) heated by 20 W, joined to a sink at 0 deg C by a heat
// switch without hysteresis that the variables 1 block sets: 0.1 W/K while
// the plate is below 30 deg C, 2 W/K from 30 on. The plate warms to 30 deg C
// at 1000 ln(18 / 17) = 57.2 s and would hold there.
const std::string kSwitchedOnTemperature = "model CHECKS dystor=20000\n"
                                           "node 1 T=20 C=100 QI=20 label=PLATE\n"
                                           "node 2 T=0 status=B label=SINK\n"
                                           "GL 1 2 0.1\n"
                                           "character GLSWITCH \"1 2 30 0.1 2.0\"\n"
                                           "control NODES 2\n" +
                                           edited(kRunControls, {{"TIMEND 100", "TIMEND 200"}}) + kPlainControls;

// A plate of nine nodes in a square of three by three, 100 J/K each, each
// joined to the next in its row and column by 2 W/K, all at 20 deg C; the
// middle one (node 5) is a boundary node, the corner opposite node 1 (node
// 9) draws 10 W. Steps of at most 1 s, outputs every 10 s.
constexpr int kGridNodes = 9, kGridSink = 5;
constexpr double kGridC = 100.0, kGridG = 2.0, kGridLoad = 10.0, kGridStart = 20.0;
const std::array<std::pair<int, int>, 12> kGridPairs{
    {{1, 2}, {1, 4}, {2, 3}, {2, 5}, {3, 6}, {4, 5}, {4, 7}, {5, 6}, {5, 8}, {6, 9}, {7, 8}, {8, 9}}};
std::string grid_description(const std::string& event) {
  std::string text = "model CHECKS dystor=20000\n";
  for (int i = 1; i <= kGridNodes; ++i)
    text += "node " + std::to_string(i) + " T=20" + (i == kGridSink ? " status=B" : " C=100") +
            (i == kGridNodes ? " QI=10" : "") + "\n";
  for (const auto& [a, b] : kGridPairs) text += "GL " + std::to_string(a) + " " + std::to_string(b) + " 2.0\n";
  return text + "character EVENT \"" + event + "\"\ncontrol NODES 9\n" +
         edited(kRunControls, {{"OUTINT 20", "OUTINT 10"}, {"DTMAX 5", "DTMAX 1"}}) + kPlainControls;
}

// The grid beside a fluid node that nothing joins, for FGENFI, which
// solves no model without fluid nodes: the grid's temperatures are those of
// the grid alone. The other routines run the grid alone.
std::string grid_description(const std::string& routine, const std::string& event) {
  if (routine != "FGENFI") return grid_description(event);
  return edited(grid_description(event),
                {{"GL 1 2 2.0\n", "fluidnode 10 fluid=AMMONIA FST=P&VQ P=6.0e5 VQ=0 FLA=1e-4 FD=0.01 FL=0.5 "
                                  "VOL=5e-5 label=POOL\nGL 1 2 2.0\n"}});
}

// The grid's temperatures at END, from its start to time AT and on from
// there with node NODE set to VALUE: fourth-order Runge-Kutta in steps of
// 0.01 s, whose error is far below a millikelvin.
std::array<double, kGridNodes> grid_solution(double at, int node, double value, double end) {
  std::array<double, kGridNodes> t{};
  t.fill(kGridStart);
  const auto rates = [](const std::array<double, kGridNodes>& x) {
    std::array<double, kGridNodes> r{};
    for (const auto& [a, b] : kGridPairs) {
      const double q = kGridG * (x[b - 1] - x[a - 1]);
      r[a - 1] += q;
      r[b - 1] -= q;
    }
    r[kGridNodes - 1] += kGridLoad;
    for (double& v : r) v /= kGridC;
    r[kGridSink - 1] = 0.0;
    return r;
  };
  const auto advance = [&](double from, double to) {
    const int n = std::max(1, static_cast<int>(std::lround((to - from) / 0.01)));
    const double h = (to - from) / n;
    for (int s = 0; s < n; ++s) {
      const auto along = [&](const std::array<double, kGridNodes>& k, double f) {
        std::array<double, kGridNodes> x = t;
        for (int i = 0; i < kGridNodes; ++i) x[i] += f * k[i];
        return x;
      };
      const auto k1 = rates(t), k2 = rates(along(k1, h / 2)), k3 = rates(along(k2, h / 2)), k4 = rates(along(k3, h));
      for (int i = 0; i < kGridNodes; ++i) t[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    }
  };
  advance(0.0, at);
  t[node - 1] = value;
  advance(at, end);
  return t;
}

// Overwrites element AT of the dataset PATH of FILE with VALUE (its member
// MEMBER in a dataset of records; the library converts the value to the
// element's type).
void overwrite(const fs::path& file, const std::string& path, const std::vector<hsize_t>& at, double value,
               const char* member = nullptr) {
  const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  ASSERT_GE(f, 0) << file;
  const hid_t d = H5Dopen2(f, path.c_str(), H5P_DEFAULT);
  ASSERT_GE(d, 0) << path;
  const hid_t space = H5Dget_space(d);
  EXPECT_GE(H5Sselect_elements(space, H5S_SELECT_SET, 1, at.data()), 0) << path;
  const hsize_t one = 1;
  const hid_t memory = H5Screate_simple(1, &one, nullptr);
  hid_t type = H5T_NATIVE_DOUBLE;
  if (member != nullptr) {
    type = H5Tcreate(H5T_COMPOUND, sizeof value);
    EXPECT_GE(H5Tinsert(type, member, 0, H5T_NATIVE_DOUBLE), 0) << member;
  }
  EXPECT_GE(H5Dwrite(d, type, memory, space, H5P_DEFAULT, &value), 0) << path;
  if (member != nullptr) H5Tclose(type);
  H5Sclose(memory);
  H5Sclose(space);
  H5Dclose(d);
  EXPECT_GE(H5Fclose(f), 0);
}

// DESCRIPTION with control constant NAME at VALUE.
std::string with_control(const std::string& description, const std::string& name, const std::string& value) {
  const std::string line = "control " + name + " ";
  const std::size_t at = description.find(line);
  if (at == std::string::npos) return {};
  return description.substr(0, at) + line + value + description.substr(description.find('\n', at));
}

// What names plate node PLATE below absolute zero.
std::vector<std::string> below_zero(int plate) {
  return {"Temperature below absolute zero", "with TABS = 273.15 (T + TABS = -",
          "Node " + std::to_string(plate) + " in main model"};
}

std::vector<Case> cases() {
  std::vector<Case> rows;
  const auto each = [&](const std::vector<std::string>& routines, const std::string& what,
                        const std::string& description, int status, const std::vector<std::string>& named) {
    for (const std::string& routine : routines) rows.push_back({what + " " + routine, description, routine, status, named});
  };
  const auto each_thermal = [&](const std::string& what, const std::string& description, int status,
                                const std::vector<std::string>& named) {
    each(kThermalRoutines, what, description, status, named);
  };
  // One routine of each way a method follows a changed network: its own
  // flags (Crank-Nicolson), the letters (Gear, modal).
  const std::vector<std::string> followers{"SLCRNC", "SLGEAR", "SLMODE"};
  // A status change that brings in what the model never set.
  const std::vector<std::string> brought{"A status change in the step from TIMEO = ", "1 value is not set"};
  const auto also = [](std::vector<std::string> a, std::initializer_list<std::string> b) {
    a.insert(a.end(), b);
    return a;
  };
  each_thermal("node made D without temperature", edited(kPlate, {{"T=40 C=100 status=X", "T=U C=100 status=X"}}), 1,
               also(brought, {"Temperature not set", "Node 3 in main model"}));
  each(followers, "node made D without capacitance", edited(kPlate, {{"T=40 C=100 status=X", "T=40 C=U status=X"}}),
       1, also(brought, {"Capacitance not set", "Node 3 in main model"}));
  each_thermal("node made D with negative capacitance",
               edited(kPlate, {{"T=40 C=100 status=X", "T=40 C=-100 status=X"}}), 1,
               {"Capacitance is negative or not finite", "Node 3 in main model"});
  each_thermal("conductor switched on without value", edited(kSwitched, {{"GL 1 3 2.0 act=I", "GL 1 3 U act=I"}}), 1,
               also(brought, {"Conductor value not set", "GL(1,3)"}));
  each_thermal("node made D with its values", kPlate, 0, {});
  each(followers, "conductor switched on with its value", kSwitched, 0, {});
  // A negative conductor switched on is told as one active from the start
  // is: the run goes on with it, and names it on standard error.
  for (const std::string& routine : kThermalRoutines)
    rows.push_back({"negative conductor switched on " + routine,
                    edited(kSwitched, {{"GL 1 3 2.0 act=I", "GL 1 3 -0.5 act=I"}}), routine, 0,
                    {"kalvir: run succeeded with these warnings:\n  " + routine + ", 1 time:\n    " + routine +
                     ": Negative linear conductance GL(1,3) = -0.5\n    The run goes on with it\n    Node 1 in main "
                     "model"}});

  // The same under the fluid-loop routines, which read the statuses and
  // letters afresh at every sum, on the water channel whose wall the spare
  // node joins. Unchecked, a node switched in with a negative capacitance
  // ran away (from 40 to 306 deg C in 90 s; FLTNTF ended on its stable
  // step), one without a temperature started from 0 deg C, an undefined
  // capacitance or conductor acted as 0, each with status 0 and nothing
  // said, and no negative conductor was named; a negative capacitance was
  // not refused at the start either.
  for (const std::string& routine : with_fgenfi(kFluidRoutines)) {
    const std::string& spare = kSpareLoop;
    const std::string negative = switched_beside_loop("-0.5");
    const auto negative_named = [&](const std::string& when, const std::string& description) {
      return Case{"negative conductor " + when + " " + routine, description, routine, 0,
                  {"kalvir: run succeeded with these warnings:\n",
                   routine + ": Negative linear conductance GL(1,3) = -0.5\n    The run goes on with it\n    Node 1 "
                             "in main model"}};
    };
    const Case fluid_rows[] = {
        {"node made D without temperature " + routine,
         edited(spare, {{"T=40 C=100 status=X", "T=U C=100 status=X"}}), routine, 1,
         also(brought, {"Temperature not set", "Node 3 in main model"})},
        {"node made D without temperature in variables 2 " + routine,
         edited(spare, {{"T=40 C=100 status=X", "T=U C=100 status=X"}, {"N3 D 10", "N3 D 10 2"}}), routine, 1,
         also(brought, {"Temperature not set", "Node 3 in main model"})},
        {"node made D without capacitance " + routine, edited(spare, {{"T=40 C=100 status=X", "T=40 C=U status=X"}}),
         routine, 1, also(brought, {"Capacitance not set", "Node 3 in main model"})},
        {"node made D with negative capacitance " + routine,
         edited(spare, {{"T=40 C=100 status=X", "T=40 C=-100 status=X"}}), routine, 1,
         {"Capacitance is negative or not finite", "Node 3 in main model"}},
        {"negative capacitance from the start " + routine,
         edited(spare, {{"T=40 C=100 status=X", "T=40 C=-100"}}), routine, 1,
         {"Capacitance is negative or not finite", "Node 3 in main model"}},
        {"conductor switched on without value " + routine, switched_beside_loop("U"), routine, 1,
         also(brought, {"Conductor value not set", "GL(1,3)"})},
        negative_named("switched on", negative),
        negative_named("active from the start", edited(negative, {{" act=I", ""}})),
        // Read as 0 deg C, it started the channel from there, warned only of
        // a start outside the tables.
        {"fluid temperature not set at the start " + routine,
         edited(spare, {{"P=1.01e5 T=20", "P=1.01e5 T=U"}}), routine, 1,
         {"The solution cannot start from the values of this model", "1 value is not set", "Temperature not set",
          "Node 20 in main model"}},
        {"node made D with its values " + routine, spare, routine, 0, {}},
        {"conductor switched on with its value " + routine, switched_beside_loop("1.0"), routine, 0, {}},
    };
    rows.insert(rows.end(), std::begin(fluid_rows), std::end(fluid_rows));
  }

  // A value a block writes onto a node or conductor already in the network,
  // or into a fluid node or link, checked as the start checks it when the
  // block returns: the same conditions and messages, naming the block and
  // the step. Each value under every routine where it exists (the plate for
  // the thermal routines, the water channel's wall beside the spare node for
  // the fluid-loop ones), written at 10 s by the variables 1 block at a
  // step's start, by the variables 2 block, or in the iterations (SLCRNC's
  // and the Gear routines', the single-phase fluid routines' thermal ones,
  // FGENFI's coupled ones; a routine without iterations calls the block at
  // the step's start), the three blocks taken in turn across the values and
  // routines. Unchecked, a capacitance written undefined or not a number was
  // solved as an arithmetic node, a negative one ended the run at absolute
  // zero blaming a heat load, a conductor written undefined was taken as 0,
  // one not a number and a heat load not a number ended it at a runaway
  // temperature (FGENFI: an iteration that failed to converge), a negative
  // conductor written onto an active one was not named; a fluid temperature
  // below absolute zero or undefined, a flow area not positive and a fitting
  // factor negative or not a number ran on with status 0 (a fluid node 0 K
  // cold, flows up to 70 % off), and a fluid temperature or pump head not a
  // number ended it blaming a volume or flow area of another node.
  // How a run meets the value: refused as the start refuses it (a message
  // naming the block and the step, behind it each value), stopped by the
  // value's own message (which names the block), or warned of.
  enum class Met { Refused, Stopped, Warned };
  struct Written {
    std::string what;
    std::string event;  // "ARRAY INDEX VALUE" of checks_model's EVENT
    Met met;
    std::vector<std::string> named;  // what standard error names; a stop names the block after the first two
    bool fluid = false;               // of a fluid node or link: the fluid-loop routines only
    kalvir::test::TextEdits edits = {};  // of the plate's or the channel's description
  };
  const std::vector<Written> written{
      {"capacitance not set", "C 1 U", Met::Refused, {"Capacitance not set", "Node 1 in main model"}},
      {"capacitance not a number", "C 1 nan", Met::Stopped,
       {"Capacitance is negative or not finite", "C = nan at TIMEN = ", ", at Node 1 in main model"}},
      {"negative capacitance", "C 1 -100", Met::Stopped,
       {"Capacitance is negative or not finite", "C = -100 at TIMEN = ", ", at Node 1 in main model"}},
      {"conductor not set", "GL 1 U", Met::Refused,
       {"Conductor value not set", "GL(1,2) is active and holds the undefined value"}},
      {"conductor not a number", "GL 1 nan", Met::Refused,
       {"Conductor value not a finite number", "GL(1,2) = NAN is active. First node: Node 1 in main model"}},
      {"heat load not set", "QI 1 U", Met::Warned,
       {"Heat load QI not set\n    It is taken as zero at Node 1 in main model"}},
      {"heat load not a number", "QI 1 nan", Met::Refused,
       {"Heat load not a finite number", "QI = NAN at Node 1 in main model"}},
      // Beside a second conductor to the sink, which keeps the plate's net
      // conductance positive.
      {"negative conductor", "GL 1 -0.5", Met::Warned,
       {"Negative linear conductance GL(1,2) = -0.5\n    The run goes on with it\n    Node 1 in main model"},
       false,
       {{"GL 1 2 1.0\n", "GL 1 2 1.0\nGL 1 2 2.0\n"}}},
      {"fluid temperature below absolute zero", "FT 2 -300", Met::Refused,
       {"Temperature below absolute zero", "T = -300 with TABS = 273.15", "Node 20 in main model"}, true},
      {"fluid temperature not set", "FT 2 U", Met::Refused, {"Temperature not set", "Node 20 in main model"}, true},
      {"fluid temperature not a number", "FT 2 nan", Met::Refused,
       {"Temperature not a finite number", "T = NAN at Node 20 in main model"}, true},
      {"flow area zero", "FLA 2 0", Met::Stopped,
       {"Fluid node flow area not greater than zero", "Value 0.00000E+00 at TIMEN = ", ", at Node 20 in main model"},
       true},
      {"flow area negative", "FLA 2 -1e-4", Met::Stopped,
       {"Fluid node flow area not greater than zero", "Value -1.00000E-04 at TIMEN = ", ", at Node 20 in main model"},
       true},
      {"fitting factor negative", "GP 1 -0.6", Met::Stopped,
       {"Negative fitting factor of mass-flow link 1", "Value -6.00000E-01 at TIMEN = ",
        " link from Node 10 in main model"},
       true},
      {"fitting factor not a number", "GP 1 nan", Met::Stopped,
       {"Fitting factor of mass-flow link 1 not a finite number", "Value NaN at TIMEN = ",
        " link from Node 10 in main model"},
       true},
      {"pump head not a number", "PS 1 nan", Met::Stopped,
       {"Pressure source of mass-flow link 1 not a finite number", "Value NaN at TIMEN = ",
        " link from Node 10 in main model"},
       true},
  };
  std::vector<std::string> every = kThermalRoutines;
  every.insert(every.end(), kFluidRoutines.begin(), kFluidRoutines.end());
  every = with_fgenfi(every);
  std::size_t turn = 0;
  for (const Written& w : written) {
    for (const std::string& routine : every) {
      const bool fluid_routine = routine.starts_with("FLT") || routine == "FGENFI";
      if (w.fluid && !fluid_routine) continue;
      // Variables 1 at a step's start, variables 2, the iterations.
      const std::size_t block = turn++ % 3;
      std::string when = block == 1 ? " 10 2" : " 10 1";
      if (block == 2) when += routine == "FGENFI" ? " TIMEM FLUID" : fluid_routine ? " TIMEM THERMAL" : " TIMEM";
      const std::string by = std::string("written by the variables ") + (block == 1 ? "2" : "1") + " block";
      std::vector<std::string> named;
      switch (w.met) {
        case Met::Refused:
          named = {"The solution cannot take the values " + by + " in the step from TIMEO = ",
                   "1 value is not set or out of range"};
          named.insert(named.end(), w.named.begin(), w.named.end());
          break;
        case Met::Stopped:
          named = {w.named[0], w.named[1], by, w.named[2]};
          break;
        case Met::Warned:
          named = {"kalvir: run succeeded with these warnings:\n  " + routine + ", 1 time:\n    " + routine + ": " +
                   w.named[0]};
          break;
      }
      const std::string event = "EVENT \"" + w.event + when + "\"";
      rows.push_back({w.what + (block == 0 ? " in variables 1 " : block == 1 ? " in variables 2 " : " in iterations ") +
                          routine,
                      edited(edited(fluid_routine ? kSpareLoop : kPlate, w.edits), {{"CHANGE \"N3 D 10\"", event}}),
                      routine,
                      w.met == Met::Warned ? 0 : 1, named});
    }
  }

  // A solved temperature below absolute zero, under every routine.
  each_thermal("radiating plate drawn below absolute zero", kCooled, 1, below_zero(1));
  for (const std::string routine : {"FLTNTS", "FLTMTS", "FLTNTF"})
    rows.push_back({std::string("radiating plate drawn below absolute zero ") + routine, kLoop, routine, 1, below_zero(3)});
  rows.push_back({"radiating plate drawn below absolute zero FGENFI", kRing, "FGENFI", 1, below_zero(2)});
  each_thermal("conducting plate drawn below absolute zero", kDrawn, 1, below_zero(1));
  rows.push_back({"plate drawn above absolute zero SLFRWD", edited(kDrawn, {{"QI=-2000", "QI=-200"}}), "SLFRWD", 0, {}});
  rows.push_back({"loop with plate drawn above absolute zero FLTNTF", edited(kLoop, {{"QI=-50", "QI=-5"}}), "FLTNTF", 0, {}});
  // The ring's boiling under QTRSOL "YES" takes some steps with the nodal
  // balances, which a run lists; nothing else is said.
  rows.push_back({"ring with plate drawn above absolute zero FGENFI", edited(kRing, {{"QI=-50", "QI=-5"}}), "FGENFI", 0,
                  {"kalvir: run succeeded with these warnings:\n  FGENFI, ", "Steps solved with the nodal balances"}});

  // What a block writes once: below absolute zero it is refused as a solved
  // temperature is; a temperature that is not a number ends a Gear run
  // naming it, the node and the block, where it was written (a heat load
  // not a number: the table above).
  each(kThermalRoutines, "temperature written below absolute zero",
       edited(kPlate, {{"CHANGE \"N3 D 10\"", "EVENT \"T 1 -300 10 1\""}}), 1, below_zero(1));
  for (const std::string gear : {"SLGEAR", "SLGRDJ"}) {
    for (const char* block : {"1", "2"})
      rows.push_back({std::string("temperature written not a number in variables ") + block + " " + gear,
                      edited(kPlate, {{"CHANGE \"N3 D 10\"", std::string("EVENT \"T 1 nan 10 ") + block + "\""}}),
                      gear, 1,
                      {"Temperature not a finite number", "T = nan at TIMEN = ",
                       std::string("written by the variables ") + block + " block, at Node 1 in main model"}});
    rows.push_back({"boundary written infinite " + gear,
                    edited(kPlate, {{"CHANGE \"N3 D 10\"", "EVENT \"T 2 -inf 10 1\""}}),
                    gear, 1, {"Temperature not a finite number", "T = -inf", "Node 2 in main model"}});

    // Where the plate would hold at 30 deg C the switch flips at every
    // iteration: the run ends naming the node, the step and the switching.
    rows.push_back({"heat switch without hysteresis " + gear, kSwitchedOnTemperature, gear, 1,
                    {"Failed to converge within NLOOP iterations", "in the step from TIMEO = ",
                     "changed conductors in each of the last 100 iterations", "hysteresis",
                     "Largest change at Node 1 in main model"}});
    // With a band wider than a step moves the plate, as the guide advises.
    rows.push_back({"heat switch with hysteresis " + gear,
                    edited(kSwitchedOnTemperature, {{"0.1 2.0\"", "0.1 2.0 1.0\""}}), gear, 0, {}});
  }

  // A temperature written not finite on the grid (node 2, or the boundary
  // node 5) ends the run under every routine naming the node written and
  // the block, where it was written: in a step's start, its end, or the
  // iterations of the routines that call the variables 1 block there. The
  // routines' sweeps named the first node they found out of range (node 1),
  // and FLTNTF went on to the end with status 0. FGENFI runs the grid beside
  // a fluid node and calls the block in its coupled iterations too (SOLTYP
  // "FLUID").
  std::vector<std::string> every_routine = with_fgenfi(kThermalRoutines);
  every_routine.insert(every_routine.end(), kFluidRoutines.begin(), kFluidRoutines.end());
  const auto not_finite = [](const char* value, int node, int block) -> std::vector<std::string> {
    return {"Temperature not a finite number", std::string("T = ") + value + " at TIMEN = ",
            "written by the variables " + std::to_string(block) + " block, at Node " + std::to_string(node) +
                " in main model"};
  };
  for (const std::string& routine : every_routine) {
    const bool fluid = routine.starts_with("FLT");
    const auto grid = [&](const std::string& event) { return grid_description(routine, event); };
    rows.push_back({"grid node written not a number in variables 1 " + routine, grid("T 2 nan 30 1"), routine, 1,
                    not_finite("nan", 2, 1)});
    rows.push_back({"grid node written not a number in variables 2 " + routine, grid("T 2 nan 30 2"), routine, 1,
                    not_finite("nan", 2, 2)});
    rows.push_back({"grid boundary written infinite " + routine, grid("T 5 -inf 30 1"), routine, 1,
                    not_finite("-inf", 5, 1)});
    if (routine == "SLCRNC" || fluid)
      rows.push_back({"grid node written infinite in iterations " + routine,
                      grid(fluid ? "T 2 inf 30 1 TIMEM THERMAL" : "T 2 inf 30 1 TIMEM"), routine, 1,
                      not_finite("inf", 2, 1)});
    if (routine == "FGENFI")
      rows.push_back({"grid node written infinite in coupled iterations " + routine, grid("T 2 inf 30 1 TIMEM FLUID"),
                      routine, 1, not_finite("inf", 2, 1)});
  }

  // Settings that contradict themselves, under each frame that starts a
  // solution (thermal, single-phase fluid, two-phase fluid).
  struct Setting {
    std::string name, value, named;
  };
  const Setting settings[] = {
      {"DTMAX", "-1", "Control constant DTMAX = -1 is not greater than zero"},
      {"NLOOP", "-5", "Control constant NLOOP = -5 is negative"},
      {"RELXCA", "-0.01", "Control constant RELXCA = -0.01 is negative"},
      {"DTMIN", "10", "Control constant DTMIN = 10 is greater than DTMAX = 5"},
      {"RELXCA", "0", "Control constant RELXCA = 0 is zero"},
  };
  const std::pair<std::string, const std::string*> frames[][2] = {
      {{"SLCRNC", &kPlate}, {"FLTMTS", &kLoop}},
      {{"SLGEAR", &kPlate}, {"FGENFI", &kRing}},
      {{"SLFRWD", &kPlate}, {"FLTNTF", &kLoop}},
      {{"SLMODE", &kPlate}, {"FLTNTS", &kLoop}},
      {{"SLGRDJ", &kPlate}, {"FLTMTS", &kLoop}},
  };
  for (std::size_t s = 0; s < std::size(settings); ++s)
    for (const auto& [routine, description] : frames[s])
      rows.push_back({settings[s].name + " " + settings[s].value + " " + routine,
                      with_control(*description, settings[s].name, settings[s].value), routine, 1,
                      {settings[s].named}});

  // Values of the ACD file that are not finite numbers, read at the start
  // (arrays, static fluxes) or first during the run (the time rows): each
  // names the array or dataset, the value's place, the group and the file.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const char* const arrays = "/Submodels/BOARD/ModelData/Arrays/ArrayData";
  const std::string refused = "kalvir: run failed in (acda)UpdateArrayPointers";
  const std::string group = "Group: /Submodels/BOARD/ModelData/Arrays (model CHECKS:BOARD)";
  struct Spoilt {
    const char* what;
    Case::Edit edit;
    std::vector<std::string> named;
  };
  // ArrayData holds POWER's six values, then GAIN's four values and its two
  // breakpoints of each dimension.
  const Spoilt spoilt[] = {
      {"NaN ordinate of a curve", {arrays, {3}, kNaN},
       {refused, "ACD array holds a value that is not a finite number", "Point 2 ordinate is nan", "Array: POWER",
        group, "ACD file: CHECKS.acd"}},
      {"NaN abscissa of a curve", {arrays, {4}, kNaN},
       {refused, "Point 3 abscissa is nan", "Array: POWER", group, "ACD file: CHECKS.acd"}},
      {"infinite value of a table", {arrays, {8}, -kInf},
       {refused, "Table value (2, 1) is -inf", "Array: GAIN", group, "ACD file: CHECKS.acd"}},
      {"infinite breakpoint of a table", {arrays, {11}, kInf},
       {refused, "Breakpoint 2 of dimension 1 is inf", "Array: GAIN", group, "ACD file: CHECKS.acd"}},
      {"infinite static solar flux", {"/Submodels/BOARD/ModelData/Static/SolarFluxes", {0}, kInf},
       {"kalvir: run failed in (acds)staticloadtree", "Invalid ACD data",
        "value 1 (node 1 of sub-model CHECKS:BOARD) is inf, not a finite number",
        "Item: /Submodels/BOARD/ModelData/Static/SolarFluxes", "ACD file: CHECKS.acd"}},
      {"NaN time-dependent solar flux", {"/Submodels/BOARD/ModelData/TimeDependent/SolarFluxes/Values", {1, 0}, kNaN},
       {"kalvir: run failed in (acds)Load2DDatasetRowDble", "Invalid ACD data",
        "value at time 1800 (row 2) of node 2 of sub-model CHECKS:BOARD (column 1) is nan",
        "Item: /Submodels/BOARD/ModelData/TimeDependent/SolarFluxes/Values", "ACD file: CHECKS.acd"}},
      {"NaN radiative conductor late in the period",
       {"/Submodels/BOARD/ModelData/TimeDependent/RadiativeConductors/Values", {2, 0}, kNaN},
       {"kalvir: run failed in (acds)Load2DDatasetRowDble",
        "value at time 3600 (row 3) of conductor 1 (node 1 of sub-model CHECKS:BOARD to node 3 of sub-model "
        "CHECKS:BOARD) is nan",
        "Item: /Submodels/BOARD/ModelData/TimeDependent/RadiativeConductors/Values", "ACD file: CHECKS.acd"}},
      {"infinite radiative conductor of a band", {"/ModelData/TimeDependent/RadiativeConductors/Values", {1, 0, 1}, kInf},
       {"kalvir: run failed in (acds)Load3DTdDatasetRowDble",
        "value at time 3600 (row 2) of conductor 1 (node 1 of sub-model CHECKS to node 2 of sub-model CHECKS), band 2 "
        "is inf",
        "Item: /ModelData/TimeDependent/RadiativeConductors/Values", "ACD file: CHECKS.acd"}},
  };
  rows.push_back({"ACD file as written SLCRNC", kShielded, "SLCRNC", 0, {}, kShieldedAcd});
  for (const Spoilt& v : spoilt)
    rows.push_back({std::string(v.what) + " SLCRNC", kShielded, "SLCRNC", 1, v.named, kShieldedAcd, v.edit});

  // Case data given twice or out of order: each edit turns the second of two
  // different entries into a copy of the first (or an arc into one that
  // starts before the one before it ends).
  const std::string refused_tree = "kalvir: run failed in (acds)SetupModelTree";
  const std::string board = "/Submodels/BOARD/ModelData/";
  const std::string file = "ACD file: CHECKS.acd";
  const std::string lost = "so one of its values would be lost";
  const std::string fluxes = "submodel BOARD\ncase 2\nperiod 3600\ntimes 0 1800 3600\n"
                             "static 1 0 0 0 1\nstatic 3 0 0 0 2\nsolar 2 1 2 1\nsolar 3 0 4 0\n"
                             "conductor - 1 - 3 0.2 0.3 0.2\nconductor - 3 - 2 0.1 0.1 0.1\nend\n";
  const std::string td = board + "TimeDependent/";
  // The board with a second radiative conductor, 2 to 3.
  const std::string two_conductors = edited(kShielded, {{"GR 1 3 0.2\n", "GR 1 3 0.2\nGR 2 3 0.1\n"}});
  const struct Twice {
    const char* what;
    Case::Edit edit;
    std::vector<std::string> named;
  } twice[] = {
      {"ACD flux node listed twice", {"/Submodels/BOARD/ModelData/TimeDependent/SolarFluxes/Nodes", {1}, 2.0},
       {refused_tree, "Invalid ACD data", "node 2 of sub-model CHECKS:BOARD listed twice (entries 1 and 2), " + lost,
        "Item: " + td + "SolarFluxes/Nodes", file}},
      {"ACD static node listed twice", {"/Submodels/BOARD/ModelData/NodeList", {1}, 1.0},
       {refused_tree, "node 1 of sub-model CHECKS:BOARD listed twice (entries 1 and 2), " + lost,
        "Item: " + board + "NodeList", file}},
      // Record 2 becomes 3 to 1: the conductor of record 1, its ends swapped.
      {"ACD conductor given twice",
       {"/Submodels/BOARD/ModelData/TimeDependent/RadiativeConductors/NodePairs", {1}, 1.0, "nodeNumberJ"},
       {refused_tree,
        "records 1 and 2 name one radiative conductor (node 1 of sub-model CHECKS:BOARD to node 3 of sub-model "
        "CHECKS:BOARD), " + lost,
        "Item: " + td + "RadiativeConductors/NodePairs", file}},
  };
  rows.push_back({"ACD fluxes and conductors as written SLCRNC", two_conductors, "SLCRNC", 0, {}, fluxes});
  for (const Twice& t : twice)
    rows.push_back({std::string(t.what) + " SLCRNC", two_conductors, "SLCRNC", 1, t.named, fluxes, t.edit});

  // Two orbital arcs with a gap, on an axis that covers their first orbits.
  const std::string arcs = "submodel BOARD\ncase 3\ntimes 0 600 1800 2400\n"
                           "arc 0 0 600 1200\narc 1800 1800 2400 3600\nsolar 2 0 30 0 60\nend\n";
  rows.push_back({"ACD arcs in time order SLCRNC", kShielded, "SLCRNC", 0, {}, arcs});
  rows.push_back({"ACD arcs out of time order SLCRNC", kShielded, "SLCRNC", 1,
                  {refused_tree,
                   "arc 2 starts at 0, before arc 1 ends at 1200: arcs follow one another in time",
                   "Item: /Submodels/BOARD/Mission/OrbitalArcTimes records 1 and 2", file},
                  arcs, {"/Submodels/BOARD/Mission/OrbitalArcTimes", {1}, 0.0, "start"}});
  // The axis ends at 2000 s, inside the first orbit of arc 2.
  rows.push_back({"ACD arc first orbit off the time axis SLCRNC", kShielded, "SLCRNC", 1,
                  {"TIMIN1 1: TIMEM = ",
                   " maps through arc 2 (start 1800, startFirst 1800, endFirst 2400, endAll 3600) to ",
                   ", outside the time axis from 0 to 2000 (/Submodels/BOARD/Mission/Times, the arcs in "
                   "/Submodels/BOARD/Mission/OrbitalArcTimes, ACD file CHECKS.acd)"},
                  edited(arcs, {{"times 0 600 1800 2400", "times 0 600 1800 2000"}})});
  // An arc that ends before it starts (an edit outside the writer, which
  // refuses it): the run would map every time after the arc's start past the
  // last arc's end.
  rows.push_back({"ACD arc ending before it starts SLCRNC", kShielded, "SLCRNC", 1,
                  {refused_tree, "arc 2 ends at 1700 (endAll), before it starts at 1800 (start)",
                   "Item: /Submodels/BOARD/Mission/OrbitalArcTimes record 2", file},
                  arcs, {"/Submodels/BOARD/Mission/OrbitalArcTimes", {1}, 1700.0, "endAll"}});
  // A period edited shorter than the times it repeats: the rows past it
  // would never be read.
  rows.push_back({"ACD period shorter than its times SLCRNC", two_conductors, "SLCRNC", 1,
                  {refused_tree, "period 1800 is shorter than the time axis /Submodels/BOARD/Mission/Times (0 to 3600)",
                   "Item: /Submodels/BOARD/Mission period", file},
                  fluxes, {}, [](kalvir::acd::ModelGroup& g) { g.submodels.at(0).period = 1800.0; }});
  // Two groups of the board, one named in lower case, each with its own
  // solar flux of node 2: the run would keep the one it read last.
  const auto board_twice = [](kalvir::acd::ModelGroup& g) {
    g.submodels.push_back(g.submodels.at(0));
    g.submodels.back().name = "board";
    g.submodels.back().staticSolar = {7.0, 7.0};
  };
  rows.push_back({"ACD groups of the board by two names SLCRNC", two_conductors, "SLCRNC", 1,
                  {refused_tree,
                   "sub-model groups \"/Submodels/BOARD\" and \"/Submodels/board\" reach one sub-model, CHECKS:BOARD",
                   "Item: /Submodels/board", file},
                  fluxes, {}, board_twice});
  rows.push_back({"ACD group CURRENT beside the main group SLCRNC", kShielded, "SLCRNC", 1,
                  {refused_tree, "sub-model groups \"/\" and \"/Submodels/CURRENT\" reach one sub-model, CHECKS",
                   "Item: /Submodels/CURRENT", file},
                  "case 0\n", {}, [](kalvir::acd::ModelGroup& g) {
                    kalvir::acd::ModelGroup current;
                    current.name = "CURRENT";
                    g.submodels.push_back(current);
                  }});
  // Deep space, a boundary node, given a static and a time-dependent flux.
  rows.push_back({"ACD flux of a boundary node SLCRNC", kShielded, "SLCRNC", 0,
                  {"kalvir: run succeeded with these warnings:\n  (acds)createnodemap, 1 time:\n"
                   "    Heat flux of a boundary node has no effect: the node keeps its temperature\n"
                   "    Boundary node 1 of sub-model CHECKS\n    Dataset: /ModelData/NodeList\n    " + file,
                   "  (acds)createnodemap, 1 time:\n"
                   "    Heat flux of a boundary node has no effect: the node keeps its temperature\n"
                   "    Boundary node 1 of sub-model CHECKS\n"
                   "    Dataset: /ModelData/TimeDependent/AlbedoFluxes/Nodes\n    " + file},
                  "case 2\nperiod 3600\ntimes 0 3600\nstatic 1 0 0 0 50\nstatic 2 0 0 0 5\nalbedo 1 10 20\n"});
  return rows;
}

// Writes the inputs of C into DIR and runs the program there.
// SHELL_PREFIX runs before the program in its shell (a resource limit).
CommandResult run_case(const Case& c, const fs::path& dir, const std::string& shell_prefix = "") {
  // METHOD is a constant of the main model: before its first submodel.
  std::string text = c.description;
  const std::size_t submodel = text.find("\nsubmodel ");
  text.insert(submodel == std::string::npos ? text.size() : submodel + 1, "character METHOD " + c.routine + "\n");
  std::istringstream in(text);
  const kalvir::mdbw::Model model = kalvir::mdbw::read_description(in);
  EXPECT_TRUE(kalvir::mdbw::build_mdb(model).save((dir / "CHECKS.MDB").string()));
  std::ofstream(dir / std::string(checks::kSizesFile))
      << kalvir::mdbw::sizes_file_text(model.name, kalvir::mdbw::model_sizes(model));
  std::istringstream acd(c.acd);
  kalvir::acd::ModelGroup groups = kalvir::acd::read_description(acd);
  if (c.regroup) c.regroup(groups);
  kalvir::acd::write_acd_file(dir / "CHECKS.acd", groups);
  if (c.edit.dataset != nullptr)
    overwrite(dir / "CHECKS.acd", c.edit.dataset, c.edit.element, c.edit.value, c.edit.member);
  return kalvir::test::run_command(dir, shell_prefix + "timeout 300 '" KALVIR_CHECKS_PROGRAM "'");
}

class RunChecks : public ::testing::TestWithParam<Case> {};

TEST_P(RunChecks, RunEndsWithItsStatusNamingWhatIsWrong) {
  const Case& c = GetParam();
  ASSERT_FALSE(c.description.empty()) << "an edit of the case finds nothing to replace";
  kalvir::test::TempDir dir;
  const CommandResult run = run_case(c, dir.path());
  EXPECT_EQ(run.status, c.status) << run.err;
  if (c.named.empty()) {
    EXPECT_EQ(run.err, "");
    return;
  }
  // A routine's own failure names it; an input's names what it read.
  if (c.status != 0 && c.acd.empty()) {
    EXPECT_NE(run.err.find(c.routine + ": "), std::string::npos) << run.err;
  }
  std::size_t at = 0;  // the texts come in their order
  for (const std::string& text : c.named) {
    const std::size_t found = run.err.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\n" << run.err;
    at = found + text.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunChecks, ::testing::ValuesIn(cases()), CaseName());

// A node of the board with a static line and a time-dependent solar flux:
// the time-dependent flux replaces the static solar flux at every step (a
// static one of 100 W leaves every temperature as a static one of 0 W
// does), and the static albedo flux stays (without it the board ends
// colder).
TEST(RunChecksAcd, ATimeDependentFluxReplacesTheStaticOneOfItsKindOnly) {
  const auto temperatures = [](const std::string& node_lines) {
    kalvir::test::TempDir dir;
    const CommandResult run =
        run_case({"SLCRNC", kShielded, "SLCRNC", 0, {},
                  "submodel BOARD\ncase 2\nperiod 3600\ntimes 0 3600\n" + node_lines + "end\n"},
                 dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<double> t;
    for (const std::string& line : kalvir::test::split_lines(run.out))
      if (line.starts_with(checks::kTemperatureLine)) t.push_back(std::strtod(line.c_str() + line.find('=') + 1, nullptr));
    return t;
  };
  const std::vector<double> both = temperatures("static 2 7 0 0 100\nsolar 2 5 5\n");
  ASSERT_EQ(both.size(), 5u);
  EXPECT_EQ(both, temperatures("static 2 7 0 0 0\nsolar 2 5 5\n"));
  const std::vector<double> without_albedo = temperatures("solar 2 5 5\n");
  ASSERT_EQ(without_albedo.size(), 5u);
  for (std::size_t k = 2; k < 5; ++k) EXPECT_GT(both[k], without_albedo[k] + 0.1) << "board node " << k - 1;
}

// A submodel named in lower case takes the case data of its group, named
// either way: a plate (100 J/K) at 0 deg C joined by 1 W/K to a sink at 0 deg
// C takes a static solar flux of 5 W, and over 1000 s (ten time constants)
// reaches 5 (1 - exp(-10)) deg C.
TEST(RunChecksAcd, AGroupReachesASubmodelNamedInLowerCase) {
  const std::string model = "model CHECKS dystor=20000\nnode 1 T=0 status=B label=SINK\nGL 1 sub.1 1.0\n"
                            "control NODES 1\n" + kCooledRun + kPlainControls + "submodel sub\nnode 1 T=0 C=100\n";
  const double expected = 5.0 * (1.0 - std::exp(-10.0));
  for (const std::string group : {"sub", "SUB"}) {
    kalvir::test::TempDir dir;
    const CommandResult run =
        run_case({"SLCRNC", model, "SLCRNC", 0, {}, "submodel " + group + "\ncase 1\nstatic 1 0 0 0 5\nend\n"},
                 dir.path());
    ASSERT_EQ(run.status, 0) << group << "\n" << run.err;
    EXPECT_EQ(run.err, "") << group;
    double plate = std::nan("");
    for (const std::string& line : kalvir::test::split_lines(run.out))
      if (line.starts_with(std::string(checks::kTemperatureLine) + "2 ="))
        plate = std::strtod(line.c_str() + line.find('=') + 1, nullptr);
    EXPECT_NEAR(plate, expected, 1e-3) << group;
  }
}

// The plate drawing 2000 W through 1 W/K from 20 deg C passes absolute zero at
// t* = 100 ln(2020 / (2000 - 273.15)) s: every routine ends the run at the
// first step that ends past it (steps of at most DTMAX = 5 s), and names the
// temperature that step reached.
TEST(RunChecksTime, RunEndsAtTheFirstStepPastAbsoluteZero) {
  const double crossing = 100.0 * std::log(2020.0 / (2000.0 - 273.15));
  for (const std::string& routine : kThermalRoutines) {
    kalvir::test::TempDir dir;
    const CommandResult run = run_case({routine, kDrawn, routine, 1, {}}, dir.path());
    ASSERT_EQ(run.status, 1) << routine << "\n" << run.err;
    const std::size_t t_at = run.err.find("T = "), time_at = run.err.find("at TIMEN = ");
    ASSERT_NE(time_at, std::string::npos) << routine << "\n" << run.err;
    const double t = std::strtod(run.err.c_str() + t_at + 4, nullptr);
    const double time = std::strtod(run.err.c_str() + time_at + 11, nullptr);
    EXPECT_GE(time, crossing - 0.5) << routine;
    EXPECT_LE(time, crossing + 5.0) << routine;
    EXPECT_LT(t, -273.15) << routine;
    // The step before it ended above absolute zero: the exact solution at the
    // step's end lies within what a first-order step of 5 s may be off by.
    EXPECT_NEAR(t, -2000.0 + 2020.0 * std::exp(-time / 100.0), 10.0) << routine;
  }
}

// The spare node made a diffusion node during the run, against the exact
// solution of the plate's network from the step in which the change was
// made: the plate cools alone toward the sink (time constant 100 s) until
// then; after it, plate and spare (100 J/K each, 1 W/K between them and
// from the plate to the sink at 0) follow the two modes of that pair. A
// node that joins the diffusion nodes of a Gear routine has no history of
// its own, and one whose old values were read as its history's
// differences ended the run at DTMIN or left it off.
TEST(RunChecksTime, ANodeMadeDiffusionFollowsTheExactSolution) {
  struct Routine {
    const char* name;
    double within;  // K, at the end (100 s)
  };
  for (const Routine& r : {Routine{"SLGEAR", 1e-4}, Routine{"SLGRDJ", 1e-4}, Routine{"SLFWBK", 5e-3},
                           Routine{"SLMODE", 1e-4}}) {
    kalvir::test::TempDir dir;
    const CommandResult run = run_case({r.name, kPlate, r.name, 0, {}}, dir.path());
    ASSERT_EQ(run.status, 0) << r.name << "\n" << run.err;
    const std::size_t at = run.out.find(checks::kChangeLine);
    ASSERT_NE(at, std::string::npos) << r.name;
    const double tc = std::strtod(run.out.c_str() + at + checks::kChangeLine.size(), nullptr);
    // From tc on: d/dt (T1, T3) = [[-2, 1], [1, -1]] (T1, T3) / 100, whose
    // modes decay at l = (-3 -+ sqrt 5) / 200 with T3 / T1 = 2 + 100 l.
    const double l1 = (-3.0 - std::sqrt(5.0)) / 200.0, l2 = (-3.0 + std::sqrt(5.0)) / 200.0;
    const double r1 = 2.0 + 100.0 * l1, r2 = 2.0 + 100.0 * l2;
    const double t1 = 20.0 * std::exp(-tc / 100.0), t3 = 40.0;  // T1 = a + b, T3 = a r1 + b r2
    const double b = (t3 - r1 * t1) / (r2 - r1), a = t1 - b;
    const double dt = 100.0 - tc;
    const double e1 = a * std::exp(l1 * dt) + b * std::exp(l2 * dt);
    const double e3 = a * r1 * std::exp(l1 * dt) + b * r2 * std::exp(l2 * dt);
    const auto value = [&](const std::string& line) {
      const std::size_t p = run.out.find(line);
      return p == std::string::npos ? -1e300 : std::strtod(run.out.c_str() + p + line.size(), nullptr);
    };
    EXPECT_NEAR(value(" T 1 = "), e1, r.within) << r.name << ", change at " << tc;
    EXPECT_NEAR(value(" T 3 = "), e3, r.within) << r.name << ", change at " << tc;
  }
}

// An event a block applies once on the grid at 30 s: a boundary or a
// diffusion node's temperature written by the variables 1 block (the step's
// start value where the block first sees TIMEN at or after 30 s) or by the
// variables 2 block (at the end of the step that passes 30 s). Node 1 at
// 100 s under every routine against the exact solution with the write
// where the routine made it, as the model program prints it. A Gear routine
// lost such a write when the step it came in was refused and started again
// from the history (node 1 ended near 20.1 deg C, the run without the
// event), and SLMODE lost a write of a diffusion node (it went on from its
// modal coordinates).
//
// Keyed on TIMEM, the write comes in the iterations of the routines that
// call the variables 1 block there: SLCRNC's (TIMEM at the step's end) and
// the fluid-loop routines' thermal iterations (SOLTYP "THERMAL"). A
// diffusion node's written value stands from the start of the step it came
// in; it went into the iterate and was lost (node 1 ended at 20.10 deg C),
// and so was a boundary's under the fluid-loop routines, which iterate on a
// copy of the temperatures. SLCRNC reads a boundary written in its
// iterations at the step's end and its start value at the start, as the
// trapezoidal rule reads a boundary that follows a function of time: node 1
// ends between the exact solutions with the write at the step's start and
// at its end. FLTMTS, with two fluid sub-steps in a thermal window, took a
// write at the second sub-step's start back to the window's end values
// solved without it.
//
// FGENFI runs the grid beside a fluid node and calls the variables 1 block
// at the step's start (SOLTYP "THERMAL" too) and in its coupled iterations
// (SOLTYP "FLUID" only there). Its predictor started every diffusion node
// from the start-of-step copy that the write never reached (node 1 ended at
// 20.10 deg C), and its time-centred step read a written boundary at its old
// value at the step's start (0.1 K off).
struct GridEvent {
  const char* what;
  const char* event;  // EVENT: "T NODE VALUE TIME BLOCK [CLOCK [SOLTYP]]"
  int node, block;
  double value;
  std::vector<std::string> routines;
  bool across_step = false;  // the write stands on a line across its step
  kalvir::test::TextEdits edits = {};  // of the grid's description
};
void PrintTo(const GridEvent& e, std::ostream* os) { *os << e.what; }

std::vector<GridEvent> grid_events() {
  return {{"boundary in variables 1", "T 5 60 30 1", 5, 1, 60.0, with_fgenfi(kThermalRoutines)},
          {"boundary in variables 2", "T 5 60 30 2", 5, 2, 60.0, with_fgenfi(kThermalRoutines)},
          {"diffusion node in variables 1", "T 2 80 30 1", 2, 1, 80.0, with_fgenfi(kThermalRoutines)},
          {"diffusion node in variables 2", "T 2 80 30 2", 2, 2, 80.0, with_fgenfi(kThermalRoutines)},
          {"diffusion node in variables 1 iterations", "T 2 80 30 1 TIMEM", 2, 1, 80.0, {"SLCRNC", "SLGEAR", "SLGRDJ"}},
          {"diffusion node in variables 1 thermal iterations", "T 2 80 30 1 TIMEM THERMAL", 2, 1, 80.0,
           with_fgenfi(kFluidRoutines)},
          {"boundary in variables 1 thermal iterations", "T 5 60 30 1 TIMEM THERMAL", 5, 1, 60.0,
           with_fgenfi(kFluidRoutines)},
          {"diffusion node in variables 1 fluid iterations", "T 2 80 30 1 TIMEM FLUID", 2, 1, 80.0, {"FGENFI"}},
          {"boundary in variables 1 fluid iterations", "T 5 60 30 1 TIMEM FLUID", 5, 1, 60.0, {"FGENFI"}},
          {"boundary in variables 1 iterations", "T 5 60 30 1 TIMEM", 5, 1, 60.0, {"SLCRNC"}, true},
          {"diffusion node inside a window", "T 2 80 30.5 1 TIMEM", 2, 1, 80.0, {"FLTMTS"}, false,
           {{"FSTEPS 1", "FSTEPS 2"}}},
          {"boundary inside a window", "T 5 60 30.5 1 TIMEM", 5, 1, 60.0, {"FLTMTS"}, false,
           {{"FSTEPS 1", "FSTEPS 2"}}}};
}

// TIMEO and TIMEN of the step in which the model program made its write, as
// it printed them; (0, 0) when it made none.
std::pair<double, double> write_step(const std::string& out) {
  const std::size_t at = out.find(checks::kWriteLine);
  if (at == std::string::npos) return {0.0, 0.0};
  char* rest = nullptr;
  const double timeo = std::strtod(out.c_str() + at + checks::kWriteLine.size(), &rest);
  return {timeo, std::strtod(rest, nullptr)};
}

class GridEvents : public ::testing::TestWithParam<GridEvent> {};

TEST_P(GridEvents, NodeOneFollowsTheExactSolutionWithTheEvent) {
  const GridEvent& e = GetParam();
  for (const std::string& routine : e.routines) {
    kalvir::test::TempDir dir;
    const CommandResult run =
        run_case({routine, edited(grid_description(routine, e.event), e.edits), routine, 0, {}}, dir.path());
    ASSERT_EQ(run.status, 0) << routine << "\n" << run.err;
    EXPECT_EQ(run.err, "") << routine;
    // A block's write in variables 1 stands from the start of the step it
    // is made in; one in variables 2 from the step's end.
    const auto [timeo, timen] = write_step(run.out);
    ASSERT_LT(timeo, timen) << routine << "\n" << run.out;
    const double written = e.block == 1 ? timeo : timen;
    const double exact = grid_solution(written, e.node, e.value, 100.0)[0];
    // The event moves node 1 by several kelvin: a lost write shows.
    ASSERT_GT(std::abs(exact - grid_solution(100.0, e.node, e.value, 100.0)[0]), 5.0);
    const double t1 = kalvir::test::number_after(run.out, " T 1 = ");
    if (e.across_step) {
      const double at_end = grid_solution(timen, e.node, e.value, 100.0)[0];
      EXPECT_GE(t1, std::min(exact, at_end) - 0.005) << routine << ", written in the step " << timeo << " to " << timen;
      EXPECT_LE(t1, std::max(exact, at_end) + 0.005) << routine << ", written in the step " << timeo << " to " << timen;
      continue;
    }
    // First order in the step, SLFRWD and FLTNTF are 0.06 K off at steps
    // of 1 s. The others are second order; FGENFI is 5e-6 K off without a
    // write and 6e-5 K with one.
    const double within = routine == "SLFRWD" || routine == "FLTNTF" ? 0.1 : 0.005;
    EXPECT_NEAR(t1, exact, within) << routine << ", written at " << written;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GridEvents, ::testing::ValuesIn(grid_events()), CaseName());

// The boundary node set from 20 to 60 deg C once by a block, printed at
// every output time (every 10 s) under every routine: at its old value up
// to the time the write stands from (the start of the step of a write in
// variables 1, the end of the step of one in variables 2) and at the new
// one after it. The Gear routines step over output times: an output inside
// the step at whose end variables 2 wrote the boundary showed a value on
// the straight line between the two, which the step never used. FGENFI
// runs the grid beside a fluid node.
TEST(GridEventsPrinted, ABoundarySetOnceShowsTheValueTheSolutionUsed) {
  for (const char* block : {"1", "2"}) {
    for (const std::string& routine : with_fgenfi(kThermalRoutines)) {
      kalvir::test::TempDir dir;
      const std::string event = std::string("T 5 60 50 ") + block;
      const CommandResult run = run_case(
          {routine, edited(grid_description(routine, event), {{"DTMAX 1", "DTMAX 5"}}), routine, 0, {}}, dir.path());
      ASSERT_EQ(run.status, 0) << routine << "\n" << run.err;
      const auto [timeo, timen] = write_step(run.out);
      ASSERT_LT(timeo, timen) << routine << "\n" << run.out;
      const kalvir::test::PrintedRun printed = kalvir::test::parse_print(run.out);
      ASSERT_EQ(printed.times.size(), 11U) << routine;
      for (std::size_t o = 0; o < printed.times.size(); ++o) {
        const double t = printed.times[o];
        const bool after = *block == '1' ? t > timeo : t >= timen;
        EXPECT_NEAR(printed.tables[o].at(kGridSink), after ? 60.0 : 20.0, 0.006)
            << routine << " variables " << block << " at " << t << ", written in the step " << timeo << " to "
            << timen;
      }
    }
  }
}

// A fluid temperature written once takes effect under every fluid-loop
// routine: the held inlet of tests/support/written_inlet.h set from 20 to
// 35 deg C at 300 s by the variables 1 block at a step's start, in the
// iterations (the single-phase routines' thermal ones, FGENFI's coupled
// ones) or by the variables 2 block, and at every call of the variables 1
// block from 300 s on (FGENFI makes the held inlet's temperature afresh
// from its enthalpy in every iteration: written again there, it is the
// state the node holds, no new write that would keep the step from
// converging). The plate at 900 s against the
// independent integration with the inlet written from where the routine
// took it: the start of the step of a write in variables 1 (in the
// iterations too: it stands from the step's start, as a thermal node's
// does), the end of the step of one in variables 2. A write in the
// iterations left FLTNTS and FLTNTF as they were without it, FLTMTS lost a
// write in variables 1 as well, and FGENFI, whose temperatures follow
// pressure and enthalpy, lost every write: the plate ended 10.4 K below.
TEST(WrittenFluidTemperature, TakesEffectUnderEveryFluidLoopRoutine) {
  namespace inlet = kalvir::test::written_inlet;
  const std::string description = inlet::description();
  ASSERT_GT(inlet::plate(inlet::kWriteTime, inlet::kEnd) - inlet::plate(inlet::kEnd, inlet::kEnd), 9.0);
  for (const std::string& routine : with_fgenfi(kFluidRoutines)) {
    const std::string iterations = routine == "FGENFI" ? "1 TIMEM FLUID" : "1 TIMEM THERMAL";
    // Once in each block, and at every call of the variables 1 block from
    // 300 s on, as a block that sets an inlet from a time writes it.
    for (const std::string& when : {std::string("1"), iterations, std::string("2"), std::string("1+")}) {
      kalvir::test::TempDir dir;
      const CommandResult run = run_case(
          {routine, edited(description, {{"FT 1 35 300 1", "FT 1 35 300 " + when}}), routine, 0, {}}, dir.path());
      ASSERT_EQ(run.status, 0) << routine << " " << when << "\n" << run.err;
      EXPECT_EQ(run.err, "") << routine << " " << when;
      const auto [timeo, timen] = write_step(run.out);
      ASSERT_LT(timeo, timen) << routine << " " << when << "\n" << run.out;
      const double from = when.starts_with("2") ? timen : timeo;
      EXPECT_NEAR(kalvir::test::number_after(run.out, " T 1 = "), inlet::plate(from, inlet::kEnd), 0.01)
          << routine << " " << when << ", written in the step " << timeo << " to " << timen;
    }
  }
}

// A status change made by the variables 2 block at the end of a Gear step
// that passes an output time is named with that step: the outputs inside
// the step, which follow the network at the output time, named the output
// time as the step's end.
TEST(RunChecksTime, AGearStatusChangeNamesTheStepItCameIn) {
  for (const std::string routine : {"SLGEAR", "SLGRDJ"}) {
    kalvir::test::TempDir dir;
    const std::string description =
        edited(kPlate, {{"T=40 C=100 status=X", "T=U C=100 status=X"}, {"N3 D 10", "N3 D 50 2"}, {"OUTINT 20", "OUTINT 10"}});
    const CommandResult run = run_case({routine, description, routine, 1, {}}, dir.path());
    ASSERT_EQ(run.status, 1) << routine << "\n" << run.err;
    const double timeo = kalvir::test::number_after(run.out, std::string(checks::kChangeLine));
    const std::string from = "A status change in the step from TIMEO = ";
    ASSERT_NE(run.err.find(from), std::string::npos) << run.err;
    EXPECT_NEAR(kalvir::test::number_after(run.err, from), timeo, 1e-3) << run.err;
    // The step passes 50 s, the output time inside it.
    EXPECT_GT(kalvir::test::number_after(run.err, " to TIMEN = "), 50.0) << run.err;
  }
}

// An ACD curve with a value that is not a number ends the run where the
// file's arrays are read, before the solution's first step: nothing is
// printed of the run, which the model's own curve would otherwise have
// made.
TEST(RunChecksTime, AnAcdCurveNotFiniteEndsTheRunBeforeTheFirstStep) {
  kalvir::test::TempDir dir;
  Case c{"curve", kShielded, "SLCRNC", 1, {}, kShieldedAcd};
  c.edit = {"/Submodels/BOARD/ModelData/Arrays/ArrayData", {3}, std::numeric_limits<double>::quiet_NaN()};
  const CommandResult run = run_case(c, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Point 2 ordinate is nan"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("TIMEN ="), std::string::npos) << run.out;
}

// A work space the machine cannot give the load: the start-up's own
// allocations fit under the address-space limit, the load's zeroed integer
// core (1.6 GB for a DYSTOR of 400,000,000 words) does not. The run ends
// with the memory limit's text, not with an unhandled exception.
TEST(RunChecksMemory, AWorkSpaceTheLoadCannotHaveEndsTheRunWithTheLimitText) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer's shadow memory lies beyond any address-space limit";
#endif
  kalvir::test::TempDir dir;
  std::string big = kPlate;
  big.replace(big.find("dystor=20000"), 12, "dystor=400000000");
  const CommandResult run = run_case({"SLCRNC", big, "SLCRNC", 1, {}}, dir.path(), "ulimit -v 5600000; ");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Allocation would exceed memory limit"), std::string::npos) << run.err;
}

}  // namespace run_checks_test
