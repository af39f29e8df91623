/*
 * Resolves a parameter case's node reference into a list of internal node indices, then applies a
 * CHANGE or SCALE of one node entity to those nodes. PARNOD takes integer work space from the
 * dynamic core and resolves the reference with PARNDS. It then dispatches on CODE: negative codes
 * go to PARUDE for user attributes, 49 to 58 go to PARCNS for status letters, and built-in codes
 * go through kNodeEntities to the real or text setters. Every setter walks the list with walk,
 * which depends on PARNDS putting thermal nodes before fluid nodes, and returns a count of changed
 * nodes. PARNOD compares that count with the nodes selected to find nodes that do not carry the
 * entity.
 */
#include "runtime/parameters/node_changes.h"

#include <algorithm>
#include <array>
#include <string>

#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/status.h"
#include "runtime/modeldata/fpcs.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/modeldata/node_groups.h"
#include "runtime/modeldata/packed_store.h"
#include "runtime/modeldata/text_utils.h"
#include "runtime/parameters/case_values.h"
#include "runtime/platform/fixed_string.h"

namespace kalvir::parameters {

// NEXTINT is the 1-based next free word of the integer dynamic core, and the span covers words
// first..last. Example: NEXTINT 101 and 50 words give words 101 to 150, which are refused if 150
// exceeds DYSTOR or the array size.
std::span<std::int32_t> take_core(DynamicCoreMark& mark, std::int64_t words) {
  const std::int32_t first = FLAGS(flagw::NEXTINT);
  const std::int64_t last = std::int64_t{first} - 1 + words;
  if (first < 1 || words < 0 || last > FLAGS(flagw::DYSTOR) || last > gar_dynamiccoreint.size()) return {};
  // The mark advances only after every check has passed, so a refused request leaves NEXTINT as it
  // was.
  mark.take_int(static_cast<std::int32_t>(words));
  // The -1 turns the 1-based word number into the array offset.
  return {gar_dynamiccoreint.data() + (first - 1), static_cast<std::size_t>(words)};
}

namespace {

// IERR and the reported code are always the same value. A later call overwrites IERR, which PARNDS
// relies on when it runs both of its precondition checks before returning.
void node_failure(std::int32_t& ierr, std::int32_t code, std::string_view text) {
  ierr = code;
  report(text, 300, 3, code, "PARNDS");
}

// The nodes of submodels first..last: thermal, then fluid, each ascending.
void subtree_nodes(std::int32_t first, std::int32_t last, std::span<std::int32_t> list, std::int32_t& n) {
  const auto& dir = gar_modeldirectory;
  n = 0;
  // The directory entries at first and at last+1 bound the internal indices of the subtree: with
  // dir(3, first) 10 and dir(3, last + 1) 14, thermal nodes 11 to 14 are listed. Fluid indices are
  // shifted by nnode(), so they follow every thermal index. No bound is checked here; PARNDS has
  // already required LIST to hold nnode() + nfluid() entries.
  for (std::int32_t i = dir(3, first) + 1; i <= dir(3, last + 1); ++i) list[static_cast<std::size_t>(n++)] = i;
  for (std::int32_t j = dir(16, first) + 1; j <= dir(16, last + 1); ++j)
    list[static_cast<std::size_t>(n++)] = nnode() + j;
}

// The selected node's user number cannot be found in submodel SUB.
void missing_node(std::int32_t& ierr, std::int32_t code, std::int32_t number, std::int32_t sub) {
  // CODE is 3 for a number given in digits and 7 for one reached through an alias, so a caller can
  // tell the two cases apart.
  node_failure(ierr, code,
               "Node does not exist in sub-model@Node Number: " + kalvir::int_field(number, 10) + "<NL>Sub-model: " +
                   kalvir::submodel_path(sub));
}

// The label match of NDSOZL over the submodel and its descendants. A label
// (or a '#' list) that selects no node is refused: the statement or column
// would otherwise change or show nothing and the case run as if it had
// not been written. FROM names where the label came from when it is not
// the reference itself (a character constant).
void label_nodes(std::string_view zlabel, std::int32_t sub, std::int32_t maxn, std::span<std::int32_t> list,
                 std::int32_t& n, std::int32_t& ierr, std::string_view from = {}) {
  // An error from NDSOZL is passed on unchanged, without a second message.
  NDSOZL(zlabel, sub, list, maxn, 1, n, ierr);
  if (ierr != 0 || n != 0) return;
  ierr = 10;
  report("Node reference selects no node@" + kalvir::no_node_selected(zlabel, sub) + std::string(from), 700, 3, 10,
         "PARNDS");
}

// Whether the value of a character user constant of SUB named TARGET could
// be taken; ZLABEL its value.
std::int32_t char_constant(std::int32_t sub, std::string_view target, std::string& zlabel, std::int32_t& ierr) {
  const auto& dir = gar_modeldirectory;
  // Rows 13 and 11 of the directory bound the user-constant names of SUB. Return 9 covers both a
  // submodel with no constants and a range that runs past the name store; 8 covers a name not
  // found or longer than 18 characters. PARNDS gives either code the same message.
  const std::int32_t count = dir(11, sub + 1) - dir(13, sub);
  if (count < 1) return 9;
  if (std::int64_t{dir(13, sub)} + count > gar_userconstnames.size()) return 9;
  const kalvir::CharRows names(gar_userconstnames.data() + static_cast<std::size_t>(dir(13, sub)) * 18, 18, count);
  std::int32_t st = 0, found = 0, pos = 0;
  // The search uses the first 18 characters padded to 18, so the length test after it is what
  // refuses a longer name that shares those characters.
  SOFNDZ(names, count, kalvir::padded(target.substr(0, std::min<std::size_t>(target.size(), 18)), 18), st, found,
         pos);
  if (target.size() > 18 || st != 0 || found != 1) return 8;
  // Values sit in rows of 133 characters. The start character is the submodel's row base (133
  // times dir(15, sub)) plus the stored pointer of the found name.
  const std::int64_t start = std::int64_t{133} * dir(15, sub) + gar_userconstpointerschar(dir(10, sub) + pos);
  const auto rows = static_cast<std::int32_t>(gar_userconstvalueschar.size());
  kalvir::Chars<256> value;
  std::int32_t len = 0;
  // ierr is -1 before the read, so a start outside the value store leaves -1, which PARNDS returns
  // without a message. Otherwise DBFZPK's status replaces it.
  ierr = -1;
  if (start >= 1 && start <= std::int64_t{133} * rows)
    DBFZPK(gar_userconstvalueschar, rows, 133 * rows, static_cast<std::int32_t>(start), len, value.span(), ierr);
  // len is clamped to the 256-character buffer. The function returns 0 even when the read failed,
  // because that failure travels in ierr.
  zlabel.assign(value.data(), static_cast<std::size_t>(std::clamp(len, 0, 256)));
  return 0;
}

}  // namespace
}  // namespace kalvir::parameters

