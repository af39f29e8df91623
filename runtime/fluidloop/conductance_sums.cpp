/*
 * Finds the smallest capacitance-to-conductance time constant over the thermal and fluid nodes,
 * solves the hydraulic network once and derives the Courant time limit from the resulting flows.
 * CSGHYD and FFCSGM both run limits_and_hydraulics. They differ in whether fluid nodes share the
 * thermal minimum and whether the hydraulic iterations are counted. SFGSM sums one fluid node's
 * conductances and SGCOUR scans the links; both read node and link state from the global arrays.
 * Work space comes from the real dynamic core: FHDYAR lays out the hydraulic blocks from a 1-based
 * word, and hydraulic_work turns those offsets into spans.
 */
#include "runtime/fluidloop/conductance_sums.h"

#include <algorithm>
#include <cmath>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/run_end.h"
#include "runtime/fluidloop/sparse_pressures.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/modeldata/fpcs.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/platform/magnitudes.h"
#include "runtime/thermal/network_sums.h"

namespace kalvir::fluidloop {

// The starts in BLOCKS are 1-based words of the real dynamic core, as FHDYAR lays them out. The
// spans are made here without a range check, so the blocks must already lie inside the core. The
// last member is left value-initialised.
HydraulicWork hydraulic_work(const HydraulicBlocks& blocks, std::int32_t nf, std::int32_t nm, std::int32_t length,
                             std::span<double> viscosity, std::span<double> density, std::span<double> volume_rate,
                             std::span<std::int32_t> codes, const ProfileIndex& table) {
  const auto block = [](std::int32_t start, std::int32_t words) {
    return std::span<double>(gar_dynamiccorereal.data() + (start - 1), static_cast<std::size_t>(words));
  };
  return {viscosity,
          density,
          volume_rate,
          block(blocks.matrix, length),
          block(blocks.pressure, nf),
          block(blocks.head, nm),
          block(blocks.conductance, nm),
          block(blocks.rhs, nf),
          codes,
          table,
          {}};
}

}  // namespace kalvir::fluidloop

