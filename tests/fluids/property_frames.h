// Test helpers for the fluid-property functions: run a call as a whole
// program (so that a fatal message ends it with its exit status) while the
// print unit is captured, and read back the messages it printed.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/messages.h"
#include "runtime/fluids/interface/property_messages.h"
#include "runtime/platform/process.h"
#include "runtime/platform/units.h"
#include "tests/support/message_frames.h"
#include "tests/support/test_support.h"

namespace kalvir::test {

struct Outcome {
  int status = 0;
  double value = 0.0;
  std::vector<Message> frames;
};

// Runs f as a program of its own, with the print unit captured; the warnings
// meant once per run are heard again.
inline Outcome run_captured(const std::function<double()>& f) {
  fluids::forget_reported_once();
  Outcome o;
  Unit6Capture out;
  o.status = platform::run_program([&] { o.value = f(); });
  o.frames = printed_messages(out.finish());
  return o;
}

// The frame of a property test: messages printed whole, pressures absolute
// (PABS 0) and temperatures offset by TABS (0: kelvin).
class PropertyTest : public ::testing::Test {
 protected:
  explicit PropertyTest(double tabs) : tabs_(tabs) {}
  void SetUp() override {
    messages_reset_for_tests();
    GLOI.MLEVEL = 0;
    GLOI.MSHORT = 0;
    GLOI.TRACE = 0;
    GLOR.TABS = tabs_;
    GLOR.PABS = 0.0;
  }
  void TearDown() override { platform::close_all_units(); }

 private:
  double tabs_;
};

// A run that ended well and printed no warning but those of the ranges
// where the tables are known to be off (routine XRANGE): its states lay
// inside the tables.
inline void expect_inside_the_tables(const Outcome& run, std::string_view what = "") {
  EXPECT_EQ(run.status, 0) << what;
  for (const auto& m : run.frames)
    if (m.routine != "XRANGE") ADD_FAILURE() << what << " " << m.routine << " " << m.code << " " << m.text;
}

// Same double, bit for bit; any two values that are not numbers count as the same.
inline bool same_value(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace kalvir::test
