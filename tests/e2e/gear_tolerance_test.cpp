// The Gear routines' error against their tolerance, end to end: the plate
// family's model program (bench/plate) runs SLGEAR and SLGRDJ over one orbit
// on a plate of 20 x 25 nodes of 2 mm aluminium (48.6 J/K, 0.32 W/K to each
// neighbour) clamped along its edges to a frame held at 0 degC (each edge
// node joined to it by 0.32 W/K per missing neighbour), heated by the
// family's absorbed sunlight (25 points of the orbit, none in eclipse,
// linear in time between them), a constant earth flux and its hot spots of
// 1.5 W, at DTMAX 60 s as the family runs. The result file's temperatures
// at the 11 output times are held against the plate's exact solution, found
// here from its modes: a grid of equal nodes joined to its neighbours and,
// along its edges, to a fixed frame has the products of sines as its modes,
// and each mode follows a load linear in time exactly.
//
// Each tenfold tightening of RELXCA, from 1.0E-3 to 1.0E-6 K, must take the
// largest error over the run below 0.7 of what it was, and the four
// together below a tenth. (Measured against each node's absolute
// temperature, the error test let the steps stay at DTMAX from RELXCA
// 1.0E-3 to 1.0E-5: the error rose from 0.029 to 0.045 K there.)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "bench/plate/plate_family.h"
#include "tests/support/hdf5_read_back.h"
#include "tests/support/test_support.h"
#include "tools/acd_writer.h"

namespace gear_tolerance_test {

using kalvir::test::TempDir;

constexpr int kRows = 20, kCols = 25, kNodes = kRows * kCols;
constexpr double kCapacitance = 48.6, kConductance = 0.32;
constexpr double kHotSpot = 1.5;
constexpr double kEarth = 237.0 * 0.3 * 0.85 * 0.01;
constexpr double kSunlit = 1361.0 * 0.3 * 0.01;
constexpr int kTimePoints = 25;
constexpr int kOutputs = 11;
constexpr double kPeriod = kalvir::bench::plate::kPeriod;

int node_of(int r, int c) { return r * kCols + c + 1; }
bool hot_spot(int r, int c) { return r % 8 == 3 && c % 8 == 5; }
// The share of the sunlight of a node in column c: more towards the last.
double sun_share(int c) { return 0.6 + 0.4 * c / (kCols - 1.0); }
double time_point(int k) { return kPeriod * k / (kTimePoints - 1); }
// The sunlight at time point k: the orbit's cosine, none in eclipse.
double sunlight(int k) {
  const double phi = 2.0 * std::numbers::pi * time_point(k) / kPeriod;
  const bool eclipse = phi > 0.65 * std::numbers::pi && phi < 1.35 * std::numbers::pi;
  return eclipse ? 0.0 : kSunlit * std::max(0.0, std::cos(phi));
}

std::string description(double relxca) {
  char line[96];
  std::string out = "model PLATE\n";
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      std::snprintf(line, sizeof line, "node %d T=20 C=%.17g%s\n", node_of(r, c), kCapacitance,
                    hot_spot(r, c) ? " QI=1.5" : "");
      out += line;
    }
  out += "node " + std::to_string(kNodes + 1) + " T=0 status=B label=\"FRAME\"\n";
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      const int i = node_of(r, c);
      const int missing = (r == 0) + (r == kRows - 1) + (c == 0) + (c == kCols - 1);
      if (c + 1 < kCols) out += "GL " + std::to_string(i) + " " + std::to_string(i + 1) + " 0.32\n";
      if (r + 1 < kRows) out += "GL " + std::to_string(i) + " " + std::to_string(i + kCols) + " 0.32\n";
      if (missing > 0) {
        std::snprintf(line, sizeof line, "GL %d %d %.17g\n", i, kNodes + 1, kConductance * missing);
        out += line;
      }
    }
  std::snprintf(line, sizeof line, "control RELXCA %.17g\n", relxca);
  out += line;
  out += "control DTIMEI 8\ncontrol DTMAX 60\ncontrol DTMIN 1.0e-3\ncontrol NLOOP 200\n"
         "control STEFAN 5.670374419e-8\ncontrol TABS 273.15\n";
  return out;
}

