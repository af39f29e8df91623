/*
 * Maps internal node indices to user numbers and owning submodels, entity numbers to their
 * submodels, and submodels to path text and back. Everything is read from gar_modeldirectory and
 * the name, number and alias arrays. The only shared state is ndtomod, which NDSSMD fills on
 * demand. SCCNAM collects the ancestor names, and LSUBMD joins them with ':' for SUBMOD, SUBMDN,
 * LNDREF and submodel_path. Text is resolved the other way by LSMINT, which hands its parsed
 * components to SNMINC; SNMINC finds the first name below ICUR, SNMLVX descends one level per
 * remaining component, and SNMLVL searches a column range. Every submodel count passes through
 * usable_nsub first.
 */
#include "runtime/modeldata/model_tree.h"

#include <algorithm>
#include <array>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/counted_warnings.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/modeldata/entity_text.h"
#include "runtime/modeldata/search_sort.h"

namespace kalvir {
namespace {

// Submodel of every internal node index; built on first use.
std::vector<std::int32_t> ndtomod;

// A row counts only if it lies within both the caller's stated row count and the rows the
// directory actually has.
bool rows_ok(const ModelDirectory& dir, std::int32_t nrows, std::int32_t row) {
  return row >= 1 && row <= nrows && row <= dir.rows();
}

// Row 2 counts m itself, so its descendants are columns m + 1 .. m + subtree - 1.
std::int32_t level(const ModelDirectory& dir, std::int32_t m) { return dir(1, m); }
std::int32_t subtree(const ModelDirectory& dir, std::int32_t m) { return dir(2, m); }

// Internal indices run over thermal nodes 1..nnode, then fluid nodes nnode + 1 .. nnode + nf.
std::int32_t total_nodes() { return gfl_getnumthermalnodes() + gfl_getnumfluidnodes(); }

// Submodel m owns thermal indices (dir(3, m), dir(3, m + 1)] and fluid indices shifted by nnode
// from row 16. For example, row 3 values 0, 10, 25 give submodel 1 nodes 1..10 and submodel 2
// nodes 11..25.
void build_ndtomod() {
  const std::int32_t nnode = gfl_getnumthermalnodes();
  const std::int32_t nf = gfl_getnumfluidnodes();
  // The map is sized before the row check, so a directory with fewer than 16 rows leaves every
  // node at 0. It is not rebuilt later, because its size already matches.
  ndtomod.assign(static_cast<std::size_t>(std::max(0, nnode + nf)), 0);
  const std::int32_t nsub = usable_nsub(gar_modeldirectory, gfl_getnumsubmodels(), gar_modelnames);
  if (gar_modeldirectory.rows() < 16) return;
  // Clamping to [lo, hi] keeps corrupt boundaries from writing outside the map. The 64-bit bounds
  // keep nnode + boundary from overflowing.
  auto mark = [&](std::int64_t first, std::int64_t last, std::int64_t lo, std::int64_t hi, std::int32_t m) {
    for (std::int64_t i = std::max(first, lo); i <= std::min(last, hi); ++i)
      ndtomod[static_cast<std::size_t>(i - 1)] = m;
  };
  // Column m + 1 is read up to m = nsub; usable_nsub keeps nsub at most cols - 1, so the totals
  // column exists.
  for (std::int32_t m = 1; m <= nsub; ++m) {
    mark(gar_modeldirectory(3, m) + 1LL, gar_modeldirectory(3, m + 1), 1, nnode, m);
    mark(nnode + gar_modeldirectory(16, m) + 1LL, nnode + static_cast<std::int64_t>(gar_modeldirectory(16, m + 1)),
         nnode + 1LL, nnode + static_cast<std::int64_t>(nf), m);
  }
}

}  // namespace

// The result is the least of the stated count, the columns minus the totals column, and the name
// count, and never negative. Example: nsub 40, 31 columns and 50 names give 30.
std::int32_t usable_nsub(const ModelDirectory& dir, std::int32_t nsub, const ModelNames& names) {
  const std::int64_t cols = dir.cols() - 1;
  return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min({static_cast<std::int64_t>(nsub), cols, names.size()})));
}