namespace kalvir::fluidloop {
namespace {

// Turns a 1-based first word into a span and stops the run when any word would fall outside the
// real core. The 64-bit sum keeps first - 1 + words from overflowing.
std::span<double> real_words(std::int32_t first, std::int32_t words) {
  if (first < 1 || static_cast<std::int64_t>(first) - 1 + words > gar_dynamiccorereal.size())
    internal_stop("Fluid-loop work area outside the real dynamic core");
  return {gar_dynamiccorereal.data() + (first - 1), static_cast<std::size_t>(words)};
}

// The common part of CSGHYD and FFCSGM; COMBINED puts the fluid nodes'
// minimum into CSGMIN and counts the hydraulic iterations.
void limits_and_hydraulics(std::string_view presence, const ProfileIndex& table, std::span<std::int32_t> codes,
                           bool combined) {
  const std::int32_t nnode = FLAGS(flagw::NNODE), nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  {
    // Words taken through this mark belong to this scope. The 3*nf words are zeroed so the
    // hydraulic solve starts from blank volume rates, densities and viscosities.
    DynamicCoreMark mark;
    const std::int32_t first = mark.take_real(3 * nf);
    const std::span<double> work = real_words(first, 3 * nf);
    std::fill(work.begin(), work.end(), 0.0);
    const std::span<double> volume_rate = work.subspan(0, static_cast<std::size_t>(nf));
    const std::span<double> density = work.subspan(static_cast<std::size_t>(nf), static_cast<std::size_t>(nf));
    const std::span<double> viscosity = work.subspan(2 * static_cast<std::size_t>(nf), static_cast<std::size_t>(nf));

    // Both minima start at SRLMAX's value, so the first ratio found replaces it. FCSGMN is only
    // reset when fluid nodes keep a minimum of their own.
    GLOR.CSGMIN = SRLMAX();
    if (!combined) GLOR.FCSGMN = SRLMAX();
    for (std::int32_t i = 1; i <= nnode; ++i) {
      const double c = gar_thermalnodecapacitances(i);
      // Only nodes whose status letter is D and whose capacitance is not negligible count; the
      // negated test also skips a NaN capacitance.
      if (gar_thermalnodestatuses(i)[0] != 'D' || !(std::abs(c) > kTiny)) continue;
      double sg = 0.0, sgt = 0.0;
      SRGSUM(i, GLOR.STEFAN, gar_thermalnodetemps.span(), GLOR.TABS, sg, sgt);
      // A node with a negligible conductance sum has no finite time constant and is passed over.
      if (std::abs(sg) > kTiny && c / sg < GLOR.CSGMIN) {
        GLOR.CSGMIN = c / sg;
        GLOI.NCSGMN = i;
      }
    }
    const bool fluid = presence.size() >= 2 && presence[1] == 'Y';
    // Fluid nodes without links: no hydraulics and no Courant limit.
    if (fluid && nm < 1) return;
    // Nodes with status H are skipped. The time constant is cp times the node's mass at its own
    // density, over the conductance sum. The node recorded is internal_index(n), not n.
    for (std::int32_t n = 1; fluid && n <= nf; ++n) {
      if (gar_fluidnodestatuses(n)[0] == 'H') continue;
      double sg = 0.0, sgt = 0.0;
      SFGSM(n, sg, sgt);
      if (!(std::abs(sg) > kTiny)) continue;
      const double p = gar_fluidnodepressures(n), t = gar_fluidnodetemps(n), x = gar_fluidnodevapourqualities(n);
      const std::int32_t slot = fluid_slot(n), node = internal_index(n);
      const double tau = XCP(p, t, x, slot, node) * node_mass(n, XRHO(p, t, x, slot, node)) / sg;
      // In the combined case fluid and thermal nodes compete for one minimum and one node number.
      double& least = combined ? GLOR.CSGMIN : GLOR.FCSGMN;
      std::int32_t& at = combined ? GLOI.NCSGMN : GLOI.FNCSGM;
      if (tau < least) {
        least = tau;
        at = node;
      }
    }

    if (fluid) {
      DynamicCoreMark hydraulic_mark;
      const std::int32_t length = table.length();
      HydraulicBlocks blocks;
      // FHDYAR lays the hydraulic blocks out from NEXTREAL and advances the copy. Writing the copy
      // back makes later takes from the real core start after the blocks.
      std::int32_t next = FLAGS(flagw::NEXTREAL);
      FHDYAR(nm, nf, length, next, blocks);
      FLAGS(flagw::NEXTREAL) = next;
      const HydraulicWork w =
          hydraulic_work(blocks, nf, nm, length, viscosity, density, volume_rate, codes, table);
      // The pressure matrix is cleared before FLHYSL solves the flows once; require_links_started
      // then runs on the result.
      clear_pressure_system(w.matrix, table, nf);
      std::int32_t converged = 0, iterations = 0, status = 0;
      FLHYSL(w, 0, converged, iterations, status);
      require_links_started(w);
      if (combined) GLOI.SUMFLL += iterations;
      // SGCOUR only ever lowers DTCOUR, so DTCOUR is reset first.
      GLOR.DTCOUR = SRLMAX();
      SGCOUR(nm, GLOR.DTCOUR);
    }
  }
  // This runs after the work-space scope has ended. Flows whose magnitude is at or under MINFLO
  // become exactly zero. The early return above skips it, but with nm < 1 there are no links to
  // zero.
  for (std::int32_t l = 1; l <= nm; ++l)
    if (std::abs(gar_massflowlinkflowrates(l)) <= GLOR.MINFLO) gar_massflowlinkflowrates(l) = 0.0;
}

}  // namespace
}  // namespace kalvir::fluidloop

// Sums the conductances into fluid node N as SUMG, and each conductance times its far end's
// absolute temperature as SUMGT. A positive mass source counts as a conductance cp*ms to the
// source temperature, with cp taken at the mean of the source and node temperatures. A zero or
// negative source adds nothing.
void SFGSM(std::int32_t N, double& SUMG, double& SUMGT) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  SUMG = 0.0;
  SUMGT = 0.0;
  const double tabs = GLOR.TABS, stefan = GLOR.STEFAN;
  const double tn = gar_fluidnodetemps(N), tna = tn + tabs;
  const double ms = gar_fluidnodemassflowsources(N);
  if (ms > 0.0) {
    const double ts = gar_fluidnodemasssourcetemps(N);
    const double cp =
        XCP(gar_fluidnodepressures(N), (ts + tn) / 2.0, gar_fluidnodevapourqualities(N), fluid_slot(N), internal_index(N));
    SUMG += cp * ms;
    SUMGT = cp * ms * (ts + tabs);
  }
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  std::int32_t kind = 0, pos = 0, k = 0, j = 0;
  for (;;) {
    // Each call of SFUNPK yields N's next connection through kind, pos, k and j; a kind above 4
    // ends the list.
    SFUNPK(0, N, gar_thermalnodestatuses, gar_pcsfluid.span(), gar_pcsptrsfluid.span(), kind, pos, k, j);
    if (kind > 4) break;
    double g = 0.0, tj = 0.0;
    // Kind 1 is a link to fluid node j. It counts only while the link is active and carries flow
    // into N.
    if (kind == 1) {
      tj = gar_fluidnodetemps(j) + tabs;
      if (link_active(k) && flows_into(k, N)) g = gar_massflowlinkconds(k);
    } else {
      // For the other kinds, a j up to NNODE is a thermal node and a larger j is fluid node j -
      // NNODE. Only conductors whose activity letter is A give a nonzero g; an inactive one adds
      // zero to both sums.
      tj = (j <= nnode ? gar_thermalnodetemps(j) : gar_fluidnodetemps(j - nnode)) + tabs;
      if (kind == 2 && gar_linearcondacts(k)[0] == 'A') g = gar_linearconds(k);
      if (kind == 4 && k >= 1 && gar_fluidiccondacts(k)[0] == 'A') g = gar_fluidicconds(k);
      // Radiation is linearised so that g*(Tn - Tj) equals R*sigma*(Tn^4 - Tj^4). With Tn = 300 K
      // and Tj = 200 K the factor (Tn^2 + Tj^2)(Tn + Tj) is 130000 * 500 = 6.5e7.
      if (kind == 3 && gar_radiativecondacts(k)[0] == 'A')
        g = gar_radiativeconds(k) * stefan * (tna * tna + tj * tj) * (tna + tj);
    }
    SUMG += g;
    SUMGT += g * tj;
  }
}

