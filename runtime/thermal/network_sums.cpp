/*
 * Builds the 0/1 flags for conductors and nodes from their status letters, walks each node's
 * connection lists to form conductance sums, and finds the stability limit C/G. There are two list
 * forms. SUNPAK, SRGSUM and SDGSUM walk the packed list (gar_pcsthermalold) and test the letters
 * directly. S4GSUM and S1GSUM walk record-form runs (gar_pcsthermal) and need the flags that
 * SLOGST2 filled. The stability walk run at the start also checks each diffusion node's sum
 * through require_positive_net_conductance. That check, like runaway_stop, ends in
 * fatal_node_message.
 */
#include "runtime/thermal/network_sums.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/modeldata/packed_walk.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/platform/fixed_string.h"

namespace kalvir::thermal {

void fatal_node_message(std::string_view text, std::int32_t node, std::string_view routine, std::int32_t code) {
  // Room behind the text for the node's number and its submodel's path.
  std::string buffer(std::max<std::size_t>(text.size() + 320, 160), ' ');
  // Only the text is copied, so the blank tail stays free for MESBLD to write the node's identity
  // into; trim_right then drops whatever blanks are left over.
  text.copy(buffer.data(), text.size());
  MESBLD(node, buffer);
  SETERX(trim_right(buffer), 4, code, routine);
  // SETERX does not return for severity 4.
  internal_stop(routine);
}

// The order of the tests matters. A NaN sum fails both `>=` tests and also the zero test, so it
// always reaches the message.
void require_positive_net_conductance(std::string_view routine, std::int32_t node, double sum) {
  if (gar_thermalnodestatuses(node)[0] != 'D') return;
  if (sum >= kalvir::kTiny) return;
  // A sum below kTiny in magnitude counts as zero and is printed as 0. For example, with sum
  // 1.0E-40 and no capacitance the message reads "Sum ...: 0, and no capacitance@".
  const bool zero = std::abs(sum) < kalvir::kTiny;
  if (zero && std::abs(gar_thermalnodecapacitances(node)) >= kalvir::kTiny) return;
  std::array<char, 32> value{};
  std::snprintf(value.data(), value.size(), "%.6G", zero ? 0.0 : sum);
  std::string text(routine);
  text += ": Net conductance is not positive@Sum of the conductances to its neighbours: ";
  text += value.data();
  text += zero ? ", and no capacitance@" : "@";
  fatal_node_message(text, node, routine, 10);
}

void runaway_stop(std::string_view above_text, double t, std::int32_t node, std::string_view routine,
                  std::int32_t code) {
  // Only a true overshoot above 1.0E10 keeps the caller's text. If "Temperature" is not in the
  // text, find returns npos and substr keeps the whole text.
  if (t > kRunaway) fatal_node_message(above_text, node, routine, code);
  std::string text(above_text.substr(0, above_text.find("Temperature")));
  std::array<char, 32> value{};
  // A NaN is written out in words, so the message never shows a number that was not there.
  if (std::isnan(t))
    std::snprintf(value.data(), value.size(), "not a number");
  else
    std::snprintf(value.data(), value.size(), "%.6G", t);
  text += "Temperature out of range: ";
  text += value.data();
  text += "@";
  fatal_node_message(text, node, routine, code);
}

namespace {

// Only the first character of letter k is compared.
bool is_letter(const gar::C1& letters, std::int64_t k, char c) noexcept { return letters(k)[0] == c; }

// h x (Ti - Tj) = STEFAN x GR x (Ti^4 - Tj^4), with absolute temperatures.
inline double radiative_conductance(double stefan, double gr, double ti, double tj) noexcept {
  // Uses Ti^4 - Tj^4 = (Ti^2 + Tj^2)(Ti + Tj)(Ti - Tj). For example, Ti 300 and Tj 200 give 130000
  // x 500 = 6.5E7, which is then scaled by STEFAN x GR.
  return stefan * gr * (ti * ti + tj * tj) * (ti + tj);
}

// The record-form run of one kind of node i: first word and number of pairs.
struct Run {
  std::int32_t start;
  std::int32_t count;
};
// Pointer rows 2 kind - 1 and 2 kind hold the run's 1-based start word and its pair count. Kind 3,
// for example, reads rows 5 and 6.
inline Run record_run(std::int32_t i, int kind) noexcept {
  return {gar_pcsptrsthermal(2 * kind - 1, i), gar_pcsptrsthermal(2 * kind, i)};
}

// Calls f(conductor, temperature of the other end as T holds it) for each
// entry of node i's record-form run of one kind whose other end is in the
// network.
template <class F>
inline void for_each_in_network(const NetworkFlags& flags, std::int32_t i, int kind, std::span<const double> T,
                                std::int32_t nnode, F f) {
  const std::int32_t* pcs = gar_pcsthermal.data();
  const Run run = record_run(i, kind);
  // Pair e takes two words: the other node at 0-based start - 1 + 2e, then the conductor number.
  for (std::int32_t e = 0; e < run.count; ++e) {
    const std::int32_t j = pcs[run.start - 1 + 2 * e];
    const std::int32_t k = pcs[run.start + 2 * e];
    if (neighbour_in_network(flags, j, nnode)) f(k, neighbour_temperature(T, j, nnode));
  }
}

}  // namespace
}  // namespace kalvir::thermal

