// Helpers of the fluid-loop tests: a model loaded from its MDB description
// (written by the fixture writer and read by the loader, so that lists come
// in the loader's order), with the temperature and pressure offsets of a
// model in degrees Celsius and pascals.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/model_blocks.h"
#include "runtime/control/run_end.h"
#include "runtime/fluidloop/hydraulics.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "tests/support/fluid_laws.h"
#include "tests/support/mdb_fixtures.h"
#include "tests/support/message_frames.h"
#include "tests/thermal/thermal_test_support.h"
#include "tools/mdb_description.h"

namespace kalvir::test {

inline constexpr double kTabs = 273.15;
inline constexpr double kPabs = 0.0;

// Loads the model of an MDB description; TABS and PABS as above, STEFAN set.
inline void load_description(const std::string& text, const TempDir& dir) {
  std::istringstream in(text);
  const mdbw::Model model = mdbw::read_description(in);
  load_ok(model, dir);
  GLOR.TABS = kTabs;
  GLOR.PABS = kPabs;
  GLOR.STEFAN = 5.6704e-8;
}

// Work vectors of a hydraulic solution held by the test.
struct Work {
  std::vector<double> viscosity, density, rate, matrix, pressure, head, conductance, rhs;
  std::vector<std::int32_t> codes, table;
  fluidloop::HydraulicWork w;
  Work() {
    const auto nf = static_cast<std::size_t>(FLAGS(flagw::NF)), nm = static_cast<std::size_t>(FLAGS(flagw::NM));
    table.assign(5 * nf, 0);
    const auto index = fluidloop::profile_index(table, static_cast<std::int32_t>(nf));
    std::int32_t length = 0;
    FPNTRS(static_cast<std::int32_t>(nf), index, length);
    viscosity.assign(nf, 0.0);
    density = rate = pressure = rhs = viscosity;
    matrix.assign(static_cast<std::size_t>(length), 0.0);
    head.assign(nm, 0.0);
    conductance = head;
    codes.assign(nm, 0);
    w = {viscosity, density, rate, matrix, pressure, head, conductance, rhs, codes, index, {}};
  }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
};

// Iteration limits of the hydraulics and the logging model blocks.
inline void hydraulic_constants() {
  GLOI.NLOOPH = 100;
  GLOR.RELXMA = 1.0e-10;
  GLOR.DAMPM = 0.5;
  GLOR.MINDP = 1.0e-6;
  GLOR.MINFLO = 1.0e-12;
  assign_padded(GLOC.MODULE.span(), "FLTMTS");
  register_logging_blocks();
}

// What a run that ends through SUCCES (or a fatal message) leaves: its exit
// status, its printed messages and what it wrote on standard error.
struct RunEnd {
  int status = -1;
  std::vector<Message> msgs;
  std::string err;
};
inline RunEnd run_to_end(const std::function<void()>& body) {
  RunEnd r;
  testing::internal::CaptureStderr();
  r.status = run_capturing(
      [&] {
        body();
        SUCCES();
      },
      r.msgs);
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// ROUTINE run to the run's end (SUCCES), its messages kept in MSGS: the exit
// status and what the run wrote on standard error.
inline std::pair<int, std::string> run_to_end(void (*routine)(), std::vector<Message>& msgs) {
  RunEnd r = run_to_end(std::function<void()>(routine));
  msgs = std::move(r.msgs);
  return {r.status, std::move(r.err)};
}

// ROUTINE run to the run's end, which it must reach with status 0, no
// message and nothing on standard error.
inline void expect_clean_run(void (*routine)()) {
  std::vector<Message> msgs;
  const auto [status, err] = run_to_end(routine, msgs);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "");
  for (const Message& m : msgs) ADD_FAILURE() << m.routine << ": " << m.text;
}

// Constants of a fluid-loop run; the model must be loaded first.
inline void fluid_run_constants() {
  set_transient_constants();
  hydraulic_constants();
  GLOR.FRLXCA = 1.0e-9;
  GLOR.RLCOUR = 1.0;
  GLOI.FSTEPS = 1;
  GLOI.NLOOPT = 0;
}

// The constants as a user sets them from the guide: DAMPM at its neutral
// value, NLOOP 100 for every iteration, tolerances of 1e-6.
inline void guide_run_constants() {
  fluid_run_constants();
  GLOR.DAMPM = 1.0;
  GLOI.NLOOP = 100;
  GLOI.NLOOPH = 0;
  GLOR.RELXMA = 1.0e-6;
  GLOR.RELXCA = 1.0e-6;
  GLOR.FRLXCA = 1.0e-6;
}

// The guide's constants with MINFLO and MINDP at their neutral 0, as the
// guide's worked examples give them.
inline void neutral_run_constants() {
  guide_run_constants();
  GLOR.MINFLO = GLOR.MINDP = 0.0;
}

// A pump on LINK set from its head curve dp = SHUT_OFF - CURVE m|m| (Pa) at
// the link's present flow, with the curve's derivative per volume flow
// unless SLOPE is false (a user who writes the head alone), as a variables
// 1 block sets it.
inline void set_pump_curve(std::int32_t link, double shut_off, double curve, bool slope = true) {
  const double m = gar_massflowlinkflowrates(link);
  const std::int32_t up = m >= 0.0 ? fluidloop::link_first(link) : fluidloop::link_second(link);
  const double rho = XRHO(gar_fluidnodepressures(up), gar_fluidnodetemps(up), 0.0, fluids::kWater, 0);
  gar_massflowlinkpressuresources(link) = shut_off - curve * m * std::abs(m);
  gar_massflowlinkpsourcederivs(link) = slope ? -rho * 2.0 * curve * std::abs(m) : 0.0;
}

// An audit of the dry air and the water vapour of a humid-air channel in
// which nothing condenses: fluid node 1 (status R) feeds the channel through
// link 1, the last fluid node (status J) drains it through the last link,
// and every node but the first holds air. After each accepted step the
// audit adds what the links carried over the step (the trapezoidal mean of
// the mass fractions at its ends, as the vapour balance takes them) and, at
// every output, compares the change of what the nodes hold (density from
// the properties at the node's state, times its volume) with it.
struct HumidAudit {
  double vapour_in = 0.0, vapour_out = 0.0, air_in = 0.0, air_out = 0.0;
  double vapour0 = 0.0, air0 = 0.0;
  double worst_vapour = 0.0, worst_air = 0.0;  // largest residual at an output, by throughput
  double worst_ratio = 0.0;                    // largest |x / x_inlet - 1| of any node after a step
  int outputs = 0;
  std::vector<double> w_before;