// Example: m = 4 with subtree size 3 gives 6 (columns 5 and 6). A size of 0 or less gives m.
std::int32_t subtree_end(const ModelDirectory& dir, std::int32_t m, std::int32_t nsub) {
  const std::int64_t last = static_cast<std::int64_t>(m) + subtree(dir, m) - 1;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(last, m, nsub));
}

void model_tree_reset_for_tests() { ndtomod.clear(); }

std::string submodel_name_key(std::string_view name) { return entity::upper(trim_right(name)); }

// The four-iterator std::equal also compares lengths, so "SUB" and "SUBX" differ.
bool same_submodel_name(std::string_view a, std::string_view b) {
  a = trim_right(a);
  b = trim_right(b);
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return entity::upper(x) == entity::upper(y); });
}

}  // namespace kalvir

using kalvir::ModelDirectory;
using kalvir::ModelNames;
using kalvir::PathComponent;
using kalvir::entity::cut;
using kalvir::entity::sub;

// The array size is checked as well, so a node count larger than the number array gives the
// warning instead of an out-of-range read.
std::int32_t NODNUM(std::int32_t I) {
  const std::int32_t nnode = gfl_getnumthermalnodes();
  if (I >= 1 && I <= nnode && I <= gar_thermalnodenums.size()) return gar_thermalnodenums(I);
  if (I > nnode && I <= kalvir::total_nodes() && I - nnode <= gar_fluidnodenums.size())
    return gar_fluidnodenums(I - nnode);
  // Asked by a block, it is asked again at every step.
  kalvir::warn_counted("NODNUM", 1, I, 2, [] { return "Invalid node number - out of range"; });
  return 0;
}

// The map is rebuilt whenever its size differs from the current node total, which also covers the
// first call and a reset for tests.
std::int32_t NDSSMD(std::int32_t I) {
  const std::int32_t n = kalvir::total_nodes();
  if (kalvir::ndtomod.size() != static_cast<std::size_t>(std::max(0, n))) kalvir::build_ndtomod();
  if (I < 1 || I > static_cast<std::int32_t>(kalvir::ndtomod.size())) return 0;
  return kalvir::ndtomod[static_cast<std::size_t>(I - 1)];
}

// The conductor type selects a directory row of boundaries. The scan stops at the first m whose
// next boundary reaches N. Example: boundaries 0, 5, 12 with nsub 2 and N = 7: 7 > 5 moves m to 2,
// where the scan ends. N <= 0 stays at 1.
std::int32_t CDSSMD(std::int32_t N, std::int32_t ITYPE) {
  static constexpr std::array<std::int32_t, 5> kRowOfType{4, 6, 5, 7, 17};
  if (ITYPE < 1 || ITYPE > 5) {
    SETERX("Invalid conductor type for KALVIR neutral file", 4, 1, "CDSSMD");
    return 0;
  }
  const std::int32_t row = kRowOfType[static_cast<std::size_t>(ITYPE - 1)];
  const std::int32_t nsub = kalvir::usable_nsub(gar_modeldirectory, gfl_getnumsubmodels(), gar_modelnames);
  // A directory without the type's row attributes every conductor to submodel 1.
  if (gar_modeldirectory.rows() < row) return 1;
  std::int32_t m = 1;
  while (m < nsub && N > gar_modeldirectory(row, m + 1)) ++m;
  return m;
}

// N belongs to m when dir(IROW, m) < N <= dir(IROW, m + 1). Submodels with equal boundaries own
// nothing. Rows 1 and 2 hold level and size, not counts, so they are refused.
void SUBMDE(std::int32_t N, std::int32_t IROW, std::int32_t& ISUB) {
  ISUB = 0;
  if (IROW < 3 || IROW > gar_modeldirectory.rows()) return;
  const std::int32_t nsub = kalvir::usable_nsub(gar_modeldirectory, gfl_getnumsubmodels(), gar_modelnames);
  for (std::int32_t m = 1; m <= nsub; ++m) {
    if (gar_modeldirectory(IROW, m) < N && N <= gar_modeldirectory(IROW, m + 1)) {
      ISUB = m;
      return;
    }
  }
}

