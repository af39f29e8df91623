// The model program of the pumped water loop in pumped_loop.mdbtxt: the
// worked example of docs/fluid_loops.md. The loop settles under its first
// load, then the load steps up; the program prints the settled state and
// the energy the step brought in, sent to the sink and stored, so that the
// run can be checked by hand (the cold plate's rise is Q/(m cp), and what
// comes in is what leaves plus what is stored).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "runtime/platform/process.h"
#include "runtime/platform/units.h"
#include "runtime/program/model_program.h"

namespace {

constexpr std::string_view kModelName = "PUMPLOOP";

// The words kalvir_mdb_write printed for PUMPLOOP.MDB (also in PUMPLOOP.flags).
constexpr std::array<std::int32_t, 41> kFlags{
    3, 3, 0, 0, 0, 5, 0, 0, 0, 0, 2, 0, 49, 25, 16, 5, 92, 0, 0, 0, 0,
    0, 0, 48, 2, 1, 133, 1300, 1, 0, 0, 4, 4, 0, 60, 1, 0, 0, 0, 0, 0};
constexpr std::array<std::int32_t, 5> kSprsiz{1, 3, 0, 0, 0};

// Thermal nodes and fluid nodes by their place in the model's arrays.
constexpr std::int32_t kPlate = 1, kRadiator = 2, kSink = 3;
constexpr std::int32_t kTank = 1, kPlateWater = 2;
constexpr std::int32_t kPumpLink = 1;
constexpr double kSinkConductor = 30.0;  // GL 2 3, W/K

double load = 0.0;       // W on the cold plate
double to_sink = 0.0;    // J given to the sink since the step
double sink_rate = 0.0;  // W to the sink at the end of the last step

// Heat held by the nodes, from a common zero: C T of the thermal nodes with
// a capacity, and the mass times the specific enthalpy of the fluid nodes.
double stored_energy() {
  double e = 0.0;
  for (std::int32_t n = 1; n <= FLAGS(1); ++n) e += gar_thermalnodecapacitances(n) * gar_thermalnodetemps(n);
  for (std::int32_t f = 1; f <= FLAGS(32); ++f) {
    const std::int32_t slot = FTYPEI(gar_fluidnodefluidtypes(f));
    const double rho = XRHO(gar_fluidnodepressures(f), gar_fluidnodetemps(f), gar_fluidnodevapourqualities(f), slot, 0);
    e += rho * gar_fluidnodevolumes(f) * gar_fluidnodespecenthalpies(f);
  }
  return e;
}

void print_line(const char* line) { kalvir::platform::write_line(PRTINF(3), line); }

void EXECTN() {
  // Settle under the first load.
  load = kalvir::user_real_constant("QLOAD");
  GLOR.TIMEND = kalvir::user_real_constant("TSTEP");
  FLTNTS();
  char line[200];
  std::snprintf(line, sizeof line, " SETTLED FLOW = %.9e TANK = %.9f PLATE WATER = %.9f PLATE = %.9f", 
                gar_massflowlinkflowrates(kPumpLink), gar_fluidnodetemps(kTank), gar_fluidnodetemps(kPlateWater),
                gar_thermalnodetemps(kPlate));
  print_line(line);

  // Step the load up and follow the loop for a while.
  const double start = GLOR.TIMEO, stored = stored_energy();
  load = kalvir::user_real_constant("QSTEP");
  to_sink = 0.0;
  GLOR.TIMEND = kalvir::user_real_constant("TEND");
  FLTNTS();
  std::snprintf(line, sizeof line, " STEP IN = %.9e SINK = %.9e STORED = %.9e", load * (GLOR.TIMEO - start), to_sink,
                stored_energy() - stored);
  print_line(line);
}

// The initial block: every fluid node's state is completed from the two
// values it gives (FINITS over submodel 1 and all below it).
void IN0001() {
  GLOC.OPBLOK = "INITIAL";
  GLOI.MODEL = 1;
  FINITS(" ", 1);
  sink_rate = kSinkConductor * (gar_thermalnodetemps(kRadiator) - gar_thermalnodetemps(kSink));
  GLOC.OPBLOK = "";
}

void V10001() {
  GLOC.OPBLOK = "VARIABLES1";
  GLOI.MODEL = 1;
  PRMUPD();
  CHKTRM();
  gar_thermalnodeheatsourcesinternal(kPlate) = load;
  // The pump: a pressure rise (Pa) along its link, from the first node to
  // the second.
  gar_massflowlinkpressuresources(kPumpLink) = kalvir::user_real_constant("DPUMP");
  GLOC.OPBLOK = "";
}

// After each accepted step: the heat to the sink over the step (trapezoidal).
void V20001() {
  GLOC.OPBLOK = "VARIABLES2";
  GLOI.MODEL = 1;
  GLOI.STEPCT = GLOI.STEPCT + 1;
  PRMUPD();
  const double rate = kSinkConductor * (gar_thermalnodetemps(kRadiator) - gar_thermalnodetemps(kSink));
  to_sink += 0.5 * (rate + sink_rate) * GLOR.DTIMEU;
  sink_rate = rate;
  GLOC.OPBLOK = "";
}

void OUTPUT() {
  if (GLOC.OUTIME != "ALL") return;
  GLOC.OPBLOK = "OUTPUTS";
  PRNDTB(" ", "L, T, P, FE", 1);                      // thermal and fluid nodes
  DMPTMD(" ", "NODES, CONDUCTORS, CONSTANTS", 1, " ");  // PUMPLOOP.TMD, link flows M among the conductors
  GLOC.OPBLOK = "";
}

void main_routine() {
  FLAGS.w = kFlags;
  SVMNAM(kModelName);
  SPRSIZ.w = kSprsiz;
  ModelBlocks b;
  b.execution = EXECTN;
  b.initial = IN0001;
  b.variables1 = V10001;
  b.variables2 = V20001;
  b.outputs = OUTPUT;
  register_model_blocks(b);
  MAINA(kModelName);
  SUCCES();
}

}  // namespace

int main() { return kalvir::platform::run_program(main_routine); }
