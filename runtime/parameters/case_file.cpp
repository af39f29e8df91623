/*
 * Reads the parameter-case file. read_case_line takes one line and rejects any text past
 * kCaseLineLength that is not blanks or a comment. PAROPT decodes the options on the $PARAMETERS
 * record into its output flags and texts, and PARRD returns the next command line as a keyword and
 * its text. The option tables pair each option with the output it sets by position, so the order
 * of kChoices and kEntities must match the arrays PAROPT builds from them. Failures set IERR to
 * the option's code and are reported.
 */
#include "runtime/parameters/case_file.h"

#include <algorithm>
#include <array>
#include <string>

#include "runtime/control/file_names.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/modeldata/text_utils.h"
#include "runtime/parameters/case_values.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/units.h"

namespace {

using kalvir::parameters::report;

constexpr std::string_view kRecord = "$PARAMETERS";
// Options follow only after this comma; "$PARAMETERS" alone sets none.
constexpr std::string_view kRecordWithOptions = "$PARAMETERS,";

// An option with exactly two values, each its own setting of one word.
struct ChoiceOption {
  std::string_view name;
  // These are the accepted texts after the name, including their '='; value0 gives 0 and value1
  // gives 1.
  std::string_view value0, value1;
  // IERR is set to this code for any other value.
  std::int32_t code;
  std::string_view message;
};

// The order fixes which output each option writes (OUTFROM, OUTMULT, CSVMULT in PAROPT). It also
// puts OUTPUT_FROM ahead of OUTPUT, since OUTPUT is a prefix of it.
constexpr std::array<ChoiceOption, 3> kChoices{{
    {"OUTPUT_FROM", "=OUTPUTS", "=VARIABLES2", 1,
     "$PARAMETERS record: Unrecognised OUTPUT_FROM option value@Should be either OUTPUTS or VARIABLES2 (without "
     "quotes)"},
    {"OUTPUT", "=SINGLE", "=MULTIPLE", 2,
     "$PARAMETERS record: Unrecognised OUTPUT option value@Should be either SINGLE or MULTIPLE (without quotes)"},
    {"CSV_OUTPUT", "=SINGLE", "=MULTIPLE", 4,
     "$PARAMETERS record: Unrecognised CSV_OUTPUT option value@Should be either SINGLE or MULTIPLE (without "
     "quotes)"},
}};

// An entity option: the name (12 characters), then OPEN and the text up to
// a last non-blank CLOSE.
struct EntityOption {
  std::string_view name;
  char open, close;
  // This decides whether the text kept includes the brackets (CSV_ENTITIES) or drops the quotes.
  bool keep_brackets;
  std::int32_t code;
};

// Every name is 12 characters long, which entity_text relies on when it looks for '=' at index 12.
// The order matches GFFENT, CSVENT and TMDENT in PAROPT.
constexpr std::array<EntityOption, 3> kEntities{{
    {"GFF_ENTITIES", '\'', '\'', false, 3},
    {"CSV_ENTITIES", '(', ')', true, 5},
    {"TMD_ENTITIES", '\'', '\'', false, 6},
}};

void entity_failure(const EntityOption& e, std::string_view option) {
  const std::string text(option);
  // Each entity option has its own message; code 6 (TMD_ENTITIES) also shows the correct form.
  switch (e.code) {
    case 3: report("$PARAMETERS record: Unrecognised GFF_ENTITIES option format@" + text, 350, 3, 3, "PAROPT"); break;
    case 5: report("$PARAMETERS record: Unrecognised CSV_ENTITIES option format@" + text, 350, 3, 5, "PAROPT"); break;
    default:
      report("Invalid TMD_ENTITIES format@Parsing parameter-case options@Input is:<NL>  " + text +
                 "<NL>Correct format is:<NL>  TMD_ENTITIES = '...'@$PARAMETERS line in parameter-case file",
             350, 3, 6, "PAROPT");
  }
}

// The text of an entity option, or false when its form is wrong.
bool entity_text(const EntityOption& e, std::string_view option, std::string_view& text) {
  const std::size_t n = option.size();  // up to the last non-blank
  if (n < 14 || option[12] != '=' || option[13] != e.open || option[n - 1] != e.close) return false;
  // For example, "TMD_ENTITIES='X'" (16 characters) passes and gives "X", and "CSV_ENTITIES=(A,B)"
  // gives "(A,B)".
  text = e.keep_brackets ? option.substr(13) : option.substr(14, n - 1 > 14 ? n - 15 : 0);
  if (!e.keep_brackets && n == 14) text = {};  // the opening quote is the closing one
  return true;
}

// The keyword forms: the longest prefix of `word` present at the line's
// position, at least `shortest` characters, followed by a blank.
struct KeywordForm {
  std::string_view word;
  // This is the fewest leading characters that select the keyword. ON and OFF need two, since a
  // single 'O' would not tell them apart.
  std::size_t shortest;
  std::string_view keyword;
};

// The forms are tried in this order and the first that fits wins. "CH x" gives CHANGE and "OF x"
// gives OFF, while "CHANGEX x" matches none.
constexpr std::array<KeywordForm, 5> kKeywords{{
    {"GET", 1, "GET"},
    {"CHANGE", 1, "CHANGE"},
    {"SCALE", 1, "SCALE"},
    {"ON", 2, "ON"},
    {"OFF", 2, "OFF"},
}};

// How the options record RECORD (blanks removed) ends where an option goes
// on: "inside quotes", "inside brackets", "with a comma"; empty when it is
// whole.
std::string_view unfinished_record(std::string_view record) {
  std::int32_t depth = 0;
  bool quoted = false;
  for (const char c : record) {
    // Quotes are tracked first, so brackets inside a quoted text do not count; a ')' with no open
    // bracket is ignored.
    if (c == '\'') quoted = !quoted;
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
  }
  if (quoted) return "inside quotes";
  if (depth > 0) return "inside brackets";
  if (!record.empty() && record.back() == ',') return "with a comma";
  return {};
}

}  // namespace

