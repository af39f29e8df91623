// Constant and ARRAY statements on a model written to an MDB file and loaded.
#include <gtest/gtest.h>

#include <ostream>
#include <fstream>
#include <sstream>
#include <vector>
#include <string>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/status.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/parameters/constant_changes.h"
#include "runtime/parameters/csv_file.h"
#include "runtime/platform/units.h"
#include "tests/support/message_frames.h"
#include "tests/parameters/statement_fixture.h"
#include "tests/support/mdb_fixtures.h"
#include "tests/support/test_support.h"
#include "tools/mdb_description.h"

namespace constant_array_test {

using kalvir::test::CaseRun;
using kalvir::test::find_message;
using kalvir::test::run_statements;

// The model that SetUp writes to an MDB file and loads: a main model PARAMS and its submodel SUB1,
// with user constants of every type, UNDEF given as U, STEFAN named like a control constant, and
// ARRAYs of one, two and three dimensions. The tests rely on its order: K, STEFAN and UNDEF are
// the main model's real constants 1 to 3, and the real ARRAY store holds VALS at 1-3, CUBE at
// 4-11, TAB at 12-13 and SUB1's VALS at 14-16.
constexpr const char* kModel = R"(model PARAMS
node 1
real K 2.0
real STEFAN 1.0
real UNDEF U
integer N 3
character EMPTY ""
character TAG ABCDEF
character TAG2 ABCDEF
array real VALS 1 2 3
array integer IDX 1 2 3 4 5 6 dims=2x3
array character NAMES A ABCD XYZ
array real CUBE 1 2 3 4 5 6 7 8 dims=2x2x2
array real TAB 1 2
control NODES 5
attribute real MASS
attribute character OWNER
submodel SUB1
node 1
real K 5.0
array real VALS 10 20 30
control NODES 7
)";

// Each test starts from the loaded model with known control constants, so a test can tell a
// statement that changed a value from one that left it.
class ConstantsAndArrays : public ::testing::Test {
 protected:
  void SetUp() override {
    std::istringstream in(kModel);
    // dir_ is built before SetUp runs, so the MDB file has its directory in place.
    kalvir::test::load_ok(kalvir::mdbw::read_description(in), dir_);
    kalvir::test::reset_messages();
    // Starting values the tests check against: SCALE TABS*2 must give 546, a CHANGE of STEFAN must
    // leave 5.67e-8, and a refused SCALE NLOOP must leave 10.
    GLOR.TIMEND = 100.0;
    GLOR.TABS = 273.0;
    GLOR.STEFAN = 5.67e-8;
    GLOI.NLOOP = 10;
    // The integer work-space pointer after loading; run() expects every set of statements to give
    // back what it takes.
    next_free_ = FLAGS(flagw::NEXTINT);
  }
  void TearDown() override { kalvir::model_tree_reset_for_tests(); }

  // Runs the statements as one case; the statements are streamed into a failure so the failing
  // input is shown.
  CaseRun run(const std::string& statements) {
    CaseRun r = run_statements(statements);
    EXPECT_EQ(r.next_free, next_free_) << statements;
    return r;
  }
  // Value of user constant `name` of submodel `sub` by its place in the lists.
  static double real_constant(int sub, int j) { return gar_userconstvaluesreal(gar_modeldirectory(8, sub) + j); }
  // The character ARRAY elements of the main model, as one text.
  static std::string char_store() {
    // Trailing blanks are dropped; a store of blanks only gives npos, and npos + 1 wraps to 0, so
    // the result is empty.
    const std::string_view s = gar_arrayvalueschar.stream();
    return std::string(s.substr(0, s.find_last_not_of(' ') + 1));
  }
  static double real_element(int array_start, int l) { return gar_arrayvaluesreal(array_start + l - 1); }

  kalvir::test::TempDir dir_;
  std::int32_t next_free_ = 0;
};

