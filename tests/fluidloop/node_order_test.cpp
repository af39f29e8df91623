// The solver's numbering of the fluid nodes: a permutation that keeps every
// linked group on consecutive rows, breadth-first as the links come, a
// manifold drawn as one node numbered after its channels with a profile of
// the size the segmented drawing takes, and the same flows, pressures and
// temperatures whichever numbering the solutions use.
#include "runtime/fluidloop/node_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluidloop/two_phase.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/fluid_networks.h"

namespace kalvir::test {
namespace node_order_test {

using fluidloop::LinkGraph;
using fluidloop::Numbering;
using Edges = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The graph of N nodes joined by EDGES, each node's neighbours in the
// order the edges name them.
LinkGraph graph(std::int32_t n, const Edges& edges) {
  std::vector<std::vector<std::int32_t>> lists(static_cast<std::size_t>(n));
  for (const auto& [a, b] : edges) {
    lists[static_cast<std::size_t>(a - 1)].push_back(b);
    lists[static_cast<std::size_t>(b - 1)].push_back(a);
  }
  LinkGraph g;
  for (const auto& l : lists) {
    g.adjacency.insert(g.adjacency.end(), l.begin(), l.end());
    g.start.push_back(static_cast<std::int32_t>(g.adjacency.size()));
  }
  return g;
}

struct Numbered {
  std::vector<std::int32_t> order, loop_end;
  std::int32_t groups = 0;
};
Numbered number(const LinkGraph& g, Numbering how) {
  Numbered r;
  r.order.assign(static_cast<std::size_t>(g.nodes()), 0);
  r.loop_end.assign(static_cast<std::size_t>(g.nodes()), 0);
  r.groups = fluidloop::number_nodes(g, how, r.order, r.loop_end);
  r.loop_end.resize(static_cast<std::size_t>(r.groups));
  return r;
}

// Words of the profile of ORDER, counted here: each row from its first
// linked row to the diagonal, each column likewise.
std::int64_t profile(const LinkGraph& g, const std::vector<std::int32_t>& order) {
  std::vector<std::int32_t> position(order.size());
  for (std::size_t p = 0; p < order.size(); ++p)
    position[static_cast<std::size_t>(order[p] - 1)] = static_cast<std::int32_t>(p) + 1;
  std::int64_t words = 0;
  for (std::int32_t n = 1; n <= g.nodes(); ++n) {
    const std::int32_t p = position[static_cast<std::size_t>(n - 1)];
    std::int32_t first = p;
    for (const std::int32_t m : g.neighbours(n)) first = std::min(first, position[static_cast<std::size_t>(m - 1)]);
    words += 2 * (p - first) + 1;
  }
  return words;
}

// A cold plate's links as its drawing numbers them (tests/support/
// fluid_networks.h): tank 1, the supply manifold, CHANNELS channels of
// LENGTH nodes, the return manifold, a radiator of 8 nodes back to the tank.
struct Plate {
  LinkGraph g;
  std::int32_t supply = 0, collector = 0;  // the manifold nodes of the one-node drawing
};
Plate plate(std::int32_t channels, std::int32_t length, bool one_node) {
  Edges e;
  std::int32_t next = 1;
  const std::int32_t tank = next++, manifold = one_node ? 1 : channels;
  std::vector<std::int32_t> supply, ret;
  for (std::int32_t k = 0; k < manifold; ++k) supply.push_back(next++);
  std::vector<std::vector<std::int32_t>> channel(static_cast<std::size_t>(channels));
  for (auto& c : channel)
    for (std::int32_t j = 0; j < length; ++j) c.push_back(next++);
  for (std::int32_t k = 0; k < manifold; ++k) ret.push_back(next++);
  e.push_back({tank, supply.front()});
  for (std::size_t k = 0; k + 1 < supply.size(); ++k) e.push_back({supply[k], supply[k + 1]});
  for (std::size_t k = 0; k < channel.size(); ++k) {
    const std::size_t s = one_node ? 0 : k;
    const auto& c = channel[k];
    e.push_back({supply[s], c.front()});
    for (std::size_t j = 0; j + 1 < c.size(); ++j) e.push_back({c[j], c[j + 1]});
    e.push_back({c.back(), ret[s]});
  }
  for (std::size_t k = 0; k + 1 < ret.size(); ++k) e.push_back({ret[k], ret[k + 1]});
  std::int32_t last = ret.back();
  for (int j = 0; j < 8; ++j) {
    e.push_back({last, next});
    last = next++;
  }
  e.push_back({last, tank});
  return {graph(next - 1, e), supply.front(), ret.front()};
}

void expect_groups_in_order(const LinkGraph& g, const Numbered& r) {
  std::vector<std::int32_t> seen(r.order);
  std::sort(seen.begin(), seen.end());
  for (std::int32_t n = 1; n <= g.nodes(); ++n) ASSERT_EQ(seen[static_cast<std::size_t>(n - 1)], n);
  // Each group on consecutive rows, linked only within itself, the groups
  // in the order of their lowest node.
  std::int32_t from = 1, lowest_before = 0;
  std::vector<std::int32_t> group_of(static_cast<std::size_t>(g.nodes()));
  for (std::int32_t k = 0; k < r.groups; ++k) {
    const std::int32_t to = r.loop_end[static_cast<std::size_t>(k)];
    ASSERT_GE(to, from);
    std::int32_t lowest = g.nodes() + 1;
    for (std::int32_t p = from; p <= to; ++p) {
      const std::int32_t n = r.order[static_cast<std::size_t>(p - 1)];
      group_of[static_cast<std::size_t>(n - 1)] = k + 1;
      lowest = std::min(lowest, n);
    }
    EXPECT_GT(lowest, lowest_before);
    lowest_before = lowest;
    from = to + 1;
  }
  EXPECT_EQ(from, g.nodes() + 1);
  for (std::int32_t n = 1; n <= g.nodes(); ++n)
    for (const std::int32_t m : g.neighbours(n))
      EXPECT_EQ(group_of[static_cast<std::size_t>(n - 1)], group_of[static_cast<std::size_t>(m - 1)]);
}

TEST(SolverNumbering, BreadthFirstFollowsTheLinksGroupByGroup) {
  // Two groups: 1-4-2 with 4-5, and 3-6; breadth-first from 1 takes 1's
  // links in their order, then 4's, then the next group from 3.
  const LinkGraph g = graph(6, {{1, 4}, {4, 2}, {4, 5}, {3, 6}});
  const Numbered r = number(g, Numbering::BreadthFirst);
  EXPECT_EQ(r.order, (std::vector<std::int32_t>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(r.loop_end, (std::vector<std::int32_t>{4, 6}));
  expect_groups_in_order(g, r);
}

TEST(SolverNumbering, ManifoldDrawnAsOneNodeComesAfterItsChannels) {
  for (const std::int32_t channels : {8, 40, 150}) {
    SCOPED_TRACE(channels);
    const Plate hub = plate(channels, 10, true), segmented = plate(channels, 10, false);
    const Numbered r = number(hub.g, Numbering::SmallestProfile);
    expect_groups_in_order(hub.g, r);
    std::vector<std::int32_t> position(r.order.size());
    for (std::size_t p = 0; p < r.order.size(); ++p)
      position[static_cast<std::size_t>(r.order[p] - 1)] = static_cast<std::int32_t>(p) + 1;
    for (const std::int32_t manifold : {hub.supply, hub.collector})
      for (const std::int32_t m : hub.g.neighbours(manifold))
        EXPECT_LT(position[static_cast<std::size_t>(m - 1)], position[static_cast<std::size_t>(manifold - 1)]);
    // The one-node drawing takes no more than the segmented one, which
    // has two nodes more per channel; breadth-first it takes the nodes
    // times the channels.
    const std::int64_t words = profile(hub.g, r.order);
    const std::int64_t segmented_words = profile(segmented.g, number(segmented.g, Numbering::SmallestProfile).order);
    EXPECT_LE(words, segmented_words);
    EXPECT_LE(words, 8 * hub.g.nodes());
    EXPECT_GE(profile(hub.g, number(hub.g, Numbering::BreadthFirst).order), 2 * words);
  }
}

// A tree of hubs as the drawing numbers it: tank 1, the supply hub, its
// SUB_HUBS sub-hubs, each with PER_HUB channels of LENGTH nodes, the return
// sub-hubs, the return hub, a radiator of 8 nodes back to the tank.
struct HubTree {
  LinkGraph g;
  std::vector<std::int32_t> hubs, sub_hubs;  // supply and return
  std::vector<std::vector<std::int32_t>> channel_ends;  // each sub-hub's channel ends
};
HubTree hub_tree(std::int32_t sub_hubs, std::int32_t per_hub, std::int32_t length) {
  HubTree t;
  Edges e;
  std::int32_t next = 1;
  const std::int32_t tank = next++, supply = next++;
  std::vector<std::int32_t> in(static_cast<std::size_t>(sub_hubs)), out(in.size());
  for (auto& h : in) h = next++;
  std::vector<std::vector<std::int32_t>> channels(static_cast<std::size_t>(sub_hubs * per_hub));
  for (auto& c : channels)
    for (std::int32_t j = 0; j < length; ++j) c.push_back(next++);
  for (auto& h : out) h = next++;
  const std::int32_t collect = next++;
  e.push_back({tank, supply});
  for (const std::int32_t h : in) e.push_back({supply, h});
  t.channel_ends.resize(2 * in.size());
  for (std::size_t k = 0; k < channels.size(); ++k) {
    const std::size_t h = k / static_cast<std::size_t>(per_hub);
    const auto& c = channels[k];
    e.push_back({in[h], c.front()});
    for (std::size_t j = 0; j + 1 < c.size(); ++j) e.push_back({c[j], c[j + 1]});
    e.push_back({c.back(), out[h]});
    t.channel_ends[h].push_back(c.front());
    t.channel_ends[in.size() + h].push_back(c.back());
  }
  for (const std::int32_t h : out) e.push_back({h, collect});
  std::int32_t last = collect;
  for (int j = 0; j < 8; ++j) {
    e.push_back({last, next});
    last = next++;
  }
  e.push_back({last, tank});
  t.g = graph(next - 1, e);
  t.hubs = {supply, collect};
  t.sub_hubs = in;
  t.sub_hubs.insert(t.sub_hubs.end(), out.begin(), out.end());
  return t;
}

TEST(SolverNumbering, TreeOfHubsNumbersEachHubAfterItsLastNeighbour) {
  // Sub-hubs of as many links as the hubs (6 x 6), and of fewer (12 x 12).
  for (const std::int32_t size : {6, 12}) {
    SCOPED_TRACE(size);
    const HubTree t = hub_tree(size, size, 10);
    const Numbered r = number(t.g, Numbering::SmallestProfile);
    expect_groups_in_order(t.g, r);
    std::vector<std::int32_t> position(r.order.size());
    for (std::size_t p = 0; p < r.order.size(); ++p)
      position[static_cast<std::size_t>(r.order[p] - 1)] = static_cast<std::int32_t>(p) + 1;
    const auto at = [&](std::int32_t n) { return position[static_cast<std::size_t>(n - 1)]; };
    for (std::size_t h = 0; h < t.sub_hubs.size(); ++h) {
      for (const std::int32_t end : t.channel_ends[h]) EXPECT_LT(at(end), at(t.sub_hubs[h]));
      const std::int32_t hub = t.hubs[h < t.sub_hubs.size() / 2 ? 0 : 1];
      EXPECT_LT(at(t.sub_hubs[h]), at(hub));
    }
    // Only the hubs' rows reach far: the profile grows with the nodes (some
    // ten words each), not with the nodes times the channels of a sub-hub.
    EXPECT_LE(profile(t.g, r.order), 12 * t.g.nodes());
  }
}

TEST(SolverNumbering, GroupsOfEveryShapeStayWhole) {
  // A grid, a star of chains, two nodes without links and a plate.
  Edges e;
  for (std::int32_t i = 0; i < 5; ++i)
    for (std::int32_t j = 0; j < 5; ++j) {
      const std::int32_t n = 1 + 5 * i + j;
      if (j < 4) e.push_back({n, n + 1});
      if (i < 4) e.push_back({n, n + 5});
    }
  for (std::int32_t k = 0; k < 6; ++k) e.push_back({26, 28 + 2 * k}), e.push_back({28 + 2 * k, 29 + 2 * k});
  const Plate p = plate(12, 4, true);
  const std::int32_t base = 40;
  for (std::int32_t n = 1; n <= p.g.nodes(); ++n)
    for (const std::int32_t m : p.g.neighbours(n))
      if (n < m) e.push_back({base + n, base + m});
  const LinkGraph g = graph(base + p.g.nodes(), e);
  for (const Numbering how : {Numbering::BreadthFirst, Numbering::SmallestProfile}) {
    const Numbered r = number(g, how);
    expect_groups_in_order(g, r);
    EXPECT_EQ(r.groups, 5);  // the grid, the star, nodes 27 and 40 alone, the plate
  }
}

// ---- Whole runs under both numberings ----

// What a run left: every flow, pressure and temperature, and the profile
// index table's order and length the run's numbering gives.
struct RunEnd {
  std::vector<double> values;
  std::vector<std::int32_t> order;
  std::int32_t profile = 0;
};

RunEnd run_end(const std::function<void(const TempDir&)>& load, void (*routine)(Numbering), Numbering how,
               std::vector<Message>* messages = nullptr) {
  TempDir dir;
  load(dir);
  RunEnd r;
  const std::int32_t nf = FLAGS(flagw::NF);
  std::vector<std::int32_t> table(5 * static_cast<std::size_t>(nf));
  const auto index = fluidloop::profile_index(table, nf);
  FPNTRS(nf, index, r.profile, how);
  r.order.assign(index.node_of_eq.begin(), index.node_of_eq.end());
  if (messages != nullptr)
    run_capturing([&] { routine(how); }, *messages);
  else
    routine(how);
  for (std::int32_t l = 1; l <= FLAGS(flagw::NM); ++l) r.values.push_back(gar_massflowlinkflowrates(l));
  for (std::int32_t n = 1; n <= nf; ++n) {
    r.values.push_back(gar_fluidnodepressures(n));
    r.values.push_back(gar_fluidnodetemps(n));
  }
  for (std::int32_t i = 1; i <= FLAGS(flagw::NNODE); ++i) r.values.push_back(gar_thermalnodetemps(i));
  return r;
}

void expect_same_ends(const RunEnd& a, const RunEnd& b) {
  EXPECT_NE(a.order, b.order) << "the numberings must differ for the comparison to mean anything";
  ASSERT_EQ(a.values.size(), b.values.size());
  for (std::size_t k = 0; k < a.values.size(); ++k)
    EXPECT_NEAR(a.values[k], b.values[k], 1e-10 * std::max(1.0, std::abs(b.values[k]))) << k;
}

TEST(SolverNumbering, ColdPlateRunsAlikeUnderBothNumberings) {
  constexpr ColdPlate kPlate{.channels = 8};
  const auto load = [&](const TempDir& dir) {
    load_description(cold_plate_description(kPlate), dir);
    cold_plate_hydraulics();
    FINITS(" ", 1);
    register_logging_blocks();
    cold_plate_constants(1.0, 20.0);
    // Converged to rounding, so that the iterations of both numberings stop
    // alike.
    GLOR.RELXMA = 1.0e-10;
    GLOR.RELXCA = GLOR.FRLXCA = 1.0e-10;
  };
  const RunEnd solver = run_end(load, &fluidloop::fltnts_numbered, Numbering::SmallestProfile);
  const RunEnd breadth = run_end(load, &fluidloop::fltnts_numbered, Numbering::BreadthFirst);
  expect_same_ends(solver, breadth);
  // The heat reached the radiator: the flows and temperatures compared are
  // those of a loop that carries its load.
  EXPECT_GT(solver.values.front(), 0.5 * 0.001 * kPlate.channels);

  ColdPlate segmented = kPlate;
  segmented.one_node_manifolds = false;
  const auto load_segmented = [&](const TempDir& dir) { load_description(cold_plate_description(segmented), dir); };
  EXPECT_LE(solver.profile, run_end(
                                load_segmented, [](Numbering) {}, Numbering::SmallestProfile)
                                .profile);
  EXPECT_GE(breadth.profile, 2 * solver.profile);
}

// The two-phase loop with a one-node distributor under both numberings:
// converged to rounding, and in steps that two iterations never settle,
// halved to DTMIN and taken there as the iterations left them. Such a
// state is the iteration's path, which would carry any difference of its
// solves' rounding far; the solves are the exact solutions rounded and the
// loop sums independent of the order of their terms, so the numbering
// changes no digit. Under "YES" the enthalpies are solved with a potential
// per node, on rows interleaved by position, and each loop's last row holds
// its mass.
struct DistributorRun {
  const char* what;
  const char* qtrsol;
  std::int32_t nloop;
  double tolerance, dtmin, end;
};
void PrintTo(const DistributorRun& r, std::ostream* os) { *os << r.what; }

class DistributorNumbering : public ::testing::TestWithParam<DistributorRun> {};

TEST_P(DistributorNumbering, RunsToTheSameDigitsUnderBothNumberings) {
  const DistributorRun& c = GetParam();
  constexpr Distributor kLoop{.branches = 8};
  const auto load = [&](const TempDir& dir) {
    load_description(distributor_description(kLoop), dir);
    distributor_hydraulics();
    FINITS(" ", 1);
    register_logging_blocks();
    two_phase_constants(c.qtrsol, 0.1, c.end, c.end);
    GLOR.RELXCA = GLOR.FRLXCA = GLOR.RELXMA = c.tolerance;
    GLOI.NLOOP = c.nloop;
    GLOR.DTMIN = c.dtmin;
  };
  std::vector<Message> messages;
  const RunEnd solver = run_end(load, &fluidloop::fgenfi_numbered, Numbering::SmallestProfile, &messages);
  const RunEnd breadth = run_end(load, &fluidloop::fgenfi_numbered, Numbering::BreadthFirst);
  const bool unconverged = !messages.empty() && messages.front().routine == "FFITST";
  EXPECT_EQ(unconverged, c.nloop < 10) << (messages.empty() ? "" : messages.front().text);
  EXPECT_NE(solver.order, breadth.order);
  EXPECT_EQ(solver.values, breadth.values);
}

INSTANTIATE_TEST_SUITE_P(Runs, DistributorNumbering,
                         ::testing::Values(DistributorRun{"converged_no", "NO", 400, 1.0e-9, 1.0e-3, 2.0},
                                           DistributorRun{"converged_yes", "YES", 400, 1.0e-9, 1.0e-3, 2.0},
                                           DistributorRun{"at_dtmin_no", "NO", 2, 1.0e-4, 0.05, 1.0},
                                           DistributorRun{"at_dtmin_yes", "YES", 2, 1.0e-4, 0.05, 1.0}),
                         CaseName{});

}  // namespace node_order_test
}  // namespace kalvir::test
