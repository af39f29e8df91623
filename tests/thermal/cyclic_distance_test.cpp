// SOLCYC's distance to the periodic state, on small linear networks whose
// periodic state is solved here without the code under test (a steady
// solution plus each node's phasor).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/run_end.h"
#include "runtime/platform/process.h"
#include "runtime/thermal/cyclic.h"
#include "tests/support/dense_solve.h"
#include "tests/support/message_frames.h"
#include "tests/support/test_support.h"
#include "tests/thermal/thermal_test_support.h"

namespace kalvir::test {
namespace cyclic_distance_test {

// Diffusion nodes 1..n with their capacitances and internal loads, a
// boundary node n + 1 whose temperature the variables 1 block sets to
// kMean + kSwing sin(omega TIMEM), and linear conductors between them.
struct Network {
  std::vector<double> c, q;
  struct Link {
    int a, b;
    double g;
  };
  std::vector<Link> links;
  double period = 20.0;
};

constexpr double kMean = 20.0, kSwing = 10.0;

// The boundary node the variables 1 block drives, and its angular frequency.
struct Boundary {
  std::int64_t node = 0;
  double omega = 0.0;
};
Boundary& boundary() {
  static Boundary b;
  return b;
}

// The network built with its diffusion nodes at START, the logging blocks
// driving the boundary, steps of at most a fortieth of the period.
void build(const Network& net, const std::vector<double>& start) {
  NetworkSpec spec;
  for (std::size_t i = 0; i < net.c.size(); ++i) spec.nodes.push_back({start[i], net.c[i], 'D', net.q[i]});
  spec.nodes.push_back({kMean, 0.0, 'B', 0.0});
  for (const Network::Link& l : net.links) spec.gl.push_back({l.a, l.b, l.g});
  build_network(spec);
  register_logging_blocks();
  boundary() = {static_cast<std::int64_t>(net.c.size()) + 1, 2.0 * std::numbers::pi / net.period};
  block_log().on_v1 = [] {
    gar_thermalnodetemps(boundary().node) = kMean + kSwing * std::sin(boundary().omega * GLOR.TIMEM);
  };
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = 0.0;
  GLOR.OUTINT = net.period / 4.0;
  GLOR.DTIMEI = net.period / 200.0;
  GLOR.DTMAX = net.period / 40.0;
  GLOR.RELXCA = 1.0e-6;
}

// The periodic state at the start of a period: C dT/dt = -K T + g u + q
// with u = kMean + kSwing sin(omega t) has the steady part K^-1 (g kMean +
// q) and the swing Im((i omega C + K)^-1 g kSwing) at t = 0.
std::vector<double> periodic_start(const Network& net) {
  using C = std::complex<double>;
  const std::size_t n = net.c.size();
  std::vector<std::vector<double>> k(n, std::vector<double>(n, 0.0));
  std::vector<double> g(n, 0.0);
  for (const Network::Link& l : net.links) {
    const auto a = static_cast<std::size_t>(l.a - 1), b = static_cast<std::size_t>(l.b - 1);
    k[a][a] += l.g;
    if (b < n) {
      k[b][b] += l.g;
      k[a][b] -= l.g;
      k[b][a] -= l.g;
    } else {
      g[a] += l.g;
    }
  }
  std::vector<double> rhs(n);
  for (std::size_t i = 0; i < n; ++i) rhs[i] = g[i] * kMean + net.q[i];
  const std::vector<double> steady = dense_solve(k, rhs);
  const double w = 2.0 * std::numbers::pi / net.period;
  std::vector<std::vector<C>> kc(n, std::vector<C>(n));
  std::vector<C> gc(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) kc[i][j] = k[i][j];
    kc[i][i] += C(0.0, w * net.c[i]);
    gc[i] = g[i] * kSwing;
  }
  const std::vector<C> swing = dense_solve(kc, gc);
  std::vector<double> p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = steady[i] + swing[i].imag();
  return p;
}

// The largest distance of the diffusion nodes from the state P.
double distance_from(const std::vector<double>& p) {
  double d = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i)
    d = std::max(d, std::abs(gar_thermalnodetemps(static_cast<std::int64_t>(i) + 1) - p[i]));
  return d;
}