// Reads one line. A failed read, or a line no longer than kCaseLineLength, is returned as it is. A
// longer line is cut to kCaseLineLength after checking that only blanks, tabs and a '#' comment
// outside quotes lie past that length. Otherwise SETERX reports the line, showing up to 40
// characters from beyond the limit.
int kalvir::parameters::read_case_line(std::int32_t unit, std::string& record, std::string_view routine) {
  const int status = kalvir::platform::read_line(unit, record);
  if (status != 0 || record.size() <= kCaseLineLength) return status;
  // The end of what the line says: before its comment, without the blanks
  // and tabs in front of that.
  std::size_t end = record.size();
  bool inquote = false;
  for (std::size_t i = 0; i < record.size(); ++i) {
    // A '#' inside quotes is text, not a comment.
    if (record[i] == '\'') inquote = !inquote;
    if (record[i] == '#' && !inquote) {
      end = i;
      break;
    }
  }
  while (end > 0 && (record[end - 1] == ' ' || record[end - 1] == '\t')) --end;
  if (end > kCaseLineLength) {
    const std::string_view past = std::string_view(record).substr(kCaseLineLength, end - kCaseLineLength);
    constexpr std::size_t kShown = 40;
    const kalvir::FailurePlace place(file_place(unit, record));
    SETERX("Parameter-case line longer than " + std::to_string(kCaseLineLength) +
               " characters@Reading the parameter-case file@" + kalvir::platform::unit_name(unit) + " line " +
               std::to_string(kalvir::platform::lines_read(unit)) + " holds " + std::to_string(end) +
               " characters before its blanks and comment, and past character " +
               std::to_string(kCaseLineLength) + " stands \"" + std::string(past.substr(0, kShown)) +
               (past.size() > kShown ? "..." : "") +
               "\", which a line read up to its " + std::to_string(kCaseLineLength) +
               "th character would lose. Only blanks and a comment may stand past it: shorten the line (its "
               "blanks outside quotes count)@",
           4, 6, routine);
  }
  record.resize(kCaseLineLength);
  return status;
}

