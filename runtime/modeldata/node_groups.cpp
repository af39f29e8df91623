/*
 * Selects nodes by ZLABEL and builds node lists from it. NDOFZL tests one internal node index:
 * first its scope by REF, then either a label-substring match or, for a '#' text, LKFNUM. Lschnd
 * calls NDOFZL for each thermal and fluid node of a scan range. It keeps the lists it makes in a
 * file-level cache, which is dropped when state_restores() moves and whose entries are served only
 * while their recorded 'X' statuses still hold. NDSOZL and LNDSZL fill lists for parameter-case
 * statements; node_group_elements and no_node_selected describe a group or explain an empty
 * selection. Every '#' reader shares read_number_form, which walks the groups and items of the
 * text and hands each value or range to a callback.
 */
#include "runtime/modeldata/node_groups.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/control/state_dump.h"
#include "runtime/modeldata/entity_text.h"
#include "runtime/modeldata/model_tree.h"

using kalvir::entity::cut;
using kalvir::entity::find_from;
using kalvir::entity::sub;

namespace kalvir {
namespace {

// Limit on a '#' ZLABEL as trimmed_length measures it: 512 characters still pass, and 513 makes
// NDOFZL set IERR 2.
constexpr std::size_t kMaxZlabel = 512;
// Items longer than this are rejected without asking user_node_number, and a failure message shows
// at most this many characters of the item.
constexpr std::size_t kMaxItem = 40;
// Most lists Lschnd stores; once full, new lists are still returned but not stored, and only a
// stale entry's slot is refilled.
constexpr std::size_t kCacheSize = 100;

// Thermal nodes are internal indices 1..NNODE, fluid node k is NNODE + k; an index outside the
// label arrays gives an empty view, which contains no non-empty text.
std::string_view node_label(std::int32_t i, std::int32_t nnode) {
  if (i >= 1 && i <= nnode && i <= gar_thermalnodelabels.size()) return gar_thermalnodelabels(i);
  if (i > nnode && i - nnode <= gar_fluidnodelabels.size()) return gar_fluidnodelabels(i - nnode);
  return {};
}

// Wording and length of the number-form messages of one reader.
struct Messages {
  // Routine name the messages are filed under.
  std::string_view routine;
  // Limit handed to cut for the assembled message text.
  std::size_t length;
  bool range_tail;  // the range messages end with ":" and the whole text
};

// Reads the '#' form in buf (blanks removed). Each group's submodel G is its
// path resolved relative to base, or base; enter(G) says whether its items
// are read; accept(G, low, high, path, element) receives every value (low =
// high) and range with the group's path text and its own text, and returns
// true to end the reading on a match. FAULT, when given, receives what
// could not be read, messages or not ("invalid or ambiguous sub-model
// PCBX", "Unrecognised sub-model / alias in ZLABEL: 9x").
template <class Enter, class Accept>
void read_number_form(std::string_view buf, std::int32_t base, const ModelDirectory& dir, std::int32_t nrows,
                      std::int32_t nsub, const ModelNames& names, std::int32_t report, std::string_view caller,
                      const Messages& msg, Enter enter, Accept accept, std::int32_t& ierr,
                      std::string* fault = nullptr) {
  // Positions below are 1-based as find_from and sub use them: find_from gives 0 when the
  // character is absent, and buf[p - 1] is character p.
  const auto len = static_cast<std::int32_t>(buf.size());
  const std::string who(trim_right(caller));
  // Sets the error code, and FAULT, even when REPORT is 0; only the message is suppressed.
  auto fail = [&](std::int32_t code, std::string_view problem, std::string_view detail, bool tail) {
    ierr = code;
    if (fault != nullptr) *fault = std::string(problem) + ": " + std::string(detail);
    if (report == 0) return;
    std::string full = who + ": " + std::string(problem) + "@" + std::string(detail);
    if (tail && msg.range_tail) full += ":" + std::string(buf);
    SETERX(cut(full, msg.length), 3, code, msg.routine);
  };
  bool matched = false;
  // Position 1 is the '#'. Example "#SUB1:1-5,9;7": the first group ends at e = 11 before the ';'
  // at 12, has a path because of the ':' at 6, and gives accept(1, 5) with text "1-5", then
  // accept(9, 9); the second group has no ':' and reads 7 with g = base.
  std::int32_t pos = 2;
  ierr = 0;
  while (pos <= len && !matched && ierr == 0) {
    const std::int32_t semi = find_from(buf, ';', pos);
    const std::int32_t e = semi != 0 ? semi - 1 : len;
    const std::int32_t colon = find_from(buf, ':', pos);
    const std::int32_t group_start = pos;
    std::int32_t g = base;
    // Only a ':' inside this group marks a path; the text group_start..pos-1 is then taken as the
    // path and items are read from pos.
    if (colon != 0 && (semi == 0 || colon < semi)) {
      LSMINT(dir, nrows, nsub, report, base, names, sub(buf, 1, e), e, pos, g, ierr);
      if (ierr != 0) {
        // The FAULT text drops everything from the group's last ':' on, so only the path is named.
        if (fault != nullptr) {
          const std::string_view group = sub(buf, group_start, e);
          *fault = "invalid or ambiguous sub-model " + std::string(group.substr(0, group.rfind(':')));
        }
        // A bad path ends the whole reading; later groups are not looked at.
        return;
      }
    }
    const std::string_view path = sub(buf, group_start, pos - 1);
    // A group whose submodel is not entered is skipped whole, its items unchecked.
    if (!enter(g)) {
      pos = e + 2;
      continue;
    }
    bool open = false;
    std::int32_t low = 0;
    std::int32_t range_start = 0;
    do {
      std::int32_t d = 0;
      // The next ',' or '-' ends the item; with neither, the item runs to the group's end.
      for (std::int32_t p = pos; p <= e && d == 0; ++p) {
        const char c = buf[static_cast<std::size_t>(p - 1)];
        if (c == ',' || c == '-') d = p;
      }
      const std::string_view item = sub(buf, pos, d != 0 ? d - 1 : e);
      const bool dash = d != 0 && buf[static_cast<std::size_t>(d - 1)] == '-';
      // An item is a user node number or an alias of the group's submodel; an
      // empty or over-long item is neither.
      std::int32_t value = 0;
      const bool known = item.size() <= kMaxItem && user_node_number(g, item, value);
      if (!known) {
        fail(1, "Unrecognised sub-model / alias in ZLABEL", item.substr(0, kMaxItem), false);
        break;
      }
      // A pending range is closed by an item ended by ',' or the group's end; its text runs from
      // the range's first item through this one, e.g. "1-5".
      if (open && !dash) {
        // "#5-3" fails here with code 2; equal ends, as in "4-4", are accepted.
        if (value < low) {
          fail(2, "Illegal range construct in ZLABEL", "Second value less than first", true);
          break;
        }
        open = false;
        matched = accept(g, low, value, path, sub(buf, range_start, d != 0 ? d - 1 : e));
      } else if (!open && !dash) {
        matched = accept(g, value, value, path, item);
      } else if (!open) {
        open = true;
        low = value;
        range_start = pos;
      } else {
        fail(3, "Illegal range construct in ZLABEL", "Consecutive dashes as delimiters", true);
        break;
      }
      // Behind the delimiter, or past the group's end so the item loop stops.
      pos = d != 0 ? d + 1 : e + 1;
    } while (pos <= e && !matched && ierr == 0);
    // A dash with nothing after it in its group, as in "#1-" or "#1-;2", leaves the range open:
    // code 4.
    if (open && ierr == 0 && !matched) fail(4, "Illegal range construct in ZLABEL", "No upper limit on range", true);
    // Skips the ';' into the next group; past len the outer loop ends.
    pos = e + 2;
  }
}

// One cached node list with its keys. For lists that leave out 'X' nodes,
// which thermal candidates were 'X' when the list was made: a list is only
// served while that is still so.
struct CachedList {
  // ZLABEL, KIND, INACT, CNUM and SMOD are the lookup keys; KIND is compared by same_trimmed,
  // ZLABEL exactly.
  std::string zlabel;
  std::string kind;
  std::int32_t inact = 0;
  std::int32_t cnum = 0;
  std::int32_t smod = 0;
  std::vector<std::int32_t> nodes;
  // Internal index whose status excluded[0] records: the scan's first thermal node.
  std::int64_t first_thermal = 1;
  // Empty for lists that keep 'X' nodes, so still_valid always accepts them.
  std::vector<bool> excluded;
};
// Shared by every Lschnd call and emptied by Lschnd_clear_cache.
std::vector<CachedList> cache;
// The state restores the cache has seen: a restore brings back status
// letters and node data that the lists were made from.
std::uint64_t cache_restores = 0;

// An index outside the status array counts as not 'X'.
bool is_x(std::int64_t i) { return i >= 1 && i <= gar_thermalnodestatuses.size() && gar_thermalnodestatuses(i)[0] == 'X'; }

// One recorded thermal node turning to or from 'X' invalidates the list.
bool still_valid(const CachedList& c) {
  for (std::size_t k = 0; k < c.excluded.size(); ++k)
    if (is_x(c.first_thermal + static_cast<std::int64_t>(k)) != c.excluded[k]) return false;
  return true;
}

// For messages: a negative CNUM names |CNUM| with ":ONLY"; a number outside the names is printed
// as digits, e.g. 0 as "0".
std::string cname_of(std::int32_t cnum) {
  const std::int32_t m = std::abs(cnum);
  if (m < 1 || m > gar_modelnames.size()) return std::to_string(cnum);
  if (cnum < 0) return std::string(trim_right(gar_modelnames(m))) + ":ONLY";
  return std::string(gar_modelnames(m));
}

// Message tail: the caller, then ZLABEL and CNAME, each after a "<NL>" marker.
std::string called_with(std::string_view caller, std::string_view zlabel, std::int32_t cnum) {
  return std::string(trim_right(caller)) + " called with:<NL>" + "   ZLABEL = " + std::string(trim_right(zlabel)) +
         "<NL>" + "   CNAME = " + cname_of(cnum);
}

// The nodes of sub-models FIRST to LAST (a group's scope: a sub-model, or
// it and the sub-models below it): thermal nodes THERMAL_LO .. THERMAL_HI
// (internal numbers) and fluid nodes NNODE + FLUID_LO .. NNODE + FLUID_HI.
struct ScopeNodes {
  std::int64_t thermal_lo, thermal_hi, fluid_lo, fluid_hi;
};

// Row 3 holds thermal and row 16 fluid offsets: sub-model m owns offsets dir(m)+1 .. dir(m+1).
// With dir(3,2) = 10 and dir(3,4) = 25, FIRST 2 and LAST 3 give thermal 11..25. Bounds are clamped
// to 1..NNODE and 1..NF, so an empty scope has lo > hi.
ScopeNodes scope_nodes(std::int32_t first, std::int32_t last, std::int32_t nnode, std::int32_t nf) {
  return {std::max<std::int64_t>(gar_modeldirectory(3, first) + 1LL, 1),
          std::min<std::int64_t>(gar_modeldirectory(3, last + 1), nnode),
          std::max<std::int64_t>(gar_modeldirectory(16, first) + 1LL, 1),
          std::min<std::int64_t>(gar_modeldirectory(16, last + 1), nf)};
}

// Calls fn(i) for each node of sub-models FIRST to LAST, thermal nodes in
// order, then fluid nodes (i = NNODE + k).
template <class Fn>
void for_each_scope_node(std::int32_t first, std::int32_t last, std::int32_t nnode, std::int32_t nf, Fn fn) {
  const ScopeNodes s = scope_nodes(first, last, nnode, nf);
  for (std::int64_t k = s.thermal_lo; k <= s.thermal_hi; ++k) fn(static_cast<std::int32_t>(k));
  // Fluid nodes are passed as internal indices, NNODE past their fluid number.
  for (std::int64_t k = s.fluid_lo; k <= s.fluid_hi; ++k) fn(static_cast<std::int32_t>(k + nnode));
}

// CODE is 2 when the first node left out is thermal and 3 when it is fluid.
void report_no_room(std::int32_t cap, std::int32_t code, std::string_view caller, std::string_view zlabel,
                    std::int32_t cnum) {
  SETERX(cut("Insufficient space to store node list@" + std::string(kNodeListAction) + "@More than " +
                 std::to_string(cap) + " nodes found@" + called_with(caller, zlabel, cnum),
             1000),
         3, code, "Lschnd");
}

}  // namespace
}  // namespace kalvir

