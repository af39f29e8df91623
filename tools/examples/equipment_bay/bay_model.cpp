// The model program of the equipment bay in bay.mdbtxt: the worked example of
// the guide's radiative conductors, result files and parameter cases. As
// the plate of tools/examples/external_model, one file holds what a
// preprocessor would write for the model.
#include <algorithm>
#include <array>
#include <cstdint>

#include "runtime/platform/process.h"
#include "runtime/program/model_program.h"

namespace {

constexpr std::string_view kModelName = "BAY";

// The words kalvir_mdb_write printed for BAY.MDB (also in BAY.flags).
constexpr std::array<std::int32_t, 41> kFlags{
    4, 2, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 49, 25, 16, 0, 92, 0, 0, 0, 0,
    0, 0, 58, 2, 3, 133, 20000, 1, 0, 0, 0, 0, 0, 20, 1, 0, 0, 0, 0, 0};
constexpr std::array<std::int32_t, 5> kSprsiz{1, 3, 0, 0, 0};

// Crank-Nicolson from TIMEO to TIMEND: long enough for the bay to settle.
void EXECTN() { SLCRNC(); }

void IN0001() {
  GLOC.OPBLOK = "INITIAL";
  GLOI.MODEL = 1;
  GLOC.OPBLOK = "";
}

void V10001() {
  GLOC.OPBLOK = "VARIABLES1";
  GLOI.MODEL = 1;
  PRMUPD();
  CHKTRM();
  ACDDYU();  // the radiator's absorbed sunlight from BAY.acd
  HEATER_UPDATE();
  GLOC.OPBLOK = "";
}

void V20001() {
  GLOC.OPBLOK = "VARIABLES2";
  GLOI.MODEL = 1;
  SSNCNT(FLAGS(24), FLAGS(25), std::max(FLAGS(1), 1), gar_pcsthermalold.span(), gar_thermalnodetemps.span());
  GLOI.STEPCT = GLOI.STEPCT + 1;
  PRMUPD();
  HEATER_UPDATE();
  GLOC.OPBLOK = "";
  PARWRT("VARIABLES2");
}

// At every output time: the node table of the whole model in the print and
// a slab of BAY.TMD (temperatures, heat loads and capacitances of every
// node, the conductors and the constants).
void OUTPUT() {
  if (GLOC.OUTIME != "ALL") return;
  GLOC.OPBLOK = "OUTPUTS";
  PRNDTB(" ", "L, T, QI, QS, C", 1);
  DMPTMD(" ", "NODES, CONDUCTORS, CONSTANTS", 1, " ");
  GLOC.OPBLOK = "";
  PARWRT("OUTPUTS");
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
