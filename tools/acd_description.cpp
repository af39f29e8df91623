// Reader of ACD file descriptions (see acd_description.h).
#include "tools/acd_description.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/casedata/acd_rules.h"

namespace kalvir::acd {
namespace {

class Reader {
 public:
  Reader(std::istream& in, std::vector<std::string>* notes) : in_(in), notes_(notes) {}

  // Reads statements into group until "end" (a submodel) or the end of the
  // input (the main model). GROUP_PATH is the group's path
  // (acds::member_path), WHERE its names as written ("SUB/DEEP/").
  void group(ModelGroup& g, bool main, const std::vector<std::string>& group_path = {},
             const std::string& where = {}) {
    if (main) groups_.note({"the main group", {}, 0});
    GroupLines lines;
    while (next()) {
      const std::string key = word();
      if (key == "end") {
        if (main) fail("\"end\" without \"submodel\"");
        finish(g, lines);
        return;
      }
      statement(key, g, lines, group_path, where);
    }
    if (!main) fail("\"submodel " + g.name + "\" without \"end\"");
    finish(g, lines);
  }

 private:
  // What a group's statements leave for the checks at its end, with the
  // lines that gave them.
  struct ValueLine {
    int line;
    std::string what;
    std::size_t count;  // values per time point given
  };
  // One end of a conductor: a path ("" for the group's own model) and a node.
  using End = std::pair<std::string, std::int32_t>;
  struct GroupLines {
    int case_line = 0;               // 0: no "case" statement
    int times_line = 0;
    int period_line = 0;
    int wavebands_line = 0;
    int arc_line = 0;                // the last "arc" statement
    std::vector<ValueLine> fluxes;   // albedo / planet / remainder / solar lines
    std::vector<int> conductor_lines;
    std::vector<std::vector<double>> conductors;  // the values of each conductor line
    // The line that first gave each thing that comes once per group.
    std::map<std::string, int> array_lines;       // by array name
    std::map<std::int32_t, int> static_lines;     // by node
    std::map<std::string, std::map<std::int32_t, int>> flux_lines;  // by kind, then node
    std::map<std::pair<End, End>, int> conductor_ends;               // by its two ends, in order
  };

  [[noreturn]] void fail(const std::string& what) const { fail_at(line_number_, what); }
  [[noreturn]] static void fail_at(int line, const std::string& what) {
    throw DescriptionError("line " + std::to_string(line) + ": " + what);
  }

  // Moves to the next line that has a statement.
  bool next() {
    std::string line;
    while (std::getline(in_, line)) {
      ++line_number_;
      if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      words_.clear();
      std::istringstream split(line);
      for (std::string w; split >> w;) words_.push_back(w);
      at_ = 0;
      if (!words_.empty()) return true;
    }
    return false;
  }

  bool more() const { return at_ < words_.size(); }

  std::string word() {
    if (!more()) fail("a word is missing");
    return words_[at_++];
  }

  template <typename T>
  T number() {
    const std::string w = word();
    T v{};
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || end != w.data() + w.size()) fail("\"" + w + "\" is not a number");
    // The program would take a NaN or an infinity over as a flux, a time or
    // a conductance and carry it into every temperature.
    if constexpr (std::is_floating_point_v<T>) {
      if (!std::isfinite(v)) fail("\"" + w + "\" is not a finite number");
    }
    return v;
  }

  std::vector<double> rest() {
    std::vector<double> v;
    while (more()) v.push_back(number<double>());
    return v;
  }

  void done() const {
    if (more()) fail("\"" + words_[at_] + "\" is one word too many");
  }

  // A number as the description would write it.
  static std::string number_text(double v) {
    std::ostringstream o;
    o << v;
    return o.str();
  }

  std::string path() {
    std::string p = word();
    return p == "-" ? std::string() : p;
  }

  // The line of a statement that a group has once: a second one would
  // silently replace what the first gave.
  void once(int& line, const std::string& key) {
    if (line != 0) fail("a second \"" + key + "\" line (the first is on line " + std::to_string(line) + ")");
    line = line_number_;
  }