bool NDOFZL(std::int32_t REF, std::int32_t NSUB, std::int32_t NNODE, std::int32_t I, std::int32_t REPORT,
            std::string_view CALLER, std::string_view ZLABEL, std::int32_t& IERR) {
  IERR = 0;
  // Every REF bound below uses this nsub rather than NSUB.
  const std::int32_t nsub = kalvir::usable_nsub(gar_modeldirectory, NSUB, gar_modelnames);
  const std::int32_t nf = FLAGS(flagw::NF);
  bool in_scope;
  // REF 1 covers the whole model without looking at I's submodel, as long as any submodel exists.
  if (REF == 1 && nsub >= 1) {
    in_scope = true;
  } else if (REF >= 2 && REF <= nsub) {
    const std::int32_t s = NDSSMD(I);
    // The node's submodel must lie in REF..subtree_end for REF's subtree.
    in_scope = s >= REF && s <= kalvir::subtree_end(gar_modeldirectory, REF, nsub);
  } else if (REF <= -1 && REF >= -nsub) {
    in_scope = NDSSMD(I) == -REF;
  } else {
    // REF 0, or beyond nsub either way, is an error rather than an empty scope.
    IERR = 1;
    if (REPORT != 0)
      SETERX(cut("Invalid submodel reference@Getting node list@@" + std::string(kalvir::trim_right(CALLER)) + " called",
                 100),
             3, 1, "NDOFZL");
    return false;
  }
  // An index beyond NNODE + NF selects nothing, without error.
  if (!in_scope || I < 1 || static_cast<std::int64_t>(I) > static_cast<std::int64_t>(NNODE) + nf) return false;
  if (kalvir::is_blank(ZLABEL)) return true;
  if (kalvir::entity::first_significant(ZLABEL) != '#')
    return kalvir::node_label(I, NNODE).find(ZLABEL) != std::string_view::npos;
  if (kalvir::trimmed_length(ZLABEL) > kalvir::kMaxZlabel) {
    IERR = 2;
    if (REPORT != 0)
      SETERX(cut(std::string(kalvir::trim_right(CALLER)) + ": ZLABEL too long@ ZLABEL must be less than 512 chars.", 100),
             3, 2, "NDOFZL");
    return false;
  }
  bool result = false;
  // LKFNUM takes |REF| as the base of relative paths and the default group submodel.
  LKFNUM(std::abs(REF), gar_modeldirectory, 18, nsub, I, REPORT, CALLER, gar_modelnames, ZLABEL, result, IERR);
  return result;
}

