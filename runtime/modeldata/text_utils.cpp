/*
 * Implements the fixed-field text routines: trailing length, integers to text and back, blank
 * removal that follows quoted sections, tokens, searches that skip quoted or bracketed sections,
 * upper case, and the clock stamps. Positions are 1-based throughout. The helpers find_in and
 * find_char turn these positions into string_view offsets and return 0 for "not found", and SQNDEX
 * and SBQNDX chain them window by window. Output spans are filled through kalvir::assign_padded,
 * so a result is cut to its field or blank-padded. The scanning loops tick a kalvir::LoopGuard
 * named after their routine.
 */
#include "runtime/modeldata/text_utils.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "runtime/control/run_end.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/fixed_string.h"

namespace {

constexpr bool is_blank_or_tab(char c) noexcept { return c == ' ' || c == '\t'; }

// 1-based position of the first PATTERN wholly inside TEXT(from..to), or 0.
std::int32_t find_in(std::string_view text, std::string_view pattern, std::size_t from,
                     std::size_t to) {
  // The window must be non-empty and lie inside TEXT, or the answer is 0. For example, from=3 and
  // to=5 on "abcdefg" searches "cde".
  if (from < 1 || from > to || to > text.size()) return 0;
  const std::size_t at = text.substr(from - 1, to - from + 1).find(pattern);
  // An offset within the window plus FROM gives the 1-based position in TEXT. For "d" in the
  // window "cde", the offset is 1, so the result is 3 + 1 = 4.
  return at == std::string_view::npos ? 0 : static_cast<std::int32_t>(from + at);
}

// 1-based position of the first C in TEXT at or after FROM, or 0.
std::size_t find_char(std::string_view text, char c, std::size_t from) {
  if (from < 1 || from > text.size()) return 0;
  // FROM - 1 converts to a 0-based index, and at + 1 converts back, so 0 stays free to mean
  // "none".
  const std::size_t at = text.find(c, from - 1);
  return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace

void SLNLEN(std::string_view TEXT, std::int32_t& LENGTH) {
  kalvir::LoopGuard guard("SLNLEN");
  std::size_t n = TEXT.size();
  // Only blanks count as trailing; a trailing tab is kept. "ab  " gives 2, and an all-blank or
  // empty text gives 0.
  while (n > 0 && TEXT[n - 1] == ' ') {
    guard.tick();
    --n;
  }
  LENGTH = static_cast<std::int32_t>(n);
}

// Function form of SLNLEN, for callers that want the length as a value.
std::int32_t STRLNA(std::string_view TEXT) {
  std::int32_t length = 0;
  SLNLEN(TEXT, length);
  return length;
}

std::string IToC(std::int32_t I) { return std::to_string(I); }

void ILCHAR(std::span<char> TEXT, std::int32_t I, std::int32_t& LENGTH) {
  const std::string digits = std::to_string(I);
  // When the digits do not fit, the whole field is blanked and LENGTH is 0. For example, I=-123
  // needs 4 characters, so a 3-character field comes back blank.
  if (digits.size() > TEXT.size()) {
    kalvir::assign_padded(TEXT, "");
    LENGTH = 0;
    return;
  }
  kalvir::assign_padded(TEXT, digits);
  LENGTH = static_cast<std::int32_t>(digits.size());
}

void SCHNUM(std::span<char> TEXT, std::int32_t I, std::int32_t& LENGTH, std::int32_t& IERR) {
  const std::string digits = I < 0 ? std::string("0") : std::to_string(I);
  IERR = I < 0 ? 1 : 0;
  kalvir::assign_padded(TEXT, digits);
  LENGTH = static_cast<std::int32_t>(std::min(digits.size(), TEXT.size()));
}

std::int32_t LENDGT(std::int32_t I) {
  // In 64 bits, so that the magnitude of the most negative value exists.
  std::int64_t magnitude = I < 0 ? -static_cast<std::int64_t>(I) : I;
  std::int32_t digits = 1;
  // Counts divisions until one digit remains. 0 gives 1, and -2147483648 has magnitude 2147483648,
  // which gives 10.
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  return digits;
}

void CCHAR(std::span<char> RESULT, std::string_view SOURCE, std::int32_t N) {
  kalvir::LoopGuard guard("CCHAR");
  kalvir::assign_padded(RESULT, "");
  // A negative N counts as 0, and no more than the field can hold is copied.
  const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(std::max(N, 0)), RESULT.size());
  std::size_t n = 0;
  // Copying stops once `wanted` non-blank characters are taken. SOURCE "a b#c" with N=4 copies
  // "ab#c", and the '#' at index 2 then blanks the field from there, leaving "ab".
  for (std::size_t i = 0; i < SOURCE.size() && n < wanted; ++i) {
    guard.tick();
    if (!is_blank_or_tab(SOURCE[i])) RESULT[n++] = SOURCE[i];
  }
  // A "#" after the first character starts a comment; one in first place is data.
  const std::string_view copied(RESULT.data(), n);
  // Only the copied characters are searched; the rest of RESULT is already blank.
  const std::size_t hash = copied.find('#');
  if (hash != std::string_view::npos && hash >= 1) {
    std::fill(RESULT.begin() + static_cast<std::ptrdiff_t>(hash), RESULT.end(), ' ');
  }
}

namespace {
// OK := the first N characters are digits; VALUE := their value, or OK := 0
// when the value does not fit in 32 bits.
void digits_value(std::string_view text, std::int32_t n, std::string_view routine,
                  std::int32_t& ok, std::int32_t& value) {
  // Both outputs are zeroed first, so every early return reports failure with value 0.
  ok = 0;
  value = 0;
  if (n < 1 || static_cast<std::size_t>(n) > text.size()) return;
  kalvir::LoopGuard guard(routine);
  std::int64_t v = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    guard.tick();
    const char c = text[static_cast<std::size_t>(i)];
    if (!is_digit(c)) return;
    v = v * 10 + (c - '0');
    // The value is checked after each digit in 64 bits, so it never wraps. "2147483647" passes,
    // while "2147483648" fails at its tenth digit.
    if (v > std::numeric_limits<std::int32_t>::max()) return;
  }
  ok = 1;
  value = static_cast<std::int32_t>(v);
}
}  // namespace

