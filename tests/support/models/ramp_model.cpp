// The model program of ramp_model.h, built with kalvir_add_model_program as
// a preprocessor's output would be (its sizes read from RAMP.flags).
#include <cstdio>
#include <string>

#include "runtime/platform/units.h"
#include "runtime/program/model_program.h"
#include "tests/support/models/ramp_model.h"
#include "tests/support/models/sized_model.h"
#include "tests/support/models/test_model_program.h"

namespace {

// main replaces SLGEAR only when the program gets an argument; EXECTN calls whatever this points
// to.
void (*method)() = &SLGEAR;

void V20001() {
  GLOC.OPBLOK = "VARIABLES2";
  GLOI.MODEL = 1;
  GLOI.STEPCT = GLOI.STEPCT + 1;
  // The node is written only when INTNOD gives a positive number. Example: RATE 2 and TIMEN 5 set
  // it to 10.
  if (const std::int32_t node = INTNOD(1, 1); node > 0)
    gar_thermalnodetemps(node) = kalvir::user_real_constant("RATE") * GLOR.TIMEN;
  char line[64];
  // kStepLine's 13 characters plus at most about 24 for %.17g fit in 64 bytes.
  std::snprintf(line, sizeof line, "%s%.17g", std::string(ramp::kStepLine).c_str(), GLOR.TIMEN);
  kalvir::platform::write_line(PRTINF(3), line);
  PRMUPD();
  GLOC.OPBLOK = "";
}

void OUTPUT() {
  if (GLOC.OUTIME != "ALL") return;
  GLOC.OPBLOK = "OUTPUTS";
  PRNDTB(" ", "L, T, QI, C", 1);
  DMPTMD(" ", "NODES", 1, " ");
  GLOC.OPBLOK = "";
}

void EXECTN() { method(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string name = argv[1];
    // Only names starting with SL are looked up, so FLTNTS and the other fluid routines get the
    // usage line.
    method = name.starts_with("SL") ? kalvir::test::solution_routine(name) : nullptr;
    if (method == nullptr) {
      std::fprintf(stderr, "usage: %s [SLCRNC|SLFWBK|SLFRWD|SLGEAR|SLGRDJ|SLMODE]\n", argv[0]);
      return 1;
    }
  }
  return kalvir::test::run_test_model_sized_by(
      ramp::kSizesFile, ramp::kModelName,
      {EXECTN, kalvir::test::plain_initial, kalvir::test::plain_variables1, V20001, OUTPUT});
}
