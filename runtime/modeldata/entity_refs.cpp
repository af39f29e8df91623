/*
 * Resolves the text of entity references (letters, node references, conductor pairs) to internal
 * numbers, and sets node and conductor status letters from such references. LSVENT classifies the
 * leading letters. LSNREF and LSC1RF parse node references, and LSC1RF returns a node pair with a
 * sequence number. LSC2RF turns that pair into a conductor number by walking NODE1's conductors
 * with LSGCNM, LSGFCN or LSGTVW; each walk keeps its place in a ConductorWalk between calls and
 * signals its end through IEND. LSNSST and LSCSST chain these calls to write status letters into
 * the global status tables.
 */
#include "runtime/modeldata/entity_refs.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/modeldata/entity_text.h"
#include "runtime/modeldata/entity_values.h"
#include "runtime/modeldata/fpcs.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/modeldata/node_groups.h"
#include "runtime/modeldata/pcs.h"

using kalvir::entity::cut;
using kalvir::entity::find_from;
using kalvir::entity::sub;

namespace kalvir {
namespace {

// Set by LSC2RF and LSCSST when no conductor matches, and also by LSCSST for a status other than
// ON or OFF.
constexpr std::int32_t kErrNoConductor = 318;
constexpr std::int32_t kErrBadEntity = 312;

// The submodel count from FLAGS, held to 0 .. one less than the model directory's column count.
std::int32_t nsub() {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(FLAGS(flagw::NSUB), 0, gar_modeldirectory.cols() - 1));
}

// One step of a walk through one run of a node's connection list: unpack
// (STUNPK or SFUNPK over all neighbours, whatever their status) until an
// entry of run `want` comes, or the list or that run ends. True with the
// entry in icond and other.
template <class Unpack>
bool next_of_kind(std::int32_t want, ConductorWalk& walk, Unpack unpack, std::int32_t& icond, std::int32_t& other) {
  // Unpacks entries until one of run `want` comes up; entries of lower runs are skipped.
  for (;;) {
    // A walk that has already ended keeps its position at 0, so later calls return false without
    // unpacking again.
    if (walk.started && walk.position == 0) return false;
    unpack(walk.kind, walk.position, icond, other);
    walk.started = true;
    // Position 0 after an unpack means the list is exhausted. A kind above `want` is treated as
    // the end of the wanted run, so the runs must come in ascending kind order. Resetting the
    // position makes any further call end at once.
    if (walk.position == 0 || walk.kind > want) {
      walk.position = 0;
      return false;
    }
    if (walk.kind == want) return true;
  }
}

// Binds the node count and node so that next_of_kind calls the same four-argument unpack for
// thermal and fluid lists.
auto thermal_unpack(std::int32_t nn, std::int32_t node) {
  return [nn, node](std::int32_t& kind, std::int32_t& pos, std::int32_t& icond, std::int32_t& other) {
    STUNPK(1, nn, node, gar_thermalnodestatuses, gar_pcsthermalold.span(), gar_pcsptrsthermalold.span(), kind, pos,
           icond, other);
  };
}

auto fluid_unpack(std::int32_t f) {
  return [f](std::int32_t& kind, std::int32_t& pos, std::int32_t& icond, std::int32_t& other) {
    SFUNPK(1, f, gar_thermalnodestatuses, gar_pcsfluid.span(), gar_pcsptrsfluid.span(), kind, pos, icond, other);
  };
}

// The end signal shared by every walk: IEND 1 with both outputs zeroed.
void end_walk(std::int32_t& icond, std::int32_t& other, std::int32_t& iend) {
  icond = 0;
  other = 0;
  iend = 1;
}

// The GV walk's cursors: the next conductor from k on whose `column` end is node.
std::int32_t next_vfac(std::int32_t node, std::int32_t column, std::int32_t from, std::int32_t ngv) {
  // Index 2k - 2 + column reads 2k - 1 (first end) for column 1 and 2k (second end) for column 2;
  // a start below 1 is raised to 1.
  for (std::int32_t k = std::max(from, 1); k <= ngv; ++k)
    if (gar_vfaccondnodepairs(2LL * k - 2 + column) == node) return k;
  return 0;
}

}  // namespace
}  // namespace kalvir

