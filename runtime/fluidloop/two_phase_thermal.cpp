/*
 * Advances the thermal network over one step, writing the model's node temperatures in place.
 * TSTAB2 first moves the capacitive diffusion nodes explicitly from W.saved and balances the
 * zero-capacity ones. FWBKT3 then sweeps every diffusion node through FBTCL3, each node seeing the
 * values its neighbours already took in that sweep, until the largest correction is within RELXCA
 * or NLOOPT sweeps are done. SNGSUM reads radiation powers from W.t3 and W.t4 rather than from
 * temperatures, so these caches must be refreshed after every temperature write.
 */
#include "runtime/fluidloop/two_phase_thermal.h"

#include <algorithm>
#include <cmath>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/model_blocks.h"
#include "runtime/fluidloop/fluid_frame.h"
#include "runtime/fluidloop/step_kernels.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/platform/magnitudes.h"

namespace kalvir::fluidloop {
namespace {

// Callers refresh after writing a temperature; a stale cache would feed old radiation into the
// next node's sums.
void refresh_node_radiation_powers(const ThermalWork& w, std::int32_t i) {
  const double n = gar_thermalnodetemps(i) + GLOR.TABS;
  w.t3[ix(i)] = n * n * n;
  w.t4[ix(i)] = n * n * n * n;
}

}  // namespace
}  // namespace kalvir::fluidloop

namespace kalvir::fluidloop {

double heat_load(std::int32_t i) {
  return gar_thermalnodeheatsourcesalbedo(i) + gar_thermalnodeheatsourcesplanet(i) +
         gar_thermalnodeheatsourcesinternal(i) + gar_thermalnodeheatsourcesother(i) +
         gar_thermalnodeheatsourcessolar(i);
}

}  // namespace kalvir::fluidloop

void SLOGST(const kalvir::fluidloop::ThermalWork& W) {
  SLOGST2(FLAGS(flagw::NGF), FLAGS(flagw::NGL), FLAGS(flagw::NGR), FLAGS(flagw::NNODE), gar_fluidiccondacts,
          gar_linearcondacts, gar_radiativecondacts, gar_thermalnodestatuses, {}, W.gf_active, W.gl_active,
          W.gr_active, W.in_network);
}

void SNGSUM(std::int32_t I, const kalvir::fluidloop::ThermalWork& W, std::span<const double> T,
            std::span<const double> TF, kalvir::fluidloop::NodeSums& S) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  S = {};
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const double tabs = GLOR.TABS;
  const std::int32_t* pcs = gar_pcsthermal.data();
  // Record form: linear, radiative and fluidic runs of [other node, conductor].
  for (int kind = 1; kind <= 3; ++kind) {
    // start is 1-based and each record takes two entries: with start 5, record e = 1 reads the
    // other node from pcs[6] and the conductor from pcs[7]. Numbers above NNODE are fluid nodes,
    // so with NNODE 10, j = 13 is fluid node 3, read from TF[2].
    const std::int32_t start = gar_pcsptrsthermal(2 * kind - 1, I), count = gar_pcsptrsthermal(2 * kind, I);
    for (std::int32_t e = 0; e < count; ++e) {
      const std::int32_t j = pcs[start - 1 + 2 * e], k = pcs[start + 2 * e];
      const bool fluid = j > nnode;
      if (!fluid && W.in_network[ix(j)] == 0) continue;
      const double tj = (fluid ? TF[ix(j - nnode)] : T[ix(j)]) + tabs;
      if (kind == 2) {
        if (W.gr_active[ix(k)] == 0) continue;
        const double g = gar_radiativeconds(k);
        S.s5 += g;
        // A thermal neighbour's fourth power comes from W.t4, not from T, so the state of that
        // cache decides which temperatures radiate.
        S.s6 += g * (fluid ? tj * tj * tj * tj : W.t4[ix(j)]);
        continue;
      }
      double g = 0.0;
      if (kind == 1) {
        if (W.gl_active[ix(k)] == 0) continue;
        g = gar_linearconds(k);
      } else {
        if (k <= 0 || W.gf_active[ix(k)] == 0) continue;
        g = gar_fluidicconds(k);
      }
      (fluid ? S.s1 : S.s3) += g;
      (fluid ? S.s2 : S.s4) += g * tj;
    }
  }
  S.s5 *= GLOR.STEFAN;
  S.s6 *= GLOR.STEFAN;
}