kalvir::acd::ModelGroup case_data() {
  kalvir::acd::ModelGroup g;
  g.analysisCaseType = 2;
  g.period = kPeriod;
  for (int k = 0; k < kTimePoints; ++k) g.times.push_back(time_point(k));
  for (int i = 1; i <= kNodes; ++i) g.nodeList.push_back(i);
  const std::vector<double> zero(kNodes, 0.0);
  g.staticAlbedo = g.staticRemainder = g.staticSolar = zero;
  g.staticPlanet.assign(kNodes, kEarth);
  g.solar.nodes = g.nodeList;
  for (int k = 0; k < kTimePoints; ++k) {
    std::vector<double> row;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) row.push_back(sunlight(k) * sun_share(c));
    g.solar.values.push_back(row);
  }
  return g;
}

// The exact temperatures of every node at the output times. The modes of
// the plate are u_p(r) v_q(c) with u_p(r) = sqrt(2 / (R + 1)) sin(p r pi /
// (R + 1)) and the rate G (mu_p + nu_q) / C, mu_p = 2 - 2 cos(p pi / (R + 1));
// the load, constant plus the sunlight times each node's share, is linear in
// time between the load's time points and the output times.
std::vector<std::array<double, kNodes>> exact_solution() {
  const auto sine_modes = [](int n) {
    std::vector<std::vector<double>> modes(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
    for (int p = 1; p <= n; ++p)
      for (int j = 1; j <= n; ++j)
        modes[p - 1][j - 1] = std::sqrt(2.0 / (n + 1)) * std::sin(p * j * std::numbers::pi / (n + 1));
    return modes;
  };
  const auto u = sine_modes(kRows), v = sine_modes(kCols);
  struct Mode {
    double rate, constant_load, sun_load, amplitude;
  };
  std::vector<Mode> modes;
  for (int p = 1; p <= kRows; ++p)
    for (int q = 1; q <= kCols; ++q) {
      Mode m{kConductance / kCapacitance *
                 ((2.0 - 2.0 * std::cos(p * std::numbers::pi / (kRows + 1))) +
                  (2.0 - 2.0 * std::cos(q * std::numbers::pi / (kCols + 1)))),
             0.0, 0.0, 0.0};
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
          const double shape = u[p - 1][r] * v[q - 1][c];
          m.constant_load += shape * (kEarth + (hot_spot(r, c) ? kHotSpot : 0.0)) / kCapacitance;
          m.sun_load += shape * sun_share(c) / kCapacitance;
          m.amplitude += shape * 20.0;
        }
      modes.push_back(m);
    }
  const auto temperatures = [&] {
    std::array<double, kNodes> t{};
    std::size_t k = 0;
    for (int p = 1; p <= kRows; ++p)
      for (int q = 1; q <= kCols; ++q, ++k)
        for (int r = 0; r < kRows; ++r)
          for (int c = 0; c < kCols; ++c)
            t[static_cast<std::size_t>(node_of(r, c) - 1)] += modes[k].amplitude * u[p - 1][r] * v[q - 1][c];
    return t;
  };
  // The sunlight at time t, linear between the time points.
  const auto sun_at = [](double t) {
    const int k = std::min(static_cast<int>(t / time_point(1)), kTimePoints - 2);
    return sunlight(k) + (sunlight(k + 1) - sunlight(k)) * (t - time_point(k)) / (time_point(k + 1) - time_point(k));
  };
  std::vector<double> ends;
  for (int k = 1; k < kTimePoints; ++k) ends.push_back(time_point(k));
  for (int o = 1; o < kOutputs; ++o) ends.push_back(kPeriod * o / (kOutputs - 1));
  std::sort(ends.begin(), ends.end());
  std::vector<std::array<double, kNodes>> out{temperatures()};
  double t = 0.0;
  int next_output = 1;
  for (const double end : ends) {
    const double h = end - t;
    if (h <= 0.0) continue;
    const double s0 = sun_at(t), slope = (sun_at(end) - s0) / h;
    for (Mode& m : modes) {
      // a' = -rate a + f0 + f1 (t' - t) over the interval, exactly.
      const double f0 = m.constant_load + m.sun_load * s0, f1 = m.sun_load * slope;
      const double gone = -std::expm1(-m.rate * h);  // 1 - e^(-rate h)
      m.amplitude = m.amplitude * (1.0 - gone) + f0 * gone / m.rate + f1 * (h - gone / m.rate) / m.rate;
    }
    t = end;
    if (std::abs(t - kPeriod * next_output / (kOutputs - 1)) < 1.0e-9 * kPeriod) {
      out.push_back(temperatures());
      ++next_output;
    }
  }
  return out;
}