namespace kp = kalvir::parameters;

void PARNDS(std::string_view REF, std::int32_t ISUB, std::int32_t MAXN, std::span<std::int32_t> LIST,
            std::int32_t& N, std::int32_t& IERR) {
  // Both precondition checks run before the return, so both are reported and IERR keeps the later
  // code.
  N = 0;
  IERR = 0;
  const std::int32_t nsub = FLAGS(flagw::NSUB);
  const std::int64_t nodes = std::int64_t{kalvir::nnode()} + kalvir::nfluid();
  // MAXN and the span must both cover every node of the model, because "*" lists a whole subtree
  // with no further bound check.
  if (MAXN < nodes || static_cast<std::int64_t>(LIST.size()) < nodes)
    kp::node_failure(IERR, 1, "Node list is too short for data@Contact central support");
  if (ISUB < 1 || ISUB > nsub) kp::node_failure(IERR, 2, "Model number is invalid@Contact central support");
  if (IERR != 0) return;

  const std::string_view ref = kalvir::trim_right(REF);
  std::int32_t colon = 0;
  SQNDEX(ref, ":", colon);
  std::int32_t sub = ISUB;
  std::string_view target = ref;
  // A nonzero colon marks a path in front, which leading_path resolves into SUB, leaving the node
  // part in target. The path ends at the first quote, so in "SUB1:'A:B'" the label 'A:B' stays
  // whole.
  if (colon != 0) {
    // The path ends before any quoted label, whose ":" belong to the label.
    const std::size_t quote = ref.find('\'');
    IERR = kp::leading_path(ref, quote == std::string_view::npos ? ref.size() : quote, ISUB, true, sub, target);
    if (IERR != 0) return;
  }
  // The node part is cut to 256 characters, and messages show the cut text.
  target = target.substr(0, std::min<std::size_t>(target.size(), 256));
  const std::string shown(target);
  // An empty node part counts as a blank, so it falls through to the alias and constant lookups.
  const char first = target.empty() ? ' ' : target.front();

  // A leading digit means a node number: "10" goes through IINTC2 and INTNOD to its internal
  // index, while "10A" fails IINTC2 and gives 4.
  if (first >= '0' && first <= '9') {
    std::int32_t ok = 0, number = 0;
    IINTC2(target, static_cast<std::int32_t>(target.size()), ok, number);
    if (ok != 1) return kp::node_failure(IERR, 4, "Unrecognised format for node reference@" + shown);
    const std::int32_t node = INTNOD(sub, number);
    if (node == 0) return kp::missing_node(IERR, 3, number, sub);
    LIST[0] = node;
    N = 1;
    return;
  }
  if (first == '*') {
    std::int32_t last = sub;
    // "*" takes SUB and every submodel up to subtree_end. "*-ONLY" keeps last equal to sub, so
    // only SUB's own nodes are listed.
    if (target == "*") {
      last = kalvir::subtree_end(gar_modeldirectory, sub, nsub);
    } else if (target != "*-ONLY") {
      return kp::node_failure(IERR, 5, "Unrecognised format for node reference@" + shown);
    }
    kp::subtree_nodes(sub, last, LIST, N);
    return;
  }
  if (first == '\'') {
    // A lone "'" passes this test, since its last character is the quote, and is matched as an
    // empty label.
    if (target.size() < 1 || target.back() != '\'')
      return kp::node_failure(IERR, 6, "String not terminated with quote@" + shown);
    const std::string_view zlabel = target.size() >= 2 ? target.substr(1, target.size() - 2) : std::string_view{};
    kp::label_nodes(zlabel, sub, MAXN, LIST, N, IERR);
    return;
  }
  // Any other text is tried as an alias first, but only when it fits in 18 characters. The alias
  // error is ignored; only a positive user number counts.
  std::int32_t number = 0;
  std::int32_t alias_error = 0;
  if (target.size() <= 18) LGTALI(sub, target, number, alias_error);
  if (number >= 1) {
    const std::int32_t node = INTNOD(sub, number);
    if (node == 0) return kp::missing_node(IERR, 7, number, sub);
    LIST[0] = node;
    N = 1;
    return;
  }
  // As a last resort, the text is taken as the name of a character constant of SUB, and the
  // constant's value is matched as a label. The no-match message then names the constant.
  std::string zlabel;
  std::int32_t status = 0;
  const std::int32_t code = kp::char_constant(sub, target, zlabel, status);
  if (code != 0)
    return kp::node_failure(IERR, code, "NodeSpec cannot be interpreted@Not recognised as valid format or value");
  if (status != 0) {
    IERR = status;
    return;
  }
  kp::label_nodes(zlabel, sub, MAXN, LIST, N, IERR,
                  "<NL>The label is the value of character constant " + std::string(target) + " of sub-model " +
                      kalvir::submodel_path(sub));
}