void SCCNAM(const ModelDirectory& MODDIR, std::int32_t NROWS, const ModelNames& NAMES, std::int32_t ISUB,
            std::span<char> ANCESTORS, std::size_t ELEMLEN, std::int32_t& NANC, std::int32_t& IERR) {
  IERR = 0;
  NANC = 0;
  const bool have_rows = kalvir::rows_ok(MODDIR, NROWS, 2) && MODDIR.cols() >= 1;
  // The submodel count comes from MODDIR(2, 1), the main model's subtree size, clamped by
  // usable_nsub.
  const std::int32_t nsub =
      have_rows ? kalvir::usable_nsub(MODDIR, MODDIR(2, 1), NAMES) : 0;
  if (ISUB < 1 || ISUB > nsub) {
    IERR = 2;
    SETERX("Invalid model number", 3, 1, "SCCNAM");
    return;
  }
  const std::int32_t lev = kalvir::level(MODDIR, ISUB);
  auto inconsistent = [&] {
    IERR = 3;
    SETERX("Error in Master model directory@Internal directory error, contact KALVIR support", 3, 2, "SCCNAM");
  };
  // Level 0 belongs only to column 1. In pre-order a submodel at level L has at least L earlier
  // columns.
  if (lev < 0 || lev >= ISUB) {  // a level of L needs L ancestors before it
    inconsistent();
    return;
  }
  NANC = lev + 1;
  // With ELEMLEN 0 the capacity check and every store are skipped, so only NANC is produced.
  if (ELEMLEN > 0 && ANCESTORS.size() / ELEMLEN < static_cast<std::size_t>(NANC)) {
    IERR = 4;
    return;
  }
  auto store = [&](std::int32_t slot, std::int32_t m) {
    if (ELEMLEN == 0) return;
    kalvir::assign_padded(ANCESTORS.subspan(static_cast<std::size_t>(slot - 1) * ELEMLEN, ELEMLEN),
                          kalvir::trim_right(NAMES(m)));
  };
  store(1, 1);
  std::int32_t sought = lev;
  std::int32_t slot = NANC;
  // The walk starts at ISUB itself and moves back, taking the nearest earlier column at each lower
  // level. Example: levels 0, 1, 2, 1, 2 and ISUB 5 store columns 5, 4 and then the main model 1.
  for (std::int32_t j = ISUB; j >= 2 && sought > 0; --j) {
    if (kalvir::level(MODDIR, j) == sought) {
      store(slot, j);
      --slot;
      --sought;
    }
  }
  // Names already stored stay in ANCESTORS when this reports IERR 3.
  if (sought != 0 || slot != 1) inconsistent();
}