void LKFNUM(std::int32_t REF, const kalvir::ModelDirectory& MODDIR, std::int32_t NROWS, std::int32_t NSUB,
            std::int32_t I, std::int32_t REPORT, std::string_view CALLER, const kalvir::ModelNames& NAMES,
            std::string_view ZLABEL, bool& RESULT, std::int32_t& IERR) {
  RESULT = false;
  IERR = 0;
  // Blanks are dropped first, so "# 1 - 5" reads as "#1-5".
  const std::string buf = kalvir::entity::remove_blanks(ZLABEL);
  const std::int32_t isubn = NDSSMD(I);
  if (isubn == 0) return;  // not a node: nothing selects it
  // The node is selected when this number lies in an item's low..high.
  const std::int32_t noden = NODNUM(I);
  static constexpr kalvir::Messages kMsg{"LKFNUM", 100, false};
  // Only groups of the node's own submodel are read; the first value or range holding the node
  // stops the reading with RESULT true.
  kalvir::read_number_form(
      buf, REF, MODDIR, NROWS, NSUB, NAMES, REPORT, CALLER, kMsg, [&](std::int32_t g) { return g == isubn; },
      [&](std::int32_t, std::int32_t low, std::int32_t high, std::string_view, std::string_view) {
        RESULT = low <= noden && noden <= high;
        return RESULT;
      },
      IERR);
}