void IINTCH(std::string_view TEXT, std::int32_t N, std::int32_t& IOK) {
  IOK = 0;
  // An N outside 1..size gives IOK 0 without scanning any character.
  if (N < 1 || static_cast<std::size_t>(N) > TEXT.size()) return;
  kalvir::LoopGuard guard("IINTCH");
  for (std::int32_t i = 0; i < N; ++i) {
    guard.tick();
    if (!is_digit(TEXT[static_cast<std::size_t>(i)])) return;
  }
  IOK = 1;
}

void IINTC2(std::string_view TEXT, std::int32_t N, std::int32_t& IOK, std::int32_t& IVAL) {
  digits_value(TEXT, N, "IINTC2", IOK, IVAL);
}

void LSRDIN(std::string_view TEXT, std::int32_t LAST, std::int32_t& IPOS, std::int32_t& IVAL,
            std::int32_t& IERR) {
  const auto len = static_cast<std::int64_t>(TEXT.size());
  // IPOS must point at a digit inside TEXT. On this error IPOS is left as it was.
  if (IPOS < 1 || IPOS > len || !is_digit(TEXT[static_cast<std::size_t>(IPOS - 1)])) {
    IERR = 1;
    IVAL = 0;
    return;
  }
  kalvir::LoopGuard guard("LSRDIN");
  // LAST is capped at the text length. For "ab123c" with IPOS=3 and LAST=10, the loop reads 123
  // and IPOS becomes 6. If LAST < IPOS, no digit is read: IERR is 0, IVAL is 0 and IPOS is
  // unchanged.
  const std::int64_t last = std::min<std::int64_t>(LAST, len);
  std::int64_t pos = IPOS;
  std::int64_t v = 0;
  while (pos <= last && is_digit(TEXT[static_cast<std::size_t>(pos - 1)])) {
    guard.tick();
    v = v * 10 + (TEXT[static_cast<std::size_t>(pos - 1)] - '0');
    // An overflowing value also leaves IPOS unchanged.
    if (v > std::numeric_limits<std::int32_t>::max()) {
      IERR = 1;
      IVAL = 0;
      return;
    }
    ++pos;
  }
  IERR = 0;
  IVAL = static_cast<std::int32_t>(v);
  IPOS = static_cast<std::int32_t>(pos);
}

