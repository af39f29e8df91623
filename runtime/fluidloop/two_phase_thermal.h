// The thermal network step of the two-phase solution. Before each step
// TSTAB2 predicts the capacitive diffusion nodes explicitly from the start
// of the step, finds the stability number CSGMIN and balances the
// zero-capacity nodes; inside every coupled iteration FWBKT3 then solves the
// step implicitly, time-centred, node by node with the latest neighbour
// values (FBTCL3), up to NLOOPT inner iterations. SNGSUM gives a node's
// conductance sums with its fluid neighbours apart, so that the fluid
// coupling of a node can be linearised; SLOGST sets the flags of the
// conductors and nodes that take part.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/thermal/network_sums.h"

namespace kalvir::fluidloop {

// The sums of one thermal node over its active conductors, in absolute
// temperatures: s1, s2 = sum G and sum G (Tf + TABS) to fluid nodes, s3, s4
// the same to thermal nodes in the network, s5, s6 = STEFAN sum GR and
// STEFAN sum GR (T + TABS)^4 to both.
struct NodeSums {
  double s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0;
};

// FGENFI's look at the fluid temperatures a block writes inside a step: the
// fluid state noted before each block call, and what the block wrote into
// it taken up after the call (true when it wrote).
class FluidWrites {
 public:
  virtual void before_block() = 0;
  virtual bool after_block() = 0;

 protected:
  ~FluidWrites() = default;
};

// The flag lists of SLOGST and the per-node arrays of the thermal step,
// indexed from 0 for node or conductor 1.
struct ThermalWork {
  std::span<std::int32_t> gf_active, gl_active, gr_active, in_network;
  std::span<double> t3, t4;         // (T + TABS)^3 and ^4, kept with T
  std::span<double> saved;          // T at the start of the step
  std::span<double> start_flow;     // F0
  std::span<double> prev_s1, prev_s2, prev_t;
  std::span<double> before;         // T before a block call inside the step
  std::span<const double> fluid_start;  // TF at the start of the step
  FluidWrites* fluid_writes = nullptr;   // none: the fluid state is not looked at
  kalvir::thermal::NetworkFlags flags() const { return {gf_active, gl_active, gr_active, in_network}; }
};

// Heat load of thermal node i: the sum of its five sources.
double heat_load(std::int32_t i);

}  // namespace kalvir::fluidloop

// The conductor and node flags from the letters (SLOGST2 without its
// diffusion list).
void SLOGST(const kalvir::fluidloop::ThermalWork& W);

// Sums of node I with thermal temperatures T and fluid temperatures TF
// (fluid node k at TF[k - 1]); T4 of the thermal neighbours from W.
void SNGSUM(std::int32_t I, const kalvir::fluidloop::ThermalWork& W, std::span<const double> T,
            std::span<const double> TF, kalvir::fluidloop::NodeSums& S);

// The predictor over a step DT with the saved fluid temperatures TF.
void TSTAB2(double DT, const kalvir::fluidloop::ThermalWork& W, std::span<const double> TF);

// The variables 1 block called inside a step (the coupled iterations and
// the thermal ones), with what it writes into a thermal node's temperature
// taken up: the written value stands from the step's start (W.saved takes
// it, so a step refused and tried again keeps it), and the thermal nodes
// start again from W.saved with the predictor over DT. A written value that
// is not a finite number ends the run naming the node and the block. What
// it writes into a fluid temperature W.fluid_writes takes up, and the
// thermal nodes start again then too. True when the thermal nodes started
// again.
bool variables1_in_step(double DT, const kalvir::fluidloop::ThermalWork& W);

// The implicit step: COUPLING for the first inner iteration; CONVERGED and
// ITERATIONS returned.
void FWBKT3(double DT, const kalvir::fluidloop::ThermalWork& W, std::int32_t COUPLING, bool& CONVERGED,
            std::int32_t& ITERATIONS);

// The update of node I with its sums S.
void FBTCL3(std::int32_t I, double DT, const kalvir::fluidloop::ThermalWork& W, const kalvir::fluidloop::NodeSums& S,
            std::int32_t COUPLING);