namespace kalvir::parameters {
namespace {

void undefined_node(std::int32_t node, std::string_view routine) {
  // The node's submodel path is cut to 170 characters, and the report carries the calling
  // routine's name. This only reports, so each caller decides what an undefined value means.
  std::string path = SUBMDN(node, "ALL");
  path = std::string(kalvir::trim_right(path.substr(0, std::min<std::size_t>(path.size(), 170))));
  report("Entity undefined - possibly defined with Mortran@Value may be overwritten by Mortran expression during "
         "solution. Node " +
             kalvir::int_field(NODNUM(node), 10) + " in sub-model " + path,
         400, 3, 1, routine);
}

// Walks the thermal nodes of LIST from the front, or the fluid nodes from
// the back, and applies SET to each with its element index (1-based).
template <class Set>
void walk(bool fluid, std::span<const std::int32_t> list, std::int32_t n, std::int32_t nnode, std::int64_t size,
          Set set) {
  // N is kept within the list, so a larger N cannot read past it.
  n = std::clamp<std::int32_t>(n, 0, static_cast<std::int32_t>(list.size()));
  if (!fluid) {
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t node = list[static_cast<std::size_t>(k)];
      // Thermal nodes come first in ascending order, so the first index above nnode ends the
      // thermal part.
      if (node > nnode) break;
      // Indices past the array are skipped without ending the walk.
      if (node >= 1 && node <= size) set(node, node);
    }
    return;
  }
  // Fluid nodes sit at the back, and walking backwards the first thermal index ends them. Example
  // with nnode 100 and list {3, 7, 102}: the thermal walk visits 3 and 7, and the fluid walk
  // visits 102 as element 2.
  for (std::int32_t k = n - 1; k >= 0; --k) {
    const std::int32_t node = list[static_cast<std::size_t>(k)];
    if (node <= nnode) break;
    if (node - nnode <= size) set(node, node - nnode);
  }
}

template <class T>
bool undefined(T v) {
  // Reals are tested with SLUNDF, and integers are compared against the SKUNDF value.
  if constexpr (std::is_same_v<T, double>) {
    return SLUNDF(v);
  } else {
    return v == SKUNDF();
  }
}

template <class T>
void set_values(bool fluid, std::string_view routine, std::span<const std::int32_t> list, std::int32_t n, T value,
                std::int32_t nnode, std::span<T> array, std::int32_t& count, std::int32_t& ierr) {
  count = 0;
  ierr = 0;
  walk(fluid, list, n, nnode, static_cast<std::int64_t>(array.size()), [&](std::int32_t node, std::int32_t i) {
    T& x = array[static_cast<std::size_t>(i - 1)];
    // An undefined element is reported but still overwritten and counted, and ierr stays 0, so a
    // CHANGE gives it a value.
    if (undefined(x)) undefined_node(node, routine);
    x = value;
    ++count;
  });
}

void scale_values(bool fluid, std::string_view routine, std::span<const std::int32_t> list, std::int32_t n,
                  double value, std::int32_t nnode, std::span<double> array, std::int32_t& count,
                  std::int32_t& ierr) {
  count = 0;
  ierr = 0;
  walk(fluid, list, n, nnode, static_cast<std::int64_t>(array.size()), [&](std::int32_t node, std::int32_t i) {
    double& x = array[static_cast<std::size_t>(i - 1)];
    // An undefined element has nothing to scale, so it is reported, left as it is and not counted,
    // and the walk goes on to the next node.
    if (SLUNDF(x)) {
      undefined_node(node, routine);
      ierr = 1;
      return;
    }
    // An element that scale_finite refuses also sets ierr to 1 and is not counted.
    if (!scale_finite(x, value, routine)) {
      ierr = 1;
      return;
    }
    ++count;
  });
}

void set_texts(bool fluid, std::span<const std::int32_t> list, std::int32_t n, std::string_view value,
               std::int32_t nnode, kalvir::CharRowsMut array, std::int32_t& count, std::int32_t& ierr) {
  count = 0;
  ierr = 0;
  // Text rows have no undefined test: each selected row is overwritten with the padded value and
  // counted, and ierr stays 0.
  walk(fluid, list, n, nnode, array.size(), [&](std::int32_t, std::int32_t i) {
    kalvir::assign_padded(array.row(i), value);
    ++count;
  });
}

}  // namespace
}  // namespace kalvir::parameters