  // Notes that WHAT (KEY) is given on this line; it comes once per group,
  // since the program would keep only the value written last.
  template <class Key>
  void first_time(std::map<Key, int>& lines, const Key& key, const std::string& what) {
    if (const auto [at, added] = lines.emplace(key, line_number_); !added)
      fail(what + " is given twice (first on line " + std::to_string(at->second) + ")");
  }

  static std::string end_text(const End& e) {
    return "node " + std::to_string(e.second) + (e.first.empty() ? std::string() : " of " + e.first);
  }

  void statement(const std::string& key, ModelGroup& g, GroupLines& lines, const std::vector<std::string>& group_path,
                 const std::string& where) {
    if (key == "case") {
      once(lines.case_line, key);
      g.analysisCaseType = number<std::int32_t>();
      // Types outside 0 to 4 are not read by the program: its data would be lost.
      if (g.analysisCaseType < 0 || g.analysisCaseType > 4)
        fail("case type " + std::to_string(g.analysisCaseType) + " is not one of 0 to 4");
    } else if (key == "times") {
      once(lines.times_line, key);
      g.times = rest();
      if (g.times.empty()) fail("\"times\" needs at least one time");
      if (const auto problem = acds::time_axis_problem(g.times)) fail(*problem);
    } else if (key == "period") {
      once(lines.period_line, key);
      g.period = number<double>();
    } else if (key == "arc") {
      OrbitalArc a;
      a.start = number<double>();
      a.startFirst = number<double>();
      a.endFirst = number<double>();
      a.endAll = number<double>();
      if (const auto problem = acds::arc_problem("the arc", a.start, a.startFirst, a.endFirst, a.endAll))
        fail(*problem);
      // The program maps a time through the first arc that has not ended.
      if (!g.arcs.empty())
        if (const auto problem = acds::arc_order_problem("the arc on line " + std::to_string(lines.arc_line),
                                                         g.arcs.back().endAll, "the arc", a.start))
          fail(*problem);
      g.arcs.push_back(a);
      lines.arc_line = line_number_;
    } else if (key == "wavebands") {
      once(lines.wavebands_line, key);
      g.wavebands = rest();
    } else if (key == "static") {
      const auto node = number<std::int32_t>();
      first_time(lines.static_lines, node, "node " + std::to_string(node) + " of the \"static\" lines");
      g.nodeList.push_back(node);
      for (auto* list : {&g.staticAlbedo, &g.staticPlanet, &g.staticRemainder, &g.staticSolar})
        list->push_back(number<double>());
    } else if (key == "albedo" || key == "planet" || key == "remainder" || key == "solar") {
      TimeFluxes& f = key == "albedo" ? g.albedo : key == "planet" ? g.planet : key == "remainder" ? g.remainder : g.solar;
      const auto node = number<std::int32_t>();
      first_time(lines.flux_lines[key], node, "node " + std::to_string(node) + " of the \"" + key + "\" lines");
      f.nodes.push_back(node);
      const std::vector<double> values = rest();
      if (f.nodes.size() == 1) f.values.resize(values.size());
      if (values.size() != f.values.size()) fail("every " + key + " line needs the same number of values");
      for (std::size_t r = 0; r < values.size(); ++r) f.values[r].push_back(values[r]);
      lines.fluxes.push_back({line_number_, key, values.size()});
    } else if (key == "conductor") {
      NodePair p;
      p.pathI = path();
      p.nodeI = number<std::int32_t>();
      p.pathJ = path();
      p.nodeJ = number<std::int32_t>();
      // The run reads a node's path as it reads a group's name.
      for (const std::string* end : {&p.pathI, &p.pathJ})
        if (const std::string problem = acds::read_group_name(*end, acds::kPathLength).problem; !problem.empty())
          fail(problem);
      // I to J and J to I are one conductor.
      End i{p.pathI, p.nodeI}, j{p.pathJ, p.nodeJ};
      if (j < i) std::swap(i, j);
      first_time(lines.conductor_ends, std::pair<End, End>(i, j),
                 "the conductor between " + end_text(i) + " and " + end_text(j));
      g.pairs.push_back(p);
      lines.conductors.push_back(rest());
      lines.conductor_lines.push_back(line_number_);
    } else if (key == "curve") {
      ArrayRecord r;
      r.name = array_name(lines);
      r.values = rest();
      // Whole x y points whose abscissae do not decrease (an equal one
      // makes a step): the interpolation reads them in order.
      const std::vector<double>& v = r.values;
      if (v.empty() || v.size() % 2 != 0)
        fail("curve " + r.name + " has " + std::to_string(v.size()) + " values; a curve holds x y pairs");
      for (std::size_t k = 2; k < v.size(); k += 2)
        if (v[k] < v[k - 2])
          fail("the abscissae of curve " + r.name + " decrease: point " + std::to_string(k / 2 + 1) + " at " +
               number_text(v[k]) + " follows point " + std::to_string(k / 2) + " at " + number_text(v[k - 2]));
      array_group(g).records.push_back(std::move(r));
    } else if (key == "table") {
      const std::string name = array_name(lines);
      const auto d1 = number<std::int32_t>(), d2 = number<std::int32_t>();
      if (d1 < 1 || d2 < 1 || d1 > 100000 || d2 > 100000) fail("table dimensions must lie between 1 and 100000");
      std::vector<double> x1, x2;
      for (std::int32_t i = 0; i < d1; ++i) x1.push_back(number<double>());
      for (std::int32_t i = 0; i < d2; ++i) x2.push_back(number<double>());
      for (const auto* axis : {&x1, &x2})
        for (std::size_t k = 1; k < axis->size(); ++k)
          if ((*axis)[k] < (*axis)[k - 1])
            fail("the breakpoints of dimension " + std::string(axis == &x1 ? "1" : "2") + " of table " + name +
                 " decrease: " + number_text((*axis)[k]) + " follows " + number_text((*axis)[k - 1]));
      std::vector<std::vector<double>> rows(static_cast<std::size_t>(d1));
      for (auto& row : rows)
        for (std::int32_t k = 0; k < d2; ++k) row.push_back(number<double>());
      array_group(g).records.push_back(make_table_2d(name, x1, x2, rows));
    } else if (key == "submodel") {
      ModelGroup child;
      child.name = word();
      done();
      // Read as the run reads it, so that the run takes the group as written.
      if (const std::string problem = acds::read_group_name(child.name).problem; !problem.empty()) fail(problem);
      acds::ModelGroupPlace place{where + child.name + " (line " + std::to_string(line_number_) + ")",
                                  acds::member_path(group_path, child.name), 0};
      if (const auto first = groups_.note(place)) fail(acds::SubmodelGroups::problem(*first, place));
      group(child, false, place.path, where + child.name + "/");
      g.submodels.push_back(std::move(child));
      return;
    } else {
      fail("unknown statement \"" + key + "\"");
    }
    done();
  }

