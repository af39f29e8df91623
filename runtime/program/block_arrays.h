// The global arrays as a model's blocks reach them: every element access
// checks its index.
//
// A model program is user code, and the guide tells users to read and write
// the gar_* arrays from their blocks. An index outside an array (a fan set on
// link 0, link 7 of a loop of 3) would write into other data or corrupt the
// heap; here it ends the run with status 1 and a message naming the array,
// the index and the array's extent. The runtime's own loops keep the
// unchecked access of runtime/platform/arrays.h: only the files that include
// model_program.h, which ends with this header, see the names below.
//
// Each name of KALVIR_GAR_TABLE is a macro that wraps the array in a Checked
// view; the view forwards what blocks use of an array (its elements, size,
// data and span) and converts to the array itself for the runtime's routines
// that take one.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "runtime/control/global_arrays.h"
#include "runtime/control/model_blocks.h"
#include "runtime/modeldata/array_interp.h"
#include "runtime/platform/arrays.h"

namespace kalvir::gar {

// Ends the run with status 1: element I (I, J of a matrix) of ARRAY, whose
// extent is N (ROWS by COLS), was asked for by a model block.
[[noreturn]] void index_out_of_range(std::string_view array, std::int64_t i, std::int64_t n);
[[noreturn]] void index_out_of_range(std::string_view array, std::int64_t i, std::int64_t j, std::int64_t rows,
                                     std::int64_t cols);

// True when I lies outside 1 .. N: one unsigned comparison, as 0 and a
// negative I wrap round to the top of the range.
constexpr bool outside(std::int64_t i, std::int64_t n) noexcept {
  return static_cast<std::uint64_t>(i) - 1U >= static_cast<std::uint64_t>(n);
}

template <class A>
class Checked {
 public:
  constexpr Checked(A& array, const char* name) noexcept : a_(array), name_(name) {}

  // Array1 and CharArray elements (a CharArray row reads as its text).
  decltype(auto) operator()(std::int64_t i) const {
    if (outside(i, a_.size())) [[unlikely]]
      index_out_of_range(name_, i, a_.size());
    return a_(i);
  }
  // Array2 elements.
  decltype(auto) operator()(std::int64_t i, std::int64_t j) const {
    if (outside(i, a_.rows()) || outside(j, a_.cols())) [[unlikely]]
      index_out_of_range(name_, i, j, a_.rows(), a_.cols());
    return a_(i, j);
  }
  decltype(auto) flat(std::int64_t k) const {
    if (outside(k, a_.size())) [[unlikely]]
      index_out_of_range(name_, k, a_.size());
    return a_.flat(k);
  }
  decltype(auto) row(std::int64_t i) const {
    if (outside(i, a_.size())) [[unlikely]]
      index_out_of_range(name_, i, a_.size());
    return a_.row(i);
  }
  void set(std::int64_t i, std::string_view s) const { row(i); a_.set(i, s); }

  std::int64_t size() const noexcept { return a_.size(); }
  std::int64_t rows() const noexcept { return a_.rows(); }
  std::int64_t cols() const noexcept { return a_.cols(); }
  bool allocated() const noexcept { return a_.allocated(); }
  auto data() const noexcept { return a_.data(); }
  auto span() const noexcept { return a_.span(); }
  auto stream() const noexcept { return a_.stream(); }
  auto stream_span() const noexcept { return a_.stream_span(); }
  auto begin() const noexcept { return a_.begin(); }
  auto end() const noexcept { return a_.end(); }

  // The array itself, for a routine of the runtime that takes one, and
  // whatever the array converts to (a view of its rows, say).
  operator A&() const noexcept { return a_; }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, A> && std::is_convertible_v<A&, U>)
  operator U() const {
    return a_;
  }
  A& array() const noexcept { return a_; }
  std::string_view name() const noexcept { return name_; }

 private:
  A& a_;
  const char* name_;
};

// The view of the real array values: a block that names them may change a
// curve's points through any of the view's ways (an element, the span, the
// data pointer), so each naming counts as a change of the values and every
// curve's abscissae are checked again at its next interpolation.
template <class A>
Checked<A> curve_values(A& array, const char* name) {
  forget_curve_checks();
  return Checked<A>(array, name);
}

// The view of an array of values a solution takes from the model: naming it
// marks it for the watch of the solution in force (model_blocks.h), which
// checks its values when the block returns, as the solution's start checks
// them.
template <class A>
Checked<A> watched(A& array, const char* name, std::uint32_t which) noexcept {
  note_block_arrays(which);
  return Checked<A>(array, name);
}

