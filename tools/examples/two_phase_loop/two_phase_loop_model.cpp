// The model program of the pumped two-phase ammonia loop in
// two_phase_loop.mdbtxt: the worked example of the two-phase section of
// docs/fluid_loops.md. FGENFI runs the loop from saturated liquid to its
// steady state under the plate's load; the program then prints what a hand
// check needs: the flow, the evaporator's pressure, enthalpy and quality,
// the enthalpy it is fed with, and the heat the sink takes.
#include <array>
#include <cstdint>
#include <cstdio>

#include "runtime/platform/process.h"
#include "runtime/platform/units.h"
#include "runtime/program/model_program.h"

namespace {

constexpr std::string_view kModelName = "BOILLOOP";

// The words kalvir_mdb_write printed for BOILLOOP.MDB (also in BOILLOOP.flags).
constexpr std::array<std::int32_t, 41> kFlags{
    2, 3, 0, 0, 0, 3, 0, 0, 0, 0, 2, 0, 49, 25, 16, 3, 92, 0, 0, 0, 0,
    0, 0, 40, 2, 1, 133, 20000, 1, 0, 0, 5, 5, 0, 71, 1, 0, 0, 0, 0, 0};
constexpr std::array<std::int32_t, 5> kSprsiz{1, 3, 0, 0, 0};

// Nodes and links by their place in the model's arrays.
constexpr std::int32_t kPlate = 1, kSink = 2;
constexpr std::int32_t kEvaporator = 1, kCondenser1 = 3, kCondenser2 = 4, kAccumulator = 5;
constexpr std::int32_t kPumpLink = 1;
constexpr double kCondenserConductor = 10.0;  // GL 2 30 and GL 2 40, W/K

void print_line(const char* line) { kalvir::platform::write_line(PRTINF(3), line); }

void EXECTN() {
  GLOR.TIMEND = kalvir::user_real_constant("TEND");
  FGENFI();
  const double sink = kCondenserConductor * (gar_fluidnodetemps(kCondenser1) - gar_thermalnodetemps(kSink)) +
                      kCondenserConductor * (gar_fluidnodetemps(kCondenser2) - gar_thermalnodetemps(kSink));
  char line[240];
  std::snprintf(line, sizeof line, " SETTLED FLOW = %.9e LOAD = %.9e SINK = %.9e", gar_massflowlinkflowrates(kPumpLink),
                gar_thermalnodeheatsourcesinternal(kPlate), sink);
  print_line(line);
  std::snprintf(line, sizeof line, " EVAPORATOR P = %.9e FE = %.9e VQ = %.9e FED WITH FE = %.9e",
                gar_fluidnodepressures(kEvaporator), gar_fluidnodespecenthalpies(kEvaporator),
                gar_fluidnodevapourqualities(kEvaporator), gar_fluidnodespecenthalpies(kAccumulator));
  print_line(line);
}

// The initial block: every fluid node's state is completed from the two
// values it gives (FINITS over submodel 1 and all below it).
void IN0001() {
  GLOC.OPBLOK = "INITIAL";
  GLOI.MODEL = 1;
  FINITS(" ", 1);
  GLOC.OPBLOK = "";
}

void V10001() {
  GLOC.OPBLOK = "VARIABLES1";
  GLOI.MODEL = 1;
  PRMUPD();
  CHKTRM();
  gar_thermalnodeheatsourcesinternal(kPlate) = kalvir::user_real_constant("QLOAD");
  // The pump: a pressure rise (Pa) along its link, from the accumulator to
  // the evaporator.
  gar_massflowlinkpressuresources(kPumpLink) = kalvir::user_real_constant("DPUMP");
  GLOC.OPBLOK = "";
}

void V20001() {
  GLOC.OPBLOK = "VARIABLES2";
  GLOI.MODEL = 1;
  GLOI.STEPCT = GLOI.STEPCT + 1;
  PRMUPD();
  GLOC.OPBLOK = "";
}

void OUTPUT() {
  if (GLOC.OUTIME != "ALL") return;
  GLOC.OPBLOK = "OUTPUTS";
  PRNDTB(" ", "L, T, P, FE, VQ", 1);  // thermal and fluid nodes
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