void LSUBMD(std::string_view SCOPE, std::int32_t ISUB, std::int32_t& LEN, std::span<char> PATH,
            std::int32_t& IERR) {
  LEN = 0;
  auto fail = [&](std::int32_t code) {
    IERR = code;
    std::fill(PATH.begin(), PATH.end(), ' ');
    LEN = 1;
  };
  const std::int32_t nsub = std::max<std::int32_t>(1, gfl_getnumsubmodels());
  // Width 24 matches the name elements. At least one element is kept even when the submodel count
  // is 0.
  kalvir::CharArray<24> names(nsub);
  std::int32_t nanc = 0;
  std::int32_t ierr = 0;
  SCCNAM(gar_modeldirectory, 18, gar_modelnames, ISUB, names, nanc, ierr);
  if (ierr != 0) {
    fail(2);
    return;
  }
  IERR = 0;
  std::int32_t first = 1;
  std::int32_t last = nanc;
  const std::string_view scope = kalvir::trim_right(SCOPE);
  // Blank or ALL keeps the whole chain 1..nanc.
  if (scope.empty() || scope == "ALL") {
  } else if (scope == "SUBMODEL") {
    first = nanc;
  } else if (scope == "ROOT") {
    // For the main model nanc is 1, so last stays 1 and its own name is kept.
    last = std::max(1, nanc - 1);
  } else {
    fail(1);
    return;
  }
  const auto room = static_cast<std::int64_t>(PATH.size());
  for (std::int32_t k = first; k <= last; ++k) {
    const std::string_view name = kalvir::trim_right(names(k));
    const auto n = static_cast<std::int64_t>(name.size());
    // The name and its ':' are written only when both fit before PATH's end. Otherwise the visible
    // part of the name is copied, and LEN is set to room + 1 so that the final decrement leaves
    // LEN = room.
    if (LEN + n < room) {
      std::copy(name.begin(), name.end(), PATH.begin() + LEN);
      PATH[static_cast<std::size_t>(LEN + n)] = ':';
      LEN += static_cast<std::int32_t>(n + 1);
    } else {
      const std::int64_t fits = std::max<std::int64_t>(0, room - LEN);
      std::copy_n(name.begin(), fits, PATH.begin() + LEN);
      LEN = static_cast<std::int32_t>(room + 1);
      IERR = 3;
      break;
    }
  }
  // This drops the trailing ':' from the count. "MAIN:SUB1:" gives LEN 9. With 7 characters of
  // room, PATH gets "MAIN:SU" and LEN 7. The fail path returns before this line, so its LEN stays
  // 1.
  LEN -= 1;
}

void GetParentModelNumber(std::int32_t ISUB, std::int32_t& IPARENT) {
  IPARENT = 0;
  const std::int32_t nsub = kalvir::usable_nsub(gar_modeldirectory, gfl_getnumsubmodels(), gar_modelnames);
  if (ISUB < 1 || ISUB > nsub) return;
  const std::int32_t lev = kalvir::level(gar_modeldirectory, ISUB);
  // Level 1 has the main model as parent; level 0 or a negative level gives 0.
  if (lev <= 1) {
    IPARENT = std::max(0, lev);
    return;
  }
  // In pre-order the nearest earlier column one level up is the parent.
  for (std::int32_t j = ISUB - 1; j >= 1; --j) {
    if (kalvir::level(gar_modeldirectory, j) == lev - 1) {
      IPARENT = j;
      return;
    }
  }
}

namespace {
// Path text of submodel isub for a user function; the failures come back as
// texts that name the function.
std::string path_text(std::string_view fname, std::int32_t isub, std::string_view attrib) {
  std::string buf(2500, ' ');
  std::int32_t len = 0;
  std::int32_t ierr = 0;
  LSUBMD(attrib, isub, len, buf, ierr);
  // A cut path (IERR 3) is still returned, holding as many characters as fit.
  if (ierr == 0 || ierr == 3) return buf.substr(0, static_cast<std::size_t>(std::clamp(len, 0, 2500)));
  if (ierr == 1) return std::string(fname) + ": Invalid argument ATTRIB";
  return std::string(fname) + ": Unexpected error";
}
}  // namespace

std::string kalvir::submodel_path(std::int32_t isub) {
  // Checked first: the lookup would report a submodel that does not exist.
  if (isub >= 1 && isub <= usable_nsub(gar_modeldirectory, gfl_getnumsubmodels(), gar_modelnames)) {
    std::string buf(2500, ' ');
    std::int32_t len = 0;
    std::int32_t ierr = 0;
    LSUBMD("ALL", isub, len, buf, ierr);
    // An empty path also falls back to the number text.
    if ((ierr == 0 || ierr == 3) && len > 0) return buf.substr(0, static_cast<std::size_t>(std::min(len, 2500)));
  }
  return "submodel " + std::to_string(isub);
}

// GLOI.MODEL is taken as the current submodel.
std::string SUBMOD(std::string_view ATTRIB) { return path_text("SUBMOD", GLOI.MODEL, ATTRIB); }