void PARCNR(std::span<const std::int32_t> LIST, std::int32_t N, double VALUE, std::int32_t NNODE,
            std::span<double> ARRAY, std::int32_t& COUNT, std::int32_t& IERR) {
  kp::set_values(false, "PARCNR", LIST, N, VALUE, NNODE, ARRAY, COUNT, IERR);
}
// NF is unused by the fluid setters, because walk bounds fluid indices by the array's size
// instead.
void PARCFR(std::span<const std::int32_t> LIST, std::int32_t N, double VALUE, std::int32_t /*NF*/,
            std::int32_t NNODE, std::span<double> ARRAY, std::int32_t& COUNT, std::int32_t& IERR) {
  kp::set_values(true, "PARCFR", LIST, N, VALUE, NNODE, ARRAY, COUNT, IERR);
}
void PARSNR(std::span<const std::int32_t> LIST, std::int32_t N, double VALUE, std::int32_t NNODE,
            std::span<double> ARRAY, std::int32_t& COUNT, std::int32_t& IERR) {
  kp::scale_values(false, "PARSNR", LIST, N, VALUE, NNODE, ARRAY, COUNT, IERR);
}
void PARSFR(std::span<const std::int32_t> LIST, std::int32_t N, double VALUE, std::int32_t /*NF*/,
            std::int32_t NNODE, std::span<double> ARRAY, std::int32_t& COUNT, std::int32_t& IERR) {
  kp::scale_values(true, "PARSFR", LIST, N, VALUE, NNODE, ARRAY, COUNT, IERR);
}
void PARCNI(std::span<const std::int32_t> LIST, std::int32_t N, std::int32_t VALUE, std::int32_t NNODE,
            std::span<std::int32_t> ARRAY, std::int32_t& COUNT, std::int32_t& IERR) {
  kp::set_values(false, "PARCNI", LIST, N, VALUE, NNODE, ARRAY, COUNT, IERR);
}
void PARCFI(std::span<const std::int32_t> LIST, std::int32_t N, std::int32_t VALUE, std::int32_t /*NF*/,
            std::int32_t NNODE, std::span<std::int32_t> ARRAY, std::int32_t& COUNT, std::int32_t& IERR) {
  kp::set_values(true, "PARCFI", LIST, N, VALUE, NNODE, ARRAY, COUNT, IERR);
}
void PARCNZ(std::span<const std::int32_t> LIST, std::int32_t N, std::string_view VALUE, std::int32_t NNODE,
            kalvir::CharRowsMut ARRAY, std::int32_t& COUNT, std::int32_t& IERR) {
  kp::set_texts(false, LIST, N, VALUE, NNODE, ARRAY, COUNT, IERR);
}
void PARCFZ(std::span<const std::int32_t> LIST, std::int32_t N, std::string_view VALUE, std::int32_t /*NF*/,
            std::int32_t NNODE, kalvir::CharRowsMut ARRAY, std::int32_t& COUNT, std::int32_t& IERR) {
  kp::set_texts(true, LIST, N, VALUE, NNODE, ARRAY, COUNT, IERR);
}

