/*
 * Writes model description texts for four test loops (a cold plate, a pipe mesh, a distributor
 * loop and an evaporator header loop), and sets the hydraulics and control constants their runs
 * use. Each *_fluid_nodes count sizes the dystor figure written first. Each description then
 * writes thermal nodes, fluid nodes numbered upward from kFluidBase in the order its node lambda
 * is called, GL conductors, and links carrying first-guess flows, with the pump's link written
 * first or last. The *_hydraulics functions address link 1, link NM or fluid node NF, so they rely
 * on that order; the two that read FLAGS need the counts of a model already loaded from the text.
 */
#include "tests/support/fluid_networks.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/fluidloop/phase_separation.h"
#include "runtime/platform/fixed_string.h"
#include "tests/support/network_fixture.h"

namespace kalvir::test {
namespace {

// The lines of a description, added in the printf way.
struct Text {
  // Each call formats into a 256-byte buffer and appends it, so snprintf cuts short any single
  // piece longer than 255 characters.
  std::string text;
  template <class... A>
  void add(const char* format, A... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    text += buf;
  }
};

// Fluid nodes are numbered from here up, after the thermal nodes.
constexpr int kFluidBase = 100001;

// The plate's flow per channel (kg/s), its load per channel (W) and the
// pump's rise (Pa).
constexpr double kChannelFlow = 0.001, kChannelLoad = 10.0, kPumpRise = 3000.0;

}  // namespace

// Counts the tank, a supply and a return side each of manifold nodes plus sub-hubs, the channel
// nodes and the radiator. The defaults give 1 + 2 × (1 + 0) + 10 × 10 + 8 = 111, or 129 with
// chained manifolds.
int cold_plate_fluid_nodes(const ColdPlate& p) {
  const int manifold = p.one_node_manifolds ? 1 : p.channels;
  return 1 + 2 * (manifold + p.sub_hubs) + p.channels * p.channel_nodes + p.radiator_nodes;
}

std::string cold_plate_description(const ColdPlate& p) {
  const int b = p.channels, nf = cold_plate_fluid_nodes(p);
  Text t;
  // The dystor figure is 1000 per fluid node above 100000, so 111 nodes give 211000.
  t.add("model COLDPLATE dystor=%d\n", 1000 * nf + 100000);
  for (int k = 1; k <= b; ++k) t.add("node %d T=20 C=200 QI=%g\n", k, kChannelLoad);
  const int sink = b + 1;
  t.add("node %d T=20 status=B\n", sink);
  // Pipes sized for about 0.5 m/s at the loop's flow; the manifolds a
  // little wider, a sub-hub as wide as a pipe of its share.
  const double total = kChannelFlow * b, pipe = 0.0016 * std::sqrt(b), manifold = 1.5 * pipe;
  const int hubs = p.one_node_manifolds ? p.sub_hubs : 0;
  // A sub-hub's diameter scales with the square root of its share: b = 12 on 3 hubs gives 1.5 ×
  // 0.0016 × 2 = 4.8 mm. Sub-hubs are drawn only with one-node manifolds.
  const double hub_pipe = hubs > 0 ? 1.5 * 0.0016 * std::sqrt(static_cast<double>(b) / hubs) : 0.0;
  int number = kFluidBase;
  // With pabs = 1e5 the nodes are written with P = 1e5, still 2 bar absolute.
  const double pressure = 2.0e5 - p.pabs;
  // Writes a node under the current number, then returns that number and advances it, so the call
  // order below fixes the numbering.
  const auto node = [&](const char* extra, double fd, double fl) {
    t.add("fluidnode %d fluid=WATER P=%.9g T=20 FD=%.9g FL=%.9g FF=1e-6%s\n", number, pressure, fd, fl, extra);
    return number++;
  };
  // Made first, so the tank is the first fluid node.
  const int tank = node(" status=J", pipe, 0.3);
  std::vector<int> supply, supply_hubs, ret, return_hubs;
  std::vector<std::vector<int>> channels(static_cast<std::size_t>(b));
  const int segments = p.one_node_manifolds ? 1 : b;
  // Either way the manifold is 0.01 × b long in total: one node of that length, or b segments of
  // 0.01.
  const double segment = p.one_node_manifolds ? 0.01 * b : 0.01;
  for (int k = 0; k < segments; ++k) supply.push_back(node("", manifold, segment));
  for (int k = 0; k < hubs; ++k) supply_hubs.push_back(node("", hub_pipe, 0.01 * b / hubs));
  for (auto& c : channels)
    for (int j = 0; j < p.channel_nodes; ++j) c.push_back(node("", 0.004, 0.02));
  for (int k = 0; k < hubs; ++k) return_hubs.push_back(node("", hub_pipe, 0.01 * b / hubs));
  for (int k = 0; k < segments; ++k) ret.push_back(node("", manifold, segment));
  std::vector<int> radiator;
  for (int j = 0; j < p.radiator_nodes; ++j) radiator.push_back(node("", pipe, 0.5));

  for (int k = 0; k < b; ++k)
    for (const int n : channels[static_cast<std::size_t>(k)]) t.add("GL %d %d 1\n", k + 1, n);
  // The radiator's conductance b is split over its nodes: b = 10 over 8 nodes gives 1.25 each.
  for (const int n : radiator) t.add("GL %d %d %.9g\n", sink, n, static_cast<double>(b) / p.radiator_nodes);

  // Channel k's ends: its manifold segment, or the sub-hub of its share.
  const auto hub_of = [&](int k) { return static_cast<std::size_t>(static_cast<long>(k) * hubs / b); };
  // A channel is fed by its sub-hub if there are hubs, otherwise by the single hub (index 0) or by
  // its own chained segment k.
  const auto feed = [&](int k) {
    if (hubs > 0) return supply_hubs[hub_of(k)];
    return supply[p.one_node_manifolds ? 0 : static_cast<std::size_t>(k)];
  };
  const auto drain = [&](int k) {
    if (hubs > 0) return return_hubs[hub_of(k)];
    return ret[p.one_node_manifolds ? 0 : static_cast<std::size_t>(k)];
  };
  // Counts the channels per sub-hub (4, 3, 3 in the example above) for the first-guess flows of
  // the sub-hub links.
  std::vector<int> share(static_cast<std::size_t>(hubs), 0);
  if (hubs > 0)
    for (int k = 0; k < b; ++k) ++share[hub_of(k)];

  // The pump's link first, then the supply, the sub-hubs, the channels, the
  // return and the radiator.
  t.add("link %d %d %.9g GP=1\n", tank, supply.front(), total);
  // Segment k feeds channel k, so the link after it carries what the later channels take: with b =
  // 10, the link from k = 0 carries 0.009 kg/s.
  for (int k = 0; k + 1 < segments; ++k)
    t.add("link %d %d %.9g GP=1\n", supply[static_cast<std::size_t>(k)], supply[static_cast<std::size_t>(k + 1)],
          total * (b - k - 1) / b);
  for (std::size_t h = 0; h < supply_hubs.size(); ++h)
    t.add("link %d %d %.9g GP=1\n", supply.front(), supply_hubs[h], kChannelFlow * share[h]);
  for (int k = 0; k < b; ++k) {
    const std::vector<int>& c = channels[static_cast<std::size_t>(k)];
    // Each channel's entry and exit links get GP=0.5, its inner links 1.
    t.add("link %d %d %.9g GP=0.5\n", feed(k), c.front(), kChannelFlow);
    for (std::size_t j = 0; j + 1 < c.size(); ++j) t.add("link %d %d %.9g GP=1\n", c[j], c[j + 1], kChannelFlow);
    t.add("link %d %d %.9g GP=0.5\n", c.back(), drain(k), kChannelFlow);
  }
  for (std::size_t h = 0; h < return_hubs.size(); ++h)
    t.add("link %d %d %.9g GP=1\n", return_hubs[h], ret.front(), kChannelFlow * share[h]);
  // Return segment k + 1 has gathered channels 0..k, total × (k + 1)/b, so the last segment passes
  // the whole flow on to the radiator.
  for (int k = 0; k + 1 < segments; ++k)
    t.add("link %d %d %.9g GP=1\n", ret[static_cast<std::size_t>(k)], ret[static_cast<std::size_t>(k + 1)],
          total * (k + 1) / b);
  // With one-node manifolds ret.back() is the single return hub itself.
  t.add("link %d %d %.9g GP=1\n", ret.back(), radiator.front(), total);
  for (std::size_t j = 0; j + 1 < radiator.size(); ++j)
    t.add("link %d %d %.9g GP=1\n", radiator[j], radiator[j + 1], total);
  t.add("link %d %d %.9g GP=1\n", radiator.back(), tank, total);
  return t.text;
}

// Link 1 is the pump's link, since the description writes it first.
void cold_plate_hydraulics() { gar_massflowlinkpressuresources(1) = kPumpRise; }

// Starts from set_transient_constants and overrides what these runs need. Setting OUTINT to END
// makes the output interval the whole run.
void cold_plate_constants(double step, double end, double pabs) {
  set_transient_constants();
  GLOR.TABS = 273.15;
  GLOR.PABS = pabs;
  GLOI.NLOOP = 50;
  GLOI.NLOOPH = 0;
  GLOI.NLOOPT = 0;
  GLOR.RELXCA = 1.0e-4;
  GLOR.FRLXCA = 1.0e-4;
  GLOR.RELXMA = 1.0e-6;
  GLOR.DAMPM = 1.0;
  GLOR.MINDP = 1.0e-6;
  GLOR.MINFLO = 1.0e-12;
  GLOR.DTIMEI = step;
  GLOR.TIMEND = end;
  GLOR.OUTINT = end;
  assign_padded(GLOC.SOLVER.span(), "");
}

// The defaults give 1 + 10 × 10 + 4 = 105.
int pipe_mesh_fluid_nodes(const PipeMesh& m) { return 1 + m.side * m.side + m.radiator_nodes; }

std::string pipe_mesh_description(const PipeMesh& m) {
  const int k = m.side, nf = pipe_mesh_fluid_nodes(m);
  Text t;
  // The dystor figure is 200 per fluid node plus 3k³ above 100000: the defaults give 21000 +
  // 100000 + 3000 = 124000.
  t.add("model PIPEMESH dystor=%d\n", 200 * nf + 100000 + 3 * k * k * k);
  for (int r = 1; r <= k; ++r) t.add("node %d T=20 C=%.9g QI=%.9g\n", r, m.heater_capacity, m.heater_load);
  const int sink = k + 1;
  t.add("node %d T=20 status=B\n", sink);
  // About 0.05 kg/s through the loop, 10 K of rise at 20 W a row on a grid
  // of 100; the grid's pipes 10 mm, the loop's 20 mm.
  const double total = 0.05, grid = total / k;
  int number = kFluidBase;
  const double pressure = 2.0e5 - m.pabs;
  const auto node = [&](const char* extra, double fd, double fl) {
    t.add("fluidnode %d fluid=WATER P=%.9g T=20 FD=%.9g FL=%.9g FF=1e-6%s\n", number, pressure, fd, fl, extra);
    return number++;
  };
  const int tank = node(" status=J", 0.02, 0.3);
  std::vector<int> cells;
  // Cells are stored row by row, so cell(r, c) is cells[r × k + c].
  for (int q = 0; q < k * k; ++q) cells.push_back(node("", 0.01, 0.05));
  std::vector<int> radiator;
  for (int j = 0; j < m.radiator_nodes; ++j) radiator.push_back(node("", 0.02, 0.5));
  const auto cell = [&](int r, int c) { return cells[static_cast<std::size_t>(r * k + c)]; };

  // Every node of row r is joined with conductance 1 to heater r + 1.
  for (int r = 0; r < k; ++r)
    for (int c = 0; c < k; ++c) t.add("GL %d %d 1\n", r + 1, cell(r, c));
  for (const int n : radiator) t.add("GL %d %d %.9g\n", sink, n, static_cast<double>(k) / m.radiator_nodes);

  // The pump's link first, then the grid's rows and columns, then the
  // radiator.
  t.add("link %d %d %.9g GP=1\n", tank, cell(0, 0), total);
  // Links go only rightward and downward, from corner (0,0) toward (k-1,k-1). That makes 2k(k-1)
  // grid links, 180 for k = 10.
  for (int r = 0; r < k; ++r)
    for (int c = 0; c < k; ++c) {
      if (c + 1 < k) t.add("link %d %d %.9g GP=1\n", cell(r, c), cell(r, c + 1), grid);
      if (r + 1 < k) t.add("link %d %d %.9g GP=1\n", cell(r, c), cell(r + 1, c), grid);
    }
  t.add("link %d %d %.9g GP=1\n", cell(k - 1, k - 1), radiator.front(), total);
  for (std::size_t j = 0; j + 1 < radiator.size(); ++j)
    t.add("link %d %d %.9g GP=1\n", radiator[j], radiator[j + 1], total);
  t.add("link %d %d %.9g GP=1\n", radiator.back(), tank, total);
  return t.text;
}

// Counts the branch nodes plus the distributor, the collector, two condensers and the accumulator.
// The defaults give 24 × 4 + 5 = 101.
int distributor_fluid_nodes(const Distributor& d) { return d.branches * d.branch_nodes + 5; }

std::string distributor_description(const Distributor& d) {
  const int b = d.branches, nf = distributor_fluid_nodes(d);
  Text t;
  t.add("model DISTRIB dystor=%d\n", 1000 * nf + 100000);
  // A wall per branch, 10 W each; the sink at -10 C.
  for (int k = 1; k <= b; ++k) t.add("node %d T=0 C=50 QI=10\n", k);
  const int sink = b + 1;
  t.add("node %d T=-10 status=B\n", sink);
  int number = kFluidBase;
  // The loop's own nodes are as wide as the branches together.
  const auto node = [&](double area, double length, const char* extra) {
    t.add("fluidnode %d fluid=AMMONIA FST=P&VQ P=4.5e5 VQ=0 FLA=%.9g FD=%.9g FL=%.9g%s\n", number, area,
          std::sqrt(4.0 * area / 3.14159265358979), length, extra);
    return number++;
  };
  // The shared nodes have the area of all b branches together.
  const double wide = 1.0e-4 * b;
  const int distributor = node(wide, 0.5, "");
  std::vector<std::vector<int>> branches(static_cast<std::size_t>(b));
  for (auto& br : branches)
    for (int j = 0; j < d.branch_nodes; ++j) br.push_back(node(1.0e-4, 0.5 / d.branch_nodes, ""));
  const int collector = node(wide, 0.5, "");
  const int condenser1 = node(wide, 0.5, ""), condenser2 = node(wide, 0.5, "");
  // Numbered last, so the accumulator is fluid node NF, which distributor_hydraulics gives its
  // compliance.
  const int accumulator = node(10.0 * wide, 0.5, "");
  for (int k = 0; k < b; ++k)
    for (const int n : branches[static_cast<std::size_t>(k)]) t.add("GL %d %d %.9g\n", k + 1, n, 20.0 / d.branch_nodes);
  for (const int n : {condenser1, condenser2}) t.add("GL %d %d %.9g\n", sink, n, 6.0 * b / 4.0);
  // The first guess is 0.002 kg/s per branch; the shared links below carry b times that.
  const double flow = 0.002;
  for (const auto& br : branches) {
    t.add("link %d %d %.9g GP=0.01\n", distributor, br.front(), flow);
    for (std::size_t j = 0; j + 1 < br.size(); ++j) t.add("link %d %d %.9g GP=0.01\n", br[j], br[j + 1], flow);
    t.add("link %d %d %.9g GP=0.01\n", br.back(), collector, flow);
  }
  t.add("link %d %d %.9g GP=0.01\n", collector, condenser1, flow * b);
  t.add("link %d %d %.9g GP=0.01\n", condenser1, condenser2, flow * b);
  t.add("link %d %d %.9g GP=0.01\n", condenser2, accumulator, flow * b);
  // Written last, so it is link NM, which distributor_hydraulics gives the pump's 100 Pa.
  t.add("link %d %d %.9g GP=0.01\n", accumulator, distributor, flow * b);
  return t.text;
}

// Makes every link a momentum link, clears every compliance and then gives only node NF, the
// accumulator, 2e-6.
void distributor_hydraulics() {
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  for (std::int32_t l = 1; l <= nm; ++l) gar_massflowlinktypes(l) = fluidloop::kMomentumLink;
  for (std::int32_t n = 1; n <= nf; ++n) gar_fluidnodecompliances(n) = 0.0;
  gar_fluidnodecompliances(nf) = 2.0e-6;
  gar_massflowlinkpressuresources(nm) = 100.0;
}

int evaporator_header_fluid_nodes(const EvaporatorHeader& e) {
  // Counts b header segments, 2b evaporator nodes, the stub nodes, the collector, three condensers
  // and the accumulator: the defaults give 3 × 8 + 0 + 5 = 29.
  return 3 * e.branches + e.stubs * e.stub_nodes + 5;
}

std::string evaporator_header_description(const EvaporatorHeader& e) {
  const int b = e.branches, nf = evaporator_header_fluid_nodes(e);
  Text t;
  t.add("model EVAPHEAD dystor=%d\n", 1000 * nf + 100000);
  // A wall of 50 J/K on each evaporator node, carrying its load; the sink
  // at -10 C.
  for (int k = 1; k <= 2 * b; ++k) t.add("node %d T=2 C=50 QI=%.9g\n", k, e.branch_load);
  const int sink = 2 * b + 1;
  t.add("node %d T=-10 status=B\n", sink);
  int number = kFluidBase;
  const auto node = [&](double area, double length, double z = 0.0) {
    t.add("fluidnode %d fluid=AMMONIA FST=P&VQ P=4.5e5 VQ=0 FLA=%.9g FD=%.9g FL=%.9g FZ=%.9g\n", number, area,
          std::sqrt(4.0 * area / 3.14159265358979), length, z);
    return number++;
  };
  // The header is sized for the liquid of all the branches, the collector
  // and the condensers for their vapour; a branch is a 5 mm tube.
  const double header = 1.0e-4 * std::sqrt(static_cast<double>(b)), wide = 4.0 * header, branch = 2.0e-5;
  std::vector<int> segments, stubs;
  for (int k = 0; k < b; ++k) segments.push_back(node(header, 0.05));
  for (int k = 0; k < e.stubs; ++k)
    for (int j = 1; j <= e.stub_nodes; ++j) stubs.push_back(node(branch, 0.25, j * e.stub_rise));
  std::vector<std::array<int, 2>> evaporators(static_cast<std::size_t>(b));
  for (auto& ev : evaporators)
    for (int& n : ev) n = node(branch, 0.25);
  const int collector = node(wide, 0.5);
  const int condensers[3] = {node(wide, 0.5), node(wide, 0.5), node(wide, 0.5)};
  // Numbered last, so the accumulator is fluid node NF.
  const int accumulator = node(10.0 * wide, 0.5);
  for (int k = 0; k < b; ++k)
    for (int j = 0; j < 2; ++j)
      t.add("GL %d %d 20\n", 2 * k + j + 1, evaporators[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)]);
  for (const int n : condensers) t.add("GL %d %d %.9g\n", sink, n, 10.0 * b);
  const double flow = 5.0e-4;  // kg/s a branch, the first guess
  // Written first, so it is link 1, which evaporator_header_hydraulics gives the pump's head; it
  // carries the flow of all b branches.
  t.add("link %d %d %.9g GP=1\n", accumulator, segments.front(), flow * b);
  // The link from segment k carries what the branches after k take, b - k - 1 branch flows.
  for (int k = 0; k + 1 < b; ++k)
    t.add("link %d %d %.9g GP=1\n", segments[static_cast<std::size_t>(k)], segments[static_cast<std::size_t>(k + 1)],
          flow * (b - k - 1));
  for (int k = 0; k < e.stubs; ++k) {
    // Stub k hangs on branch k % b, so stubs beyond b wrap back to branch 0; on the condensers it
    // uses k % 3 instead.
    const auto on = static_cast<std::size_t>(k % b);
    const int root = e.stubs_on == StubsOn::FirstEvaporators    ? evaporators[on][0]
                     : e.stubs_on == StubsOn::SecondEvaporators ? evaporators[on][1]
                     : e.stubs_on == StubsOn::Collector         ? collector
                     : e.stubs_on == StubsOn::Condensers        ? condensers[k % 3]
                                                                : segments[on];
    int from = root;
    for (int j = 0; j < e.stub_nodes; ++j) {
      const int to = stubs[static_cast<std::size_t>(k * e.stub_nodes + j)];
      // Stub links get a first guess of 0, since a dead end passes no steady flow.
      t.add("link %d %d 0 GP=1\n", from, to);
      from = to;
    }
  }
  for (int k = 0; k < b; ++k) {
    const auto& ev = evaporators[static_cast<std::size_t>(k)];
    t.add("link %d %d %.9g GP=0.01\n", segments[static_cast<std::size_t>(k)], ev[0], flow);  // the orifice
    t.add("link %d %d %.9g GP=1\n", ev[0], ev[1], flow);
    t.add("link %d %d %.9g GP=1\n", ev[1], collector, flow);
  }
  t.add("link %d %d %.9g GP=1\n", collector, condensers[0], flow * b);
  t.add("link %d %d %.9g GP=1\n", condensers[0], condensers[1], flow * b);
  t.add("link %d %d %.9g GP=1\n", condensers[1], condensers[2], flow * b);
  t.add("link %d %d %.9g GP=1\n", condensers[2], accumulator, flow * b);
  return t.text;
}

