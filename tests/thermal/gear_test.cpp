// SLGEAR and SLGRDJ against answers found without them: backward Euler on the
// first step, a chain against its matrix exponential, energy conservation,
// the Jacobian against finite differences of the residual, interpolated
// outputs against the exponential; and their order control, texts, end
// tests and cyclic runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "runtime/control/status.h"
#include "runtime/thermal/cyclic.h"
#include "runtime/thermal/gear.h"
#include "runtime/thermal/gear_diagonal.h"
#include "runtime/thermal/gear_full.h"
#include "tests/thermal/thermal_test_support.h"

namespace kalvir::test {
namespace gear_test {

constexpr double kTabs = 273.15;

struct Method {
  const char* what;
  void (*run)();
};
const std::vector<Method> kGearMethods{{"SLGEAR", &SLGEAR}, {"SLGRDJ", &SLGRDJ}};

// Temperature of node 1 at each accepted step.
std::vector<double>& accepted_t1() {
  static std::vector<double> t;
  return t;
}
void log_accepted_t1() {
  accepted_t1().clear();
  ModelBlocks b = registered_model_blocks();
  b.variables2 = [] {
    block_log().v2_timen.push_back(GLOR.TIMEN);
    accepted_t1().push_back(gar_thermalnodetemps(1));
  };
  register_model_blocks(b);
}

TEST(Gear, FirstStepIsBackwardEuler) {
  for (const Method& m : kGearMethods) {
    const double c = 500.0, g = 10.0, t0 = 100.0;
    for (double relxca : {1.0e-2, 1.0e-9}) {
      build_cooling_node(t0, c, g);
      log_accepted_t1();
      GLOR.RELXCA = relxca;
      m.run();
      ASSERT_FALSE(block_log().v2_timen.empty()) << m.what;
      const double h = block_log().v2_timen[0];
      // DTIMEI, halved from the look-ahead of 2, passes the loose test; the
      // tight one takes the step down until backward Euler's error against
      // the start's rate, h^2 (g/c)^2 (t0 - 0) / 2, is within 10 RELXCA.
      if (relxca > 1.0e-3)
        EXPECT_EQ(h, 1.0) << m.what;
      else
        EXPECT_LE(0.5 * h * h * (g / c) * (g / c) * t0, 10.0 * relxca * (1.0 + 1.0e-3)) << m.what;
      // C (y1 - y0) / h = G (yb - y1) in absolute temperatures.
      const double y1 = (c / h * (t0 + kTabs) + g * kTabs) / (c / h + g);
      EXPECT_NEAR(accepted_t1()[0], y1 - kTabs, 1.0e-9) << m.what << " RELXCA " << relxca;
    }
  }
}

// The order of each step attempt and the steps accepted before it.
struct OrderLog {
  std::vector<std::int32_t> order;
  std::vector<std::int64_t> accepted;
};
OrderLog& order_log() {
  static OrderLog log;
  return log;
}
void logging_full_loop(thermal::GearWork& w) {
  w.correction_by_node = false;
  gear_step_loop(
      w,
      [](thermal::GearWork& work) {
        order_log().order.push_back(work.k);
        order_log().accepted.push_back(work.accepted);
        S5CORR(work);
      },
      "S5SLVE");
}

TEST(Gear, FirstOrderChangeFollowsTheThirdAcceptedStep) {
  build_chain();
  GLOR.RELXCA = 1.0e-6;
  GLOR.DTIMEI = 0.01;
  order_log() = {};
  thermal::run_gear("SLGEAR", &logging_full_loop);
  const OrderLog& log = order_log();
  std::size_t first_change = log.order.size();
  for (std::size_t a = 0; a < log.order.size(); ++a)
    if (log.order[a] != 1) {
      first_change = a;
      break;
    }
  ASSERT_LT(first_change, log.order.size());
  // Order 1 is evaluated after every third accepted step; the first
  // evaluation may keep it and grow the step tenfold instead, when the
  // error test has cut the first step well below what the tolerance allows.
  EXPECT_GT(log.accepted[first_change], 0);
  EXPECT_EQ(log.accepted[first_change] % 3, 0);
  EXPECT_EQ(log.order[first_change], 2);
  // Higher orders follow on the smooth decay.
  EXPECT_GE(*std::max_element(log.order.begin(), log.order.end()), 3);
}

TEST(Gear, ChainMeetsItsMatrixExponentialWithinTheTolerance) {
  for (const Method& m : kGearMethods) {
    std::vector<double> errors;
    for (double relxca : {1.0e-6, 1.0e-8}) {
      const Chain chain = build_chain();
      GLOR.RELXCA = relxca;
      GLOR.DTIMEI = 0.01;
      m.run();
      const auto exact = chain.exact(10.0);
      double error = 0.0;
      for (std::size_t i = 0; i < Chain::n; ++i)
        error = std::max(error, std::abs(gar_thermalnodetemps(static_cast<std::int64_t>(i) + 1) - exact[i]));
      // RELXCA bounds the error each step adds, in kelvin; the steps' errors
      // add up to some RELXCA at the end (1.3 and 13 RELXCA here).
      EXPECT_LT(error, 30.0 * relxca) << m.what << " RELXCA " << relxca;
      errors.push_back(error);
    }
    EXPECT_LT(errors[1], 0.1 * errors[0]) << m.what;
  }
}

// Node 1 at 10 K sees node 2 at 1000 K, both insulated otherwise: on a step
// of 10 the diagonal corrections grow.
void growing_pair() {
  NetworkSpec spec;
  spec.nodes = {{10.0 - kTabs, 1.0, 'D', 0.0}, {1000.0 - kTabs, 1.0, 'D', 0.0}};
  spec.gr = {{1, 2, 1.0}};
  build_network(spec);
  register_logging_blocks();
  GLOR.DTIMEI = 10.0;
}

TEST(Gear, InsulatedRadiatingPairConservesEnergyThroughARejectedFirstStep) {
  // SLGRDJ retries the very first step at DTMIN.
  for (const Method& m : kGearMethods) {
    growing_pair();
    GLOR.RELXCA = 1.0e-6;
    static std::vector<double> energy;
    energy.clear();
    ModelBlocks b = registered_model_blocks();
    b.variables2 = [] {
      block_log().v2_timen.push_back(GLOR.TIMEN);
      energy.push_back(gar_thermalnodetemps(1) + gar_thermalnodetemps(2));
    };
    register_model_blocks(b);
    std::vector<Message> msgs;
    ASSERT_EQ(run_capturing(m.run, msgs), 0) << m.what;
    ASSERT_FALSE(energy.empty());
    if (std::string(m.what) == "SLGRDJ") {
      EXPECT_EQ(block_log().v2_timen[0], GLOR.DTMIN);  // the retry of the first step
    }
    const double e0 = 10.0 + 1000.0 - 2.0 * kTabs;
    for (double e : energy) ASSERT_NEAR(e, e0, 1.0e-6 * (10.0 + 1000.0)) << m.what;
    // Both approach the common temperature; nothing is ever not a number.
    EXPECT_TRUE(std::isfinite(gar_thermalnodetemps(1)) && std::isfinite(gar_thermalnodetemps(2)));
    EXPECT_LT(gar_thermalnodetemps(2) - gar_thermalnodetemps(1), 990.0) << m.what;
  }
}

// Residual and packed Jacobian rows of the diffusion nodes at the current
// temperatures, from S5JCLC on a work space of its own.
struct Linearised {
  std::vector<double> residual;
  std::vector<double> jacobian;  // nd x nd, row-major
  std::vector<double> diagonal;  // S6JCLC's diagonal, by diffusion rank
  std::vector<double> diagonal_residual;
};

Linearised linearise(double beta, std::span<const double> base) {
  const std::int32_t n = FLAGS(flagw::NNODE);
  std::vector<double> units(12 * static_cast<std::size_t>(n)), above(static_cast<std::size_t>(n * (n + 1)));
  thermal::GearWork w;
  w.nnode = n;
  w.units = units;
  w.above = above;
  w.T = gar_thermalnodetemps.span();
  w.beta = beta;
  w.find_diffusion_nodes();
  std::copy(base.begin(), base.end(), w.base().begin());
  S5JCLC(w);
  const std::size_t nd = w.diffusion.size();
  Linearised out;
  out.residual.assign(w.correction().begin(), w.correction().begin() + static_cast<std::ptrdiff_t>(nd));
  for (std::size_t p = 0; p < nd; ++p)
    for (std::size_t q = 0; q < nd; ++q)
      out.jacobian.push_back(w.jacobian.solver.value(static_cast<std::int32_t>(p), static_cast<std::int32_t>(q)));
  S6JCLC(w);
  for (std::int32_t i : w.diffusion) {
    out.diagonal.push_back(w.above[static_cast<std::size_t>(i - 1)]);
    out.diagonal_residual.push_back(w.correction()[static_cast<std::size_t>(i - 1)]);
  }
  return out;
}

TEST(Gear, JacobianEqualsFiniteDifferencesOfTheResidual) {
  // Diffusion nodes 1, 2, 4; node 3 a boundary; fluid node 1 (index 6) a
  // fixed temperature; node 5 left out (X) although connected.
  NetworkSpec spec;
  spec.nodes = {{80.0, 50.0, 'D', 3.0},
                {20.0, 30.0, 'D', 0.0},
                {-50.0, 0.0, 'B', 0.0},
                {40.0, 0.0, 'D', 1.0},
                {500.0, 10.0, 'X', 0.0}};
  spec.fluid_temps = {10.0};
  spec.gl = {{1, 2, 3.0}, {4, 3, 1.5}, {2, 5, 7.0}};
  spec.gr = {{1, 4, 5.0}, {2, 3, 2.0}, {1, 2, 0.5, 'I'}};
  spec.gf = {{2, 6, 4.0}, {4, 6, 0.7}};
  build_network(spec);
  const double beta = 0.5;
  const std::vector<double> base{360.0, 300.0, 0.0, 310.0, 0.0};
  const Linearised at = linearise(beta, base);
  const std::vector<std::int32_t> diffusion{1, 2, 4};
  ASSERT_EQ(at.jacobian.size(), 9U);
  double largest = 0.0;
  for (double v : at.jacobian) largest = std::max(largest, std::abs(v));
  for (std::size_t q = 0; q < 3; ++q) {
    const std::int64_t node = diffusion[q];
    const double t = gar_thermalnodetemps(node), eps = 1.0e-4 * (t + kTabs);
    gar_thermalnodetemps(node) = t + eps;
    const Linearised up = linearise(beta, base);
    gar_thermalnodetemps(node) = t - eps;
    const Linearised down = linearise(beta, base);
    gar_thermalnodetemps(node) = t;
    for (std::size_t p = 0; p < 3; ++p) {
      // The Jacobian is that of minus the residual.
      const double fd = -(up.residual[p] - down.residual[p]) / (2.0 * eps);
      EXPECT_NEAR(at.jacobian[p * 3 + q], fd, 1.0e-6 * largest) << "row " << p << " column " << q;
    }
  }
  // The diagonal solver linearises the same residual.
  for (std::size_t p = 0; p < 3; ++p) {
    EXPECT_NEAR(at.diagonal[p], at.jacobian[p * 3 + p], 1.0e-12 * largest) << p;
    EXPECT_NEAR(at.diagonal_residual[p], at.residual[p], 1.0e-9 * std::abs(at.residual[p])) << p;
  }
}

TEST(Gear, OutputsInsideAStepAreInterpolatedAndTheRunGoesOnFromTheAcceptedState) {
  for (const Method& m : kGearMethods) {
    // tau = 50: steps soon pass the outputs every 5.
    auto run = [&](double outint, std::vector<double>* out_t1, std::vector<double>* v1_t1) {
      build_cooling_node(100.0, 500.0, 10.0);
      GLOR.TIMEND = 100.0;
      GLOR.OUTINT = outint;
      GLOR.DTIMEI = 0.01;
      GLOR.RELXCA = 1.0e-7;
      static std::vector<double>*out_log, *v1_log;
      out_log = out_t1;
      v1_log = v1_t1;
      ModelBlocks b = registered_model_blocks();
      b.outputs = [] {
        block_log().out_timen.push_back(GLOR.TIMEN);
        if (out_log) out_log->push_back(gar_thermalnodetemps(1));
      };
      b.variables1 = [] {
        if (v1_log) v1_log->push_back(gar_thermalnodetemps(1));
      };
      register_model_blocks(b);
      m.run();
    };
    std::vector<double> out_t1, v1_t1;
    run(5.0, &out_t1, &v1_t1);
    const std::vector<double> steps = block_log().v2_timen;
    const double final_t1 = gar_thermalnodetemps(1);
    std::vector<double> expected_times;
    for (int i = 0; i <= 20; ++i) expected_times.push_back(5.0 * i);
    ASSERT_EQ(block_log().out_timen, expected_times) << m.what;
    // The steps pass output times.
    std::size_t passed = 0;
    for (std::size_t s = 1; s < steps.size(); ++s)
      if (std::floor(steps[s] / 5.0) > std::floor(steps[s - 1] / 5.0) && std::fmod(steps[s], 5.0) != 0.0) ++passed;
    EXPECT_GT(passed, 3U) << m.what;
    for (std::size_t o = 0; o < expected_times.size(); ++o)
      EXPECT_NEAR(out_t1[o], 100.0 * std::exp(-expected_times[o] / 50.0), 2.0e-3) << m.what << " at " << expected_times[o];
    // The variables 1 block before each output saw the interpolated temperature.
    EXPECT_EQ(v1_t1.back(), out_t1.back());

    // Without the outputs inside the run: the same steps and the same end.
    // (the accepted temperatures come back from the history in absolute
    // temperatures, so they may differ in the last bits).
    run(100.0, nullptr, nullptr);
    ASSERT_EQ(block_log().v2_timen.size(), steps.size()) << m.what;
    for (std::size_t s = 0; s < steps.size(); ++s) ASSERT_NEAR(block_log().v2_timen[s], steps[s], 1.0e-9 * steps[s]);
    EXPECT_NEAR(gar_thermalnodetemps(1), final_t1, 1.0e-9) << m.what;
  }
}

TEST(Gear, EndTestsHoldForTimesAtOrBelowZeroAndForLargeTimes) {
  struct Span {
    double timeo, timend;
  };
  for (const Method& m : kGearMethods)
    for (const Span s : {Span{-20.0, -10.0}, Span{-10.0, 0.0}, Span{1.0e6, 1.0e6 + 50.0}}) {
      build_cooling_node(100.0, 500.0, 10.0);
      GLOR.TIMEO = s.timeo;
      GLOR.TIMEND = s.timend;
      GLOR.OUTINT = 5.0;
      GLOR.DTIMEI = 0.01;
      GLOR.RELXCA = 1.0e-7;
      std::vector<Message> msgs;
      ASSERT_EQ(run_capturing(m.run, msgs), 0) << m.what << " from " << s.timeo;
      std::vector<double> expected;
      for (double t = s.timeo; t <= s.timend; t += 5.0) expected.push_back(t);
      EXPECT_EQ(block_log().out_timen, expected) << m.what << " from " << s.timeo;
      EXPECT_EQ(block_log().v2_timen.back(), s.timend) << m.what << " from " << s.timeo;
      EXPECT_EQ(GLOR.TIMEO, s.timend);
      EXPECT_NEAR(gar_thermalnodetemps(1), 100.0 * std::exp(-(s.timend - s.timeo) / 50.0), 2.0e-3)
          << m.what << " from " << s.timeo;
    }
}

TEST(Gear, FirstStepEndingAtZeroIsAccepted) {
  // From -1 the first step (1, halved from the look-ahead) ends at 0.
  for (const Method& m : kGearMethods) {
    build_cooling_node(100.0, 500.0, 10.0);
    GLOR.TIMEO = -1.0;
    GLOR.OUTINT = 11.0;
    GLOR.RELXCA = 1.0e-2;  // a first step of 1 passes the error test
    std::vector<Message> msgs;
    ASSERT_EQ(run_capturing(m.run, msgs), 0) << m.what;
    ASSERT_FALSE(block_log().v2_timen.empty());
    EXPECT_EQ(block_log().v2_timen[0], 0.0) << m.what;
  }
}

TEST(Gear, UndefinedDtimeiStartsAtDtmin) {
  for (const Method& m : kGearMethods) {
    build_cooling_node(100.0, 500.0, 10.0);
    GLOR.DTIMEI = undefined_real();
    GLOR.DTMIN = 0.25;
    GLOR.RELXCA = 1.0e-2;  // a first step of DTMIN passes the error test
    std::vector<Message> msgs;
    ASSERT_EQ(run_capturing(m.run, msgs), 0) << m.what;
    EXPECT_TRUE(msgs.empty()) << m.what;
    ASSERT_FALSE(block_log().v2_timen.empty());
    EXPECT_EQ(block_log().v2_timen[0], 0.25) << m.what;
  }
}

TEST(Gear, NetworkWithoutDiffusionNodesRunsToTheEnd) {
  for (const Method& m : kGearMethods) {
    NetworkSpec spec;
    spec.nodes = {{100.0, 500.0, 'B', 0.0}, {0.0, 0.0, 'B', 0.0}};
    spec.gl = {{1, 2, 10.0}};
    build_network(spec);
    register_logging_blocks();
    GLOR.RELXCC = 5.0;
    std::vector<Message> msgs;
    ASSERT_EQ(run_capturing(m.run, msgs), 0) << m.what;
    EXPECT_EQ(GLOR.RELXCC, 0.0) << m.what;
    EXPECT_EQ(GLOR.TIMEO, 10.0) << m.what;
    EXPECT_EQ(block_log().out_timen, (std::vector<double>{0.0, 10.0})) << m.what;
    EXPECT_EQ(gar_thermalnodetemps(1), 100.0) << m.what;
  }
}

struct FailureCase {
  const char* what;
  std::function<void()> setup;
  void (*run)();
  std::string text;  // the start of the printed text
  std::string routine;
  std::int32_t code;
};

void radiating_node() {
  NetworkSpec spec;
  spec.nodes = {{500.0, 10.0, 'D', 0.0}, {0.0, 0.0, 'B', 0.0}};
  spec.gr = {{1, 2, 1.0}};
  build_network(spec);
  register_logging_blocks();
}

// Nodes 2 and 3 without capacitance, joined by 2 and to the boundary by -1
// and 2: each node's net conductance is positive (1 and 4), but the pair's
// conductance matrix [1 -2; -2 4] has no inverse.
void singular_pair() {
  NetworkSpec spec;
  spec.nodes = {{100.0, 500.0, 'D', 0.0}, {20.0, 0.0, 'D', 0.0}, {20.0, 0.0, 'D', 0.0}, {0.0, 0.0, 'B', 0.0}};
  spec.gl = {{1, 4, 10.0}, {2, 3, 2.0}, {2, 4, -1.0}, {3, 4, 2.0}};
  build_network(spec);
}

// Node 2 without capacitance, tied to the boundary by an infinite
// conductance: its net conductance is positive, its diagonal is no number
// to divide by. The start refuses such a conductor, and the solution's
// watch one a block writes through the array's name; the variables 1 block
// writes it through the array itself from its second call on, behind both,
// so that the method's own guard meets it.
void infinite_diagonal() {
  NetworkSpec spec;
  spec.nodes = {{100.0, 500.0, 'D', 0.0}, {20.0, 0.0, 'D', 0.0}, {0.0, 0.0, 'B', 0.0}};
  spec.gl = {{1, 3, 10.0}, {2, 3, 1.0}};
  build_network(spec);
  register_logging_blocks();
  block_log().on_v1 = [] {
    if (block_log().v1_timem.size() > 1) gar_linearconds(2) = std::numeric_limits<double>::infinity();
  };
}

class GearFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GearFailures, EndTheRunWithTheirText) {
  const FailureCase& c = GetParam();
  c.setup();
  std::vector<Message> msgs;
  EXPECT_EQ(run_capturing(c.run, msgs), 1);
  ASSERT_FALSE(msgs.empty());
  const Message& last = msgs.back();
  EXPECT_EQ(last.severity, "FATAL ERROR");
  EXPECT_EQ(last.text.substr(0, printed(c.text).size()), printed(c.text));
  EXPECT_EQ(last.routine, c.routine);
  EXPECT_EQ(last.code, c.code);
  EXPECT_EQ(FLAGS(29), 1);  // the work space is given back
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GearFailures,
    ::testing::Values(
        FailureCase{"work space below 13 N words",
                    [] {
                      NetworkSpec spec;
                      spec.nodes = {{100.0, 500.0, 'D', 0.0}, {0.0, 0.0, 'B', 0.0}};
                      spec.gl = {{1, 2, 10.0}};
                      spec.dystor = 20;  // 1 + 26 - 20: 7 words short
                      build_network(spec);
                    },
                    &SLGEAR,
                    "SLGEAR: Insufficient work space@An extra         7 words needed, increase DYSTOR (dystor= on the model line of the "
                  "description, FLAGS word 28): see Work space in docs/model_program.md",
                    "SLGEAR", 5},
        FailureCase{"full Jacobian not converged within NLOOP", [] { radiating_node(); GLOI.NLOOP = 1; }, &SLGEAR,
                    "SLGEAR: Failed to converge within NLOOP iterations", "S5CONV", 1},
        FailureCase{"diagonal not converged within NLOOP", [] { radiating_node(); GLOI.NLOOP = 1; }, &SLGRDJ,
                    "SLGRDJ: Failed to converge within NLOOP iterations", "S6CONV", 1},
        FailureCase{"step below DTMIN", [] { growing_pair(); GLOR.DTMIN = 10.0; }, &SLGRDJ, "SLGRDJ: Required timestep is less than DTMIN@",
                    "S5TSET", 1},
        FailureCase{"zero pivot of the full Jacobian", singular_pair, &SLGEAR,
                    "SLGEAR: Zero or non-finite pivot in the Jacobian@", "S5FACT", 1},
        FailureCase{"infinite diagonal", infinite_diagonal, &SLGRDJ,
                    "SLGRDJ: Conductance not a finite number@GL = inf to node 3 at TIMEN = ", "S6CORR", 1}),
    CaseName{});

// The Jacobian and its factors are held sparse, outside the dynamic core:
// both methods run in the frame's 13 NNODE words from the next free word,
// and one word less is the frame's shortage.
TEST(Gear, BothMethodsRunInTheFrameWordsAlone) {
  for (const Method& m : kGearMethods) {
    for (const int dystor : {13 * 11 + 1, 13 * 11}) {
      NetworkSpec spec;
      for (int i = 0; i < 10; ++i) spec.nodes.push_back({10.0 * i, 5.0, 'D', 0.0});
      spec.nodes.push_back({0.0, 0.0, 'B', 0.0});
      for (int i = 1; i <= 10; ++i) spec.gl.push_back({i, i + 1, 5.0});
      spec.dystor = dystor;
      build_network(spec);
      std::vector<Message> msgs;
      const int status = run_capturing(m.run, msgs);
      if (dystor == 13 * 11 + 1) {
        EXPECT_EQ(status, 0) << m.what;
        EXPECT_TRUE(msgs.empty()) << m.what;
      } else {
        EXPECT_EQ(status, 1) << m.what;
        ASSERT_EQ(msgs.size(), 1U) << m.what;
        EXPECT_EQ(msgs[0].text.rfind(printed(std::string(m.what) + ": Insufficient work space@An extra         1 words needed"), 0), 0U)
            << msgs[0].text;
      }
    }
  }
}

// A model of thousands of diffusion nodes, whose dense Jacobian would need
// 16 million words, runs in 13 NNODE + 1: every node of a chain cools to a
// common sink from the same start, so no heat flows along the chain and each
// follows T0 exp(-G t / C) exactly.
TEST(Gear, ThousandsOfNodesRunInTheFrameWordsAgainstTheExactSolution) {
  constexpr int kNodes = 4000;
  constexpr double kT0 = 50.0, kC = 100.0, kSink = 2.0;
  NetworkSpec spec;
  for (int i = 0; i < kNodes; ++i) spec.nodes.push_back({kT0, kC, 'D', 0.0});
  spec.nodes.push_back({0.0, 0.0, 'B', 0.0});
  for (int i = 1; i < kNodes; ++i) spec.gl.push_back({i, i + 1, 5.0});
  for (int i = 1; i <= kNodes; ++i) spec.gl.push_back({i, kNodes + 1, kSink});
  spec.dystor = 13 * (kNodes + 1) + 1;
  build_network(spec);
  GLOR.RELXCA = 1.0e-8;
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing(&SLGEAR, msgs), 0);
  EXPECT_TRUE(msgs.empty());
  const double exact = kT0 * std::exp(-kSink * GLOR.TIMEND / kC);
  double worst = 0.0;
  for (int i = 1; i <= kNodes; ++i) worst = std::max(worst, std::abs(gar_thermalnodetemps(i) - exact));
  EXPECT_LT(worst, 1.0e-3) << "at t = " << GLOR.TIMEND << ", exact " << exact;
}