// Three passes: explicit Euler from start-of-step values for the capacitive diffusion nodes,
// storing their net flow F0 for FBTCL3's time-centred average; a refresh of their powers; then a
// balance of the zero-capacity diffusion nodes against the predicted neighbours.
void TSTAB2(double DT, const kalvir::fluidloop::ThermalWork& W, std::span<const double> TF) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const double tabs = GLOR.TABS;
  GLOR.CSGMIN = SRLMAX();
  const std::span<const double> saved = W.saved;
  const auto diffusion = [](std::int32_t i) { return gar_thermalnodestatuses(i)[0] == 'D'; };
  NodeSums s;
  for (std::int32_t i = 1; i <= nnode; ++i) {
    const double c = gar_thermalnodecapacitances(i);
    if (!diffusion(i) || std::abs(c) < kTiny) continue;
    SNGSUM(i, W, saved, TF, s);
    const double ts = saved[ix(i)];
    const double f0 = s.s4 + s.s2 + s.s6 - (ts + tabs) * (s.s1 + s.s3) - s.s5 * W.t4[ix(i)];
    W.start_flow[ix(i)] = f0;
    gar_thermalnodetemps(i) = ts + DT * (f0 + heat_load(i)) / c;
    // Radiation counts by its linearised conductance 4 s5 n^3; C = 100 with G = 0.5 gives 200,
    // which replaces CSGMIN if smaller.
    const double g = s.s1 + s.s3 + 4.0 * s.s5 * W.t3[ix(i)];
    if (std::abs(g) >= kTiny && c / g < GLOR.CSGMIN) {
      GLOR.CSGMIN = c / g;
      GLOI.NCSGMN = i;
    }
  }
  // Refreshing only after all capacitive nodes moved keeps every neighbour T4 of the first pass at
  // the step's start.
  for (std::int32_t i = 1; i <= nnode; ++i)
    if (diffusion(i) && std::abs(gar_thermalnodecapacitances(i)) >= kTiny) refresh_node_radiation_powers(W, i);
  const std::span<const double> current(gar_thermalnodetemps.data(), static_cast<std::size_t>(nnode));
  for (std::int32_t i = 1; i <= nnode; ++i) {
    if (!diffusion(i) || std::abs(gar_thermalnodecapacitances(i)) >= kTiny) continue;
    SNGSUM(i, W, current, TF, s);
    const double q = heat_load(i), g = s.s1 + s.s3;
    double& t = gar_thermalnodetemps(i);
    const double n = t + tabs, t3 = W.t3[ix(i)];
    if (std::abs(g) >= kTiny) {
      if (std::abs(s.s5) < kTiny) {
        t = (q + s.s4 + s.s2) / g - tabs;
      } else {
        W.start_flow[ix(i)] = s.s2 + s.s4 + s.s6 - (saved[ix(i)] + tabs) * g - s.s5 * W.t4[ix(i)];
        // One Newton step on q + s2 + s4 + s6 - G n - s5 n^4 = 0, whose slope is G + 4 s5 n^3; n
        // s5 t3 stands for s5 n^4.
        t += (q + s.s2 + s.s4 + s.s6 - n * (g + s.s5 * t3)) / (g + 4.0 * s.s5 * t3);
      }
    } else if (std::abs(s.s5) >= kTiny) {
      t = std::pow((q + s.s6) / s.s5, 0.25) - tabs;
    } else if (std::abs(q) > kTiny) {
      t += 1.0e20;
    }
    refresh_node_radiation_powers(W, i);
  }
}

// Takes a Newton correction r and applies DAMPT times it. With capacity the residual is q + (F(n)
// + F0)/2 + C/DT (Ts + TABS - n), where F(n) = s2 + s4 + s6 - G n - s5 n^4; without capacity it is
// the steady balance.
void FBTCL3(std::int32_t I, double DT, const kalvir::fluidloop::ThermalWork& W, const kalvir::fluidloop::NodeSums& S,
            std::int32_t COUPLING) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::size_t k = ix(I);
  double& t = gar_thermalnodetemps(I);
  const double n = t + GLOR.TABS, kr = S.s5 * W.t3[k], c = gar_thermalnodecapacitances(I), q = heat_load(I);
  double o = 0.0;
  // The change of the fluid-side flow s1 n - s2 since the previous sweep, over the node's own
  // change, adds a slope term for the fluid's response; it is clamped to zero or above.
  if (COUPLING == 1 && std::abs(t - W.prev_t[k]) >= kTiny) {
    o = ((S.s1 - W.prev_s1[k]) * n - (S.s2 - W.prev_s2[k])) / (t - W.prev_t[k]);
    if (!(o >= 0.0)) o = 0.0;  // negative or not a number
  }
  double r = 0.0;
  const double g = S.s1 + S.s3;
  if (std::abs(c) >= kTiny) {
    const double cd = c / DT;
    // With C = 100, DT = 10, G = 2, no radiation or coupling, q = 0, n = Ts + TABS = 300 and s2 +
    // s4 = 640 (so F0 = 40): r = (340 + 3000 - 3300) / 11, about 3.64.
    r = (q + 0.5 * (S.s4 + S.s2 + S.s6 + W.start_flow[k]) + cd * (W.saved[k] + GLOR.TABS) -
         n * (0.5 * (g + kr) + cd)) /
        (2.0 * kr + cd + 0.5 * (g + o));
  } else if (std::abs(g) >= kTiny) {
    r = std::abs(S.s5) < kTiny ? (q + S.s4 + S.s2 - n * g) / (o + g)
                               : (q + S.s4 + S.s2 + S.s6 - n * (g + kr)) / (o + g + 4.0 * kr);
  } else if (std::abs(S.s5) >= kTiny) {
    r = std::pow((q + S.s6) / S.s5, 0.25) - n;
  } else if (std::abs(q) > kTiny) {
    r = 1.0e20;
  }
  if (std::abs(r) > GLOR.RELXCC) {
    GLOR.RELXCC = std::abs(r);
    GLOI.NRLXCC = I;
  }
  const double next = t + GLOR.DAMPT * r;
  if (thermal::runaway(next)) thermal::fatal_node_message("FGENFI: Temperature > 1.0D10 detected@", I, "Fbtcl3");
  t = next;
}

