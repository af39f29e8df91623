/*
 * Finds the conductors that a node-pair reference names and changes them. PARCND looks up the
 * conductor kind of an entity code. PARCNP parses the reference into a submodel range, two
 * ascending node lists and a sequence number. collect_matches picks the walk for the kind and
 * fills a MatchList, and PARCND stores either a value through PARSTR or a status letter through
 * PARSTZ. Conductors at thermal nodes are walked in gar_pcsthermal (PARGNP), those at fluid nodes
 * by unpacking each node's entries (PARGFP), and GV conductors by searching the sorted node-pair
 * store (gv_walk). The node lists and the match list are taken from the DynamicCoreMark local to
 * PARCND.
 */
#include "runtime/parameters/conductor_changes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "runtime/control/flags.h"
#include "runtime/control/status.h"
#include "runtime/modeldata/fpcs.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/modeldata/node_groups.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/modeldata/text_utils.h"
#include "runtime/parameters/case_values.h"
#include "runtime/parameters/node_changes.h"
#include "runtime/platform/fixed_string.h"

namespace kalvir::parameters {

// A full list drops further conductors silently, and a dropped or repeated conductor never reaches
// the hook, so the hook sees each taken conductor once, with the ends and sequence of the walk
// that found it first.
void MatchList::add(const Taken& t) {
  // A conductor found from both of its ends, or through two walks, is taken once.
  if (std::find(room_.begin(), room_.begin() + n_, t.conductor) != room_.begin() + n_) return;
  if (n_ >= static_cast<std::int32_t>(room_.size())) return;
  room_[static_cast<std::size_t>(n_++)] = t.conductor;
  if (hook_) hook_(t);
}

namespace {

// Membership in an ascending node list; a list of every node holds any node.
bool holds(std::span<const std::int32_t> list, std::int32_t x) {
  // A list as long as all thermal and fluid nodes together is taken as holding every node without
  // a search; any other list must be ascending for binary_search.
  if (static_cast<std::int64_t>(list.size()) == std::int64_t{nnode()} + nfluid()) return true;
  return std::binary_search(list.begin(), list.end(), x);
}

void reference_failure(std::int32_t code, std::string_view text, std::int32_t& ierr) {
  ierr = code;
  report(text, 300, 3, code, "PARCNP");
}

// SQNDEX gives a 1-based position within the text from FROM, 0 when absent, which becomes an
// offset into the whole text or npos. Example: "," in "(1,2)" gives 3, so the offset is 2.
std::size_t unquoted(std::string_view text, std::string_view what, std::size_t from = 0) {
  std::int32_t pos = 0;
  SQNDEX(text.substr(from), what, pos);
  return pos == 0 ? std::string_view::npos : from + static_cast<std::size_t>(pos - 1);
}

// One entry per conductor entity code, 42 to 47; the two entries with no status array (45 and 47)
// are the kinds PARCND refuses to switch, with codes 9 and 10.
const std::array<ConductorKind, 6> kKinds{{
    {42, 4, 1, 2, false, false, &gar_linearconds, &gar_linearcondacts, 0, 2, flagw::NGL},
    {43, 6, 3, 3, false, false, &gar_radiativeconds, &gar_radiativecondacts, 0, 2, flagw::NGR},
    {44, 5, 5, 4, true, false, &gar_fluidicconds, &gar_fluidiccondacts, 0, 2, flagw::NGF},
    {45, 7, 0, 0, false, true, &gar_vfacconds, nullptr, 9, 1, flagw::NGV},
    {46, 17, 0, 1, false, false, &gar_massflowlinkflowrates, &gar_massflowlinkstatuses, 0, 2, flagw::NM},
    {47, 17, 0, 1, false, false, &gar_massflowlinkfittinglosses, nullptr, 10, 2, flagw::NM},
}};

void conductor_failure(std::int32_t code, std::string_view text, std::int32_t& ierr) {
  ierr = code;
  report(text, 300, 3, code, "PARCND");
}

}  // namespace

// Linear search over the six kinds; an unknown code gives nullptr, which PARCND reports as code 1.
const ConductorKind* conductor_kind(std::int32_t code) {
  const auto kind = std::find_if(kKinds.begin(), kKinds.end(), [code](const ConductorKind& k) { return k.code == code; });
  return kind == kKinds.end() ? nullptr : &*kind;
}

// The product is taken in 64 bits so that a large count cannot overflow before take_core sees the
// request.
std::int64_t match_capacity(const ConductorKind& kind) {
  return std::int64_t{kind.capacity_per} * FLAGS(kind.count_flag);
}

// In directory row kind.row, column s holds the number of conductors before submodel s. Example:
// entries 0, 10 and 25 in columns 1 to 3, with a reference to submodel 2 alone, give conductors 11
// to 25.
void collect_matches(const ConductorKind& kind, const ConductorReference& r, MatchList& matches, std::int32_t& st) {
  st = 0;
  const auto row = [&](std::int32_t col) { return gar_modeldirectory(kind.row, col); };
  const std::int32_t cfirst = row(r.first_sub) + 1;
  const std::int32_t clast = row(r.last_sub + 1);
  if (kind.gv) {
    // The GV pairs are sorted within each submodel only: search each one.
    bool searched = false;
    for (std::int32_t s = r.first_sub; s <= r.last_sub; ++s) {
      // Submodels with no conductors are skipped; if every one is empty, one search over the
      // whole, then empty, range still runs so that ST is set.
      if (row(s + 1) <= row(s)) continue;
      // ST keeps the status of the last search only.
      PARGGV(r.first, r.second, r.sequence, row(s) + 1, row(s + 1), matches, st);
      searched = true;
    }
    if (!searched) PARGGV(r.first, r.second, r.sequence, cfirst, clast, matches, st);
    return;
  }
  // A kind with walks_second set walks the second node list; the other list is only tested for
  // membership.
  const std::span<const std::int32_t> walked = kind.walks_second ? r.second : r.first;
  const std::span<const std::int32_t> other = kind.walks_second ? r.first : r.second;
  // A kind may have both a record walk and a packed walk; MatchList::add drops a conductor that
  // both of them meet.
  if (kind.record_rows != 0) PARGNP(walked, other, r.sequence, cfirst, clast, kind.record_rows, matches);
  if (kind.packed_kind != 0) PARGFP(walked, other, r.sequence, cfirst, clast, kind.packed_kind, kind.row, matches);
}

}  // namespace kalvir::parameters