TEST(Gear, CyclicAnalysisConvergesToThePeriodicSolution) {
  for (const Method& m : kGearMethods) {
    build_periodic();
    // The boundary is evaluated at the middle of each step: its phase error
    // is at most omega x DTMAX / 2 of the amplitude.
    GLOR.RELXCA = 1.0e-6;
    GLOR.DTMAX = 0.02;
    std::string out;
    {
      Unit6Capture capture;
      SOLCYC(m.what, 1.0e-3, 1.0e10, kPeriod, 200, " ", "NONE");
      out = capture.finish();
    }
    EXPECT_NE(out.find("SOLCYC cycle number: "), std::string::npos) << m.what;
    const double wt = kOmega * kTau;
    const double response = kAmplitude / std::sqrt(1.0 + wt * wt);
    EXPECT_NEAR(gar_thermalnodetemps(1), periodic(kPeriod), response * kOmega * 0.01 + 1.0e-3) << m.what;
    EXPECT_EQ(GLOR.TIMEO, 0.0);
    EXPECT_EQ(GLOC.SOLVER, "");
    EXPECT_EQ(FLAGS(29), 1);
    // A transient of one more period ends where it started.
    const double t_start = gar_thermalnodetemps(1);
    GLOR.TIMEND = kPeriod;
    m.run();
    EXPECT_NEAR(gar_thermalnodetemps(1), t_start, 2.0e-3) << m.what;
  }
}

}  // namespace gear_test
}  // namespace kalvir::test
