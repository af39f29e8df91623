/*
 * Renders, as plain text, what a model load left in the runtime's global arrays and blocks.
 * describe_loaded_model reads its counts from FLAGS and prints, in order, the model directory, the
 * thermal nodes, the packed connection lists, the record-form pointers, the tie tail, the fluid
 * nodes and the mass-flow links. It then calls describe_user_constants and describe_arrays and
 * ends with the GLOR and GLOI control constants. The packed lists are unpacked entry by entry
 * through STUNPK or SFUNPK, driven by runs. Every function only reads the globals and appends to
 * one stream, so none of them makes sense before a load has filled those arrays.
 */
#include "tools/mdb_show.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/shared_blocks.h"
#include "runtime/control/status.h"
#include "runtime/modeldata/fpcs.h"
#include "runtime/modeldata/pcs.h"
#include "runtime/modeldata/user_constants.h"
#include "runtime/parameters/constant_changes.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"

namespace kalvir::mdbw {
namespace {

// Names in kind order: entry kind k is printed under name k-1, so the thermal walk knows three
// kinds and the fluid walk four.
constexpr const char* kThermalKinds[] = {"linear", "radiative", "fluidic"};
constexpr const char* kFluidKinds[] = {"links", "linear", "radiative", "fluidic"};

// The entries of one list walk, by kind, as "(node, conductor)" pairs.
template <class Walk>
std::string runs(int nkinds, const char* const* names, Walk walk) {
  std::vector<std::string> text(static_cast<std::size_t>(nkinds));
  // The four values are shared with the walk by reference and carry its state from one call to the
  // next. The walk is first called with pos at 0, and it is called again for as long as it leaves
  // pos nonzero.
  std::int32_t kind = 0, pos = 0, cond = 0, neighb = 0;
  do {
    walk(kind, pos, cond, neighb);
    // An entry with a kind outside 1..nkinds is dropped. For example, kind 2 with neighb 7 and
    // cond 3 adds " (7,3)" to the radiative text.
    if (pos != 0 && kind >= 1 && kind <= nkinds)
      text[static_cast<std::size_t>(kind - 1)] += " (" + std::to_string(neighb) + "," + std::to_string(cond) + ")";
  } while (pos != 0);
  std::string out;
  // Every kind gets its label, even an empty one. For example, "  linear:  radiative: (7,3)
  // fluidic:".
  for (int k = 0; k < nkinds; ++k) out += std::string("  ") + names[k] + ":" + text[static_cast<std::size_t>(k)];
  return out;
}

// The user constants as a model's blocks find them, by name
// (user_real_constant, user_integer_constant) or by the element of the value
// store the name leads to, and as a parameter case changes them: per
// submodel, real, integer and character ones, each kind in ascending order of
// name.
void describe_user_constants(std::ostringstream& o) {
  o << "User constants (submodel: kind name = value, and the element of the value store that holds it)\n";
  for (std::int32_t m = 1; m <= FLAGS(flagw::NSUB); ++m) {
    // The directory has one column per submodel plus a totals column, so column m+1 always exists
    // for m up to NSUB.
    const auto dir = [](int row, std::int32_t col) { return gar_modeldirectory(row, col); };
    const std::string sub(trim_right(gar_modelnames(m)));
    const auto name = [](std::int64_t k) { return std::string(trim_right(gar_userconstnames(k))); };
    // Rows 8, 9 and 10 hold running offsets into the real, integer and character stores. A
    // submodel's count is the difference to the next column. For example, dir(8,1)=0 and
    // dir(8,2)=3 give submodel 1 reals at elements 1..3, whose names start after dir(11,1).
    for (std::int32_t k = 1; k <= dir(8, m + 1) - dir(8, m); ++k)
      o << "  " << sub << ": real " << name(dir(11, m) + k) << " = "
        << kalvir::platform::shortest_text(gar_userconstvaluesreal(dir(8, m) + k)) << "  gar_userconstvaluesreal(" << dir(8, m) + k
        << ")\n";
    for (std::int32_t k = 1; k <= dir(9, m + 1) - dir(9, m); ++k)
      o << "  " << sub << ": integer " << name(dir(12, m) + k) << " = " << gar_userconstvaluesint(dir(9, m) + k)
        << "  gar_userconstvaluesint(" << dir(9, m) + k << ")\n";
    for (std::int32_t k = 1; k <= dir(10, m + 1) - dir(10, m); ++k) {
      const std::string n = name(dir(13, m) + k);
      kalvir::Chars<256> text;
      std::int32_t len = 0;
      // A character value is looked up by submodel and name, not through the directory. A missing
      // place or a nonzero read result prints "(unreadable)", and only the first len characters
      // are shown.
      const auto place = user_constant_place(m, n);
      const bool read = place && parameters::read_user_text(place->position, text, len) == 0;
      o << "  " << sub << ": character " << n << " = "
        << (read ? "'" + std::string(text.view().substr(0, static_cast<std::size_t>(len))) + "'" : "(unreadable)")
        << "  gar_userconstpointerschar(" << dir(10, m) + k << ")\n";
    }
  }
}

// The ARRAYs by number, as INTRP1, INTCY1, INTRP2 and the parameter cases
// name them: per submodel, each with its name, form and shape.
void describe_arrays(std::ostringstream& o) {
  o << "Arrays (number: submodel name, form, dimensions, number of values)\n";
  const auto& info = gar_arrayinfolist;
  for (std::int32_t m = 1; m <= FLAGS(flagw::NSUB); ++m) {
    const std::string sub(trim_right(gar_modelnames(m)));
    // Array numbers of submodel m run from dir(14,m)+1 to dir(14,m+1). The cap keeps the loop
    // within the loaded names.
    const std::int64_t last = std::min<std::int64_t>(gar_modeldirectory(14, m + 1), gar_arraynames.size());
    for (std::int64_t k = std::int64_t{gar_modeldirectory(14, m)} + 1; k <= last; ++k) {
      o << "  " << k << ": " << sub << ' ' << trim_right(gar_arraynames(k));
      // A number beyond the pointer list counts as pointer 0, which the check below reports as
      // having no entry.
      const std::int64_t e = k <= gar_arrayinfopointers.size() ? gar_arrayinfopointers(k) : 0;
      // Every form reads info(e) through info(e+3), so an entry that does not reach that far is
      // reported instead of read.
      if (e < 1 || e + 3 > info.size()) {
        o << "  (no entry)\n";
        continue;
      }
      const std::int32_t form = info(e);
      // Forms 5 and 6 print the same name. Any other form value prints as "form N".
      static constexpr const char* kForms[] = {"integer", "real", "character", "table", "event times",
                                               "event times"};
      o << ", " << (form >= 1 && form <= 6 ? kForms[form - 1] : "form " + std::to_string(form));
      if (form == 4) {
        // A table entry holds its header-integer count at e+1, its real count at e+3 and its
        // variable count at e+5.
        if (e + 5 <= info.size())
          o << " of " << info(e + 5) << " variable(s), " << info(e + 3) << " reals, header of " << info(e + 1)
            << " integers";
      } else {
        // The other forms keep their dimension count at e+3 and their dimensions from e+4 onwards.
        // Printing stops at the end of info.
        const std::int32_t ndim = info(e + 3);
        o << " (";
        for (std::int32_t d = 1; d <= ndim && e + 3 + d <= info.size(); ++d) o << (d > 1 ? ", " : "") << info(e + 3 + d);
        o << "), " << info(e + 1) << " values";
        // For example, the entry 2,6,1,2,2,3 prints "real (2, 3), 6 values (a curve)", because its
        // first dimension is 2.
        if (form == 2 && ndim == 2 && e + 4 <= info.size() && info(e + 4) == 2) o << " (a curve)";
      }
      o << '\n';
    }
  }
}

}  // namespace

std::string describe_loaded_model() {
  std::ostringstream o;
  const std::int32_t nsub = FLAGS(flagw::NSUB), nnode = FLAGS(flagw::NNODE), nf = FLAGS(flagw::NF);
  o << "Model " << trim_right(JOBINF.model.view()) << ", " << nsub << " submodel(s)\n";
  o << "Model directory (rows 1-18; last column the totals)\n";
  // The extra column nsub+1 is printed as the totals row.
  for (std::int32_t m = 1; m <= nsub + 1; ++m) {
    o << "  " << (m <= nsub ? std::string(trim_right(gar_modelnames(m))) : std::string("(totals)")) << ":";
    for (int r = 1; r <= 18; ++r) o << ' ' << gar_modeldirectory(r, m);
    o << '\n';
  }
  o << "Thermal nodes (index, number, status, label)\n";
  for (std::int32_t i = 1; i <= nnode; ++i)
    o << "  " << i << ' ' << gar_thermalnodenums(i) << ' ' << gar_thermalnodestatuses(i) << ' '
      << trim_right(gar_thermalnodelabels(i)) << '\n';
  o << "Packed connection lists (node: start; entries (other node, conductor))\n";
  for (std::int32_t i = 1; i <= nnode; ++i) {
    // Each node shows its start pointer, then its entries grouped by the three thermal kinds.
    o << "  " << i << ": " << gar_pcsptrsthermalold(i)
      << runs(3, kThermalKinds, [&](auto& kind, auto& pos, auto& cond, auto& neighb) {
           STUNPK(1, nnode, i, gar_thermalnodestatuses, gar_pcsthermalold.span(), gar_pcsptrsthermalold.span(), kind,
                  pos, cond, neighb);
         })
      << '\n';
  }
  o << "Record form (node: start and count of the linear, radiative and fluidic runs)\n";
  for (std::int32_t i = 1; i <= nnode; ++i) {
    o << "  " << i << ":";
    // Six words per node, read from the node's column of the two-dimensional pointer array.
    for (int w = 1; w <= 6; ++w) o << ' ' << gar_pcsptrsthermal(w, i);
    o << '\n';
  }
  // FLAGS(24) is the length of the packed thermal list, and the tail is its last NTIELEN words.
  // For example, with a length of 100 and a tail of 6, words 95..100 are printed.
  const std::int32_t tail = FLAGS(flagw::NTIELEN), len = FLAGS(24);
  o << "Node tie tail (" << tail << " words):";
  for (std::int32_t k = len - tail + 1; k <= len; ++k) o << ' ' << gar_pcsthermalold(k);
  o << '\n';
  // The fluid section is printed only when the model has fluid nodes.
  if (nf > 0) {
    o << "Fluid nodes (index, number, submodel, fluid; list start and entries)\n";
    for (std::int32_t f = 1; f <= nf; ++f) {
      o << "  " << f << ' ' << gar_fluidnodenums(f) << ' ' << gar_fluidnodemodelnums(f) << ' '
        << trim_right(gar_fluidnodefluidtypes(f)) << ": " << gar_pcsptrsfluid(f)
        << runs(4, kFluidKinds, [&](auto& kind, auto& pos, auto& cond, auto& neighb) {
             SFUNPK(1, f, gar_thermalnodestatuses, gar_pcsfluid.span(), gar_pcsptrsfluid.span(), kind, pos, cond,
                    neighb);
           })
        << '\n';
    }
  }
  if (FLAGS(flagw::NM) > 0) {
    o << "Mass-flow links (link: fluid nodes, flow rate, status)\n";
    for (std::int32_t l = 1; l <= FLAGS(flagw::NM); ++l)
      o << "  " << l << ": " << gar_massflowlinkcondnodepairs(2 * l - 1) << ' ' << gar_massflowlinkcondnodepairs(2 * l)
        << ' ' << kalvir::platform::shortest_text(gar_massflowlinkflowrates(l)) << ' ' << gar_massflowlinkstatuses(l) << '\n';
  }
  describe_user_constants(o);
  describe_arrays(o);
  // The numeric control constants as the file set them; one left undefined
  // holds the marker, which a solution routine reads as the constant's
  // neutral value when it does not require it.
  o << "Control constants (name = value; \"undefined\" where the file leaves the marker)\n";
  const auto glor = glor_names();
  for (int i = 1; i <= GlorBlock::count; ++i) {
    // The name arrays are indexed from 0, while GLOR and GLOI are indexed from 1.
    o << "  " << glor[static_cast<std::size_t>(i - 1)] << " = ";
    if (SDUNDF(GLOR(i)))
      o << "undefined";
    else
      o << kalvir::platform::shortest_text(GLOR(i));
    o << '\n';
  }
  const auto gloi = gloi_names();
  for (int i = 1; i <= GloiBlock::count; ++i) {
    o << "  " << gloi[static_cast<std::size_t>(i - 1)] << " = ";
    if (SUNDCK(GLOI(i)))
      o << "undefined";
    else
      o << GLOI(i);
    o << '\n';
  }
  return o.str();
}

}  // namespace kalvir::mdbw
