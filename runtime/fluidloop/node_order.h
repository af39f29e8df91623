// The numbering of the fluid nodes as rows of the fluid-loop matrices (the
// order of the profile index table of FPNTRS and of the two-phase layout of
// FPNTER). What a user sees keeps the fluid nodes' own order; only the
// solver's rows follow this one.
//
// The profile solver stores each row from its first neighbour to the
// diagonal and each column likewise, so a row costs its distance to the
// first node it is linked with, and the factorisation the square of that.
// Breadth-first along the links, a manifold drawn as one node (a hub joined
// to every channel) numbers the channels side by side: every row then
// reaches back across all channels and the profile grows with the nodes
// times the channels. Numbered one channel after another with the hub after
// its channels, only the hub's row and column are long; in a tree of hubs
// (a hub feeding sub-hubs feeding channels) each sub-hub comes after its
// channels and the hub after its last sub-hub. So each linked group is
// numbered several ways: breadth-first from the group's lowest node,
// reverse Cuthill-McKee, and for each node degree of three or more found in
// the group, reverse Cuthill-McKee of what remains without the nodes of at
// least that degree, each of those placed after its last neighbour placed
// before it. The one of the smallest profile is taken.
//
// A minimum-degree ordering (SuiteSparse's AMD) scatters a channel's nodes
// over the whole matrix and leaves a profile of the nodes squared on a
// cold plate: it serves a general sparse factorisation, not this one.
//
// The numbering changes no result: the two-phase solution's solves are
// refined to the exact solution rounded and its loop sums kept in twice
// the working precision (profile_solver.h, twice_precision.h), its largest
// changes taken in node order, and each loop of the two-phase layout ends
// with the same node in every numbering (GroupEnd::Farthest), whose mass
// balance the loop's total mass replaces.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/fluidloop/profile_solver.h"

namespace kalvir::fluidloop {

// Fluid nodes joined by mass-flow links: node n's neighbours (from 1), one
// per link in the order of its connection list, are
// adjacency[start[n - 1] .. start[n] - 1].
struct LinkGraph {
  std::vector<std::int32_t> start{0}, adjacency;
  std::int32_t nodes() const { return static_cast<std::int32_t>(start.size()) - 1; }
  std::span<const std::int32_t> neighbours(std::int32_t n) const {
    const auto a = static_cast<std::size_t>(start[static_cast<std::size_t>(n - 1)]);
    const auto b = static_cast<std::size_t>(start[static_cast<std::size_t>(n)]);
    return std::span<const std::int32_t>(adjacency).subspan(a, b - a);
  }
};

// The links of the model's NF fluid nodes, whatever their status (the
// matrices keep one shape through a solution); ROUTINE names the walk's pass
// counter.
LinkGraph link_graph(std::int32_t nf, std::string_view routine);

enum class Numbering {
  SmallestProfile,  // the smallest of the numberings above: the solutions' own
  BreadthFirst,     // breadth-first alone, to compare the others with
};

// How each linked group ends: with any node, or with the node that the
// breadth-first walk from the group's lowest node reaches last.
enum class GroupEnd { Any, Farthest };

// Numbers the nodes of G by HOW, linked group after linked group, the groups
// in the order of their lowest node, each ending as END says: ORDER[p - 1]
// := the node at position p; LOOP_END (when not empty) := the last position
// of each group. Returns the number of groups.
std::int32_t number_nodes(const LinkGraph& g, Numbering how, std::span<std::int32_t> order,
                          std::span<std::int32_t> loop_end, GroupEnd end = GroupEnd::Any);

// The profile index table of the model's NF fluid nodes in the numbering
// HOW (groups ending as END says): each row's first column is its first
// linked equation (with a symmetric profile the first row of its column
// too), its last column the largest of its own, the row before's and its
// links'. LOOP_END as for number_nodes; ROUTINE names the pass counters.
// Returns the number of linked groups; LENGTH := the profile length (0
// without fluid nodes).
std::int32_t profile_table(std::int32_t nf, std::string_view routine, const ProfileIndex& table,
                           std::span<std::int32_t> loop_end, std::int32_t& length, Numbering how, GroupEnd end);

}  // namespace kalvir::fluidloop
