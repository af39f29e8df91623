// Loop scenarios run under every fluid-loop routine: FGENFI, FLTNTS, FLTMTS
// and FLTNTF each run the same description as a user runs a model (the model
// program of tests/support/models/checks_model.h on an MDB file written
// from it, the routine named by METHOD), and each must end as the row says:
// the same outcome for every routine (its exit status, what standard error
// names, the loop's state held against the guide's laws solved here), or
// the refusal the row names for a routine that cannot carry the scenario.
// A check or law that one routine gains is a new row or a sharper outcome
// here, and fails for the routines that lack it.
//
// - A pumped ring meets its loss law: the pump's head is the sum of its
//   links' losses at the flow.
// - The same ring with MINDP above its links' losses: the links are held
//   at the flow they had, and standard error names MINDP and the links.
// - The same ring with MINDP at the loss of one link, which hovers between
//   its two laws: standard error names MINDP and that link, and nothing of
//   the steps FGENFI then takes with its nodal balances.
// - A thermosiphon written in a tilted frame (GRAVX, GRAVY and GRAVZ along
//   its vertical) settles where the upright loop's head law puts it.
// - Two streams of humid air mixing in a node without walls end where the
//   psychrometric balance puts them, none above saturation; FGENFI, which
//   carries no humid air, refuses the model naming its humid nodes.
// - The pumped ring whose execution block sets TABS (after the initial
//   block's FINITS made the states with TABS 0) runs as with TABS in its
//   description.
// - A held inlet whose temperature the variables 1 block writes once, at
//   300 s: the plate it cools follows an independent integration of the
//   loop with the inlet written from the step the block wrote it in.
// - Still water: the guide's pumped loop with its pump's rise written in
//   bar. The single-phase routines end the run at the step that heats the
//   plate's water past the end of its liquid range, FGENFI, which boils
//   it, at the step that heats its steam past the end of water's tables;
//   each names the node, its temperatures and its flow.
// - Still steam: the same loop filled with steam, under a plate at 500 C:
//   every routine ends at the step that heats it past the tables.
// - The pumped ring with a dead-end stub of two nodes off its pipe, its
//   links started with a flow that has nowhere to go: under either choice
//   of FGENFI's balances (QTRSOL) the stub's flow settles to none and the
//   ring's on its law, nothing warned but, under "YES", the first steps
//   FGENFI takes with its nodal balances.
// - One iteration a step (NLOOP 1): a step converges only where it changes
//   nothing. The single-phase routines take their first steps unconverged,
//   warned, and settle on the ring's law; FGENFI halves each to DTMIN,
//   where it fails again, and ends once a quarter of its steps have, naming
//   the link whose flow still moves.
// - The pumped ring with DTIMEI 0 and DTMIN 0, which leave its steps no
//   length: the run ends at its first step, naming DTIMEI, rather than
//   take steps of no length without end; FLTNTF, which makes its stable
//   step itself, settles on the ring's law.
//
// A further scenario is one row of scenarios(): its description (the
// model's, without METHOD), the outcome every routine must reach, the
// refusals by routine, and the outcomes of the routines that end otherwise
// (a stop of their own, named). The checks model takes a pump (PUMP), the
// units the execution block sets (UNITS), QTRSOL, a status change (CHANGE),
// a write (EVENT) and a heat switch (GLSWITCH) from the description's
// constants.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "tests/support/fluid_laws.h"
#include "tests/support/humid_laws.h"
#include "tests/support/models/checks_model.h"
#include "tests/support/test_support.h"
#include "tests/support/thermosiphon_law.h"
#include "tests/support/written_inlet.h"
#include "tools/acd_writer.h"
#include "tools/mdb_description.h"
#include "tools/mdb_writer.h"