template <class T>
inline constexpr bool is_checked_v = false;
template <class A>
inline constexpr bool is_checked_v<Checked<A>> = true;

}  // namespace kalvir::gar

// One line per row of KALVIR_GAR_TABLE (tests/control/block_arrays_test.cpp
// checks that none is missing). A name inside its own macro is not expanded
// again, so ::gar_x is the array itself.
#define gar_arrayinfolist (::kalvir::gar::Checked{::gar_arrayinfolist, "gar_arrayinfolist"})
#define gar_arraynames (::kalvir::gar::Checked{::gar_arraynames, "gar_arraynames"})
#define gar_arrayinfopointers (::kalvir::gar::Checked{::gar_arrayinfopointers, "gar_arrayinfopointers"})
#define gar_arrayvalueschar (::kalvir::gar::Checked{::gar_arrayvalueschar, "gar_arrayvalueschar"})
#define gar_arrayvaluesint (::kalvir::gar::Checked{::gar_arrayvaluesint, "gar_arrayvaluesint"})
#define gar_arrayvaluesreal (::kalvir::gar::curve_values(::gar_arrayvaluesreal, "gar_arrayvaluesreal"))
#define gar_fluidiccondnodepairs (::kalvir::gar::Checked{::gar_fluidiccondnodepairs, "gar_fluidiccondnodepairs"})
#define gar_linearcondnodepairs (::kalvir::gar::Checked{::gar_linearcondnodepairs, "gar_linearcondnodepairs"})
#define gar_radiativecondnodepairs (::kalvir::gar::Checked{::gar_radiativecondnodepairs, "gar_radiativecondnodepairs"})
#define gar_vfaccondnodepairs (::kalvir::gar::Checked{::gar_vfaccondnodepairs, "gar_vfaccondnodepairs"})
#define gar_controlconstnames (::kalvir::gar::Checked{::gar_controlconstnames, "gar_controlconstnames"})
#define gar_dynamiccoreint (::kalvir::gar::Checked{::gar_dynamiccoreint, "gar_dynamiccoreint"})
#define gar_dynamiccorereal (::kalvir::gar::Checked{::gar_dynamiccorereal, "gar_dynamiccorereal"})
#define gar_fluidiccondacts (::kalvir::gar::Checked{::gar_fluidiccondacts, "gar_fluidiccondacts"})
#define gar_fluidicconds (::kalvir::gar::watched(::gar_fluidicconds, "gar_fluidicconds", ::kalvir::block_array::kFluidicConductors))
#define gar_fluidnodecompliances (::kalvir::gar::watched(::gar_fluidnodecompliances, "gar_fluidnodecompliances", ::kalvir::block_array::kFluidGeometry))
#define gar_fluidnodecoordsx (::kalvir::gar::Checked{::gar_fluidnodecoordsx, "gar_fluidnodecoordsx"})
#define gar_fluidnodecoordsy (::kalvir::gar::Checked{::gar_fluidnodecoordsy, "gar_fluidnodecoordsy"})
#define gar_fluidnodecoordsz (::kalvir::gar::Checked{::gar_fluidnodecoordsz, "gar_fluidnodecoordsz"})
#define gar_fluidnodeflowareas (::kalvir::gar::watched(::gar_fluidnodeflowareas, "gar_fluidnodeflowareas", ::kalvir::block_array::kFluidGeometry))
#define gar_fluidnodeflowregimes (::kalvir::gar::Checked{::gar_fluidnodeflowregimes, "gar_fluidnodeflowregimes"})
#define gar_fluidnodeheatsources (::kalvir::gar::Checked{::gar_fluidnodeheatsources, "gar_fluidnodeheatsources"})
#define gar_fluidnodeheattransferareas (::kalvir::gar::Checked{::gar_fluidnodeheattransferareas, "gar_fluidnodeheattransferareas"})
#define gar_fluidnodehydraulicdiameters (::kalvir::gar::watched(::gar_fluidnodehydraulicdiameters, "gar_fluidnodehydraulicdiameters", ::kalvir::block_array::kFluidGeometry))
#define gar_fluidnodelabels (::kalvir::gar::Checked{::gar_fluidnodelabels, "gar_fluidnodelabels"})
#define gar_fluidnodelengths (::kalvir::gar::watched(::gar_fluidnodelengths, "gar_fluidnodelengths", ::kalvir::block_array::kFluidGeometry))
#define gar_fluidnodemassflowsources (::kalvir::gar::Checked{::gar_fluidnodemassflowsources, "gar_fluidnodemassflowsources"})
#define gar_fluidnodemasssourcespecenthalpies (::kalvir::gar::Checked{::gar_fluidnodemasssourcespecenthalpies, "gar_fluidnodemasssourcespecenthalpies"})
#define gar_fluidnodemasssourcespechumidities (::kalvir::gar::Checked{::gar_fluidnodemasssourcespechumidities, "gar_fluidnodemasssourcespechumidities"})
#define gar_fluidnodemasssourcetemps (::kalvir::gar::Checked{::gar_fluidnodemasssourcetemps, "gar_fluidnodemasssourcetemps"})
#define gar_fluidnodemodelnums (::kalvir::gar::Checked{::gar_fluidnodemodelnums, "gar_fluidnodemodelnums"})
#define gar_fluidnodenums (::kalvir::gar::Checked{::gar_fluidnodenums, "gar_fluidnodenums"})
#define gar_fluidnodepressures (::kalvir::gar::Checked{::gar_fluidnodepressures, "gar_fluidnodepressures"})
#define gar_fluidnoderelhumidities (::kalvir::gar::Checked{::gar_fluidnoderelhumidities, "gar_fluidnoderelhumidities"})
#define gar_fluidnodespecenthalpies (::kalvir::gar::Checked{::gar_fluidnodespecenthalpies, "gar_fluidnodespecenthalpies"})
#define gar_fluidnodespechumidities (::kalvir::gar::Checked{::gar_fluidnodespechumidities, "gar_fluidnodespechumidities"})
#define gar_fluidnodestatedescriptors (::kalvir::gar::Checked{::gar_fluidnodestatedescriptors, "gar_fluidnodestatedescriptors"})
#define gar_fluidnodestatuses (::kalvir::gar::Checked{::gar_fluidnodestatuses, "gar_fluidnodestatuses"})
#define gar_fluidnodetemps (::kalvir::gar::watched(::gar_fluidnodetemps, "gar_fluidnodetemps", ::kalvir::block_array::kFluidTemperatures))
#define gar_fluidnodefluidtypes (::kalvir::gar::Checked{::gar_fluidnodefluidtypes, "gar_fluidnodefluidtypes"})
#define gar_fluidnodeuserentityvalschar (::kalvir::gar::Checked{::gar_fluidnodeuserentityvalschar, "gar_fluidnodeuserentityvalschar"})
#define gar_fluidnodeuserentityvalsint (::kalvir::gar::Checked{::gar_fluidnodeuserentityvalsint, "gar_fluidnodeuserentityvalsint"})
#define gar_fluidnodeuserentityvalsreal (::kalvir::gar::Checked{::gar_fluidnodeuserentityvalsreal, "gar_fluidnodeuserentityvalsreal"})
#define gar_fluidnodevapourqualities (::kalvir::gar::Checked{::gar_fluidnodevapourqualities, "gar_fluidnodevapourqualities"})
#define gar_fluidnodewatervapoursinkrates (::kalvir::gar::Checked{::gar_fluidnodewatervapoursinkrates, "gar_fluidnodewatervapoursinkrates"})
#define gar_fluidnodevolumes (::kalvir::gar::watched(::gar_fluidnodevolumes, "gar_fluidnodevolumes", ::kalvir::block_array::kFluidGeometry))
#define gar_fluidnodevolumechangerates (::kalvir::gar::watched(::gar_fluidnodevolumechangerates, "gar_fluidnodevolumechangerates", ::kalvir::block_array::kFluidGeometry))
#define gar_fluidnodevolumecontrolflags (::kalvir::gar::Checked{::gar_fluidnodevolumecontrolflags, "gar_fluidnodevolumecontrolflags"})
#define gar_fluidnodewallroughnesses (::kalvir::gar::Checked{::gar_fluidnodewallroughnesses, "gar_fluidnodewallroughnesses"})
#define gar_linearcondacts (::kalvir::gar::Checked{::gar_linearcondacts, "gar_linearcondacts"})
#define gar_linearconds (::kalvir::gar::watched(::gar_linearconds, "gar_linearconds", ::kalvir::block_array::kLinearConductors))
#define gar_massflowlinkphasesepflags (::kalvir::gar::Checked{::gar_massflowlinkphasesepflags, "gar_massflowlinkphasesepflags"})
#define gar_massflowlinkenthalpies (::kalvir::gar::Checked{::gar_massflowlinkenthalpies, "gar_massflowlinkenthalpies"})
#define gar_massflowlinkevapheatfluxes (::kalvir::gar::Checked{::gar_massflowlinkevapheatfluxes, "gar_massflowlinkevapheatfluxes"})
#define gar_massflowlinkfittinglosses (::kalvir::gar::watched(::gar_massflowlinkfittinglosses, "gar_massflowlinkfittinglosses", ::kalvir::block_array::kFittingFactors))
#define gar_massflowlinkflowrates (::kalvir::gar::Checked{::gar_massflowlinkflowrates, "gar_massflowlinkflowrates"})
#define gar_massflowlinkconds (::kalvir::gar::Checked{::gar_massflowlinkconds, "gar_massflowlinkconds"})
#define gar_massflowlinkcondnodepairs (::kalvir::gar::Checked{::gar_massflowlinkcondnodepairs, "gar_massflowlinkcondnodepairs"})
#define gar_massflowlinkstatuses (::kalvir::gar::Checked{::gar_massflowlinkstatuses, "gar_massflowlinkstatuses"})
#define gar_massflowlinkpressuresources (::kalvir::gar::watched(::gar_massflowlinkpressuresources, "gar_massflowlinkpressuresources", ::kalvir::block_array::kPressureSources))
#define gar_massflowlinkpsourcederivs (::kalvir::gar::watched(::gar_massflowlinkpsourcederivs, "gar_massflowlinkpsourcederivs", ::kalvir::block_array::kPressureSources))
#define gar_massflowlinktypes (::kalvir::gar::Checked{::gar_massflowlinktypes, "gar_massflowlinktypes"})
#define gar_massflowlinkvapquals (::kalvir::gar::Checked{::gar_massflowlinkvapquals, "gar_massflowlinkvapquals"})
#define gar_massflowlinkphasesepvapquals (::kalvir::gar::Checked{::gar_massflowlinkphasesepvapquals, "gar_massflowlinkphasesepvapquals"})
#define gar_modeldirectory (::kalvir::gar::Checked{::gar_modeldirectory, "gar_modeldirectory"})
#define gar_modelnames (::kalvir::gar::Checked{::gar_modelnames, "gar_modelnames"})
#define gar_modelstatuses (::kalvir::gar::Checked{::gar_modelstatuses, "gar_modelstatuses"})
#define gar_nodealiasnames (::kalvir::gar::Checked{::gar_nodealiasnames, "gar_nodealiasnames"})
#define gar_nodealiasnumbers (::kalvir::gar::Checked{::gar_nodealiasnumbers, "gar_nodealiasnumbers"})
#define gar_pcsfluid (::kalvir::gar::Checked{::gar_pcsfluid, "gar_pcsfluid"})
#define gar_pcsptrsfluid (::kalvir::gar::Checked{::gar_pcsptrsfluid, "gar_pcsptrsfluid"})
#define gar_pcsptrsthermal (::kalvir::gar::Checked{::gar_pcsptrsthermal, "gar_pcsptrsthermal"})
#define gar_pcsptrsthermalold (::kalvir::gar::Checked{::gar_pcsptrsthermalold, "gar_pcsptrsthermalold"})
#define gar_pcsthermal (::kalvir::gar::Checked{::gar_pcsthermal, "gar_pcsthermal"})
#define gar_pcsthermalold (::kalvir::gar::Checked{::gar_pcsthermalold, "gar_pcsthermalold"})
#define gar_radiativecondacts (::kalvir::gar::Checked{::gar_radiativecondacts, "gar_radiativecondacts"})
#define gar_radiativeconds (::kalvir::gar::watched(::gar_radiativeconds, "gar_radiativeconds", ::kalvir::block_array::kRadiativeConductors))
#define gar_submodelnames (::kalvir::gar::Checked{::gar_submodelnames, "gar_submodelnames"})
#define gar_thermalnodecapacitances (::kalvir::gar::watched(::gar_thermalnodecapacitances, "gar_thermalnodecapacitances", ::kalvir::block_array::kCapacitances))
#define gar_thermalnodecoordsx (::kalvir::gar::Checked{::gar_thermalnodecoordsx, "gar_thermalnodecoordsx"})
#define gar_thermalnodecoordsy (::kalvir::gar::Checked{::gar_thermalnodecoordsy, "gar_thermalnodecoordsy"})
#define gar_thermalnodecoordsz (::kalvir::gar::Checked{::gar_thermalnodecoordsz, "gar_thermalnodecoordsz"})
#define gar_thermalnodeemissivities (::kalvir::gar::Checked{::gar_thermalnodeemissivities, "gar_thermalnodeemissivities"})
#define gar_thermalnodeincidentfluxesalbedo (::kalvir::gar::Checked{::gar_thermalnodeincidentfluxesalbedo, "gar_thermalnodeincidentfluxesalbedo"})
#define gar_thermalnodeincidentfluxesplanet (::kalvir::gar::Checked{::gar_thermalnodeincidentfluxesplanet, "gar_thermalnodeincidentfluxesplanet"})
#define gar_thermalnodeincidentfluxessolar (::kalvir::gar::Checked{::gar_thermalnodeincidentfluxessolar, "gar_thermalnodeincidentfluxessolar"})
#define gar_thermalnodelabels (::kalvir::gar::Checked{::gar_thermalnodelabels, "gar_thermalnodelabels"})
#define gar_thermalnodenums (::kalvir::gar::Checked{::gar_thermalnodenums, "gar_thermalnodenums"})
#define gar_thermalnodeabsorptivities (::kalvir::gar::Checked{::gar_thermalnodeabsorptivities, "gar_thermalnodeabsorptivities"})
#define gar_thermalnodestatuses (::kalvir::gar::Checked{::gar_thermalnodestatuses, "gar_thermalnodestatuses"})
#define gar_thermalnodestatusescopy (::kalvir::gar::Checked{::gar_thermalnodestatusescopy, "gar_thermalnodestatusescopy"})
#define gar_thermalnodesurfaceareas (::kalvir::gar::Checked{::gar_thermalnodesurfaceareas, "gar_thermalnodesurfaceareas"})
#define gar_thermalnodetemps (::kalvir::gar::Checked{::gar_thermalnodetemps, "gar_thermalnodetemps"})
#define gar_thermalnodeheatsourcesalbedo (::kalvir::gar::watched(::gar_thermalnodeheatsourcesalbedo, "gar_thermalnodeheatsourcesalbedo", ::kalvir::block_array::kAlbedoLoads))
#define gar_thermalnodeheatsourcesplanet (::kalvir::gar::watched(::gar_thermalnodeheatsourcesplanet, "gar_thermalnodeheatsourcesplanet", ::kalvir::block_array::kPlanetLoads))
#define gar_thermalnodeheatsourcesinternal (::kalvir::gar::watched(::gar_thermalnodeheatsourcesinternal, "gar_thermalnodeheatsourcesinternal", ::kalvir::block_array::kInternalLoads))
#define gar_thermalnodeheatsourcesother (::kalvir::gar::watched(::gar_thermalnodeheatsourcesother, "gar_thermalnodeheatsourcesother", ::kalvir::block_array::kOtherLoads))
#define gar_thermalnodeheatsourcessolar (::kalvir::gar::watched(::gar_thermalnodeheatsourcessolar, "gar_thermalnodeheatsourcessolar", ::kalvir::block_array::kSolarLoads))
#define gar_thermalnodeuserentityvalschar (::kalvir::gar::Checked{::gar_thermalnodeuserentityvalschar, "gar_thermalnodeuserentityvalschar"})
#define gar_thermalnodeuserentityvalsint (::kalvir::gar::Checked{::gar_thermalnodeuserentityvalsint, "gar_thermalnodeuserentityvalsint"})
#define gar_thermalnodeuserentityvalsreal (::kalvir::gar::Checked{::gar_thermalnodeuserentityvalsreal, "gar_thermalnodeuserentityvalsreal"})
#define gar_userconstnames (::kalvir::gar::Checked{::gar_userconstnames, "gar_userconstnames"})
#define gar_userconstpointerschar (::kalvir::gar::Checked{::gar_userconstpointerschar, "gar_userconstpointerschar"})
#define gar_userconstvalueschar (::kalvir::gar::Checked{::gar_userconstvalueschar, "gar_userconstvalueschar"})
#define gar_userconstvaluesint (::kalvir::gar::Checked{::gar_userconstvaluesint, "gar_userconstvaluesint"})
#define gar_userconstvaluesreal (::kalvir::gar::Checked{::gar_userconstvaluesreal, "gar_userconstvaluesreal"})
#define gar_vfaccondacts (::kalvir::gar::Checked{::gar_vfaccondacts, "gar_vfaccondacts"})
#define gar_vfacconds (::kalvir::gar::Checked{::gar_vfacconds, "gar_vfacconds"})
