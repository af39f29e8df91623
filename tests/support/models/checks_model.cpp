// The model program of checks_model.h, built with kalvir_add_model_program
// as a preprocessor's output would be (its sizes read from CHECKS.flags).
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "runtime/platform/units.h"
#include "runtime/program/model_program.h"
#include "tests/support/models/checks_model.h"
#include "tests/support/models/test_model_program.h"
#include "tools/mdb_description.h"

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
  GLOC.OPBLOK = "VARIABLES1";
  GLOI.MODEL = 1;
  PRMUPD();
  CHKTRM();
  ACDDYU();
  if (Change& c = change(); c.pending && GLOR.TIMEM >= c.time) {
    c.pending = false;
    STATST(c.zent, c.status);
  }
  GLOC.OPBLOK = "";
}

void OUTPUT() {
  if (GLOC.OUTIME != "ALL") return;
  GLOC.OPBLOK = "OUTPUTS";
  PRNDTB(" ", "L, T, QI, C", 1);
  GLOC.OPBLOK = "";
}

void EXECTN() {
  struct Routine {
    std::string_view name;
    void (*run)();
  };
  static constexpr std::array<Routine, 10> kRoutines{{{"SLCRNC", SLCRNC},
                                                      {"SLFRWD", SLFRWD},
                                                      {"SLFWBK", SLFWBK},
                                                      {"SLGEAR", SLGEAR},
                                                      {"SLGRDJ", SLGRDJ},
                                                      {"SLMODE", SLMODE},
                                                      {"FLTNTS", FLTNTS},
                                                      {"FLTMTS", FLTMTS},
                                                      {"FLTNTF", FLTNTF},
                                                      {"FGENFI", FGENFI}}};
  const std::string method(kalvir::trim_right(kalvir::test::character_constant("METHOD")));
  const Routine* routine = nullptr;
  for (const Routine& r : kRoutines)
    if (r.name == method) routine = &r;
  if (routine == nullptr) {
    std::fprintf(stderr, "CHECKS: no solution routine \"%s\"\n", method.c_str());
    std::exit(2);
  }
  routine->run();
  for (std::int32_t i = 1; i <= FLAGS(flagw::NNODE); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%s%d = %.9g", std::string(checks::kTemperatureLine).c_str(), i,
                  gar_thermalnodetemps(i));
    kalvir::platform::write_line(PRTINF(3), line);
  }
}

}  // namespace

int main() {
  kalvir::mdbw::SizesFile sizes;
  try {
    sizes = kalvir::mdbw::read_sizes_file(std::string(checks::kSizesFile));
  } catch (const kalvir::mdbw::DescriptionError& e) {
    std::fprintf(stderr, "%s: %s\n", std::string(checks::kSizesFile).c_str(), e.what());
    return 1;
  }
  return kalvir::test::run_test_model({sizes.sizes.flags, sizes.sizes.sprsiz, checks::kModelName,
                                       {EXECTN, IN0001, V10001, kalvir::test::counting_variables2, OUTPUT}});
}
