#include "runtime/fluidloop/sparse_pressures.h"

#include <algorithm>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include <amd.h>

#include "runtime/control/flags.h"
#include "runtime/control/run_end.h"
#include "runtime/fluidloop/support.h"
#include "runtime/thermal/sparse_lu.h"

namespace kalvir::fluidloop {

namespace {

// SMINDL's threshold: a pivot below it vanishes, as in FHSFCT.
const double kVanishingPivot = static_cast<double>(1.0e-37F);

// The cost measure, in multiply-adds of the profile solver (whose inner
// products run along contiguous words). Besides its multiply-adds, a word
// of the profile costs some 8 of them (filled, zeroed, substituted
// through); the sparse LU's updates as AMD counts them 1.8 each (they run
// in vector lanes, but its supernodes take explicit zeros that AMD does
// not count), its words 12 each (taken from the assembly, loaded into a
// row, substituted through) and each node some 45 more than the profile
// solver's rows take. Fitted to the times of one solve on meshes of 100 to
// 10,000 nodes and on the drawings of bench_fluid_network
// (BM_PressureSolve), which it gives within some 15 %.
constexpr double kProfileWord = 8.0;
constexpr double kSparseUpdate = 1.8, kSparseWord = 12.0, kSparseNode = 45.0;

// The sparse LU is taken where it costs less than this part of the
// profile's: where the two lie within the measure's accuracy (a segmented
// manifold, a tree of hubs), the profile solver stays.
constexpr double kSparseShare = 0.8;

// The off-diagonal pattern of the pressure system: row p's columns (from 0,
// sorted, each once) are COLUMNS[BEGIN[p] .. BEGIN[p + 1] - 1], a pair per
// pair of linked equations (parallel links share their elements).
struct LinkPattern {
  std::vector<std::int32_t> begin, columns;
};

// LINKS: the two equations (from 1) of each link, 0 for an end outside the
// network, whose link the pattern leaves out.
LinkPattern link_pattern(std::int32_t n, std::span<const std::int32_t> links) {
  const auto nn = static_cast<std::size_t>(n);
  const auto joins = [&](std::size_t k) { return links[k] > 0 && links[k + 1] > 0; };
  // Each link an element of its first end's row; the symmetric pattern
  // gives its second end's row the other.
  std::vector<std::int32_t> begin(nn + 1, 0);
  for (std::size_t k = 0; k + 1 < links.size(); k += 2)
    if (joins(k)) ++begin[static_cast<std::size_t>(links[k])];
  std::partial_sum(begin.begin(), begin.end(), begin.begin());
  std::vector<std::int32_t> columns(static_cast<std::size_t>(begin[nn])), fill(begin.begin(), begin.end() - 1);
  for (std::size_t k = 0; k + 1 < links.size(); k += 2)
    if (joins(k)) columns[static_cast<std::size_t>(fill[static_cast<std::size_t>(links[k] - 1)]++)] = links[k + 1] - 1;
  LinkPattern p;
  thermal::symmetric_pattern(begin, columns, false, p.begin, p.columns);
  return p;
}

// The sparse LU of one structure, over the words of its layout: the
// diagonals, then the pattern's elements row by row.
class SparsePressures {
 public:
  // ORDER: AMD's order of the layout's pattern.
  SparsePressures(const PressureLayout& layout, std::span<const std::int32_t> order)
      : diagonals_(layout.words() - layout.columns().size()), entries_(layout.columns().size()) {
    lu_.analyse(static_cast<std::int32_t>(diagonals_), layout.begin(), layout.columns(), order);
  }

  // Takes the system out of A, factorises it and solves for B in place;
  // returns the failing equation (from 1) or 0.
  std::int32_t solve(std::span<double> a, std::span<double> b) {
    for (std::size_t p = 0; p < diagonals_; ++p) {
      lu_.diagonal(static_cast<std::int32_t>(p)) = a[p];
      a[p] = 0.0;
    }
    for (std::size_t e = 0; e < entries_; ++e) {
      lu_.entry(e) = a[diagonals_ + e];
      a[diagonals_ + e] = 0.0;
    }
    const std::int32_t failed = lu_.factorise(kVanishingPivot);
    if (failed >= 0) return failed + 1;
    lu_.solve(b.first(diagonals_));
    return 0;
  }