// Classifies a reference by its 1 to 3 leading capitals. "N" is a node. A bare "M" without '('
// sets no flag. Otherwise the letters must match an ENTNAM entry: nodal codes set ISNODE and codes
// 42 .. 47 set ICTYPE.
void LSVENT(std::string_view TEXT, std::int32_t& ISENT, std::int32_t& NLET, std::int32_t& ICTYPE, std::int32_t& ISNODE,
            std::int32_t& IERR) {
  ISENT = 0;
  ICTYPE = 0;
  ISNODE = 0;
  IERR = 0;
  NLET = 1;
  std::size_t n = 0;
  while (n < TEXT.size() && TEXT[n] >= 'A' && TEXT[n] <= 'Z') ++n;
  if (n < 1 || n > 3) {
    IERR = kalvir::kErrBadEntity;
    SETERX(cut("Mistake in ZENT, invalid entity reference, " + std::string(sub(TEXT, 1, 3)), 256), 3, 2, "LSVENT");
    return;
  }
  // NLET is the position just after the letters: for "AB(3)", n is 2 and NLET is 3.
  NLET = static_cast<std::int32_t>(n) + 1;
  const std::string_view prefix = TEXT.substr(0, n);
  if (prefix == "N") {
    ISNODE = 1;
    return;
  }
  // Here all of ISENT, ISNODE, ICTYPE and IERR stay 0.
  if (prefix == "M" && TEXT.find('(') == std::string_view::npos) return;
  ISENT = 1;
  std::int32_t code = 0;
  // Takes the first of ENTNAM 1 .. 48 whose trimmed name equals the letters; code stays 0 when
  // none matches.
  for (std::int32_t c = 1; c <= 48 && code == 0; ++c)
    if (kalvir::trim_right(ENTNAM(c)) == prefix) code = c;
  if (code >= 1 && code <= kalvir::kNumNodalEntityCodes) {
    ISNODE = 1;
  } else if (code >= 42 && code <= 47) {
    // Maps codes 42 .. 47 to conductor types 1 .. 6 as LSC2RF uses them: 1-3 walked by LSGCNM, 4
    // by LSGTVW, 5 and 6 by LSGFCN.
    ICTYPE = code - 41;
  } else {
    IERR = kalvir::kErrBadEntity;
    SETERX(cut("Mistake in ZENT, invalid entity reference, " + kalvir::padded(prefix, 3), 256), 3, 1, "LSVENT");
  }
}

// Reads one node reference that starts at POS and resolves it to an internal node number. POS is
// left on the character after the reference.
void LSNREF(std::int32_t ISUB, std::string_view TEXT, std::int32_t LEN, std::int32_t& POS, std::int32_t& INODE,
            std::int32_t& IERR) {
  INODE = 0;
  IERR = 0;
  const std::string_view text = sub(TEXT, 1, LEN);
  const std::int32_t comma = find_from(text, ',', POS);
  const std::int32_t paren = find_from(text, ')', POS);
  std::int32_t end;
  if (comma != 0 || paren != 0) {
    // The reference ends before the nearer of ',' and ')'. For "(12,7)" with POS 2, comma is 4 and
    // paren is 6, so end is 3, the reference is "12" and POS becomes 4.
    end = (comma != 0 && (paren == 0 || comma < paren) ? comma : paren) - 1;
  } else {
    end = POS - 1 + static_cast<std::int32_t>(kalvir::trimmed_length(sub(text, POS, LEN)));
  }
  const std::string_view ref = sub(text, POS, end);
  std::int32_t number = 0;
  if (!kalvir::user_node_number(ISUB, ref, number)) {
    IERR = 1;
    SETERX(cut("Unrecognised sub-model / alias in ZENT@" + std::string(ref), 256), 3, 1, "LSNREF");
  }
  // POS moves past the reference even when it was not recognised.
  POS = end + 1;
  if (IERR != 0) return;
  INODE = INTNOD(ISUB, number);
  // A recognised number with no internal node gives IERR 2 without a message.
  if (INODE == 0) IERR = 2;
}

