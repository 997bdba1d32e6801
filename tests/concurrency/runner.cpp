// Eight threads call a representative member of every family at once, each on its own data or
// on shared read-only operands; every call's bytes must equal the ones computed on one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/row.hpp"

namespace concurrency {

namespace {

std::vector<row>& rows() {
  static std::vector<row> all;
  return all;
}

constexpr int kSeeds = 6;
constexpr int kThreads = 8;
constexpr int kCallsPerThread = 60;

}  // namespace

bool add_row(const char* family, row_fn run) {
  rows().push_back({family, run});
  return true;
}

// A row as GoogleTest shows it: its family.
void PrintTo(const row& r, std::ostream* os) {
  *os << r.family;
}

namespace {

class Concurrency : public ::testing::TestWithParam<row> {};

TEST_P(Concurrency, EightThreadsAgreeWithOne) {
  const row r = GetParam();
  std::vector<std::vector<unsigned char>> expected;
  for (int s = 0; s < kSeeds; ++s) expected.push_back(r.run(s));

  std::atomic<int> mismatches{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      for (int i = 0; i < kCallsPerThread; ++i) {
        const int s = (t + i) % kSeeds;
        if (r.run(s) != expected[s]) mismatches.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  go.store(true, std::memory_order_release);
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0) << r.family;
}

std::string row_name(const ::testing::TestParamInfo<row>& info) {
  return info.param.family;
}

// Rows register themselves before main runs, so the list is complete when the suite is made.
INSTANTIATE_TEST_SUITE_P(Families, Concurrency, ::testing::ValuesIn(rows()), row_name);

}  // namespace

}  // namespace concurrency
