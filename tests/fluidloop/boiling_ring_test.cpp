// Boiling rings run whole by FGENFI under both forms of the mass balance
// (QTRSOL "YES": the loops' mass rows; "NO": the nodal balances): rings
// whose pressure one or two reservoirs hold, a network of two such rings and
// sealed boiling water rings close the energy balance of their free nodes
// over the transient; under both a ring's heat out follows an independent
// lumped model of the same ring, through boiling onset and, in 100 s means,
// where the ring surges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fluidloop/boiling_rings.h"
#include "tests/fluidloop/lumped_ring.h"
#include "tests/support/test_support.h"

namespace kalvir::test {
namespace boiling_ring_test {

RingSpec ammonia() { return RingSpec{}; }
RingSpec water() {
  RingSpec s;
  s.fluid = "WATER";
  s.pressure = 1.2e5;
  s.sink = 95.0;
  return s;
}
// A sealed water ring whose load steps up from 120 to 250 W at 200 s, past
// what the condensers give off at the start pressure, and down to 80 W at
// 400 s: its evaporator boils to a quality of a half and back.
RingSpec water_load_steps() {
  RingSpec s = water();
  s.load = 120.0;
  s.load_steps = {{{200.0, 250.0}, {400.0, 80.0}}};
  return s;
}
RingSpec with(RingSpec s, int held, bool second_ring = false, double load_change = 0.0, double load_after = 0.0) {
  s.held = held;
  s.second_ring = second_ring;
  if (load_change > 0.0) s.load_steps[0] = {load_change, load_after};
  return s;
}

RingSpec r22() {
  RingSpec s;
  s.fluid = "R22";
  s.pressure = 5.0e5;
  s.load = 110.0;
  return s;
}

struct BalanceCase {
  const char* what;
  RingSpec ring;
  const char* qtrsol;
  double step, end;
  // Every step converges: none is accepted unconverged at DTMIN.
  bool converges = false;
  std::size_t most_steps = 0;  // the steps the iteration may need (no bound: 0)
};

void PrintTo(const BalanceCase& c, std::ostream* os) {
  *os << c.what << " (" << c.ring.fluid << ", " << c.ring.held << " held, QTRSOL " << c.qtrsol << ", steps "
      << c.step << " s to " << c.end << " s" << (c.converges ? ", every step converging" : "") << ")";
}

// The free nodes' energy balance closes within 1 % of the heat in at every
// output after the first 100 s, and their mass with what the reservoirs
// give, through boiling onset (and a change of load): the rings with
// reservoirs keep their heat under "YES" through the displacement flows,
// found with each iteration's enthalpies. Where a row bounds the steps,
// the coupled iteration converges at the steps asked for most of the run,
// a boiling node's inflow and a dried-out evaporator's wall heat taken in
// the iteration rather than lagged. When the ammonia ring's load steps
// down, its evaporator is fed liquid colder than the enthalpy at which its
// storage under the loops' mass rows turns: those rows have no solution,
// and such steps are taken with the nodal balances. The ammonia ring with a
// reservoir nears dry-out at 33 s (the lumped model's evaporator reaches a
// quality of 0.73): the loops' mass rows have no solution there, and the
// nodal balances that take those steps end two of them unconverged at
// DTMIN, as they do under "NO" (three there).
class RingBalance : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(RingBalance, FreeNodesCloseTheirEnergyBalanceOverTheTransient) {
  const BalanceCase& c = GetParam();
  const RingRun r = run_ring(c.ring, c.qtrsol, c.step, c.end, 10.0);
  ASSERT_EQ(r.status, 0) << r.last_message;
  EXPECT_DOUBLE_EQ(GLOR.TIMEO, c.end);
  const RingAudit& a = ring_audit();
  EXPECT_LT(a.worst_energy, 0.01) << a.heat_in << " J in, " << a.heat_out << " J out, " << a.brought
                                  << " J from the reservoirs, " << a.steps << " steps";
  EXPECT_LT(a.worst_mass, 5e-4) << a.exchanged << " kg from the reservoirs";
  if (c.converges) {
    EXPECT_EQ(r.unconverged, 0U) << a.steps << " steps";
  }
  // The rings boil: vapour leaves the evaporator for the condensers.
  EXPECT_GT(a.highest_quality, 0.01);
  if (c.most_steps > 0) {
    EXPECT_LE(a.steps, c.most_steps);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingBalance,
    ::testing::Values(BalanceCase{"ammonia_reservoir_loop_mass", with(ammonia(), 1), "YES", 1.0, 300.0},
                      BalanceCase{"ammonia_reservoir_nodal", with(ammonia(), 1, false, 250.0, 50.0), "NO", 1.0, 400.0},
                      BalanceCase{"ammonia_reservoir_load_step_loop_mass", with(ammonia(), 1, false, 250.0, 50.0),
                                  "YES", 1.0, 400.0},
                      BalanceCase{"two_reservoirs_loop_mass", with(ammonia(), 2), "YES", 1.0, 300.0, true},
                      BalanceCase{"two_reservoirs_nodal", with(ammonia(), 2), "NO", 1.0, 300.0},
                      BalanceCase{"two_loops_loop_mass", with(ammonia(), 1, true), "YES", 1.0, 300.0},
                      BalanceCase{"two_loops_nodal", with(ammonia(), 1, true), "NO", 1.0, 300.0},
                      BalanceCase{"water_loop_mass", water(), "YES", 1.0, 600.0},
                      BalanceCase{"water_nodal", water(), "NO", 1.0, 600.0},
                      BalanceCase{"water_reservoir_loop_mass", with(water(), 1), "YES", 1.0, 300.0, true},
                      BalanceCase{"water_reservoir_nodal", with(water(), 1), "NO", 1.0, 300.0},
                      BalanceCase{"water_load_steps_loop_mass", water_load_steps(), "YES", 1.0, 600.0},
                      BalanceCase{"water_load_steps_nodal", water_load_steps(), "NO", 1.0, 600.0, false, 4000},
                      BalanceCase{"water_load_steps_nodal_short_steps", water_load_steps(), "NO", 0.25, 600.0, false,
                                  8000},
                      BalanceCase{"water_load_steps_reservoir_loop_mass", with(water_load_steps(), 1), "YES", 1.0,
                                  600.0, true},
                      BalanceCase{"water_load_steps_reservoir_nodal", with(water_load_steps(), 1), "NO", 1.0,
                                  600.0, false, 8000},
                      BalanceCase{"r22_reservoir_loop_mass", with(r22(), 1), "YES", 1.0, 300.0, true},
                      BalanceCase{"r22_reservoir_nodal", with(r22(), 1), "NO", 1.0, 300.0}),
    CaseName{});

struct TransientCase {
  const char* what;
  RingSpec ring;
  double end;
  const char* qtrsol = "NO";
  double step = 0.1;      // the longest step (s)
  double quality = 0.05;  // the model's evaporator boils at least to this quality
  // The ring does not surge: the model's return flow never reverses, and its
  // accumulator still gives up its start heat at the end (the sink takes
  // more than the load).
  bool steady = false;
};

void PrintTo(const TransientCase& c, std::ostream* os) {
  *os << c.what << " (" << c.ring.fluid << " at " << c.ring.pressure << " Pa, " << c.ring.load << " W, to " << c.end
      << " s, QTRSOL " << c.qtrsol << ", steps up to " << c.step << " s, compliance " << c.ring.compliance
      << ", head " << c.ring.head << " Pa)";
}

// The heat a ring gives its sink through boiling onset and the
// swings that follow, every 10 s from the first 10 s on, within 3 % of the
// heat in of a lumped homogeneous-equilibrium model of the same ring (same
// volumes, conductances, wall, head, fitting losses, inertia and compliance)
// integrated by its own implicit solver at steps of 0.05 s. The model's
// discretisation error is some 0.5 W here (halving its steps moves it so
// much), the nodal balances' departure from it under 2.5 W. The nodal
// balances run in steps of at most 0.1 s: the boiling evaporator makes the
// return flow pulse (the ammonia ring's, at 100 s, every 3 s or so: two
// seconds of slight reverse flow, then a burst of a second), and steps of
// 1 s cannot follow the pulses; in any implicit integrator they damp them
// and follow another transient (the model itself, in 1 s steps, gives the
// ammonia ring 117.4 W at 100 s against 110.8 W in 0.05 s steps). The
// loops' mass rows follow the model as well, in 1 s steps, where the mass a
// node sheds or gains moves through the links to the accumulator that
// stores the loop's pressure rise. (The ammonia ring is followed through its boiling onset, to 60 s; later
// it surges, which the mass rows, without pressure storage per node or
// inertia in the links, cannot: they follow the surge only once they stop
// converging and their steps are taken with the nodal balances.)
class RingTransient : public ::testing::TestWithParam<TransientCase> {};

TEST_P(RingTransient, HeatOutFollowsAnIndependentLumpedModel) {
  const TransientCase& c = GetParam();
  const RingRun r = run_ring(c.ring, c.qtrsol, c.step, c.end, 10.0);
  ASSERT_EQ(r.status, 0) << r.last_message;
  const RingAudit a = ring_audit();
  LumpedRing model(c.ring);
  double worst = 0.0, highest_quality = 0.0, lowest_return = 1.0;
  for (std::size_t k = 0; k < a.out_time.size(); ++k) {
    const double t = a.out_time[k];
    if (t < 10.0 - 1e-9) continue;
    // A steady ring's return flow is watched every second.
    for (double s = c.steady ? t - 9.0 : t; s <= t + 1e-9; s += 1.0) {
      ASSERT_TRUE(model.run_to(s, 0.05)) << "the lumped model failed before " << s << " s";
      lowest_return = std::min(lowest_return, model.return_flow());
    }
    const double miss = std::abs(a.out_heat[k] - model.condenser_heat());
    EXPECT_LT(miss, 0.03 * c.ring.load) << "at " << t << " s: " << a.out_heat[k] << " W out, the model "
                                        << model.condenser_heat() << " W";
    worst = std::max(worst, miss);
    highest_quality = std::max(highest_quality, model.quality(0));
  }
  EXPECT_GE(a.out_time.size(), static_cast<std::size_t>(c.end / 10.0));
  // The model keeps its energy (to its time discretisation) and boils.
  EXPECT_LT(std::abs(model.balance()), 0.005);
  EXPECT_GT(highest_quality, c.quality);
  if (c.steady) {
    EXPECT_GT(lowest_return, 0.0) << "the model's evaporator surges";
    EXPECT_GT(model.condenser_heat(), 1.005 * c.ring.load);
  }
  RecordProperty("worst_miss_W", std::to_string(worst));
}

// Where the ring's evaporator does not surge, the loops' mass rows follow
// the lumped model as well: through boiling onset and the long cool-down of
// the accumulator that follows (its 0.35 kg of liquid, renewed at some
// 1e-3 kg/s, gives up its start heat over several hundred seconds, so the
// heat out stays above the heat in). The rows of QTRSOL "YES" hold no
// density storage per node, so they cannot surge; a ring whose soft
// accumulator lets boiling push the evaporator's fluid back into it (the
// return link's flow reversing every few seconds, which keeps the
// accumulator warm and the heat out near the heat in) is outside what they
// describe. The steady rings have stiffer accumulators (and R22 a higher
// head); their evaporators boil to a quality of 0.4 and 2 % without surging.
RingSpec stiff(RingSpec s, double compliance, double head) {
  s.compliance = compliance;
  s.head = head;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingTransient,
    ::testing::Values(TransientCase{"r22_110W", r22(), 120.0},
                      TransientCase{"ammonia_100W", ammonia(), 120.0},
                      TransientCase{"r22_110W_loop_mass", r22(), 120.0, "YES", 1.0},
                      TransientCase{"r22_110W_loop_mass_short_steps", r22(), 120.0, "YES", 0.1},
                      TransientCase{"ammonia_100W_onset_loop_mass", ammonia(), 60.0, "YES", 1.0},
                      TransientCase{"steady_ammonia_loop_mass", stiff(ammonia(), 2.0e-7, 100.0), 300.0, "YES", 1.0,
                                    0.002, true},
                      TransientCase{"steady_r22_loop_mass", stiff(r22(), 5.0e-7, 1000.0), 300.0, "YES", 1.0, 0.002,
                                    true}),
    CaseName{});

// The two mass-balance settings, run in the same steps of 1 s, give the
// sink the same heat through boiling onset and the minutes that follow,
// within 5 % of the heat in at every output from 20 s to 190 s. Later the
// ammonia ring starts to surge (the lumped model, at short steps, from
// some 70 s on), and at steps of 1 s each setting takes the surge up at a
// time of its own: the loops' mass rows from about 200 s, where they stop
// converging and their steps are taken with the nodal balances.
struct SettingsCase {
  const char* what;
  RingSpec ring;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.what << " (" << c.ring.fluid << ")"; }

class RingSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(RingSettings, LoopMassRowsGiveTheHeatOutOfTheNodalBalances) {
  const SettingsCase& c = GetParam();
  const RingRun nodal = run_ring(c.ring, "NO", 1.0, 190.0, 10.0);
  ASSERT_EQ(nodal.status, 0) << nodal.last_message;
  const RingAudit expected = ring_audit();
  const RingRun loop_mass = run_ring(c.ring, "YES", 1.0, 190.0, 10.0);
  ASSERT_EQ(loop_mass.status, 0) << loop_mass.last_message;
  const RingAudit& a = ring_audit();
  ASSERT_EQ(a.out_time.size(), expected.out_time.size());
  for (std::size_t k = 0; k < a.out_time.size(); ++k) {
    if (a.out_time[k] < 20.0 - 1e-9) continue;
    EXPECT_NEAR(a.out_heat[k], expected.out_heat[k], 0.05 * c.ring.load) << "at " << a.out_time[k] << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RingSettings,
                         ::testing::Values(SettingsCase{"r22_110W", r22()}, SettingsCase{"ammonia_100W", ammonia()}),
                         CaseName{});

// The sealed water ring (1.2 bar, sink at 95 C) boils in pulses: vapour
// builds in the evaporator for some 15 s while its return flow reverses,
// then collapses. Its mean heat out over 300 to 400 s, which the pulses
// leave steady, agrees under both settings with the lumped model's within
// 2 % of the heat in (the model: 96.8 W). The loops' mass rows alone,
// without density storage or inertia, cannot pulse (alone they would give
// 109.8 W); a step they cannot solve is taken with the nodal balances.
struct MeanCase {
  const char* what;
  const char* qtrsol;
};

void PrintTo(const MeanCase& c, std::ostream* os) { *os << c.what << " (QTRSOL " << c.qtrsol << ")"; }

class WaterRingMean : public ::testing::TestWithParam<MeanCase> {};

TEST_P(WaterRingMean, HeatOutOfThePulsingRingIsTheLumpedModels) {
  const RingSpec ring = water();
  const RingRun r = run_ring(ring, GetParam().qtrsol, 1.0, 400.0, 10.0);
  ASSERT_EQ(r.status, 0) << r.last_message;
  const RingAudit& a = ring_audit();
  LumpedRing model(ring);
  double mean = 0.0, model_mean = 0.0;
  int outputs = 0;
  for (std::size_t k = 0; k < a.out_time.size(); ++k) {
    const double t = a.out_time[k];
    if (t < 300.0 - 1e-9) continue;
    ASSERT_TRUE(model.run_to(t, 0.05)) << "the lumped model failed before " << t << " s";
    mean += a.out_heat[k];
    model_mean += model.condenser_heat();
    ++outputs;
  }
  ASSERT_EQ(outputs, 11);
  EXPECT_NEAR(mean / outputs, model_mean / outputs, 0.02 * ring.load);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaterRingMean,
                         ::testing::Values(MeanCase{"loop_mass", "YES"}, MeanCase{"nodal", "NO"}), CaseName{});

// Rings a user built from the guide, each against the lumped model under
// both settings.
//
// A sealed R22 ring at 9 bar with two evaporators in series (walls of 300
// and 150 J/K from 20 C, 15 W/K each, the 110 W shared as their
// capacities), a condenser at 6 W/K to a 0 C sink, an accumulator of
// 1e-3 m3 with a compliance of 2e-6 1/Pa and a pump of 300 Pa into the
// first evaporator; its other nodes are pipes of 5e-5 m3. With a
// reservoir, a node held at 9 bar on a link from the accumulator, the
// accumulator keeps no compliance.
RingSpec r22_two_evaporators(bool reservoir) {
  RingSpec s = r22();
  s.pressure = 9.0e5;
  s.sink = 0.0;
  s.head = 300.0;
  s.wall_from = 20.0;
  s.held = reservoir ? 1 : 0;
  s.compliance = reservoir ? 0.0 : 2.0e-6;
  const RingNode pipe, condenser{.to_sink = 6.0};
  const RingNode first{.wall = 300.0, .to_wall = 15.0, .share = 2.0 / 3.0},
      second{.wall = 150.0, .to_wall = 15.0, .share = 1.0 / 3.0};
  const RingNode accumulator{.volume = 1.0e-3, .area = 2.0e-3, .diameter = 0.05, .accumulator = true};
  s.nodes = {first, pipe, second, pipe, condenser, pipe, accumulator, pipe};
  return s;
}

// A sealed ammonia ring at 5 bar of six nodes: an evaporator under a wall of
// 200 J/K at 10 W/K, a riser, two condensers at 6 W/K each to a -10 C sink,
// the accumulator (flow area 1e-3 m2) and a return; 100 W. Its soft
// accumulator lets it surge. With a reservoir held at 5 bar on a link from
// the accumulator. Filled with water at 1.2 bar, its wall from 105 C and its
// sink at 95 C, it boils in pulses.
RingSpec ammonia_six_nodes(bool reservoir) {
  RingSpec s = ammonia();
  s.pressure = 5.0e5;
  s.held = reservoir ? 1 : 0;
  const RingNode pipe, condenser{.to_sink = 6.0}, evaporator{.wall = 200.0, .to_wall = 10.0, .share = 1.0};
  s.nodes = {evaporator, pipe, condenser, condenser, kAccumulator, pipe};
  return s;
}
RingSpec water_six_nodes() {
  RingSpec s = water();
  s.wall_from = 105.0;
  s.nodes = ammonia_six_nodes(false).nodes;
  return s;
}

// A run of a ring under one setting and the largest departure of its heat
// out from the model's that it may show, as a share of the heat in.
struct SettingRun {
  const char* qtrsol;
  double step;
  double bound;
};

struct ModelCase {
  const char* what;
  RingSpec ring;
  double end;
  // 0: the heat out at every output from 10 s on; otherwise its means over
  // windows of this length, for a ring whose flow surges or pulses.
  double window;
  std::vector<SettingRun> runs;
};

void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.what << " (" << c.ring.fluid << " at " << c.ring.pressure << " Pa, " << c.ring.held << " held, to " << c.end
      << " s)";
}

// What the heat out is compared on: at each output from 10 s on, or its
// mean over each window (the heat given off over the window / its length).
std::vector<double> compared(const std::vector<double>& time, const std::vector<double>& heat,
                             const std::vector<double>& total, double window) {
  std::vector<double> v;
  for (std::size_t k = 0; k < time.size(); ++k) {
    if (window <= 0.0) {
      if (time[k] >= 10.0 - 1e-9) v.push_back(heat[k]);
      continue;
    }
    const double n = time[k] / window;
    if (k > 0 && std::abs(n - std::round(n)) < 1e-9 && n >= 1.0 - 1e-9) {
      const auto from = static_cast<std::size_t>(std::distance(
          time.begin(), std::lower_bound(time.begin(), time.end(), time[k] - window - 1e-9)));
      v.push_back((total[k] - total[from]) / (time[k] - time[from]));
    }
  }
  return v;
}

// The steps solved with the nodal balances that a run's end lists on
// standard error, of the steps it took ("FGENFI, N of M steps:"; none: 0 of
// 0, a line of another form -1 of -1).
struct Told {
  long steps = 0, of = 0;
};
Told nodal_steps_told(const std::string& err) {
  const std::string tail = " steps:\n    Steps solved with the nodal balances\n";
  const std::size_t at = err.find(tail);
  if (at == std::string::npos)
    return err.find("Steps solved with the nodal balances") == std::string::npos ? Told{} : Told{-1, -1};
  const std::size_t from = err.rfind("FGENFI, ", at);
  const std::size_t of = err.find(" of ", from);
  if (from == std::string::npos || of == std::string::npos || of > at) return {-1, -1};
  return {std::stol(err.substr(from + 8, of - from - 8)), std::stol(err.substr(of + 4, at - of - 4))};
}

// The heat out follows the model within each run's bound: at every output
// from 10 s on where the ring does not surge, in the means over 100 s where
// it does. The loops' mass rows (QTRSOL "YES") follow the R22 rings as the
// nodal balances do: the mass a boiling node sheds stays in its balance, so
// that the links' flows carry it through their friction and fittings. The
// ammonia ring of the tests above with a reservoir nears dry-out at 33 s and
// recovers. Where a ring surges or pulses, the loops' mass rows, which hold
// no pressure storage and no inertia, have no solution in many steps: the
// run takes those with the nodal balances and says so on standard error.
// Its 100 s means then follow the model within 7 % at steps short enough
// for the surge (0.1 s on the ammonia ring with a reservoir); at steps of
// 1 s they stray there by up to 20 % of the heat in as the ring changes its
// pattern of surging at 450 s (the guide gives these figures), where the
// nodal balances need steps of 0.1 s as well. Every run closes its energy
// balance.
class RingAgainstLumpedModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(RingAgainstLumpedModel, HeatOutFollowsTheModelUnderBothSettings) {
  const ModelCase& c = GetParam();
  const double outint = c.window > 0.0 ? 5.0 : 1.0;
  std::vector<RingAudit> audits;
  for (const SettingRun& run : c.runs) {
    const RingRun r = run_ring(c.ring, run.qtrsol, run.step, c.end, outint);
    ASSERT_EQ(r.status, 0) << r.last_message;
    audits.push_back(ring_audit());
    EXPECT_LT(audits.back().worst_energy, 0.01) << run.qtrsol << " in steps of " << run.step << " s";
    // A run that solved steps with the nodal balances in place of the loops'
    // mass rows says how many of its steps; the nodal balances never do.
    const Told told = nodal_steps_told(r.standard_error);
    if (std::string_view(run.qtrsol) == "NO") {
      EXPECT_EQ(told.steps, 0) << r.standard_error;
    } else if (c.window > 0.0) {
      EXPECT_GT(told.steps, 0) << r.standard_error;
      EXPECT_LE(told.steps, told.of) << r.standard_error;
      EXPECT_EQ(told.of, static_cast<long>(audits.back().steps)) << r.standard_error;
      EXPECT_NE(r.standard_error.find("the transient may then depart from the one \"NO\" gives"), std::string::npos)
          << r.standard_error;
      EXPECT_NE(r.standard_error.find("take QTRSOL \"NO\" with steps"), std::string::npos) << r.standard_error;
      EXPECT_NE(r.standard_error.find("of about 0.1 s (DTMAX)"), std::string::npos) << r.standard_error;
    }
  }
  LumpedRing model(c.ring);
  std::vector<double> model_heat, model_total;
  const std::vector<double>& times = audits.front().out_time;
  for (const double t : times) {
    ASSERT_TRUE(model.run_to(t, 0.05)) << "the lumped model failed before " << t << " s";
    model_heat.push_back(model.condenser_heat());
    model_total.push_back(model.heat_out());
  }
  const std::vector<double> expected = compared(times, model_heat, model_total, c.window);
  for (std::size_t k = 0; k < c.runs.size(); ++k) {
    const RingAudit& a = audits[k];
    ASSERT_EQ(a.out_time, times);
    const std::vector<double> got = compared(a.out_time, a.out_heat, a.out_heat_total, c.window);
    double worst = 0.0;
    for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
    EXPECT_LT(worst, c.runs[k].bound * c.ring.load)
        << c.runs[k].qtrsol << " in steps of " << c.runs[k].step << " s, " << got.size() << " compared";
    RecordProperty(std::string(c.runs[k].qtrsol) + "_" + std::to_string(c.runs[k].step) + "_worst_W",
                   std::to_string(worst));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingAgainstLumpedModel,
    ::testing::Values(
        ModelCase{"r22_two_evaporators", r22_two_evaporators(false), 120.0, 0.0,
                  {{"YES", 1.0, 0.05}, {"YES", 0.1, 0.05}, {"NO", 0.1, 0.05}}},
        ModelCase{"r22_two_evaporators_reservoir", r22_two_evaporators(true), 120.0, 0.0,
                  {{"YES", 1.0, 0.05}, {"YES", 0.1, 0.05}, {"NO", 0.1, 0.05}}},
        ModelCase{"ammonia_reservoir", with(ammonia(), 1), 300.0, 0.0, {{"YES", 1.0, 0.03}, {"NO", 1.0, 0.03}}},
        ModelCase{"ammonia_six_nodes", ammonia_six_nodes(false), 1000.0, 100.0, {{"YES", 1.0, 0.05}, {"NO", 1.0, 0.05}}},
        ModelCase{"ammonia_six_nodes_reservoir", ammonia_six_nodes(true), 700.0, 100.0,
                  {{"YES", 0.1, 0.07}, {"YES", 1.0, 0.2}, {"NO", 0.1, 0.05}}},
        ModelCase{"water_six_nodes", water_six_nodes(), 600.0, 100.0, {{"YES", 0.25, 0.05}, {"NO", 0.25, 0.05}}}),
    CaseName{});

// The table of docs/fluid_loops.md (QTRSOL): each ring of the guide run over
// the guide's whole time under each setting against the lumped model, as the
// guide gives it (the heat out at every second from 10 s on, or its 100 s
// means where the ring surges or pulses). Its runs take minutes, so it runs
// only when asked, and prints each row's figures and how near its run came
// to the ends of a run of FGENFI that can no longer advance:
//
//   KALVIR_RING_TABLE=1 build/tests/test_fluidloop --gtest_filter='Guide/RingTable.*'
//
// Each run still closes its energy balance within 1 % of the heat in.
struct TableRow {
  const char* what;
  const char* ring;
  double end, window;
  const char* qtrsol;
  double step;
};

void PrintTo(const TableRow& r, std::ostream* os) { *os << r.what; }

RingSpec table_ring(std::string_view name) {
  if (name == "r22_two_evaporators") return r22_two_evaporators(false);
  if (name == "r22_two_evaporators_reservoir") return r22_two_evaporators(true);
  if (name == "ammonia_six_nodes") return ammonia_six_nodes(false);
  if (name == "ammonia_six_nodes_reservoir") return ammonia_six_nodes(true);
  return water_six_nodes();
}

// The count a run's end lists on standard error for ROUTINE's warning that
// begins with FIRST_LINE (none: 0).
long count_told(const std::string& err, std::string_view routine, std::string_view first_line) {
  const std::string head = "  " + std::string(routine) + ", ";
  for (std::size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    const std::size_t line_end = err.find('\n', at);
    if (line_end == std::string::npos || err.compare(line_end + 1, 4, "    ") != 0) continue;
    if (err.compare(line_end + 5, first_line.size(), first_line) == 0) return std::stol(err.substr(at + head.size()));
  }
  return 0;
}

class RingTable : public ::testing::TestWithParam<TableRow> {};

TEST_P(RingTable, RowOfTheGuide) {
  if (std::getenv("KALVIR_RING_TABLE") == nullptr) GTEST_SKIP() << "set KALVIR_RING_TABLE=1 to measure the guide's table";
  const TableRow& row = GetParam();
  const RingSpec ring = table_ring(row.ring);
  const std::clock_t start = std::clock();
  const RingRun r = run_ring(ring, row.qtrsol, row.step, row.end, row.window > 0.0 ? 5.0 : 1.0);
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  ASSERT_EQ(r.status, 0) << r.last_message;
  const RingAudit a = ring_audit();
  EXPECT_LT(a.worst_energy, 0.01);
  // The model's figures of a ring, once for all its rows.
  static std::map<std::string, std::vector<double>> models;
  std::vector<double>& expected = models[std::string(row.ring) + "/" + std::to_string(row.end)];
  if (expected.empty()) {
    LumpedRing model(ring);
    std::vector<double> heat, total;
    for (const double t : a.out_time) {
      ASSERT_TRUE(model.run_to(t, 0.05)) << "the lumped model failed before " << t << " s";
      heat.push_back(model.condenser_heat());
      total.push_back(model.heat_out());
    }
    expected = compared(a.out_time, heat, total, row.window);
  }
  const std::vector<double> got = compared(a.out_time, a.out_heat, a.out_heat_total, row.window);
  ASSERT_EQ(got.size(), expected.size());
  double worst = 0.0;
  for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
  std::printf("| %s | \"%s\", %g s | %.1f W, %.1f %% | %zu, %ld, %ld, %.2g s |\n", row.what, row.qtrsol, row.step, worst,
              100.0 * worst / ring.load, a.steps, nodal_steps_told(r.standard_error).steps,
              count_told(r.standard_error, "FFITST", "Non-convergence in FGENFI"), seconds);
  // How near the run came to the ends of a run that can no longer advance
  // (25 of 100 steps unconverged at DTMIN, 1E7 steps left at its pace).
  std::printf("  %s: at most %zu of 100 steps unconverged at DTMIN, %.2g steps left at the pace of 100\n", row.what,
              a.most_at_minimum, a.most_steps_left);
}

INSTANTIATE_TEST_SUITE_P(
    Guide, RingTable,
    ::testing::Values(TableRow{"r22_yes_1", "r22_two_evaporators", 120.0, 0.0, "YES", 1.0},
                      TableRow{"r22_yes_01", "r22_two_evaporators", 120.0, 0.0, "YES", 0.1},
                      TableRow{"r22_no_1", "r22_two_evaporators", 120.0, 0.0, "NO", 1.0},
                      TableRow{"r22_no_01", "r22_two_evaporators", 120.0, 0.0, "NO", 0.1},
                      TableRow{"r22_reservoir_yes_1", "r22_two_evaporators_reservoir", 120.0, 0.0, "YES", 1.0},
                      TableRow{"r22_reservoir_yes_01", "r22_two_evaporators_reservoir", 120.0, 0.0, "YES", 0.1},
                      TableRow{"r22_reservoir_no_1", "r22_two_evaporators_reservoir", 120.0, 0.0, "NO", 1.0},
                      TableRow{"r22_reservoir_no_01", "r22_two_evaporators_reservoir", 120.0, 0.0, "NO", 0.1},
                      TableRow{"ammonia_yes_1", "ammonia_six_nodes", 2000.0, 100.0, "YES", 1.0},
                      TableRow{"ammonia_yes_01", "ammonia_six_nodes", 2000.0, 100.0, "YES", 0.1},
                      TableRow{"ammonia_no_1", "ammonia_six_nodes", 2000.0, 100.0, "NO", 1.0},
                      TableRow{"ammonia_no_01", "ammonia_six_nodes", 2000.0, 100.0, "NO", 0.1},
                      TableRow{"ammonia_reservoir_yes_1", "ammonia_six_nodes_reservoir", 1500.0, 100.0, "YES", 1.0},
                      TableRow{"ammonia_reservoir_yes_01", "ammonia_six_nodes_reservoir", 1500.0, 100.0, "YES", 0.1},
                      TableRow{"ammonia_reservoir_no_1", "ammonia_six_nodes_reservoir", 1500.0, 100.0, "NO", 1.0},
                      TableRow{"ammonia_reservoir_no_01", "ammonia_six_nodes_reservoir", 1500.0, 100.0, "NO", 0.1},
                      TableRow{"water_yes_025", "water_six_nodes", 1500.0, 100.0, "YES", 0.25},
                      TableRow{"water_no_025", "water_six_nodes", 1500.0, 100.0, "NO", 0.25}),
    CaseName{});

}  // namespace boiling_ring_test
}  // namespace kalvir::test