bool variables1_in_step(double DT, const kalvir::fluidloop::ThermalWork& W) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  // The model's thermal temperatures are the step's iterate: one the call
  // changed was written by the block.
  const std::span<double> t = gar_thermalnodetemps.span().first(W.before.size());
  // W.before lets take_thermal_writes see which temperatures the block changed; after_block is
  // evaluated before take_thermal_writes, so it runs whenever W.fluid_writes is set.
  std::copy(t.begin(), t.end(), W.before.begin());
  if (W.fluid_writes != nullptr) W.fluid_writes->before_block();
  call_variables1_block();
  // A written fluid temperature moves the thermal nodes' flows from the
  // step's start: they start again from the predictor as well.
  const bool fluid = W.fluid_writes != nullptr && W.fluid_writes->after_block();
  if (!take_thermal_writes(W.before, W.saved) && !fluid) return false;
  // After any write the iterate is dropped: temperatures return to W.saved, now holding the
  // written values, and flags, powers and the predictor are redone.
  std::copy(W.saved.begin(), W.saved.end(), t.begin());
  SLOGST(W);
  for (std::int32_t i = 1; i <= static_cast<std::int32_t>(t.size()); ++i) refresh_node_radiation_powers(W, i);
  TSTAB2(DT, W, W.fluid_start);
  return true;
}

void FWBKT3(double DT, const kalvir::fluidloop::ThermalWork& W, std::int32_t COUPLING, bool& CONVERGED,
            std::int32_t& ITERATIONS) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  STSOLT("THERMAL");
  const std::int32_t nnode = FLAGS(flagw::NNODE), nf = FLAGS(flagw::NF);
  // These views alias the model arrays, so a temperature FBTCL3 stores is seen by every later
  // node's sums in the same sweep.
  const std::span<const double> t(gar_thermalnodetemps.data(), static_cast<std::size_t>(nnode));
  const std::span<const double> tf(gar_fluidnodetemps.data(), static_cast<std::size_t>(nf));
  CONVERGED = false;
  ITERATIONS = 0;
  for (std::int32_t k = 1;; ++k) {
    ITERATIONS = k;
    GLOR.RELXCC = 0.0;
    // Later sweeps always use coupling 1, as previous sums then exist to difference.
    const std::int32_t coupling = k == 1 ? COUPLING : 1;
    // The pass after a write starts from the predictor: it is no sign
    // that the step has converged.
    const bool restarted = variables1_in_step(DT, W);
    SLOGST(W);
    NodeSums s;
    for (std::int32_t i = 1; i <= nnode; ++i) {
      if (gar_thermalnodestatuses(i)[0] == 'D') {
        SNGSUM(i, W, t, tf, s);
        const double before = gar_thermalnodetemps(i);
        FBTCL3(i, DT, W, s, coupling);
        W.prev_s1[ix(i)] = s.s1;
        W.prev_s2[ix(i)] = s.s2;
        // prev_t keeps the temperature the sums s were computed with, for the next sweep's
        // difference quotient.
        W.prev_t[ix(i)] = before;
      }
      refresh_node_radiation_powers(W, i);
    }
    CONVERGED = !restarted && GLOR.RELXCA >= GLOR.RELXCC;
    if (CONVERGED || k >= GLOI.NLOOPT) break;
  }
  STSOLT("");
}