// SOLCYC of ROUTINE over the network's period, CALLS times one after the
// other, as a run: its exit status, messages, cycle reports and what its
// end wrote on standard error.
struct Outcome {
  int status = -1;
  std::vector<Message> msgs;
  int cycles = 0;
  std::string err;
};
Outcome cycle(const char* routine, double tolt, std::int32_t maxcyc, double period, int calls = 1) {
  static const char* name = nullptr;
  static double tol = 0.0, length = 0.0;
  static std::int32_t most = 0;
  static int times = 0;
  name = routine;
  tol = tolt;
  length = period;
  most = maxcyc;
  times = calls;
  Outcome o;
  testing::internal::CaptureStderr();
  std::string printed_text;
  {
    Unit6Capture capture;
    o.status = platform::run_program([] {
      for (int k = 0; k < times; ++k) SOLCYC(name, tol, 1.0e10, length, most, " ", "NONE");
      SUCCES();
    });
    printed_text = capture.finish();
  }
  o.err = testing::internal::GetCapturedStderr();
  o.msgs = printed_messages(printed_text);
  for (std::size_t at = 0; (at = printed_text.find("SOLCYC cycle number: ", at)) != std::string::npos; ++at)
    ++o.cycles;
  return o;
}

std::string texts(const std::vector<Message>& msgs) {
  std::string all;
  for (const Message& m : msgs) all += m.text + "\n";
  return all;
}

// A heavy bus (node 1, 240 J/K, its electronics' 12 W) behind a light
// panel (node 2) that follows the boundary: the bus settles over some
// twenty-five periods, the panel within one.
Network bus() { return {{240.0, 5.0}, {12.0, 0.0}, {{1, 2, 0.5}, {2, 3, 5.0}}, 20.0}; }
// A two-node chain: a heavy node (2, 700 J/K) behind a light one tied hard
// to the boundary; the heavy node settles over some thirty-five periods.
Network chain() { return {{20.0, 700.0}, {0.0, 0.0}, {{1, 3, 100.0}, {1, 2, 1.0}}, 20.0}; }

// A second analysis after a small change of load starts from the first
// one's periodic state: its first change or two fall within TOLT while the
// state still lies many times TOLT from its new periodic state. So does a
// first analysis from a cold start with a TOLT of a few kelvin. Neither
// stop tells the distance: the cycles go on until they do.
struct Start {
  const char* what;
  Network (*network)();
  bool cold;           // from 0, else from the periodic state before the change
  std::size_t loaded;  // the node whose load changes
  double load;         // from its value to this
  double tolt;
  const char* routine;
};
void PrintTo(const Start& c, std::ostream* os) { *os << c.what; }

class CyclicStop : public ::testing::TestWithParam<Start> {};

TEST_P(CyclicStop, ThatCannotTellItsDistanceRunsOnToThePeriodicState) {
  const Start& c = GetParam();
  const Network first = c.network();
  Network second = first;
  second.q[c.loaded] = c.load;
  build(second, c.cold ? std::vector<double>(first.c.size(), 0.0) : periodic_start(first));
  const std::vector<double> periodic = periodic_start(second);
  const double from = distance_from(periodic);
  const Outcome o = cycle(c.routine, c.tolt, 200, second.period);
  const double to = distance_from(periodic);
  std::cout << c.what << ": from " << from << " to " << to << " K of the periodic state in " << o.cycles
            << " cycles\n";
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.msgs.empty()) << texts(o.msgs);
  EXPECT_GT(from, 10.0 * c.tolt);
  EXPECT_GT(o.cycles, 3);
  EXPECT_LT(to, 2.0 * c.tolt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CyclicStop,
    ::testing::Values(Start{"bus_SLCRNC", &bus, false, 0, 13.0, 0.1, "SLCRNC"},
                      Start{"bus_SLFWBK", &bus, false, 0, 13.0, 0.1, "SLFWBK"},
                      Start{"bus_SLGEAR", &bus, false, 0, 13.0, 0.1, "SLGEAR"},
                      Start{"bus_SLGRDJ", &bus, false, 0, 13.0, 0.1, "SLGRDJ"},
                      Start{"chain_SLCRNC", &chain, false, 1, 3.0, 0.1, "SLCRNC"},
                      Start{"chain_SLFWBK", &chain, false, 1, 3.0, 0.1, "SLFWBK"},
                      Start{"chain_SLGEAR", &chain, false, 1, 3.0, 0.1, "SLGEAR"},
                      Start{"chain_SLGRDJ", &chain, false, 1, 3.0, 0.1, "SLGRDJ"},
                      Start{"cold_chain_SLCRNC", &chain, true, 1, 0.0, 1.5, "SLCRNC"},
                      Start{"cold_chain_SLGEAR", &chain, true, 1, 0.0, 1.5, "SLGEAR"}),
    CaseName{});