TEST_F(ConstantsAndArrays, ControlAndUserConstants) {
  // Fourteen statements over control constants, user constants of both models, a text and an
  // undefined real, all in one case.
  const CaseRun r = run("CHANGE TIMEND=2*3600\nSCALE TABS*2\nCHANGE NLOOP=100\nCHANGE PARNAM='CASE A WITH A LONG NAME OF 30'\n"
                        "CHANGE K=4\nCHANGE SUB1:K=3.0\nCHANGE NODES=6\nCHANGE SUB1:NODES=8\nCHANGE TAG='XY'\n"
                        "CHANGE N=7\nCHANGE UNDEF=1.5\nCHANGE EMPTY='Q'\nCHANGE TAG2='HIDDENXX'\nCHANGE STEFAN=9\n");
  EXPECT_EQ(r.errors, 0) << r.printed;
  // The value 2*3600 is evaluated, giving 7200.
  EXPECT_EQ(GLOR.TIMEND, 7200.0);
  EXPECT_EQ(GLOR.TABS, 546.0);
  EXPECT_EQ(GLOR.STEFAN, 5.67e-8) << "the user constant STEFAN hides the control constant";
  EXPECT_EQ(real_constant(1, 2), 9.0);
  EXPECT_EQ(GLOI.NLOOP, 100);
  // PARNAM keeps its first 24 characters: "CASE A WITH A LONG NAME " ends at the blank after NAME.
  EXPECT_EQ(GLOC.PARNAM.view(), "CASE A WITH A LONG NAME ");
  EXPECT_EQ(real_constant(1, 1), 4.0);
  // SUB1:K is the first real constant of submodel 2.
  EXPECT_EQ(real_constant(2, 1), 3.0);
  // UNDEF takes the value though it was undefined; the warning below is the only trace.
  EXPECT_EQ(real_constant(1, 3), 1.5);
  ASSERT_NE(find_message(r, "PARCCR", 1), nullptr) << "an undefined value is warned of";
  EXPECT_EQ(find_message(r, "PARCCR", 1)->severity, "WARNING");
  EXPECT_EQ(gar_userconstvaluesint(1), 7);
  EXPECT_EQ(LOCI(1), 6);
  EXPECT_EQ(LOCI(FLAGS(11) + 1), 8);
  // Values lie back to back with a \0 after each, in load order, so 15 bytes cover EMPTY, TAG and
  // TAG2.
  const std::string_view store = gar_userconstvalueschar.stream();
  // EMPTY stays empty, TAG is blank-padded to its six characters, TAG2 cut to them.
  EXPECT_EQ(store.substr(0, 15), std::string_view("\0XY    \0HIDDEN\0", 15));
}

TEST_F(ConstantsAndArrays, ControlConstantTableHasTheChangeableNamesOnly) {
  const auto table = kalvir::parameters::changeable_control_constants();
  // 90 names, with CSGMIN first, DTROCC the last real and NODES near the end.
  ASSERT_EQ(table.size(), 90U);
  EXPECT_EQ(table.front().name, "CSGMIN");
  EXPECT_EQ(table[46].name, "DTROCC");
  EXPECT_EQ(table[47].name, "LOOPCT");
  EXPECT_EQ(table[88].name, "NODES");
  for (const auto& c : table) EXPECT_TRUE(c.name != "ENBNDM" && c.name != "INBNDM");
  GLOR.DTROCC = 1.0;
  // Only SCALE DTROCC*2 goes through; the other five each fail.
  const CaseRun r = run("SCALE DTROCC*2\nCHANGE ENBNDM=1.0\nSCALE NLOOP*2\nSCALE PARNAM*2\nCHANGE NOSUCH:K=1\n"
                        "CHANGE K=B=3\n");
  EXPECT_EQ(r.errors, 5);
  ASSERT_NE(find_message(r, "PARRVL", 3), nullptr) << "a CHANGE splits at its first =";
  // The message text and its detail are joined without a separator: K is the name and "B=3" the
  // value that is not a real.
  EXPECT_EQ(find_message(r, "PARRVL", 3)->text, "Assigned value is not recognised as a realB=3");
  EXPECT_NE(find_message(r, "PARCCT", 1), nullptr);
  EXPECT_NE(find_message(r, "PARCCI", 2), nullptr);
  // SCALE NLOOP*2 was refused, so NLOOP keeps 10.
  EXPECT_EQ(GLOI.NLOOP, 10);
  EXPECT_EQ(GLOR.DTROCC, 2.0) << "the last real that a case may change";
  EXPECT_NE(find_message(r, "PARZVL", 1), nullptr) << "the value is read as a string first";
  EXPECT_NE(find_message(r, "PARCST", 1), nullptr);
}

