// What a run tells about the failures it meets, run as a user runs it: the
// electronics-box model program of tests/support/models/truth_model.h on the
// box of tests/e2e/box_inputs.h, changed by each case, and parameter-case
// files of its own. A run that goes on after a
// failure ends with status 1 all the same, and its block on standard error
// lists each failure once, with how many times it came and where; a failure
// that ends the run lists the ones before it. A load, a CSV column or a
// statement on a node the model lacks names the node, its sub-model and the
// file; a heater node list with an element that selects nothing is refused.
// A clean run ends with status 0 and nothing on standard error.
#include <gtest/gtest.h>

#include <ostream>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/box_inputs.h"
#include "tests/support/test_support.h"
#include "tools/acd_writer.h"

namespace failure_status_test {

namespace fs = std::filesystem;
namespace acd = kalvir::acd;
using kalvir::test::CaseName;
using kalvir::test::CommandResult;

struct Inputs {
  std::string description = kalvir::test::box::description();
  acd::ModelGroup acd = kalvir::test::box::orbit();
  std::string par;  // no parameter-case file when empty
};

// Replaces the first FROM in TEXT by TO; FROM must be there.
void replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// Writes the inputs into DIR as a user's model directory holds them and runs
// the program there.
CommandResult run_box(const fs::path& dir, const Inputs& in) {
  EXPECT_TRUE(kalvir::test::box::write_inputs(dir, in.description, in.par, in.acd));
  return kalvir::test::run_command(dir, "timeout 300 '" KALVIR_TRUTH_PROGRAM "'");
}

// How many times LINE stands as a whole line in TEXT.
std::size_t line_count(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (const std::string& l : kalvir::test::split_lines(text)) n += l == line ? 1 : 0;
  return n;
}

constexpr const char* kWentOn = "kalvir: run failed: it went on after these failures:";

struct Scenario {
  const char* what;
  std::function<void(Inputs&)> change;
  // The first line of the block on standard error, and lines it holds in
  // this order; a line of the form "  ROUTINE, N time(s):" must stand there
  // exactly once, since each failure is listed once.
  std::string heading;
  std::vector<std::string> block;
  std::vector<std::string> printed;  // texts the print holds
  std::function<void(const fs::path&, const CommandResult&)> left;  // what the run left behind
};

// Shown by its name when a case fails.
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.what; }

class FailureStatus : public ::testing::TestWithParam<Scenario> {};

TEST_P(FailureStatus, EndsWithStatusOneAndListsEachFailureOnce) {
  const Scenario& s = GetParam();
  kalvir::test::TempDir dir;
  Inputs in;
  s.change(in);
  const CommandResult r = run_box(dir.path(), in);
  EXPECT_EQ(r.status, 1) << r.err << r.out;
  const std::vector<std::string> err = kalvir::test::split_lines(r.err);
  ASSERT_FALSE(err.empty()) << r.out;
  EXPECT_EQ(err.front(), s.heading) << r.err;
  std::size_t at = 0;
  static const std::regex kEntry(R"(  \S.*, [0-9]+ times?:)");
  for (const std::string& line : s.block) {
    const auto found = std::find(err.begin() + static_cast<std::ptrdiff_t>(at), err.end(), line);
    ASSERT_NE(found, err.end()) << "missing or out of order: " << line << "\n" << r.err;
    at = static_cast<std::size_t>(found - err.begin()) + 1;
    if (std::regex_match(line, kEntry)) {
      EXPECT_EQ(line_count(r.err, line), 1u) << line << "\n" << r.err;
    }
  }
  for (const std::string& text : s.printed) EXPECT_NE(r.out.find(text), std::string::npos) << text;
  if (s.left) s.left(dir.path(), r);
}

std::size_t final_temperatures(const CommandResult& r) {
  std::size_t n = 0;
  for (std::size_t at = r.out.find(" T1 = "); at != std::string::npos; at = r.out.find(" T1 = ", at + 1)) ++n;
  return n;
}

