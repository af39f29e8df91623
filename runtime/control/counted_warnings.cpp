/*
 * Keeps one record per warning, keyed by routine (trailing blanks cut), code and key, in an
 * ordered map built on first use. count_repeated_warning only bumps a record that exists,
 * write_counted_warning writes the message through SETERX and starts a record at count 1, and
 * write_warning_counts reports every record and then empties the map. A warning must therefore be
 * written once before later ones are counted.
 */
#include "runtime/control/counted_warnings.h"

#include <cstdio>
#include <functional>
#include <map>
#include <tuple>

#include "runtime/control/control_constants.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/control/shared_blocks.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/units.h"

namespace kalvir {
namespace {

using Key = std::tuple<std::string, std::int32_t, std::int64_t>;

struct Counted {
  std::string text;         // as written
  std::int64_t number = 0;  // its message number; 0 when MLEVEL kept it out of the print
  std::int64_t count = 0;
};

// In the order of routine, code and key, so that the print's lines and the
// list on standard error come in the same order whatever order they came in.
std::map<Key, Counted, std::less<>>& counted() {
  static std::map<Key, Counted, std::less<>> map;
  return map;
}

}  // namespace

bool count_repeated_warning(std::string_view routine, std::int32_t code, std::int64_t key) {
  auto& map = counted();
  const auto at = map.find(std::make_tuple(trim_right(routine), code, key));
  if (at == map.end()) return false;
  ++at->second.count;
  return true;
}

void write_counted_warning(std::string_view routine, std::int32_t code, std::int64_t key, std::int32_t severity,
                           std::string_view text) {
  // SETERX adds one to this running number for each message, so the one it writes is before + 1:
  // 41 before gives 42.
  const std::int64_t before = last_message_number();
  const bool printed = severity > GLOI.MLEVEL;
  SETERX(text, severity, code, routine);
  // Assignment replaces any earlier record, so the count starts again at 1.
  counted()[Key(trim_right(routine), code, key)] = {std::string(trim_right(text)),
                                                   printed ? before + 1 : 0, 1};
}

void write_warning_counts() {
  auto& map = counted();
  if (map.empty()) return;
  const int unit = message_unit();
  bool heading = false;
  for (const auto& [key, w] : map) {
    const std::string& routine = std::get<0>(key);
    note_run_warning(routine,
                     w.count > 1 && w.number > 0 ? w.text + "@(written once in the printed output; later ones counted only)"
                                                 : w.text,
                     w.count);
    // Only warnings that came again and whose first was printed get a line; otherwise there is no
    // message number to cite.
    if (w.count < 2 || w.number == 0) continue;
    if (!heading) {
      heading = true;
      platform::write_line(unit, "");
      platform::write_line(unit, " Warnings written once above and counted after:");
      // The blank line and the heading count as two print lines.
      PRTINF(2) += 2;
    }
    char line[160];
    std::snprintf(line, sizeof line, "   Message %4lld (%s, code %3d): %12lld times in all",
                  static_cast<long long>(w.number), routine.c_str(), static_cast<int>(std::get<1>(key)),
                  static_cast<long long>(w.count));
    platform::write_line(unit, line);
    ++PRTINF(2);
  }
  // Emptied so that a print file opened next hears each warning once again.
  map.clear();
}

void forget_counted_warnings() { counted().clear(); }

}  // namespace kalvir