TEST_F(ConstantsAndArrays, UserAttributesOfTheLoadedModel) {
  // MASS1 is attribute MASS of main node 1, OWNER:SUB1:1 attribute OWNER of SUB1's node 1, and
  // SCALE of the text attribute OWNER is the one error.
  const CaseRun r = run("CHANGE MASS1=2.5\nCHANGE OWNER:SUB1:1='ME'\nSCALE OWNER1*2\n");
  EXPECT_EQ(r.errors, 1);
  EXPECT_NE(find_message(r, "PARZVL", 1), nullptr) << "a text attribute is read as a string first";
  // Main node 1 holds slot 1 of the attribute values and SUB1's node 1 slot 2.
  EXPECT_EQ(gar_thermalnodeuserentityvalsreal(1), 2.5);
  EXPECT_EQ(gar_thermalnodeuserentityvalsreal(2), 0.0);
  EXPECT_EQ(gar_thermalnodeuserentityvalschar(2).substr(0, 3), "ME ");
}

// The integer undefined-value marker given as a value would make the
// constant, element or attribute read as undefined: each CHANGE is refused,
// naming the value, and leaves it as it was.
TEST_F(ConstantsAndArrays, TheUndefinedValueMarkerIsNoValueToChangeTo) {
  // The marker reached three ways: written out for N, as the sum 2147483646+1 for an IDX element,
  // and for the control constant NODES.
  const CaseRun r = run("CHANGE N=2147483647\nCHANGE IDX(1,1)=2147483646+1\nCHANGE NODES=2147483647\n");
  EXPECT_EQ(r.errors, 3) << r.printed;
  ASSERT_NE(find_message(r, "PARIGT", 5), nullptr) << r.printed;
  EXPECT_EQ(find_message(r, "PARIGT", 5)->text,
            "Value is the undefined-value marker2147483647 gives 2147483647, which marks a value as undefined: "
            "the entity would read as undefined (U in a CSV file)");
  // Each refused target keeps its loaded value: N 3, IDX(1,1) 1 and NODES 5.
  EXPECT_EQ(gar_userconstvaluesint(1), 3);
  EXPECT_EQ(gar_arrayvaluesint(1), 1);
  EXPECT_EQ(LOCI(1), 5);
}

TEST_F(ConstantsAndArrays, ScalingAnUndefinedRealFails) {
  const CaseRun r = run("SCALE UNDEF*2\n");
  EXPECT_EQ(r.errors, 1);
  // SLUNDF still reports UNDEF as undefined after the failed SCALE.
  EXPECT_TRUE(SLUNDF(real_constant(1, 3)));
  ASSERT_NE(find_message(r, "PARCCR", 2), nullptr);
  EXPECT_EQ(find_message(r, "PARCCR", 2)->text, "UNDEF is undefined - cannot scale.");
}

TEST_F(ConstantsAndArrays, ArrayElementsRangesAndLists) {
  // Single elements, ranges with *, texts longer and shorter than an element, and value lists that
  // fill the elements that follow.
  const CaseRun r = run("CHANGE VALS(2)=1.5\nCHANGE IDX(1,2)=7\nCHANGE IDX(*,3)=0\nSCALE CUBE(*,2,*)*10\n"
                        "CHANGE NAMES(2)='XY'\nCHANGE NAMES(3)='LONGER'\nCHANGE SUB1:VALS(1)=0,-1\n"
                        "CHANGE TAB(1)=5,6\n");
  EXPECT_EQ(r.errors, 0) << r.printed;
  EXPECT_EQ(gar_arrayvaluesreal(2), 1.5);
  EXPECT_EQ(gar_arrayvaluesint(3), 7) << "element (1,2) is linear element 3";
  // IDX(*,3) sets elements (1,3) and (2,3), linear 5 and 6, leaving element 4, (2,2), as loaded.
  EXPECT_EQ(gar_arrayvaluesint(5), 0);
  EXPECT_EQ(gar_arrayvaluesint(6), 0);
  EXPECT_EQ(gar_arrayvaluesint(4), 4);
  // CUBE follows VALS: elements (i,2,k) are 3, 4, 7 and 8.
  for (int l = 1; l <= 8; ++l) {
    // Linear place in CUBE is i + 2(j-1) + 4(k-1), so j=2 gives 3 and 4 for k=1, and 7 and 8 for
    // k=2.
    const bool scaled = l == 3 || l == 4 || l == 7 || l == 8;
    EXPECT_EQ(gar_arrayvaluesreal(3 + l), scaled ? 10.0 * l : l) << l;
  }
  // TAB(1)=5,6 writes TAB(1), and its second value goes to TAB(2).
  EXPECT_EQ(gar_arrayvaluesreal(12), 5.0);
  EXPECT_EQ(gar_arrayvaluesreal(13), 6.0);
  // NAMES(2) keeps its four characters, so 'XY' gains two blanks; NAMES(3) keeps three, so
  // 'LONGER' becomes LON.
  EXPECT_EQ(char_store(), std::string("A\0XY  \0LON\0", 11));
  // SUB1's VALS follows the main model's values.
  EXPECT_EQ(gar_arrayvaluesreal(14), 0.0);
  EXPECT_EQ(gar_arrayvaluesreal(15), -1.0);
  EXPECT_EQ(gar_arrayvaluesreal(16), 30.0);
}

