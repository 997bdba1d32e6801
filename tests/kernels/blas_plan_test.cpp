// The thread plans of the GEMM and GEMV entry points, for thread counts this library never
// uses (it answers 1): strips for small problems, a mesh of pieces for large ones.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "common/hidden.hpp"

namespace blas_plan_test_unit {

namespace {

using i32 = std::int32_t;
using piece = std::array<i32, 4>;  // rows, cols, row0, col0

struct gemm_case {
  i32 m, n, k, nt;
  bool blocked;
  std::vector<piece> pieces;
};

TEST(BlasPlan, GemmStripsAndMesh) {
  using plan_fn = void (*)(const i32*, const i32*, const i32*, const i32*, i32*, i32*, i32*);
  const auto plan = hidden::function<plan_fn>(YLA_LIB_PATH, "__f___qv_gemm_plan_");
  ASSERT_NE(plan, nullptr);
  const gemm_case cases[] = {
      // One thread: the whole problem, small or blocked.
      {3, 9, 9, 1, false, {{3, 9, 0, 0}}},
      {4, 4, 4, 1, true, {{4, 4, 0, 0}}},
      // Two by two mesh of blocks of four, leftovers to the last pieces.
      {103, 81, 8, 4, true, {{52, 40, 0, 0}, {51, 40, 52, 0}, {52, 41, 0, 40}, {51, 41, 52, 40}}},
      // Tall: m/16 > n gives four row pieces; m = 95 falls back to one call.
      {96, 5, 8, 4, true, {{24, 5, 0, 0}, {24, 5, 24, 0}, {24, 5, 48, 0}, {24, 5, 72, 0}}},
      {95, 5, 8, 4, true, {{95, 5, 0, 0}}},
      // Small problems: row strips (n < 4), column strips (m or k < 4), or one call.
      {10, 3, 5, 4, false, {{3, 3, 0, 0}, {3, 3, 3, 0}, {2, 3, 6, 0}, {2, 3, 8, 0}}},
      {3, 10, 5, 4, false, {{3, 3, 0, 0}, {3, 3, 0, 3}, {3, 2, 0, 6}, {3, 2, 0, 8}}},
      {2, 2, 9, 4, false, {{2, 2, 0, 0}}},
  };
  for (const auto& c : cases) {
    i32 blocked = -1, count = -1;
    std::vector<i32> words(4 * 256, -1);
    plan(&c.m, &c.n, &c.k, &c.nt, &blocked, &count, words.data());
    EXPECT_EQ(blocked, c.blocked) << c.m << "x" << c.n << "x" << c.k;
    ASSERT_EQ(count, static_cast<i32>(c.pieces.size())) << c.m << "x" << c.n << "x" << c.k;
    for (i32 s = 0; s < count; ++s)
      EXPECT_EQ((piece{words[4 * s], words[4 * s + 1], words[4 * s + 2], words[4 * s + 3]}),
                c.pieces[s])
          << c.m << "x" << c.n << " piece " << s;
  }
}

TEST(BlasPlan, GemvStrips) {
  using plan_fn = void (*)(const i32*, const i32*, const i32*, i32*, i32*);
  const auto plan = hidden::function<plan_fn>(YLA_LIB_PATH, "__f___qv_gemv_plan_");
  ASSERT_NE(plan, nullptr);
  const struct {
    i32 d, nt, last_takes_rest;
    std::vector<i32> sizes;
  } cases[] = {
      {10, 1, 0, {10}}, {10, 4, 0, {3, 3, 2, 2}}, {10, 4, 1, {2, 2, 2, 4}}, {3, 4, 0, {3}}};
  for (const auto& c : cases) {
    i32 count = 0, strips[2 * 256];
    plan(&c.d, &c.nt, &c.last_takes_rest, &count, strips);
    ASSERT_EQ(count, static_cast<i32>(c.sizes.size()));
    i32 at = 0;
    for (i32 s = 0; s < count; ++s) {
      EXPECT_EQ(strips[2 * s], at);
      EXPECT_EQ(strips[2 * s + 1], c.sizes[s]);
      at += c.sizes[s];
    }
  }
}

}  // namespace

}  // namespace blas_plan_test_unit
