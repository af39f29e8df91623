// The global arrays as a model program's blocks reach them: every name of
// KALVIR_GAR_TABLE is a checked view there, an index inside the array reads
// and writes the array itself, and one outside it ends the run with status 1
// naming the array, the index and the extent. (A real model program's block
// is run on one in tests/e2e/failure_status_test.cpp.)
#include "runtime/program/model_program.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/platform/process.h"
#include "tests/support/message_frames.h"
#include "tests/support/test_support.h"

namespace block_arrays_test {

// None of the 108 arrays is left for a block to reach unchecked.
#define KALVIR_X(name, type, ...) \
  static_assert(kalvir::gar::is_checked_v<decltype(name)>, #name " is reached unchecked by the blocks");
KALVIR_GAR_TABLE(KALVIR_X)
#undef KALVIR_X

struct Ran {
  int status = -1;
  std::vector<kalvir::test::Message> messages;
};

Ran run(const std::function<void()>& body) {
  Ran r;
  r.messages = kalvir::test::capture_messages([&] { r.status = kalvir::platform::run_program(body); });
  return r;
}

TEST(BlockArrays, AnIndexInsideTheArrayReachesTheArrayItself) {
  kalvir::Array1<double> a(3);
  kalvir::Array2<std::int32_t> m(2, 3);
  kalvir::CharArray<4> c(2);
  const Ran r = run([&] {
    kalvir::gar::Checked{a, "a"}(3) = 2.5;
    kalvir::gar::Checked{m, "m"}(2, 3) = 7;
    kalvir::gar::Checked{c, "c"}.set(2, "AB");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(a(3), 2.5);
  EXPECT_EQ(m(2, 3), 7);
  EXPECT_EQ(c(2), "AB  ");
  // Size, span and the array itself pass through.
  const kalvir::gar::Checked view{a, "a"};
  EXPECT_EQ(view.size(), 3);
  EXPECT_EQ(view.span().data(), a.data());
  kalvir::Array1<double>& same = view;
  EXPECT_EQ(&same, &a);
}

struct Outside {
  const char* what;
  std::function<void()> access;
  std::string text;
};

void PrintTo(const Outside& o, std::ostream* os) { *os << o.what; }

class BlockArraysOutside : public ::testing::TestWithParam<Outside> {};

TEST_P(BlockArraysOutside, EndsTheRunNamingTheArrayAndTheIndex) {
  const Ran r = run(GetParam().access);
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(r.messages.size(), 1U);
  EXPECT_EQ(r.messages[0].severity, "FATAL ERROR");
  EXPECT_EQ(r.messages[0].routine, "model block");
  EXPECT_NE(r.messages[0].text.find(GetParam().text), std::string::npos) << r.messages[0].text;
}

kalvir::Array1<double> links(3);
kalvir::Array2<std::int32_t> directory(18, 2);
kalvir::CharArray<24> labels(2);
kalvir::Array1<double> none(0);

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockArraysOutside,
    ::testing::Values(
        Outside{"link 0", [] { kalvir::gar::Checked{links, "gar_massflowlinkpressuresources"}(0) = 1.0; },
                "Index 0 of gar_massflowlinkpressuresources is out of range: the array has elements 1 to 3"},
        Outside{"link 7 of 3", [] { kalvir::gar::Checked{links, "gar_massflowlinkpressuresources"}(7) = 1.0; },
                "Index 7 of gar_massflowlinkpressuresources is out of range: the array has elements 1 to 3"},
        Outside{"an empty array", [] { static_cast<void>(kalvir::gar::Checked{none, "gar_vfacconds"}(1)); },
                "Index 1 of gar_vfacconds is out of range: the array has no elements"},
        Outside{"a column past the end",
                [] { static_cast<void>(kalvir::gar::Checked{directory, "gar_modeldirectory"}(3, 3)); },
                "Index (3, 3) of gar_modeldirectory is out of range: the array has rows 1 to 18 and columns 1 to 2"},
        Outside{"a row before the start",
                [] { static_cast<void>(kalvir::gar::Checked{directory, "gar_modeldirectory"}(0, 1)); },
                "Index (0, 1) of gar_modeldirectory is out of range"},
        Outside{"a label row", [] { kalvir::gar::Checked{labels, "gar_thermalnodelabels"}.set(3, "X"); },
                "Index 3 of gar_thermalnodelabels is out of range: the array has elements 1 to 2"}),
    kalvir::test::CaseName{});

}  // namespace block_arrays_test