void Lschnd_clear_cache() { kalvir::cache.clear(); }

void Lschnd(std::int32_t CNUM, std::int32_t MAXN, std::string_view KIND, std::int32_t INACT, std::string_view CALLER,
            std::int32_t SMOD, std::string_view ZLABEL, std::int32_t& IERR, std::span<std::int32_t> LIST,
            std::int32_t& N) {
  IERR = 0;
  N = 0;
  // Room is the smaller of MAXN and LIST's size, never below 0.
  const auto cap = static_cast<std::int32_t>(std::clamp<std::int64_t>(MAXN, 0, static_cast<std::int64_t>(LIST.size())));
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const std::int32_t nf = FLAGS(flagw::NF);
  auto fluid_code = [&](std::int32_t node) { return node > nnode ? 3 : 2; };

  // A restore can change status letters and node data, so every stored list is dropped once the
  // restore count moves.
  if (kalvir::cache_restores != kalvir::state_restores()) {
    Lschnd_clear_cache();
    kalvir::cache_restores = kalvir::state_restores();
  }
  kalvir::CachedList* slot = nullptr;
  for (auto& c : kalvir::cache) {
    if (c.inact != INACT || c.cnum != CNUM || c.smod != SMOD || !kalvir::same_trimmed(c.kind, KIND) ||
        c.zlabel != ZLABEL)
      continue;
    // The stale entry is remembered so the rebuilt list replaces it instead of adding a second
    // one.
    if (!kalvir::still_valid(c)) {
      slot = &c;  // a status letter it depends on has changed: make it afresh
      break;
    }
    const auto n = static_cast<std::int32_t>(c.nodes.size());
    // A hit copies what fits; when the stored list is longer, IERR 1 reports with the code of the
    // node at position cap, the first one left out.
    N = std::min(n, cap);
    std::copy_n(c.nodes.begin(), N, LIST.begin());
    if (n > cap) {
      IERR = 1;
      kalvir::report_no_room(cap, fluid_code(c.nodes[static_cast<std::size_t>(cap)]), CALLER, ZLABEL, CNUM);
    }
    return;
  }

  const std::int32_t nsub = kalvir::usable_nsub(gar_modeldirectory, FLAGS(flagw::NSUB), gar_modelnames);
  // Both SMOD and CNUM must name a submodel, and the directory needs at least 16 rows for the
  // fluid offsets.
  if (std::abs(SMOD) < 1 || std::abs(SMOD) > nsub || std::abs(CNUM) < 1 || std::abs(CNUM) > nsub ||
      gar_modeldirectory.rows() < 16) {
    IERR = 1;
    SETERX(cut("Invalid submodel reference@" + std::string(kalvir::kNodeListAction) + "@@" +
                   kalvir::called_with(CALLER, ZLABEL, CNUM),
               1000),
           3, 1, "Lschnd");
    return;
  }
  const std::int32_t first = std::abs(SMOD);
  const std::int32_t last = SMOD > 0 ? kalvir::subtree_end(gar_modeldirectory, SMOD, nsub) : first;
  const kalvir::ScopeNodes scope = kalvir::scope_nodes(first, last, nnode, nf);
  const std::int64_t t1 = scope.thermal_lo, t2 = scope.thermal_hi, f1 = scope.fluid_lo, f2 = scope.fluid_hi;
  // KIND is compared after trimming; any other text selects neither kind and gives an empty list,
  // which is cached like any other.
  const bool thermal = kalvir::same_trimmed(KIND, "THERMAL") || kalvir::same_trimmed(KIND, "BOTH");
  const bool fluid = (kalvir::same_trimmed(KIND, "FLUID") || kalvir::same_trimmed(KIND, "BOTH")) && nf >= 1;

  kalvir::CachedList made{std::string(ZLABEL), std::string(KIND), INACT, CNUM, SMOD, {}, t1, {}};
  // Tests internal indices lo+offset..hi+offset and stops with IERR 1 on overflow or an NDOFZL
  // error; REPORT 1 lets NDOFZL write its own message.
  auto scan = [&](std::int64_t lo, std::int64_t hi, std::int64_t offset, bool test_status, std::int32_t code) {
    for (std::int64_t k = lo; k <= hi; ++k) {
      const auto i = static_cast<std::int32_t>(k + offset);
      // Status is tested only in the thermal scan and only when INACT is 0.
      if (test_status && INACT == 0 && kalvir::is_x(i)) continue;
      std::int32_t ierr = 0;
      if (NDOFZL(CNUM, nsub, nnode, i, 1, CALLER, ZLABEL, ierr)) {
        // A match arriving with cap nodes already stored overflows; exactly cap matches fit.
        if (static_cast<std::int32_t>(made.nodes.size()) == cap) {
          IERR = 1;
          kalvir::report_no_room(cap, code, CALLER, ZLABEL, CNUM);
          return false;
        }
        made.nodes.push_back(i);
      }
      if (ierr != 0) {
        IERR = 1;
        return false;
      }
    }
    return true;
  };
  if (thermal) {
    // Statuses are recorded for every thermal node of the range, selected or not.
    if (INACT == 0)
      for (std::int64_t i = t1; i <= t2; ++i) made.excluded.push_back(kalvir::is_x(i));
    scan(t1, t2, 0, true, 2);
  }
  // Fluid nodes are scanned only after a clean thermal scan.
  if (fluid && IERR == 0) scan(f1, f2, nnode, false, 3);

  // A partial list is still returned on error, but only a complete list is cached.
  N = static_cast<std::int32_t>(made.nodes.size());
  std::copy(made.nodes.begin(), made.nodes.end(), LIST.begin());
  if (IERR != 0) return;
  if (slot != nullptr)
    *slot = std::move(made);
  else if (kalvir::cache.size() < kalvir::kCacheSize)
    kalvir::cache.push_back(std::move(made));
}

