// Step kernels of the single-phase fluid-loop transients: what one pass of a
// method does to one node, on temperature vectors the method hands in.
//
// Thermal nodes: the conductance sums on given vectors (FSTGSM, SFGSUM), the
// predictors that also find the stability limit CSGMIN (FSTSTB forward-
// backward, STSTAB implicit, FSTDIF explicit), the per-node trapezoidal
// Newton update S4TCLC, the arithmetic-node solver of the explicit method
// FSTARH, the forward-backward iteration SFWBKT and the implicit pass SFBKTS.
//
// Fluid nodes: the conductance sums FSFGSM, the predictor SFSTAB, the
// explicit step FSFDIF, the per-node update SFCALC with its iteration SFWBKF
// and implicit pass SFBKFS, the solver of nodes without heat capacity FSTARF,
// and the delayed inflow temperatures (GHIINI, SGNODM, SGTDEL) of a model run
// with TIMELA "YES". SNFE, SGMCIM and SGCOIM serve the time loops.
//
// The heat a node receives is the sum of its five heat sources plus the
// condensation heat of the step, which is kept as a separate term so that the
// model's source arrays are never modified during a step.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/fluidloop/profile_solver.h"

namespace kalvir::fluidloop {

// The delayed time levels: NF + 1 rows by `levels` levels in a ring; row
// NF + 1 of a level holds its time, rows 1..NF each node's mixed inflow
// temperature (kelvin) at that time. Empty without TIMELA "YES". The
// accumulated time and the current level are the ring's own and start afresh
// with every solution.
struct HistoryRing {
  std::span<double> table;
  std::int32_t levels = 1;
  double elapsed = 0.0;
  std::int32_t level = 1;
  // The level and time before the step's predictor advanced them, to which
  // a step that starts again from a written fluid temperature goes back.
  std::int32_t level_before = 1;
  double elapsed_before = 0.0;
  bool on() const noexcept { return !table.empty(); }
  double& at(std::int32_t row, std::int32_t lvl) const;
};

// The work vectors of one step, indexed from 0 for node 1. Fluid nodes see
// the thermal temperatures of t_end once the thermal nodes have moved.
struct StepVectors {
  std::span<double> t0, t, f0;      // thermal start, iterate, start flows
  std::span<double> t_end;          // thermal temperatures the fluid nodes see
  std::span<double> tf0, tf, f0f;   // fluid start, iterate, start flows
  std::span<double> rho, cp, vdot;  // fluid density, specific heat, volume change rate
  std::span<const double> condensation;        // heat per thermal node, may be empty
  std::span<const double> mist_heat;           // humid air: MistHeat per fluid node, may be empty
  std::span<std::int32_t> frozen_t, frozen_f;  // implicit method
  HistoryRing* history = nullptr;
};

// Heat into thermal node i: its five sources plus the step's condensation heat.
double node_heat(std::int32_t i, std::span<const double> condensation);

// The time constant C / sum G (the sums of FSTGSM on T and TF) of the
// quickest diffusion node with an active conductor to a fluid node, and that
// node; 1.0E38 and node 0 when no diffusion node is joined to a fluid node.
// FLTMTS steps such nodes over a whole thermal window against the fluid
// temperatures of the window's start: over a window longer than this the
// node settles against a fluid temperature that the window has left behind.
struct CouplingLimit {
  double seconds = 1.0e38;
  std::int32_t node = 0;
};
CouplingLimit fluid_coupling_limit(std::span<const double> T, std::span<const double> TF);

// What a block wrote into the thermal temperatures since they were copied
// into START (thermal::WrittenNodes), taken up: each written value goes
// into START (and ALSO, when given), and one that is not a finite number
// ends the run naming the node and the block. True when there was a write.
bool take_thermal_writes(std::span<double> start, std::span<double> also = {});

// The same for the fluid temperatures, into START alone, whose values the
// solution's watch has checked when the block returned.
bool take_fluid_writes(std::span<double> start);

// The thermal predictor of a method, which a step runs again when a block
// wrote a thermal temperature in its iterations.
enum class ThermalPredictor { ForwardBackward, Implicit, Explicit };

// The variables 1 block called in a step's iterations, with what it writes
// into a thermal or fluid node's temperature taken up. The model's
// temperatures hold the step's start (V.t0, V.tf0) while the step runs, so
// one that differs from it after the call was written by the block: the
// written value stands from the step's start (V.t0 or V.tf0 takes it), and
// the nodes start again from V.t0 and V.tf0 with the method's PREDICTOR over
// DT (frozen nodes thawed; the stability limit found joins the one the step
// had; a held node, status R or K, holds the written value). A written
// thermal value that is not a finite number ends the run naming the node.
// FLTMTS's thermal window (ForwardBackward) reads the fluid temperatures of
// the model itself, so a write there needs no taking up. True when the step
// started again.
bool variables1_in_iteration(const StepVectors& V, ThermalPredictor predictor, double dt);

// The variables 1 block called in FLTMTS's fluid iterations (SFWBKF), with
// what it writes into a fluid temperature taken up as above: the fluid
// nodes start again from V.tf0 (SFSTAB, its limit joining FCSGMN).
void variables1_in_fluid_iteration(const StepVectors& V);

}  // namespace kalvir::fluidloop

// --- Thermal nodes --------------------------------------------------------

// Sums of thermal node I on T and TF: SUMG over active linear, linearised
// radiative and positive fluidic conductors, SUMGT = sum G x Tj (model units).
void FSTGSM(std::int32_t I, std::span<const double> T, std::span<const double> TF, double& SUMG, double& SUMGT);

