/*
 * Reads and stores the values of parameter-case statements. PARZVL, PARRVL and PARIVL read a
 * quoted string, a plain real and a plain integer. PARRGT and PARIGT share one evaluate template,
 * and a kind struct (RealKind or IntegerKind) supplies its stack step, finish, number reader and
 * undefined-marker test. read_real sends a CHANGE's value through the expression reader and a
 * SCALE's through the plain reader. PARSTR then sets or multiplies array elements, and
 * scale_finite refuses products that are not finite. Failures go out through report with severity
 * 3 and the name of the routine that found them.
 */
#include "runtime/parameters/case_values.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/control/status.h"
#include "runtime/modeldata/expressions.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/modeldata/text_utils.h"
#include "runtime/platform/format.h"

namespace kalvir::parameters {

// The text is cut before it reaches SETERX, so a statement echoed into a message cannot make it
// longer than LIMIT; every caller in these files passes 300.
void report(std::string_view text, std::size_t limit, std::int32_t severity, std::int32_t code,
            std::string_view routine) {
  SETERX(text.substr(0, std::min(limit, text.size())), severity, code, routine);
}

std::int32_t leading_path(std::string_view text, std::size_t iend, std::int32_t isub, bool report, std::int32_t& sub,
                          std::string_view& rest) {
  // LSMINT scans from 1-based position POS = 1 and moves POS past the path; REST is cut from POS -
  // 1, clamped to the text. On a non-zero status SUB and REST keep the caller's values.
  std::int32_t pos = 1;
  std::int32_t status = 0;
  std::int32_t found = isub;
  // The scan is limited to min(IEND, size) characters, so PARCNP can stop the path at its opening
  // bracket.
  LSMINT(gar_modeldirectory, 18, FLAGS(flagw::NSUB), report ? 1 : 0, isub, gar_modelnames, text,
         static_cast<std::int32_t>(std::min(iend, text.size())), pos, found, status);
  if (status != 0) return status;
  sub = found;
  rest = text.substr(std::min(static_cast<std::size_t>(std::max(pos - 1, 0)), text.size()));
  return 0;
}

namespace {
// V as G14.7 writes it, without the blanks around it. An exponent of three
// digits takes the letter's place in G14.7 ("0.1000000+309"), so such a
// value is written with an exponent field of three digits and keeps its
// letter ("0.1000000E+309").
std::string message_real(double v) {
  // Strips trailing, then leading blanks; an all-blank text ends empty because npos is clamped to
  // the size.
  const auto trimmed = [](const std::string& t) {
    const std::string_view right = kalvir::trim_right(t);
    return std::string(right.substr(std::min(right.find_first_not_of(' '), right.size())));
  };
  const std::string text = trimmed(kalvir::platform::edit_g(v, 14, 7));
  // After trimming, a mantissa's minus sits at position 0, so a sign found further on with no E
  // can only be the exponent's.
  if (text.find('E') == std::string::npos && text.find_first_of("+-", 1) != std::string::npos)
    return trimmed(kalvir::platform::edit_g(v, 15, 7, 3));
  return text;
}
}  // namespace

// Example: x = 1e300 and factor 1e10 give an infinite product, so x stays 1e300, code 9 is
// reported under ROUTINE and false is returned; a product that underflows to 0 is finite and is
// stored.
bool scale_finite(double& x, double factor, std::string_view routine) {
  const double scaled = x * factor;
  if (std::isfinite(scaled)) {
    x = scaled;
    return true;
  }
  report("Scaled value is not finite@" + message_real(x) + " times " + message_real(factor) +
             " is beyond the range of a real; the value is left as it was",
         300, 3, 9, routine);
  return false;
}

// Only trailing blanks are ignored and the match is case-sensitive, so "CHANGE  " counts as CHANGE
// but "change" scales.
bool is_change(std::string_view keyword) { return kalvir::trim_right(keyword) == "CHANGE"; }

void read_real(std::string_view keyword, std::string_view text, double& value, std::int32_t& ierr) {
  if (is_change(keyword)) {
    PARRGT(text, value, ierr);
  } else {
    PARRVL(text, value, ierr);
  }
}

}  // namespace kalvir::parameters