void NDSOZL(std::string_view ZLABEL, std::int32_t ISUB, std::span<std::int32_t> LIST, std::int32_t MAXN,
            std::int32_t REPORT, std::int32_t& N, std::int32_t& IERR) {
  N = 0;
  IERR = 0;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const std::int32_t nf = FLAGS(flagw::NF);
  const auto cap = static_cast<std::int32_t>(std::clamp<std::int64_t>(MAXN, 0, static_cast<std::int64_t>(LIST.size())));
  // Every node of the model must fit, since the label form below adds one entry per selected node
  // with no further room check.
  if (static_cast<std::int64_t>(cap) < static_cast<std::int64_t>(nnode) + nf) {
    IERR = 1;
    if (REPORT != 0) SETERX("Node list is too short for data@Contact central support", 3, 1, "NDSOZL");
    return;
  }
  const std::int32_t nsub = kalvir::usable_nsub(gar_modeldirectory, FLAGS(flagw::NSUB), gar_modelnames);
  if (ISUB == 0 || std::abs(ISUB) > nsub || gar_modeldirectory.rows() < 16) {
    IERR = 2;
    if (REPORT != 0) SETERX("Invalid model number@Contact central support", 3, 2, "NDSOZL");
    return;
  }
  // Only a '#' in the first character picks the number form here.
  if (!ZLABEL.empty() && ZLABEL[0] == '#') {
    // LNDSZL gets |ISUB|, so the number form ignores the sign of ISUB.
    LNDSZL(gar_fluidnodenums.span(), cap, std::abs(ISUB), gar_modeldirectory, 18, nsub, nnode,
           gar_thermalnodenums.span(), REPORT, "NDSOZL", gar_modelnames, ZLABEL, IERR, LIST, N);
    if (IERR != 0) N = 0;
    return;
  }
  const std::int32_t first = std::abs(ISUB);
  const std::int32_t last = ISUB > 0 ? kalvir::subtree_end(gar_modeldirectory, ISUB, nsub) : first;
  // An empty ZLABEL selects every node of the scope; otherwise each label is searched for the text
  // as written.
  kalvir::for_each_scope_node(first, last, nnode, nf, [&](std::int32_t i) {
    if (ZLABEL.empty() || kalvir::node_label(i, nnode).find(ZLABEL) != std::string_view::npos)
      LIST[static_cast<std::size_t>(N++)] = i;
  });
}