void SLOGST2(std::int32_t NGF, std::int32_t NGL, std::int32_t NGR, std::int32_t NNODE,
             const kalvir::gar::C1& GFACTS, const kalvir::gar::C1& GLACTS, const kalvir::gar::C1& GRACTS,
             const kalvir::gar::C1& STATUSES, std::span<std::int32_t> DIFFUSION,
             std::span<std::int32_t> GFACTIVE, std::span<std::int32_t> GLACTIVE, std::span<std::int32_t> GRACTIVE,
             std::span<std::int32_t> INNETWORK) {
  using namespace kalvir::thermal;
  // A letter 'A' stores 1; any other letter stores 0.
  for (std::int32_t k = 1; k <= NGF; ++k) GFACTIVE[static_cast<std::size_t>(k - 1)] = is_letter(GFACTS, k, 'A');
  for (std::int32_t k = 1; k <= NGL; ++k) GLACTIVE[static_cast<std::size_t>(k - 1)] = is_letter(GLACTS, k, 'A');
  for (std::int32_t k = 1; k <= NGR; ++k) GRACTIVE[static_cast<std::size_t>(k - 1)] = is_letter(GRACTS, k, 'A');
  for (std::int32_t i = 1; i <= NNODE; ++i) {
    const char s = STATUSES(i)[0];
    // An empty DIFFUSION span leaves the diffusion flags unset, while the network flags are always
    // filled.
    if (!DIFFUSION.empty()) DIFFUSION[static_cast<std::size_t>(i - 1)] = s == 'D';
    INNETWORK[static_cast<std::size_t>(i - 1)] = s == 'D' || s == 'B';
  }
}

namespace kalvir::thermal {
namespace {

// SUNPAK's rule for INCLUDE 0: a thermal neighbour of status X (out of the
// network) or C (a tied node) is passed over.
struct OutOfSums {
  const kalvir::gar::C1& statuses;
  bool operator()(std::int32_t, std::int32_t w) const {
    // An index beyond the thermal statuses is a fluid node (NNODE + k), which is never passed
    // over.
    if (w > statuses.size()) return false;
    const char st = statuses(w)[0];
    return st == 'X' || st == 'C';
  }
};

}  // namespace
}  // namespace kalvir::thermal

void SUNPAK(std::int32_t INCLUDE, std::int32_t NODE, const kalvir::gar::C1& STATUSES,
            std::span<const std::int32_t> PACKED, std::span<const std::int32_t> STARTS, std::int32_t& KIND,
            std::int32_t& POS, std::int32_t& COND, std::int32_t& OTHER) {
  using namespace kalvir::thermal;
  // Unlike the loader's readers, the walk's end leaves COND 0 and OTHER as it was.
  const std::int32_t other = OTHER;
  // Entries are dropped only when INCLUDE is 0; any other INCLUDE keeps every neighbour.
  kalvir::unpack_step("SUNPAK", 3, NODE, PACKED, STARTS, KIND, POS, COND, OTHER, [&](std::int32_t k, std::int32_t w) {
    return INCLUDE == 0 && OutOfSums{STATUSES}(k, w);
  });
  if (POS == 0) {
    COND = 0;
    OTHER = other;
  }
}

