// The model program of branch_loop_model.h, built with
// kalvir_add_model_program as a preprocessor's output would be (its sizes
// read from BRANCH.flags).
#include <cstdio>
#include <string>

#include "runtime/platform/units.h"
#include "runtime/program/model_program.h"
#include "tests/support/models/branch_loop_model.h"
#include "tests/support/models/test_model_program.h"

namespace {

constexpr std::int32_t kPlateA = 1, kPlateB = 2, kSinkNode = 3;
constexpr std::int32_t kPumpLink = 1;

// The heat the sink takes: every active linear conductor of the sink node,
// at the temperatures of both its ends (a fluid node's end in the fluid
// temperatures).
double heat_to_sink() {
  double q = 0.0;
  const std::int32_t nnode = FLAGS(1);
  const std::int32_t start = gar_pcsptrsthermal(1, kSinkNode), count = gar_pcsptrsthermal(2, kSinkNode);
  for (std::int32_t e = 0; e < count; ++e) {
    const std::int32_t j = gar_pcsthermal(start + 2 * e), k = gar_pcsthermal(start + 2 * e + 1);
    const double tj = j > nnode ? gar_fluidnodetemps(j - nnode) : gar_thermalnodetemps(j);
    q += gar_linearconds(k) * (tj - gar_thermalnodetemps(kSinkNode));
  }
  return q;
}

void EXECTN() {
  FLTNTS();
  char line[160];
  std::snprintf(line, sizeof line, "%s%.12g PLATE B = %.12g SINK = %.12g", std::string(branch_loop::kEndLine).c_str(),
                gar_thermalnodetemps(kPlateA), gar_thermalnodetemps(kPlateB), heat_to_sink());
  kalvir::platform::write_line(PRTINF(3), line);
}

void V10001() {
  kalvir::test::variables1_block([] {
    gar_thermalnodeheatsourcesinternal(kPlateA) = branch_loop::kLoadA;
    gar_thermalnodeheatsourcesinternal(kPlateB) = branch_loop::kLoadB;
    // The pump's head curve at the link's present flow.
    const double m = gar_massflowlinkflowrates(kPumpLink);
    gar_massflowlinkpressuresources(kPumpLink) = 8000.0 - 1.0e6 * m * (m < 0.0 ? -m : m);
  });
}

void OUTPUT() {
  if (GLOC.OUTIME != "ALL") return;
  GLOC.OPBLOK = "OUTPUTS";
  PRNDTB(" ", "L, T", 1);
  GLOC.OPBLOK = "";
}

}  // namespace

int main() {
  return kalvir::test::run_test_model_sized_by(branch_loop::kSizesFile, branch_loop::kModelName,
                                               {EXECTN, kalvir::test::fluid_initial, V10001, kalvir::test::counting_variables2, OUTPUT});
}