void GetToken(std::string_view TEXT, std::string_view DELIMS, std::int32_t& IPOS,
              std::span<char> TOKEN, std::int32_t& TOKLEN) {
  const auto len = static_cast<std::int64_t>(TEXT.size());
  // IPOS is clamped to 0..len, and the token starts at character start+1.
  const std::int64_t start = std::clamp<std::int64_t>(IPOS, 0, len);
  std::int64_t c = start + 1;
  while (c <= len && DELIMS.find(TEXT[static_cast<std::size_t>(c - 1)]) == std::string_view::npos) ++c;
  const std::int64_t n = std::max<std::int64_t>(c - start - 1, 0);
  kalvir::assign_padded(TOKEN, TEXT.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(n)));
  TOKLEN = static_cast<std::int32_t>(n);
  IPOS = static_cast<std::int32_t>(c);
}

std::string LTrim(std::string_view TEXT) {
  std::size_t first = 0;
  while (first < TEXT.size() && is_blank_or_tab(TEXT[first])) ++first;
  return kalvir::padded(TEXT.substr(first), TEXT.size());
}

void Sdblkx(std::string_view SOURCE, bool& INQUOTE, std::span<char> RESULT, std::int32_t& LENGTH) {
  kalvir::assign_padded(RESULT, "");
  // Only the text up to the length kalvir::trimmed_length gives is scanned. Trailing blanks are
  // handled after the loop.
  const std::size_t last = kalvir::trimmed_length(SOURCE);
  std::size_t n = 0;
  for (std::size_t i = 0; i < last; ++i) {
    const char c = SOURCE[i];
    const bool quote = c == '\'';
    // A quote character is always copied and then toggles INQUOTE, so both the opening and the
    // closing quote are kept. For example, "a 'b c' d" becomes "a'b c'd".
    if (quote || INQUOTE || !is_blank_or_tab(c)) {
      // The overflow check comes before the write, so RESULT is never written past its end.
      if (n >= RESULT.size()) internal_stop("Sdblkx 1");
      RESULT[n++] = c;
    }
    // INQUOTE is a reference, so a quote left open here is still open when the next line is
    // processed.
    if (quote) INQUOTE = !INQUOTE;
  }
  // An open quoted section keeps the line's trailing blanks, which the
  // blank-filled result already holds.
  if (INQUOTE) {
    // For SOURCE "'ab   " (6 characters, trimmed length 3), 3 characters are copied and the 3
    // trailing blanks are added, giving LENGTH 6.
    n += SOURCE.size() - last;
    if (n > RESULT.size()) internal_stop("Sdblkx 2");
  }
  LENGTH = static_cast<std::int32_t>(n);
}

// Same as Sdblkx; the length is discarded.
void Sdblnk(std::string_view SOURCE, bool& INQUOTE, std::span<char> RESULT) {
  std::int32_t length = 0;
  Sdblkx(SOURCE, INQUOTE, RESULT, length);
}

void SDBLKH(std::string_view SOURCE, bool& INQUOTE, std::span<char> RESULT, std::int32_t& LENGTH) {
  kalvir::assign_padded(RESULT, "");
  LENGTH = 0;
  std::size_t n = 0;
  for (const char c : SOURCE) {
    const bool quote = c == '\'';
    // The '#' test comes before the quote handling, so a '#' inside quotes is copied as data. When
    // it triggers, LENGTH is the count copied so far.
    if (!INQUOTE && c == '#') {
      LENGTH = static_cast<std::int32_t>(n);
      return;
    }
    if (quote || INQUOTE || !is_blank_or_tab(c)) {
      if (n >= RESULT.size()) internal_stop("SDBLKH 1");
      RESULT[n++] = c;
    }
    if (quote) INQUOTE = !INQUOTE;
  }
  if (INQUOTE) {
    // Unlike Sdblkx, LENGTH becomes the full SOURCE length, not the copied count. For example, "x
    // 'a b" (6 characters) copies "x'a b" (5) but returns 6.
    n = SOURCE.size();
    if (n > RESULT.size()) internal_stop("SDBLKH 2");
  }
  LENGTH = static_cast<std::int32_t>(n);
}