void SRGSUM(std::int32_t NODE, double STEFAN, std::span<const double> T, double TABS, double& SUMG, double& SUMGT) {
  using namespace kalvir::thermal;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  // Ti is absolute for the radiative term, while each neighbour's tj stays relative. Radiation
  // gets tj + TABS, and sumgt uses tj as given.
  const double ti = T[static_cast<std::size_t>(NODE - 1)] + TABS;
  // The walk of SUNPAK with INCLUDE 0, in one loop.
  double sumg = 0.0, sumgt = 0.0;
  kalvir::for_each_packed_entry("SUNPAK", 3, NODE, gar_pcsthermalold.span(), gar_pcsptrsthermalold.span(),
                                OutOfSums{gar_thermalnodestatuses}, [&](int kind, std::int32_t other, std::int32_t cond) {
    const double tj = neighbour_temperature(T, other, nnode);
    double g = 0.0;
    switch (kind) {
      case kLinearConductors:
        if (is_letter(gar_linearcondacts, cond, 'A')) g = gar_linearconds(cond);
        break;
      case kRadiativeConductors:
        if (is_letter(gar_radiativecondacts, cond, 'A'))
          g = radiative_conductance(STEFAN, gar_radiativeconds(cond), ti, tj + TABS);
        break;
      default:
        // A fluidic entry whose conductor number is not positive adds nothing.
        if (cond > 0 && is_letter(gar_fluidiccondacts, cond, 'A')) g = gar_fluidicconds(cond);
        break;
    }
    sumg += g;
    sumgt += g * tj;
  });
  SUMG = sumg;
  SUMGT = sumgt;
}

// The g x Tj sum is formed and then discarded.
void SDGSUM(std::int32_t NODE, double STEFAN, std::span<const double> T, double TABS, double& SUMG) {
  double sumgt = 0.0;
  SRGSUM(NODE, STEFAN, T, TABS, SUMG, sumgt);
}

namespace kalvir::thermal {
namespace {

// S5CSGM's walk. With EVERY_SUM, the conductance sum of every diffusion node
// is taken, with capacitance or without, and handed to on_sum(node, sum)
// before the stability figure uses it.
template <class OnSum>
void stability_limit(std::span<const double> C, std::int32_t NNODE, const kalvir::gar::C1& STATUSES, double& CSGMIN,
                     std::int32_t& NCSGMN, double STEFAN, std::span<const double> T, double TABS, bool every_sum,
                     OnSum on_sum) {
  // If no node qualifies, CSGMIN stays at 1.0E38 and NCSGMN keeps its previous value.
  CSGMIN = kHuge;
  kalvir::LoopGuard guard("S5CSGM");
  for (std::int32_t i = 1; i <= NNODE; ++i) {
    guard.tick();
    if (STATUSES(i)[0] != 'D') continue;
    const double c = C[static_cast<std::size_t>(i - 1)];
    const bool capacitance = std::abs(c) >= kalvir::kTiny;
    // Nodes without capacitance need no sum for the limit, so they are walked only when every_sum
    // is set.
    if (!capacitance && !every_sum) continue;
    double g = 0.0;
    SDGSUM(i, STEFAN, T, TABS, g);
    // on_sum sees every walked sum before the filter below. This lets zero, negative and NaN sums
    // be checked.
    on_sum(i, g);
    // Because the test is written with `!`, a NaN sum is passed over as well, so r is never formed
    // from a NaN g.
    if (!capacitance || !(std::abs(g) >= kalvir::kTiny)) continue;
    const double r = c / g;
    // The strict `<` keeps the first node on a tie.
    if (r < CSGMIN) {
      CSGMIN = r;
      NCSGMN = i;
    }
  }
}

}  // namespace
}  // namespace kalvir::thermal

void S5CSGM(std::span<const double> C, std::int32_t NNODE, const kalvir::gar::C1& STATUSES, double& CSGMIN,
            std::int32_t& NCSGMN, double STEFAN, std::span<const double> T, double TABS) {
  using namespace kalvir::thermal;
  // With every_sum false and a callback that does nothing, only the limit itself is formed.
  stability_limit(C, NNODE, STATUSES, CSGMIN, NCSGMN, STEFAN, T, TABS, false, [](std::int32_t, double) {});
}