std::string SUBMDN(std::int32_t NODE, std::string_view ATTRIB) {
  // The node is checked here so the message names the node. An index that NDSSMD maps to 0 still
  // fails in LSUBMD and returns "Unexpected error".
  if (NODE < 1 || NODE > kalvir::total_nodes()) return "SUBMDN: Invalid node number";
  return path_text("SUBMDN", NDSSMD(NODE), ATTRIB);
}

void LNDREF(std::int32_t I, std::int32_t& LEN, std::int32_t& NODE, std::span<char> PATH, std::int32_t& IERR) {
  const std::int32_t nnode = gfl_getnumthermalnodes();
  NODE = 0;
  LEN = 0;
  if (I < 1 || I > kalvir::total_nodes()) {
    IERR = 10;
    SETERX("LNDREF: Fatal internal routine error@Invalid internal node number - contact Central Support", 4, 10,
           "LNDREF");
    return;
  }
  if (I <= nnode) {
    // NODE stays 0 when the number array is shorter than the node count.
    if (I <= gar_thermalnodenums.size()) NODE = gar_thermalnodenums(I);
  } else if (I - nnode <= gar_fluidnodenums.size()) {
    NODE = gar_fluidnodenums(I - nnode);
  }
  // Paths longer than 256 characters are cut, and IERR reports 3.
  std::string buf(256, ' ');
  LSUBMD("ALL", NDSSMD(I), LEN, buf, IERR);
  const std::size_t len = static_cast<std::size_t>(std::clamp(LEN, 0, 256));
  kalvir::assign_padded(PATH, std::string_view(buf).substr(0, len));
  // The caller reads PATH(1..LEN): never point beyond what it holds.
  LEN = static_cast<std::int32_t>(std::min(len, PATH.size()));
}

void SNMLVL(const ModelDirectory& MODDIR, std::int32_t NROWS, std::int32_t NSUB, const ModelNames& NAMES,
            std::int32_t LEVEL, std::int32_t START, std::string_view KEY, std::int32_t N, std::int32_t& FOUND,
            std::int32_t& IERR) {
  FOUND = 0;
  IERR = 0;
  if (NROWS < 1 || NSUB < 1 || !kalvir::rows_ok(MODDIR, NROWS, 1)) {
    IERR = -1;
    return;
  }
  const std::int32_t nsub = kalvir::usable_nsub(MODDIR, NSUB, NAMES);
  if (START < 1 || START > nsub || N < 0) {
    IERR = 1;
    return;
  }
  if (LEVEL < 0) {
    IERR = 2;
    return;
  }
  // The search end is computed in 64 bits and clamped to nsub; N = 0 searches nothing.
  const std::int64_t last = std::min<std::int64_t>(static_cast<std::int64_t>(START) + N - 1, nsub);
  for (std::int64_t i = START; i <= last; ++i) {
    const auto m = static_cast<std::int32_t>(i);
    if (kalvir::level(MODDIR, m) == LEVEL && kalvir::same_submodel_name(NAMES(m), KEY)) {
      FOUND = m;
      return;
    }
  }
}

void SNMLVX(const ModelDirectory& MODDIR, std::int32_t NROWS, std::int32_t NSUB, const ModelNames& NAMES,
            std::span<const PathComponent> COMPS, std::int32_t NCOMP, std::int32_t M, std::int32_t& J,
            std::int32_t& IERR) {
  J = 0;
  IERR = 0;
  if (NROWS <= 0 || NSUB <= 0 || !kalvir::rows_ok(MODDIR, NROWS, 2)) {
    IERR = -1;
    return;
  }
  const std::int32_t nsub = kalvir::usable_nsub(MODDIR, NSUB, NAMES);
  if (M < 1 || M > nsub) {
    IERR = 1;
    return;
  }
  if (NCOMP < 1 || static_cast<std::size_t>(NCOMP) > COMPS.size()) {
    IERR = 2;
    return;
  }
  std::int32_t s = M;
  for (std::int32_t k = 0; k < NCOMP; ++k) {
    const std::string_view key = COMPS[static_cast<std::size_t>(k)].view();
    std::int32_t found = 0;
    // Each step searches only s's descendants at s's level + 1, so every component moves one level
    // down. A last column has no descendants and ends the path with J = 0.
    if (s + 1 <= nsub) {
      std::int32_t ierr = 0;
      SNMLVL(MODDIR, NROWS, nsub, NAMES, kalvir::level(MODDIR, s) + 1, s + 1, key, kalvir::subtree(MODDIR, s) - 1,
             found, ierr);
    }
    if (found == 0) {
      J = 0;
      return;
    }
    J = s = found;
  }
}