// Sets the status letter of the node that TEXT names from POS on. CHANGED reports whether a
// thermal node's letter differed.
void LSNSST(std::int32_t& POS, std::int32_t ISUB, std::string_view TEXT, std::int32_t LEN, std::string_view STATUS,
            std::int32_t& CHANGED, std::int32_t& IERR) {
  static constexpr std::string_view kLetters = "BDXFJRVQSHUIKO";
  CHANGED = 0;
  IERR = 0;
  // A status is one letter; anything longer names no status.
  const std::size_t at = STATUS.size() == 1 ? kLetters.find(STATUS[0]) : std::string_view::npos;
  // k is the letter's place in kLetters counted from 1. With 1 to 3 (B, D, X) the node must be
  // thermal, with higher values it must be fluid, and 0 always fails with IERR 2.
  const std::int32_t k = at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at) + 1;
  std::int32_t inode = 0;
  LSNREF(ISUB, TEXT, LEN, POS, inode, IERR);
  if (IERR != 0) return;
  // Text left after the reference gives a severity 2 message and IERR 1, yet the status is still
  // applied below.
  if (POS != LEN + 1) {
    IERR = 1;
    SETERX("Mistake at end of zent", 2, 1, "LSNSST");
  }
  const std::int32_t nn = kalvir::nnode();
  // Internal numbers above nn are fluid nodes, stored at index inode - nn; a fluid node stores the
  // whole STATUS and never sets CHANGED.
  if (inode > nn && k > 3) {
    if (inode - nn <= gar_fluidnodestatuses.size()) {
      gar_fluidnodestatuses.set(inode - nn, STATUS);
      return;
    }
  } else if (inode <= nn && k >= 1 && k <= 3 && inode <= gar_thermalnodestatuses.size() &&
             inode <= gar_thermalnodestatusescopy.size()) {
    const char letter = STATUS[0];
    // The copy table always takes the letter.
    if (gar_thermalnodestatusescopy(inode)[0] != letter) CHANGED = 1;
    gar_thermalnodestatusescopy.row(inode)[0] = letter;
    // The live table follows only when the node's submodel status starts with 'A'. CHANGED is then
    // recomputed against the live letter, which replaces the copy comparison.
    if (ISUB >= 1 && ISUB <= gar_modelstatuses.size() && gar_modelstatuses(ISUB)[0] == 'A') {
      CHANGED = gar_thermalnodestatuses(inode)[0] != letter ? 1 : 0;
      gar_thermalnodestatuses.row(inode)[0] = letter;
      // Node lists that leave out 'X' nodes depend on the letters.
      if (CHANGED != 0) Lschnd_clear_cache();
    }
    return;
  }
  // Reached for an unknown letter, a letter of the wrong node class, or an index beyond the
  // tables.
  IERR = 2;
  SETERX("Mistake at end of zent", 2, 2, "LSNSST");
}