using ArrayFailure = kalvir::test::RefusedCase;

// Shown by its name when a case fails.
void PrintTo(const ArrayFailure& c, std::ostream* os) { *os << c.what; }

// ConstantsAndArrays loads the model and the parameter gives one refused statement.
class RefusedArrayStatement : public ConstantsAndArrays, public ::testing::WithParamInterface<ArrayFailure> {};

TEST_P(RefusedArrayStatement, ChangesNothing) {
  const ArrayFailure& c = GetParam();
  // The real and integer stores are copied as raw bytes, so the check after the run is bit for
  // bit.
  const std::string before_reals(reinterpret_cast<const char*>(gar_arrayvaluesreal.span().data()),
                                 gar_arrayvaluesreal.span().size_bytes());
  const std::string before_ints(reinterpret_cast<const char*>(gar_arrayvaluesint.span().data()),
                                gar_arrayvaluesint.span().size_bytes());
  const std::string before_chars = char_store();
  const CaseRun r = run(std::string(c.statement) + "\n");
  // Checks the errors and the expected routine, code and, where given, text of the case.
  kalvir::test::expect_refused(r, c);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gar_arrayvaluesreal.span().data()),
                        gar_arrayvaluesreal.span().size_bytes()),
            before_reals);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gar_arrayvaluesint.span().data()),
                        gar_arrayvaluesint.span().size_bytes()),
            before_ints);
  EXPECT_EQ(char_store(), before_chars);
}