void SNMINC(const ModelDirectory& MODDIR, std::int32_t NROWS, std::int32_t NSUB, const ModelNames& NAMES,
            std::span<const PathComponent> COMPS, std::int32_t NCOMP, std::int32_t ICUR, std::int32_t& NFOUND,
            std::span<std::int32_t> FOUND, std::int32_t& IERR) {
  NFOUND = 0;
  IERR = 0;
  if (NROWS <= 0 || NSUB <= 0 || !kalvir::rows_ok(MODDIR, NROWS, 2)) {
    IERR = -1;
    return;
  }
  // CURRENT is compared exactly, and before ICUR is range-checked, so it returns ICUR as given.
  if (NCOMP == 1 && !COMPS.empty() && COMPS[0] == "CURRENT") {
    NFOUND = 1;
    if (!FOUND.empty()) FOUND[0] = ICUR;
    return;
  }
  const std::int32_t nsub = kalvir::usable_nsub(MODDIR, NSUB, NAMES);
  if (ICUR < 1 || ICUR > nsub) {
    IERR = 1;
    return;
  }
  if (NCOMP < 1 || static_cast<std::size_t>(NCOMP) > COMPS.size()) {
    IERR = 2;
    return;
  }
  const std::string_view key = COMPS[0].view();
  const std::int32_t last = kalvir::subtree_end(MODDIR, ICUR, nsub);
  // The first component may match at any depth below ICUR; the rest are then followed from that
  // match by SNMLVX.
  for (std::int32_t m = ICUR + 1; m <= last; ++m) {
    if (!kalvir::same_submodel_name(NAMES(m), key)) continue;
    std::int32_t j = m;
    if (NCOMP > 1) {
      std::int32_t ierr = 0;
      SNMLVX(MODDIR, NROWS, nsub, NAMES, COMPS.subspan(1), NCOMP - 1, m, j, ierr);
      if (ierr != 0) {
        IERR = 3;
        return;
      }
    }
    if (j <= 0) continue;
    // In pre-order a deeper match under an earlier child can be counted first; the later direct
    // child then resets NFOUND to 1. Example: A(2) holding X(3), then X(4) under ICUR 1 gives 4.
    if (kalvir::level(MODDIR, m) == kalvir::level(MODDIR, ICUR) + 1) {
      // A path through a direct child is taken at once, over any deeper match.
      NFOUND = 1;
      if (!FOUND.empty()) FOUND[0] = j;
      return;
    }
    // NFOUND keeps counting past FOUND's size, so an ambiguous path is still seen as one.
    if (static_cast<std::size_t>(NFOUND) < FOUND.size()) FOUND[static_cast<std::size_t>(NFOUND)] = j;
    ++NFOUND;
  }
}

