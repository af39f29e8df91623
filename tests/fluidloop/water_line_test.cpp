// A single-phase water line under FLTNTS against an independent solution of
// the same equations: water fed at 0.01 kg/s and 20 C into four fluid nodes
// joined by three links, past a heater (400 W), a cold plate (300 W) and a
// radiator to a 10 C sink, over 4000 s from 20 C everywhere. The solution
// here takes water's specific heat and density from the data set in
// shared/fluid-tables (PCP01, PRHO01) bent through the tables' listed
// values, as the property library's tables are meant to be, interpolated as
// those tables are (linearly; by the parabola through three points), and
// integrates the nodes' balances (each link carries m (cp_a + cp_b)/2 dT, a
// node stores rho V cp per kelvin) with its own two-stage Radau IIA steps.
// Between the listed values the specific heat must follow the data set:
// from 100 s on the line must stay within 1e-4 K of the solution here (the
// worst departure is recorded as worst_K).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/model_blocks.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"

namespace kalvir::test {
namespace water_line_test {

constexpr const char* kLine =
    "model LINE dystor=5000\n"
    "node 1 T=20 C=3000 QI=400 label=HEATER\n"
    "node 2 T=20 C=2000 QI=300 label=\"COLD PLATE\"\n"
    "node 3 T=20 C=4000 label=RADIATOR\n"
    "node 9 T=10 status=B label=SINK\n"
    "fluidnode 10 fluid=WATER P=2.15e5 T=20 FM=0.01 FR=20 FLA=1e-4 FD=0.01 FL=1 FF=0 label=INLET\n"
    "fluidnode 20 fluid=WATER P=2.1e5 T=20 FLA=1e-4 FD=0.01 FL=1 FF=0\n"
    "fluidnode 30 fluid=WATER P=2.05e5 T=20 FLA=1e-4 FD=0.01 FL=1 FF=0\n"
    "fluidnode 40 fluid=WATER status=J P=2e5 T=20 FLA=1e-4 FD=0.01 FL=1 FF=0 label=OUTLET\n"
    "GL 1 20 30\nGL 2 30 40\nGL 3 9 25\nGL 3 40 50\n"
    "link 10 20 0.01 GP=1\nlink 20 30 0.01 GP=1\nlink 30 40 0.01 GP=1\n";

constexpr double kFlow = 0.01, kInlet = 20.0, kSink = 10.0, kVolume = 1e-4;
constexpr double kHeater = 400.0, kPlate = 300.0;
constexpr std::array<double, 3> kWalls{3000.0, 2000.0, 4000.0};  // J/K: heater, plate, radiator
constexpr std::array<double, 3> kToFluid{30.0, 40.0, 50.0};      // W/K, to nodes 20, 30, 40
constexpr double kRadiatorToSink = 25.0;

// A table member of the data set bent through its listed values: on its
// first range, the data scaled by a factor that runs linearly from the one
// listed value's ratio to the other's.
struct Member {
  double first = 0.0, step = 0.0;
  std::vector<double> y;
  bool parabola = false;

  double at(double t) const {
    const auto last = static_cast<long>(y.size()) - 1;
    if (!parabola) {
      const long i = std::clamp(static_cast<long>((t - first) / step), 0L, last - 1);
      return y[i] + (t - (first + i * step)) / step * (y[i + 1] - y[i]);
    }
    const long i = std::clamp(static_cast<long>((t - first) / step), 0L, last - 2);
    const double x = (t - (first + i * step)) / step;  // from point i, in steps
    return y[i] * (x - 1.0) * (x - 2.0) / 2.0 - y[i + 1] * x * (x - 2.0) + y[i + 2] * x * (x - 1.0) / 2.0;
  }
};

// The first POINTS values of data-set file NAME on the grid FIRST to LAST,
// bent through the listed values at FIRST and at point ROW.
Member bent(const std::string& name, double first, double last, int points, int row, double at_first,
            double at_row, bool single) {
  std::ifstream in(std::string(KALVIR_SHARED_DIR) + "/fluid-tables/" + name + ".txt");
  Member m{first, (last - first) / (points - 1), {}, single};
  std::string line;
  while (std::getline(in, line) && static_cast<int>(m.y.size()) < points)
    if (!line.empty() && line[0] != '#') m.y.push_back(std::stod(line));
  if (static_cast<int>(m.y.size()) < points) return Member{};
  const double a = at_first / m.y[0], b = at_row / m.y[static_cast<std::size_t>(row)];
  for (int i = 0; i < points; ++i) {
    const double v = m.y[static_cast<std::size_t>(i)] * (a + (b - a) * i / row);
    m.y[static_cast<std::size_t>(i)] = single ? static_cast<double>(static_cast<float>(v)) : v;
  }
  return m;
}

// The line's state: the four fluid nodes, then heater, plate and radiator.
using State = std::array<double, 7>;

struct Line {
  Member cp, rho;
  double cp_at(double t) const { return cp.at(t + kTabs); }
  State rate(const State& s) const {
    State d{};
    const double mass = kFlow;
    double before = kInlet;  // the inlet's source enters node 10
    for (std::size_t n = 0; n < 4; ++n) {
      const double t = s[n];
      double q = mass * 0.5 * (cp_at(before) + cp_at(t)) * (before - t);
      if (n > 0) q += kToFluid[n - 1] * (s[3 + n] - t);
      d[n] = q / (rho.at(t + kTabs) * kVolume * cp_at(t));
      before = t;
    }
    d[4] = (kHeater + kToFluid[0] * (s[1] - s[4])) / kWalls[0];
    d[5] = (kPlate + kToFluid[1] * (s[2] - s[5])) / kWalls[1];
    d[6] = (kToFluid[2] * (s[3] - s[6]) + kRadiatorToSink * (kSink - s[6])) / kWalls[2];
    return d;
  }

