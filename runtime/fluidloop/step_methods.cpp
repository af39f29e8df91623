/*
 * Runs one step of each transient method on the step kernels and measures how far it moved. FLTNMT
 * and SNEWTF start the forward-backward thermal and fluid iterations from their predictors. FLTNEX
 * loads the model's temperatures into the step vectors, runs the explicit step FSTNEW and sets the
 * next time step from its limits. FLTNIM is the implicit step. FSTNEW and FLTNIM set STSOLT to
 * THERMAL while they run and clear it at their end.
 */
#include "runtime/fluidloop/step_methods.h"

#include <algorithm>
#include <cmath>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/model_blocks.h"
#include "runtime/fluidloop/fluid_frame.h"
#include "runtime/platform/magnitudes.h"
#include "runtime/thermal/network_sums.h"

namespace kalvir::fluidloop {

// Largest |iterate - start| over diffusion nodes (status D, capacitance above kTiny) when THERMAL,
// and over fluid nodes of status F, J, Q or S when FLUID. It is 0.0 when no node qualifies, so
// arithmetic and boundary nodes never count.
double largest_change(const StepVectors& V, bool thermal, bool fluid) {
  double change = 0.0;
  const std::int32_t nnode = FLAGS(flagw::NNODE), nf = FLAGS(flagw::NF);
  for (std::int32_t i = 1; thermal && i <= nnode; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    if (gar_thermalnodestatuses(i)[0] == 'D' && std::abs(gar_thermalnodecapacitances(i)) > kTiny)
      change = std::max(change, std::abs(V.t[k] - V.t0[k]));
  }
  for (std::int32_t n = 1; fluid && n <= nf; ++n) {
    const char st = gar_fluidnodestatuses(n)[0];
    if (st != 'F' && st != 'J' && st != 'Q' && st != 'S') continue;
    const auto k = static_cast<std::size_t>(n - 1);
    const double d = std::abs(V.tf[k] - V.tf0[k]);
    if (d > change) change = d;
  }
  return change;
}

}  // namespace kalvir::fluidloop

namespace kalvir::fluidloop {
namespace {

void copy_into(std::span<const double> from, std::span<double> a, std::span<double> b = {}) {
  std::copy(from.begin(), from.end(), a.begin());
  if (!b.empty()) std::copy(from.begin(), from.end(), b.begin());
}

}  // namespace
}  // namespace kalvir::fluidloop

void FLTNMT(const kalvir::fluidloop::StepVectors& V, std::int32_t& ITER) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  ITER = 0;
  // The iterate is reset to the start temperatures before the predictor writes it, and SFWBKT adds
  // its passes to ITER from 0.
  copy_into(V.t0, V.t);
  FSTSTB(V);
  SFWBKT(V, ITER);
}

void SNEWTF(const kalvir::fluidloop::StepVectors& V, std::int32_t& ITER, double& CHANGE) {
  ITER = 0;
  // The fluid predictor's limit goes to FCSGMN and FNCSGM, apart from the thermal CSGMIN.
  SFSTAB(V, GLOR.FCSGMN, GLOI.FNCSGM);
  SFWBKF(V, ITER);
  CHANGE = largest_change(V, false, true);
}

void FLTNEX(const kalvir::fluidloop::StepVectors& V, double DT, std::int32_t& ITER, std::int32_t& FLAG,
            double& CHANGE) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  ITER = 0;
  FLAG = 0;
  CHANGE = 0.0;
  if (FLAGS(flagw::NNODE) > 0) copy_into(gar_thermalnodetemps.span(), V.t0, V.t);
  if (FLAGS(flagw::NF) > 0) copy_into(gar_fluidnodetemps.span(), V.tf0, V.tf);
  FSTNEW(V, DT, ITER, CHANGE);
  // The next step is 95% of the stability limit or RLCOUR times the transit time, whichever is
  // smaller: CSGMIN 2.0 with RLCOUR x DTCOUR 3.0 gives 1.9.
  GLOR.DTIMEI = std::min(0.95 * GLOR.CSGMIN, GLOR.RLCOUR * GLOR.DTCOUR);
}

