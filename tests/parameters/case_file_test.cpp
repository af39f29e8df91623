// The options record and the statement reader of the parameter-case file.
#include <gtest/gtest.h>

#include <ostream>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/parameters/case_file.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/units.h"
#include "tests/support/message_frames.h"
#include "tests/support/test_support.h"

namespace case_file_test {

namespace io = kalvir::platform;
using kalvir::test::capture_messages;
using kalvir::test::Message;

// The options as PAROPT leaves them; -1 marks a word it did not write.
struct Options {
  // Each word starts at -1 so a case can tell a word PAROPT left alone from one it set to 0. In
  // the table below, check and parmonly always come back 0 or 1, while the other words stay -1
  // unless their option was read.
  std::int32_t check = -1, parmonly = -1, outmult = -1, csvent = -1, csvmult = -1, gffent = -1, tmdent = -1,
               outfrom = -1;
  // Buffers of 256 characters, handed to PAROPT as spans and compared after trimming, so any
  // padding PAROPT leaves is ignored.
  kalvir::Chars<256> csv{}, gff{}, tmd{};
  std::int32_t ierr = 0;
  std::vector<Message> messages;
};

// Runs PAROPT inside capture_messages, so every message it raises lands in the returned Options
// rather than in the run's output. Each call starts from a fresh Options, so no word carries over
// from an earlier record.
Options parse(const std::string& line) {
  Options o;
  o.messages = capture_messages([&] {
    PAROPT(line, o.check, o.parmonly, o.outmult, o.csvent, o.csvmult, o.gffent, o.tmdent, o.outfrom, o.csv.span(),
           o.gff.span(), o.tmd.span(), o.ierr);
  });
  return o;
}

struct OptionCase {
  const char* what;
  const char* record;
  std::int32_t ierr;
  // Listed in the same order as the vector the test builds from the parsed Options, so the two
  // compare element by element.
  std::vector<std::int32_t> words;  // check, parmonly, outmult, csvent, csvmult, gffent, tmdent, outfrom
  const char* gff;
  const char* csv;
};

// Shown by its name when a case fails.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.what; }

class OptionRecord : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionRecord, SetsItsWordsAndReportsTheLastInvalidOption) {
  const OptionCase& c = GetParam();
  // Clears the messages an earlier case left, so the captured list holds only this record's.
  kalvir::test::reset_messages();
  GLOI.MLEVEL = 0;
  const Options o = parse(c.record);
  EXPECT_EQ(o.ierr, c.ierr);
  const std::vector<std::int32_t> words{o.check, o.parmonly, o.outmult, o.csvent,
                                        o.csvmult, o.gffent, o.tmdent, o.outfrom};
  EXPECT_EQ(words, c.words);
  EXPECT_EQ(o.gff.trimmed(), c.gff);
  EXPECT_EQ(o.csv.trimmed(), c.csv);
  // With several invalid options, the last message must carry ierr's code. For example,
  // "NOPE,OUTPUT=X,CHECK" ends with ierr 2 from OUTPUT=X, after NOPE's message.
  if (c.ierr != 0) {
    ASSERT_FALSE(o.messages.empty());
    EXPECT_EQ(o.messages.back().code, c.ierr);
    EXPECT_EQ(o.messages.back().routine, "PAROPT");
  } else {
    EXPECT_TRUE(o.messages.empty());
  }
}