  // The name of a curve or table: once per group, since the program's load
  // would let the last of two records of one name win without a word.
  std::string array_name(GroupLines& lines) {
    std::string name = word();
    first_time(lines.array_lines, name, "array " + name);
    return name;
  }

  static ArrayGroup& array_group(ModelGroup& g) {
    if (!g.arrays) g.arrays.emplace();
    return *g.arrays;
  }

  // The checks that need the whole group, each naming its line; then the
  // conductor values by time point (and band, for type 4).
  void finish(ModelGroup& g, const GroupLines& lines) {
    const auto& conductors = lines.conductors;
    const bool timed = !lines.fluxes.empty() || !conductors.empty();
    // Without a case type the program reads no time-dependent data of the
    // group: the fluxes and conductors would be dropped without a word.
    // Types 0 and 1 have none either.
    if (timed && lines.case_line == 0)
      fail_at(lines.fluxes.empty() ? lines.conductor_lines.front() : lines.fluxes.front().line,
              "time-dependent data of group \"" + g.name + "\" needs a \"case\" line (type 2 to 4)");
    if (timed && g.analysisCaseType < 2)
      fail_at(lines.case_line, "case type " + std::to_string(g.analysisCaseType) +
                                   " has no time-dependent data, but group \"" + g.name + "\" gives some");
    // Nor does it read the static fluxes of a group of type 0, which the
    // file then does not hold.
    if (!lines.static_lines.empty() && g.analysisCaseType == 0) {
      if (lines.case_line != 0)
        fail_at(lines.case_line, "case type 0 has no static fluxes, but group \"" + g.name + "\" gives some");
      const auto first = std::min_element(lines.static_lines.begin(), lines.static_lines.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
      fail_at(first->second, "static fluxes of group \"" + g.name + "\" need a \"case\" line (type 1 to 4)");
    }
    if (g.analysisCaseType == 2 && lines.period_line == 0)
      fail_at(lines.case_line, "case type 2 needs a \"period\" greater than 0");
    // The time axis covers one period from its first time: a shorter period
    // would repeat the data before their last times are reached.
    if (g.analysisCaseType == 2)
      if (const auto problem = acds::period_problem(g.period, g.times,
                                                    "the time axis on line " + std::to_string(lines.times_line)))
        fail_at(lines.period_line, *problem);
    const std::size_t n = g.times.size();
    for (const ValueLine& f : lines.fluxes) {
      if (n == 0) fail_at(f.line, f.what + " values need \"times\"");
      if (f.count != n)
        fail_at(f.line, f.what + " gives " + std::to_string(f.count) + " values, \"times\" on line " +
                            std::to_string(lines.times_line) + " gives " + std::to_string(n) + " times");
    }
    // Without an arc the program cannot map the solution time onto the axis.
    if (g.analysisCaseType == 3 && g.arcs.empty())
      fail_at(lines.case_line, "case type 3 needs at least one \"arc\"");
    // Within the arcs a run reads the axis only where their first orbits lie.
    if (g.analysisCaseType == 3) {
      std::vector<double> arcs;
      for (const OrbitalArc& a : g.arcs) arcs.insert(arcs.end(), {a.start, a.startFirst, a.endFirst, a.endAll});
      if (const auto cover = acds::arc_coverage_problem(
              arcs, g.times, "the time axis on line " + std::to_string(lines.times_line))) {
        if (cover->refused) fail_at(lines.arc_line, cover->text);
        if (notes_ != nullptr) notes_->push_back("line " + std::to_string(lines.arc_line) + ": " + cover->text);
      }
    }
    if (conductors.empty()) return;
    if (n == 0) fail_at(lines.conductor_lines.front(), "conductors of group \"" + g.name + "\" need \"times\" first");
    const bool banded = g.analysisCaseType == 4;
    const std::size_t bands = banded ? (g.wavebands.empty() ? 0 : g.wavebands.size() - 1) : 1;
    for (std::size_t k = 0; k < conductors.size(); ++k)
      if (conductors[k].size() != n * bands)
        fail_at(lines.conductor_lines[k], "a conductor of group \"" + g.name + "\" needs " +
                                              std::to_string(n * bands) + " values, not " +
                                              std::to_string(conductors[k].size()));
    if (banded) {
      g.bandValues.assign(n, std::vector<std::vector<double>>(conductors.size(), std::vector<double>(bands)));
      for (std::size_t k = 0; k < conductors.size(); ++k)
        for (std::size_t r = 0; r < n; ++r)
          for (std::size_t b = 0; b < bands; ++b) g.bandValues[r][k][b] = conductors[k][r * bands + b];
    } else {
      g.conductorValues.assign(n, std::vector<double>(conductors.size()));
      for (std::size_t k = 0; k < conductors.size(); ++k)
        for (std::size_t r = 0; r < n; ++r) g.conductorValues[r][k] = conductors[k][r];
    }
  }

  std::istream& in_;
  std::vector<std::string>* notes_;
  acds::SubmodelGroups groups_;  // every group of the description
  std::vector<std::string> words_;
  std::size_t at_ = 0;
  int line_number_ = 0;
};

}  // namespace

ModelGroup read_description(std::istream& in, std::vector<std::string>* notes) {
  ModelGroup root;
  Reader(in, notes).group(root, true);
  return root;
}

}  // namespace kalvir::acd