  static HumidAudit& get() {
    static HumidAudit audit;
    return audit;
  }
  static double fraction(std::int32_t n) {
    const double x = gar_fluidnodespechumidities(n);
    return x / (1.0 + x);
  }
  static void held(double& vapour, double& air) {
    vapour = air = 0.0;
    for (std::int32_t n = 2; n <= FLAGS(flagw::NF); ++n) {
      const double m = XRHO(gar_fluidnodepressures(n), gar_fluidnodetemps(n), gar_fluidnodespechumidities(n),
                            fluids::kHumidAir, FLAGS(flagw::NNODE) + n) *
                       gar_fluidnodevolumes(n);
      vapour += m * fraction(n);
      air += m * (1.0 - fraction(n));
    }
  }
  // Starts the audit from the fluid state as it stands and registers blocks
  // that keep it; extra runs in the variables 1 block.
  static void start() {
    register_logging_blocks();
    HumidAudit& a = get();
    a = HumidAudit{};
    held(a.vapour0, a.air0);
    for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n) a.w_before.push_back(fraction(n));
    ModelBlocks b = registered_model_blocks();
    b.variables2 = [] { get().step(); };
    b.outputs = [] { get().output(); };
    register_model_blocks(b);
  }
  void step() {
    const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
    const double dt = GLOR.DTIMEU;
    const double w_in = 0.5 * (w_before.front() + fraction(1)), w_out = 0.5 * (w_before.back() + fraction(nf));
    const double m_in = gar_massflowlinkflowrates(1), m_out = gar_massflowlinkflowrates(nm);
    vapour_in += m_in * w_in * dt;
    air_in += m_in * (1.0 - w_in) * dt;
    vapour_out += m_out * w_out * dt;
    air_out += m_out * (1.0 - w_out) * dt;
    const double inlet = gar_fluidnodespechumidities(1);
    for (std::int32_t n = 1; n <= nf; ++n) {
      w_before[static_cast<std::size_t>(n - 1)] = fraction(n);
      worst_ratio = std::max(worst_ratio, std::abs(gar_fluidnodespechumidities(n) / inlet - 1.0));
    }
  }
  void output() {
    if (vapour_in <= 0.0) return;  // the output at the start
    ++outputs;
    double vapour = 0.0, air = 0.0;
    held(vapour, air);
    worst_vapour = std::max(worst_vapour, std::abs(vapour - vapour0 - (vapour_in - vapour_out)) / vapour_in);
    worst_air = std::max(worst_air, std::abs(air - air0 - (air_in - air_out)) / air_in);
  }
};

// Heat out per second through the linear conductors from fluid nodes to
// boundary nodes.
inline double heat_to_sink() {
  double q = 0.0;
  for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n)
    fluidloop::walk_fluid_list(n, [&](std::int32_t kind, std::int32_t c, std::int32_t j) {
      if (kind == 2 && gar_thermalnodestatuses(j)[0] == 'B')
        q += gar_linearconds(c) * (gar_fluidnodetemps(n) - gar_thermalnodetemps(j));
      return true;
    });
  return q;
}

// Model text of saturated liquid ammonia nodes 1, 2, ... at 8 bar, one per
// status letter of STATUSES, each 1 m long with a flow area of 0.01 m2.
inline std::string ammonia_nodes(const char* model, const std::string& statuses) {
  std::string text = std::string("model ") + model + "\n";
  for (std::size_t n = 1; n <= statuses.size(); ++n)
    text += "fluidnode " + std::to_string(n) + " fluid=AMMONIA FST=P&VQ P=8e5 VQ=0.0 FLA=0.01 FL=1 VOL=0.01 status=" +
            statuses[n - 1] + "\n";
  return text;
}

// The work the fluid nodes' pressures do on their volume changes, the
// integral of P dV taken by the trapezoidal rule from one step to the next:
// the term a compliant loop's energy audit must take off its stored energy.
struct VolumeWork {
  std::vector<double> pressure, volume;
  double work = 0.0;

  // The fluid nodes' state at the audit's start.
  void start() {
    *this = VolumeWork{};
    for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n) {
      pressure.push_back(gar_fluidnodepressures(n));
      volume.push_back(gar_fluidnodevolumes(n));
    }
  }
  // A step's end: the work of every node COUNTED says to count.
  template <class Counted>
  void step(Counted counted) {
    for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n) {
      const std::size_t k = static_cast<std::size_t>(n - 1);
      const double p = gar_fluidnodepressures(n), v = gar_fluidnodevolumes(n);
      if (counted(n)) work += 0.5 * (pressure[k] + p) * (v - volume[k]);
      pressure[k] = p;
      volume[k] = v;
    }
  }
};

}  // namespace kalvir::test