const std::vector<std::array<double, kNodes>>& exact() {
  static const auto solution = exact_solution();
  return solution;
}

struct Errors {
  double worst = 0.0;  // over every node and output time
  double end = 0.0;    // over every node at the end of the run
};

// Runs the plate at RELXCA under METHOD and measures its result file against
// the exact solution.
Errors run_plate(const char* method, double relxca) {
  const TempDir dir;
  std::ofstream(dir.file("PLATE.mdbtxt")) << description(relxca);
  kalvir::acd::write_acd_file(dir.path() / "PLATE.acd", case_data());
  const auto made = kalvir::test::run_command(dir.path(), "'" KALVIR_MDB_WRITE "' PLATE.mdbtxt .");
  EXPECT_EQ(made.status, 0) << made.err;
  const auto ran = kalvir::test::run_command(dir.path(), std::string("'" KALVIR_PLATE_MODEL "' --method ") + method);
  EXPECT_EQ(ran.status, 0) << ran.err;
  const kalvir::test::H5Reader tmd(dir.file("PLATE.TMD"));
  EXPECT_TRUE(tmd.ok());
  const std::vector<double> times = tmd.doubles("/AnalysisSet1/DataGroup1/times");
  const std::vector<double> data = tmd.doubles("/AnalysisSet1/DataGroup1/thermalNodesRealData");
  const std::vector<std::uint64_t> dims = tmd.dims("/AnalysisSet1/DataGroup1/thermalNodesRealData");
  Errors e;
  EXPECT_EQ(times.size(), static_cast<std::size_t>(kOutputs));
  if (dims.size() != 3 || dims[0] != kOutputs || dims[1] != kNodes + 1 || times.size() != kOutputs) {
    ADD_FAILURE() << method << ": result file of another shape";
    e.worst = e.end = std::numeric_limits<double>::infinity();
    return e;
  }
  const std::size_t per_node = dims[2];  // the temperature first
  for (std::size_t o = 0; o < kOutputs; ++o) {
    EXPECT_NEAR(times[o], kPeriod * static_cast<double>(o) / (kOutputs - 1), 1.0e-9 * kPeriod);
    for (std::size_t i = 0; i < kNodes; ++i) {
      const double error = std::abs(data[(o * (kNodes + 1) + i) * per_node] - exact()[o][i]);
      e.worst = std::max(e.worst, error);
      if (o + 1 == kOutputs) e.end = std::max(e.end, error);
    }
  }
  return e;
}

struct Method {
  const char* what;
};
void PrintTo(const Method& m, std::ostream* os) { *os << m.what; }

class GearTolerance : public ::testing::TestWithParam<Method> {};

TEST_P(GearTolerance, ErrorFallsAsRelxcaFallsOnAPlate) {
  const char* method = GetParam().what;
  const std::array<double, 4> tolerances{1.0e-3, 1.0e-4, 1.0e-5, 1.0e-6};
  std::array<double, 4> worst{};
  for (std::size_t k = 0; k < tolerances.size(); ++k) {
    const Errors e = run_plate(method, tolerances[k]);
    std::printf("%s RELXCA %g: error at the end %.3g K, largest over the run %.3g K\n", method, tolerances[k], e.end,
                e.worst);
    worst[k] = e.worst;
    if (k > 0) {
      EXPECT_LT(worst[k], 0.7 * worst[k - 1]) << method << " RELXCA " << tolerances[k];
    }
  }
  EXPECT_LT(worst[3], 0.1 * worst[0]) << method;
}

INSTANTIATE_TEST_SUITE_P(Cases, GearTolerance, ::testing::Values(Method{"SLGEAR"}, Method{"SLGRDJ"}),
                         kalvir::test::CaseName{});

}  // namespace gear_tolerance_test