// Parses "(node1,node2[,seq])" from POS. Each node may carry a submodel path. SEQ defaults to 1,
// and POS ends after ')'. Each failure sets its own IERR and message: 10, 3, 1/2, 6, 4/5, 8, 7.
void LSC1RF(const kalvir::ModelDirectory& MODDIR, std::int32_t NROWS, std::int32_t NSUB, std::string_view CALLER,
            std::int32_t ISUB, const kalvir::ModelNames& NAMES, std::string_view TEXT, std::int32_t LEN,
            std::int32_t& POS, std::int32_t& SEQ, std::int32_t& NODE1, std::int32_t& NODE2, std::int32_t& IERR) {
  SEQ = 0;
  NODE1 = 0;
  NODE2 = 0;
  IERR = 0;
  const std::string_view text = sub(TEXT, 1, LEN);
  const std::string caller(kalvir::trim_right(CALLER));
  auto fail = [&](std::int32_t code, std::string_view what, std::string_view tail) {
    IERR = code;
    // Code 7 reports at severity 2, every other code at severity 3.
    SETERX(cut(caller + std::string(what) + std::string(tail), 256), code == 7 ? 2 : 3, code, "LSC1RF");
  };
  // Gives the 1-based character, or a blank outside the text, so checks past the end compare
  // against ' '.
  auto at = [&](std::int32_t p) { return p >= 1 && p <= static_cast<std::int32_t>(text.size()) ? text[static_cast<std::size_t>(p - 1)] : ' '; };

  // One node of the pair: an optional path, then a number or an alias.
  auto read_node = [&](std::int32_t first, std::int32_t last, std::int32_t alias_err, std::int32_t node_err,
                       std::int32_t& node) {
    std::int32_t isub = ISUB;
    std::int32_t p = first;
    // A ':' inside the node's own span marks a submodel path. LSMINT then moves p past the path
    // and gives the submodel in isub.
    if (find_from(sub(text, 1, last), ':', first) != 0) {
      std::int32_t ierr = 0;
      LSMINT(MODDIR, NROWS, NSUB, 1, ISUB, NAMES, sub(text, 1, last), last, p, isub, ierr);
      if (ierr != 0) {
        IERR = ierr;
        return false;
      }
    }
    const std::string_view node_text = sub(text, p, last);
    std::int32_t number = 0;
    if (!kalvir::user_node_number(isub, node_text, number)) {
      fail(alias_err, ": Unrecognised sub-model / alias in ZENT@", node_text);
      return false;
    }
    node = INTNOD(isub, number);
    if (node == 0) {
      fail(node_err, ": Unrecognised node:", node_text);
      return false;
    }
    return true;
  };

  if (at(POS) != '(') {
    fail(10, ": Mistake in ZENT, expecting \"(\"@", text);
    return;
  }
  const std::int32_t comma = find_from(text, ',', POS + 1);
  if (comma == 0 || comma == POS + 1) {
    fail(3, ": Mistake in ZENT, expecting \",\"@", text);
    return;
  }
  if (!read_node(POS + 1, comma - 1, 1, 2, NODE1)) return;

  // The search starts at comma + 2, so "(1,)" finds no ')' and fails with code 6.
  const std::int32_t close = find_from(text, ')', comma + 2);
  if (close == 0) {
    fail(6, ": Mistake in ZENT, expecting \")\"@", text);
    return;
  }
  const std::int32_t comma2 = find_from(text, ',', comma + 1);
  // The second node ends before a comma that comes ahead of ')', otherwise before ')'. For
  // "(10,20,2)": close 9, comma2 7, end2 6, node2 "20".
  const std::int32_t end2 = (comma2 != 0 && comma2 < close ? comma2 : close) - 1;
  if (!read_node(comma + 1, end2, 4, 5, NODE2)) return;

  std::int32_t p = end2 + 1;
  SEQ = 1;
  if (at(p) == ',') {
    std::int64_t value = 0;
    std::int32_t q = p + 1;
    while (q <= LEN && at(q) >= '0' && at(q) <= '9' && value <= 2147483647) value = value * 10 + (at(q++) - '0');
    if (q == p + 1 || value < 1 || value > 2147483647) {
      SEQ = 0;
      fail(8, ": Mistake in ZENT, invalid conductor sequence number@", text);
      return;
    }
    SEQ = static_cast<std::int32_t>(value);
    p = q;
  }
  if (at(p) != ')') {
    fail(7, ": Mistake in ZENT,expecting \")\"@", text);
    return;
  }
  POS = p + 1;
}