// The first case needs VALS(2) to VALS(4), but VALS has three elements; IDX(2,3) is IDX's last
// element, so two values run off its end.
const ArrayFailure kArrayFailures[] = {
    {"list off the end", "CHANGE VALS(2)=1.5,2.5,3.5", "PARARR", 7, "Too many values specified - will run off end of array"},
    {"integer list off the end", "CHANGE IDX(2,3)=1,2", "PARARR", 5},
    {"integer list on a range", "CHANGE IDX(*,2)=0,1", "PARARR", 4, "Cannot specify array reference range (m, *) with more than one value"},
    {"real list on a range", "CHANGE VALS(*)=0,1", "PARARR", 6},
    {"scale with a list", "SCALE VALS(1)*2,3", "PARARR", 4, "Can only supply list of values with CHANGE"},
    {"scale integers", "SCALE IDX(1,1)*2", "PARARR", 4, "Cannot scale integer values"},
    {"scale texts", "SCALE NAMES(1)*2", "PARARR", 4, "Cannot scale character values"},
    {"character list off the end", "CHANGE NAMES(3)='P','Q'", "PARARR", 7},
    {"unknown submodel", "CHANGE NOSUCH:VALS(1)=0", "PARARR", 1, "Unrecognised submodel nameNOSUCH:VALS(1)"},
    {"unknown array", "CHANGE NOSUCH(1)=0", "PARARR", 3, "Unrecognised entity nameNOSUCH(1)"},
    {"index zero", "CHANGE VALS(0)=1", "PARAIN", 2,
     "Array reference out of boundsIndex 0 of dimension 1 is outside 1 to 3: the array has 3 elements"},
    {"index beyond", "CHANGE VALS(4)=1", "PARAIN", 2,
     "Array reference out of boundsIndex 4 of dimension 1 is outside 1 to 3: the array has 3 elements"},
    {"second index beyond", "CHANGE IDX(2,4)=1", "PARAIN", 2,
     "Array reference out of boundsIndex 4 of dimension 2 is outside 1 to 3: the array has 2 x 3 elements"},
    {"too many indices", "CHANGE VALS(1,1)=1", "PARAIN", 4, "Too many indices for this array"},
    {"index not a number", "CHANGE VALS(x)=1", "PARAIN", 3, "Array index not an integer"},
    {"too few indices", "CHANGE IDX(1)=1", "PARAIN", 5, "Too few indices for this array"},
    {"no closing bracket", "CHANGE VALS(1=1", "PARAIN", 1, "Invalid array reference syntax(1"},
    {"bad value in a list", "CHANGE VALS(1)=1,x", "PARRVL", 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedArrayStatement, ::testing::ValuesIn(kArrayFailures),
                         kalvir::test::CaseName{});

TEST(CharacterArrays, AnElementThatCrossesARowOfTheStore) {
  // Element 2 starts at column 131 of the first row and ends in the second.
  std::istringstream in("model CROSS\nnode 1\narray character LONG " + std::string(129, 'P') +
                        " ABCDEFGH Q\n");
  kalvir::test::TempDir dir;
  kalvir::test::load_ok(kalvir::mdbw::read_description(in), dir);
  kalvir::test::reset_messages();
  CaseRun r = run_statements("CHANGE LONG(2)='XYZ'\n");
  EXPECT_EQ(r.errors, 0) << r.printed;
  const std::string_view store = gar_arrayvalueschar.stream();
  // Bytes 129 to 140: the \0 that ends element 1, XYZ and five blanks filling the eight characters
  // of element 2, its \0, then Q and its \0.
  EXPECT_EQ(store.substr(129, 12), std::string_view("\0XYZ     \0Q\0", 12));
  // A range sets every element, each padded to its own length.
  r = run_statements("CHANGE LONG(*)='R'\n");
  EXPECT_EQ(r.errors, 0) << r.printed;
  // Element 1 becomes R and 128 blanks, then its \0.
  EXPECT_EQ(store.substr(0, 130), "R" + std::string(128, ' ') + std::string(1, '\0'));
  // Element 2 is R and seven blanks; element 3, one character long, is R alone.
  EXPECT_EQ(store.substr(130, 11), std::string_view("R       \0R\0", 11));
  // No fixture is in use here, so the loaded model is dropped by hand.
  kalvir::model_tree_reset_for_tests();
}

// Names a case reads as a node entity (kalvir_mdb_write notes them): a user
// constant R2 (the status of node 2), T1 (the temperature of node 1), and a
// constant KA of a submodel A written A:KA (the area of node KA). The
// statement reaches the entity, not the constant, and says so beside the
// entity's own refusal (or as a warning after a change that went through);
// after GET A the constant is reached.
TEST(ConstantsReadAsEntities, TheStatementSaysItReadTheNameAsAnEntity) {
  // Node 1 has T=20 so T1 names a temperature; node 2 lets R2 name node 2's status; submodel A
  // holds the constant KA.
  std::istringstream in("model PARAMS\nnode 1 T=20\nnode 2\nreal R2 1.0\nreal T1 2.0\n"
                        "submodel A\nnode 1\nreal KA 3.0\n");
  kalvir::test::TempDir dir;
  kalvir::test::load_ok(kalvir::mdbw::read_description(in), dir);
  kalvir::test::reset_messages();
  const auto real_constant = [](int sub, int j) { return gar_userconstvaluesreal(gar_modeldirectory(8, sub) + j); };
  // An ASSERT in this lambda leaves only the lambda, not the test.
  const auto said = [](const CaseRun& r, const std::string& severity, const std::string& text) {
    const auto* m = find_message(r, "PARAMC", 4);
    ASSERT_NE(m, nullptr) << r.printed;
    EXPECT_EQ(m->severity, severity);
    EXPECT_EQ(m->text, text);
  };

  // R2 is refused as the status of node 2, so the constant R2 keeps 1.0.
  CaseRun r = run_statements("CHANGE R2=5\n");
  EXPECT_EQ(r.errors, 1);
  EXPECT_NE(find_message(r, "PARCNS", 1), nullptr) << r.printed;
  said(r, "FAILURE",
       "R2 was read as the entity R of node reference 2, not as the user constant R2 of sub-model PARAMS"
       "A user constant named like a node entity reference is out of reach of a parameter case: rename it");
  EXPECT_EQ(real_constant(1, 1), 1.0);

  r = run_statements("CHANGE A:KA=5\n");
  EXPECT_EQ(r.errors, 1);
  EXPECT_NE(find_message(r, "PARNDS", 9), nullptr) << r.printed;
  said(r, "FAILURE",
       "A:KA was read as the entity A of node reference KA, not as the user constant KA of sub-model PARAMS:A"
       "After GET A, CHANGE KA reaches the constant");

  // T1 sets node 1's temperature to 30 and only warns; the constant T1 keeps 2.0.
  r = run_statements("CHANGE T1=30\n");
  EXPECT_EQ(r.errors, 0) << r.printed;
  EXPECT_EQ(gar_thermalnodetemps(1), 30.0);
  said(r, "WARNING",
       "T1 was read as the entity T of node reference 1, not as the user constant T1 of sub-model PARAMS, which "
       "keeps its value"
       "A user constant named like a node entity reference is out of reach of a parameter case: rename it");
  EXPECT_EQ(real_constant(1, 2), 2.0);

  // After GET A, KA is found among A's constants with no PARAMC message.
  r = run_statements("GET A\nCHANGE KA=5\n");
  EXPECT_EQ(r.errors, 0) << r.printed;
  EXPECT_EQ(find_message(r, "PARAMC", 4), nullptr);
  EXPECT_EQ(real_constant(2, 1), 5.0);
  kalvir::model_tree_reset_for_tests();
}

}  // namespace constant_array_test

