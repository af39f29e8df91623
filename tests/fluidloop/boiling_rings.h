// Boiling rings for the two-phase transient and their energy audit.
//
// A ring is the loop of a pumped two-phase cooler: fluid nodes joined in a
// circle, some heated through a wall (a thermal node with a capacity and a
// load), some cooled by a sink (thermal node 9), one of them an accumulator
// with a compliance, a pump head in the link that closes the circle. The
// classic ring has four nodes: an evaporator (10) under wall 1, two
// condensers (20, 30) and the accumulator (40), joined 10 -> 20 -> 30 -> 40
// -> 10; a ring may list its own nodes instead (numbered 10, 20, ... in
// flow order). Held-pressure nodes (status J, each a reservoir at the
// ring's start pressure) hang on branches of the accumulator and of the
// node before it (50 and 60 in the classic ring: the numbers after the
// ring's). A second ring of the same build (nodes from 110, walls 3, 7)
// makes a network of two loops.
//
// The audit is kept over the nodes whose pressure is free, as an engineer
// keeps it: heat in, plus the enthalpy that the mass exchanged with the
// reservoirs brings (the flow of each link between a free and a held node
// at its upstream node's enthalpy), less the heat out to the sink, the
// change of the walls' heat, the change of the fluid's internal energy
// sum(rho V h - P V) and the compliance's work (the integral of P dV). A
// source holds its value over a step, the flows to the sink and the
// reservoirs are taken at each step's end (the step is implicit in them) and
// the work by the trapezoid rule.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/model_blocks.h"
#include "runtime/control/run_end.h"
#include "runtime/fluidloop/phase_separation.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluidloop/two_phase.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/fluid_networks.h"

