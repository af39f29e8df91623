// Reader of MDB fixture descriptions and of the sizes file (see
// mdb_description.h).
#include "tools/mdb_description.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/casedata/acd_rules.h"
#include "runtime/control/control_constants.h"
#include "runtime/fluidloop/fluid_state.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/modeldata/entity_values.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/parameters/case_statements.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"

namespace kalvir::mdbw {
namespace {

constexpr std::size_t kNameWidth = 24, kConstNameWidth = 18, kFluidCodeWidth = 4, kCharElement = 133;

[[noreturn]] void fail_at(int line, const std::string& what) {
  throw DescriptionError("line " + std::to_string(line) + ": " + what);
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

template <typename T>
std::optional<T> parse_number(std::string_view w) {
  // "U" stands for the undefined marker of either kind.
  if (w == "U") {
    if constexpr (std::is_floating_point_v<T>)
      return static_cast<T>(undefined_real());
    else
      return static_cast<T>(kUndefinedInt);
  }
  T v{};
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return v;
}

// One statement: its positional words and its NAME=VALUE options.
class Line {
 public:
  Line(int number, std::vector<std::string> words, std::map<std::string, std::string> options)
      : number_(number), words_(std::move(words)), options_(std::move(options)) {}

  int number() const { return number_; }
  [[noreturn]] void fail(const std::string& what) const { fail_at(number_, what); }

  bool more() const { return at_ < words_.size(); }
  std::string word(std::string_view what) {
    if (!more()) fail(std::string(what) + " is missing");
    return words_[at_++];
  }
  template <typename T>
  T number(std::string_view what) {
    const std::string w = word(what);
    const auto v = parse_number<T>(w);
    if (!v)
      fail(quoted(w) + " is not " + (std::is_floating_point_v<T> ? "a finite number" : "a whole number") + " (" +
           std::string(what) + ")");
    return *v;
  }
  template <typename T>
  std::vector<T> rest(std::string_view what) {
    std::vector<T> v;
    while (more()) v.push_back(number<T>(what));
    return v;
  }
  std::string text(std::string_view what, std::size_t width) {
    std::string w = word(what);
    check_width(w, what, width);
    return w;
  }

  // Options: each may be read once; done() refuses any left over.
  template <typename T>
  std::optional<T> option(const std::string& key) {
    const auto it = options_.find(key);
    if (it == options_.end()) return std::nullopt;
    const std::string w = it->second;
    options_.erase(it);
    const auto v = parse_number<T>(w);
    if (!v)
      fail(quoted(w) + " is not " + (std::is_floating_point_v<T> ? "a finite number" : "a whole number") + " (" + key +
           ")");
    return v;
  }
  std::optional<std::string> text_option(const std::string& key, std::size_t width) {
    const auto it = options_.find(key);
    if (it == options_.end()) return std::nullopt;
    std::string w = it->second;
    options_.erase(it);
    check_width(w, key, width);
    return w;
  }
  std::optional<char> letter_option(const std::string& key) {
    const auto w = text_option(key, 1);
    if (!w) return std::nullopt;
    if (w->empty()) fail(key + " needs one letter");
    return w->front();
  }

  void done() const {
    if (more()) fail(quoted(words_[at_]) + " is one word too many");
    if (!options_.empty()) fail("unknown option " + quoted(options_.begin()->first));
  }

 private:
  void check_width(const std::string& w, std::string_view what, std::size_t width) const {
    if (w.size() > width)
      fail(std::string(what) + " " + quoted(w) + " is longer than " + std::to_string(width) + " characters");
  }

  int number_;
  std::vector<std::string> words_;
  std::map<std::string, std::string> options_;
  std::size_t at_ = 0;
};

// Splits a line into words and options; false when it holds no statement.
std::optional<Line> split(const std::string& text, int number) {
  std::vector<std::string> words;
  std::map<std::string, std::string> options;
  std::string word;
  bool in_word = false, in_quote = false;
  std::size_t equals = std::string::npos;  // an unquoted '=' in the word
  const auto finish = [&] {
    if (!in_word) return;
    if (equals == std::string::npos) {
      words.push_back(word);
    } else {
      const std::string key = word.substr(0, equals);
      if (key.empty()) fail_at(number, "an option needs a name before \"=\"");
      if (!options.emplace(key, word.substr(equals + 1)).second)
        fail_at(number, "option " + quoted(key) + " given twice");
    }
    word.clear();
    in_word = false;
    equals = std::string::npos;
  };
  for (const char c : text) {
    if (in_quote) {
      if (c == '"')
        in_quote = false;
      else
        word += c;
    } else if (c == '"') {
      in_quote = in_word = true;
    } else if (c == '#') {
      break;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      finish();
    } else {
      if (c == '=' && equals == std::string::npos) equals = word.size();
      word += c;
      in_word = true;
    }
  }
  if (in_quote) fail_at(number, "a quote is not closed");
  finish();
  if (words.empty() && options.empty()) return std::nullopt;
  if (words.empty()) fail_at(number, "a statement starts with a word, not an option");
  return Line(number, std::move(words), std::move(options));
}

// A node end as written: a user node number, of a named submodel or of the
// submodel that declares it.
struct EndSpec {
  std::string submodel;  // empty: the declaring submodel
  std::int32_t node = 0;
};

struct PendingConductor {
  int line;
  std::size_t sub;
  int kind;  // 0 GL, 1 GR, 2 GF, 3 GV
  EndSpec e1, e2;
  double value;
  char act;
};
struct PendingLink {
  int line;
  std::size_t sub;
  EndSpec e1, e2;
  double flow, gp;
  char status;
};
struct PendingTie {
  int line;
  std::size_t sub;
  EndSpec source;
  std::vector<EndSpec> targets;
};

constexpr std::string_view kKinds[] = {"GL", "GR", "GF", "GV"};

// A fluid node whose hydraulic diameter exceeds this many times its length is
// noted: a pipe segment ten times wider than long is no segment a 1-D flow
// model describes, while a diameter given in millimetres is a thousand times
// too large.
constexpr double kDiameterToLength = 10.0;

class Reader {
 public:
  std::vector<std::string> notes_;

  Model read(std::istream& in) {
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
      ++number;
      if (auto line = split(text, number)) statement(*line);
    }
    if (m_.submodels.empty()) throw DescriptionError("the description has no \"model\" statement");
    finish();
    return std::move(m_);
  }

 private:
  Submodel& current(Line& l) {
    if (m_.submodels.empty()) l.fail("the first statement must be \"model\"");
    return m_.submodels.back();
  }

  void statement(Line& l) {
    const std::string key = l.word("the statement");
    if (key == "model") {
      model(l);
    } else if (key == "submodel") {
      submodel(l);
    } else if (key == "node") {
      thermal_node(l);
    } else if (key == "fluidnode") {
      fluid_node(l);
    } else if (const auto* k = std::find(std::begin(kKinds), std::end(kKinds), key); k != std::end(kKinds)) {
      conductor(l, static_cast<int>(k - std::begin(kKinds)));
    } else if (key == "triangle") {
      Submodel& s = current(l);
      if (!s.triangle_values.empty()) l.fail("the triangle is given twice");
      s.triangle_values = l.rest<double>("a triangle value");
      triangle_lines_[m_.submodels.size() - 1] = l.number();
    } else if (key == "link") {
      link(l);
    } else if (key == "tie") {
      current(l);
      PendingTie t{l.number(), m_.submodels.size() - 1, end(l, "the tie source"), {}};
      while (l.more()) t.targets.push_back(end(l, "a tie target"));
      if (t.targets.empty()) l.fail("a tie needs at least one target");
      ties_.push_back(std::move(t));
    } else if (key == "alias") {
      Submodel& s = current(l);
      Alias a;
      a.name = l.text("the alias name", kConstNameWidth);
      a.node = l.number<std::int32_t>("the alias node");
      ascending_name(l, s.aliases, a.name, "alias");
      s.aliases.push_back(a);
      alias_lines_.push_back({m_.submodels.size() - 1, l.number(), a.node});
    } else if (key == "real") {
      constant(l, current(l).real_constants, "real", [&] { return l.number<double>("the value"); });
    } else if (key == "integer") {
      constant(l, current(l).int_constants, "integer", [&] { return l.number<std::int32_t>("the value"); });
    } else if (key == "character") {
      constant(l, current(l).char_constants, "character", [&] { return l.word("the value"); });
    } else if (key == "array") {
      array(l);
    } else if (key == "curve") {
      curve(l);
    } else if (key == "table") {
      table(l);
    } else if (key == "attribute") {
      attribute(l);
    } else if (key == "control") {
      control(l);
    } else {
      l.fail("unknown statement " + quoted(key));
    }
    l.done();
  }

  void model(Line& l) {
    if (!m_.submodels.empty()) l.fail("\"model\" must come first, and once");
    m_.name = name(l, "the model name");
    Submodel s;
    s.name = m_.name;
    s.acd_name = l.text_option("acd", kNameWidth).value_or("");
    if (const auto d = l.option<std::int64_t>("dystor")) {
      if (*d < 1) l.fail("dystor must be at least 1");
      if (*d > kMaxDystor) l.fail("dystor must be at most " + std::to_string(kMaxDystor));
      m_.dystor = static_cast<std::int32_t>(*d);
    }
    open(l, std::move(s));
  }

  void submodel(Line& l) {
    const std::int32_t previous = current(l).level;
    Submodel s;
    s.name = name(l, "the submodel name");
    s.acd_name = l.text_option("acd", kNameWidth).value_or("");
    s.level = l.option<std::int32_t>("level").value_or(1);
    if (s.level < 1 || s.level > previous + 1)
      l.fail("level " + std::to_string(s.level) + " cannot follow level " + std::to_string(previous) +
             " (the submodels come in the pre-order of the tree, below the main model at level 0)");
    open(l, std::move(s));
  }

  // A model or submodel name names files ("/" would put them in a folder no
  // run looks in) and stands in sub-model paths and node strings (":", ";",
  // ",", "#", "-", "." and quotes have meanings there), so it is one word of
  // letters, digits and "_".
  std::string name(Line& l, std::string_view what) {
    std::string n = l.text(what, kNameWidth);
    const bool plain = std::all_of(n.begin(), n.end(), acds::submodel_name_char);
    if (n.empty() || !plain)
      l.fail(std::string(what) + " " + quoted(n) + " must be one word of letters, digits and \"_\"");
    return n;
  }

  // Names match as a run matches them (regardless of case): two names that
  // match would be one submodel to every lookup by name.
  void open(Line& l, Submodel s) {
    const auto [it, added] = submodel_index_.emplace(submodel_name_key(s.name), m_.submodels.size());
    if (!added) {
      const Submodel& first = m_.submodels[it->second];
      l.fail("submodel " + quoted(s.name) + " is named twice: " + (it->second == 0 ? "model " : "submodel ") +
             quoted(first.name) + " on line " + std::to_string(submodel_lines_[it->second]) +
             " has its name, and names match regardless of case");
    }
    submodel_lines_.push_back(l.number());
    m_.submodels.push_back(std::move(s));
    node_kinds_.emplace_back();
  }

  template <class Node>
  void new_number(Line& l, const std::vector<Node>& list, std::int32_t n, std::string_view what) {
    if (n < 1) l.fail("node numbers are positive");
    if (kind_of(m_.submodels.size() - 1, n) != Kind::none)
      l.fail("node " + std::to_string(n) + " is already a node of this submodel");
    if (!list.empty() && n <= list.back().number)
      l.fail(std::string(what) + " " + std::to_string(n) + " does not follow " + std::to_string(list.back().number) +
             " (numbers ascend within a submodel)");
    node_kinds_.back().emplace(n, std::is_same_v<Node, ThermalNode> ? Kind::thermal : Kind::fluid);
  }

  void thermal_node(Line& l) {
    Submodel& s = current(l);
    ThermalNode t;
    t.number = l.number<std::int32_t>("the node number");
    new_number(l, s.nodes, t.number, "thermal node");
    static constexpr std::pair<const char*, double ThermalNode::*> reals[] = {
        {"T", &ThermalNode::T},     {"C", &ThermalNode::C},     {"QA", &ThermalNode::QA},   {"QE", &ThermalNode::QE},
        {"QI", &ThermalNode::QI},   {"QS", &ThermalNode::QS},   {"QR", &ThermalNode::QR},   {"A", &ThermalNode::A},
        {"ALP", &ThermalNode::ALP}, {"EPS", &ThermalNode::EPS}, {"QAI", &ThermalNode::QAI}, {"QEI", &ThermalNode::QEI},
        {"QSI", &ThermalNode::QSI}, {"FX", &ThermalNode::FX},   {"FY", &ThermalNode::FY},   {"FZ", &ThermalNode::FZ}};
    for (const auto& [key, field] : reals) t.*field = l.option<double>(key).value_or(0.0);
    t.status = l.letter_option("status").value_or('D');
    t.label = l.text_option("label", kNameWidth).value_or("");
    note_label(false, t.label, t.number, l.number());
    s.nodes.push_back(std::move(t));
  }

  void fluid_node(Line& l) {
    Submodel& s = current(l);
    FluidNode f;
    f.number = l.number<std::int32_t>("the node number");
    new_number(l, s.fluid, f.number, "fluid node");
    static constexpr std::pair<const char*, double FluidNode::*> reals[] = {
        {"A", &FluidNode::A},     {"FD", &FluidNode::FD},   {"FL", &FluidNode::FL}, {"P", &FluidNode::P},
        {"FE", &FluidNode::FE},   {"T", &FluidNode::T},     {"FF", &FluidNode::FF}, {"FQ", &FluidNode::FQ},
        {"FM", &FluidNode::FM},   {"FH", &FluidNode::FH},   {"FR", &FluidNode::FR}, {"FX", &FluidNode::FX},
        {"FY", &FluidNode::FY},   {"FZ", &FluidNode::FZ},   {"VQ", &FluidNode::VQ}, {"FLA", &FluidNode::FLA},
        {"VOL", &FluidNode::VOL}, {"PHI", &FluidNode::PHI}, {"FW", &FluidNode::FW}, {"CMP", &FluidNode::CMP},
        {"VDT", &FluidNode::VDT}};
    std::set<std::string_view> given;
    for (const auto& [key, field] : reals) {
      const auto v = l.option<double>(key);
      if (v) given.insert(key);
      f.*field = v.value_or(0.0);
    }
    // Omitted, the flow area is the circle of FD: the undefined marker makes
    // the start-up take it so.
    if (!given.contains("FLA")) f.FLA = undefined_real();
    f.fluid = l.text_option("fluid", kNameWidth).value_or(f.fluid);
    // A humid-air node's vapour comes from its relative humidity: omitted, it
    // stays undefined, and the start-up refuses the node rather than start it
    // dry.
    if (!given.contains("PHI") && FTYPEI(f.fluid) == fluids::kHumidAir) f.PHI = undefined_real();
    if (!given.contains("FF")) no_roughness_[{m_.submodels.size() - 1, f.number}] = l.number();
    // The start-up makes every node's volume its flow area times its length
    // (the circle of FD without FLA): a VOL meant otherwise is lost.
    if (given.contains("VOL")) {
      const double made = (given.contains("FLA") ? f.FLA : circle_flow_area(f.FD)) * f.FL;
      if (!(std::abs(f.VOL - made) <= 1e-6 * std::max(std::abs(f.VOL), std::abs(made))))
        notes_.push_back("line " + std::to_string(l.number()) + ": fluid node " +
                         end_text(m_.submodels.size() - 1, f.number) + " has VOL=" + platform::number_text(f.VOL) +
                         ", which the start-up replaces by FLA x FL = " + platform::number_text(made) +
                         (given.contains("FLA") ? "" : " (FLA the circle of FD)") +
                         ": give FLA and FL for the volume meant");
    }
    // Friction and momentum take the node as a length of pipe of diameter FD:
    // one whose diameter is many times its length is a diameter slipped into
    // millimetres (1000 times too large) far more often than a node meant so,
    // and its flow comes out orders of magnitude too large without a word.
    if (f.FL > 0.0 && f.FD > kDiameterToLength * f.FL)
      notes_.push_back("line " + std::to_string(l.number()) + ": fluid node " +
                       end_text(m_.submodels.size() - 1, f.number) + " has a hydraulic diameter FD=" +
                       platform::number_text(f.FD) + " m, " + platform::number_text(f.FD / f.FL, 3) +
                       " times its length FL=" + platform::number_text(f.FL) +
                       " m: diameters and lengths are in metres (FD=0.05 for 50 mm)");
    if (FTYPEI(f.fluid) == 0) {
      std::string known;
      for (const auto n : fluids::kFluidNames) known += (known.empty() ? "" : ", ") + std::string(n);
      l.fail("unknown fluid " + quoted(f.fluid) + " (" + known + ")");
    }
    f.status = l.letter_option("status").value_or(f.status);
    if (std::string_view("FHIJKOQRSUV").find(f.status) == std::string_view::npos)
      l.fail("fluid node status " + quoted(std::string(1, f.status)) + " is none of F, H, I, J, K, O, Q, R, S, U, V");
    f.label = l.text_option("label", kNameWidth).value_or("");
    note_label(true, f.label, f.number, l.number());
    f.FRG = l.text_option("FRG", kFluidCodeWidth).value_or(f.FRG);
    f.FST = l.text_option("FST", kFluidCodeWidth).value_or(f.FST);
    s.fluid.push_back(std::move(f));
  }

  EndSpec end(Line& l, std::string_view what) {
    const std::string w = l.word(what);
    EndSpec e;
    std::string_view number = w;
    if (const auto dot = w.rfind('.'); dot != std::string::npos) {
      e.submodel = w.substr(0, dot);
      number = std::string_view(w).substr(dot + 1);
      if (e.submodel.empty()) l.fail(std::string(what) + " " + quoted(w) + " names no submodel before \".\"");
    }
    const auto n = parse_number<std::int32_t>(number);
    if (!n) l.fail(std::string(what) + " " + quoted(w) + " is not a node number");
    e.node = *n;
    return e;
  }

  void conductor(Line& l, int kind) {
    current(l);
    PendingConductor c{l.number(),
                       m_.submodels.size() - 1,
                       kind,
                       end(l, "the first node"),
                       end(l, "the second node"),
                       l.number<double>("the conductor value"),
                       'A'};
    c.act = l.letter_option("act").value_or('A');
    conductors_.push_back(std::move(c));
  }

  void link(Line& l) {
    current(l);
    PendingLink k{l.number(),
                  m_.submodels.size() - 1,
                  end(l, "the first node"),
                  end(l, "the second node"),
                  l.number<double>("the flow rate"),
                  0.0,
                  'A'};
    // An omitted fitting factor would close the link (0: no flow at all),
    // which is never what a link written without one means.
    const auto gp = l.option<double>("GP");
    if (!gp)
      l.fail("the link needs its fitting factor GP (its loss is m^2/(2 GP rho A^2): larger is less loss; GP=0 "
             "closes the link)");
    k.gp = *gp;
    k.status = l.letter_option("status").value_or('A');
    links_.push_back(std::move(k));
  }

  template <class Item>
  void ascending_name(Line& l, const std::vector<Item>& items, const std::string& name, std::string_view what) {
    if (!items.empty() && padded(items.back().name, kConstNameWidth) >= padded(name, kConstNameWidth))
      l.fail(std::string(what) + " " + quoted(name) + " does not follow " + quoted(items.back().name) +
             " (names ascend within a submodel)");
  }

  template <class T, class Value>
  void constant(Line& l, std::vector<Named<T>>& list, std::string_view kind, Value value) {
    Named<T> c;
    c.name = l.text("the constant name", kConstNameWidth);
    if (c.name.empty()) l.fail("the constant name is empty");
    ascending_name(l, list, c.name, "constant");
    one_kind_per_name(l, c.name, kind);
    c.value = value();
    list.push_back(std::move(c));
  }

  // A user constant's name names one constant of its submodel: the run looks
  // a name up among the real constants first, so a parameter case's CHANGE
  // of a name that also names an integer or character constant would reach
  // the real one alone.
  void one_kind_per_name(Line& l, const std::string& name, std::string_view kind) {
    auto& names = constant_names_[m_.submodels.size() - 1];
    const auto [it, added] = names.try_emplace(padded(name, kConstNameWidth), std::string(kind), l.number());
    if (!added && it->second.first != kind)
      l.fail("constant " + quoted(name) + " is already " + (it->second.first == "integer" ? "an " : "a ") +
             it->second.first + " constant of submodel " +
             m_.submodels.back().name + " (line " + std::to_string(it->second.second) +
             "); one name is one user constant, of one kind");
  }

  void array(Line& l) {
    Submodel& s = current(l);
    const std::string type = l.word("the ARRAY type (real, integer or character)");
    const std::string name = l.text("the ARRAY name", kConstNameWidth);
    const std::int32_t group = l.option<std::int32_t>("group").value_or(1);
    if (group < 1 || group > 4) l.fail("ARRAY groups are 1 to 4");
    const std::vector<std::int32_t> dims = dimensions(l);
    for (const auto& g : s.arrays.names)
      if (std::find(g.begin(), g.end(), name) != g.end()) l.fail("ARRAY " + quoted(name) + " is named twice");
    const auto check = [&](std::size_t count) {
      if (count == 0) l.fail("an ARRAY needs at least one value");
      std::int64_t product = 1;
      for (const std::int32_t d : dims) product *= d;
      if (!dims.empty() && product != static_cast<std::int64_t>(count))
        l.fail("the dimensions of ARRAY " + quoted(name) + " do not hold its " + std::to_string(count) + " values");
    };
    if (type == "real") {
      const auto v = l.rest<double>("an ARRAY value");
      check(v.size());
      // Dimensions (2, n) make a curve, whose abscissae INTRP1 reads in order.
      if (dims.size() == 2 && dims[0] == 2) ascending_abscissae(l, name, v);
      s.arrays.add_real(name, v, group - 1, dims);
    } else if (type == "integer") {
      const auto v = l.rest<std::int32_t>("an ARRAY value");
      check(v.size());
      s.arrays.add_int(name, v, group - 1, dims);
    } else if (type == "character") {
      std::vector<std::string> v;
      while (l.more()) v.push_back(l.text("an ARRAY value", kCharElement));
      check(v.size());
      s.arrays.add_char(name, v, group - 1, dims);
    } else {
      l.fail("the ARRAY type " + quoted(type) + " is not real, integer or character");
    }
  }

  // The array names of the current submodel, each once.
  void new_array_name(Line& l, const Submodel& s, const std::string& name) {
    for (const auto& g : s.arrays.names)
      if (std::find(g.begin(), g.end(), name) != g.end()) l.fail("ARRAY " + quoted(name) + " is named twice");
  }

  // A curve's points x1 y1 x2 y2 ...: whole points whose abscissae do not
  // decrease (an equal one makes a step). The interpolation would otherwise
  // stop at the first point that goes back.
  static void ascending_abscissae(Line& l, const std::string& name, const std::vector<double>& v) {
    if (v.size() % 2 != 0)
      l.fail("curve " + quoted(name) + " has " + std::to_string(v.size()) + " values; a curve holds x y pairs");
    for (std::size_t k = 2; k < v.size(); k += 2)
      if (v[k] < v[k - 2])
        l.fail("the abscissae of curve " + quoted(name) + " decrease: point " + std::to_string(k / 2 + 1) + " at " +
               number_text(v[k]) + " follows point " + std::to_string(k / 2) + " at " + number_text(v[k - 2]));
  }

  static void ascending_axis(Line& l, const std::string& name, const std::vector<double>& axis, int which) {
    for (std::size_t k = 1; k < axis.size(); ++k)
      if (axis[k] < axis[k - 1])
        l.fail("the breakpoints of dimension " + std::to_string(which) + " of table " + quoted(name) +
               " decrease: " + number_text(axis[k]) + " follows " + number_text(axis[k - 1]));
  }

  static std::string number_text(double v) {
    std::ostringstream o;
    o << v;
    return o.str();
  }

  // curve NAME X1 Y1 X2 Y2 ... [group=G]: a real ARRAY of dimensions (2, n).
  void curve(Line& l) {
    Submodel& s = current(l);
    const std::string name = l.text("the curve name", kConstNameWidth);
    const std::int32_t group = l.option<std::int32_t>("group").value_or(1);
    if (group < 1 || group > 4) l.fail("ARRAY groups are 1 to 4");
    new_array_name(l, s, name);
    const auto v = l.rest<double>("a curve value");
    if (v.empty()) l.fail("curve " + quoted(name) + " needs at least one point");
    ascending_abscissae(l, name, v);
    s.arrays.add_real(name, v, group - 1, {2, static_cast<std::int32_t>(v.size() / 2)});
  }

  // table NAME dims=N X1 .. XN V1 .. VN, or dims=N1xN2 with the
  // breakpoints of both dimensions and then the values row by row (row j for
  // breakpoint j of dimension 1): a table ARRAY (form 4) of one or two
  // independent variables.
  void table(Line& l) {
    Submodel& s = current(l);
    const std::string name = l.text("the table name", kConstNameWidth);
    const std::int32_t group = l.option<std::int32_t>("group").value_or(1);
    if (group < 1 || group > 4) l.fail("ARRAY groups are 1 to 4");
    const std::vector<std::int32_t> dims = dimensions(l);
    if (dims.empty() || dims.size() > 2) l.fail("a table needs dims=N or dims=N1xN2");
    new_array_name(l, s, name);
    const auto v = l.rest<double>("a table value");
    const std::int64_t d1 = dims[0], d2 = dims.size() == 2 ? dims[1] : 0;
    const std::int64_t want = dims.size() == 1 ? 2 * d1 : d1 + d2 + d1 * d2;
    if (static_cast<std::int64_t>(v.size()) != want)
      l.fail("table " + quoted(name) + " needs " + std::to_string(want) + " values, not " + std::to_string(v.size()));
    const auto part = [&](std::int64_t from, std::int64_t n) {
      return std::vector<double>(v.begin() + from, v.begin() + from + n);
    };
    if (dims.size() == 1) {
      ascending_axis(l, name, part(0, d1), 1);
      s.arrays.add_table(name, {part(0, d1)}, part(d1, d1), group - 1);
    } else {
      ascending_axis(l, name, part(0, d1), 1);
      ascending_axis(l, name, part(d1, d2), 2);
      s.arrays.add_table(name, {part(0, d1), part(d1, d2)}, part(d1 + d2, d1 * d2), group - 1);
    }
  }

  void attribute(Line& l) {
    current(l);
    const std::string type = l.word("the attribute type (real, integer or character)");
    const std::string name = l.text("the attribute name", kConstNameWidth);
    constexpr std::array<std::string_view, 3> kTypes{"real", "integer", "character"};
    const auto at = std::find(kTypes.begin(), kTypes.end(), type);
    if (at == kTypes.end()) l.fail("the attribute type " + quoted(type) + " is not real, integer or character");
    for (const auto& g : m_.attributes)
      if (std::find(g.begin(), g.end(), name) != g.end()) l.fail("attribute " + quoted(name) + " is named twice");
    // The run would refuse it: the built-in entity wins every match.
    if (is_entity_mnemonic(name)) l.fail("attribute " + quoted(name) + " is named like a built-in entity");
    m_.attributes[static_cast<std::size_t>(at - kTypes.begin())].push_back(name);
  }

  // dims=N1xN2[xN3]: one to three dimensions of at least 1.
  static std::vector<std::int32_t> dimensions(Line& l) {
    const auto text = l.text_option("dims", 64);
    std::vector<std::int32_t> dims;
    if (!text) return dims;
    std::size_t at = 0;
    for (;;) {
      const std::size_t x = text->find('x', at);
      const auto d = parse_number<std::int32_t>(text->substr(at, x == std::string::npos ? std::string::npos : x - at));
      if (!d || *d < 1) l.fail("dims " + quoted(*text) + " are not dimensions such as 2x3");
      dims.push_back(*d);
      if (x == std::string::npos) break;
      at = x + 1;
    }
    if (dims.size() > 3) l.fail("an ARRAY has at most three dimensions");
    return dims;
  }

  void control(Line& l) {
    Submodel& s = current(l);
    const std::string name = l.word("the control constant name");
    const auto set = [&](auto& slot, auto value) {
      if (slot) l.fail("control constant " + name + " is set twice");
      slot = value;
    };
    const auto at = [&](std::span<const std::string_view> names) {
      return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    if (const std::size_t k = at(kLocalIntNames); k < kLocalIntNames.size()) {
      set(s.local_ints[k], l.number<std::int32_t>("the value"));
    } else if (const std::size_t k = at(gloi_names()); k < gloi_names().size()) {
      set(m_.gloi[k], l.number<std::int32_t>("the value"));
    } else if (const std::size_t k = at(glor_names()); k < glor_names().size()) {
      set(m_.glor[k], l.number<double>("the value"));
    } else {
      l.fail("unknown control constant " + quoted(name) + " (the file holds the integer and real ones)");
    }
  }

  // Resolution of the node ends, once every submodel is known.
  enum class Kind { none, thermal, fluid };
  Kind kind_of(std::size_t sub, std::int32_t number) const {
    const auto& kinds = node_kinds_[sub];
    const auto it = kinds.find(number);
    return it == kinds.end() ? Kind::none : it->second;
  }

  std::size_t sub_of(int line, std::size_t declaring, const EndSpec& e) const {
    if (e.submodel.empty()) return declaring;
    const auto it = submodel_index_.find(submodel_name_key(e.submodel));
    if (it == submodel_index_.end()) fail_at(line, "there is no submodel " + quoted(e.submodel));
    return it->second;
  }

  std::string end_text(std::size_t sub, std::int32_t node) const {
    return m_.submodels[sub].name + "." + std::to_string(node);
  }

  // The end's submodel; the node must be of one of the wanted kinds there.
  std::size_t resolve(int line, std::size_t declaring, const EndSpec& e, bool thermal_ok, bool fluid_ok,
                      bool negative_ok) const {
    const std::size_t sub = sub_of(line, declaring, e);
    if (e.node < 0 && !negative_ok) fail_at(line, "node number " + std::to_string(e.node) + " is negative");
    const Kind k =
        e.node == std::numeric_limits<std::int32_t>::min() ? Kind::none : kind_of(sub, e.node < 0 ? -e.node : e.node);
    if (k == Kind::none) fail_at(line, "there is no node " + end_text(sub, e.node));
    if ((k == Kind::thermal && !thermal_ok) || (k == Kind::fluid && !fluid_ok))
      fail_at(line, "node " + end_text(sub, e.node) + " is a " + (k == Kind::thermal ? "thermal" : "fluid") +
                        " node; a " + (thermal_ok ? "thermal" : "fluid") + " node is needed here");
    return sub;
  }

  void finish() {
    std::vector<std::array<std::optional<std::int32_t>, 4>> last_first(m_.submodels.size());
    for (const auto& c : conductors_) {
      const bool gf = c.kind == 2;
      // View factors join thermal nodes only: the triangle is built over them.
      const bool fluid_ok = c.kind != 3;
      const std::size_t s1 = resolve(c.line, c.sub, c.e1, true, fluid_ok, gf);
      const std::size_t s2 = resolve(c.line, c.sub, c.e2, true, fluid_ok, gf);
      Submodel& s = m_.submodels[c.sub];
      const std::string_view kind = kKinds[c.kind];
      if (s1 == s2 && std::abs(c.e1.node) == std::abs(c.e2.node))
        fail_at(c.line, std::string(kind) + " joins node " + end_text(s1, std::abs(c.e1.node)) +
                            " to itself; a conductor joins two different nodes");
      note_repeated_pair(c.kind, c.line, {s1, c.e1.node}, {s2, c.e2.node}, c.value);
      if (s1 == c.sub && s2 == c.sub) {
        const std::int32_t a = std::abs(c.e1.node);
        auto& last = last_first[c.sub][static_cast<std::size_t>(c.kind)];
        if (last && a < *last)
          fail_at(c.line, std::string(kind) + " pairs of a submodel come in the order of their first node");
        last = a;
        if (!gf && kind_of(c.sub, c.e1.node) == Kind::thermal && kind_of(c.sub, c.e2.node) == Kind::thermal &&
            c.e1.node >= c.e2.node)
          fail_at(c.line, std::string(kind) + " pairs name the lower node number first");
        Conductor own{c.e1.node, c.e2.node, c.value, c.act};
        (c.kind == 0 ? s.gl : c.kind == 1 ? s.gr : c.kind == 2 ? s.gf : s.gv).push_back(own);
        continue;
      }
      if (c.kind == 3) fail_at(c.line, "GV conductors cannot join two submodels");
      if (c.e1.node < 0 || c.e2.node < 0)
        fail_at(c.line, "node numbers are negative only in a submodel's own GF pairs");
      const auto offset = [&](std::size_t t) {
        return static_cast<std::int32_t>(t) - static_cast<std::int32_t>(c.sub);
      };
      InterConductor x{{offset(s1), c.e1.node}, {offset(s2), c.e2.node}, c.value, c.act};
      (c.kind == 0 ? s.xgl : c.kind == 1 ? s.xgr : s.xgf).push_back(x);
    }
    for (const auto& k : links_) {
      const std::size_t s1 = resolve(k.line, k.sub, k.e1, false, true, false);
      const std::size_t s2 = resolve(k.line, k.sub, k.e2, false, true, false);
      // The load resolves link ends submodel by submodel as it reads them:
      // one that lies in a submodel read before the declaring one would stay
      // open.
      if (s1 < k.sub || s2 < k.sub)
        fail_at(k.line, "a link declared in submodel " + m_.submodels[k.sub].name +
                            " reaches only that submodel and the ones after it; declare it in " +
                            m_.submodels[std::min(s1, s2)].name);
      for (const auto& [sub, e] : {std::pair{s1, k.e1}, std::pair{s2, k.e2}})
        if (const auto it = no_roughness_.find({sub, e.node}); it != no_roughness_.end()) {
          notes_.push_back("line " + std::to_string(it->second) + ": fluid node " + end_text(sub, e.node) +
                           " has links but no wall roughness FF: its walls have no friction, the links' fitting "
                           "factors GP alone make the pressure loss (write FF=0 to say so)");
          no_roughness_.erase(it);
        }
      note_repeated_pair(kLinkPair, k.line, {s1, k.e1.node}, {s2, k.e2.node}, 0.0);
      Submodel& s = m_.submodels[k.sub];
      if (s1 == k.sub && s2 == k.sub) {
        s.links.push_back({k.e1.node, k.e2.node, k.flow, k.gp, k.status});
      } else {
        const auto offset = [&](std::size_t t) {
          return static_cast<std::int32_t>(t) - static_cast<std::int32_t>(k.sub);
        };
        s.xlinks.push_back({{offset(s1), k.e1.node}, {offset(s2), k.e2.node}, k.flow, k.gp, k.status});
      }
    }
    // A node takes part in one tie group, once: a source with more targets
    // lists them all in one statement.
    std::set<std::array<std::int32_t, 2>> tied;
    for (const auto& t : ties_) {
      TieGroup g;
      const auto member = [&](const EndSpec& e) {
        const std::size_t sub = resolve(t.line, t.sub, e, true, false, false);
        const std::array<std::int32_t, 2> node{static_cast<std::int32_t>(sub) + 1, e.node};
        if (!tied.insert(node).second) fail_at(t.line, "node " + end_text(sub, e.node) + " is already tied");
        return node;
      };
      g.source = member(t.source);
      for (const auto& e : t.targets) g.targets.push_back(member(e));
      note_boundary_targets(t.line, g);
      m_.ties.push_back(std::move(g));
    }
    for (const auto& a : alias_lines_) resolve(a.line, a.sub, EndSpec{"", a.node}, true, true, false);
    note_names_read_as_entities();
    note_shared_labels();
    for (const auto& [sub, line] : triangle_lines_) {
      const Submodel& s = m_.submodels[sub];
      const std::size_t n = s.nodes.size();
      if (s.gv.empty()) fail_at(line, "a triangle goes with GV conductors, and submodel " + s.name + " has none");
      if (s.triangle_values.size() > n * (n - 1) / 2)
        fail_at(line, "the triangle of " + std::to_string(n) + " thermal nodes holds " +
                          std::to_string(n * (n - 1) / 2) + " values");
    }
  }

  // Names that a parameter case reads as a node entity (the reading of
  // kalvir::parameters::node_entity_reference, with the model's attributes):
  // a user constant named like an entity reference (R2: the status of node
  // 2), which no CHANGE or SCALE can reach, and a submodel named like an
  // entity (A), whose constants and arrays a case reaches after GET A only,
  // since A:K reads as the entity A of node K.
  void note_names_read_as_entities() {
    std::vector<std::string> attributes;
    for (const auto& group : m_.attributes) attributes.insert(attributes.end(), group.begin(), group.end());
    const auto entity_reference = [&](const std::string& text) {
      return parameters::node_entity_reference(text, entity_name_length(text, attributes));
    };
    for (const auto& [sub, names] : constant_names_)
      for (const auto& [padded_name, kind_line] : names) {
        const std::string name(trim_right(padded_name));
        if (const auto ref = entity_reference(name))
          notes_.push_back("line " + std::to_string(kind_line.second) + ": constant " + quoted(name) +
                           " reads in a parameter case as the entity " +
                           name.substr(0, entity_name_length(name, attributes)) + " of node " + std::string(*ref) +
                           ": a CHANGE or SCALE of " + name +
                           " reaches that entity, never the constant; a name that is not an entity name followed "
                           "by digits is in reach");
      }
    for (std::size_t sub = 1; sub < m_.submodels.size(); ++sub) {
      const Submodel& s = m_.submodels[sub];
      const auto held = constant_names_.find(sub);
      const bool arrays = std::any_of(s.arrays.names.begin(), s.arrays.names.end(),
                                      [](const auto& group) { return !group.empty(); });
      if ((held == constant_names_.end() || held->second.empty()) && !arrays) continue;
      if (!entity_reference(s.name + ":K")) continue;
      notes_.push_back("line " + std::to_string(submodel_lines_[sub]) + ": submodel " + quoted(s.name) +
                       " is named like the entity " + s.name + ": in a parameter case " + s.name +
                       ":K reads as the entity " + s.name + " of node K, so a case reaches the submodel's constants "
                       "and arrays after GET " + s.name + " (CHANGE K = ...), not by their path");
    }
  }

  // A pair of nodes given a second conductor of one kind (or a second link):
  // the run takes both, in parallel, which a line pasted twice or a
  // conductor between two submodels declared from both sides makes without
  // meaning to. The ends are as the run resolves them, so that the two sides
  // of an inter-submodel conductor meet; a GF pair acts on the node it names
  // second, so its order (and a sign) counts, while the other kinds join
  // their ends alike.
  static constexpr int kLinkPair = 4;
  static constexpr int kRadiativePair = 1;  // GR in kKinds
  using PairEnd = std::pair<std::size_t, std::int32_t>;
  struct PairSeen {
    int first_line;
    int count;
    double total;
    double first;  // the value of the first given
  };
  void note_repeated_pair(int kind, int line, PairEnd a, PairEnd b, double value) {
    if (kind != 2 && b < a) std::swap(a, b);
    const auto [it, added] = pairs_.try_emplace({kind, a, b}, PairSeen{line, 1, value, value});
    if (added) return;
    PairSeen& p = it->second;
    ++p.count;
    p.total += value;
    const std::string what = kind == kLinkPair ? "link" : std::string(kKinds[kind]);
    std::string note = "line " + std::to_string(line) + ": " + what + " " + end_text(a.first, a.second) + " " +
                       end_text(b.first, b.second) + " is given again (first at line " +
                       std::to_string(p.first_line) + "): the run takes the " + std::to_string(p.count) +
                       " as parallel ";
    if (kind == kLinkPair) {
      note += "links, and a parameter case's change of the link reaches each of them; give a link once unless you "
              "mean separate links";
    } else {
      note += "conductors, " + number_text(p.total) +
              " in all, and a parameter case's CHANGE of the pair sets each of them (a CHANGE to " +
              number_text(value) + " makes " + number_text(value * p.count) + ")";
      // An ACD record names a radiative conductor by its two nodes and sets
      // the first of the model's own conductors that joins them.
      if (kind == kRadiativePair)
        note += ", while an ACD conductor record of the pair sets only the first of them that the record's model "
                "declares, the others keeping their values (a record of " +
                number_text(p.total) + " makes " + number_text(2.0 * p.total - p.first) + ")";
      note += "; give a pair once unless you mean separate conductors";
    }
    notes_.push_back(std::move(note));
  }

  // A boundary node made a tie target follows the source from then on: the
  // load gives it the target's status C, so the group it joins holds no
  // temperature of its own, whatever the node's status said.
  void note_boundary_targets(int line, const TieGroup& g) {
    const auto text = [&](const std::array<std::int32_t, 2>& n) {
      return end_text(static_cast<std::size_t>(n[0] - 1), n[1]);
    };
    for (const auto& t : g.targets) {
      const auto& nodes = m_.submodels[static_cast<std::size_t>(t[0] - 1)].nodes;
      const auto it = std::lower_bound(nodes.begin(), nodes.end(), t[1],
                                       [](const ThermalNode& n, std::int32_t number) { return n.number < number; });
      if (it == nodes.end() || it->number != t[1] || it->status != 'B') continue;
      notes_.push_back("line " + std::to_string(line) + ": boundary node " + text(t) +
                       " is a tie target: the tie makes it follow " + text(g.source) +
                       " (its status becomes C), so it no longer holds its temperature and the tied nodes are no "
                       "boundary; make " + text(t) + " the tie's source to keep them at its temperature");
    }
  }

  struct AliasLine {
    std::size_t sub;
    int line;
    std::int32_t node;
  };

  Model m_;
  // Each submodel by the key of its name (submodel_name_key), and the line
  // that opens it.
  std::map<std::string, std::size_t> submodel_index_;
  std::vector<int> submodel_lines_;
  // The kind of every node number of each submodel, kept as the nodes are
  // read: each conductor end then costs one lookup, not a scan of the
  // submodel's nodes, which over a large model would cost its square.
  std::vector<std::unordered_map<std::int32_t, Kind>> node_kinds_;
  std::vector<PendingConductor> conductors_;
  std::vector<PendingLink> links_;
  std::vector<PendingTie> ties_;
  std::vector<AliasLine> alias_lines_;
  std::map<std::size_t, int> triangle_lines_;
  std::map<std::tuple<int, PairEnd, PairEnd>, PairSeen> pairs_;
  // Per submodel, each user constant's name: its kind and line.
  std::map<std::size_t, std::map<std::string, std::pair<std::string, int>>> constant_names_;
  // Fluid nodes written without FF: (submodel, node) to the line.
  std::map<std::pair<std::size_t, std::int32_t>, int> no_roughness_;
  // Each node label given (without its trailing blanks) by the kind of node,
  // thermal or fluid, and the nodes that have it in the order given:
  // submodel, node and line.
  struct LabelUse {
    std::size_t sub;
    std::int32_t node;
    int line;
  };
  std::map<std::pair<bool, std::string>, std::vector<LabelUse>> label_uses_;

  void note_label(bool fluid, std::string_view label, std::int32_t node, int line) {
    const std::string key(trim_right(label));
    if (!key.empty()) label_uses_[{fluid, key}].push_back({m_.submodels.size() - 1, node, line});
  }

  // A label a parameter case, a heater or a node group names selects every
  // node whose label holds it: two nodes of one kind given one label are
  // both changed by a case meant for one of them. Only labels given alike
  // are noted: a label that another one holds ("PLATE 1" in "PLATE 10") is
  // the way of naming a family of nodes, which the note says reaches them
  // all. A thermal node and a fluid node of one label (a wall and the water
  // it heats) are the usual pair, which an entity of one kind of node tells
  // apart, and go without a note.
  void note_shared_labels() {
    for (const auto& [kind_label, uses] : label_uses_) {
      const std::string& label = kind_label.second;
      if (uses.size() < 2) continue;
      constexpr std::size_t kNamed = 4;
      std::string nodes;
      for (std::size_t k = 0; k < uses.size() && k < kNamed; ++k)
        nodes += std::string(k == 0 ? "" : k + 1 == std::min(uses.size(), kNamed) && uses.size() <= kNamed ? " and " : ", ") +
                 end_text(uses[k].sub, uses[k].node) + " (line " + std::to_string(uses[k].line) + ")";
      if (uses.size() > kNamed) nodes += " and " + std::to_string(uses.size() - kNamed) + " more";
      notes_.push_back("line " + std::to_string(uses[1].line) + (kind_label.first ? ": fluid nodes " : ": nodes ") +
                       nodes + " have one label, " +
                       quoted(label) +
                       ": a parameter case, heater or node group by that label selects all of them, as it does "
                       "every node whose label holds it (to reach one alone, give it a label that no other "
                       "node's label holds)");
    }
  }
};

// Sizes-file words are bounded well inside what the program can allocate, so
// that a spoilt file is refused rather than sizing the arrays. DYSTOR (FLAGS
// word 28) has the writer's own bound, so that every file it writes is read.
constexpr std::int32_t kMaxSizeWord = 10'000'000;
constexpr std::size_t kDystorWord = 28;

template <std::size_t N>
std::array<std::int32_t, N> size_words(const std::string& list, int line, std::string_view what) {
  std::array<std::int32_t, N> out{};
  std::size_t k = 0, from = 0;
  while (true) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    const auto v = parse_number<std::int32_t>(std::string_view(list).substr(from, comma - from));
    if (k >= N) fail_at(line, std::string(what) + " has more than " + std::to_string(N) + " words");
    const std::int32_t most = what == "FLAGS" && k + 1 == kDystorWord ? kMaxDystor : kMaxSizeWord;
    if (!v || *v < 0 || *v > most)
      fail_at(line, std::string(what) + " word " + std::to_string(k + 1) + " is not a whole number from 0 to " +
                        std::to_string(most));
    out[k++] = *v;
    if (comma == list.size()) break;
    from = comma + 1;
  }
  if (k != N) fail_at(line, std::string(what) + " has " + std::to_string(k) + " words, not " + std::to_string(N));
  return out;
}

}  // namespace

Model read_description(std::istream& in) { return Reader().read(in); }

Model read_description(std::istream& in, std::vector<std::string>& notes) {
  Reader reader;
  Model m = reader.read(in);
  notes = std::move(reader.notes_);
  return m;
}

std::string sizes_file_text(const std::string& model_name, const Sizes& sizes) {
  return "MODEL " + model_name + "\n" + describe_sizes(sizes);
}

SizesFile read_sizes_file(std::istream& in) {
  SizesFile f;
  bool seen[3] = {false, false, false};
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    std::istringstream words(text);
    std::string key, value, extra;
    if (!(words >> key)) continue;
    if (!(words >> value) || (words >> extra)) fail_at(number, "expected \"" + key + "\" and one word");
    constexpr std::string_view keys[] = {"MODEL", "FLAGS", "SPRSIZ"};
    const auto k = static_cast<std::size_t>(std::find(std::begin(keys), std::end(keys), key) - std::begin(keys));
    if (k == 3) fail_at(number, "unknown line " + quoted(key) + " (MODEL, FLAGS or SPRSIZ)");
    if (seen[k]) fail_at(number, quoted(key) + " given twice");
    seen[k] = true;
    if (k == 0) {
      if (value.size() > kNameWidth) fail_at(number, "the model name is longer than 24 characters");
      f.model_name = value;
    } else if (k == 1) {
      f.sizes.flags = size_words<41>(value, number, "FLAGS");
    } else {
      f.sizes.sprsiz = size_words<5>(value, number, "SPRSIZ");
    }
  }
  if (!(seen[0] && seen[1] && seen[2])) throw DescriptionError("the sizes file needs MODEL, FLAGS and SPRSIZ lines");
  return f;
}

SizesFile read_sizes_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw DescriptionError("cannot be read (kalvir_mdb_write writes it beside the MDB file)");
  return read_sizes_file(in);
}

}  // namespace kalvir::mdbw
