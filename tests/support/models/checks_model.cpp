// The model program of checks_model.h, built with kalvir_add_model_program
// as a preprocessor's output would be (its sizes read from CHECKS.flags).
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "runtime/platform/units.h"
#include "runtime/program/model_program.h"
#include "tests/support/models/checks_model.h"
#include "tests/support/models/sized_model.h"
#include "tests/support/models/test_model_program.h"

namespace {

// The status statement CHANGE asks for, made once.
struct Change {
  std::string zent, status;
  double time = 0.0;
  bool pending = false;
};

Change& change() {
  static Change c = [] {
    Change made;
    std::istringstream in(kalvir::test::character_constant("CHANGE"));
    made.pending = static_cast<bool>(in >> made.zent >> made.status >> made.time);
    return made;
  }();
  return c;
}

void IN0001() {
  GLOC.OPBLOK = "INITIAL";
  GLOI.MODEL = 1;
  if (FLAGS(flagw::NF) > 0) FINITS(" ", 1);
  GLOC.OPBLOK = "";
}

void V10001() {
  kalvir::test::variables1_block([] {
    ACDDYU();
    if (Change& c = change(); c.pending && GLOR.TIMEM >= c.time) {
      c.pending = false;
      STATST(c.zent, c.status);
      char line[64];
      std::snprintf(line, sizeof line, "%s%.17g", std::string(checks::kChangeLine).c_str(), GLOR.TIMEO);
      kalvir::platform::write_line(PRTINF(3), line);
    }
  });
}

void OUTPUT() {
  if (GLOC.OUTIME != "ALL") return;
  GLOC.OPBLOK = "OUTPUTS";
  PRNDTB(" ", "L, T, QI, C", 1);
  GLOC.OPBLOK = "";
}

void EXECTN() {
  const std::string method = kalvir::test::character_constant("METHOD");
  auto* const run = kalvir::test::solution_routine(method);
  if (run == nullptr) {
    std::fprintf(stderr, "CHECKS: no solution routine \"%s\"\n", method.c_str());
    std::exit(2);
  }
  run();
  for (std::int32_t i = 1; i <= FLAGS(flagw::NNODE); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%s%d = %.9g", std::string(checks::kTemperatureLine).c_str(), i,
                  gar_thermalnodetemps(i));
    kalvir::platform::write_line(PRTINF(3), line);
  }
}

}  // namespace

int main() {
  return kalvir::test::run_test_model_sized_by(checks::kSizesFile, checks::kModelName,
                                            {EXECTN, IN0001, V10001, kalvir::test::counting_variables2, OUTPUT});
}