// With too few cycles to measure the distance, the end says so, as a
// warning on standard error; the run succeeds.
TEST(CyclicDistance, UnknownForWantOfCyclesIsSaid) {
  const Network first = chain();
  Network second = first;
  second.q[1] = 3.0;
  build(second, periodic_start(first));
  const Outcome o = cycle("SLCRNC", 0.1, 2, second.period);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.cycles, 2);
  ASSERT_EQ(o.msgs.size(), 1U) << texts(o.msgs);
  EXPECT_EQ(o.msgs[0].severity, "WARNING");
  EXPECT_EQ(o.msgs[0].code, 9);
  EXPECT_EQ(o.msgs[0].text,
            printed("SOLCYC: Converged, but the distance to the periodic state could not be estimated@The analysis "
                    "ends with the last cycle's state, after 2 cycles (MAXCYC)@The change came within TOLT = "
                    "1.0000E-01 at cycle 1, but it takes the changes of three cycles, falling by a steady ratio, to "
                    "tell how far the periodic state lies: raise MAXCYC"));
  EXPECT_NE(o.err.find("kalvir: run succeeded with these warnings:\n  SOLCYC, 1 time:\n    SOLCYC: Converged, but the "
                       "distance to the periodic state could not be estimated\n"),
            std::string::npos)
      << o.err;
}

// Two slow modes: a light node (1) on the boundary, and behind it a heavy
// node (2) settling over some twenty periods and a lighter one (3) over
// some eight.
Network two_modes() {
  return {{20.0, 400.0, 150.0}, {0.0, 0.0, 0.0}, {{1, 4, 10.0}, {1, 2, 1.0}, {1, 3, 1.0}}, 20.0};
}

