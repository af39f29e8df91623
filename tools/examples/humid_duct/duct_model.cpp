// The model program of the humid-air duct in duct.mdbtxt (the worked example
// of docs/fluid_loops.md): a fan, a cold plate below the air's dew point and
// an avionics box, run by the single-phase fluid-loop routine named on the
// command line (FLTNTS, FLTMTS or FLTNTF; FLTNTS without one). At the end
// it prints the duct's state and the water that condensed on the plate.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "runtime/platform/process.h"
#include "runtime/platform/units.h"
#include "runtime/program/model_program.h"

namespace {

constexpr std::string_view kModelName = "DUCT";

// The words kalvir_mdb_write printed for DUCT.MDB (also in DUCT.flags).
// They must agree with the file: the load compares them and stops otherwise.
constexpr std::array<std::int32_t, 41> kFlags{
    3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 49, 25, 16, 0, 92, 0, 0, 0, 0,
    0, 0, 48, 2, 1, 133, 20000, 1, 0, 0, 4, 3, 0, 56, 1, 0, 0, 0, 0, 0};
constexpr std::array<std::int32_t, 5> kSprsiz{1, 3, 0, 0, 0};

constexpr double kFan = 60.0;  // Pa, the fan's pressure rise on link 1

void (*routine)() = FLTNTS;

// The water a fluid node's air loses: the vapour its links bring, less the
// vapour they take away (a link carries the humidity ratio x of the node it
// comes from, x/(1 + x) of its mass flow as vapour). In a steady state it
// is the water that condensed there.
double water_lost(std::int32_t in_link, std::int32_t out_link) {
  const auto vapour = [](std::int32_t l) {
    // The link's first and second fluid node (1 to NF, in the order of the description).
    const std::int64_t end = gar_massflowlinkflowrates(l) >= 0.0 ? 2LL * l - 1 : 2LL * l;
    const std::int32_t from = gar_massflowlinkcondnodepairs(end);
    const double x = gar_fluidnodespechumidities(from);
    return gar_massflowlinkflowrates(l) * x / (1.0 + x);
  };
  return vapour(in_link) - vapour(out_link);
}

// The execution block: control constants, then the fluid-loop routine. TABS
// and PABS come from the description, where the initial block's FINITS
// finds them.
void EXECTN() {
  GLOR.TIMEND = 200.0;
  GLOR.OUTINT = 50.0;
  GLOR.DTIMEI = 0.5;
  GLOR.DTMIN = 1.0e-6;
  GLOR.DTMAX = 10.0;
  GLOR.DTPMAX = 1.0e10;
  GLOI.NLOOP = 100;
  GLOR.RELXCA = 1.0e-9;
  GLOR.FRLXCA = 1.0e-9;
  GLOR.RELXMA = 1.0e-10;
  GLOR.DAMPT = 1.0;
  GLOR.DAMPM = 1.0;  // neutral: flows and condensation rates undamped
  GLOR.MINFLO = 1.0e-12;
  GLOR.MINDP = 1.0e-6;
  GLOR.RLCOUR = 1.0;
  GLOI.FSTEPS = 1;
  GLOI.NLOOPH = 0;  // NLOOP's value
  GLOI.NLOOPT = 0;
  routine();
  char line[400];
  std::snprintf(line, sizeof line,
                " DUCT FLOWS = %.12e %.12e %.12e X = %.12e %.12e %.12e T = %.12e %.12e %.12e"
                " PLATE = %.12e BOX = %.12e RH = %.12e CONDENSATE = %.12e",
                gar_massflowlinkflowrates(1), gar_massflowlinkflowrates(2), gar_massflowlinkflowrates(3),
                gar_fluidnodespechumidities(1), gar_fluidnodespechumidities(2), gar_fluidnodespechumidities(3),
                gar_fluidnodetemps(1), gar_fluidnodetemps(2), gar_fluidnodetemps(3), gar_thermalnodetemps(1),
                gar_thermalnodetemps(2), gar_fluidnoderelhumidities(2), water_lost(1, 2));
  kalvir::platform::write_line(PRTINF(3), line);
}

// The initial block: the fluid nodes take their starting state (humid-air
// nodes their humidity ratio from PHI).
void IN0001() {
  GLOC.OPBLOK = "INITIAL";
  GLOI.MODEL = 1;
  FINITS(" ", 1);
  GLOC.OPBLOK = "";
}

// The variables 1 block: the fan is the pressure source of link 1.
void V10001() {
  GLOC.OPBLOK = "VARIABLES1";
  GLOI.MODEL = 1;
  PRMUPD();
  CHKTRM();
  gar_massflowlinkpressuresources(1) = kFan;
  GLOC.OPBLOK = "";
}

void V20001() {
  GLOC.OPBLOK = "VARIABLES2";
  GLOI.MODEL = 1;
  GLOI.STEPCT = GLOI.STEPCT + 1;
  PRMUPD();
  GLOC.OPBLOK = "";
}

// The outputs block: node tables with the fluid nodes.
void OUTPUT() {
  if (GLOC.OUTIME != "ALL") return;
  GLOC.OPBLOK = "OUTPUTS";
  PRNDTB(" ", "L, T", 1);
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

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view name(argv[1]);
    if (name == "FLTMTS") {
      routine = FLTMTS;
    } else if (name == "FLTNTF") {
      routine = FLTNTF;
    } else if (name != "FLTNTS") {
      std::fprintf(stderr, "duct_model: no fluid-loop routine %s (FLTNTS, FLTMTS or FLTNTF)\n", argv[1]);
      return 1;
    }
  }
  return kalvir::platform::run_program(main_routine);
}