namespace loop_scenarios_test {

namespace fs = std::filesystem;
using kalvir::test::CommandResult;
using kalvir::test::edited;

const std::array<std::string, 4> kRoutines{"FGENFI", "FLTNTS", "FLTMTS", "FLTNTF"};

// What the checks model printed at the end of a run (checks_model.h).
struct LoopEnd {
  int status = -1;
  std::string out, err;
  double flow(int link) const { return kalvir::test::number_after(out, " LINK " + std::to_string(link) + " M = "); }
  // ENTITY (T, P, FE, VQ, X, PHI) of fluid node N, N its place in the arrays.
  double fluid(int n, const std::string& entity) const {
    const std::size_t line = out.find(std::string(checks::kFluidLine) + std::to_string(n) + " T = ");
    if (line == std::string::npos) return -1e300;
    return kalvir::test::number_after(out.substr(line), " " + entity + " = ");
  }
};

// What a routine must do with a scenario: its exit status, the texts its
// standard error must hold, in their order ("{ROUTINE}" stands for the
// routine's name; none: standard error must be empty), and a check of the
// loop the run leaves (none: no check).
struct Outcome {
  int status = 0;
  std::vector<std::string> named;
  std::function<void(const LoopEnd&)> check;
};

struct Scenario {
  std::string what;
  std::string description;  // the model's description without its METHOD line
  Outcome outcome;          // of every routine but those that refuse it or end otherwise
  // The routines that refuse the scenario (status 1), with what the refusal
  // names on standard error.
  std::map<std::string, std::vector<std::string>> refusals = {};
  // The routines whose run ends otherwise than the row's, with how.
  std::map<std::string, Outcome> otherwise = {};
};

// The constants of a run of 20 s with steps of at most 1 s, and those every
// description of the checks model ends with.
const std::string kRunControls =
    "control TIMEND 20\n"
    "control OUTINT 20\n"
    "control DTIMEI 1\n"
    "control DTMIN 1e-6\n"
    "control DTMAX 1\n"
    "control DTPMAX 1e10\n"
    "control NLOOP 100\n"
    "control RELXCA 1e-6\n"
    "control FRLXCA 1e-6\n"
    "control RELXMA 1e-6\n"
    "control FSTEPS 1\n"
    "control DAMPT 1\n"
    "control DAMPM 1\n"
    "control RLCOUR 1\n"
    "control MINFLO 0\n"
    "control MINDP 0\n";
const std::string kPlainControls =
    "control STEFAN 5.670374419e-8\n"
    "control MLEVEL 1\n"
    "control MODEL 1\n"
    "control STEPCT 0\n"
    "control LOOPCT 0\n";

// Records VALUE to seven digits as the test's property NAME.
void record(const std::string& name, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", value);
  ::testing::Test::RecordProperty(name, text);
}

// ---- A pumped ring ----

// Water at 20 deg C and 2 bar round a ring of a tank (status J, 20 mm) and
// three pipes of 10 mm, each link a fitting of one dynamic head, driven by
// a pump of 4000 Pa on link 1 from a first flow of 0.05 kg/s. Nothing heats
// it.
constexpr double kPumpHead = 4000.0, kRingPressure = 2e5, kRingTemperature = 20.0;
struct RingNode {
  double fd, fl;
};
constexpr std::array<RingNode, 4> kRingNodes{{{0.02, 0.2}, {0.01, 0.5}, {0.01, 2.0}, {0.01, 1.0}}};
const std::string kRing =
    "model CHECKS dystor=20000\n"
    "fluidnode 10 fluid=WATER status=J P=2e5 T=20 FD=0.02 FL=0.2 FF=1e-5 label=TANK\n"
    "fluidnode 20 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.5 FF=1e-5 label=PLATE\n"
    "fluidnode 30 fluid=WATER P=2e5 T=20 FD=0.01 FL=2 FF=1e-5 label=PIPE\n"
    "fluidnode 40 fluid=WATER P=2e5 T=20 FD=0.01 FL=1 FF=1e-5 label=RADIATOR\n"
    "link 10 20 0.05 GP=1\n"
    "link 20 30 0.05 GP=1\n"
    "link 30 40 0.05 GP=1\n"
    "link 40 10 0.05 GP=1\n"
    "character PUMP \"1 4000\"\n"
    "control TABS 273.15\n"
    "control PABS 0\n" +
    kRunControls + kPlainControls;

// The ring's flow by the guide's loss laws: the pump's head taken up by the
// four links' walls, fittings and changes of area.
double ring_law_flow() {
  GLOR.TABS = 273.15;
  GLOR.PABS = 0.0;
  const double rho = XRHO(kRingPressure, kRingTemperature, 0.0, kalvir::fluids::kWater, 0);
  const double mu = XVISC(kRingPressure, kRingTemperature, 0.0, kalvir::fluids::kWater, 0);
  const auto end = [&](std::size_t n) {
    return kalvir::test::LinkEnd{kRingNodes[n].fd, kRingNodes[n].fl, 1e-5, rho, mu};
  };
  return kalvir::test::falling_root(
      [&](double m) {
        double loss = 0.0;
        for (std::size_t a = 0; a < 4; ++a) loss += kalvir::test::link_drop(end(a), end((a + 1) % 4), 1.0, m);
        return kPumpHead - loss;
      },
      1e-4, 1.0);
}

void ring_meets_its_law(const LoopEnd& run) {
  const double law = ring_law_flow();
  record("law_flow", law);
  for (int l = 1; l <= 4; ++l) EXPECT_NEAR(run.flow(l), law, 1e-3 * law) << "link " << l;
}

// ---- A thermosiphon in a tilted frame ----

// The guide's thermosiphon (tools/examples/thermosiphon) with 400 W at its
// heater and its sink at 10 deg C, so that its water stays below 37 deg C,
// written for the checks model.
constexpr double kSiphonHeat = 400.0, kSiphonSink = 10.0;
std::string siphon_description() {
  return edited(kalvir::test::read_file(KALVIR_SOURCE_DIR "/tools/examples/thermosiphon/thermosiphon.mdbtxt"),
                {{"model SIPHON", "model CHECKS dystor=20000"},
                 {"node 1 T=20 C=2000 label=HEATER", "node 1 T=20 C=2000 QI=400 label=HEATER"},
                 {"node 9 T=20 status=B", "node 9 T=10 status=B"},
                 {"real QHEAT 1000\n", ""},
                 {"real TEND 2000\n", "control TIMEND 2000\ncontrol DTMIN 1e-6\ncontrol DTPMAX 1e10\n"
                                      "control FSTEPS 1\ncontrol RLCOUR 1\n" + kPlainControls}});
}

// The same loop in a frame whose axes are turned against the vertical: the
// pull of gravity (GRAVX, GRAVY, GRAVZ) = (3.15287, -3.75745, 8.49571), of
// 9.81 m/s^2, and each node placed at its upright height along that pull
// and at its place across the loop (the hot leg at 0, the cold one at
// 0.5 m) along a direction square to it.
std::string tilted_siphon() {
  const std::array<double, 3> pull{3.15287, -3.75745, 8.49571};
  const double g = std::sqrt(pull[0] * pull[0] + pull[1] * pull[1] + pull[2] * pull[2]);
  const std::array<double, 3> up{pull[0] / g, pull[1] / g, pull[2] / g};
  // (1, 0, 0) less its part along the pull, made a unit vector.
  std::array<double, 3> across{1.0 - up[0] * up[0], -up[0] * up[1], -up[0] * up[2]};
  const double length = std::sqrt(across[0] * across[0] + across[1] * across[1] + across[2] * across[2]);
  for (double& c : across) c /= length;
  const std::map<std::string, double> place{{"10", 0.0}, {"20", 0.0}, {"30", 0.25},
                                            {"40", 0.5}, {"50", 0.5}, {"60", 0.25}};
  std::istringstream in(edited(siphon_description(), {{"control GRAVZ 9.81", "control GRAVX 3.15287\n"
                                                                             "control GRAVY -3.75745\n"
                                                                             "control GRAVZ 8.49571"}}));
  std::string text, line;
  while (std::getline(in, line)) {
    const std::size_t at = line.find(" FZ=");
    if (line.rfind("fluidnode ", 0) == 0 && at != std::string::npos) {
      const std::string number = line.substr(10, line.find(' ', 10) - 10);
      const std::size_t end = line.find(' ', at + 1);
      const double z = std::stod(line.substr(at + 4, end - at - 4)), x = place.at(number);
      char where[160];
      std::snprintf(where, sizeof where, " FX=%.17g FY=%.17g FZ=%.17g", z * up[0] + x * across[0],
                    z * up[1] + x * across[1], z * up[2] + x * across[2]);
      line = line.substr(0, at) + where + line.substr(end);
    }
    text += line + "\n";
  }
  return text;
}

// Settled where the upright loop's head law puts it: the flow, the cooler's
// water where its conductor gives the sink the heater's power, and the
// heater's water the heater's power above it.
void siphon_settles_on_its_law(const LoopEnd& run) {
  const kalvir::test::siphon::Steady law =
      kalvir::test::siphon::steady(kSiphonHeat, kSiphonSink, kalvir::test::siphon::Junction::ByLength);
  record("law_flow", law.flow);
  record("heater_water", run.fluid(1, "T"));
  record("law_heater_water", law.hot);
  EXPECT_NEAR(run.flow(1), law.flow, 5e-3 * law.flow);
  EXPECT_NEAR(run.fluid(4, "T"), law.cold, 0.05);
  EXPECT_NEAR(run.fluid(1, "T"), law.hot, 0.01 * (law.hot - law.cold));
}

// ---- Humid air ----

// Two streams of humid air, 40 deg C at 95 % and 5 deg C at 100 %, some
// 0.0105 kg/s each, meet in fluid node 30, which no conductor joins to a
// wall, and leave through node 40 at one atmosphere: mixed, they hold more
// vapour than saturates the node, whose mist leaves the flow.
const kalvir::test::HumidStream kWarm{40.0, 0.95, 101424.94}, kCold{5.0, 1.0, 101424.86};
const std::string kMixing =
    "model CHECKS dystor=20000\n"
    "fluidnode 10 fluid=AIRW status=R P=101424.94 T=40 PHI=0.95 FLA=2e-3 FD=0.05 FL=0.5 label=WARM\n"
    "fluidnode 20 fluid=AIRW status=R P=101424.86 T=5 PHI=1 FLA=2e-3 FD=0.05 FL=0.5 label=COLD\n"
    "fluidnode 30 fluid=AIRW P=101405 T=20 PHI=0.5 FLA=2e-3 FD=0.05 FL=0.5 label=MIXED\n"
    "fluidnode 40 fluid=AIRW status=J P=101325 T=20 PHI=0.5 FLA=2e-3 FD=0.05 FL=0.5 label=OUTLET\n"
    "link 10 30 0.0105 GP=0.6\n"
    "link 20 30 0.0105 GP=0.6\n"
    "link 30 40 0.021 GP=0.6\n"
    "control TABS 273.15\n"
    "control PABS 0\n" +
    edited(kRunControls, {{"DTIMEI 1", "DTIMEI 0.5"}, {"DTMAX 1", "DTMAX 0.5"}}) + kPlainControls;

void mixing_meets_the_psychrometric_balance(const LoopEnd& run) {
  const kalvir::test::MixedEnd law =
      kalvir::test::saturated_mixing(kWarm, run.flow(1), kCold, run.flow(2), run.fluid(3, "P"));
  record("law_temperature", law.t);
  record("mixed_temperature", run.fluid(3, "T"));
  EXPECT_GT(law.mist, 0.0);
  EXPECT_NEAR(run.fluid(3, "T"), law.t, 0.5);
  EXPECT_NEAR(run.fluid(3, "X"), law.x, 0.01 * law.x);
  for (int n = 1; n <= 4; ++n) EXPECT_LE(run.fluid(n, "PHI"), 1.0 + 1e-9) << "fluid node " << n;
}

// ---- A written inlet ----

// The plate at the end against the independent integration, the inlet
// written from the start of the step in which the block wrote it.
void plate_follows_the_written_inlet(const LoopEnd& run) {
  namespace inlet = kalvir::test::written_inlet;
  const double from = kalvir::test::number_after(run.out, std::string(checks::kWriteLine));
  record("written_from", from);
  EXPECT_GE(from, inlet::kWriteTime - 1.0) << run.out;
  EXPECT_LE(from, inlet::kWriteTime) << run.out;
  EXPECT_NEAR(kalvir::test::number_after(run.out, " T 1 = "), inlet::plate(from, inlet::kEnd), 0.01);
}

// ---- A dead-end stub ----

// The ring with nodes 50 and 60 hung off its pipe (node 30) by links 5 and
// 6, which start with 0.01 kg/s into the dead end.
std::string ring_with_stub(const std::string& qtrsol) {
  return edited(kRing, {{"link 40 10 0.05 GP=1\n",
                         "link 40 10 0.05 GP=1\n"
                         "link 30 50 0 GP=1\n"
                         "link 50 60 0 GP=1\n"},
                        {"label=RADIATOR\n",
                         "label=RADIATOR\n"
                         "fluidnode 50 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.5 FF=1e-5 label=STUB\n"
                         "fluidnode 60 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.5 FF=1e-5 label=STUBEND\n"},
                        {"character PUMP \"1 4000\"\n",
                         "character PUMP \"1 4000\"\ncharacter QTRSOL \"" + qtrsol + "\"\n"}});
}

void stub_still_and_ring_on_its_law(const LoopEnd& run) {
  ring_meets_its_law(run);
  const double law = ring_law_flow();
  for (int l = 5; l <= 6; ++l) EXPECT_NEAR(run.flow(l), 0.0, 1e-6 * law) << "stub link " << l;
}

// ---- Still water and still steam ----

// The guide's pumped loop (tools/examples/pumped_loop) for the checks
// model: its plate of 200 J/K loaded with 1000 W (QI), its pump's rise
// written in bar, and a run of up to 1000 s in steps of 1 s; EDITS change
// it further.
std::string head_in_bar(const kalvir::test::TextEdits& edits) {
  kalvir::test::TextEdits all{
      {"model PUMPLOOP", "model CHECKS dystor=20000"},
      {"node 1 T=20 C=2000", "node 1 T=20 C=200 QI=1000"},
      {"real DPUMP 3000\nreal QLOAD 300\nreal QSTEP 600\nreal TEND 3600\nreal TSTEP 3000\n",
       "character PUMP \"1 0.03\"\n"},
      {"control DTMAX 5\ncontrol OUTINT 600\n",
       "control DTMAX 1\ncontrol OUTINT 1000\ncontrol TIMEND 1000\ncontrol DTMIN 1e-6\ncontrol DTPMAX 1e10\n"
       "control FSTEPS 1\ncontrol DAMPT 1\ncontrol RLCOUR 1\ncontrol MINFLO 0\ncontrol MINDP 0\n" +
           kPlainControls}};
  all.insert(all.end(), edits.begin(), edits.end());
  return edited(kalvir::test::read_file(KALVIR_SOURCE_DIR "/tools/examples/pumped_loop/pumped_loop.mdbtxt"), all);
}

// Where water's tables end: its liquid's at 623.45 K (the liquid density's
// table), its vapour's at 624.41 K (the saturated vapour's specific heat),
// in deg C.
constexpr double kLiquidEnd = 350.3, kVapourEnd = 351.26;

// The step the run ended at took the named node from below END to above it.
std::function<void(const LoopEnd&)> stopped_past(double end) {
  return [end](const LoopEnd& run) {
    const double from = kalvir::test::number_after(run.err, " took it from T = ");
    const double to = kalvir::test::number_after(run.err, " to T = ");
    record("from", from);
    record("to", to);
    EXPECT_LT(from, end) << run.err;
    EXPECT_GT(to, end) << run.err;
  };
}

// ---- The table ----

std::vector<Scenario> scenarios() {
  const std::string all_four_held =
      "link 1 (fluid nodes 10 to 20), link 2 (fluid nodes 20 to 30), link 3 (fluid nodes 30 to 40), link 4 (fluid "
      "nodes 40 to 10) lose less than MINDP = 5000 Pa";
  return {
      {"PumpedRing", kRing, {0, {}, ring_meets_its_law}},
      {"HeldByMindp", edited(kRing, {{"control MINDP 0", "control MINDP 5000"}}),
       {0, {"{ROUTINE}: MINDP holds mass-flow links away from their momentum balance", all_four_held}, nullptr}},
      // Link 4's loss hovers at MINDP: FGENFI's steps then go to the
      // nodal balances, and the held link, not their count, is what the
      // run names.
      {"HoveringAtMindp", edited(kRing, {{"control MINDP 0", "control MINDP 1000"}}),
       {0, {"{ROUTINE}: MINDP holds", "link 4 (fluid nodes 40 to 10)", "less than MINDP = 1000 Pa"},
        [](const LoopEnd& run) { EXPECT_EQ(run.err.find("nodal balances"), std::string::npos) << run.err; }}},
      {"TiltedThermosiphon", tilted_siphon(), {0, {}, siphon_settles_on_its_law}},
      {"HumidMixing", kMixing, {0, {}, mixing_meets_the_psychrometric_balance},
       {{"FGENFI",
         {"FGENFI: Humid air not carried",
          "Node 10 in main model, Node 20 in main model, Node 30 in main model, Node 40 in main model",
          "FLTNTS, FLTMTS and FLTNTF carry humid air"}}}},
      // FINITS made the states with TABS 0, and what it said of them
      // stands: water at 20 K.
      {"TabsSetInTheExecutionBlock",
       edited(kRing, {{"control TABS 273.15\n", ""},
                      {"character PUMP \"1 4000\"\n", "character PUMP \"1 4000\"\ncharacter UNITS \"273.15 0\"\n"}}),
       {0, {"Fluid node starts outside the tables of its fluid", "T = 20 with TABS = 0 (absolute 20 K)"},
        ring_meets_its_law}},
      {"WrittenInlet", kalvir::test::written_inlet::description(), {0, {}, plate_follows_the_written_inlet}},
      {"StillWater",
       head_in_bar({}),
       {1,
        {"{ROUTINE}: Liquid fluid node past the end of its liquid range",
         "Node 20 in main model: its WATER went past its tables, which end for the liquid at 350.3",
         "It is heated with practically no flow: "},
        stopped_past(kLiquidEnd)},
       {},
       {{"FGENFI",
         {1,
          {"FGENFI: Fluid node past the tables of its fluid", "Node 20 in main model: its WATER went past its tables",
           "with practically no flow: "},
          stopped_past(kVapourEnd)}}}},
      {"StillSteam",
       head_in_bar({{"node 1 T=20 C=200 QI=1000", "node 1 T=500 C=2000"},
                    {"P=2e5 T=20", "P=1e5 T=150"},
                    {"P=2e5 T=20", "P=1e5 T=150"},
                    {"P=2e5 T=20", "P=1e5 T=150"},
                    {"P=2e5 T=20", "P=1e5 T=150"}}),
       {1,
        {"{ROUTINE}: Fluid node past the tables of its fluid", "Node 20 in main model: its WATER went past its tables",
         "with practically no flow: "},
        stopped_past(kVapourEnd)}},
      {"DeadEndStub", ring_with_stub("NO"), {0, {}, stub_still_and_ring_on_its_law}},
      // Under "YES" the stub's water, compressed as the ring's pressures
      // rise, takes trickles of some 1e-8 kg/s that keep the loops' mass
      // rows from settling in the first steps: FGENFI takes those at their
      // full length with the nodal balances, and says so.
      {"DeadEndStubNodalBalances",
       ring_with_stub("YES"),
       {0, {}, stub_still_and_ring_on_its_law},
       {},
       {{"FGENFI",
         {0,
          {"FGENFI, 3 of 20 steps:", "Steps solved with the nodal balances", "QTRSOL is \"YES\""},
          stub_still_and_ring_on_its_law}}}},
      {"OneIteration",
       edited(kRing, {{"control NLOOP 100", "control NLOOP 1"}, {"control DTMIN 1e-6", "control DTMIN 1e-5"}}),
       {0, {"Hydraulics not converged"}, ring_meets_its_law},
       {{"FGENFI",
         {"FGENFI: Steps unconverged at DTMIN one after another", "ended unconverged at DTMIN = 1e-05",
          "its iteration fails at mass-flow link 1 (fluid nodes 10 to 20)"}}}},
      {"NoStepLength",
       edited(kRing, {{"control DTIMEI 1\n", "control DTIMEI 0\n"}, {"control DTMIN 1e-6", "control DTMIN 0"}}),
       {1, {"{ROUTINE}: Time step is not positive", "DTIMEI = 0.000000 is not greater than zero"}, nullptr},
       {},
       {{"FLTNTF", {0, {}, ring_meets_its_law}}}},
  };
}

// One scenario under one routine.
struct Case {
  std::string what;
  Scenario scenario;
  std::string routine;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const Scenario& s : scenarios())
    for (const std::string& routine : kRoutines) all.push_back({s.what + "_" + routine, s, routine});
  return all;
}