void PARCNS(std::span<const std::int32_t> LIST, std::int32_t N, std::string_view VALUE, std::int32_t /*NF*/,
            std::int32_t NNODE, kalvir::CharRowsMut FSTATUS, kalvir::CharRowsMut TSTATUS,
            kalvir::CharRowsMut TSTATUSCOPY, std::int32_t& TCOUNT, std::int32_t& FCOUNT, std::int32_t& TERR,
            std::int32_t& FERR) {
  // All four outputs are zeroed first, so an early return leaves both counts at 0.
  TCOUNT = FCOUNT = TERR = FERR = 0;
  constexpr std::string_view kThermal = "BDX";
  constexpr std::string_view kFluid = "FHJKQRS";
  const std::string_view value = kalvir::trim_right(VALUE);
  // The trimmed value must be a single letter from either set. Values such as "b" or "DX" are
  // refused for every node, with both TERR and FERR set to 1.
  if (value.size() != 1 || (kThermal.find(value[0]) == std::string_view::npos &&
                            kFluid.find(value[0]) == std::string_view::npos)) {
    kp::report("Invalid definition of node status@<<" + std::string(VALUE) +
                   ">> is an invalid node status: D, B or X for a thermal node, F, H, J, K, Q, R or S for a fluid node.",
               256, 3, 1, "PARCNS");
    TERR = FERR = 1;
    return;
  }
  const char letter = value[0];
  const bool thermal_letter = kThermal.find(letter) != std::string_view::npos;
  // The loop runs over min(N, LIST size) entries.
  for (std::int32_t k = 0; k < std::min<std::int32_t>(N, static_cast<std::int32_t>(LIST.size())); ++k) {
    const std::int32_t node = LIST[static_cast<std::size_t>(k)];
    // A node in neither range, or past a status array, is skipped silently and adds to no count.
    if (node >= 1 && node <= NNODE && node <= TSTATUS.size() && node <= TSTATUSCOPY.size()) {
      // A thermal node changes only when both the new letter and its present letter are thermal.
      // For example, F on a thermal node is reported and sets TERR, and the loop continues with
      // the next node.
      if (!thermal_letter || kThermal.find(TSTATUS(node)[0]) == std::string_view::npos) {
        kp::report("Attempt to switch from thermal to fluid status@", 256, 3, 2, "PARCNS");
        TERR = 1;
        continue;
      }
      // The copy and the live array get the same letter, so the two stay equal for this node.
      TSTATUSCOPY.row(node)[0] = letter;
      TSTATUS.row(node)[0] = letter;
      ++TCOUNT;
    } else if (node > NNODE && node - NNODE <= FSTATUS.size()) {
      // A fluid node likewise needs a fluid letter over a present fluid letter.
      if (thermal_letter || kFluid.find(FSTATUS(node - NNODE)[0]) == std::string_view::npos) {
        kp::report("Attempt to switch from fluid to thermal status@", 256, 3, 3, "PARCNS");
        FERR = 1;
        continue;
      }
      FSTATUS.row(node - NNODE)[0] = letter;
      ++FCOUNT;
    }
  }
  // The solutions and the cached node lists must see the new letters.
  if (TCOUNT + FCOUNT > 0) {
    stat_setstatst(1);
    Lschnd_clear_cache();
  }
}