namespace kalvir::test {

// A fluid node of a ring, in flow order.
struct RingNode {
  double volume = 5.0e-5, area = 1.0e-4, diameter = 0.01;  // m3, m2, m (length volume / area)
  double wall = 0.0;         // J/K of a heater wall on the node (none: 0)
  double to_wall = 0.0;      // W/K between that wall and the fluid
  double share = 0.0;        // of the ring's load that the wall takes
  double to_sink = 0.0;      // W/K to the sink
  bool accumulator = false;  // holds the ring's compliance and the reservoirs' branch
  double fitting = 0.01;     // GP of the link that leaves the node
};

struct RingSpec {
  const char* fluid = "AMMONIA";
  double pressure = 4.5e5;   // start, saturated liquid
  double load = 100.0;       // W into the walls
  double wall = 200.0;       // J/K  } of the classic ring's
  double sink = -10.0;       // C    } evaporator and condensers
  double evaporator = 20.0;  // W/K wall to fluid
  double condenser = 6.0;    // W/K each condenser to the sink
  double head = 100.0;       // Pa in the link that closes the ring
  double compliance = 2.0e-6;
  double wall_from = NAN;    // C, the walls' start temperature (NAN: the sink's + 10)
  int held = 0;              // held-pressure nodes: 0, 1 (on the accumulator) or 2 (and on the node before it)
  bool second_ring = false;  // a second loop, nodes from 110
  std::vector<RingNode> nodes;  // the ring's nodes (none: the classic ring)
  // Changes of load: from time FROM on the walls take LOAD (unused: FROM 0).
  struct LoadStep {
    double from = 0.0, load = 0.0;
  };
  std::array<LoadStep, 2> load_steps{};
  // The walls' load at time T.
  double load_at(double t) const {
    double q = load;
    for (const LoadStep& c : load_steps)
      if (c.from > 0.0 && t >= c.from) q = c.load;
    return q;
  }
  double wall_start() const { return std::isnan(wall_from) ? sink + 10.0 : wall_from; }
};

// The accumulator of the classic ring: 0.5 m long, 5e-4 m3.
inline constexpr RingNode kAccumulator{.volume = 5.0e-4, .area = 1.0e-3, .diameter = 0.03, .accumulator = true};

// The nodes of ring S in flow order.
inline std::vector<RingNode> ring_nodes(const RingSpec& s) {
  if (!s.nodes.empty()) return s.nodes;
  const RingNode evaporator{.wall = s.wall, .to_wall = s.evaporator, .share = 1.0}, condenser{.to_sink = s.condenser};
  return {evaporator, condenser, condenser, kAccumulator};
}

// Where the accumulator sits in the ring's nodes (from 0).
inline std::size_t accumulator_at(const std::vector<RingNode>& nodes) {
  for (std::size_t k = 0; k < nodes.size(); ++k)
    if (nodes[k].accumulator) return k;
  return nodes.size() - 1;
}

// The user number of wall E (from 0, in the ring's node order) of ring R.
inline int wall_number(int r, int e) { return 1 + 2 * r + 4 * e; }

inline std::string ring_description(const RingSpec& s) {
  char buf[512];
  std::string text = "model RING dystor=8000\n";
  const auto add = [&](const char* format, auto... args) {
    std::snprintf(buf, sizeof buf, format, args...);
    text += buf;
  };
  const std::vector<RingNode> nodes = ring_nodes(s);
  const int count = static_cast<int>(nodes.size()), rings = s.second_ring ? 2 : 1;
  const int acc = static_cast<int>(accumulator_at(nodes));
  // The walls by number (they ascend ring by ring, wall by wall), then the
  // wall-to-fluid conductors in the same order.
  struct Wall {
    int number, fluid;
    RingNode node;
  };
  std::vector<Wall> walls;
  for (int r = 0; r < rings; ++r) {
    int e = 0;
    for (int k = 0; k < count; ++k)
      if (nodes[k].wall > 0.0) walls.push_back({wall_number(r, e++), 100 * r + 10 * (k + 1), nodes[k]});
  }
  std::sort(walls.begin(), walls.end(), [](const Wall& a, const Wall& b) { return a.number < b.number; });
  for (const Wall& w : walls)
    add("node %d T=%.9g C=%.9g QI=%.9g\n", w.number, s.wall_start(), w.node.wall, w.node.share * s.load);
  add("node 9 T=%.9g status=B\n", s.sink);
  for (int r = 0; r < rings; ++r) {
    const int base = 100 * r;
    for (int k = 0; k < count; ++k) {
      const RingNode& n = nodes[k];
      add("fluidnode %d fluid=%s FST=P&VQ P=%.9g VQ=0 FLA=%.9g FD=%.9g FL=%.9g VOL=%.9g\n", base + 10 * (k + 1), s.fluid,
          s.pressure, n.area, n.diameter, n.volume / n.area, n.volume);
    }
    for (int j = 0; j < s.held; ++j)
      add("fluidnode %d fluid=%s FST=P&VQ P=%.9g VQ=0 status=J FLA=1e-3 FD=0.03 FL=0.5 VOL=5e-4\n",
          base + 10 * (count + 1 + j), s.fluid, s.pressure);
    for (int k = 0; k < count; ++k)
      add("link %d %d 0.002 GP=%.9g\n", base + 10 * (k + 1), base + 10 * ((k + 1) % count + 1), nodes[k].fitting);
    for (int j = 0; j < s.held; ++j)
      add("link %d %d 0.002 GP=0.01\n", base + 10 * (acc + 1 - j), base + 10 * (count + 1 + j));
  }
  // Conductors come in the order of their first node.
  for (const Wall& w : walls) add("GL %d %d %.9g\n", w.number, w.fluid, w.node.to_wall);
  for (int r = 0; r < rings; ++r)
    for (int k = 0; k < count; ++k)
      if (nodes[k].to_sink > 0.0) add("GL 9 %d %.9g\n", 100 * r + 10 * (k + 1), nodes[k].to_sink);
  return text;
}

// The load of each wall of ring S at time T (the walls by user number).
inline double wall_load_at(const RingSpec& s, std::int32_t number, double t) {
  const std::vector<RingNode> nodes = ring_nodes(s);
  for (int r = 0; r < (s.second_ring ? 2 : 1); ++r) {
    int e = 0;
    for (const RingNode& n : nodes)
      if (n.wall > 0.0 && wall_number(r, e++) == number) return n.share * s.load_at(t);
  }
  return 0.0;
}

// The internal index of fluid node NUMBER; 0 when there is none.
inline std::int32_t fluid_index(std::int32_t number) {
  for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n)
    if (gar_fluidnodenums(n) == number) return n;
  return 0;
}

// The link from fluid node A to fluid node B (user numbers); 0 when none.
inline std::int32_t link_from_to(std::int32_t a, std::int32_t b) {
  const std::int32_t ia = fluid_index(a), ib = fluid_index(b);
  for (std::int32_t l = 1; l <= FLAGS(flagw::NM); ++l)
    if (fluidloop::link_first(l) == ia && fluidloop::link_second(l) == ib) return l;
  return 0;
}

