#include "runtime/fluidloop/state_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/fluidloop/support.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"

using namespace kalvir;
using namespace kalvir::fluidloop;

namespace {

constexpr std::size_t kTextWidth = 255;
constexpr std::int32_t kMixedFluids = 1, kPressure = 2, kNoReference = 3;

[[noreturn]] void stop(std::string text, std::int32_t code) {
  SETERX(padded(text, kTextWidth), 4, code, "FLSTCK");
  internal_stop("FLSTCK " + std::to_string(code));
}

std::string value_text(double v) {
  const std::string field = platform::edit_e(v, 13, 5, 0, 1);
  return field.substr(std::min(field.find_first_not_of(' '), field.size()));
}

// "Node 20 in main model" (or "... in model LOOP (...)"): what MESBLD adds
// for fluid node n, without the blank it starts with.
std::string node_words(std::int32_t n) {
  std::array<char, 160> text{};
  text.fill(' ');
  text[0] = '|';
  MESBLD(internal_index(n), text);
  const std::string_view words = trim_right(std::string_view(text.data(), text.size())).substr(1);
  return std::string(words.substr(std::min(words.find_first_not_of(' '), words.size())));
}

std::string fluid_name(std::int32_t n) {
  const auto row = gar_fluidnodefluidtypes.row(n);
  return std::string(trim_right(std::string_view(row.data(), row.size())));
}

void check_links_carry_one_fluid(std::string_view routine) {
  const std::int32_t nm = FLAGS(flagw::NM);
  for (std::int32_t l = 1; l <= nm; ++l) {
    const std::int32_t a = link_first(l), b = link_second(l);
    if (fluid_slot(a) == fluid_slot(b)) continue;
    std::string text(routine);
    text += ": Fluids differ across mass-flow link ";
    text += std::to_string(l);
    text += "@It joins ";
    text += node_words(a) + " (" + fluid_name(a) + ") to " + node_words(b) + " (" + fluid_name(b) + ")";
    text += "; a link carries the fluid of both its nodes";
    stop(text, kMixedFluids);
  }
}

void check_absolute_pressures(std::string_view routine) {
  const std::int32_t nf = FLAGS(flagw::NF);
  for (std::int32_t n = 1; n <= nf; ++n) {
    const double p = gar_fluidnodepressures(n), absolute = p + GLOR.PABS;
    if (std::isfinite(absolute) && absolute > 0.0) continue;
    std::string text(routine);
    text += ": Fluid node absolute pressure not greater than zero@Pressure P ";
    text += value_text(p);
    text += " with PABS ";
    text += value_text(GLOR.PABS);
    text += " (P + PABS is the absolute pressure in Pa) at ";
    text += node_words(n);
    stop(text, kPressure);
  }
}

// Groups of nodes joined by links the pressure matrix assembles: each needs
// a node that holds its pressure, or its rows sum to zero.
void check_pressure_references(std::string_view routine) {
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  std::vector<std::int32_t> root(static_cast<std::size_t>(nf) + 1);
  std::iota(root.begin(), root.end(), 0);
  const auto at = [](std::int32_t n) { return static_cast<std::size_t>(n); };
  // Each group's root is its lowest node: the larger root joins the smaller.
  const auto find = [&](std::int32_t n) {
    while (root[at(n)] != n) {
      root[at(n)] = root[at(root[at(n)])];
      n = root[at(n)];
    }
    return n;
  };
  std::vector<char> linked(static_cast<std::size_t>(nf) + 1, 0), held(static_cast<std::size_t>(nf) + 1, 0);
  for (std::int32_t l = 1; l <= nm; ++l) {
    if (!link_active(l) || SMINDL(gar_massflowlinkfittinglosses(l))) continue;
    const std::int32_t a = find(link_first(l)), b = find(link_second(l));
    root[at(std::max(a, b))] = std::min(a, b);
    linked[at(link_first(l))] = linked[at(link_second(l))] = 1;
  }
  for (std::int32_t n = 1; n <= nf; ++n)
    if (fixed_pressure(n)) held[at(find(n))] = 1;
  for (std::int32_t n = 1; n <= nf; ++n) {
    if (!linked[at(n)] || find(n) != n || held[at(n)]) continue;
    std::string text(routine);
    text += ": No pressure reference in a group of linked fluid nodes@Give one node of each group of fluid nodes "
            "joined by links status J or R, which holds its pressure; none does in the group of ";
    text += node_words(n);
    stop(text, kNoReference);
  }
}

}  // namespace

void FLSTCK(std::string_view ROUTINE, bool SINGLE_PHASE) {
  check_links_carry_one_fluid(ROUTINE);
  check_absolute_pressures(ROUTINE);
  if (SINGLE_PHASE) check_pressure_references(ROUTINE);
}
