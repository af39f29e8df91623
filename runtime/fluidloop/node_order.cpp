#include "runtime/fluidloop/node_order.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>

#include "runtime/control/loop_guard.h"
#include "runtime/fluidloop/support.h"

namespace kalvir::fluidloop {

LinkGraph link_graph(std::int32_t nf, std::string_view routine) {
  LinkGraph g;
  g.start.reserve(static_cast<std::size_t>(std::max(nf, 0)) + 1);
  LoopGuard guard(routine);
  for (std::int32_t n = 1; n <= nf; ++n) {
    walk_fluid_list(n, [&](std::int32_t kind, std::int32_t, std::int32_t m) {
      guard.tick();
      if (kind != 1) return false;
      g.adjacency.push_back(m);
      return true;
    });
    g.start.push_back(static_cast<std::int32_t>(g.adjacency.size()));
  }
  return g;
}

namespace {

// The numberings of one linked group and their profiles. Scratch vectors are
// indexed by node and kept over all groups; a stamp marks what one walk has
// seen, so that nothing is cleared between walks.
class GroupNumbering {
 public:
  explicit GroupNumbering(const LinkGraph& g)
      : g_(g),
        allowed_(size(g)),
        seen_(size(g)),
        degree_(size(g)),
        position_(size(g)),
        place_(size(g)),
        in_group_(size(g)),
        hub_index_(size(g)),
        hub_links_(size(g)) {}

  // The group of SEED (its lowest node) in breadth-first order along the
  // links' list order: the order every other numbering is measured against.
  const std::vector<std::int32_t>& take_group(std::int32_t seed) {
    group_.clear();
    group_.push_back(seed);
    in_group_[ix(seed)] = 1;
    for (std::size_t k = 0; k < group_.size(); ++k)
      for (const std::int32_t m : g_.neighbours(group_[k]))
        if (!in_group_[ix(m)]) {
          in_group_[ix(m)] = 1;
          group_.push_back(m);
        }
    return group_;
  }

  // The group's numbering of the smallest profile into BEST.
  void smallest_profile(std::vector<std::int32_t>& best) {
    best = group_;
    if (group_.size() < 3) return;
    std::int64_t smallest = profile(group_);
    std::vector<std::int32_t> other;
    const auto consider = [&] {
      const std::int64_t p = profile(candidate_);
      if (p < smallest) {
        smallest = p;
        other = candidate_;
      }
    };
    std::vector<std::int32_t> degrees;
    for (const std::int32_t n : group_) {
      allowed_[ix(n)] = 1;
      degrees.push_back(static_cast<std::int32_t>(g_.neighbours(n).size()));
    }
    count_allowed_degrees();
    candidate_.clear();
    reverse_cuthill_mckee(group_.front());
    consider();

    std::sort(degrees.begin(), degrees.end(), std::greater<>());
    degrees.erase(std::unique(degrees.begin(), degrees.end()), degrees.end());
    for (const std::int32_t threshold : degrees) {
      if (threshold < 3) break;
      hubs_last(threshold);
      consider();
    }
    if (!other.empty()) best = std::move(other);
  }

 private:
  // Each allowed node's number of allowed neighbours.
  void count_allowed_degrees() {
    for (const std::int32_t n : group_) {
      if (!allowed_[ix(n)]) continue;
      std::int32_t d = 0;
      for (const std::int32_t m : g_.neighbours(n)) d += allowed_[ix(m)];
      degree_[ix(n)] = d;
    }
  }

  // Breadth-first over the allowed nodes from ROOT into walk_, marked with a
  // new stamp.
  struct Levels {
    std::size_t last_start = 0;  // where the last level starts in walk_
    std::size_t depth = 0;       // the last level's distance from ROOT
  };
  Levels walk(std::int32_t root) {
    ++stamp_;
    walk_.clear();
    walk_.push_back(root);
    seen_[ix(root)] = stamp_;
    Levels l;
    std::size_t level_end = 1;
    for (std::size_t k = 0; k < walk_.size(); ++k) {
      if (k == level_end) {
        l.last_start = k;
        ++l.depth;
        level_end = walk_.size();
      }
      for (const std::int32_t m : g_.neighbours(walk_[k]))
        if (allowed_[ix(m)] && seen_[ix(m)] != stamp_) {
          seen_[ix(m)] = stamp_;
          walk_.push_back(m);
        }
    }
    return l;
  }

  // A node far from the others in the allowed piece of SEED (the
  // pseudo-peripheral node of George and Liu): walk, take the least
  // connected node of the last level, and go on while that lies further
  // out.
  std::int32_t far_node(std::int32_t seed) {
    std::int32_t root = seed;
    Levels levels = walk(root);
    for (std::size_t tries = 0; tries < walk_.size(); ++tries) {
      std::int32_t c = walk_[levels.last_start];
      for (std::size_t k = levels.last_start; k < walk_.size(); ++k)
        if (degree_[ix(walk_[k])] < degree_[ix(c)]) c = walk_[k];
      const Levels from_c = walk(c);
      if (from_c.depth <= levels.depth) break;
      root = c;
      levels = from_c;
    }
    return root;
  }