// Names the place of a line: the unit's name, the number of lines read so far on that unit, and
// the text without trailing blanks.
std::string kalvir::parameters::file_place(std::int32_t unit, std::string_view text) {
  return kalvir::platform::unit_name(unit) + " line " + std::to_string(kalvir::platform::lines_read(unit)) + ": " +
         std::string(kalvir::trim_right(text));
}

std::string kalvir::parameters::options_place(std::string_view option) {
  return kalvir::platform::unit_name(kalvir::unit::kParameters) + ", $PARAMETERS record: " + std::string(option);
}

// Only CHECK and PARMONLY are reset here; every other output keeps its value unless its option
// appears. Options are taken comma by comma. An unrecognised or malformed option sets IERR and is
// reported, and the rest are still read, so IERR holds the code of the last failure.
void PAROPT(std::string_view LINE, std::int32_t& CHECK, std::int32_t& PARMONLY, std::int32_t& OUTMULT,
            std::int32_t& CSVENT, std::int32_t& CSVMULT, std::int32_t& GFFENT, std::int32_t& TMDENT,
            std::int32_t& OUTFROM, std::span<char> CSVLIST, std::span<char> GFFSTR, std::span<char> TMDSTR,
            std::int32_t& IERR) {
  CHECK = 0;
  PARMONLY = 0;
  const std::string_view line = kalvir::trim_right(LINE);
  if (line == kRecord) return;
  if (!line.starts_with(kRecordWithOptions)) {
    IERR = 8;
    report("$PARAMETERS record: Unrecognised statement@" + std::string(line), 350, 3, 8, "PAROPT");
    return;
  }
  const std::array<std::int32_t*, 3> choice_words{&OUTFROM, &OUTMULT, &CSVMULT};
  const std::array<std::int32_t*, 3> entity_flags{&GFFENT, &CSVENT, &TMDENT};
  const std::array<std::span<char>, 3> entity_texts{GFFSTR, CSVLIST, TMDSTR};

  std::string_view rest = line.substr(kRecordWithOptions.size());
  bool last_failed = false;
  for (bool last = false; !last;) {
    // Only the last option's failure counts for the split-record check after the loop.
    last_failed = false;
    std::int32_t comma = 0;
    // comma is the 1-based position of the separating comma, or 0 when none is left, which makes
    // this option the last.
    SBQNDX(rest, ",", comma);
    last = comma == 0;
    // The option ends before the comma, and rest starts just after it.
    const std::string_view option = kalvir::trim_right(last ? rest : rest.substr(0, static_cast<std::size_t>(comma - 1)));
    if (!last) rest = rest.substr(static_cast<std::size_t>(comma));

    if (option == "PARMONLY") {
      PARMONLY = 1;
      continue;
    }
    if (option == "CHECK") {
      CHECK = 1;
      continue;
    }
    // OUTPUT_FROM is tested before OUTPUT, which it begins with.
    bool known = false;
    for (std::size_t k = 0; k < kChoices.size() && !known; ++k) {
      const ChoiceOption& c = kChoices[k];
      if (!option.starts_with(c.name)) continue;
      known = true;
      const std::string_view value = option.substr(c.name.size());
      if (value == c.value0 || value == c.value1) {
        *choice_words[k] = value == c.value0 ? 0 : 1;
      } else {
        IERR = c.code;
        report(c.message, 350, 3, c.code, "PAROPT");
        last_failed = true;
      }
    }
    for (std::size_t k = 0; k < kEntities.size() && !known; ++k) {
      const EntityOption& e = kEntities[k];
      if (!option.starts_with(e.name)) continue;
      known = true;
      std::string_view text;
      // A well-formed entity option raises its flag and stores its text, blank-padded, in the
      // matching output.
      if (entity_text(e, option, text)) {
        *entity_flags[k] = 1;
        kalvir::assign_padded(entity_texts[k], text);
      } else {
        IERR = e.code;
        entity_failure(e, option);
        last_failed = true;
      }
    }
    if (!known) {
      IERR = 7;
      report("$PARAMETERS record: Unrecognised option@" + std::string(option), 350, 3, 7, "PAROPT");
      last_failed = true;
    }
  }
  // A record that ends where an option goes on (after a comma, inside
  // brackets or quotes) and whose last option failed was split over lines:
  // the line after it is not read as more options but as the first case
  // header. The option names what it lost; this says why.
  if (const std::string_view unfinished = unfinished_record(line);
      last_failed && !unfinished.empty()) {
    IERR = 9;
    report("$PARAMETERS record must be one line@The record ends " + std::string(unfinished) +
               ": a line break ends it, and the line after it is read as the first case header. Write every option "
               "on the $PARAMETERS line (up to 256 characters)@" +
               std::string(line),
           500, 3, 9, "PAROPT");
  }
}

