#include "runtime/fluidloop/geometry_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/control/model_blocks.h"
#include "runtime/control/run_end.h"
#include "runtime/control/status.h"
#include "runtime/fluidloop/fluid_state.h"
#include "runtime/fluidloop/support.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"
#include "runtime/thermal/start_checks.h"

namespace kalvir::fluidloop {
namespace {

// A node quantity that must be greater than zero, with its message code.
struct NodeQuantity {
  std::string_view words;
  double (*value)(std::int32_t n);
  std::int32_t code;
};

constexpr std::array kNodeQuantities{
    NodeQuantity{"flow area", [](std::int32_t n) { return gar_fluidnodeflowareas(n); }, 1},
    NodeQuantity{"length", [](std::int32_t n) { return gar_fluidnodelengths(n); }, 2},
    NodeQuantity{"hydraulic diameter", [](std::int32_t n) { return gar_fluidnodehydraulicdiameters(n); }, 3},
    NodeQuantity{"volume", [](std::int32_t n) { return gar_fluidnodevolumes(n); }, 4},
};
constexpr std::int32_t kAreaCode = 1, kFittingCode = 5, kPressureSourceCode = 8;

// True when node n's flow area is the one the start-up makes of its
// hydraulic diameter when the area is left undefined.
bool area_from_diameter(std::int32_t n) {
  return gar_fluidnodeflowareas(n) == circle_flow_area(gar_fluidnodehydraulicdiameters(n));
}
// Node quantities that may take either sign but must be numbers: the
// compliance and the volume change rate move the volume in every step.
constexpr std::array kNodeRates{
    NodeQuantity{"compliance", [](std::int32_t n) { return gar_fluidnodecompliances(n); }, 6},
    NodeQuantity{"volume change rate", [](std::int32_t n) { return gar_fluidnodevolumechangerates(n); }, 7},
};

// A link quantity that must be a finite number: the words that name it and
// its values by link.
struct LinkQuantity {
  std::string_view words;
  const gar::R64& values;
};

// Where a value came from, between the value and what the message names
// next: nothing at the start; the time and the block ORIGIN names when a
// block wrote it.
std::string written_at(std::string_view origin) {
  if (origin.empty()) return {};
  return " at TIMEN = " + value_text(GLOR.TIMEN) + ": " + std::string(origin) + ",";
}

// Stops the run with TEXT, MESBLD naming internal node NODE at its end.
[[noreturn]] void stop_on_geometry(std::string text, std::int32_t node, std::int32_t code) {
  text = padded(text, 170);
  MESBLD(node, text);
  SETERX(text, 4, code, "FGEOCK");
  internal_stop("FGEOCK " + std::to_string(code));
}

// Stops the run over a value of link L with TEXT, which names the value,
// then where it came from (ORIGIN, as in written_at) and the link's first
// node.
[[noreturn]] void stop_on_link(std::string text, std::int32_t l, std::string_view origin, std::int32_t code) {
  text += written_at(origin);
  text += origin.empty() ? ", link from" : " link from";
  stop_on_geometry(std::move(text), internal_index(link_first(l)), code);
}

// The geometry of fluid node N, ORIGIN as in written_at.
void check_node_geometry(std::string_view routine, std::int32_t n, std::string_view origin) {
  if (SDUNDF(gar_fluidnodeflowareas(n))) {
    // Left undefined, the area is made at start-up: this node was not.
    std::string text(routine);
    text += ": Fluid node flow area undefined@";
    text += origin.empty() ? "FINITS(\" \", 1) in the initial block initialises every fluid node and makes it the "
                             "circle of FD; not done at"
                           : "The undefined value" + written_at(origin) + " at";
    stop_on_geometry(text, internal_index(n), kAreaCode);
  }
  for (const NodeQuantity& q : kNodeQuantities) {
    const double v = q.value(n);
    if (std::isfinite(v) && v > 0.0) continue;
    std::string text(routine);
    text += ": Fluid node ";
    text += q.words;
    text += std::isfinite(v) ? " not greater than zero@Value " : " not a finite number@Value ";
    text += value_text(v);
    if (q.code == kAreaCode && area_from_diameter(n)) {
      // The user wrote FD, not the area: name what to mend.
      text += ", the circle of the hydraulic diameter FD ";
      text += value_text(gar_fluidnodehydraulicdiameters(n));
      text += ",";
    }
    text += written_at(origin);
    text += " at";
    stop_on_geometry(text, internal_index(n), q.code);
  }
  for (const NodeQuantity& q : kNodeRates) {
    const double v = q.value(n);
    if (std::isfinite(v)) continue;
    std::string text(routine);
    text += ": Fluid node ";
    text += q.words;
    text += " not a finite number@Value ";
    text += value_text(v);
    text += written_at(origin);
    text += " at";
    stop_on_geometry(text, internal_index(n), q.code);
  }
}

void check_geometry(std::string_view routine, std::string_view origin) {
  const std::int32_t nf = FLAGS(flagw::NF);
  for (std::int32_t n = 1; n <= nf; ++n) check_node_geometry(routine, n, origin);
}

void check_fitting_factors(std::string_view routine, std::string_view origin) {
  const std::int32_t nm = FLAGS(flagw::NM);
  for (std::int32_t l = 1; l <= nm; ++l) {
    const double k = gar_massflowlinkfittinglosses(l);
    if (std::isfinite(k) && k >= 0.0) continue;
    std::string text(routine);
    text += std::isfinite(k) ? ": Negative fitting factor of mass-flow link " : ": Fitting factor of mass-flow link ";
    text += std::to_string(l);
    text += std::isfinite(k) ? "@Value " : " not a finite number@Value ";
    text += value_text(k);
    stop_on_link(std::move(text), l, origin, kFittingCode);
  }
}

// A pump's head and its slope enter every link's momentum balance: one that
// is not a number spreads through every pressure of its loop.
void check_pressure_sources(std::string_view routine, std::string_view origin) {
  const std::int32_t nm = FLAGS(flagw::NM);
  const std::array<LinkQuantity, 2> sources{{{"Pressure source", gar_massflowlinkpressuresources},
                                             {"Pressure source slope", gar_massflowlinkpsourcederivs}}};
  for (const LinkQuantity& q : sources)
    for (std::int32_t l = 1; l <= nm; ++l) {
      const double v = q.values(l);
      if (std::isfinite(v)) continue;
      std::string text(routine);
      text += ": ";
      text += q.words;
      text += " of mass-flow link " + std::to_string(l) + " not a finite number@Value " + value_text(v);
      stop_on_link(std::move(text), l, origin, kPressureSourceCode);
    }
}

}  // namespace
}  // namespace kalvir::fluidloop

void FGEOCK(std::string_view ROUTINE) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  check_geometry(ROUTINE, {});
  check_fitting_factors(ROUTINE, {});
  check_pressure_sources(ROUTINE, {});
}

std::span<const kalvir::thermal::WrittenValues> kalvir::fluidloop::fluid_loop_written_values() {
  static const std::vector<thermal::WrittenValues> rows = [] {
    const std::span<const thermal::WrittenValues> thermal = thermal::thermal_written_values();
    std::vector<thermal::WrittenValues> r(thermal.begin(), thermal.end());
    r.push_back(thermal::fluid_temperature_written_values());
    r.push_back({block_array::kFluidGeometry, check_geometry});
    r.push_back({block_array::kFittingFactors, check_fitting_factors});
    r.push_back({block_array::kPressureSources, check_pressure_sources});
    return r;
  }();
  return rows;
}