void kalvir::thermal::start_stability_limit(std::string_view routine) {
  // Writes GLOR.CSGMIN and GLOI.NCSGMN at the stored temperatures. Any diffusion node whose sum
  // fails require_positive_net_conductance ends the run here.
  stability_limit(gar_thermalnodecapacitances.span(), FLAGS(flagw::NNODE), gar_thermalnodestatuses, GLOR.CSGMIN,
                  GLOI.NCSGMN, GLOR.STEFAN, gar_thermalnodetemps.span(), GLOR.TABS, true,
                  [routine](std::int32_t i, double sum) { require_positive_net_conductance(routine, i, sum); });
}

void S4GSUM(const kalvir::thermal::NetworkFlags& FLAGSET, std::int32_t I, double STEFAN, std::span<const double> T,
            double TABS, double& SG, double& SGT) {
  using namespace kalvir::thermal;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const double ti = T[static_cast<std::size_t>(I - 1)] + TABS;
  SG = 0.0;
  SGT = 0.0;
  // Each kind's walk adds g to SG and g x tj, with tj relative, to SGT. The order is radiative,
  // then linear, then fluidic.
  auto walk = [&](int kind, auto&& conductance) {
    for_each_in_network(FLAGSET, I, kind, T, nnode, [&](std::int32_t k, double tj) {
      const double g = conductance(k, tj);
      SG += g;
      SGT += g * tj;
    });
  };
  walk(kRadiativeConductors, [&](std::int32_t k, double tj) {
    // An inactive conductor still passes through the walk but contributes 0.
    return FLAGSET.gr_active[static_cast<std::size_t>(k - 1)] != 0
               ? radiative_conductance(STEFAN, gar_radiativeconds(k), ti, tj + TABS)
               : 0.0;
  });
  walk(kLinearConductors, [&](std::int32_t k, double) {
    return FLAGSET.gl_active[static_cast<std::size_t>(k - 1)] != 0 ? gar_linearconds(k) : 0.0;
  });
  walk(kFluidicConductors, [&](std::int32_t k, double) {
    // k > 0 is tested first, so gf_active is never indexed with a non-positive conductor number.
    return k > 0 && FLAGSET.gf_active[static_cast<std::size_t>(k - 1)] != 0 ? gar_fluidicconds(k) : 0.0;
  });
}

void S1GSUM(const kalvir::thermal::NetworkFlags& FLAGSET, std::int32_t I, double STEFAN, std::span<const double> T,
            double TABS, double& GLF, double& GLFT, double& GR, double& GRT4) {
  using namespace kalvir::thermal;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  GLF = GLFT = GR = GRT4 = 0.0;
  auto walk = [&](int kind, auto&& add) {
    // S1GSUM gives every add callback the neighbour's absolute temperature, unlike S4GSUM.
    for_each_in_network(FLAGSET, I, kind, T, nnode, [&](std::int32_t k, double tj) { add(k, tj + TABS); });
  };
  walk(kRadiativeConductors, [&](std::int32_t k, double tj) {
    if (FLAGSET.gr_active[static_cast<std::size_t>(k - 1)] == 0) return;
    const double g = gar_radiativeconds(k);
    GR += g;
    // The fourth power is formed as a product of two squares.
    GRT4 += g * (tj * tj) * (tj * tj);
  });
  auto conductive = [&](double g, double tj) {
    GLF += g;
    GLFT += g * tj;
  };
  walk(kLinearConductors, [&](std::int32_t k, double tj) {
    if (FLAGSET.gl_active[static_cast<std::size_t>(k - 1)] != 0) conductive(gar_linearconds(k), tj);
  });
  walk(kFluidicConductors, [&](std::int32_t k, double tj) {
    if (k > 0 && FLAGSET.gf_active[static_cast<std::size_t>(k - 1)] != 0) conductive(gar_fluidicconds(k), tj);
  });
  // STEFAN is applied once to both radiative sums instead of to each conductor.
  GR *= STEFAN;
  GRT4 *= STEFAN;
}