namespace constant_array_test {

// The CSV columns of constants and ARRAY elements: labels and values of one
// header and one row.
TEST_F(ConstantsAndArrays, CsvColumnsOfConstantsAndArrays) {
  namespace io = kalvir::platform;
  constexpr std::int32_t kUnit = 11;
  const std::string path = dir_.file("out.csv");
  ASSERT_EQ(io::unit_open(kUnit, path, io::Form::Formatted, io::OpenStatus::Replace), 0);
  // Constants of both models, whole arrays, ranges and single elements in one list, padded to 256
  // as the run passes it.
  const std::string list = kalvir::padded(
      "(SUB1:K,K,TAG,EMPTY,VALS(*),IDX(*,2),NAMES(*),NAMES(2),CUBE(2,1,2),SUB1:VALS(2),NODES,SUB1:NODES)", 256);
  std::int32_t header = -1, row = -1;
  const auto messages = kalvir::test::capture_messages([&] {
    PARHDC(list, 1, kUnit, header);
    // The row is case 0, so PARNAM "ORIGINAL" fills the second field.
    PARCSV(list, 0, 1, kUnit, row);
  });
  io::unit_close(kUnit);
  // The columns fixed by PARHDC are tied to the unit and go with it once closed.
  kalvir::parameters::forget_csv_columns(kUnit);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The run line, an empty line, the header and one row.
  ASSERT_EQ(lines.size(), 4u);
  // The streamed text is built only on failure, when messages holds at least one entry, so front()
  // is reached only then.
  EXPECT_TRUE(messages.empty()) << messages.front().text;
  EXPECT_EQ(header, 0);
  EXPECT_EQ(row, 0);
  // Each ARRAY element gets its own label, and every element label is quoted, with or without a
  // comma.
  EXPECT_EQ(lines[2].substr(lines[2].find(",Time") + 5),
            ",SUB1:K,K,TAG,EMPTY,\"VALS(1)\",\"VALS(2)\",\"VALS(3)\",\"IDX(1,2)\",\"IDX(2,2)\",\"NAMES(1)\","
            "\"NAMES(2)\",\"NAMES(3)\",\"NAMES(2)\",\"CUBE(2,1,2)\",\"SUB1:VALS(2)\",NODES,SUB1:NODES");
  // The row's part past the second comma plus 12: with "0,ORIGINAL, 1.2500E+03,..." the 11
  // characters after that comma are the time field, so the slice starts at the comma before
  // SUB1:K.
  EXPECT_EQ(lines[3].substr(lines[3].find_first_of(',', lines[3].find(',') + 1) + 12),
            ", 5.000000E+00, 2.000000E+00,\"ABCDEF\",\"\", 1.000000E+00, 2.000000E+00, 3.000000E+00,         3,"
            "         4,\"A\",\"ABCD\",\"XYZ\",\"ABCD\", 6.000000E+00, 2.000000E+01,         5,         7");
}

}  // namespace constant_array_test