void FSTNEW(const kalvir::fluidloop::StepVectors& V, double DT, std::int32_t& ITER, double& CHANGE) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  STSOLT("THERMAL");
  const std::int32_t nnode = FLAGS(flagw::NNODE), nf = FLAGS(flagw::NF);
  // Reset so that FSTDIF and FSFDIF join their limits to a fresh value, not to the previous
  // step's.
  GLOR.CSGMIN = 1.0e38;
  if (nnode >= 1) FSTDIF(V, DT);
  if (nf >= 1) FSFDIF(V, DT);
  std::int32_t passes = 0;
  if (nnode >= 1) {
    // There is at least one pass, and the arithmetic nodes are solved again until RELXCC falls to
    // RELXCA or NLOOPT passes are reached.
    do {
      ++passes;
      variables1_in_iteration(V, ThermalPredictor::Explicit, DT);
      FSTARH(V.t, V.tf, V.condensation);
    } while (GLOR.RELXCC > GLOR.RELXCA && passes < GLOI.NLOOPT);
  }
  ITER = passes;
  if (nf >= 1) {
    passes = 0;
    // The fluid nodes have their own pass count, capped by NLOOPT separately, and ITER ends as the
    // sum of both counts.
    do {
      ++passes;
      // The thermal nodes start again from a temperature written here, and
      // their nodes without capacitance are solved once more against it.
      if (variables1_in_iteration(V, ThermalPredictor::Explicit, DT)) FSTARH(V.t, V.tf, V.condensation);
      FSTARF(V);
    } while (GLOR.FRLXCC > GLOR.FRLXCA && passes < GLOI.NLOOPT);
    ITER += passes;
  }
  CHANGE = largest_change(V, nnode >= 1, nf >= 1);
  STSOLT("");
}

void FLTNIM(const kalvir::fluidloop::StepVectors& V, const kalvir::fluidloop::ProfileIndex& TABLE, std::int32_t& ITER,
            double& CHANGE) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  ITER = 0;
  STSOLT("THERMAL");
  const std::int32_t nnode = FLAGS(flagw::NNODE), nf = FLAGS(flagw::NF);
  if (nnode > 0) copy_into(gar_thermalnodetemps.span(), V.t0, V.t);
  if (nf > 0) copy_into(gar_fluidnodetemps.span(), V.tf0, V.tf);
  if (nnode > 0) STSTAB(V, GLOR.DTIMEU);
  if (nf > 0) SFSTAB(V, GLOR.CSGMIN, GLOI.NCSGMN);
  // Each round starts with every node thawed and runs passes until one pass changes no node by
  // RELXCA or more. Under METHOD 1, a round in which some node changed (ALL cleared) is repeated.
  // ITER counts passes over all rounds, capped at NLOOPT.
  for (bool limit_reached = false; !limit_reached;) {
    std::int32_t all = 1, pass = 0;
    std::fill(V.frozen_t.begin(), V.frozen_t.end(), 0);
    std::fill(V.frozen_f.begin(), V.frozen_f.end(), 0);
    do {
      pass = 1;
      ++ITER;
      variables1_in_iteration(V, ThermalPredictor::Implicit, GLOR.DTIMEU);
      if (nnode > 0) SFBKTS(V, GLOR.DTIMEU, pass, all);
      if (nf > 0) SFBKFS(V, TABLE, pass, all);
      limit_reached = ITER >= GLOI.NLOOPT;
    } while (pass != 1 && !limit_reached);
    // With METHOD 1 every node is computed once more after the frozen ones
    // converged.
    if (all == 1 || GLOI.METHOD == 0) break;
  }
  CHANGE = largest_change(V, nnode > 0, nf > 0);
  STSOLT("");
}