void LNDSZL(std::span<const std::int32_t> FNUMS, std::int32_t MAXN, std::int32_t ISUB,
            const kalvir::ModelDirectory& MODDIR, std::int32_t NROWS, std::int32_t NSUB, std::int32_t NNODE,
            std::span<const std::int32_t> TNUMS, std::int32_t REPORT, std::string_view CALLER,
            const kalvir::ModelNames& NAMES, std::string_view ZLABEL, std::int32_t& IERR, std::span<std::int32_t> LIST,
            std::int32_t& N) {
  IERR = 0;
  const std::string buf = kalvir::entity::remove_blanks(ZLABEL);
  const auto cap = static_cast<std::int32_t>(std::clamp<std::int64_t>(MAXN, 0, static_cast<std::int64_t>(LIST.size())));
  // Position k ends up holding 0 or internal index k + 1; compaction drops the zeros.
  std::fill_n(LIST.begin(), cap, 0);
  // NSUB is bounded by the directory's columns less one, since sub-model g also reads column g +
  // 1, and by the names.
  const std::int32_t nsub = std::clamp<std::int32_t>(
      NSUB, 0, static_cast<std::int32_t>(std::min<std::int64_t>(MODDIR.cols() - 1, NAMES.size())));
  if (ISUB < 1 || ISUB > nsub || MODDIR.rows() < 16) {
    IERR = 2;
    if (REPORT != 0) SETERX("Invalid model number@Contact central support", 3, 2, "LNDSZL");
    return;
  }
  // Marks internal index j + OFFSET for each j in lo..hi whose user number NUMS(j) lies in
  // low..high, skipping j outside NUMS and indices past cap.
  auto mark = [&](std::int64_t lo, std::int64_t hi, std::span<const std::int32_t> nums, std::int32_t offset,
                  std::int32_t low, std::int32_t high) {
    hi = std::min<std::int64_t>(hi, static_cast<std::int64_t>(nums.size()));
    for (std::int64_t j = std::max<std::int64_t>(lo, 1); j <= hi; ++j) {
      const std::int32_t v = nums[static_cast<std::size_t>(j - 1)];
      const std::int64_t at = j + offset;
      if (low <= v && v <= high && at <= cap) LIST[static_cast<std::size_t>(at - 1)] = static_cast<std::int32_t>(at);
    }
  };
  static constexpr kalvir::Messages kMsg{"LNDSZL", 300, true};
  // Every group is entered and reading never stops early, so each element marks the nodes it holds
  // in its group's submodel; a node named twice is marked once.
  kalvir::read_number_form(
      buf, ISUB, MODDIR, NROWS, nsub, NAMES, REPORT, CALLER, kMsg, [](std::int32_t) { return true; },
      [&](std::int32_t g, std::int32_t low, std::int32_t high, std::string_view, std::string_view) {
        mark(MODDIR(3, g) + 1LL, MODDIR(3, g + 1), TNUMS, 0, low, high);
        mark(MODDIR(16, g) + 1LL, MODDIR(16, g + 1), FNUMS, NNODE, low, high);
        return false;
      },
      IERR);
  if (IERR != 0) return;
  // Marks sit at their own indices, so packing them forward keeps ascending order: thermal 3 and 7
  // marked leave LIST(3) = 3 and LIST(7) = 7, packed to 3, 7 with N 2.
  N = 0;
  for (std::int32_t k = 0; k < cap; ++k)
    if (LIST[static_cast<std::size_t>(k)] != 0) LIST[static_cast<std::size_t>(N++)] = LIST[static_cast<std::size_t>(k)];
}