namespace kp = kalvir::parameters;

// Accepts [path:](P,Q[,SEQ]), (*) or (*-ONLY). A colon marks a path only when it comes before the
// first "(". The path is read only up to that bracket, without LSMINT messages. Codes: 2 a bad
// path or bracket, 3 a lone item other than the two stars, 4 or 5 no core for the first or second
// list, 6 and 7 a bad sequence. PARNDS codes pass through unchanged.
void PARCNP(std::string_view REF, std::int32_t ISUB, DynamicCoreMark& MARK, kp::ConductorReference& R,
            std::int32_t& IERR) {
  IERR = 0;
  R = {};
  const std::string_view ref = kalvir::trim_right(REF);
  const std::string shown(ref);
  const std::size_t colon = kp::unquoted(ref, ":");
  const std::size_t paren = kp::unquoted(ref, "(");
  std::int32_t sub = ISUB;
  std::size_t at = 0;
  if (colon != std::string_view::npos && (paren == std::string_view::npos || colon < paren)) {
    std::string_view rest;
    if (kp::leading_path(ref, paren == std::string_view::npos ? ref.size() : paren, ISUB, false, sub, rest) != 0)
      return kp::reference_failure(2, "Unrecognised submodel name@" + shown, IERR);
    at = ref.size() - rest.size();
  }
  R.first_sub = R.last_sub = sub;
  // After the path, the next character must be "(" and the last ")"; "A:1,2" fails here with code
  // 2.
  if (at >= ref.size() || ref[at] != '(' || ref.back() != ')')
    return kp::reference_failure(2, "Node pair not delimited by ()@" + shown, IERR);
  const std::size_t inner_end = ref.size() - 1;

  std::string p, q, seq;
  bool has_seq = false;
  // Commas are sought from the bracket on, so none in the path can split the pair.
  const std::size_t k = kp::unquoted(ref, ",", at);
  if (k == std::string_view::npos) {
    const std::string_view item = ref.substr(at + 1, inner_end - at - 1);
    if (item != "*" && item != "*-ONLY") return kp::reference_failure(3, "Ill-formed node pair reference@" + shown, IERR);
    p.assign(1, '*');
    q = p;
    // "*" stretches the range to the end of the submodel's subtree, covering nested submodels,
    // while "*-ONLY" keeps the submodel alone; both use "*" as the node text for either end.
    if (item == "*") R.last_sub = kalvir::subtree_end(gar_modeldirectory, sub, FLAGS(flagw::NSUB));
  } else {
    p = ref.substr(at + 1, k - at - 1);
    // The second comma is sought without the closing bracket; a third comma stays in SEQ and fails
    // the integer test with code 6.
    const std::size_t k2 = kp::unquoted(ref.substr(0, inner_end), ",", k + 1);
    if (k2 == std::string_view::npos) {
      q = ref.substr(k + 1, inner_end - k - 1);
    } else {
      q = ref.substr(k + 1, k2 - k - 1);
      seq = ref.substr(k2 + 1, inner_end - k2 - 1);
      has_seq = true;
    }
  }

  // Each list gets room for every thermal and fluid node, at least one word, so PARNDS can expand
  // "*" in full; the spans point into MARK's core.
  const std::int64_t room = std::int64_t{kalvir::nnode()} + kalvir::nfluid();
  const std::array<const std::string*, 2> refs{&p, &q};
  std::array<std::span<const std::int32_t>*, 2> lists{&R.first, &R.second};
  for (std::size_t l = 0; l < 2; ++l) {
    const std::span<std::int32_t> core = kp::take_core(MARK, std::max<std::int64_t>(room, 1));
    if (core.empty())
      return kp::reference_failure(static_cast<std::int32_t>(4 + l), "Insufficient dynamic core@Increase DYSTOR", IERR);
    std::int32_t n = 0;
    PARNDS(*refs[l], sub, static_cast<std::int32_t>(room), core, n, IERR);
    if (IERR != 0) return;
    *lists[l] = core.first(static_cast<std::size_t>(n));
  }
  if (has_seq) {
    std::int32_t ok = 0;
    IINTC2(seq, static_cast<std::int32_t>(seq.size()), ok, R.sequence);
    if (ok != 1) return kp::reference_failure(6, "Sequence number not an integer@" + seq, IERR);
    // Sequence 0 is refused here because the walks read 0 as every parallel conductor.
    if (R.sequence < 1) return kp::reference_failure(7, "Sequence number not valid@" + seq, IERR);
  }
}