// Parameter cases with a CSV file of the board's temperature and TIMEND.
const std::string kFiniteCsv = "$PARAMETERS, CSV_ENTITIES=(T:PCB:1, TIMEND)\n";

// No row of the CSV file holds an infinity (or a value that is no number).
void no_infinity(const fs::path& dir, const CommandResult&) {
  ASSERT_TRUE(fs::exists(dir / "TRUTH_PAR.csv"));
  for (const std::string& line : kalvir::test::lines_of(dir / "TRUTH_PAR.csv")) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(lower.find("inf"), std::string::npos) << line;
    EXPECT_EQ(lower.find("nan"), std::string::npos) << line;
  }
}

// The block probe of the model program (truth_model.h), after HEATER in the
// order of the character constants' names.
void add_probe(Inputs& in, const std::string& probe) {
  replace(in.description, "character HEATER \"#PCB:1-4\"\n",
          "character HEATER \"#PCB:1-4\"\ncharacter PROBE \"" + probe + "\"\n");
}

const Scenario kScenarios[] = {
    // Failures the run goes on after.
    {"CSV entity names a missing node",
     [](Inputs& in) { in.par = "$PARAMETERS, CSV_ENTITIES=(T:PCB:55, T:PCB:1)\n!INITIAL = 'WARM'\n"; },
     kWentOn,
     {"  PARNDS, 1 time:", "    Node does not exist in sub-model", "    Node Number:         55",
      "    Sub-model: TRUTH:PCB", "    where: TRUTH.PAR, $PARAMETERS record: CSV_ENTITIES", "  PARHDC, 1 time:",
      "    T:PCB:55"},
     {"Node 55 not found in sub-model TRUTH:PCB"},
     [](const fs::path& dir, const CommandResult& r) {
       // The cases still ran and wrote their rows.
       EXPECT_EQ(final_temperatures(r), 2u);
       EXPECT_EQ(kalvir::test::lines_of(dir / "TRUTH_PAR.csv").size(), 3u + 14u);
     }},
    {"check run resolves the CSV entities without a file",
     [](Inputs& in) { in.par = "$PARAMETERS, CHECK, CSV_ENTITIES=(T:PCB:1, T:PCB:55)\n!INITIAL\n"; },
     kWentOn,
     {"  PARNDS, 1 time:", "    Node Number:         55", "    Sub-model: TRUTH:PCB", "  PARHDC, 1 time:"},
     {},
     [](const fs::path& dir, const CommandResult& r) {
       EXPECT_EQ(final_temperatures(r), 0u) << "a check run runs no case";
       EXPECT_FALSE(fs::exists(dir / "TRUTH_PAR.csv"));
     }},
    {"case title without its closing quote",
     [](Inputs& in) { in.par = "$PARAMETERS\n# warm case\n!INITIAL = 'warm\n"; },
     kWentOn,
     {"  PARZVL, 1 time:", "    String is not delimited with single quotes", "    >>'warm<<",
      "    where: TRUTH.PAR line 3: !INITIAL='warm"},
     {},
     [](const fs::path&, const CommandResult& r) { EXPECT_EQ(final_temperatures(r), 2u) << "the case ran"; }},
    {"cyclic analysis does not converge",
     [](Inputs& in) { replace(in.description, "integer MAXCYC 0", "integer MAXCYC 2"); },
     kWentOn,
     {"  SOLCYC, 1 time:", "    SOLCYC: Failed to converge within MAXCYC iterations"},
     {"SOLCYC cycle number:"},
     [](const fs::path& dir, const CommandResult& r) {
       EXPECT_EQ(final_temperatures(r), 1u) << "the final transient ran";
       EXPECT_TRUE(fs::exists(dir / "TRUTH.TMD"));
     }},
    // In a parameter run a failure says which cases it came in (here each
    // with the last change of its own cycles).
    {"cyclic analysis fails in two of three cases",
     [](Inputs& in) {
       replace(in.description, "integer MAXCYC 0", "integer MAXCYC 2");
       in.par = "$PARAMETERS\n!INITIAL = 'NO CYCLES'\nCHANGE MAXCYC = 0\n!INITIAL = 'HOT'\nCHANGE T1 = 40\n";
     },
     kWentOn,
     {"    SOLCYC: Failed to converge within MAXCYC iterations", "    in case 0 'ORIGINAL'",
      "    SOLCYC: Failed to converge within MAXCYC iterations", "    in case 2 'HOT'"},
     {"SOLCYC cycle number: 2"},
     [](const fs::path&, const CommandResult& r) {
       EXPECT_EQ(final_temperatures(r), 3u) << "every case ran its final transient";
       EXPECT_EQ(r.err.find("NO CYCLES"), std::string::npos) << r.err;
     }},
    // The box's cyclic analysis takes TIMEND - TIMEO as its PERIOD, and the
    // radiator's flux repeats every 3600 s: a cycle of another length would
    // settle to no orbit at all, so none runs.
    {"cyclic analysis period not a whole multiple of the periodic data",
     [](Inputs& in) {
       replace(in.description, "integer MAXCYC 0", "integer MAXCYC 5");
       replace(in.description, "control TIMEND 3600", "control TIMEND 3000");
     },
     kWentOn,
     {"  SOLCYC, 1 time:", "    SOLCYC: PERIOD is not a whole multiple of the period of the case data",
      "    PERIOD = 3000, period of the periodic data in TRUTH.acd /Submodels/RAD/Mission = 3600; the cyclic "
      "analysis is not done"},
     {},
     [](const fs::path&, const CommandResult& r) {
       EXPECT_EQ(r.out.find("SOLCYC cycle number:"), std::string::npos) << "no cycle runs";
       EXPECT_EQ(final_temperatures(r), 1u) << "the final transient ran";
     }},
    {"cyclic analysis period not a whole multiple of the orbit arcs",
     [](Inputs& in) {
       replace(in.description, "integer MAXCYC 0", "integer MAXCYC 5");
       replace(in.description, "control TIMEND 3600", "control TIMEND 5400");
       // One arc whose first orbit of 3600 s repeats for ten hours.
       acd::ModelGroup& rad = in.acd.submodels.at(0);
       rad.analysisCaseType = 3;
       rad.period = 0.0;
       rad.arcs = {{0.0, 0.0, 3600.0, 36000.0}};
     },
     kWentOn,
     {"  SOLCYC, 1 time:", "    SOLCYC: PERIOD is not a whole multiple of the period of the case data",
      "    PERIOD = 5400, period of the orbit of arc 1 in TRUTH.acd /Submodels/RAD/Mission = 3600; the cyclic "
      "analysis is not done"},
     {},
     [](const fs::path&, const CommandResult& r) {
       EXPECT_EQ(r.out.find("SOLCYC cycle number:"), std::string::npos) << "no cycle runs";
     }},
    // The heater's load repeats every 2400 s: a cycle of 3600 s would never
    // meet the same load twice at its start, so none runs.
    {"cyclic analysis period not a whole multiple of the heater's load",
     [](Inputs& in) {
       replace(in.description, "integer MAXCYC 0", "integer MAXCYC 5");
       replace(in.description, "character HEATER \"#PCB:1-4\"\n",
               "character HEATER \"#PCB:1-4\"\ncharacter HTRLOAD \"HTRCURVE 2400\"\n"
               "curve HTRCURVE 0 5 1200 8 2400 5\n");
     },
     kWentOn,
     {"  SOLCYC, 1 time:", "    SOLCYC: PERIOD is not a whole multiple of the period of a heater's load",
      "    PERIOD = 3600, period of the load of heater BOARD HEATER = 2400; the cyclic analysis is not done"},
     {},
     [](const fs::path&, const CommandResult& r) {
       EXPECT_EQ(r.out.find("SOLCYC cycle number:"), std::string::npos) << "no cycle runs";
       EXPECT_EQ(final_temperatures(r), 1u) << "the final transient ran";
     }},
    // Two orbits a cycle are a whole multiple: the cycles run (and, at the
    // box's tight tolerance, do not settle within two).
    {"cyclic analysis over two orbits of the periodic data",
     [](Inputs& in) {
       replace(in.description, "integer MAXCYC 0", "integer MAXCYC 2");
       replace(in.description, "control TIMEND 3600", "control TIMEND 7200");
     },
     kWentOn,
     {"  SOLCYC, 1 time:", "    SOLCYC: Failed to converge within MAXCYC iterations"},
     {"SOLCYC cycle number: 2"},
     [](const fs::path&, const CommandResult& r) {
       EXPECT_EQ(r.err.find("PERIOD"), std::string::npos) << r.err;
       EXPECT_EQ(final_temperatures(r), 1u) << "the final transient ran";
     }},
    {"cyclic analysis period not positive",
     [](Inputs& in) {
       replace(in.description, "integer MAXCYC 0", "integer MAXCYC 5");
       replace(in.description, "control TIMEND 3600", "control TIMEND 3600\ncontrol TIMEO 3600");
     },
     kWentOn,
     {"  SOLCYC, 1 time:", "    SOLCYC: PERIOD is not a positive number",
      "    PERIOD = 0; the cyclic analysis is not done"},
     {},
     [](const fs::path&, const CommandResult& r) {
       EXPECT_EQ(r.out.find("SOLCYC cycle number:"), std::string::npos) << "no cycle report of a cycle of 0 s";
     }},
    {"TIMEND not set",
     [](Inputs& in) { replace(in.description, "control TIMEND 3600\n", ""); },
     kWentOn,
     {"  SLCRNC, 1 time:", "    SLCRNC: Control constant TIMEND not set",
      "    The solution is skipped. See the table of control constants in docs/model_program.md"},
     {},
     [](const fs::path& dir, const CommandResult&) { EXPECT_FALSE(fs::exists(dir / "TRUTH.TMD")); }},
    {"TMD entities refused at every output point",
     [](Inputs& in) { in.par = "$PARAMETERS, TMD_ENTITIES='ALL'\n!INITIAL\n"; },
     kWentOn,
     // Seven output points in each of the base case and case 1.
     {"  ParseGffEntityList, 14 times:", "    Invalid block name", "    Found \"ALL\"",
      "    where: TRUTH.PAR, $PARAMETERS record: TMD_ENTITIES"},
     {},
     [](const fs::path& dir, const CommandResult&) {
       EXPECT_TRUE(fs::exists(dir / "TRUTH_PAR0000_ORIGINAL.TMD"));
       EXPECT_TRUE(fs::exists(dir / "TRUTH_PAR0001.TMD"));
     }},
    {"check run parses the TMD entities",
     [](Inputs& in) { in.par = "$PARAMETERS, CHECK, TMD_ENTITIES='ALL'\n!INITIAL\n"; },
     kWentOn,
     {"  ParseGffEntityList, 1 time:", "    Found \"ALL\""},
     {},
     [](const fs::path& dir, const CommandResult&) { EXPECT_FALSE(fs::exists(dir / "TRUTH_PAR0001.TMD")); }},
    // Loads and statements on nodes the model lacks.
    {"static flux of a missing radiator node",
     [](Inputs& in) { in.acd.submodels[0].nodeList = {1, 12}; },
     kWentOn,
     {"  (acds)createnodemap, 1 time:", "    Heat flux of a missing node lost", "    Node 12 of sub-model TRUTH:RAD",
      "    Dataset: /Submodels/RAD/ModelData/NodeList", "    ACD file: TRUTH.acd"},
     {"Node 12 not found in sub-model TRUTH:RAD"},
     {}},
    {"time-dependent flux of a missing radiator node",
     [](Inputs& in) { in.acd.submodels[0].solar.nodes = {3, 12}; },
     kWentOn,
     {"  (acds)createnodemap, 1 time:", "    Node 12 of sub-model TRUTH:RAD",
      "    Dataset: /Submodels/RAD/ModelData/TimeDependent/SolarFluxes/Nodes", "    ACD file: TRUTH.acd"},
     {},
     {}},
    {"statement changes a missing node",
     [](Inputs& in) { in.par = "$PARAMETERS\n!INITIAL\nCHANGE T:PCB:1 = 30\n\nCHANGE T:PCB:55 = 20\n"; },
     "kalvir: run failed in PARAMX",
     {"    *** PROGRAM FAILS IN READING PARAMETERS FILE ***", "kalvir: earlier failures:", "  PARNDS, 1 time:",
      "    Node Number:         55", "    Sub-model: TRUTH:PCB", "    where: TRUTH.PAR line 5: CHANGE T:PCB:55=20"},
     {"Node 55 not found in sub-model TRUTH:PCB"},
     [](const fs::path&, const CommandResult& r) { EXPECT_EQ(final_temperatures(r), 1u) << "only the base case"; }},
    // Values that are not finite: the statement is refused and names itself.
    {"CHANGE divides by zero",
     [](Inputs& in) { in.par = kFiniteCsv + "!INITIAL\nCHANGE T:PCB:1 = 1/0\n"; },
     "kalvir: run failed in PARAMX",
     {"kalvir: earlier failures:", "  PARRGT, 1 time:", "    Expression cannot be evaluated",
      "    Its value is not finite (a division by zero or an overflow): 1/0",
      "    where: TRUTH.PAR line 3: CHANGE T:PCB:1=1/0"},
     {},
     no_infinity},
    {"CHANGE overflows",
     [](Inputs& in) { in.par = kFiniteCsv + "!INITIAL\nCHANGE TIMEND = 1E308*10\n"; },
     "kalvir: run failed in PARAMX",
     {"  PARRGT, 1 time:", "    Its value is not finite (a division by zero or an overflow): 1E308*10",
      "    where: TRUTH.PAR line 3: CHANGE TIMEND=1E308*10"},
     {},
     no_infinity},
    {"SCALE of a control constant overflows",
     [](Inputs& in) { in.par = kFiniteCsv + "!INITIAL\nSCALE TIMEND * 1E308\n"; },
     "kalvir: run failed in PARAMX",
     {"  PARCCR, 1 time:", "    Scaled value is not finite",
      "    3600.000 times 0.1000000E+309 is beyond the range of a real; the value is left as it was",
      "    where: TRUTH.PAR line 3: SCALE TIMEND*1E308"},
     {},
     no_infinity},
    {"SCALE of a node temperature overflows",
     [](Inputs& in) { in.par = kFiniteCsv + "!INITIAL\nSCALE T:PCB:1 * 1E308\n"; },
     "kalvir: run failed in PARAMX",
     {"    Scaled value is not finite", "    where: TRUTH.PAR line 3: SCALE T:PCB:1*1E308"},
     {},
     no_infinity},
    // A block that reaches outside a global array.
    {"block reads node 0",
     [](Inputs& in) { add_probe(in, "T 0"); },
     "kalvir: run failed in model block",
     {"    Index 0 of gar_thermalnodetemps is out of range: the array has elements 1 to 14",
      "    (the VARIABLES1 block reached an element the array does not have)"},
     {},
     [](const fs::path&, const CommandResult& r) { EXPECT_EQ(final_temperatures(r), 0u); }},
    {"block writes node 15 of 14",
     [](Inputs& in) { add_probe(in, "T 15"); },
     "kalvir: run failed in model block",
     {"    Index 15 of gar_thermalnodetemps is out of range: the array has elements 1 to 14"},
     {},
     {}},
    {"block sets a fan on a link the model lacks",
     [](Inputs& in) { add_probe(in, "LINK 7"); },
     "kalvir: run failed in model block",
     {"    Index 7 of gar_massflowlinkpressuresources is out of range: the array has no elements"},
     {},
     {}},
    {"block reads past the model directory",
     [](Inputs& in) { add_probe(in, "DIR 19 1"); },
     "kalvir: run failed in model block",
     {"    Index (19, 1) of gar_modeldirectory is out of range: the array has rows 1 to 18 and columns 1 to 4"},
     {},
     {}},
    // Heater node lists.
    {"heater list with a missing board node",
     [](Inputs& in) { replace(in.description, "\"#PCB:1-4\"", "\"#PCB:1-4,99\""); },
     "kalvir: run failed in htr_Define",
     {"    Power node number string element selects no node.", "    String: #PCB:1-4,99",
      "    Element: PCB:99 (sub-model TRUTH:PCB)", "    Heater: BOARD HEATER"},
     {},
     [](const fs::path&, const CommandResult& r) { EXPECT_EQ(final_temperatures(r), 0u); }},
    {"heater list with a group of another submodel",
     [](Inputs& in) { replace(in.description, "\"#PCB:1-4\"", "\"#PCB:1-4;RAD:9\""); },
     "kalvir: run failed in htr_Define",
     {"    String: #PCB:1-4;RAD:9", "    Element: RAD:9 (sub-model TRUTH:RAD)"},
     {},
     {}},
    // The fault is named on the block's first line, the lookup's own
    // failure after it.
    {"heater list of a mis-spelt submodel",
     [](Inputs& in) { replace(in.description, "\"#PCB:1-4\"", "\"#PCBX:1-4\""); },
     "kalvir: run failed in htr_Define",
     {"    Power node number string cannot be read: invalid or ambiguous sub-model PCBX", "    Defining a Heater.",
      "    String: #PCBX:1-4", "    Heater: BOARD HEATER", "kalvir: earlier failures:", "  LSMINT, 1 time:"},
     {},
     {}},
    {"heater list with a boundary node",
     [](Inputs& in) { replace(in.description, "\"#PCB:1-4\"", "\"#PCB:1-4;2\""); },
     "kalvir: run failed in htr_Define",
     {"    Heat load application nodes cannot be boundary nodes", "    Defining a Heater.",
      "    Boundary node 2 of sub-model TRUTH", "    String: #PCB:1-4;2", "    Heater: BOARD HEATER"},
     {},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Runs, FailureStatus, ::testing::ValuesIn(kScenarios), CaseName{});

// The same box with every input sound, with and without a parameter-case
// file and in a check run: status 0 and nothing on standard error.
TEST(FailureStatusClean, ACleanRunEndsWithStatusZeroAndSaysNothingOnStandardError) {
  struct Clean {
    const char* what;
    std::string par;
    std::size_t solutions;
  };
  const Clean runs[] = {
      {"no parameter cases", "", 1},
      {"parameter cases", "$PARAMETERS, CSV_ENTITIES=(T:PCB:1, T:RAD:8), TMD_ENTITIES='NODES(T)'\n"
                          "!INITIAL = 'WARM'\nCHANGE T:PCB:1 = 30\n", 2},
      {"check run", "$PARAMETERS, CHECK, CSV_ENTITIES=(T:PCB:1), TMD_ENTITIES='NODES(T)'\n!INITIAL\n", 0},
  };
  for (const Clean& c : runs) {
    SCOPED_TRACE(c.what);
    kalvir::test::TempDir dir;
    Inputs in;
    in.par = c.par;
    // The blocks reach the first and the last element of the arrays they touch.
    add_probe(in, c.solutions == 1 ? "T 14" : "DIR 18 4");
    const CommandResult r = run_box(dir.path(), in);
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("FAILURE"), std::string::npos) << r.out;
    EXPECT_EQ(final_temperatures(r), c.solutions);
  }
}

}  // namespace failure_status_test
