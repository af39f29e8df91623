// The model program of checks_model.h, built with kalvir_add_model_program
// as a preprocessor's output would be (its sizes read from CHECKS.flags).
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "runtime/platform/units.h"
#include "runtime/program/model_program.h"
#include "tests/support/models/checks_model.h"
#include "tests/support/models/sized_model.h"
#include "tests/support/models/test_model_program.h"

namespace {

// A statement the description asks for once: made by the variables BLOCK
// block at its first call with the time it reads at or after TIME.
struct Once {
  std::int32_t block = 1;
  double time = 0.0;
  bool pending = false;
  bool repeat = false;  // made again at every call from TIME on
  bool due(std::int32_t caller, double now) {
    if (!pending || block != caller || now < time) return false;
    pending = repeat;
    return true;
  }
};

// KEY, then the step's TIMEO and TIMEN, on the print.
void announce(std::string_view key) {
  char line[96];
  std::snprintf(line, sizeof line, "%s%.17g %.17g", std::string(key).c_str(), GLOR.TIMEO, GLOR.TIMEN);
  kalvir::platform::write_line(PRTINF(3), line);
}

// The status statement CHANGE asks for.
struct Change {
  std::string zent, status;
  Once once;
};

Change& change() {
  static Change c = [] {
    Change made;
    std::istringstream in(kalvir::test::character_constant("CHANGE"));
    made.once.pending = static_cast<bool>(in >> made.zent >> made.status >> made.once.time);
    if (!(in >> made.once.block)) made.once.block = 1;
    return made;
  }();
  return c;
}

void change_from(std::int32_t block) {
  if (Change& c = change(); c.once.due(block, GLOR.TIMEM)) {
    STATST(c.zent, c.status);
    announce(checks::kChangeLine);
  }
}

// The arrays EVENT writes into, each reached through its name at every
// write, as a user's block reaches it.
struct Target {
  std::string_view name;
  double& (*element)(std::int32_t index);
};
constexpr Target kTargets[] = {
    {"T", [](std::int32_t i) -> double& { return gar_thermalnodetemps(i); }},
    {"QI", [](std::int32_t i) -> double& { return gar_thermalnodeheatsourcesinternal(i); }},
    {"C", [](std::int32_t i) -> double& { return gar_thermalnodecapacitances(i); }},
    {"GL", [](std::int32_t k) -> double& { return gar_linearconds(k); }},
    {"FT", [](std::int32_t n) -> double& { return gar_fluidnodetemps(n); }},
    {"FLA", [](std::int32_t n) -> double& { return gar_fluidnodeflowareas(n); }},
    {"GP", [](std::int32_t l) -> double& { return gar_massflowlinkfittinglosses(l); }},
    {"PS", [](std::int32_t l) -> double& { return gar_massflowlinkpressuresources(l); }},
};

// The write EVENT asks for.
struct Write {
  double& (*element)(std::int32_t) = nullptr;
  std::int32_t index = 0;
  double value = 0.0;
  const double* clock = &GLOR.TIMEN;  // the time the block reads
  std::string soltyp;                  // the SOLTYP it waits for; empty: any
  Once once;
  bool announced = false;
};

Write& write() {
  static Write w = [] {
    Write made;
    std::istringstream in(kalvir::test::character_constant("EVENT"));
    std::string array, value, clock;
    std::int32_t node = 0;
    if (!(in >> array >> node >> value >> made.once.time >> made.once.block)) return made;
    made.once.repeat = in.peek() == '+' && in.get() == '+';
    // Reads nan and inf as well; U is the undefined marker.
    made.value = value == "U" ? std::bit_cast<double>(std::uint64_t{0x7FFFFFFFU}) : std::strtod(value.c_str(), nullptr);
    made.index = node;
    for (const Target& t : kTargets)
      if (array == t.name) made.element = t.element;
    if (in >> clock) {
      if (clock == "TIMEO") made.clock = &GLOR.TIMEO;
      if (clock == "TIMEM") made.clock = &GLOR.TIMEM;
      if (clock != "TIMEO" && clock != "TIMEM" && clock != "TIMEN") made.element = nullptr;
      in >> made.soltyp;
    }
    made.once.pending = made.element != nullptr;
    return made;
  }();
  return w;
}

void write_from(std::int32_t block) {
  Write& w = write();
  if (!w.soltyp.empty() && GLOC.SOLTYP.view().substr(0, w.soltyp.size()) != w.soltyp) return;
  if (w.once.due(block, *w.clock)) {
    w.element(w.index) = w.value;
    if (!w.announced) announce(checks::kWriteLine);
    w.announced = true;
  }
}

// The heat switch GLSWITCH asks for: the linear conductor it sets (0 for
// none), its rule and its state.
struct Switch {
  std::int32_t node = 0, conductor = 0;
  double set = 0.0, low = 0.0, high = 0.0, band = 0.0;
  bool on = false;
};

Switch& heat_switch() {
  static Switch s = [] {
    Switch made;
    std::int32_t other = 0;
    std::istringstream in(kalvir::test::character_constant("GLSWITCH"));
    if (!(in >> made.node >> other >> made.set >> made.low >> made.high)) return Switch{};
    if (!(in >> made.band)) made.band = 0.0;
    // The conductor is the node's linear entry whose other node is OTHER.
    const std::int32_t start = gar_pcsptrsthermal(1, made.node), count = gar_pcsptrsthermal(2, made.node);
    for (std::int32_t e = 0; e < count; ++e)
      if (gar_pcsthermal(start + 2 * e) == other) made.conductor = gar_pcsthermal(start + 2 * e + 1);
    return made;
  }();
  return s;
}

// The pump PUMP asks for: its link (0 for none) and head.
struct Pump {
  std::int32_t link = 0;
  double head = 0.0;
};

const Pump& pump() {
  static const Pump p = [] {
    Pump made;
    std::istringstream in(kalvir::test::character_constant("PUMP"));
    if (!(in >> made.link >> made.head)) return Pump{};
    if (made.link < 1 || made.link > FLAGS(flagw::NM)) {
      std::fprintf(stderr, "CHECKS: PUMP names link %d of %d\n", made.link, FLAGS(flagw::NM));
      std::exit(2);
    }
    return made;
  }();
  return p;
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
    if (pump().link > 0) gar_massflowlinkpressuresources(pump().link) = pump().head;
    change_from(1);
    write_from(1);
    if (Switch& s = heat_switch(); s.conductor > 0) {
      const double t = gar_thermalnodetemps(s.node);
      if (t >= s.set + s.band / 2) s.on = true;
      if (t < s.set - s.band / 2) s.on = false;
      gar_linearconds(s.conductor) = s.on ? s.high : s.low;
    }
  });
}