// Sums of a thermal node (KIND 0) or fluid node (KIND not 0) N on T and TF
// in absolute temperatures: S1 = sum of linear and fluidic G (for a fluid
// node with its inflowing links and mass source), S2 = sum G x Tj, S3 =
// STEFAN x sum GR, S4 = STEFAN x sum GR x Tj^4.
void SFGSUM(std::int32_t KIND, std::int32_t N, std::span<const double> T, std::span<const double> TF, double& S1,
            double& S2, double& S3, double& S4);

// Predictors over DT (forward-backward over DTIMUT, implicit, explicit):
// T from T0 and TF0; F0 (not FSTDIF); CSGMIN with NCSGMN.
void FSTSTB(const kalvir::fluidloop::StepVectors& V);
void STSTAB(const kalvir::fluidloop::StepVectors& V, double DT);
void FSTDIF(const kalvir::fluidloop::StepVectors& V, double DT);

// One damped update of thermal node I of V.t from its sums over DT; returns
// |change|, raises RELXCC with NRLXCC. A temperature beyond 1.0E10 ends the run.
double S4TCLC(std::int32_t I, double S1, double S2, double S3, double S4, const kalvir::fluidloop::StepVectors& V,
              double DT);

// Explicit method: arithmetic thermal nodes of T solved once (no damping).
void FSTARH(std::span<double> T, std::span<const double> TF, std::span<const double> CONDENSATION);

// Forward-backward iteration of the thermal window over DTIMUT (fluid nodes
// at V.tf0); ITER counts the passes.
void SFWBKT(const kalvir::fluidloop::StepVectors& V, std::int32_t& ITER);

// One implicit pass over the thermal nodes over DT; a node changing by
// RELXCA or more clears PASS and ALL.
void SFBKTS(const kalvir::fluidloop::StepVectors& V, double DT, std::int32_t& PASS, std::int32_t& ALL);

// --- Fluid nodes ------------------------------------------------------------

// Sums of fluid node N on TF and T: SUMG, SUMGT (absolute).
void FSFGSM(std::int32_t N, std::span<const double> TF, std::span<const double> T, double& SUMG, double& SUMGT);

// Throughput of fluid node N: half the sum of its active links' |flow| and of
// its |mass source|.
double SGNODM(std::int32_t N);

// Every level of the history: time 0 and each node's mixed inflow temperature.
void GHIINI(const kalvir::fluidloop::HistoryRing& H, std::span<const double> TF, std::span<const double> T);

// Inflow temperature of node N delayed by TAU at accumulated time ELAPSED;
// FOUND 0, or the number of levels when the history is too short (then the
// newest value).
double SGTDEL(const kalvir::fluidloop::HistoryRing& H, double ELAPSED, std::int32_t N, double TAU,
              std::int32_t& FOUND);

// Predictor of the forward-backward and implicit methods over DTIMEU; the
// stability limit goes to LIMIT and LIMITNODE.
void SFSTAB(const kalvir::fluidloop::StepVectors& V, double& LIMIT, std::int32_t& LIMITNODE);

// Explicit fluid step over DT; the limit joins CSGMIN and NCSGMN.
void FSFDIF(const kalvir::fluidloop::StepVectors& V, double DT);

// One damped update of fluid node N of V.tf from its sums; returns |change|,
// raises FRLXCC with NFRLXC.
double SFCALC(std::int32_t N, double S1, double S2, double S3, double S4, const kalvir::fluidloop::StepVectors& V);

// Forward-backward fluid iteration; ITER counts the passes.
void SFWBKF(const kalvir::fluidloop::StepVectors& V, std::int32_t& ITER);

// One implicit pass over the fluid nodes in the order of TABLE's column 1.
void SFBKFS(const kalvir::fluidloop::StepVectors& V, const kalvir::fluidloop::ProfileIndex& TABLE,
            std::int32_t& PASS, std::int32_t& ALL);

// Explicit method: fluid nodes of status H solved once.
void FSTARF(const kalvir::fluidloop::StepVectors& V);

// Specific enthalpy of every fluid node, in the node's own phase at its
// temperature (humid air: of its humidity ratio); STATE takes each node's
// vapour quality from pressure and temperature (XGXPT). A liquid node above
// its saturation temperature or below its freezing point, and a vapour node
// below its saturation temperature, keep their phase and are told once per
// node and run (SNFE codes 1, 3 and 2, severity 2, and on standard error),
// with TIME, the time the temperatures belong to (TIMEO unless given).
void SNFE(std::span<double> STATE);
void SNFE(std::span<double> STATE, double TIME);

namespace kalvir::fluidloop {

// The highest excess over its saturation temperature that SNFE has seen a
// liquid node carried to, with its node, time and state: forgotten at a
// single-phase routine's start, given at its end (and before a stop that
// ends it) as one warning (SNFE code 4, severity 2, in the print and on
// standard error) when a liquid node has passed its saturation temperature.
void start_saturation_peak();
void report_saturation_peak(std::string_view ROUTINE);
// Counts the state of liquid fluid node N at TIME in the peak as SNFE does:
// for a state that ends the run before SNFE sees it.
void note_liquid_state(std::int32_t N, double TIME);

}  // namespace kalvir::fluidloop

// Link thermal conductances from the node specific heats CP.
void SGMCIM(std::span<const double> CP);

// DTCOUR := min(DTCOUR, transit time of every link) from the node densities
// RHO, a flow below MINFLO counting as MINFLO.
void SGCOIM(std::span<const double> RHO);