namespace kalvir::parameters {
namespace {

// Turns a global character array into a function that returns its view. The table therefore stores
// a plain function pointer, and the view is built from the array when a setter is called.
template <auto& A>
kalvir::CharRowsMut rows() {
  return A;
}

// A real row leaves the text slots null and scale_code 0, while a text row does the reverse.
constexpr NodeEntity real(kalvir::gar::R64* t, kalvir::gar::R64* f) {
  return {EntityKind::kReal, t, f, nullptr, nullptr, 0};
}
constexpr NodeEntity text(kalvir::CharRowsMut (*t)(), kalvir::CharRowsMut (*f)(), std::int32_t scale_code) {
  return {EntityKind::kText, nullptr, nullptr, t, f, scale_code};
}

// Codes 1 to 36; the status letters 49 to 58 share one row.
const std::array<NodeEntity, 37> kNodeEntities{{
    {},
    text(rows<gar_thermalnodelabels>, rows<gar_fluidnodelabels>, 2),
    real(&gar_thermalnodetemps, &gar_fluidnodetemps),
    real(&gar_thermalnodecapacitances, nullptr),
    real(&gar_thermalnodeheatsourcesalbedo, nullptr),
    real(&gar_thermalnodeheatsourcesplanet, nullptr),
    real(&gar_thermalnodeheatsourcesinternal, nullptr),
    real(&gar_thermalnodeheatsourcesother, nullptr),
    real(&gar_thermalnodeheatsourcessolar, nullptr),
    real(&gar_thermalnodesurfaceareas, &gar_fluidnodeheattransferareas),
    real(&gar_thermalnodeabsorptivities, nullptr),
    real(&gar_thermalnodeemissivities, nullptr),
    real(&gar_thermalnodeincidentfluxesalbedo, nullptr),
    real(&gar_thermalnodeincidentfluxesplanet, nullptr),
    real(&gar_thermalnodeincidentfluxessolar, nullptr),
    real(nullptr, &gar_fluidnodehydraulicdiameters),
    real(nullptr, &gar_fluidnodelengths),
    real(nullptr, &gar_fluidnodepressures),
    real(nullptr, &gar_fluidnodespecenthalpies),
    real(nullptr, &gar_fluidnodewallroughnesses),
    real(nullptr, &gar_fluidnodeheatsources),
    real(nullptr, &gar_fluidnodemassflowsources),
    real(nullptr, &gar_fluidnodemasssourcespecenthalpies),
    real(nullptr, &gar_fluidnodemasssourcetemps),
    text(nullptr, rows<gar_fluidnodefluidtypes>, 3),
    real(&gar_thermalnodecoordsx, &gar_fluidnodecoordsx),
    real(&gar_thermalnodecoordsy, &gar_fluidnodecoordsy),
    real(&gar_thermalnodecoordsz, &gar_fluidnodecoordsz),
    real(nullptr, &gar_fluidnodevapourqualities),
    text(nullptr, rows<gar_fluidnodeflowregimes>, 4),
    real(nullptr, &gar_fluidnodeflowareas),
    real(nullptr, &gar_fluidnodevolumes),
    real(nullptr, &gar_fluidnoderelhumidities),
    real(nullptr, &gar_fluidnodemasssourcespechumidities),
    real(nullptr, &gar_fluidnodecompliances),
    real(nullptr, &gar_fluidnodevolumechangerates),
    text(nullptr, rows<gar_fluidnodestatedescriptors>, 5),
}};
// Status codes have no row in the table, because PARNOD sends 49 to 58 to PARCNS before it looks
// at kNodeEntities.
constexpr std::int32_t kFirstStatus = 49, kLastStatus = 58;
// The label entity, whose change also empties the node-list cache.
constexpr std::int32_t kLabel = 1;

}  // namespace

// A null array gives an empty span, so a setter handed it changes nothing.
std::span<double> values(kalvir::gar::R64* a) { return a == nullptr ? std::span<double>{} : a->span(); }

const NodeEntity* node_entity(std::int32_t code) {
  // Row 0 is the empty placeholder, so code 0 is refused just like any code past 36.
  if (code < 1 || code >= static_cast<std::int32_t>(kNodeEntities.size())) return nullptr;
  return &kNodeEntities[static_cast<std::size_t>(code)];
}

// Rows are 24 characters, and attribute k of per nodes starts at row (k-1)*per. Example: k 2 with
// per 50 gives rows 50 to 99, counted from 0. An out-of-range block gives a zero-row view, which
// the text setters write nothing into.
kalvir::CharRowsMut text_block(kalvir::gar::C24& all, std::int32_t k, std::int32_t per) {
  const std::int64_t first = std::int64_t{k - 1} * per;
  if (per < 1 || k < 1 || first + per > all.size()) return {all.data(), 24, 0};
  return {all.data() + static_cast<std::size_t>(first) * 24, 24, per};
}

}  // namespace kalvir::parameters