// Words set before a failure stay set: in "trailing comma", CHECK still gives check 1 although
// ierr is 9.
const OptionCase kOptionCases[] = {
    {"alone", "$PARAMETERS", 0, {0, 0, -1, -1, -1, -1, -1, -1}, "", ""},
    {"check and parmonly", "$PARAMETERS,CHECK,PARMONLY", 0, {1, 1, -1, -1, -1, -1, -1, -1}, "", ""},
    {"output from variables two", "$PARAMETERS,OUTPUT_FROM=VARIABLES2", 0, {0, 0, -1, -1, -1, -1, -1, 1}, "", ""},
    {"output from outputs", "$PARAMETERS,OUTPUT_FROM=OUTPUTS", 0, {0, 0, -1, -1, -1, -1, -1, 0}, "", ""},
    {"quoted output from value", "$PARAMETERS,OUTPUT_FROM='OUTPUTS'", 1, {0, 0, -1, -1, -1, -1, -1, -1}, "", ""},
    {"output multiple", "$PARAMETERS,OUTPUT=MULTIPLE", 0, {0, 0, 1, -1, -1, -1, -1, -1}, "", ""},
    {"output bad value", "$PARAMETERS,OUTPUTX=SINGLE", 2, {0, 0, -1, -1, -1, -1, -1, -1}, "", ""},
    {"csv output single", "$PARAMETERS,CSV_OUTPUT=SINGLE", 0, {0, 0, -1, -1, 0, -1, -1, -1}, "", ""},
    {"csv output bad", "$PARAMETERS,CSV_OUTPUT=BOTH", 4, {0, 0, -1, -1, -1, -1, -1, -1}, "", ""},
    {"gff entities with comma then check", "$PARAMETERS,GFF_ENTITIES='NODES, CONDUCTORS',CHECK", 0,
     {1, 0, -1, -1, -1, 1, -1, -1}, "NODES, CONDUCTORS", ""},
    {"gff entities single quote", "$PARAMETERS,GFF_ENTITIES='", 0, {0, 0, -1, -1, -1, 1, -1, -1}, "", ""},
    {"gff entities unquoted", "$PARAMETERS,GFF_ENTITIES=NODES", 3, {0, 0, -1, -1, -1, -1, -1, -1}, "", ""},
    {"csv entities keep brackets", "$PARAMETERS,CSV_ENTITIES=(T:1,T:2)", 0, {0, 0, -1, 1, -1, -1, -1, -1}, "",
     "(T:1,T:2)"},
    {"csv entities without brackets", "$PARAMETERS,CSV_ENTITIES=T:1", 5, {0, 0, -1, -1, -1, -1, -1, -1}, "", ""},
    {"tmd entities", "$PARAMETERS,TMD_ENTITIES='T'", 0, {0, 0, -1, -1, -1, -1, 1, -1}, "", ""},
    {"tmd entities bad", "$PARAMETERS,TMD_ENTITIES=T", 6, {0, 0, -1, -1, -1, -1, -1, -1}, "", ""},
    {"lower case option", "$PARAMETERS,check", 7, {0, 0, -1, -1, -1, -1, -1, -1}, "", ""},
    // A record that ends where an option goes on was split over lines: the
    // option it cut short is reported, then that the record is one line.
    {"trailing comma", "$PARAMETERS,CHECK,", 9, {1, 0, -1, -1, -1, -1, -1, -1}, "", ""},
    {"split inside the CSV list", "$PARAMETERS,CHECK,CSV_ENTITIES=(T:1,", 9, {1, 0, -1, -1, -1, -1, -1, -1}, "",
     ""},
    {"split inside quotes", "$PARAMETERS,TMD_ENTITIES='NODES(T),", 9, {0, 0, -1, -1, -1, -1, -1, -1}, "", ""},
    {"empty option between others", "$PARAMETERS,CHECK,,PARMONLY", 7, {1, 1, -1, -1, -1, -1, -1, -1}, "", ""},
    {"the last invalid option counts", "$PARAMETERS,NOPE,OUTPUT=X,CHECK", 2, {1, 0, -1, -1, -1, -1, -1, -1}, "",
     ""},
    {"not the record", "$PARAMETERSX", 8, {0, 0, -1, -1, -1, -1, -1, -1}, "", ""},
};

// CaseName names each instance, and PrintTo above shows only the case's what field when a case
// fails.
INSTANTIATE_TEST_SUITE_P(Cases, OptionRecord, ::testing::ValuesIn(kOptionCases), kalvir::test::CaseName{});

TEST(OptionRecord, MessagesCarryTheirTexts) {
  kalvir::test::reset_messages();
  const Options unknown = parse("$PARAMETERS,NOPE");
  ASSERT_EQ(unknown.messages.size(), 1U);
  // The captured frames are joined with no separator, so "Unrecognised option" runs straight into
  // the option's text.
  EXPECT_EQ(unknown.messages[0].text, "$PARAMETERS record: Unrecognised optionNOPE");
  EXPECT_EQ(unknown.messages[0].severity, "FAILURE");
  const Options tmd = parse("$PARAMETERS,TMD_ENTITIES=T");
  ASSERT_EQ(tmd.messages.size(), 1U);
  EXPECT_NE(tmd.messages[0].text.find("Input is:"), std::string::npos);
  EXPECT_NE(tmd.messages[0].text.find("TMD_ENTITIES=T"), std::string::npos);
  EXPECT_NE(tmd.messages[0].text.find("TMD_ENTITIES = '...'"), std::string::npos);
  // A record cut inside the CSV list gives two messages: code 5 for the unclosed list, then the
  // notice that the record must be one line.
  const Options split = parse("$PARAMETERS,CSV_ENTITIES=(T:1,");
  ASSERT_EQ(split.messages.size(), 2U);
  EXPECT_EQ(split.messages[0].code, 5);
  EXPECT_EQ(split.messages[1].text,
            "$PARAMETERS record must be one lineThe record ends inside brackets: a line break ends it, and the line "
            "after it is read as the first case header. Write every option on the $PARAMETERS line (up to 256 "
            "characters)$PARAMETERS,CSV_ENTITIES=(T:1,");
}

