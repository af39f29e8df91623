// The model program of truth_model.h, built with kalvir_add_model_program as
// a preprocessor's output would be (its sizes read from TRUTH.flags).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "runtime/platform/fixed_string.h"
#include "runtime/platform/units.h"
#include "runtime/program/model_program.h"
#include "tests/support/models/sized_model.h"
#include "tests/support/models/test_model_program.h"
#include "tests/support/models/truth_model.h"

namespace {

// The main model's first integer user constant (MAXCYC).
std::int32_t max_cycles() { return gar_userconstvaluesint(gar_modeldirectory(9, 1) + 1); }

using kalvir::test::character_constant;

std::string heater_nodes() { return character_constant("HEATER"); }

// The node groups of GROUPS, each printed and dumped to GROUP<k>.TMD as a
// model's outputs block asks for them, the group text as the user wrote it.
void group_outputs() {
  const std::string groups = character_constant("GROUPS");
  std::size_t from = 0;
  for (int k = 1; from < groups.size(); ++k) {
    const std::size_t bar = std::min(groups.find('|', from), groups.size());
    const std::string item = groups.substr(from, bar - from);
    from = bar + 1;
    const std::size_t slash = item.find('/');
    const std::int32_t subref = std::stoi(item.substr(0, slash));
    const std::string zlabel = slash == std::string::npos || slash + 1 == item.size() ? " " : item.substr(slash + 1);
    PRNDTB(zlabel, "L, T", subref);
    DMPTMD(zlabel, "NODES(T), CONDUCTORS(GL, GR)", subref, "GROUP" + std::to_string(k));
  }
}

// PROBE "ARRAY I [J]": the variables 1 block writes the element a user's
// block might (T: the temperature of node I, rewritten unchanged; LINK: the
// pressure source of link I, set to 0, a fan switched off; DIR: reads
// gar_modeldirectory(I, J)). Nothing when PROBE is blank or absent.
void probe() {
  static const std::string text = character_constant("PROBE");
  if (kalvir::is_blank(text)) return;
  std::istringstream in(text);
  std::string array;
  std::int64_t i = 0, j = 1;
  in >> array >> i >> j;
  if (array == "T") {
    gar_thermalnodetemps(i) = gar_thermalnodetemps(i);
  } else if (array == "LINK") {
    gar_massflowlinkpressuresources(i) = 0.0;
  } else if (array == "DIR") {
    static_cast<void>(gar_modeldirectory(i, j));
  }
}

// HTRLOAD "CURVE PERIOD": the heater's load follows the main model's curve
// CURVE cyclically over PERIOD (load option 2); blank or absent: the
// constant load.
struct HeaterLoad {
  std::int32_t option = 0;
  std::int32_t curve = 0;
  double period = 0.0;
};
HeaterLoad heater_load() {
  const std::string text = character_constant("HTRLOAD");
  if (kalvir::is_blank(text)) return {};
  std::istringstream in(text);
  std::string name;
  double period = 0.0;
  in >> name >> period;
  return {2, kalvir::user_array(name), period};
}

void IN0001() {
  GLOC.OPBLOK = "INITIAL";
  GLOI.MODEL = 1;
  if (const std::string nodes = heater_nodes(); !kalvir::is_blank(nodes)) {
    const HeaterLoad load = heater_load();
    htr_Define("BOARD HEATER", nodes, truth::kHeaterOn, truth::kHeaterOff, 1, nodes, 0, load.option,
               load.option == 0 ? truth::kHeaterLoad : 0.0, load.curve, load.period, 1.0, 1, 0, 1, 1.0, 1.0, 15.0);
  }
  GLOC.OPBLOK = "";
}

void V10001() {
  GLOC.OPBLOK = "VARIABLES1";
  GLOI.MODEL = 1;
  PRMUPD();
  CHKTRM();
  ACDDYU();
  HEATER_UPDATE();
  probe();
  GLOI.MODEL = 1;
  GLOC.OPBLOK = "";
}

void V20001() {
  GLOC.OPBLOK = "VARIABLES2";
  GLOI.MODEL = 1;
  GLOI.STEPCT = GLOI.STEPCT + 1;
  PRMUPD();
  HEATER_UPDATE();
  GLOI.MODEL = 1;
  GLOC.OPBLOK = "";
  PARWRT("VARIABLES2");
}

void OUTPUT() {
  if (GLOC.OUTIME != "ALL") return;
  GLOC.OPBLOK = "OUTPUTS";
  PRNDTB(" ", "L, T, QI, C", 1);
  DMPTMD(" ", "NODES, CONDUCTORS, CONSTANTS", 1, " ");
  group_outputs();
  GLOC.OPBLOK = "";
  PARWRT("OUTPUTS");
}

// The final transient's routine, by the name METHOD gives (SLCRNC when blank).
void final_transient() {
  const std::string method = character_constant("METHOD");
  if (auto* const run = kalvir::test::solution_routine(kalvir::is_blank(method) ? "SLCRNC" : method)) return run();
  std::fprintf(stderr, "TRUTH: no solution routine %s\n", method.c_str());
  std::exit(2);
}

void EXECTN() {
  if (const std::int32_t cycles = max_cycles(); cycles > 0)
    SOLCYC("SLCRNC", truth::kCycleTolerance, 1.0e10, GLOR.TIMEND - GLOR.TIMEO, cycles, " ", "NONE");
  final_transient();
  char line[64];
  std::snprintf(line, sizeof line, " T1 = %.6f", gar_thermalnodetemps(gar_modeldirectory(3, 1) + 1));
  kalvir::platform::write_line(PRTINF(3), line);
}

}  // namespace

int main() {
  return kalvir::test::run_test_model_sized_by(truth::kSizesFile, truth::kModelName,
                                               {EXECTN, IN0001, V10001, V20001, OUTPUT});
}