// Returns the next command in the case file, skipping blank lines and lines starting with '#'. A
// line starting with '!' gives KEYWORD NewCase, with the whole line passed to SDBLKH for TEXT. A
// keyword line gives the keyword and the text after its blank, and is echoed to PRINTUNIT. At end
// of file IOSTAT is negative and KEYWORD stays blank. A read error gives IERR 1, and an unknown
// command IERR 2.
void PARRD(std::int32_t PARUNIT, std::int32_t PRINTUNIT, std::span<char> KEYWORD, std::int32_t& IOSTAT,
           std::span<char> TEXT, std::int32_t& LENGTH, std::int32_t& IERR) {
  kalvir::assign_padded(KEYWORD, "");
  std::string record;
  for (;;) {
    IOSTAT = kalvir::parameters::read_case_line(PARUNIT, record, "PARRD");
    if (IOSTAT < 0) return;
    if (IOSTAT > 0) {
      IERR = 1;
      const kalvir::FailurePlace place(kalvir::parameters::file_place(PARUNIT, "(the line after it cannot be read)"));
      report("Error reading from Parameter case file", 150, 3, 1, "PARRD");
      return;
    }
    // Padding to the full line length puts a blank after a keyword that ends the line, so a line
    // of just "ON" is still recognised.
    record.resize(kalvir::parameters::kCaseLineLength, ' ');
    const std::size_t first = record.find_first_not_of(' ');
    if (first == std::string::npos || record[first] == '#') continue;

    bool inquote = false;
    if (record[first] == '!') {
      kalvir::assign_padded(KEYWORD, "NewCase");
      SDBLKH(record, inquote, TEXT, LENGTH);
      return;
    }
    const std::string_view at = std::string_view(record).substr(first);
    for (const KeywordForm& k : kKeywords) {
      std::size_t n = 0;
      while (n < k.word.size() && n < at.size() && at[n] == k.word[n]) ++n;
      if (n < k.shortest || n >= at.size() || at[n] != ' ') continue;
      kalvir::assign_padded(KEYWORD, k.keyword);
      SDBLKH(at.substr(n + 1), inquote, TEXT, LENGTH);
      // The echo uses LENGTH clamped to 0 to TEXT.size(), after the keyword padded to 7
      // characters, e.g. " CHANGE  " followed by the text.
      const std::size_t length = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(LENGTH, 0)), 0, TEXT.size());
      std::string echo(1, ' ');
      echo.append(kalvir::padded(k.keyword, 7)).append(1, ' ').append(TEXT.data(), length);
      kalvir::platform::write_line(PRINTUNIT, echo);
      return;
    }
    IERR = 2;
    const kalvir::FailurePlace place(kalvir::parameters::file_place(PARUNIT, record));
    report("Unrecognised Parameter Case command@" + record, 150, 3, 2, "PARRD");
    return;
  }
}