namespace {

using kalvir::parameters::report;
namespace op = kalvir::expr_op;
namespace st = kalvir::expr_status;

// Longest right-trimmed text PARRVL reads; blanks inside it count toward the 40.
constexpr std::size_t kRealWidth = 40;
// Depth of both evaluator stacks; the number 20 is also written into the stack-full message, so
// the two must change together.
constexpr std::int32_t kStackSize = 20;

bool is_exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// The number of a plain real without blanks: [sign] digits [. digits]
// [letter [sign] digits], at least one mantissa digit; false when it is not.
bool read_real(std::string_view t, double& value) {
  std::string c;
  std::size_t i = 0;
  // At most one leading sign is copied; a second sign fails the final leftover test.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
  std::size_t digits = 0;
  for (; i < t.size() && is_digit(t[i]); ++i, ++digits) c += t[i];
  if (i < t.size() && t[i] == '.') {
    c += t[i++];
    for (; i < t.size() && is_digit(t[i]); ++i, ++digits) c += t[i];
  }
  // Digits are counted over both sides of the point, so ".5" and "5." pass but "." and "+" fail.
  if (digits == 0) return false;
  // Every exponent letter is rewritten as E so strtod also reads D exponents: "1.5d3" becomes
  // "1.5E3", 1500.
  if (i < t.size() && is_exponent_letter(t[i])) {
    c += 'E';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
    std::size_t exp_digits = 0;
    for (; i < t.size() && is_digit(t[i]); ++i, ++exp_digits) c += t[i];
    if (exp_digits == 0) return false;
  }
  // Anything left over, such as a second point or a trailing letter, means the text is not a plain
  // real.
  if (i != t.size()) return false;
  // errno is cleared because strtod only ever sets it; an underflow also sets ERANGE but leaves a
  // finite value, which the return accepts.
  errno = 0;
  value = std::strtod(c.c_str(), nullptr);
  // A number beyond the double range is no number for the model.
  return errno != ERANGE || std::isfinite(value);
}

// The arithmetic of one expression kind: its evaluator step and end, and its
// number reader.
struct RealKind {
  using Value = double;
  // Name under which evaluate reports, so real-expression failures appear as PARRGT.
  static constexpr std::string_view routine = "PARRGT";
  static void step(std::int32_t iop, std::int32_t unary, std::int32_t& paren, std::span<double> v,
                   std::span<std::int32_t> c, std::int32_t& n, std::int32_t& ierr) {
    SDELMD(kStackSize, iop, unary, paren, v, c, n, ierr);
  }
  static void finish(std::int32_t& paren, std::span<double> v, std::span<std::int32_t> c, std::int32_t& n,
                     std::int32_t& ierr) {
    kalvir::finish_real_expression(kStackSize, paren, v, c, n, ierr);
  }
  static void number(std::string_view t, double& value, std::int32_t& ierr) { PARRVL(t, value, ierr); }
  static bool undefined(double v) { return SLUNDF(v); }
  // The shortest text that reads back as V.
  static std::string shown(double v) { return kalvir::platform::shortest_text(v); }
  // A sign directly after an exponent letter belongs to the number.
  static bool sign_in_number(std::string_view text, std::size_t i) {
    // Example: in "1.5E-3*2" the "-" at index 4 follows E and stays in the number; a sign that is
    // the last character is read as an operator.
    return i > 0 && i + 1 < text.size() && is_exponent_letter(text[i - 1]);
  }
};

struct IntegerKind {
  using Value = std::int32_t;
  static constexpr std::string_view routine = "PARIGT";
  static void step(std::int32_t iop, std::int32_t unary, std::int32_t& paren, std::span<std::int32_t> v,
                   std::span<std::int32_t> c, std::int32_t& n, std::int32_t& ierr) {
    SDELMI(kStackSize, iop, unary, paren, v, c, n, ierr);
  }
  static void finish(std::int32_t& paren, std::span<std::int32_t> v, std::span<std::int32_t> c, std::int32_t& n,
                     std::int32_t& ierr) {
    kalvir::finish_integer_expression(kStackSize, paren, v, c, n, ierr);
  }
  static void number(std::string_view t, std::int32_t& value, std::int32_t& ierr) { PARIVL(t, value, ierr); }
  // Integers mark undefined with the value SKUNDF returns, reals through the SLUNDF test.
  static bool undefined(std::int32_t v) { return v == SKUNDF(); }
  static std::string shown(std::int32_t v) { return std::to_string(v); }
  // No sign belongs to an integer, so every + or - is an operator, and a negative integer comes
  // from the evaluator's unary minus.
  static bool sign_in_number(std::string_view, std::size_t) { return false; }
};

// Code 0 marks a character of a number; "**" reaches the evaluator as two kTimes codes in a row.
std::int32_t operator_code(char ch) {
  switch (ch) {
    case '+': return op::kPlus;
    case '-': return op::kMinus;
    case ')': return op::kClose;
    case '*': return op::kTimes;
    case '/': return op::kDivide;
    case '(': return op::kOpen;
    default: return 0;
  }
}

// Reports a failed evaluation and gives the statement's code.
std::int32_t expression_failure(std::string_view routine, std::int32_t status, std::string_view text) {
  const std::string t(text);
  // Only kArithmetic and kStackFull have codes of their own (3 and 4); every other status,
  // unbalanced parentheses included, becomes code 2 with the generic message.
  switch (status) {
    case st::kArithmetic:
      report("Expression cannot be evaluated@The arithmetic fails (division by zero, overflow or no number): " + t,
             300, 3, 3, routine);
      return 3;
    case st::kStackFull:
      report("Expression too long@More than 20 values are pending: " + t, 300, 3, 4, routine);
      return 4;
    default:
      report("Unable to interpret expression@" + t, 300, 3, 2, routine);
      return 2;
  }
}

// Tokens are read left to right. A run of non-operator characters is one number for the kind's
// reader, and each operator goes to the kind's step with both stacks. finish collapses what is
// still pending, leaving the result in values[0].
template <class Kind>
void evaluate(std::string_view TEXT, typename Kind::Value& VALUE, std::int32_t& IERR) {
  using Value = typename Kind::Value;
  IERR = 0;
  std::string text;
  // Blanks and tabs are dropped anywhere, so "1 2" reads as the number 12.
  for (char ch : TEXT)
    if (ch != ' ' && ch != '\t') text += ch;
  // An empty or all-blank text is refused with code 2 through the default branch.
  if (text.empty()) {
    IERR = expression_failure(Kind::routine, st::kBadOperator, text);
    return;
  }
  std::array<Value, kStackSize> values{};
  std::array<std::int32_t, kStackSize> codes{};
  std::int32_t n = 0;
  std::int32_t paren = 0;
  std::int32_t status = 0;
  bool after_operand = false;
  std::int32_t last_operator = 0;
  // Open parentheses: a ")" with none open, or one left open at the end,
  // leaves the grouping to guesswork, so both are refused.
  std::int32_t depth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::int32_t code = operator_code(text[i]);
    if (code == 0) {
      std::size_t end = i;
      while (end < text.size() && (operator_code(text[end]) == 0 || Kind::sign_in_number(text, end))) ++end;
      Value v{};
      Kind::number(std::string_view(text).substr(i, end - i), v, IERR);
      // A bad number returns at once with the reader's own code; the reader has already reported
      // it.
      if (IERR != 0) return;
      if (after_operand) {  // a number right after ")"
        IERR = expression_failure(Kind::routine, st::kOpenAfterOperand, text);
        return;
      }
      // A 21st pending value is refused before it is pushed, with code 4.
      if (n >= kStackSize) {
        IERR = expression_failure(Kind::routine, st::kStackFull, text);
        return;
      }
      values[static_cast<std::size_t>(n)] = v;
      ++n;
      after_operand = true;
      last_operator = 0;
      i = end;
      continue;
    }
    if (code == op::kClose) {
      // A ")" must close a group and follow its operand: "()" and "2*)" have
      // an empty operand, which the stacks would silently pass over.
      const bool empty_operand = !after_operand && last_operator != op::kClose;
      if (depth == 0 || empty_operand) {
        IERR = expression_failure(Kind::routine, st::kUnbalanced, text);
        return;
      }
      --depth;
    } else if (code == op::kOpen) {
      ++depth;
    }
    // For "2*-3" the "-" is passed with unary 1, for "2-3" with 0; a ")" is always passed with 0.
    Kind::step(code, code == op::kClose || after_operand ? 0 : 1, paren, values, codes, n, status);
    if (status != 0) {
      IERR = expression_failure(Kind::routine, status, text);
      return;
    }
    // After ")" an operand is complete, but the evaluator is told of the next
    // operator as after any other operator.
    after_operand = false;
    last_operator = code;
    ++i;
  }
  // This is checked before the depth test, so "(2+" fails as ending with an operator (code 1)
  // rather than as unbalanced.
  if (last_operator != 0 && last_operator != op::kClose) {
    IERR = 1;
    report("Illegal expression - ends with an operator", 300, 3, 1, Kind::routine);
    return;
  }
  if (depth != 0) {
    IERR = expression_failure(Kind::routine, st::kUnbalanced, text);
    return;
  }
  Kind::finish(paren, values, codes, n, status);
  if (status != 0) {
    IERR = expression_failure(Kind::routine, status, text);
    return;
  }
  // A division by zero or an overflow gives an infinity: no value a model
  // can use, so the statement is refused as a failed arithmetic is.
  if constexpr (std::is_floating_point_v<Value>) {
    if (!std::isfinite(values[0])) {
      IERR = 3;
      report("Expression cannot be evaluated@Its value is not finite (a division by zero or an overflow): " + text,
             300, 3, 3, Kind::routine);
      return;
    }
  }
  // The undefined-value marker stored as a value would make the entity read
  // as undefined from then on (U in a CSV file), which no statement means.
  if (Kind::undefined(values[0])) {
    IERR = 5;
    report("Value is the undefined-value marker@" + text + " gives " + Kind::shown(values[0]) +
               ", which marks a value as undefined: the entity would read as undefined (U in a CSV file)",
           300, 3, 5, Kind::routine);
    return;
  }
  // VALUE is written only here, so every failure leaves the caller's value untouched.
  VALUE = values[0];
}

}  // namespace