// The distance with two slow modes, from the last three changes, against
// the network's periodic state; and the count of cycles a MAXCYC failure
// gives against the cycles the changes took, or none.
TEST(CyclicDistance, TwoSlowModesAreMeasuredAndCounted) {
  const Network net = two_modes();
  constexpr double kTolt = 0.01;
  build(net, {0.0, 0.0, 0.0});
  const Outcome all = cycle("SLCRNC", kTolt, 500, net.period);
  ASSERT_EQ(all.msgs.size(), 1U) << texts(all.msgs);
  EXPECT_EQ(all.msgs[0].code, 8);
  const std::vector<double> f = message_figures(all.msgs[0].text);
  ASSERT_EQ(f.size(), 5U) << all.msgs[0].text;
  const double measured = distance_from(periodic_start(net));
  std::cout << "two modes: within TOLT at cycle " << all.cycles << ", estimate " << f[2] << ", measured "
            << measured << "\n";
  EXPECT_NEAR(f[2], measured, 0.05 * measured);
  EXPECT_GT(measured, 10.0 * kTolt);

  // Stopped short by MAXCYC: the cycles the changes still took to come
  // within TOLT, within a factor of 2, or no count.
  int counted = 0;
  for (std::int32_t maxcyc : {2, 3, 4, 5, 6, 8, 12, 16, 32, 64, 96}) {
    build(net, {0.0, 0.0, 0.0});
    const Outcome o = cycle("SLCRNC", kTolt, maxcyc, net.period);
    ASSERT_EQ(o.msgs.size(), 1U) << maxcyc;
    EXPECT_EQ(o.msgs[0].code, 4) << maxcyc;
    static const std::regex kMore(R"(about ([0-9]+) more cycles)");
    std::smatch more;
    if (!std::regex_search(o.msgs[0].text, more, kMore)) continue;
    ++counted;
    const double said = std::stod(more[1]), needed = all.cycles - maxcyc;
    std::cout << "MAXCYC " << maxcyc << ": said " << said << ", needed " << needed << "\n";
    EXPECT_LE(said, 2.0 * needed) << o.msgs[0].text;
    EXPECT_GE(said, 0.5 * needed) << o.msgs[0].text;
  }
  EXPECT_GE(counted, 4);

  // SOLCYC called again, as the warning says, goes on until the state lies
  // within TOLT of the periodic one.
  build(net, {0.0, 0.0, 0.0});
  const Outcome twice = cycle("SLCRNC", kTolt, 500, net.period, 2);
  ASSERT_EQ(twice.msgs.size(), 1U) << texts(twice.msgs);
  EXPECT_LT(distance_from(periodic_start(net)), 2.0 * kTolt);
}

// Gear's step control chooses other steps from one cycle to the next, so
// a cycle's end moves by a little more than its settling: the changes go
// up and down at that level. With no thermostat in the model, the end
// names that level and the routine's tolerance, never a thermostat; its
// TOLT ends the cycles without a word. A stop at one dip below TOLT does
// not pass for a distance.
TEST(CyclicDistance, GearsOwnNoiseIsNamedAsSuch) {
  const Network net = chain();
  const auto start = [&] {
    build(net, periodic_start(net));
    GLOR.RELXCA = 1.0e-4;
    GLOR.DTMAX = 1.0e6;
  };
  start();
  const Outcome o = cycle("SLGEAR", 1.0e-9, 40, net.period);
  ASSERT_EQ(o.msgs.size(), 1U) << texts(o.msgs);
  const std::string& text = o.msgs[0].text;
  std::cout << text << "\n";
  EXPECT_EQ(o.msgs[0].code, 4);
  EXPECT_NE(text.find("The changes no longer fall steadily"), std::string::npos) << text;
  EXPECT_NE(text.find("SLGEAR repeats a cycle, set by its step control"), std::string::npos) << text;
  EXPECT_NE(text.find("or a smaller RELXCA"), std::string::npos) << text;
  EXPECT_EQ(text.find("An on/off thermostat"), std::string::npos) << text;
  static const std::regex kAbove(R"(take TOLT above ([0-9.E+-]+))");
  std::smatch above;
  ASSERT_TRUE(std::regex_search(text, above, kAbove)) << text;

  start();
  const Outcome followed = cycle("SLGEAR", std::stod(above[1]), 200, net.period);
  std::cout << "Gear's TOLT " << above[1] << ": " << followed.cycles << " cycles, "
            << distance_from(periodic_start(net)) << " from the periodic state\n";
  EXPECT_EQ(followed.status, 0);
  EXPECT_TRUE(followed.msgs.empty()) << texts(followed.msgs);

  start();
  const Outcome dip = cycle("SLGEAR", 1.5e-4, 200, net.period);
  std::cout << "dip: " << dip.cycles << " cycles, " << distance_from(periodic_start(net)) << " from the periodic state\n";
  EXPECT_EQ(dip.status, 0);
  ASSERT_EQ(dip.msgs.size(), 1U) << texts(dip.msgs);
  EXPECT_EQ(dip.msgs[0].code, 9) << dip.msgs[0].text;
  EXPECT_NE(dip.msgs[0].text.find("SLGEAR repeats a cycle"), std::string::npos) << dip.msgs[0].text;
}

}  // namespace cyclic_distance_test
}  // namespace kalvir::test