std::vector<kalvir::NodeGroupElement> kalvir::node_group_elements(std::string_view zlabel, std::int32_t base,
                                                                  std::string* fault) {
  std::vector<NodeGroupElement> elements;
  const std::string buf = entity::remove_blanks(zlabel);
  // Only a '#' first after blank removal is read; any other text gives no elements.
  if (buf.empty() || buf.front() != '#') return elements;
  const std::int32_t nsub = usable_nsub(gar_modeldirectory, FLAGS(flagw::NSUB), gar_modelnames);
  if (base < 1 || base > nsub) return elements;
  // REPORT is 0 below, so these message settings never reach a message.
  static constexpr Messages kQuiet{"", 0, false};
  std::int32_t ierr = 0;
  read_number_form(
      buf, base, gar_modeldirectory, 18, nsub, gar_modelnames, 0, "", kQuiet, [](std::int32_t) { return true; },
      [&](std::int32_t g, std::int32_t low, std::int32_t high, std::string_view path, std::string_view element) {
        // The group's path text comes before each item's text, so every element carries its
        // group's path.
        elements.push_back({g, low, high, std::string(path) + std::string(element)});
        return false;
      },
      ierr, fault);
  // Elements read before an error are dropped: a caller gets all elements or none.
  if (ierr != 0) elements.clear();
  return elements;
}