// The description with the constant METHOD naming ROUTINE in its place
// among the main model's user constants, whose names ascend: before the
// first that follows it, else after the last, else after the model line.
std::string with_method(const std::string& description, const std::string& routine) {
  std::vector<std::string> lines = kalvir::test::split_lines(description);
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::istringstream words(lines[i]);
    std::string kind, name;
    words >> kind >> name;
    if (kind == "submodel") break;
    if (kind == "model" && at == 0) at = i + 1;
    if (kind != "character" && kind != "real" && kind != "integer") continue;
    at = i;
    if (name > "METHOD") break;
    at = i + 1;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), "character METHOD " + routine);
  return kalvir::test::joined_lines(lines);
}

// Writes the description with METHOD, its MDB and sizes files and an empty
// ACD file into DIR, and runs the checks model there.
LoopEnd run_scenario(const std::string& description, const std::string& routine, const fs::path& dir) {
  const std::string text = with_method(description, routine);
  std::istringstream in(text);
  const kalvir::mdbw::Model model = kalvir::mdbw::read_description(in);
  EXPECT_TRUE(kalvir::mdbw::build_mdb(model).save((dir / "CHECKS.MDB").string()));
  std::ofstream(dir / std::string(checks::kSizesFile))
      << kalvir::mdbw::sizes_file_text(model.name, kalvir::mdbw::model_sizes(model));
  kalvir::acd::write_acd_file(dir / "CHECKS.acd", kalvir::acd::ModelGroup{});
  const CommandResult r = kalvir::test::run_command(dir, "timeout 300 '" KALVIR_CHECKS_PROGRAM "'");
  return {r.status, r.out, r.err};
}

