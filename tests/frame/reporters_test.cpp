// Every library carries its own copy of the eight fatal reporters. Each one, whatever argument
// it is given, cleans up, prints its number and text in the run-time's format on standard error
// and aborts.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include <unistd.h>

#include "common/death.hpp"
#include "common/hidden.hpp"
#include "common/yla.hpp"

namespace reporters_test_unit {

namespace {

using reporter_fn = void (*)(yla::word_t);

struct reporter_case {
  const char* name;
  int number;
  const char* text;  // null: the system's text for error 12
};

const reporter_case kReporters[] = {
    {"__f_unassociated_array", 1191, "array argument is not associated or not allocated"},
    {"__f_illegal_dimension", 1192, "DIM argument is out of range"},
    {"__f_small_source_size", 1193, "source array is too small for the result"},
    {"__f_zero_array_size", 1194, "array has zero size"},
    {"__f_negative_elements_in_shape", 1195, "SHAPE argument has a negative element"},
    {"__f_illegal_kind", 1196, "KIND argument is not valid"},
    {"__f_nonconformable_array", 1197, "array arguments are not conformable"},
    {"__f_out_of_space", 12, nullptr},
};

class Reporters : public ::testing::TestWithParam<reporter_case> {};

TEST_P(Reporters, PrintNumberAndTextThenAbort) {
  const reporter_case& c = GetParam();
  auto fn = hidden::function<reporter_fn>(YLA_LIB_PATH, c.name);
  ASSERT_NE(fn, nullptr) << c.name << " missing from " << YLA_LIB_PATH;
  const std::string expected =
      death::message(c.number) + (c.text ? c.text : std::strerror(12)) + "\n";
  // The argument is never printed: not DIM, not a byte count.
  for (yla::word_t arg : {yla::word_t{0}, ~yla::word_t{0}, yla::word_t{8}}) {
    EXPECT_EXIT(fn(arg), ::testing::KilledBySignal(SIGABRT), expected) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(All, Reporters, ::testing::ValuesIn(kReporters),
                         [](const auto& info) { return std::string(info.param.name + 4); });

// The run-time's clean-up runs before the message: output still buffered in stdout comes out.
TEST(ReporterOrder, CleanupFlushesBeforeAbort) {
  auto fn = hidden::function<reporter_fn>(YLA_LIB_PATH, "__f_illegal_dimension");
  ASSERT_NE(fn, nullptr);
  EXPECT_EXIT(
      {
        dup2(fileno(stderr), fileno(stdout));
        setvbuf(stdout, nullptr, _IOFBF, 4096);
        std::fputs("pending-output ", stdout);
        fn(3);
      },
      ::testing::KilledBySignal(SIGABRT), "^pending-output  yla: error 1192: ");
}

}  // namespace

}  // namespace reporters_test_unit