// Returns the next conductor of type ITYPE at NODE. Fluid nodes hold the same types in run ITYPE +
// 1 of their list.
void LSGCNM(std::int32_t ITYPE, std::int32_t NODE, kalvir::ConductorWalk& WALK, std::int32_t& ICOND,
            std::int32_t& OTHER, std::int32_t& IEND) {
  IEND = 0;
  const std::int32_t nn = kalvir::nnode();
  if (ITYPE < 1 || ITYPE > 3 || NODE < 1) return kalvir::end_walk(ICOND, OTHER, IEND);
  bool found;
  if (NODE <= nn) {
    // A node beyond the pointer tables ends the walk rather than being unpacked.
    if (NODE > gar_pcsptrsthermalold.size()) return kalvir::end_walk(ICOND, OTHER, IEND);
    found = kalvir::next_of_kind(ITYPE, WALK, kalvir::thermal_unpack(nn, NODE), ICOND, OTHER);
  } else {
    if (NODE - nn > gar_pcsptrsfluid.size()) return kalvir::end_walk(ICOND, OTHER, IEND);
    found = kalvir::next_of_kind(ITYPE + 1, WALK, kalvir::fluid_unpack(NODE - nn), ICOND, OTHER);
  }
  if (!found) kalvir::end_walk(ICOND, OTHER, IEND);
}

void LSGFCN(std::int32_t NODE, kalvir::ConductorWalk& WALK, std::int32_t& ICOND, std::int32_t& OTHER,
            std::int32_t& IEND) {
  IEND = 0;
  const std::int32_t nn = kalvir::nnode();
  // Fluid links are run 1 of a fluid node's list; thermal nodes have none.
  if (NODE <= nn || NODE - nn > gar_pcsptrsfluid.size()) return kalvir::end_walk(ICOND, OTHER, IEND);
  if (!kalvir::next_of_kind(1, WALK, kalvir::fluid_unpack(NODE - nn), ICOND, OTHER))
    return kalvir::end_walk(ICOND, OTHER, IEND);
  OTHER += nn;  // links name the other fluid node by its fluid index
}

// Merges two cursors over the GV pairs: conductors with NODE as first end and those with NODE as
// second end. Of the two candidates, the one whose other node is lower comes first. For example,
// other nodes 8 and 5 yield the second-end conductor, negated.
void LSGTVW(std::int32_t NODE, kalvir::ConductorWalk& WALK, std::int32_t& ICOND, std::int32_t& OTHER,
            std::int32_t& IEND) {
  IEND = 0;
  const auto ngv = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(FLAGS(flagw::NGV), 0, gar_vfaccondnodepairs.size() / 2));
  auto first_at = [&](std::int32_t k) { return gar_vfaccondnodepairs(2LL * k - 1); };
  auto second_at = [&](std::int32_t k) { return gar_vfaccondnodepairs(2LL * k); };
  if (!WALK.started) {
    WALK.started = true;
    const std::int32_t isub = NDSSMD(NODE);
    if (isub < 1 || gar_modeldirectory.rows() < 7) return kalvir::end_walk(ICOND, OTHER, IEND);
    // First-end conductors are searched from just after the submodel's model-directory row-7
    // value; second-end conductors are searched from 1.
    WALK.first = kalvir::next_vfac(NODE, 1, gar_modeldirectory(7, isub) + 1, ngv);
    WALK.second = kalvir::next_vfac(NODE, 2, 1, ngv);
  } else if (WALK.last_used == 1) {
    // The conductors with the node first follow each other.
    const std::int32_t k = WALK.first + 1;
    // Only the next conductor is tried, so first-end conductors of a node must be contiguous.
    WALK.first = k <= ngv && first_at(k) == NODE ? k : 0;
  } else if (WALK.last_used == 2) {
    WALK.second = kalvir::next_vfac(NODE, 2, WALK.second + 1, ngv);
  }
  WALK.last_used = 0;
  if (WALK.first == 0 && WALK.second == 0) return kalvir::end_walk(ICOND, OTHER, IEND);
  if (WALK.second == 0 || (WALK.first != 0 && second_at(WALK.first) < first_at(WALK.second))) {
    WALK.last_used = 1;
    ICOND = WALK.first;
    OTHER = second_at(WALK.first);
  } else {
    WALK.last_used = 2;
    // A negative number marks NODE as the second end; LSC2RF strips the sign.
    ICOND = -WALK.second;
    OTHER = first_at(WALK.second);
  }
}