class LoopScenarios : public ::testing::TestWithParam<Case> {};

TEST_P(LoopScenarios, EveryRoutineEndsAsTheRowSays) {
  const Case& c = GetParam();
  ASSERT_FALSE(c.scenario.description.empty()) << "an edit of the scenario finds nothing to replace";
  const auto refusal = c.scenario.refusals.find(c.routine);
  const auto own = c.scenario.otherwise.find(c.routine);
  const Outcome expected = own != c.scenario.otherwise.end() ? own->second
                           : refusal == c.scenario.refusals.end() ? c.scenario.outcome
                                                                  : Outcome{1, refusal->second, nullptr};
  kalvir::test::TempDir dir;
  const LoopEnd r = run_scenario(c.scenario.description, c.routine, dir.path());
  RecordProperty("standard_error", r.err);
  if (r.status == 0) record("flow_of_link_1", r.flow(1));
  ASSERT_EQ(r.status, expected.status) << r.err;
  if (expected.named.empty()) {
    EXPECT_EQ(r.err, "");
  }
  std::size_t at = 0;  // the texts come in their order
  for (std::string text : expected.named) {
    if (const std::size_t name = text.find("{ROUTINE}"); name != std::string::npos) text.replace(name, 9, c.routine);
    const std::size_t found = r.err.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\n" << r.err;
    at = found + text.size();
  }
  if (expected.check) expected.check(r);
}

INSTANTIATE_TEST_SUITE_P(Rows, LoopScenarios, ::testing::ValuesIn(cases()), kalvir::test::CaseName());

}  // namespace loop_scenarios_test