// Works as distributor_hydraulics does, except that the pump's head goes on link 1 and is taken
// from e.head.
void evaporator_header_hydraulics(const EvaporatorHeader& e) {
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  for (std::int32_t l = 1; l <= nm; ++l) gar_massflowlinktypes(l) = fluidloop::kMomentumLink;
  for (std::int32_t n = 1; n <= nf; ++n) gar_fluidnodecompliances(n) = 0.0;
  gar_fluidnodecompliances(nf) = 2.0e-6;
  gar_massflowlinkpressuresources(1) = e.head;
}

// DTMAX equals STEP, so the steps never exceed it. Gravity is set to zero, and QTRSOL is copied
// from the argument.
void two_phase_constants(const char* qtrsol, double step, double end, double outint) {
  set_transient_constants();
  GLOR.TABS = 273.15;
  GLOR.PABS = 0.0;
  GLOI.NLOOP = 60;
  GLOR.RELXCA = GLOR.FRLXCA = GLOR.RELXMA = 1.0e-4;
  GLOR.MINDP = 1.0e-3;
  GLOR.MINFLO = 1.0e-9;
  GLOR.GRAVZ = 0.0;
  GLOR.RLCOUR = 1.0;
  GLOI.NLOOPH = GLOI.NLOOPT = 0;
  GLOR.DTMIN = 1.0e-3;
  assign_padded(GLOC.QTRSOL.span(), qtrsol);
  assign_padded(GLOC.SOLVER.span(), "");
  GLOR.TIMEND = end;
  GLOR.DTIMEI = GLOR.DTMAX = step;
  GLOR.OUTINT = outint;
}

}  // namespace kalvir::test