// Lays out, from word NEXTFREE, the matrix (LENGTH words), pressures (NF), heads (NM),
// conductances (NM) and right-hand sides (NF), then moves NEXTFREE past them. Example with
// NEXTFREE 100, LENGTH 20, NF 5 and NM 3: matrix 100, pressure 120, head 125, conductance 128, rhs
// 131, NEXTFREE 136. area marks the start of the whole layout.
void FHDYAR(std::int32_t NM, std::int32_t NF, std::int32_t LENGTH, std::int32_t& NEXTFREE,
            kalvir::fluidloop::HydraulicBlocks& BLOCKS) {
  const std::int64_t words = static_cast<std::int64_t>(LENGTH) + 2LL * NF + 2LL * NM;
  if (NEXTFREE < 1 || NEXTFREE - 1 + words > gar_dynamiccorereal.size())
    internal_stop("FHDYAR: hydraulic work space outside the real dynamic core");
  BLOCKS.area = NEXTFREE;
  BLOCKS.matrix = NEXTFREE;
  BLOCKS.pressure = BLOCKS.matrix + LENGTH;
  BLOCKS.head = BLOCKS.pressure + NF;
  BLOCKS.conductance = BLOCKS.head + NM;
  BLOCKS.rhs = BLOCKS.conductance + NM;
  NEXTFREE = BLOCKS.rhs + NF;
}

// Lowers DTCOUR to the least transit time over the active links that carry flow. That time is the
// two nodes' mean length, times their mean density, times the smaller flow area, divided by |m|.
// Example with lengths 1 and 3 m, densities 900 and 1100, area 0.01 m^2 and 2 kg/s: 2 * 1000 *
// 0.01 / 2 = 10 s.
void SGCOUR(std::int32_t NM, double& DTCOUR) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const auto rho = [](std::int32_t n) {
    return XRHO(gar_fluidnodepressures(n), gar_fluidnodetemps(n), gar_fluidnodevapourqualities(n), fluid_slot(n),
                internal_index(n));
  };
  for (std::int32_t l = 1; l <= NM; ++l) {
    // An inactive link carries no fluid, so its old flow limits nothing.
    if (!link_active(l)) continue;
    const double m = gar_massflowlinkflowrates(l);
    // Near-zero flows would give a huge time and are skipped; the negated test also skips NaN.
    if (!(std::abs(m) >= kTiny)) continue;
    const std::int32_t a = link_first(l), b = link_second(l);
    const double area = std::min(gar_fluidnodeflowareas(a), gar_fluidnodeflowareas(b));
    const double t = ((gar_fluidnodelengths(a) + gar_fluidnodelengths(b)) / 2.0) * ((rho(a) + rho(b)) / 2.0) * area /
                     std::abs(m);
    if (t < DTCOUR) DTCOUR = t;
  }
}

// Keeps the fluid nodes' minimum apart in FCSGMN/FNCSGM and does not add the hydraulic iterations
// to SUMFLL.
void CSGHYD(std::string_view PRESENCE, const kalvir::fluidloop::ProfileIndex& TABLE, std::span<std::int32_t> CODES) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  limits_and_hydraulics(PRESENCE, TABLE, CODES, false);
}

// Puts fluid and thermal nodes into one minimum, CSGMIN/NCSGMN, and adds the hydraulic iterations
// to SUMFLL.
void FFCSGM(std::string_view PRESENCE, const kalvir::fluidloop::ProfileIndex& TABLE, std::span<std::int32_t> CODES) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  limits_and_hydraulics(PRESENCE, TABLE, CODES, true);
}