namespace kalvir::parameters {
namespace {
// The count of each conductor among the parallel ones of a walked node's
// list: the entries of the list so far that lead to the same other node,
// whether a reference selects them or not. The GFF numbers its sequence the
// same way, so a label GL(12,13,2), the reference GL(12,13,2) and the GFF's
// sequence number 2 name one conductor, even when the two parallel
// conductors do not stand next to each other in the list.
class ParallelCount {
 public:
  // Example: other nodes 13, 14, 13 in one list give 1, 1, 2, so the second conductor to 13 is
  // sequence 2 even though 14 lies between them.
  std::int32_t next(std::int32_t other) {
    for (auto& [node, count] : seen_)
      if (node == other) return ++count;
    seen_.emplace_back(other, 1);
    return 1;
  }
  // Cleared for each walked node, so counts never carry over from one node's list to the next.
  void clear() { seen_.clear(); }

 private:
  std::vector<std::pair<std::int32_t, std::int32_t>> seen_;
};
}  // namespace
}  // namespace kalvir::parameters

// For each thermal node of W, rows ROWPAIR and ROWPAIR+1 of gar_pcsptrsthermal give START and
// COUNT of its (other node, conductor) pairs in gar_pcsthermal.
void PARGNP(std::span<const std::int32_t> W, std::span<const std::int32_t> O, std::int32_t SEQ,
            std::int32_t CFIRST, std::int32_t CLAST, std::int32_t ROWPAIR, kp::MatchList& M) {
  const std::int32_t nn = kalvir::nnode();
  const bool fluidic = ROWPAIR == 5;
  kp::ParallelCount parallel;
  for (const std::int32_t x : W) {
    // W is ascending, so its first fluid node, numbered above nnode, ends the thermal walk.
    if (x > nn) break;
    if (x < 1) continue;
    const bool x_in_o = kp::holds(O, x);
    const std::int32_t start = gar_pcsptrsthermal(ROWPAIR, x);
    const std::int32_t count = gar_pcsptrsthermal(ROWPAIR + 1, x);
    parallel.clear();
    for (std::int32_t j = 0; j < count; ++j) {
      const std::int64_t w = std::int64_t{start} + 2 * j;
      // A pair running past the store ends this node's walk instead of reading beyond it.
      if (w < 1 || w + 1 > gar_pcsthermal.size()) break;
      const std::int32_t y = gar_pcsthermal(w);
      // A fluidic conductor stands negated at its first node.
      const std::int32_t c = std::abs(gar_pcsthermal(w + 1));
      // The sequence number is drawn before the filters, so conductors of other submodels or to
      // unselected nodes still count: GL(12,13,2) stays the second conductor from 12 to 13
      // whatever the range.
      const std::int32_t s = parallel.next(y);
      if (!kp::holds(O, y) || c < CFIRST || c > CLAST) continue;
      // The same conductor is taken from its other end.
      if (!fluidic && y < x && kp::holds(W, y) && x_in_o) continue;
      // SEQ 0 takes every parallel conductor; any other SEQ takes only the one with that count.
      if (SEQ == 0 || SEQ == s) M.add({c, x, y, s});
    }
  }
}

