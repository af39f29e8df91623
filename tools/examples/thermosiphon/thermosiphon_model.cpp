// The model program of the thermosiphon in thermosiphon.mdbtxt: the worked
// example of the gravity section of docs/fluid_loops.md. The loop starts at
// rest at 20 deg C; the heater warms the foot of the hot leg, the weight of
// the cold leg drives the flow, and the loop settles where the gravity heads
// take up the losses of its fittings and walls. The program prints the
// settled state, so that the run can be checked against the head law and
// the loss laws by hand.
#include <array>
#include <cstdint>
#include <cstdio>

#include "runtime/platform/process.h"
#include "runtime/platform/units.h"
#include "runtime/program/model_program.h"

namespace {

constexpr std::string_view kModelName = "SIPHON";

// The words kalvir_mdb_write printed for SIPHON.MDB (also in SIPHON.flags).
constexpr std::array<std::int32_t, 41> kFlags{
    2, 2, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 49, 25, 16, 2, 92, 0, 0, 0, 0,
    0, 0, 38, 2, 1, 133, 1312, 1, 0, 0, 6, 6, 0, 78, 1, 0, 0, 0, 0, 0};
constexpr std::array<std::int32_t, 5> kSprsiz{1, 3, 0, 0, 0};

// Thermal nodes and fluid nodes by their place in the model's arrays.
constexpr std::int32_t kHeater = 1, kSink = 2;
constexpr std::int32_t kHeaterWater = 1, kCoolerWater = 4;
constexpr double kSinkConductor = 100.0;  // GL 9 40, W/K

void print_line(const char* line) { kalvir::platform::write_line(PRTINF(3), line); }

void EXECTN() {
  GLOR.TIMEND = kalvir::user_real_constant("TEND");
  FLTNTS();
  char line[300];
  std::snprintf(line, sizeof line, " SETTLED FLOW = %.9e HEATER WATER = %.9f COOLER WATER = %.9f HEATER = %.9f",
                gar_massflowlinkflowrates(1), gar_fluidnodetemps(kHeaterWater), gar_fluidnodetemps(kCoolerWater),
                gar_thermalnodetemps(kHeater));
  print_line(line);
  std::snprintf(line, sizeof line, " SINK = %.9e",
                kSinkConductor * (gar_fluidnodetemps(kCoolerWater) - gar_thermalnodetemps(kSink)));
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
  gar_thermalnodeheatsourcesinternal(kHeater) = kalvir::user_real_constant("QHEAT");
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
  PRNDTB(" ", "L, T, P, FE", 1);  // thermal and fluid nodes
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