std::string kalvir::no_node_selected(std::string_view zlabel, std::int32_t scope) {
  const std::int32_t nsub = usable_nsub(gar_modeldirectory, FLAGS(flagw::NSUB), gar_modelnames);
  const std::int32_t first = std::abs(scope);
  // Same scope checks as Lschnd; a bad scope gives a plain text.
  if (first < 1 || first > nsub || gar_modeldirectory.rows() < 16) return "no node is selected";
  const std::int32_t last = scope > 0 ? subtree_end(gar_modeldirectory, scope, nsub) : first;
  const std::string where = "sub-model " + submodel_path(first) + (last > first ? " or the sub-models below it" : "");
  const std::string text(trim_right(zlabel));
  // The '#' form gets no near-miss search.
  if (entity::first_significant(zlabel) == '#') return "node list " + text + " selects no node of " + where;
  std::string problem = "label '" + std::string(zlabel) + "' matches no node label of " + where +
                        " (a label is matched as written: case, blanks and every character count)";
  // The labels that hold it regardless of case and of the blanks around it.
  const auto key_of = [](std::string_view s) {
    // An all-blank text gives an empty key, because npos is clamped to the size; otherwise leading
    // and trailing blanks go and the rest is upper-cased.
    return entity::upper(trim_right(s.substr(std::min(s.find_first_not_of(' '), s.size()))));
  };
  const std::string key = key_of(zlabel);
  // A blank label has no key, so no near miss is looked for.
  if (key.empty()) return problem;
  const std::int32_t nnode = FLAGS(flagw::NNODE), nf = FLAGS(flagw::NF);
  std::vector<std::int32_t> near;
  std::int32_t more = 0;
  for_each_scope_node(first, last, nnode, nf, [&](std::int32_t i) {
    if (key_of(node_label(i, nnode)).find(key) == std::string::npos) return;
    // At most three nodes are named and the rest are counted: five near misses give three names
    // and "and 2 more".
    if (near.size() < 3)
      near.push_back(i);
    else
      ++more;
  });
  if (near.empty()) return problem;
  problem += "; regardless of case and of the blanks around it, it matches ";
  for (std::size_t k = 0; k < near.size(); ++k) {
    const std::int32_t i = near[k];
    // Each near miss is named by NODNUM and the path of its submodel.
    problem += (k == 0 ? "" : ", ") + std::string("node ") + std::to_string(NODNUM(i)) + " of sub-model " +
               submodel_path(NDSSMD(i)) + " (label '" + std::string(trim_right(node_label(i, nnode))) + "')";
  }
  if (more > 0) problem += " and " + std::to_string(more) + " more";
  return problem;
}