// The pump heads and compliances of the rings of S; the model is loaded.
inline void set_ring_hydraulics(const RingSpec& s) {
  const std::vector<RingNode> nodes = ring_nodes(s);
  const int count = static_cast<int>(nodes.size()), acc = static_cast<int>(accumulator_at(nodes));
  for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n) gar_fluidnodecompliances(n) = 0.0;
  for (int r = 0; r < (s.second_ring ? 2 : 1); ++r) {
    gar_fluidnodecompliances(fluid_index(100 * r + 10 * (acc + 1))) = s.compliance;
    gar_massflowlinkpressuresources(link_from_to(100 * r + 10 * count, 100 * r + 10)) = s.head;
  }
}

inline bool free_node(std::int32_t n) { return !fluidloop::fixed_pressure(n); }

inline double node_density(std::int32_t n) {
  return XRHO(gar_fluidnodepressures(n), gar_fluidnodetemps(n), gar_fluidnodevapourqualities(n),
              fluidloop::fluid_slot(n), fluidloop::internal_index(n));
}

// Mass and internal energy of the free nodes.
struct FreeContent {
  double mass = 0.0, energy = 0.0;
};
inline FreeContent free_content() {
  FreeContent c;
  for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n) {
    if (!free_node(n)) continue;
    const double p = gar_fluidnodepressures(n), v = gar_fluidnodevolumes(n), rho = node_density(n);
    c.mass += rho * v;
    c.energy += rho * v * gar_fluidnodespecenthalpies(n) - p * v;
  }
  return c;
}

// The heat sources of the thermal nodes that are not boundaries, per second.
inline double wall_load() {
  double q = 0.0;
  for (std::int32_t i = 1; i <= FLAGS(flagw::NNODE); ++i)
    if (gar_thermalnodestatuses(i)[0] != 'B') q += gar_thermalnodeheatsourcesinternal(i);
  return q;
}

inline double wall_content() {
  double e = 0.0;
  for (std::int32_t i = 1; i <= FLAGS(flagw::NNODE); ++i)
    if (gar_thermalnodestatuses(i)[0] != 'B') e += gar_thermalnodecapacitances(i) * gar_thermalnodetemps(i);
  return e;
}

// Mass and enthalpy flowing from the reservoirs into the free nodes, per
// second.
struct Exchange {
  double mass = 0.0, energy = 0.0;
};
inline Exchange reservoir_exchange() {
  Exchange e;
  for (std::int32_t l = 1; l <= FLAGS(flagw::NM); ++l) {
    const std::int32_t a = fluidloop::link_first(l), b = fluidloop::link_second(l);
    if (free_node(a) == free_node(b)) continue;
    const double w = gar_massflowlinkflowrates(l);
    const double into_free = free_node(b) ? w : -w;
    const double h = gar_fluidnodespecenthalpies(w >= 0.0 ? a : b);
    e.mass += into_free;
    e.energy += into_free * h;
  }
  return e;
}

// The audit of a run and what it recorded at the outputs.
struct RingAudit {
  FreeContent start;
  double wall_start = 0.0, heat_in = 0.0, heat_out = 0.0, brought = 0.0, exchanged = 0.0, time = 0.0;
  VolumeWork volume_work;  // of the free nodes
  double worst_mass = 0.0, worst_energy = 0.0, highest_quality = 0.0, audit_from = 100.0;
  std::size_t steps = 0;
  // At each output: the time, the heat out per second, the residual and the
  // heat given off since the start.
  std::vector<double> out_time, out_heat, out_residual, out_heat_total;
  // How near the run came to the ends of a run of FGENFI that can no longer
  // advance: the most of any 100 steps taken that ended unconverged at
  // DTMIN (at NLOOP iterations, at DTMIN), and the most steps that the pace
  // of the last 100 would have left to TIMEND, at any step.
  std::array<double, 100> starts{};
  std::array<bool, 100> at_minimum{};
  std::size_t most_at_minimum = 0;
  double most_steps_left = 0.0;
};

inline RingAudit& ring_audit() {
  static RingAudit a;
  return a;
}