void LSMINT(const ModelDirectory& MODDIR, std::int32_t NROWS, std::int32_t NSUB, std::int32_t REPORT,
            std::int32_t ICUR, const ModelNames& NAMES, std::string_view TEXT, std::int32_t IEND, std::int32_t& POS,
            std::int32_t& ISUB, std::int32_t& IERR) {
  IERR = 0;
  const std::int32_t start = POS;
  const auto tlen = static_cast<std::int32_t>(TEXT.size());
  std::vector<PathComponent> comps;
  std::int32_t pos = POS;
  auto report_path = [&](std::int32_t end) {
    if (REPORT != 0)
      SETERX(cut("Mistake in ZENT/ZLABEL, invalid or ambiguous submodel@" + std::string(sub(TEXT, start, end)), 256),
             3, 2, "LSMINT");
  };
  // Parsing stops at '(', at a text with no further ':' (find_from gives 0), or once POS passes
  // IEND. Example: "A:B:N10" from POS 1 gives components A and B, and POS 5.
  while (pos >= 1 && pos <= tlen && TEXT[static_cast<std::size_t>(pos - 1)] != '(') {
    const std::int32_t colon = kalvir::entity::find_from(TEXT, ':', pos);
    if (colon == 0) break;
    const std::int32_t n = colon - pos;
    // Components are limited to 24 characters, the width of PathComponent.
    if (n < 1 || n > 24) {
      IERR = 1;
      if (REPORT != 0)
        SETERX(cut("Mistake in ZENT/ZLABEL, syntax error at \":\"@" + std::string(sub(TEXT, pos, colon)), 256), 3,
               1, "LSMINT");
      return;
    }
    if (static_cast<std::int32_t>(comps.size()) == kalvir::kMaxPathComponents) {
      // Deeper than any path the resolver holds: refused, not cut.
      IERR = 2;
      report_path(colon - 1);
      return;
    }
    comps.emplace_back(sub(TEXT, pos, colon - 1));
    pos = colon + 1;
    POS = pos;
    if (pos > IEND) break;
  }
  if (comps.empty()) return;
  std::array<std::int32_t, kalvir::kMaxPathCandidates> found{};
  std::int32_t nfound = 0;
  std::int32_t ierr = 0;
  SNMINC(MODDIR, NROWS, NSUB, NAMES, comps, static_cast<std::int32_t>(comps.size()), ICUR, nfound, found, ierr);
  // Only a single candidate succeeds; ISUB is left alone otherwise.
  if (ierr == 0 && nfound == 1) {
    ISUB = found[0];
    return;
  }
  IERR = 2;
  // POS - 2 is the last character before the final ':' parsed.
  report_path(POS - 2);
}

void LGTALI(std::int32_t ISUB, std::string_view ALIAS, std::int32_t& NODE, std::int32_t& IERR) {
  NODE = 0;
  IERR = 0;
  const std::int32_t nsub = kalvir::usable_nsub(gar_modeldirectory, gfl_getnumsubmodels(), gar_modelnames);
  if (ISUB < 1 || ISUB > nsub || gar_modeldirectory.rows() < 18) {
    IERR = 2;
    return;
  }
  // Both alias arrays are read at each index, so only their common length is used.
  const std::int64_t size = std::min(gar_nodealiasnames.size(), gar_nodealiasnumbers.size());
  // Row 18 bounds the aliases of ISUB: indices (dir(18, ISUB), dir(18, ISUB + 1)], clamped to the
  // arrays.
  const std::int64_t lo = std::max<std::int64_t>(1, gar_modeldirectory(18, ISUB) + 1LL);
  const std::int64_t hi = std::min<std::int64_t>(size, gar_modeldirectory(18, ISUB + 1));
  if (hi < lo) return;
  // First of a run of equal names in the sorted range.
  std::int64_t a = lo;
  std::int64_t b = hi + 1;
  // This binary search finds the lowest index whose name is not below ALIAS. It relies on the
  // range being sorted under compare_padded.
  while (a < b) {
    const std::int64_t mid = a + (b - a) / 2;
    if (kalvir::compare_padded(gar_nodealiasnames(mid), ALIAS) < 0)
      a = mid + 1;
    else
      b = mid;
  }
  if (a <= hi && kalvir::compare_padded(gar_nodealiasnames(a), ALIAS) == 0) NODE = gar_nodealiasnumbers(a);
}

bool kalvir::user_node_number(std::int32_t isub, std::string_view text, std::int32_t& number) {
  // Digits are tried first, so an alias spelt in digits is never looked up. LGTALI's IERR is
  // dropped; a number of 0 means false.
  if (entity::parse_digits(text, number)) return true;
  std::int32_t ierr = 0;
  LGTALI(isub, text, number, ierr);
  return number != 0;
}
