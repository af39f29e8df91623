/*
 * Support routines of the fluid loop that work directly on the model's fluid arrays. They compute
 * link conductances from node specific heats, the heat into a fluid node split by kind, a node's
 * net mass inflow and the relative change of a link flow. The volume changes come from a set rate
 * or from compliance, and each node's flow area or length follows its volume. Also here are the
 * printed text of a number, the fluid profile table and the test for humid air.
 */
#include "runtime/fluidloop/support.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "runtime/control/control_constants.h"
#include "runtime/control/messages.h"
#include "runtime/fluidloop/node_order.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/modeldata/fpcs.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"
#include "runtime/thermal/network_sums.h"

namespace kalvir::fluidloop {
namespace {

// The geometry that follows a volume change dv of node n (volume v after
// the change): flag 'A' keeps the length, flag 'L' the flow area.
void follow_volume(std::int32_t n, double v, double dv, std::string_view routine) {
  // Nothing to follow: an incompressible node without a volume change keeps
  // its geometry, whatever its volume.
  if (dv == 0.0) return;
  const char flag = gar_fluidnodevolumecontrolflags(n)[0];
  const double length = gar_fluidnodelengths(n);
  // Flag 'A' changes flow area and hydraulic diameter at fixed length, unless SMINDL holds for the
  // length. Flag 'L' changes the length at fixed area. Any other flag changes the volume alone.
  const bool by_area = flag == 'A' && !SMINDL(length);
  const bool by_length = !by_area && flag == 'L';
  // A volume that is not positive has no geometry: the square root and the
  // division below would give NaN or infinity and carry it into every
  // property of the node.
  if (!(v > 0.0) || (by_area && !(v - dv > 0.0)) || (by_length && !(gar_fluidnodeflowareas(n) > 0.0)))
    thermal::fatal_node_message(std::string(routine) +
                                    ": Fluid node volume or flow area not positive@Check VOL, FLA, FL, VDT and CMP of",
                                internal_index(n), routine);
  gar_fluidnodevolumes(n) = v;
  if (by_area) {
    gar_fluidnodeflowareas(n) = v / length;
    // The diameter scales with the square root of the area ratio: a volume going from 2 to 8 at
    // fixed length quadruples the area and doubles the diameter.
    gar_fluidnodehydraulicdiameters(n) *= std::sqrt(v / (v - dv));
  } else if (by_length) {
    gar_fluidnodelengths(n) = v / gar_fluidnodeflowareas(n);
  }
}

}  // namespace
}  // namespace kalvir::fluidloop

std::string kalvir::fluidloop::value_text(double v) {
  const std::string field = platform::edit_e(v, 13, 5, 0, 1);
  // Leading blanks of the 13-wide E field are dropped; an all-blank field gives an empty string
  // because npos is clamped to the size.
  return field.substr(std::min(field.find_first_not_of(' '), field.size()));
}

void FPNTRS(std::int32_t NF, const kalvir::fluidloop::ProfileIndex& TABLE, std::int32_t& L,
            kalvir::fluidloop::Numbering HOW) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  profile_table(NF, "FPNTRS", TABLE, {}, L, HOW, GroupEnd::Any);
}

bool FTAIRW(std::int32_t NF) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  for (std::int32_t n = 1; n <= NF; ++n)
    if (trim_right(gar_fluidnodefluidtypes(n)) == "AIRW") return true;
  return false;
}

void SGMCAL(std::int32_t N) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const auto cp = [](std::int32_t n) {
    return XCP(gar_fluidnodepressures(n), gar_fluidnodetemps(n), gar_fluidnodevapourqualities(n), fluid_slot(n),
               internal_index(n));
  };
  for (std::int32_t l = 1; l <= N; ++l)
    gar_massflowlinkconds(l) = std::abs(gar_massflowlinkflowrates(l)) * (cp(link_first(l)) + cp(link_second(l))) / 2.0;
}