// Nothing inside the quotes is processed: "'it''s'" yields it''s, and "''" yields an all-blank
// VALUE.
void PARZVL(std::string_view TEXT, std::span<char> VALUE, std::int32_t& IERR) {
  IERR = 0;
  const std::string_view text = kalvir::trim_right(TEXT);
  const std::size_t n = text.size();
  if (n < 2 || text.front() != '\'' || text.back() != '\'') {
    IERR = 1;
    report("String is not delimited with single quotes@>>" + std::string(text) + "<<", 300, 3, 1, "PARZVL");
    return;
  }
  kalvir::assign_padded(VALUE, text.substr(1, n - 2));
}

void PARRVL(std::string_view TEXT, double& VALUE, std::int32_t& IERR) {
  IERR = 0;
  const std::string_view text = kalvir::trim_right(TEXT);
  // Checks run in the order length, comma, content, so a 41-character text fails as too long even
  // when it holds a comma.
  if (text.size() > kRealWidth) {
    IERR = 1;
    report("Assigned value can be no longer than 40 characters", 300, 3, 1, "PARRVL");
    return;
  }
  if (text.find(',') != std::string_view::npos) {
    IERR = 2;
    report("Assigned value is not recognised as a real@" + std::string(text), 300, 3, 2, "PARRVL");
    return;
  }
  // Inner blanks are dropped only after the length check, so "1.5 E 3" reads as 1500 but its
  // blanks still count toward the 40.
  std::string compact;
  for (char ch : text)
    if (ch != ' ') compact += ch;
  // An all-blank text gives 0.0 with IERR 0, unlike PARIVL, which refuses an empty text.
  if (compact.empty()) {
    VALUE = 0.0;
    return;
  }
  if (!read_real(compact, VALUE)) {
    IERR = 3;
    report("Assigned value is not recognised as a real@" + std::string(text), 300, 3, 3, "PARRVL");
  }
}