// Registers the audit's model blocks over the logging ones; call after the
// state has started (FINITS).
inline void keep_ring_audit(double audit_from = 100.0) {
  RingAudit& a = ring_audit();
  a = RingAudit{};
  a.audit_from = audit_from;
  a.start = free_content();
  a.wall_start = wall_content();
  a.time = GLOR.TIMEO;
  a.volume_work.start();
  ModelBlocks b = registered_model_blocks();
  b.variables2 = [] {
    RingAudit& a = ring_audit();
    const double dt = GLOR.TIMEN - a.time;
    const Exchange e = reservoir_exchange();
    a.heat_in += wall_load() * dt;
    a.heat_out += heat_to_sink() * dt;
    a.brought += e.energy * dt;
    a.exchanged += e.mass * dt;
    a.time = GLOR.TIMEN;
    a.volume_work.step(free_node);
    for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n)
      a.highest_quality = std::max(a.highest_quality, gar_fluidnodevapourqualities(n));
    const double mass = free_content().mass;
    a.worst_mass = std::max(a.worst_mass, std::abs(mass - a.start.mass - a.exchanged) / a.start.mass);
    const std::size_t k = a.steps % a.starts.size();
    a.starts[k] = GLOR.TIMEO;
    a.at_minimum[k] = GLOI.LOOPCT >= GLOI.NLOOP && GLOR.DTIMEU <= 1.000001 * GLOR.DTMIN;
    ++a.steps;
    a.most_at_minimum = std::max(a.most_at_minimum, static_cast<std::size_t>(std::count(a.at_minimum.begin(), a.at_minimum.end(), true)));
    if (a.steps >= a.starts.size()) {
      const double pace = (GLOR.TIMEN - a.starts[a.steps % a.starts.size()]) / static_cast<double>(a.starts.size());
      a.most_steps_left = std::max(a.most_steps_left, (GLOR.TIMEND - GLOR.TIMEN) / pace);
    }
  };
  b.outputs = [] {
    RingAudit& a = ring_audit();
    const double stored = free_content().energy - a.start.energy + wall_content() - a.wall_start;
    const double residual = a.heat_in > 0.0 ? (a.heat_in + a.brought - a.heat_out - stored - a.volume_work.work) / a.heat_in : 0.0;
    a.out_time.push_back(GLOR.TIMEN);
    a.out_heat.push_back(heat_to_sink());
    a.out_heat_total.push_back(a.heat_out);
    a.out_residual.push_back(residual);
    if (GLOR.TIMEN > a.audit_from) a.worst_energy = std::max(a.worst_energy, std::abs(residual));
  };
  register_model_blocks(b);
}

// What a run of a ring gave.
struct RingRun {
  int status = -1;
  std::size_t warnings = 0;
  std::size_t unconverged = 0;  // steps accepted at DTMIN without converging
  std::string last_message;
  std::string standard_error;  // what the run's end wrote there
};

// Loads ring S, starts its state and runs FGENFI under QTRSOL for END
// seconds in steps of at most STEP with outputs every OUTINT, the audit kept
// from AUDIT_FROM; ON_V1 (if any) runs in every variables 1 call.
inline RingRun run_ring(const RingSpec& s, const char* qtrsol, double step, double end, double outint,
                        double audit_from = 100.0, std::function<void()> on_v1 = {}) {
  TempDir dir;
  load_description(ring_description(s), dir);
  for (std::int32_t l = 1; l <= FLAGS(flagw::NM); ++l) gar_massflowlinktypes(l) = fluidloop::kMomentumLink;
  set_ring_hydraulics(s);
  FINITS(" ", 1);
  two_phase_constants(qtrsol, step, end, outint);
  register_logging_blocks();
  block_log().on_v1 = [s, extra = std::move(on_v1)] {
    if (s.load_steps[0].from > 0.0)
      for (std::int32_t i = 1; i <= FLAGS(flagw::NNODE); ++i)
        if (gar_thermalnodestatuses(i)[0] != 'B')
          gar_thermalnodeheatsourcesinternal(i) = wall_load_at(s, gar_thermalnodenums(i), GLOR.TIMEM);
    if (extra) extra();
  };
  keep_ring_audit(audit_from);
  std::vector<Message> messages;
  RingRun r;
  testing::internal::CaptureStderr();
  r.status = run_capturing(
      [] {
        FGENFI();
        SUCCES();
      },
      messages);
  r.standard_error = testing::internal::GetCapturedStderr();
  for (const Message& m : messages) {
    r.warnings += m.severity == "WARNING" ? 1 : 0;
    r.unconverged += m.routine.rfind("FFITST", 0) == 0 ? 1 : 0;
  }
  if (!messages.empty()) r.last_message = messages.back().routine + ": " + messages.back().text;
  return r;
}

}  // namespace kalvir::test
