/*
 * Turns the framed messages printed on the print unit back into severity, text, routine and code
 * for tests. A frame opens on a line that starts with "@@@@  ". Its text lines carry the text
 * after a 27-column margin, and its reference line closes it.
 */
#include "tests/support/message_frames.h"

#include <regex>
#include <sstream>
#include <string_view>

#include "runtime/control/control_constants.h"
#include "runtime/control/counted_warnings.h"
#include "runtime/control/messages.h"
#include "tests/support/test_support.h"

namespace kalvir::test {
namespace {

// The columns that come before the text on a frame's text lines.
constexpr std::size_t kLabelWidth = 27;
constexpr std::string_view kReference = "@     Reference..........: (";

void trim_trailing_blanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

}  // namespace

void reset_messages() {
  messages_reset_for_tests();
  GLOI.MLEVEL = 0;
  GLOI.MSHORT = 0;
  GLOI.TRACE = 0;
}

std::vector<double> message_figures(const std::string& text) {
  // A figure needs digits on both sides of the point, and an exponent counts only with an
  // upper-case E and a sign. For example, "1.8803E-01" gives 0.18803, while "12" and "5." give
  // nothing.
  static const std::regex kFigure(R"([-+]?[0-9]+\.[0-9]+(E[-+][0-9]+)?)");
  std::vector<double> figures;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kFigure); it != std::sregex_iterator(); ++it)
    figures.push_back(std::stod(it->str()));
  return figures;
}

std::string printed(std::string text) {
  for (std::size_t at; (at = text.find("<NL>")) != std::string::npos;) text.erase(at, 4);
  std::erase(text, '@');
  trim_trailing_blanks(text);
  return text;
}

std::vector<Message> printed_messages(const std::string& output) {
  std::istringstream in(output);
  std::vector<Message> out;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    // Lines outside a frame, and text lines shorter than the margin, add nothing. Text lines are
    // joined with no blank between them. The routine is everything before the last comma of the
    // reference, and the code is what follows that comma.
    if (line.starts_with("@@@@  ")) {
      out.push_back({});
      out.back().severity = line.substr(6);
      trim_trailing_blanks(out.back().severity);
      inside = true;
    } else if (inside && line.starts_with(kReference)) {
      const std::string ref = line.substr(kReference.size());
      const std::size_t comma = ref.rfind(',');
      out.back().routine = ref.substr(0, comma);
      out.back().code = std::stoi(ref.substr(comma + 1));
      inside = false;
    } else if (inside && line.size() >= kLabelWidth) {
      out.back().text += line.substr(kLabelWidth);
    }
  }
  for (Message& m : out) trim_trailing_blanks(m.text);
  return out;
}

std::vector<Message> capture_messages(const std::function<void()>& body) {
  forget_counted_warnings();
  Unit6Capture capture;
  body();
  return printed_messages(capture.finish());
}

}  // namespace kalvir::test