  // Appends the allowed piece of SEED to candidate_ in reverse
  // Cuthill-McKee order: breadth-first from a far node, each node's new
  // neighbours the least connected first, then the whole reversed.
  void reverse_cuthill_mckee(std::int32_t seed) {
    const std::int32_t root = far_node(seed);
    ++stamp_;
    const std::size_t from = candidate_.size();
    candidate_.push_back(root);
    seen_[ix(root)] = stamp_;
    for (std::size_t k = from; k < candidate_.size(); ++k) {
      const std::size_t fresh = candidate_.size();
      for (const std::int32_t m : g_.neighbours(candidate_[k]))
        if (allowed_[ix(m)] && seen_[ix(m)] != stamp_) {
          seen_[ix(m)] = stamp_;
          candidate_.push_back(m);
        }
      std::stable_sort(candidate_.begin() + static_cast<std::ptrdiff_t>(fresh), candidate_.end(),
                       [&](std::int32_t a, std::int32_t b) { return degree_[ix(a)] < degree_[ix(b)]; });
    }
    std::reverse(candidate_.begin() + static_cast<std::ptrdiff_t>(from), candidate_.end());
  }

  // The nodes of fewer than THRESHOLD links numbered piece by piece (reverse
  // Cuthill-McKee, the pieces in the order the group's breadth-first walk
  // meets them), then the nodes of more (the hubs), each placed right after
  // the last of its neighbours placed before it (after everything when it
  // has none). The hubs are taken the one with the fewest hubs still to
  // place among its neighbours first (of those, the one linked with the
  // fewest hubs): a hub after its channels, a hub of hubs after its last
  // sub-hub, a chain of manifold segments from one end, so that only the
  // hubs' own rows reach far.
  void hubs_last(std::int32_t threshold) {
    for (const std::int32_t n : group_) allowed_[ix(n)] = g_.neighbours(n).size() < static_cast<std::size_t>(threshold);
    count_allowed_degrees();
    candidate_.clear();
    std::vector<std::int32_t>& in_piece = position_;
    for (const std::int32_t n : group_) in_piece[ix(n)] = 0;
    for (const std::int32_t n : group_) {
      if (!allowed_[ix(n)] || in_piece[ix(n)] != 0) continue;
      const std::size_t from = candidate_.size();
      reverse_cuthill_mckee(n);
      for (std::size_t k = from; k < candidate_.size(); ++k)
        in_piece[ix(candidate_[k])] = static_cast<std::int32_t>(k) + 1;
    }
    // The hubs in the group's order, each with its hub neighbours still to
    // place (degree_ holds that count for a hub, hub_links_ all of them).
    hubs_.clear();
    for (const std::int32_t n : group_) {
      if (allowed_[ix(n)]) continue;
      std::int32_t d = 0;
      for (const std::int32_t m : g_.neighbours(n)) d += allowed_[ix(m)] ? 0 : 1;
      degree_[ix(n)] = d;
      hub_links_[ix(n)] = d;
      hub_index_[ix(n)] = static_cast<std::int32_t>(hubs_.size());
      hubs_.push_back(n);
    }
    waiting_.clear();
    for (std::size_t k = 0; k < hubs_.size(); ++k) {
      const std::int32_t d = degree_[ix(hubs_[k])];
      waiting_.insert({d, d, static_cast<std::int32_t>(k)});
    }
    ++stamp_;
    const auto placed = [&](std::int32_t n) { return allowed_[ix(n)] || seen_[ix(n)] == stamp_; };
    std::int32_t sequence = 0;
    while (!waiting_.empty()) {
      const std::int32_t h = hubs_[static_cast<std::size_t>(waiting_.begin()->index)];
      waiting_.erase(waiting_.begin());
      Place last{0, 0};
      for (const std::int32_t m : g_.neighbours(h)) {
        if (placed(m)) {
          last = std::max(last, place_of(m));
        } else if (m != h) {
          // One hub fewer to wait for.
          const auto at = waiting_.find({degree_[ix(m)], hub_links_[ix(m)], hub_index_[ix(m)]});
          if (at != waiting_.end()) {
            Waiting w = *at;
            waiting_.erase(at);
            --w.unplaced;
            degree_[ix(m)] = w.unplaced;
            waiting_.insert(w);
          }
        }
      }
      if (last.after == 0) last.after = static_cast<std::int32_t>(candidate_.size()) + 1;
      place_[ix(h)] = {last.after, ++sequence};
      seen_[ix(h)] = stamp_;
    }
    for (const std::int32_t n : candidate_) place_[ix(n)] = {in_piece[ix(n)], 0};
    merged_ = candidate_;
    merged_.insert(merged_.end(), hubs_.begin(), hubs_.end());
    std::stable_sort(merged_.begin(), merged_.end(),
                     [&](std::int32_t a, std::int32_t b) { return place_[ix(a)] < place_[ix(b)]; });
    candidate_.swap(merged_);
    for (const std::int32_t n : group_) allowed_[ix(n)] = 1;
  }