// Searches the text before each quote, then jumps past the closing quote. For "'x=1' x=2" with
// PATTERN "x=", the window 1..1 fails, the closing quote is at 5, the search resumes at 6, and
// IPOS becomes 7.
void SQNDEX(std::string_view TEXT, std::string_view PATTERN, std::int32_t& IPOS) {
  kalvir::LoopGuard guard("SQNDEX");
  const std::size_t len = TEXT.size();
  std::size_t start = 1;
  IPOS = 0;
  while (start <= len) {
    guard.tick();
    const std::size_t quote = find_char(TEXT, '\'', start);
    // The window ends at the quote itself, so a match must lie wholly before or on it.
    const std::size_t window_end = quote == 0 ? len : quote;
    if (const std::int32_t at = find_in(TEXT, PATTERN, start, window_end); at != 0) {
      IPOS = at;
      return;
    }
    // No quote means the whole remainder has been searched. A quote among the last two characters
    // leaves nothing worth skipping to.
    if (quote == 0 || quote + 2 > len) return;
    const std::size_t closing = find_char(TEXT, '\'', quote + 1);
    // An unclosed quote hides the rest of the text, and a closing quote at the last character
    // leaves nothing after it; both give IPOS 0.
    if (closing == 0 || closing >= len) return;
    start = closing + 1;
  }
}

void SBQNDX(std::string_view TEXT, std::string_view PATTERN, std::int32_t& IPOS) {
  kalvir::LoopGuard guard("SBQNDX");
  // Only the text up to its trimmed length is searched.
  const std::size_t last = kalvir::trimmed_length(TEXT);
  std::size_t start = 1;
  IPOS = 0;
  while (start <= last) {
    guard.tick();
    const std::size_t paren = find_char(TEXT.substr(0, last), '(', start);
    const std::size_t quote = find_char(TEXT.substr(0, last), '\'', start);
    std::size_t opener = 0;
    // The opener is whichever of '(' and quote comes first. When neither appears, opener stays 0.
    if (paren != 0 && (quote == 0 || paren < quote)) opener = paren;
    if (quote != 0 && (paren == 0 || quote < paren)) opener = quote;
    if (opener == 0) {
      // With no opener left, the search covers the whole remainder up to `last`.
      IPOS = find_in(TEXT, PATTERN, start, last);
      return;
    }
    if (const std::int32_t at = find_in(TEXT, PATTERN, start, opener); at != 0) {
      IPOS = at;
      return;
    }
    if (opener >= last) return;
    std::size_t closing = 0;
    // Parentheses nest by depth counting, and quotes inside them are not followed. For "f(a,b),c"
    // with PATTERN ",", the paren at 2 closes at 6, the search resumes at 7, and IPOS becomes 7.
    if (TEXT[opener - 1] == '(') {
      int depth = 1;
      for (std::size_t i = opener + 1; i <= last; ++i) {
        if (TEXT[i - 1] == '(') ++depth;
        if (TEXT[i - 1] == ')' && --depth == 0) {
          closing = i;
          break;
        }
      }
    } else {
      closing = find_char(TEXT.substr(0, last), '\'', opener + 1);
    }
    // If no closer is found, or the closer stands at last-1 or later, the search ends with IPOS 0.
    if (closing == 0 || closing + 1 >= last) return;
    start = closing + 1;
  }
}

std::string SLTOU(std::string_view TEXT) {
  kalvir::LoopGuard guard("SLTOU");
  // The text is fixed at 30 characters: longer text is cut and shorter text is blank-padded before
  // conversion.
  std::string out = kalvir::padded(TEXT, 30);
  for (char& c : out) {
    guard.tick();
    // Only ASCII a-z change; every other byte is left as it is.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ZDAYTM() {
  const kalvir::platform::ClockReading now = kalvir::platform::clock_now();
  std::array<char, 32> buf{};
  // Each field is zero-padded to two digits, giving exactly 8 characters.
  std::snprintf(buf.data(), buf.size(), "%02d:%02d:%02d", now.hour, now.minute, now.second);
  return kalvir::padded(buf.data(), 8);
}

std::string ZDAYDT() {
  static constexpr std::array<std::string_view, 12> kMonths{
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  const kalvir::platform::ClockReading now = kalvir::platform::clock_now();
  // The month is clamped to 1..12, so a bad reading still indexes kMonths.
  const std::string_view month = kMonths[static_cast<std::size_t>(std::clamp(now.month, 1, 12) - 1)];
  std::array<char, 48> buf{};
  // %-9.*s left-justifies the month in 9 characters. "May" is followed by blanks to fill 9, then a
  // blank and the 4-digit year.
  std::snprintf(buf.data(), buf.size(), "%02d %-9.*s %04d", now.day, static_cast<int>(month.size()),
                month.data(), now.year);
  return kalvir::padded(buf.data(), 17);
}