 private:
  thermal::SparseLu lu_;
  std::size_t diagonals_, entries_;
};

// The structure the last choice was made for, the choice and, where the
// sparse LU takes it, its analysis: made again only when the structure (or
// the solver forced on it) changes, so that a solution factorises in the
// storage its first iteration sized.
struct Plan {
  std::int32_t n = -1;
  std::vector<std::int32_t> order, first, links;
  std::optional<PressureSolver> forced;
  PressureSolverChoice choice;
  PressureLayout layout;
  std::unique_ptr<SparsePressures> sparse;
};

thread_local Plan plan;
thread_local std::optional<PressureSolver> forced_solver;

// The cost of FHSFCT and both substitutions of FHSSUB on the symmetric
// profile of TABLE: their multiply-adds and the profile's words.
double profile_cost(const ProfileIndex& table, std::int32_t n) {
  double products = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t fi = ProfileIndex::at(table.first, i);
    // Row i's element (i, j) and column i's (j, i) each take the products
    // their first rows and columns share.
    for (std::int32_t j = fi; j < i; ++j) products += 2.0 * (j - std::max(fi, ProfileIndex::at(table.first, j)));
    products += 3.0 * (i - fi);
  }
  return products + kProfileWord * table.length();
}

// The sparse LU's cost (N equations): its words W and updates U, and the
// nodes.
double sparse_cost(std::int32_t n, double words, double updates) {
  return kSparseUpdate * updates + kSparseWord * words + kSparseNode * n;
}

// The sparse LU's cost in AMD's order as AMD predicts its factors (PATTERN
// without the diagonal). ORDER := that order, which the LU then takes;
// WORDS := the words of the factors.
double predicted_sparse_cost(std::int32_t n, const LinkPattern& pattern, std::vector<std::int32_t>& order,
                             std::size_t& words) {
  order.resize(static_cast<std::size_t>(n));
  double info[AMD_INFO];
  const int status = amd_order(n, pattern.begin.data(), pattern.columns.data(), order.data(), nullptr, info);
  if (status == AMD_OUT_OF_MEMORY) throw std::bad_alloc();
  if (status != AMD_OK) internal_stop("Hydraulic pressure system: AMD refused its pattern");
  words = static_cast<std::size_t>(n) + 2 * static_cast<std::size_t>(info[AMD_LNZ]);
  return sparse_cost(n, static_cast<double>(words), info[AMD_NMULTSUBS_LU]);
}

// The equation (from 1) of fluid node N, an end of a link: 0 for an end the
// loader left unresolved (an inactive link's pair (1, 0) or (-1, 0)).
std::int32_t end_equation(const ProfileIndex& table, std::int32_t node) {
  return node >= 1 && static_cast<std::size_t>(node) <= table.eq_of_node.size() ? ProfileIndex::at(table.eq_of_node, node)
                                                                                  : 0;
}

bool same_structure(const ProfileIndex& table, std::int32_t n) {
  if (plan.n != n || plan.forced != forced_solver) return false;
  const auto nn = static_cast<std::size_t>(n);
  if (!std::equal(plan.order.begin(), plan.order.end(), table.node_of_eq.begin(), table.node_of_eq.begin() + nn) ||
      !std::equal(plan.first.begin(), plan.first.end(), table.first.begin(), table.first.begin() + nn))
    return false;
  const std::int32_t nm = FLAGS(flagw::NM);
  if (plan.links.size() != 2 * static_cast<std::size_t>(std::max(nm, 0))) return false;
  for (std::int32_t l = 1; l <= nm; ++l) {
    const auto k = 2 * static_cast<std::size_t>(l - 1);
    if (plan.links[k] != end_equation(table, link_first(l)) || plan.links[k + 1] != end_equation(table, link_second(l)))
      return false;
  }
  return true;
}

const Plan& plan_for(const ProfileIndex& table, std::int32_t n) {
  if (same_structure(table, n)) return plan;
  const auto nn = static_cast<std::size_t>(std::max(n, 0));
  plan.n = -1;
  plan.sparse.reset();
  plan.order.assign(table.node_of_eq.begin(), table.node_of_eq.begin() + nn);
  plan.first.assign(table.first.begin(), table.first.begin() + nn);
  const std::int32_t nm = std::max<std::int32_t>(FLAGS(flagw::NM), 0);
  plan.links.resize(2 * static_cast<std::size_t>(nm));
  for (std::int32_t l = 1; l <= nm; ++l) {
    const auto k = 2 * static_cast<std::size_t>(l - 1);
    plan.links[k] = end_equation(table, link_first(l));
    plan.links[k + 1] = end_equation(table, link_second(l));
  }
  plan.forced = forced_solver;
  PressureSolverChoice& choice = plan.choice;
  choice = {};
  choice.profile_cost = profile_cost(table, n);
  plan.layout = PressureLayout::of_profile(table, n);
  allocate_or_stop([&] {
    LinkPattern pattern = link_pattern(n, plan.links);
    // Without fill the sparse LU would cost the matrix's own words and no
    // updates: where the profile costs no more, it is not ordered.
    const double least = sparse_cost(n, static_cast<double>(nn + pattern.columns.size()), 0.0);
    const double affordable = kSparseShare * choice.profile_cost;
    const bool order = forced_solver ? *forced_solver == PressureSolver::Sparse : least < affordable;
    if (!order || pattern.columns.empty()) return;
    std::vector<std::int32_t> amd;
    choice.sparse_cost = predicted_sparse_cost(n, pattern, amd, choice.sparse_words);
    if (!forced_solver && !(choice.sparse_cost < affordable)) return;
    plan.layout = PressureLayout::of_pattern(n, std::move(pattern.begin), std::move(pattern.columns));
    plan.sparse = std::make_unique<SparsePressures>(plan.layout, amd);
    choice.solver = PressureSolver::Sparse;
  });
  plan.n = n;
  return plan;
}

}  // namespace