void PARUDE(std::string_view KEYWORD, std::int32_t CODE, std::span<const std::int32_t> LIST, std::int32_t N,
            std::string_view VALUE, std::int32_t& FCOUNT, std::int32_t& TCOUNT, std::int32_t& IERR) {
  IERR = 0;
  FCOUNT = TCOUNT = 0;
  // is_change decides between CHANGE and SCALE for every branch below.
  const bool change = kp::is_change(KEYWORD);
  const std::int32_t nn = kalvir::nnode(), nf = kalvir::nfluid();
  const std::int32_t nreal = SPRSIZ(5), nint = SPRSIZ(4), nchar = SPRSIZ(3);
  // User attributes are numbered by kind: reals first, then integers, then texts. Example with 2
  // real, 3 integer and 1 text attribute: CODE -4 gives k 4, which is integer attribute 2, and
  // CODE -6 is text attribute 1.
  const std::int32_t k = -CODE;
  std::int32_t terr = 0, ferr = 0;
  // Reals allow both CHANGE and SCALE. Thermal and fluid nodes each have their own block of the
  // attribute, sized nn and nf respectively.
  if (k >= 1 && k <= nreal) {
    double v = 0.0;
    kp::read_real(KEYWORD, VALUE, v, IERR);
    if (IERR != 0) return;
    (change ? PARCNR : PARSNR)(LIST, N, v, nn, kp::block(gar_thermalnodeuserentityvalsreal.span(), k, nn), TCOUNT,
                               terr);
    (change ? PARCFR : PARSFR)(LIST, N, v, nf, nn, kp::block(gar_fluidnodeuserentityvalsreal.span(), k, nf), FCOUNT,
                               ferr);
  } else if (k > nreal && k <= nreal + nint) {
    std::int32_t v = 0;
    // The value is read before a SCALE is refused, so a bad value returns the reader's error
    // rather than 1.
    PARIGT(VALUE, v, IERR);
    if (IERR != 0) return;
    if (!change) {
      IERR = 1;
      kp::report("Cannot SCALE integer data", 300, 3, 1, "PARUDE");
      return;
    }
    PARCNI(LIST, N, v, nn, kp::block(gar_thermalnodeuserentityvalsint.span(), k - nreal, nn), TCOUNT, terr);
    PARCFI(LIST, N, v, nf, nn, kp::block(gar_fluidnodeuserentityvalsint.span(), k - nreal, nf), FCOUNT, ferr);
  } else if (k > nreal + nint && k <= nreal + nint + nchar) {
    kalvir::Chars<256> v;
    PARZVL(VALUE, v.span(), IERR);
    if (IERR != 0) return;
    if (!change) {
      IERR = 2;
      kp::report("Cannot SCALE character data", 300, 3, 2, "PARUDE");
      return;
    }
    const std::int32_t j = k - nreal - nint;
    PARCNZ(LIST, N, v.view(), nn, kp::text_block(gar_thermalnodeuserentityvalschar, j, nn), TCOUNT, terr);
    PARCFZ(LIST, N, v.view(), nf, nn, kp::text_block(gar_fluidnodeuserentityvalschar, j, nf), FCOUNT, ferr);
  }
  // A k outside all three ranges changes nothing and returns 0 with both counts at 0. PARNOD then
  // sees fewer changed nodes than selected ones.
  IERR = terr + ferr;
}