void V20001() {
  GLOC.OPBLOK = "VARIABLES2";
  GLOI.MODEL = 1;
  GLOI.STEPCT = GLOI.STEPCT + 1;
  change_from(2);
  write_from(2);
  PRMUPD();
  GLOC.OPBLOK = "";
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
  std::istringstream units(kalvir::test::character_constant("UNITS"));
  if (double tabs = 0.0, pabs = 0.0; units >> tabs >> pabs) {
    GLOR.TABS = tabs;
    GLOR.PABS = pabs;
  }
  if (const std::string balance = kalvir::test::character_constant("QTRSOL"); !balance.empty())
    kalvir::assign_padded(GLOC.QTRSOL.span(), balance);
  run();
  for (std::int32_t i = 1; i <= FLAGS(flagw::NNODE); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%s%d = %.9g", std::string(checks::kTemperatureLine).c_str(), i,
                  gar_thermalnodetemps(i));
    kalvir::platform::write_line(PRTINF(3), line);
  }
  for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n) {
    char line[256];
    std::snprintf(line, sizeof line, "%s%d T = %.17g P = %.17g FE = %.17g VQ = %.17g X = %.17g PHI = %.17g",
                  std::string(checks::kFluidLine).c_str(), n, gar_fluidnodetemps(n), gar_fluidnodepressures(n),
                  gar_fluidnodespecenthalpies(n), gar_fluidnodevapourqualities(n), gar_fluidnodespechumidities(n),
                  gar_fluidnoderelhumidities(n));
    kalvir::platform::write_line(PRTINF(3), line);
  }
  for (std::int32_t l = 1; l <= FLAGS(flagw::NM); ++l) {
    char line[96];
    std::snprintf(line, sizeof line, "%s%d M = %.17g", std::string(checks::kLinkLine).c_str(), l,
                  gar_massflowlinkflowrates(l));
    kalvir::platform::write_line(PRTINF(3), line);
  }
}

}  // namespace

int main() {
  return kalvir::test::run_test_model_sized_by(checks::kSizesFile, checks::kModelName,
                                            {EXECTN, IN0001, V10001, V20001, OUTPUT});
}
