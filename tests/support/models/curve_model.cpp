// The model program of curve_model.h, built with kalvir_add_model_program as
// a preprocessor's output would be (its sizes read from CURVE.flags).
#include <cstdio>
#include <string>

#include "runtime/platform/units.h"
#include "runtime/program/model_program.h"
#include "tests/support/models/curve_model.h"
#include "tests/support/models/sized_model.h"
#include "tests/support/models/test_model_program.h"

namespace {

constexpr std::int32_t kBoard = 2;  // submodels count in the order of the description

// The board's heat load at the current time.
double board_power() {
  const std::int32_t power = kalvir::user_array("POWER", kBoard);
  return INTRP1(GLOR.TIMEN, power, 1);
}

// From the first variables 1 call at or after the time REWRITE_AT on, the
// block sets value REWRITE_K of the curve POWER (counted from 1 at its first
// value) to REWRITE_V, as a user's block writes an array value: through the
// curve's entry and gar_arrayvaluesreal. Nothing when the board has no real
// constant REWRITE_AT.
void rewrite_curve() {
  const auto at = kalvir::user_constant_place(kBoard, "REWRITE_AT");
  if (!at || at->kind != kalvir::UserConstantKind::kReal || GLOR.TIMEN < gar_userconstvaluesreal(at->position)) return;
  const std::int32_t power = kalvir::user_array("POWER", kBoard);
  const std::int32_t start = gar_arrayinfolist(gar_arrayinfopointers(power) + 2);
  gar_arrayvaluesreal(start + kalvir::user_integer_constant("REWRITE_K", kBoard) - 1) =
      kalvir::user_real_constant("REWRITE_V", kBoard);
}

void V10001() {
  GLOC.OPBLOK = "VARIABLES1";
  GLOI.MODEL = 1;
  PRMUPD();
  CHKTRM();
  ACDDYU();
  rewrite_curve();
  // Node 2 of the board, found by its user number (0, with a warning, when
  // the board has no node 2).
  const std::int32_t power = kalvir::user_array("POWER", kBoard);
  if (const std::int32_t node = INTNOD(kBoard, 2); node > 0)
    gar_thermalnodeheatsourcesinternal(node) = INTRP1(GLOR.TIMEM, power, 1);
  GLOC.OPBLOK = "";
}

// " BOARD at <time> T = <T1> <T2> <T3>": the board's temperatures by user
// number.
void print_board() {
  std::string line = std::string(curve::kBoardLine);
  char number[32];
  std::snprintf(number, sizeof number, "%.17g T =", GLOR.TIMEN);
  line += number;
  for (std::int32_t n = 1; n <= 3; ++n) {
    const std::int32_t node = INTNOD(kBoard, n);
    std::snprintf(number, sizeof number, " %.17g", node > 0 ? gar_thermalnodetemps(node) : 0.0);
    line += number;
  }
  kalvir::platform::write_line(PRTINF(3), line);
}

void OUTPUT() {
  if (GLOC.OUTIME != "ALL") return;
  GLOC.OPBLOK = "OUTPUTS";
  PRNDTB(" ", "L, T, QI", 1);
  char line[96];
  std::snprintf(line, sizeof line, "%s%.17g = %.17g", std::string(curve::kPowerLine).c_str(), GLOR.TIMEN,
                board_power());
  kalvir::platform::write_line(PRTINF(3), line);
  print_board();
  GLOC.OPBLOK = "";
  PARWRT("OUTPUTS");
}

void EXECTN() { SLCRNC(); }

}  // namespace

int main() {
  return kalvir::test::run_test_model_sized_by(curve::kSizesFile, curve::kModelName,
                                               {EXECTN, kalvir::test::plain_initial, V10001,
                                                kalvir::test::counting_variables2, OUTPUT});
}