void SFCDHF(std::int32_t J, std::int32_t SLOT, double& QSOURCE, double& QFLUIDIC, double& QLINEAR, double& QLINK,
            double& QRAD) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  // All five parts start at zero, so a node without sources or list entries reports no heat; each
  // part is positive for heat into node J.
  QSOURCE = QFLUIDIC = QLINEAR = QLINK = QRAD = 0.0;
  const double tj = gar_fluidnodetemps(J), tabs = GLOR.TABS;
  const double m = gar_fluidnodemassflowsources(J);
  // Only a mass source above zero brings heat here, at the specific heat of the mean of node and
  // source temperatures.
  if (m > 0.0) {
    const double tsource = gar_fluidnodemasssourcetemps(J);
    const double cp =
        XCP(gar_fluidnodepressures(J), (tj + tsource) / 2.0, gar_fluidnodevapourqualities(J), SLOT, internal_index(J));
    QSOURCE = m * cp * (tsource - tj);
  }
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const auto thermal_t = [&](std::int32_t k) {
    // Neighbour numbers above NNODE name fluid nodes, with NNODE + n being fluid node n.
    return k <= nnode ? gar_thermalnodetemps(k) : gar_fluidnodetemps(k - nnode);
  };
  const double tj4 = std::pow(tj + tabs, 4);
  walk_fluid_list(J, [&](std::int32_t kind, std::int32_t k, std::int32_t nb) {
    switch (kind) {
      case 1:
        // Only active links whose flow enters J carry their upstream node's temperature in.
        if (link_active(k) && flows_into(k, J)) QLINK += gar_massflowlinkconds(k) * (gar_fluidnodetemps(nb) - tj);
        break;
      case 2:
        if (gar_linearcondacts(k)[0] == 'A') QLINEAR += gar_linearconds(k) * (thermal_t(nb) - tj);
        break;
      case 3:
        if (gar_radiativecondacts(k)[0] == 'A')
          QRAD += GLOR.STEFAN * gar_radiativeconds(k) * (std::pow(thermal_t(nb) + tabs, 4) - tj4);
        break;
      default:
        if (k >= 1 && gar_fluidiccondacts(k)[0] == 'A') QFLUIDIC += gar_fluidicconds(k) * (thermal_t(nb) - tj);
        break;
    }
    return true;
  });
}

void CVOLST(std::int32_t NF, double DTIMEU, std::span<double> RATES) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  for (std::int32_t n = 1; n <= NF; ++n) {
    const double rate = gar_fluidnodevolumechangerates(n);
    const double dv = rate * DTIMEU;
    follow_volume(n, gar_fluidnodevolumes(n) + dv, dv, "CVOLST");
    RATES[static_cast<std::size_t>(n - 1)] = rate;
  }
}

namespace kalvir::fluidloop {
namespace {

// Node n's volume changes by dv under its compliance; the geometry follows
// and, with ADDRATE, the change enters the step's volume change rate.
void comply(std::int32_t n, double dv, std::span<double> X, bool ADDRATE, double DTIMEU) {
  follow_volume(n, gar_fluidnodevolumes(n) + dv, dv, "CVOLSP");
  // The volume change enters X as a rate over the step: 0.01 over DTIMEU 2.0 adds 0.005.
  if (ADDRATE) X[static_cast<std::size_t>(n - 1)] += dv / DTIMEU;
}

}  // namespace
}  // namespace kalvir::fluidloop

void CVOLSP(std::int32_t NF, std::span<const double> PNEW, std::span<double> X, bool ADDRATE, double DTIMEU) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  for (std::int32_t n = 1; n <= NF; ++n) {
    const double dp = PNEW[static_cast<std::size_t>(n - 1)] - gar_fluidnodepressures(n);
    // Linear in the rise above the current pressure: compliance 1.0E-5 and a rise of 1.0E4 change
    // the volume by 10%.
    comply(n, dp * gar_fluidnodecompliances(n) * gar_fluidnodevolumes(n), X, ADDRATE, DTIMEU);
  }
}

void CVOLSP(std::int32_t NF, std::span<const double> PNEW, std::span<const double> PSTART,
            std::span<const double> VSTART, std::span<double> X, bool ADDRATE, double DTIMEU) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  for (std::int32_t n = 1; n <= NF; ++n) {
    const auto k = static_cast<std::size_t>(n - 1);
    // The volume is measured from the step's start values and applied as a difference to the
    // current volume, so calling again within a step does not compound. Compliance 1.0E-5 and a
    // rise of 1.0E4 give about 1.105 x VSTART.
    const double v = VSTART[k] * std::exp(gar_fluidnodecompliances(n) * (PNEW[k] - PSTART[k]));
    comply(n, v - gar_fluidnodevolumes(n), X, ADDRATE, DTIMEU);
  }
}

std::int32_t SMODND(std::int32_t J) { return gar_fluidnodemodelnums(J); }

double MFCONS(std::int32_t N, std::int32_t EXCLUDE) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  // Net inflow is the source, plus the flow of active links ending at N, minus that of links
  // starting at N, leaving out link EXCLUDE.
  double sum = gar_fluidnodemassflowsources(N);
  walk_fluid_list(N, [&](std::int32_t kind, std::int32_t l, std::int32_t) {
    if (kind != 1) return false;
    if (l != EXCLUDE && link_active(l)) {
      const double m = gar_massflowlinkflowrates(l);
      if (link_second(l) == N) sum += m;
      if (link_first(l) == N) sum -= m;
    }
    return true;
  });
  return sum;
}

void MFCHK(std::int32_t LINK, double MINFLO, double NEW, double OLD) {
  double c = 0.0;
  // The relative change is taken against OLD, or against NEW when |OLD| is within MINFLO, and is 0
  // when both are: OLD 2.0 and NEW 2.5 give 0.25.
  if (std::abs(OLD) > MINFLO)
    c = std::abs((NEW - OLD) / OLD);
  else if (std::abs(NEW) > MINFLO)
    c = std::abs((NEW - OLD) / NEW);
  if (c > GLOR.RELXMC) {
    GLOR.RELXMC = c;
    GLOI.NRLXMC = LINK;
  }
}
