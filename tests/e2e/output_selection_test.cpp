// Every output holds what it names, run as a user runs it on the
// electronics box of tests/e2e/box_inputs.h. The result file of a node group
// given by label, by node range or by sub-model holds exactly the nodes that
// the print of the same group lists (and the nodes the group means), with
// the conductors between them; a CSV column of a conductor whose node lies
// outside the conductor's sub-model names that node, so that every column
// label names the conductor whose value the column holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/fixed_string.h"
#include "tests/e2e/box_inputs.h"
#include "tests/support/hdf5_read_back.h"
#include "tests/support/test_support.h"

namespace output_selection_test {

namespace fs = std::filesystem;
using kalvir::test::CaseName;

// A node as "path:number" (TRUTH:PCB:1), a conductor as its two nodes in
// ascending order of those texts.
using Node = std::string;
using Conductor = std::pair<Node, Node>;

Conductor between(const Node& a, const Node& b) { return a < b ? Conductor{a, b} : Conductor{b, a}; }

struct Group {
  const char* what;
  const char* item;  // SUBREF/ZLABEL as the box's GROUPS constant holds it
  std::set<Node> nodes;
  std::set<Conductor> gl, gr;
};

void PrintTo(const Group& g, std::ostream* os) { *os << g.what; }

std::set<Node> numbered(const std::string& path, int first, int last) {
  std::set<Node> s;
  for (int n = first; n <= last; ++n) s.insert(path + ":" + std::to_string(n));
  return s;
}

std::set<Conductor> chain(const std::string& path, int first, int last) {
  std::set<Conductor> s;
  for (int n = first; n < last; ++n) s.insert(between(path + ":" + std::to_string(n), path + ":" + std::to_string(n + 1)));
  return s;
}

// Item k of the table is the box's group k, dumped to GROUP<k>.TMD.
const Group kGroups[] = {
    {"label across sub-models", "1/EDGE", {"TRUTH:1", "TRUTH:PCB:1", "TRUTH:RAD:1"},
     {between("TRUTH:1", "TRUTH:PCB:1"), between("TRUTH:1", "TRUTH:RAD:1")}, {}},
    {"label within a sub-model tree", "2/EDGE", {"TRUTH:PCB:1"}, {}, {}},
    {"label of a whole board", "1/BOARD", numbered("TRUTH:PCB", 1, 4), chain("TRUTH:PCB", 1, 4), {}},
    {"node range", "1/#RAD:2-5", numbered("TRUTH:RAD", 2, 5), chain("TRUTH:RAD", 2, 5),
     {between("TRUTH:RAD:2", "TRUTH:RAD:4")}},
    {"sub-model with its descendants", "3/", numbered("TRUTH:RAD", 1, 8), chain("TRUTH:RAD", 1, 8),
     {between("TRUTH:RAD:2", "TRUTH:RAD:4")}},
    {"sub-model alone", "-2/", numbered("TRUTH:PCB", 1, 4), chain("TRUTH:PCB", 1, 4), {}},
};

// The nodes of each node table of a print, in print order, and the group
// text each table was printed for.
struct Table {
  std::string zlabel;
  std::set<Node> nodes;
};

std::vector<Table> node_tables(const std::string& print) {
  static const std::regex kZlabel(R"( FOR NODES OF ZLABEL = '(.*)')");
  static const std::regex kRow(R"( +([0-9]+) +\S.*? +-?[0-9]+\.[0-9]+)");
  std::vector<Table> tables;
  std::string path;
  for (const std::string& line : kalvir::test::split_lines(print)) {
    std::smatch m;
    if (line.starts_with(" TABLE OUTPUT WITH ZENTS")) {
      tables.emplace_back();
    } else if (std::regex_match(line, m, kZlabel) && !tables.empty()) {
      tables.back().zlabel = m[1];
    } else if (line.size() > 1 && line[0] == '+' && line[1] != ' ') {
      // A table's submodel path; the heading's overprint starts further on.
      path = std::string(kalvir::trim_right(line.substr(1)));
    } else if (std::regex_match(line, m, kRow) && !tables.empty()) {
      tables.back().nodes.insert(path + ":" + m[1].str());
    }
  }
  return tables;
}

// The nodes and conductors a result file records, read without the writer.
struct Recorded {
  std::set<Node> nodes;
  std::map<std::string, std::set<Conductor>> conductors;  // by kind
};

Recorded recorded(const fs::path& file) {
  Recorded r;
  const kalvir::test::H5Reader f(file.string());
  if (!f.ok()) return r;
  const std::vector<std::string> objects = f.objects();
  auto has = [&](const std::string& p) { return std::find(objects.begin(), objects.end(), p) != objects.end(); };
  std::vector<std::string> paths;
  for (const std::string& p : f.string_member("/AnalysisSet1/models", "modelPath", 2474))
    paths.emplace_back(kalvir::trim_right(p));
  std::vector<Node> rows;  // thermalNodes row k - 1: (user number, submodel)
  if (has("/AnalysisSet1/thermalNodes")) {
    const std::vector<std::int32_t> ids = f.ints("/AnalysisSet1/thermalNodes");
    for (std::size_t k = 0; k + 1 < ids.size(); k += 2)
      rows.push_back(paths.at(static_cast<std::size_t>(ids[k + 1] - 1)) + ":" + std::to_string(ids[k]));
  }
  r.nodes.insert(rows.begin(), rows.end());
  for (const std::string kind : {"GL", "GR"}) {
    const std::string list = "/AnalysisSet1/conductors" + kind;
    if (!has(list)) continue;
    const std::vector<std::int32_t> c = f.ints(list);
    for (std::size_t k = 0; k + 3 < c.size(); k += 4)
      r.conductors[kind].insert(between(rows.at(static_cast<std::size_t>(c[k] - 1)),
                                        rows.at(static_cast<std::size_t>(c[k + 1] - 1))));
  }
  return r;
}

// One run of the box with every group of the table, shared by the cases.
class NodeGroupOutputs : public ::testing::TestWithParam<Group> {
 protected:
  static void SetUpTestSuite() {
    std::string groups;
    for (const Group& g : kGroups) groups += (groups.empty() ? "" : "|") + std::string(g.item);
    dir_ = std::make_unique<kalvir::test::TempDir>();
    kalvir::test::box::write_inputs(dir_->path(), kalvir::test::box::description(groups));
    run_ = kalvir::test::run_command(dir_->path(), "'" KALVIR_TRUTH_PROGRAM "'");
    tables_ = node_tables(run_.out);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::unique_ptr<kalvir::test::TempDir> dir_;
  static kalvir::test::CommandResult run_;
  static std::vector<Table> tables_;
};

std::unique_ptr<kalvir::test::TempDir> NodeGroupOutputs::dir_;
kalvir::test::CommandResult NodeGroupOutputs::run_;
std::vector<Table> NodeGroupOutputs::tables_;

TEST_P(NodeGroupOutputs, TheResultFileHoldsTheNodesThePrintListsWithTheirConductors) {
  ASSERT_EQ(run_.status, 0) << run_.err;
  ASSERT_EQ(run_.err, "");
  const Group& g = GetParam();
  const std::size_t k = static_cast<std::size_t>(
      std::find_if(std::begin(kGroups), std::end(kGroups), [&](const Group& e) { return e.item == g.item; }) - kGroups) + 1;
  // The first output time prints the whole model's table, then the groups'.
  ASSERT_GT(tables_.size(), k);
  const Table& printed = tables_[k];
  const std::string zlabel = std::string(g.item).substr(std::string(g.item).find('/') + 1);
  EXPECT_EQ(printed.zlabel, zlabel.empty() ? " " : zlabel);

  const Recorded file = recorded(dir_->path() / ("GROUP" + std::to_string(k) + ".TMD"));
  EXPECT_EQ(file.nodes, printed.nodes) << "the file and the print of the same group";
  EXPECT_EQ(file.nodes, g.nodes);
  EXPECT_EQ(file.conductors.contains("GL") ? file.conductors.at("GL") : std::set<Conductor>{}, g.gl);
  EXPECT_EQ(file.conductors.contains("GR") ? file.conductors.at("GR") : std::set<Conductor>{}, g.gr);
}

INSTANTIATE_TEST_SUITE_P(Groups, NodeGroupOutputs, ::testing::ValuesIn(kGroups), CaseName{});

// A group by a label that no node carries: its result file holds no node,
// and the run says so, once in the print with the number of requests it
// came at, and with the same count on standard error; the run succeeds.
TEST(EmptyNodeGroup, IsWarnedOfOnceWithItsCount) {
  const kalvir::test::TempDir dir;
  kalvir::test::box::write_inputs(dir.path(), kalvir::test::box::description("1/NOSUCH"));
  const kalvir::test::CommandResult r = kalvir::test::run_command(dir.path(), "'" KALVIR_TRUTH_PROGRAM "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(recorded(dir.path() / "GROUP1.TMD").nodes.empty());
  // One request at each of the seven output times, 0 to 3600 s.
  EXPECT_EQ(r.err,
            "kalvir: run succeeded with these warnings:\n  DmptmdReal, 7 times:\n    Node group selects no node\n"
            "    Writing TMD output\n    Node group 'NOSUCH' selects no node: GROUP1.TMD holds no node data\n"
            "    DMPTMD called in TRUTH\n    (written once in the printed output; later ones counted only)\n");
  const std::size_t frame = r.out.find("Problem............: Node group selects no node");
  ASSERT_NE(frame, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Problem............: Node group selects no node", frame + 1), std::string::npos);
  EXPECT_NE(r.out.find(" (DmptmdReal, code   7):            7 times in all\n"), std::string::npos);
}

// The CSV columns of every GL and GR conductor of the box (GL(*) and GR(*)
// from the main model): each label names its conductor's two nodes, also
// the chassis-side end of a radiator conductor, which lies outside the
// radiator's sub-model; each column holds that conductor's value.
TEST(ConductorColumns, EachLabelNamesTheConductorWhoseValueItsColumnHolds) {
  const kalvir::test::TempDir dir;
  kalvir::test::box::write_inputs(dir.path(), kalvir::test::box::description(),
                                  "$PARAMETERS, PARMONLY, CSV_ENTITIES=(GL(*), GR(*))\n!INITIAL\n");
  const kalvir::test::CommandResult r = kalvir::test::run_command(dir.path(), "'" KALVIR_TRUTH_PROGRAM "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::map<std::string, double> expected = {
      {"GL(1,PCB:1)", 2.0},        {"GL(1,RAD:1)", 5.0},        {"GL:PCB:(1,2)", 1.0},       {"GL:PCB:(2,3)", 1.0},
      {"GL:PCB:(3,4)", 1.0},       {"GL:RAD:(1,2)", 1.0},       {"GL:RAD:(2,3)", 1.0},       {"GL:RAD:(3,4)", 1.0},
      {"GL:RAD:(4,5)", 1.0},       {"GL:RAD:(5,6)", 1.0},       {"GL:RAD:(6,7)", 1.0},       {"GL:RAD:(7,8)", 1.0},
      {"GL:RAD:(TRUTH:2,1)", 0.5}, {"GL:RAD:(TRUTH:2,8)", 0.5}, {"GR:RAD:(2,4)", 0.25}};
  const std::vector<std::string> lines = kalvir::test::lines_of(dir.path() / "TRUTH_PAR.csv");
  ASSERT_GE(lines.size(), 4U);
  const std::vector<std::string> labels = kalvir::test::csv_fields(lines[2]);
  const std::vector<std::string> values = kalvir::test::csv_fields(lines[3]);
  ASSERT_EQ(labels.size(), values.size());
  std::map<std::string, double> columns;
  for (std::size_t c = 3; c < labels.size(); ++c) columns[labels[c]] = std::stod(values[c]);
  EXPECT_EQ(columns, expected) << lines[2];
}

}  // namespace output_selection_test