// SFUNPK steps the cursor POS through fluid node F's packed entries, giving each entry's kind,
// conductor and other end. The loop stops at the end marker (kind 5 or more) or at the first entry
// of a later kind, so it relies on the entries coming in ascending kind order.
void PARGFP(std::span<const std::int32_t> W, std::span<const std::int32_t> O, std::int32_t SEQ,
            std::int32_t CFIRST, std::int32_t CLAST, std::int32_t KIND, std::int32_t /*ROW*/, kp::MatchList& M) {
  const std::int32_t nn = kalvir::nnode();
  constexpr std::int32_t kLinks = 1, kEnd = 5;
  kp::ParallelCount parallel;
  for (const std::int32_t x : W) {
    if (x <= nn) continue;
    const std::int32_t f = x - nn;
    const bool x_in_o = kp::holds(O, x);
    parallel.clear();
    std::int32_t kind = 1, pos = 0, c = 0, other = 0;
    kalvir::LoopGuard guard("PARGFP");
    for (;;) {
      guard.tick();
      SFUNPK(1, f, gar_thermalnodestatuses, gar_pcsfluid.span(), gar_pcsptrsfluid.span(), kind, pos, c, other);
      if (kind >= kEnd || kind > KIND) break;
      if (kind < KIND) continue;
      c = std::abs(c);
      // For links the other end is a fluid index; adding nnode turns it into the node number that
      // the lists hold.
      const std::int32_t y = KIND == kLinks ? other + nn : other;
      const std::int32_t s = parallel.next(y);
      if (c < CFIRST || c > CLAST) continue;
      // A link is taken at its first node.
      if (KIND == kLinks &&
          (2LL * c > gar_massflowlinkcondnodepairs.size() || gar_massflowlinkcondnodepairs(2 * c - 1) != f))
        continue;
      if (!kp::holds(O, y)) continue;
      // Kinds 2 and 3 get the same lower-node skip as the thermal walk; links rely on the
      // first-node test above instead.
      if ((KIND == 2 || KIND == 3) && y < x && kp::holds(W, y) && x_in_o) continue;
      if (SEQ == 0 || SEQ == s) M.add({c, x, y, s});
    }
  }
}

// The pairs of conductors CFIRST..CLAST sit two words each in gar_vfaccondnodepairs and are
// searched for each (a, b) of V1 × V2. A range outside the store, or one with no conductors, gives
// an empty search. FOUND is only ever set to true, never cleared.
std::int32_t kp::gv_walk(std::span<const std::int32_t> V1, std::span<const std::int32_t> V2, std::int32_t SEQ,
                         std::int32_t CFIRST, std::int32_t CLAST, MatchList& M, std::string_view ROUTINE,
                         std::int32_t CODE, bool* FOUND) {
  std::int32_t ierr = 0;
  const std::int32_t n = std::max(CLAST - CFIRST + 1, 0);
  const auto pairs = gar_vfaccondnodepairs.span();
  const bool in_store = CFIRST >= 1 && 2LL * CLAST <= static_cast<std::int64_t>(pairs.size());
  const std::span<const std::int32_t> range =
      in_store && n > 0 ? pairs.subspan(static_cast<std::size_t>(2 * (CFIRST - 1)), static_cast<std::size_t>(2 * n))
                        : std::span<const std::int32_t>{};
  const auto pair_is = [&](std::int32_t i, std::int32_t a, std::int32_t b) {
    return gar_vfaccondnodepairs(2 * i - 1) == a && gar_vfaccondnodepairs(2 * i) == b;
  };
  for (const std::int32_t a : V1)
    for (const std::int32_t b : V2) {
      const std::array<std::int32_t, 2> key{a, b};
      std::int32_t st = 0, found = 0, pos = 0;
      SOFNDM(range, 2, static_cast<std::int32_t>(range.size() / 2), key, st, found, pos);
      // Each search starts afresh: the status is that of the last one.
      ierr = 0;
      if (st != 0) {
        ierr = CODE;
        report("Error searching node pair list@Contact Central Support", 300, 3, CODE, ROUTINE);
        continue;
      }
      if (found != 1) continue;
      if (FOUND != nullptr) *FOUND = true;
      // POS is 1-based within the range, so conductor i = CFIRST + POS - 1. Example: conductors 7,
      // 8 and 9 have pairs (3,4), (3,4) and (5,6), with CFIRST 7; key (3,4) found at POS 1 gives i
      // = 7. SEQ 2 then takes 8, and SEQ 0 takes 7 and 8 as sequences 1 and 2.
      const std::int32_t i = CFIRST + pos - 1;
      if (SEQ > 0) {
        const std::int32_t t = i + SEQ - 1;
        // A SEQ beyond the run of equal pairs, or beyond CLAST, takes nothing.
        if (t <= CLAST && pair_is(t, a, b)) M.add({t, a, b, SEQ});
        continue;
      }
      for (std::int32_t t = i; t <= CLAST && pair_is(t, a, b); ++t) M.add({t, a, b, t - i + 1});
    }
  return ierr;
}

