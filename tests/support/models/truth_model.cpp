// The model program of truth_model.h, built with kalvir_add_model_program as
// a preprocessor's output would be (its sizes read from TRUTH.flags).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "runtime/modeldata/packed_store.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/units.h"
#include "runtime/program/model_program.h"
#include "tests/support/models/sized_model_program.h"
#include "tests/support/models/test_model_program.h"
#include "tests/support/models/truth_model.h"

namespace {

// The main model's first integer user constant (MAXCYC).
std::int32_t max_cycles() { return gar_userconstvaluesint(gar_modeldirectory(9, 1) + 1); }

// The main model's character user constant NAME, as the packed store holds
// it; blank when the model has none of that name.
std::string character_constant(std::string_view name) {
  const std::optional<kalvir::UserConstantPlace> place = kalvir::user_constant_place(1, name);
  if (!place || place->kind != kalvir::UserConstantKind::kCharacter) return {};
  const auto rows = static_cast<std::int32_t>(gar_userconstvalueschar.size());
  kalvir::Chars<256> value;
  std::int32_t length = 0, ierr = 0;
  DBFZPK(gar_userconstvalueschar, rows, 133 * rows, static_cast<std::int32_t>(place->position), length, value.span(),
         ierr);
  return ierr == 0 ? std::string(value.data(), static_cast<std::size_t>(length)) : std::string();
}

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

void IN0001() {
  GLOC.OPBLOK = "INITIAL";
  GLOI.MODEL = 1;
  if (const std::string nodes = heater_nodes(); !kalvir::is_blank(nodes))
    htr_Define("BOARD HEATER", nodes, truth::kHeaterOn, truth::kHeaterOff, 1, nodes, 0, 0, truth::kHeaterLoad, 0, 0.0,
               1.0, 1, 0, 1, 1.0, 1.0, 15.0);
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

// The final transient's routine, by the name METHOD gives.
void final_transient() {
  struct Routine {
    std::string_view name;
    void (*run)();
  };
  static constexpr std::array<Routine, 6> kRoutines{{{"SLCRNC", SLCRNC},
                                                     {"SLFRWD", SLFRWD},
                                                     {"SLFWBK", SLFWBK},
                                                     {"SLGEAR", SLGEAR},
                                                     {"SLGRDJ", SLGRDJ},
                                                     {"SLMODE", SLMODE}}};
  const std::string method = character_constant("METHOD");
  for (const Routine& r : kRoutines)
    if (kalvir::is_blank(method) ? r.name == "SLCRNC" : r.name == kalvir::trim_right(method)) return r.run();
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
  return kalvir::test::run_sized_test_model(truth::kSizesFile, truth::kModelName,
                                            {EXECTN, IN0001, V10001, V20001, OUTPUT});
}