PressureLayout PressureLayout::of_profile(const ProfileIndex& table, std::int32_t n) {
  PressureLayout l;
  const auto nn = static_cast<std::size_t>(std::max(n, 0));
  l.diagonals_ = nn;
  l.length_ = static_cast<std::size_t>(std::max(table.length(), 0));
  l.diag_.assign(table.diag.begin(), table.diag.begin() + static_cast<std::ptrdiff_t>(nn));
  l.first_.assign(table.first.begin(), table.first.begin() + static_cast<std::ptrdiff_t>(nn));
  return l;
}

PressureLayout PressureLayout::of_pattern(std::int32_t n, std::vector<std::int32_t> begin,
                                          std::vector<std::int32_t> columns) {
  PressureLayout l;
  l.sparse_ = true;
  l.diagonals_ = static_cast<std::size_t>(std::max(n, 0));
  l.begin_ = std::move(begin);
  l.columns_ = std::move(columns);
  return l;
}

std::size_t PressureLayout::find(std::int32_t i, std::int32_t j) const {
  const auto n = static_cast<std::int32_t>(diagonals_);
  if (i < 1 || j < 1 || i > n || j > n) return kNone;
  if (!sparse_) {
    if (std::min(i, j) < first_[static_cast<std::size_t>(std::max(i, j) - 1)]) return kNone;
    return profile_address(diag_, first_, i, j);
  }
  if (i == j) return static_cast<std::size_t>(i - 1);
  const auto b = columns_.begin() + begin_[static_cast<std::size_t>(i - 1)];
  const auto e = columns_.begin() + begin_[static_cast<std::size_t>(i)];
  const auto at = std::lower_bound(b, e, j - 1);
  if (at == e || *at != j - 1) return kNone;
  return diagonals_ + static_cast<std::size_t>(at - columns_.begin());
}

std::size_t PressureLayout::word(std::int32_t i, std::int32_t j) const {
  if (!sparse_) return profile_address(diag_, first_, i, j);
  const std::size_t w = find(i, j);
  if (w == kNone) internal_stop("Hydraulic pressure system: an element outside its pattern");
  return w;
}

PressureSolverChoice pressure_solver_choice(const ProfileIndex& TABLE, std::int32_t N) {
  return plan_for(TABLE, N).choice;
}

const PressureLayout& pressure_layout(const ProfileIndex& TABLE, std::int32_t N) { return plan_for(TABLE, N).layout; }

const PressureLayout& pressure_layout_in_use() { return plan.layout; }

void clear_pressure_system(std::span<double> A, const ProfileIndex& TABLE, std::int32_t N) {
  const std::size_t words = std::min(pressure_layout(TABLE, N).words(), A.size());
  std::fill_n(A.begin(), words, 0.0);
}

ForcedPressureSolver::ForcedPressureSolver(PressureSolver solver) : previous_(forced_solver) {
  forced_solver = solver;
}
ForcedPressureSolver::~ForcedPressureSolver() { forced_solver = previous_; }

bool solve_sparse(std::span<double> A, std::int32_t N, std::span<double> B, const ProfileIndex& TABLE,
                  std::int32_t& FAILED, std::string& NAME) {
  const Plan& p = plan_for(TABLE, N);
  if (p.choice.solver != PressureSolver::Sparse) return false;
  FAILED = p.sparse->solve(A, B);
  if (FAILED != 0) NAME = "FHSFCT";
  return true;
}

}  // namespace kalvir::fluidloop