// Starts a fresh walk at NODE1 and counts conductors whose other end is NODE2, returning the
// SEQ-th. A type outside 1 .. 6 leaves iend at 1 and fails at once. SEQ 0 never matches, since
// count is at least 1 when compared.
void LSC2RF(std::int32_t SEQ, std::int32_t ICTYPE, std::int32_t NODE1, std::int32_t NODE2, std::int32_t& ICOND,
            std::int32_t& IERR) {
  ICOND = 0;
  IERR = 0;
  kalvir::ConductorWalk walk;
  std::int32_t count = 0;
  for (;;) {
    std::int32_t cond = 0;
    std::int32_t other = 0;
    std::int32_t iend = 1;
    if (ICTYPE >= 1 && ICTYPE <= 3)
      LSGCNM(ICTYPE, NODE1, walk, cond, other, iend);
    else if (ICTYPE == 5 || ICTYPE == 6)
      LSGFCN(NODE1, walk, cond, other, iend);
    else if (ICTYPE == 4)
      LSGTVW(NODE1, walk, cond, other, iend);
    if (iend != 0) {
      IERR = kalvir::kErrNoConductor;
      SETERX("Conductor not found", 3, 1, "LSC2RF");
      return;
    }
    if (other == NODE2 && ++count == SEQ) {
      ICOND = std::abs(cond);
      return;
    }
  }
}

void LSCSST(std::string_view CALLER, std::string_view STATUS, std::int32_t ICTYPE, std::int32_t ISUB,
            std::string_view TEXT, std::int32_t LEN, std::int32_t& POS, std::int32_t& CHANGED, std::int32_t& IERR) {
  CHANGED = 0;
  IERR = 0;
  char letter;
  if (kalvir::same_trimmed(STATUS, "ON")) {
    letter = 'A';
  } else if (kalvir::same_trimmed(STATUS, "OFF")) {
    letter = 'I';
  } else {
    IERR = kalvir::kErrNoConductor;
    SETERX("STATST: Mistake in ZENT, invalid conductor status@STATUS =  \"ON\"  or  \"OFF\"", 3, 1, "LSCSST");
    return;
  }
  std::int32_t seq = 0;
  std::int32_t node1 = 0;
  std::int32_t node2 = 0;
  // The model directory is passed with 18 rows.
  LSC1RF(gar_modeldirectory, 18, kalvir::nsub(), CALLER, ISUB, gar_modelnames, TEXT, LEN, POS, seq, node1, node2, IERR);
  if (IERR != 0) return;
  std::int32_t icond = 0;
  LSC2RF(seq, ICTYPE, node1, node2, icond, IERR);
  if (IERR != 0) return;

  struct Target {
    kalvir::gar::C1* acts;
    bool counts;  // a change of these letters alters the thermal network
  };
  // Indexed by ICTYPE - 1. Types 5 and 6 share the mass-flow link table, and only the first three
  // set CHANGED.
  static const Target kTargets[6] = {{&gar_linearcondacts, true},      {&gar_radiativecondacts, true},
                                     {&gar_fluidiccondacts, true},     {&gar_vfaccondacts, false},
                                     {&gar_massflowlinkstatuses, false}, {&gar_massflowlinkstatuses, false}};
  if (ICTYPE < 1 || ICTYPE > 6) return;
  const Target& t = kTargets[ICTYPE - 1];
  // A conductor beyond its status table is reported as not found.
  if (icond < 1 || icond > t.acts->size()) {
    IERR = kalvir::kErrNoConductor;
    SETERX("Conductor not found", 3, 1, "LSC2RF");
    return;
  }
  if (t.counts && (*t.acts)(icond)[0] != letter) CHANGED = 1;
  t.acts->row(icond)[0] = letter;
}