void PARGGV(std::span<const std::int32_t> V1, std::span<const std::int32_t> V2, std::int32_t SEQ,
            std::int32_t CFIRST, std::int32_t CLAST, kp::MatchList& M, std::int32_t& IERR) {
  // Only the last pair's search status decides IERR; the messages have already gone out under
  // PARGGV with code 1.
  IERR = kp::gv_walk(V1, V2, SEQ, CFIRST, CLAST, M, "PARGGV", 1, nullptr) != 0 ? 1 : 0;
}

// Steps run in order: kind, reference, match room, value, matches, store. The value is read before
// any walk, so a bad value costs no search. ON and OFF skip the reader under either keyword and
// are compared case-sensitively after trailing blanks. Codes: 1 unknown kind, 8 no core, the
// reference's and the reader's codes, the kind's own code for switching a kind without status, 11
// nothing matched.
void PARCND(std::string_view KEYWORD, std::int32_t CODE, std::string_view REF, std::string_view VALUE,
            std::int32_t ISUB, std::int32_t& IERR) {
  IERR = 0;
  DynamicCoreMark mark;
  const kp::ConductorKind* kind = kp::conductor_kind(CODE);
  if (kind == nullptr) return kp::conductor_failure(1, "Invalid entity type - not a conductor", IERR);

  kp::ConductorReference r;
  PARCNP(REF, ISUB, mark, r, IERR);
  if (IERR != 0) return;

  // One word left free, then the match list.
  const std::int64_t capacity = kp::match_capacity(*kind);
  const std::span<std::int32_t> core = kp::take_core(mark, 1 + capacity);
  if (core.empty()) return kp::conductor_failure(8, "Insufficient dynamic core@Increase DYSTOR", IERR);
  kp::MatchList matches(core.subspan(1));

  const std::string_view value = kalvir::trim_right(VALUE);
  const bool switching = value == "ON" || value == "OFF";
  double v = 0.0;
  if (!switching) {
    kp::read_real(KEYWORD, value, v, IERR);
    if (IERR != 0) return;
  }

  std::int32_t st = 0;
  // ST from the walks is not examined; a search failure has already been reported by gv_walk.
  kp::collect_matches(*kind, r, matches, st);

  // Matches are gathered before this refusal, but nothing is stored.
  if (switching && kind->letters == nullptr)
    return kp::conductor_failure(kind->letter_code,
                                 kind->gv ? "Cannot change status of GVs" : "Cannot change status of GPs", IERR);
  if (switching) {
    PARSTZ(matches.items(), matches.size(), value == "ON" ? "A" : "I", *kind->letters, IERR);
    // The solutions and the cached node lists must see the switched conductors.
    if (matches.size() > 0) {
      stat_setstatst(1);
      Lschnd_clear_cache();
    }
  } else {
    PARSTR(matches.items(), matches.size(), KEYWORD, v, kind->values->span(), IERR);
  }
  // Zero matches counts as a failure only when nothing else failed, so an earlier code is never
  // overwritten by 11.
  if (IERR == 0 && matches.size() == 0) kp::conductor_failure(11, "No matching conductors found", IERR);
}
