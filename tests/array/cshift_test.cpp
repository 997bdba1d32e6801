// CSHIFT, array and scalar SHIFT: every member against the model, layouts, the rotations written
// out, gfortran, and the fatal paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "array/shift_model.hpp"
#include "common/death.hpp"
#include "shift_oracle.h"

namespace cshift_test_unit {

namespace {

using namespace shift_test;

TEST(Cshift, EveryMemberEveryDim) {
  sweep(true);
}

TEST(Cshift, ResultPastTheCaches) {
  large_sweep({cshift_s, cshift_a});
}

// Strided, reversed and spaced ARRAY and SHIFT, a power-of-two line, long lines with the
// narrow SHIFT kinds, element lengths without a fixed-width move, and the section a(1:3, :, :)
// of an array a(4, 4, 5), whose columns are dense but not one block.
const layout_case kLayouts[] = {
    {"Reversed", cshift_a, 4, 8, {5, 4, 3}, reversed, dense, dense},
    {"SpacedShiftReversed", cshift_a, 2, 3, {5, 4, 3}, spaced, reversed, dense},
    {"ReversedShiftSpaced", cshift_a, 8, 12, {3, 4, 5}, reversed, spaced, dense},
    {"PowerOfTwoLines", cshift_a, 1, 4, {8, 8, 2}, spaced, reversed, dense},
    {"LongLines", cshift_a, 1, 1, {200, 3, 2}, dense, spaced, dense},
    {"LongLinesKind2", cshift_a, 2, 2, {1, 1, 33000}, dense, dense, dense},
    {"ScalarReversed", cshift_s, 4, 16, {5, 4, 3}, reversed, dense, dense},
    {"ScalarSpaced", cshift_s, 8, 5, {3, 4, 5}, spaced, dense, dense},
    {"ScalarPowerOfTwo", cshift_s, 8, 32, {8, 2, 4}, dense, dense, dense},
    {"RepeatedElements", cshift_a, 8, 8, {70, 3, 4}, repeated, dense, dense},
    {"ScalarRepeated", cshift_s, 4, 4, {3, 70, 4}, repeated, dense, dense},
    {"LeadingOne", cshift_a, 8, 8, {1, 6, 5}, reversed, spaced, dense},
    {"ScalarSection", cshift_s, 8, 8, {3, 4, 5}, sectioned, dense, dense},
    {"Section", cshift_a, 4, 12, {3, 4, 5}, sectioned, sectioned, dense},
};

class CshiftLayout : public ::testing::TestWithParam<layout_case> {};

TEST_P(CshiftLayout, AgreesWithModelAlongEveryDim) {
  layout_sweep(GetParam(), 100);
}

INSTANTIATE_TEST_SUITE_P(Cases, CshiftLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// The source position of each result position of a line of 7 INTEGER(4) values 0..6.
std::vector<std::int32_t> rotate7(std::int64_t shift, int kind) {
  std::vector<std::int32_t> v = {0, 1, 2, 3, 4, 5, 6};
  const word_t a[5] = {reinterpret_cast<word_t>(v.data()), 7, 4, 0, 1};
  fixture::result r(1);
  const args call{const_cast<word_t*>(a), 4, nullptr, shift, nullptr, 1};
  find(cshift_s, 1, kind)(r.desc<word_t>(), call);
  std::vector<std::int32_t> got(7);
  for (int k = 0; k < 7; ++k) got[k] = r.get<std::int32_t>(k);
  return got;
}

// Every line is a true rotation, whatever the shift: no position sum wraps.
TEST(CshiftRotation, WrittenOut) {
  using v = std::vector<std::int32_t>;
  EXPECT_EQ(rotate7(3, 4), (v{3, 4, 5, 6, 0, 1, 2}));
  EXPECT_EQ(rotate7(-1, 4), (v{6, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(rotate7(2147483645, 4), (v{6, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(rotate7(INT32_MIN, 4), (v{5, 6, 0, 1, 2, 3, 4}));
  EXPECT_EQ(rotate7(4294967296, 8), (v{4, 5, 6, 0, 1, 2, 3}));
  EXPECT_EQ(rotate7(4294967297, 8), (v{5, 6, 0, 1, 2, 3, 4}));
  EXPECT_EQ(rotate7(INT64_MIN, 8), (v{6, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(rotate7(7, 8), (v{0, 1, 2, 3, 4, 5, 6}));
}

// A 3 x 4 x 2 ARRAY along DIM 2: the line (i, :, l) is rotated by SHIFT(i, l).
TEST(CshiftRotation, LineFindsItsShift) {
  fixture::darray a(4, {{3, 4, 2}});
  a.fill<std::int32_t>([](std::size_t k) { return k; });
  fixture::darray s(2, {{3, 2}, {}, {-2, 12}});  // reversed rows, spaced columns
  const std::int16_t shift[6] = {1, 0, -1, 2, 5, -6};
  for (int k = 0; k < 6; ++k) s.set<std::int16_t>(k, shift[k]);
  fixture::result r(3);
  find(cshift_a, 3, 2)(r.desc<word_t>(), {a.words(), 4, s.words(), 0, nullptr, 2});
  for (int l = 0; l < 2; ++l)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) {
        const int k = ((j + shift[i + 3 * l]) % 4 + 4) % 4;
        EXPECT_EQ(r.get<std::int32_t>(i + 3 * j + 12 * l), i + 3 * k + 12 * l)
            << i << " " << j << " " << l;
      }
}

// Against gfortran on REAL(8) data: ours reads a reversed copy, gfortran the dense one.
TEST(CshiftOracle, AgreesWithGfortran) {
  const std::vector<word_t> ext = {4, 5, 3};
  fixture::darray a(8, {ext, {}, strides(ext, 8, reversed)});
  std::vector<double> dense(60);
  for (int k = 0; k < 60; ++k) a.set<double>(k, dense[k] = 0.5 * k - 7);
  std::vector<double> want(60), bnd(20);
  for (std::int32_t dim = 1; dim <= 3; ++dim) {
    const std::vector<word_t> rest = without(ext, dim);
    fixture::darray s(8, {rest});
    std::vector<std::int64_t> shift(s.count());
    for (std::size_t l = 0; l < shift.size(); ++l)
      s.set<std::int64_t>(l, shift[l] = static_cast<std::int64_t>(l * 5 % 13) - 6);
    oracle_shift3(oracle_cshift_a, 4, 5, 3, dense.data(), shift.data(), 0, bnd.data(), 0, dim,
                  want.data());
    fixture::result r(3);
    find(cshift_a, 3, 8)(r.desc<word_t>(), {a.words(), 8, s.words(), 0, nullptr, dim});
    EXPECT_EQ(std::memcmp(r.base(), want.data(), 60 * 8), 0) << "array SHIFT, DIM " << dim;
    for (std::int64_t sv : {-4, -1, 1, 3, 11}) {
      oracle_shift3(oracle_cshift_s, 4, 5, 3, dense.data(), shift.data(), sv, bnd.data(), 0, dim,
                    want.data());
      fixture::result q(3);
      find(cshift_s, 3, 4)(q.desc<word_t>(), {a.words(), 8, nullptr, sv, nullptr, dim});
      EXPECT_EQ(std::memcmp(q.base(), want.data(), 60 * 8), 0) << "SHIFT " << sv << " DIM " << dim;
    }
  }
  fixture::darray v(8, {{9}, {}, {-16}});
  for (int k = 0; k < 9; ++k) v.set<double>(k, dense[k]);
  for (std::int64_t sv : {-10, -2, 1, 8, 9}) {
    oracle_shift1(oracle_cshift_s, 9, dense.data(), sv, 0, want.data());
    fixture::result q(1);
    find(cshift_s, 1, 8)(q.desc<word_t>(), {v.words(), 8, nullptr, sv, nullptr, 1});
    EXPECT_EQ(std::memcmp(q.base(), want.data(), 9 * 8), 0) << "rank 1, SHIFT " << sv;
  }
}

// The roads that return before DIM is looked at: an empty ARRAY, a SHIFT with a zero extent, a
// zero scalar SHIFT. Each returns a dense copy (or a one-element block) whatever DIM holds.
TEST(CshiftRoads, NoDimCheckBeforeTheShift) {
  for (std::int32_t dim : {0, -1, 4, 99}) {
    fixture::darray empty(8, {{3, 0, 2}});
    fixture::darray s(4, {{3, 2}});
    fixture::result r(3);
    find(cshift_a, 3, 4)(r.desc<word_t>(), {empty.words(), 8, s.words(), 0, nullptr, dim});
    EXPECT_NE(r.base(), nullptr);
    EXPECT_EQ(r.extent(1), 0u);
    EXPECT_EQ(r.stride(1), 24);
    EXPECT_EQ(r.stride(2), 0);
    EXPECT_TRUE(r.untouched_tail());

    fixture::darray a(2, {{3, 4, 2}, {}, strides({3, 4, 2}, 2, reversed)});
    fill_bytes(a, 0);
    fixture::darray no_shift(8, {{3, 0}});
    for (int f : {cshift_a, cshift_s}) {
      fixture::result c(3);
      find(static_cast<form>(f), 3, 8)(c.desc<word_t>(),
                                       {a.words(), 2, no_shift.words(), 0, nullptr, dim});
      for (std::size_t k = 0; k < a.count(); ++k)
        ASSERT_EQ(std::memcmp(c.base() + 2 * k, a.at_position(k), 2), 0) << f << " " << k;
    }
  }
}

TEST(CshiftDeath, NullBasesDimConformanceAndSize) {
  fixture::darray a(8, {{3, 4}});
  fixture::darray s(4, {{3}});
  fixture::darray empty(8, {{3, 0}});
  fixture::result r(2);
  const auto ca = find(cshift_a, 2, 4), cs = find(cshift_s, 2, 8);
  // A null ARRAY or SHIFT is reported first, also for an empty ARRAY and a bad DIM.
  fixture::darray null_a(8, {{3, 4}});
  null_a.set_base(nullptr);
  fixture::darray null_s(4, {{3}});
  null_s.set_base(nullptr);
  EXPECT_FATAL(ca(r.desc<word_t>(), {null_a.words(), 8, s.words(), 0, nullptr, 0}), 1191);
  EXPECT_FATAL(ca(r.desc<word_t>(), {a.words(), 8, null_s.words(), 0, nullptr, 1}), 1191);
  EXPECT_FATAL(ca(r.desc<word_t>(), {empty.words(), 8, null_s.words(), 0, nullptr, 9}), 1191);
  EXPECT_FATAL(cs(r.desc<word_t>(), {null_a.words(), 8, nullptr, 0, nullptr, 1}), 1191);
  // DIM outside 1..N once the shift is to be done; a nonzero SHIFT whose low 32 bits are zero
  // counts as a shift.
  for (std::int32_t dim : {0, -1, 3, INT32_MIN}) {
    EXPECT_FATAL(ca(r.desc<word_t>(), {a.words(), 8, s.words(), 0, nullptr, dim}), 1192);
    EXPECT_FATAL(cs(r.desc<word_t>(), {a.words(), 8, nullptr, 7, nullptr, dim}), 1192);
  }
  EXPECT_FATAL(cs(r.desc<word_t>(), {a.words(), 8, nullptr, 4294967296, nullptr, 99}), 1192);
  // A SHIFT shorter than ARRAY's line count would be read beyond its end.
  fixture::darray short_s(4, {{2}});
  EXPECT_FATAL(ca(r.desc<word_t>(), {a.words(), 8, short_s.words(), 0, nullptr, 2}), 1197);
  fixture::darray short_s3(4, {{3, 1}});
  fixture::darray a3(8, {{3, 4, 2}});
  fixture::result r3(3);
  EXPECT_FATAL(
      find(cshift_a, 3, 4)(r3.desc<word_t>(), {a3.words(), 8, short_s3.words(), 0, nullptr, 2}),
      1197);
  // A result too large for the word is refused, never allocated short.
  const word_t half = ~word_t{0} / 2;
  double x = 0;
  const word_t huge[8] = {reinterpret_cast<word_t>(&x), half, 3, 8, 0, 0, 1, 1};
  EXPECT_FATAL(cs(r.desc<word_t>(), {const_cast<word_t*>(huge), 8, nullptr, 1, nullptr, 1}), 12);
  EXPECT_FATAL(cs(r.desc<word_t>(), {a.words(), -8, nullptr, 1, nullptr, 1}), 12);
}

}  // namespace

}  // namespace cshift_test_unit