// The statement reader over a file of lines.
struct Statement {
  std::string keyword;
  std::string text;
  // iostat is below zero once the file has no statement left; ierr is 2 for a line whose keyword
  // is refused.
  std::int32_t iostat = 0;
  std::int32_t ierr = 0;
};

class StatementReader : public ::testing::Test {
 protected:
  // Every test opens this unit again in open, and TearDown closes it so the next test can reuse
  // the number.
  static constexpr int kUnit = 3;
  void open(const std::string& text) {
    // The temporary ofstream is flushed and closed at the end of this statement, before unit_open
    // reads the file.
    std::ofstream(dir_.file("CASES.PAR")) << text;
    ASSERT_EQ(io::unit_open(kUnit, dir_.file("CASES.PAR"), io::Form::Formatted, io::OpenStatus::Old), 0);
  }
  void TearDown() override { io::unit_close(kUnit); }
  // Reads one statement through PARRD. length counts the characters of text that hold the
  // statement; it is clamped at zero so a negative length gives an empty text.
  Statement next() {
    Statement s;
    kalvir::Chars<7> keyword;
    kalvir::Chars<256> text;
    std::int32_t length = 0;
    PARRD(kUnit, 6, keyword.span(), s.iostat, text.span(), length, s.ierr);
    s.keyword = std::string(keyword.trimmed());
    s.text = std::string(text.view().substr(0, static_cast<std::size_t>(std::max(length, 0))));
    return s;
  }
  kalvir::test::TempDir dir_;
};

TEST_F(StatementReader, RecognisesKeywordsAndTheirShortForms) {
  // Nine statements expected from this file: the blank line and the comment-only line are skipped,
  // a trailing # comment and the blanks around = are dropped, CH, G, S and OF stand for their full
  // keywords, and the indented line starting with ! comes back as NewCase.
  open("CHANGE T1 = 20 # comment\nCH T1=5\n\n# comment\nG SUB1\nS T2*2\nON GL(1,2)\nOF GL(1,2)\nOFF GL(1,2)\n"
       "  !FINAL = 'hot case'\n");
  kalvir::test::Unit6Capture capture;
  const std::vector<std::pair<std::string, std::string>> expected{
      {"CHANGE", "T1=20"}, {"CHANGE", "T1=5"}, {"GET", "SUB1"},         {"SCALE", "T2*2"},
      {"ON", "GL(1,2)"},   {"OFF", "GL(1,2)"}, {"OFF", "GL(1,2)"},      {"NewCase", "!FINAL='hot case'"}};
  for (const auto& [keyword, text] : expected) {
    const Statement s = next();
    EXPECT_EQ(s.iostat, 0);
    EXPECT_EQ(s.ierr, 0);
    EXPECT_EQ(s.keyword, keyword);
    EXPECT_EQ(s.text, text);
  }
  // After the last statement the reader reports end of file as a negative iostat.
  EXPECT_LT(next().iostat, 0);
  const std::string printed = capture.finish();
  // Each echo line is a blank, the keyword padded to seven characters, a blank and the text: "
  // GET" and five blanks then "SUB1".
  EXPECT_NE(printed.find(" CHANGE  T1=20\n CHANGE  T1=5\n GET     SUB1\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("NewCase"), std::string::npos) << "a case header is not echoed";
}

TEST_F(StatementReader, RefusesWhatIsNoKeyword) {
  // Six refused forms: a keyword fused to its text, a longer word, lower case, the short form O, a
  // leading tab and a tab as the separator.
  open("CHANGET1=5\nGETX 1\nchange T1=5\nO GL(1,2)\n\tCHANGE T1=5\nCHANGE\tT1=5\n");
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    std::vector<Message> m;
    Statement s;
    m = capture_messages([&] { s = next(); });
    EXPECT_EQ(s.ierr, 2);
    ASSERT_EQ(m.size(), 1U);
    EXPECT_EQ(m[0].routine, "PARRD");
    // rfind with position 0 checks that the text begins with this phrase.
    EXPECT_EQ(m[0].text.rfind("Unrecognised Parameter Case command", 0), 0U);
  }
}

}  // namespace case_file_test
