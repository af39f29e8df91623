#include "runtime/fluidloop/geometry_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/control/status.h"
#include "runtime/fluidloop/fluid_state.h"
#include "runtime/fluidloop/support.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"

using namespace kalvir;
using namespace kalvir::fluidloop;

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
constexpr std::int32_t kAreaCode = 1, kFittingCode = 5;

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

// Stops the run with TEXT, MESBLD naming internal node NODE at its end.
[[noreturn]] void stop_on_geometry(std::string text, std::int32_t node, std::int32_t code) {
  text = padded(text, 170);
  MESBLD(node, text);
  SETERX(text, 4, code, "FGEOCK");
  internal_stop("FGEOCK " + std::to_string(code));
}

}  // namespace

void FGEOCK(std::string_view ROUTINE) {
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  for (std::int32_t n = 1; n <= nf; ++n) {
    if (SDUNDF(gar_fluidnodeflowareas(n))) {
      // Left undefined, the area is made at start-up: this node was not.
      std::string text(ROUTINE);
      text += ": Fluid node flow area undefined@FINITS(\" \", 1) in the initial block initialises every fluid node "
              "and makes it the circle of FD; not done at";
      stop_on_geometry(text, internal_index(n), kAreaCode);
    }
    for (const NodeQuantity& q : kNodeQuantities) {
      const double v = q.value(n);
      if (std::isfinite(v) && v > 0.0) continue;
      std::string text(ROUTINE);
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
      text += " at";
      stop_on_geometry(text, internal_index(n), q.code);
    }
    for (const NodeQuantity& q : kNodeRates) {
      const double v = q.value(n);
      if (std::isfinite(v)) continue;
      std::string text(ROUTINE);
      text += ": Fluid node ";
      text += q.words;
      text += " not a finite number@Value ";
      text += value_text(v);
      text += " at";
      stop_on_geometry(text, internal_index(n), q.code);
    }
  }
  for (std::int32_t l = 1; l <= nm; ++l) {
    const double k = gar_massflowlinkfittinglosses(l);
    if (std::isfinite(k) && k >= 0.0) continue;
    std::string text(ROUTINE);
    text += std::isfinite(k) ? ": Negative fitting factor of mass-flow link " : ": Fitting factor of mass-flow link ";
    text += std::to_string(l);
    text += std::isfinite(k) ? "@Value " : " not a finite number@Value ";
    text += value_text(k);
    text += ", link from";
    stop_on_geometry(text, internal_index(link_first(l)), kFittingCode);
  }
}