void PARNOD(std::string_view KEYWORD, std::int32_t CODE, std::string_view REF, std::string_view VALUE,
            std::int32_t ISUB, std::int32_t& IERR) {
  IERR = 0;
  DynamicCoreMark mark;
  const std::int32_t nn = kalvir::nnode(), nf = kalvir::nfluid();
  // The work space is one word more than the model's nodes, while PARNDS is given nn + nf as MAXN.
  const std::span<std::int32_t> list = kp::take_core(mark, std::int64_t{nn} + nf + 1);
  if (list.empty()) {
    IERR = 1;
    kp::report("Insufficient dynamic core@Increase DYSTOR", 300, 3, 1, "PARNOD");
    return;
  }
  std::int32_t n = 0;
  // PARNDS reports its own failures, and its code is returned unchanged.
  PARNDS(REF, ISUB, nn + nf, list, n, IERR);
  if (IERR != 0) return;
  const std::span<const std::int32_t> nodes = list.first(static_cast<std::size_t>(n));
  const bool change = kp::is_change(KEYWORD);

  std::int32_t tcount = 0, fcount = 0, terr = 0, ferr = 0;
  // Dispatch order is negative codes first, then 49 to 58, then the table kind of a built-in code;
  // anything else gives code 6.
  if (CODE < 0) {
    // PARUDE's outputs come fluid count first, then thermal.
    PARUDE(KEYWORD, CODE, nodes, n, VALUE, fcount, tcount, IERR);
    if (IERR != 0) return;
  } else if (CODE >= kp::kFirstStatus && CODE <= kp::kLastStatus) {
    if (!change) {
      IERR = 8;
      kp::report("Cannot SCALE node status", 300, 3, 8, "PARNOD");
      return;
    }
    // Which code from 49 to 58 was given makes no difference here, because the letter comes from
    // VALUE.
    PARCNS(nodes, n, VALUE, nf, nn, gar_fluidnodestatuses, gar_thermalnodestatuses, gar_thermalnodestatusescopy,
           tcount, fcount, terr, ferr);
  } else if (CODE >= 1 && CODE < static_cast<std::int32_t>(kp::kNodeEntities.size()) &&
             kp::kNodeEntities[static_cast<std::size_t>(CODE)].kind == kp::EntityKind::kReal) {
    const kp::NodeEntity& e = kp::kNodeEntities[static_cast<std::size_t>(CODE)];
    double v = 0.0;
    kp::read_real(KEYWORD, VALUE, v, IERR);
    if (IERR != 0) return;
    // Only the kinds of node that carry the entity are set. Code 3, for example, has no fluid
    // array, so fluid nodes in the list stay uncounted.
    if (e.thermal != nullptr) (change ? PARCNR : PARSNR)(nodes, n, v, nn, kp::values(e.thermal), tcount, terr);
    if (e.fluid != nullptr) (change ? PARCFR : PARSFR)(nodes, n, v, nf, nn, kp::values(e.fluid), fcount, ferr);
  } else if (CODE >= 1 && CODE < static_cast<std::int32_t>(kp::kNodeEntities.size()) &&
             kp::kNodeEntities[static_cast<std::size_t>(CODE)].kind == kp::EntityKind::kText) {
    const kp::NodeEntity& e = kp::kNodeEntities[static_cast<std::size_t>(CODE)];
    kalvir::Chars<256> v;
    PARZVL(VALUE, v.span(), IERR);
    if (IERR != 0) return;
    if (!change) {
      // Each text entity has its own refusal code from 2 to 5, taken from scale_code.
      IERR = e.scale_code;
      kp::report("Cannot SCALE character data", 300, 3, e.scale_code, "PARNOD");
      return;
    }
    if (e.thermal_text != nullptr) PARCNZ(nodes, n, v.view(), nn, e.thermal_text(), tcount, terr);
    if (e.fluid_text != nullptr) PARCFZ(nodes, n, v.view(), nf, nn, e.fluid_text(), fcount, ferr);
    // The node lists cached for the model's label references must see the
    // new labels.
    if (CODE == kp::kLabel && tcount + fcount > 0) Lschnd_clear_cache();
  } else {
    IERR = 6;
    kp::report("Invalid or unrecognised entity type", 300, 3, 6, "PARNOD");
    return;
  }
  IERR += terr + ferr;
  // Fewer changes than selected nodes means some nodes lack the entity: a warning if some changed,
  // error 7 if none did. Example: "*" with thermal capacitances on a model that has fluid nodes
  // changes only the thermal nodes and warns. The check is skipped when a setter has already set
  // an error.
  if (IERR == 0 && tcount + fcount < n) {
    const bool some = tcount + fcount > 0;
    kp::report("Fluid nodes selected for thermal only entity or vice versa", 300, some ? 2 : 3, 7, "PARNOD");
    if (!some) IERR = 7;
  }
}