  // Where node N stands in the numbering being built: the position of the
  // node it follows and its order among the hubs placed there.
  struct Place {
    std::int32_t after, order;
    auto operator<=>(const Place&) const = default;
  };
  Place place_of(std::int32_t n) const {
    return allowed_[ix(n)] ? Place{position_[ix(n)], 0} : place_[ix(n)];
  }

  // The profile of SEQUENCE as the solver stores it: each row from its
  // first neighbour to the diagonal and each column likewise.
  std::int64_t profile(const std::vector<std::int32_t>& sequence) {
    for (std::size_t k = 0; k < sequence.size(); ++k) position_[ix(sequence[k])] = static_cast<std::int32_t>(k) + 1;
    std::int64_t words = 0;
    for (const std::int32_t n : sequence) {
      const std::int32_t p = position_[ix(n)];
      std::int32_t first = p;
      for (const std::int32_t m : g_.neighbours(n)) first = std::min(first, position_[ix(m)]);
      words += 2 * static_cast<std::int64_t>(p - first) + 1;
    }
    return words;
  }

  static std::size_t size(const LinkGraph& g) { return static_cast<std::size_t>(g.nodes()); }

  const LinkGraph& g_;
  std::vector<char> allowed_;
  std::vector<std::int32_t> seen_, degree_, position_;
  std::vector<Place> place_;
  std::vector<char> in_group_;
  std::int32_t stamp_ = 0;
  std::vector<std::int32_t> group_, walk_, candidate_, merged_, hubs_, hub_index_, hub_links_;
  // A hub still to place: its hub neighbours still to place and in all (a
  // sub-hub, linked with one hub, before the hub it hangs on), then its
  // index in hubs_.
  struct Waiting {
    std::int32_t unplaced, links, index;
    auto operator<=>(const Waiting&) const = default;
  };
  std::set<Waiting> waiting_;
};

}  // namespace

std::int32_t number_nodes(const LinkGraph& g, Numbering how, std::span<std::int32_t> order,
                          std::span<std::int32_t> loop_end, GroupEnd end) {
  const std::int32_t nf = g.nodes();
  GroupNumbering groups(g);
  std::vector<char> numbered(static_cast<std::size_t>(std::max(nf, 0)), 0);
  std::vector<std::int32_t> best;
  std::int32_t groups_found = 0;
  std::size_t next = 0;
  for (std::int32_t seed = 1; seed <= nf; ++seed) {
    if (numbered[ix(seed)]) continue;
    best = groups.take_group(seed);
    const std::int32_t farthest = best.back();
    if (how == Numbering::SmallestProfile) groups.smallest_profile(best);
    if (end == GroupEnd::Farthest) {
      const auto at = std::find(best.begin(), best.end(), farthest);
      std::rotate(at, at + 1, best.end());
    }
    for (const std::int32_t n : best) {
      numbered[ix(n)] = 1;
      order[next++] = n;
    }
    ++groups_found;
    if (!loop_end.empty()) loop_end[ix(groups_found)] = static_cast<std::int32_t>(next);
  }
  return groups_found;
}

}  // namespace kalvir::fluidloop

namespace kalvir::fluidloop {

std::int32_t profile_table(std::int32_t nf, std::string_view routine, const ProfileIndex& table,
                           std::span<std::int32_t> loop_end, std::int32_t& length, Numbering how, GroupEnd end) {
  length = 0;
  if (nf < 1) return 0;
  const LinkGraph g = link_graph(nf, routine);
  const std::int32_t groups = number_nodes(g, how, table.node_of_eq, loop_end, end);
  const auto col = [](std::span<std::int32_t> c, std::int32_t i) -> std::int32_t& { return ProfileIndex::at(c, i); };
  for (std::int32_t i = 1; i <= nf; ++i) col(table.eq_of_node, col(table.node_of_eq, i)) = i;
  for (std::int32_t i = 1; i <= nf; ++i) {
    std::int32_t first = i, last = i == 1 ? 1 : std::max(col(table.last, i - 1), i);
    for (const std::int32_t m : g.neighbours(col(table.node_of_eq, i))) {
      first = std::min(first, col(table.eq_of_node, m));
      last = std::max(last, col(table.eq_of_node, m));
    }
    col(table.first, i) = first;
    col(table.last, i) = last;
  }
  length = profile_diagonals(table.first, table.first, table.diag);
  return groups;
}

}  // namespace kalvir::fluidloop