void PARIVL(std::string_view TEXT, std::int32_t& VALUE, std::int32_t& IERR) {
  IERR = 0;
  const std::string_view text = kalvir::trim_right(TEXT);
  std::int32_t ok = 0;
  IINTC2(text, static_cast<std::int32_t>(text.size()), ok, VALUE);
  // IINTC2 signals success with OK = 1; any other value is code 1.
  if (ok != 1) {
    IERR = 1;
    report("Assigned value is not recognised as an integer@" + std::string(text), 300, 3, 1, "PARIVL");
  }
}

void PARRGT(std::string_view TEXT, double& VALUE, std::int32_t& IERR) { evaluate<RealKind>(TEXT, VALUE, IERR); }

void PARIGT(std::string_view TEXT, std::int32_t& VALUE, std::int32_t& IERR) {
  evaluate<IntegerKind>(TEXT, VALUE, IERR);
}

// Only the first N entries are used, never more than LIST holds, and a position outside 1..size of
// ARRAY is skipped without a message. IERR keeps the code of the last failing element, so a 2 from
// one element can be replaced by a 9 from a later one.
void PARSTR(std::span<const std::int32_t> LIST, std::int32_t N, std::string_view KEYWORD, double VALUE,
            std::span<double> ARRAY, std::int32_t& IERR) {
  IERR = 0;
  const bool change = kalvir::parameters::is_change(KEYWORD);
  constexpr std::string_view kUndefined =
      "Entity undefined - possibly defined with Mortran@Value may be overwritten by Mortran expression during "
      "solution.";
  for (std::int32_t k = 0; k < N && k < static_cast<std::int32_t>(LIST.size()); ++k) {
    const std::int32_t i = LIST[static_cast<std::size_t>(k)];
    if (i < 1 || i > static_cast<std::int32_t>(ARRAY.size())) continue;
    double& x = ARRAY[static_cast<std::size_t>(i - 1)];
    // A CHANGE also reports the undefined element (code 1) but leaves IERR alone, so the overwrite
    // still counts as a success.
    if (SLUNDF(x)) {
      report(kUndefined, 300, 3, change ? 1 : 2, "PARSTR");
      if (!change) {
        IERR = 2;
        continue;
      }
    }
    if (change) {
      x = VALUE;
    } else if (!kalvir::parameters::scale_finite(x, VALUE, "PARSTR")) {
      IERR = 9;
    }
  }
}