  // One step of the two-stage Radau IIA method (order 3, L-stable), its
  // stages found by Newton's method with a difference Jacobian.
  State step(const State& y, double h) const {
    static constexpr double a11 = 5.0 / 12.0, a12 = -1.0 / 12.0, a21 = 3.0 / 4.0, a22 = 1.0 / 4.0;
    constexpr std::size_t n = 7, m = 2 * n;
    std::array<double, m> k{};  // the stage values' increments Z1, Z2
    const auto residual = [&](const std::array<double, m>& z) {
      State y1 = y, y2 = y;
      for (std::size_t i = 0; i < n; ++i) y1[i] += z[i], y2[i] += z[n + i];
      const State f1 = rate(y1), f2 = rate(y2);
      std::array<double, m> r{};
      for (std::size_t i = 0; i < n; ++i) {
        r[i] = z[i] - h * (a11 * f1[i] + a12 * f2[i]);
        r[n + i] = z[n + i] - h * (a21 * f1[i] + a22 * f2[i]);
      }
      return r;
    };
    for (int iteration = 0; iteration < 20; ++iteration) {
      const std::array<double, m> r = residual(k);
      std::array<std::array<double, m + 1>, m> a{};
      for (std::size_t j = 0; j < m; ++j) {
        std::array<double, m> z = k;
        z[j] += 1e-7;
        const std::array<double, m> rj = residual(z);
        for (std::size_t i = 0; i < m; ++i) a[i][j] = (rj[i] - r[i]) / 1e-7;
      }
      for (std::size_t i = 0; i < m; ++i) a[i][m] = -r[i];
      // Gaussian elimination with partial pivoting.
      for (std::size_t c = 0; c < m; ++c) {
        std::size_t p = c;
        for (std::size_t i = c + 1; i < m; ++i)
          if (std::abs(a[i][c]) > std::abs(a[p][c])) p = i;
        std::swap(a[c], a[p]);
        for (std::size_t i = c + 1; i < m; ++i) {
          const double f = a[i][c] / a[c][c];
          for (std::size_t j = c; j <= m; ++j) a[i][j] -= f * a[c][j];
        }
      }
      double largest = 0.0;
      for (std::size_t c = m; c-- > 0;) {
        double v = a[c][m];
        for (std::size_t j = c + 1; j < m; ++j) v -= a[c][j] * a[j][m];
        a[c][m] = v / a[c][c];
        k[c] += a[c][m];
        largest = std::max(largest, std::abs(a[c][m]));
      }
      if (largest < 1e-12) break;
    }
    State out = y;
    for (std::size_t i = 0; i < n; ++i) out[i] += k[n + i];  // the second stage is the step's end
    return out;
  }
};

// The line's temperatures at every output of the run.
std::vector<std::pair<double, State>>& outputs() {
  static std::vector<std::pair<double, State>> o;
  return o;
}

TEST(WaterLine, FollowsTheDataSetsWaterUnderFltnts) {
  Line line;
  line.cp = bent("PCP01", 273.16, 447.96, 93, 46, 4198.12, 4200.61, false);
  line.rho = bent("PRHO01", 273.16, 497.33, 80, 79, 1000.06, 834.76, true);
  if (line.cp.y.empty() || line.rho.y.empty())
    GTEST_SKIP() << "the data set is not at " << KALVIR_SHARED_DIR << "/fluid-tables: no independent water";
  TempDir dir;
  load_description(kLine, dir);
  FINITS(" ", 1);
  fluid_run_constants();
  GLOR.TIMEND = 4000.0;
  GLOR.OUTINT = 100.0;
  GLOR.DTIMEI = 0.5;
  GLOR.DTMAX = 0.5;
  outputs().clear();
  ModelBlocks b = registered_model_blocks();
  b.outputs = [] {
    State s{};
    for (std::int32_t n = 1; n <= 4; ++n) s[static_cast<std::size_t>(n - 1)] = gar_fluidnodetemps(n);
    for (std::int32_t n = 1; n <= 3; ++n) s[static_cast<std::size_t>(n + 3)] = gar_thermalnodetemps(n);
    outputs().emplace_back(GLOR.TIMEN, s);
  };
  register_model_blocks(b);
  std::vector<Message> messages;
  ASSERT_EQ(run_capturing([] { FLTNTS(); }, messages), 0);
  ASSERT_EQ(outputs().size(), 41U);

  State y{};
  y.fill(20.0);
  double t = 0.0, worst = 0.0;
  for (const auto& [time, got] : outputs()) {
    while (t < time - 1e-9) {
      y = line.step(y, 0.5);
      t += 0.5;
    }
    // The fluid nodes hold seconds of flow: after the first minute their
    // start has gone, and both solutions follow the walls.
    if (time < 100.0 - 1e-9) continue;
    for (std::size_t i = 0; i < y.size(); ++i) {
      EXPECT_NEAR(got[i], y[i], 1e-4) << "node " << i << " at " << time << " s";
      worst = std::max(worst, std::abs(got[i] - y[i]));
    }
  }
  RecordProperty("worst_K", std::to_string(worst));
  // Compared at the steady state too: nothing moves by 1e-6 K in a second.
  for (const double d : line.rate(y)) EXPECT_LT(std::abs(d), 1e-6);
}

}  // namespace water_line_test
}  // namespace kalvir::test
