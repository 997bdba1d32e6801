// ALLOCATED, LBOUND, UBOUND and SIZE answer from the descriptor alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/death.hpp"
#include "common/fixture.hpp"
#include "oracle.h"

namespace inquiry_test_unit {

using yla::sword_t;
using yla::word_t;

extern "C" {
std::int32_t __f_allocated_s1(const word_t*);
std::int32_t __f_allocated_s7(const word_t*);
void __f_lbound_a3(word_t*, const word_t*);
void __f_lbound_a3_i8(word_t*, const word_t*);
void __f_ubound_a3(word_t*, const word_t*);
void __f_ubound_a3_i8(word_t*, const word_t*);
void __f_lbound_a7(word_t*, const word_t*);
void __f_ubound_a7_i8(word_t*, const word_t*);
std::int32_t __f_lbound_s3(const word_t*, std::int32_t);
std::int64_t __f_lbound_s3_i8(const word_t*, std::int32_t);
std::int32_t __f_ubound_s3(const word_t*, std::int32_t);
std::int64_t __f_ubound_s3_i8(const word_t*, std::int32_t);
std::int32_t __f_size_s3(const word_t*);
std::int64_t __f_sizei8_s3_i8(const word_t*);
std::int32_t __f_size_d_s3(const word_t*, std::int32_t);
std::int64_t __f_sizei8_d_s3_i8(const word_t*, std::int32_t);
std::int32_t __f_lbound_s1(const word_t*, std::int32_t);
std::int32_t __f_ubound_s7(const word_t*, std::int32_t);
std::int32_t __f_size_d_s7(const word_t*, std::int32_t);
std::int64_t __f_sizei8_d_s1_i8(const word_t*, std::int32_t);
std::int32_t __f_size_s2(const word_t*);
std::int64_t __f_sizei8_s2_i8(const word_t*);
}

namespace {

// A rank-3 descriptor with the given bounds; the base points at a real byte.
std::vector<word_t> rank3(std::vector<std::int64_t> lo, std::vector<std::int64_t> ext) {
  static char cell;
  std::vector<word_t> d(11, 0);
  d[0] = reinterpret_cast<word_t>(&cell);
  for (int k = 0; k < 3; ++k) {
    d[1 + k] = static_cast<word_t>(ext[k]);
    d[8 + k] = static_cast<word_t>(static_cast<sword_t>(lo[k]));
  }
  return d;
}

struct bounds_case {
  std::vector<std::int64_t> lo, ext;
};

class InquiryAgainstGfortran : public ::testing::TestWithParam<bounds_case> {};

// Every form agrees with what gfortran gives for an allocated array with the same bounds,
// empty dimensions (any lower bound) and upper bounds of 0 or below included.
TEST_P(InquiryAgainstGfortran, BoundsAndSizes) {
  const bounds_case& c = GetParam();
  std::int64_t lb[3], ub[3], size;
  oracle_bounds3(c.lo.data(), c.ext.data(), lb, ub, &size);
  auto d = rank3(c.lo, c.ext);

  EXPECT_EQ(__f_sizei8_s3_i8(d.data()), size);
  EXPECT_EQ(__f_size_s3(d.data()), static_cast<std::int32_t>(size));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(__f_lbound_s3_i8(d.data(), k + 1), lb[k]) << "dim " << k + 1;
    EXPECT_EQ(__f_ubound_s3_i8(d.data(), k + 1), ub[k]) << "dim " << k + 1;
    EXPECT_EQ(__f_lbound_s3(d.data(), k + 1), static_cast<std::int32_t>(lb[k]));
    EXPECT_EQ(__f_ubound_s3(d.data(), k + 1), static_cast<std::int32_t>(ub[k]));
    EXPECT_EQ(__f_sizei8_d_s3_i8(d.data(), k + 1), c.ext[k]);
    EXPECT_EQ(__f_size_d_s3(d.data(), k + 1), static_cast<std::int32_t>(c.ext[k]));
  }

  // The array forms: three elements, dense, reserved word and lower bounds left alone.
  fixture::result l4(1), u4(1), l8(1), u8(1);
  __f_lbound_a3(l4.desc<word_t>(), d.data());
  __f_ubound_a3(u4.desc<word_t>(), d.data());
  __f_lbound_a3_i8(l8.desc<word_t>(), d.data());
  __f_ubound_a3_i8(u8.desc<word_t>(), d.data());
  for (auto* r : {&l4, &u4}) {
    EXPECT_EQ(r->extent(0), 3u);
    EXPECT_EQ(r->stride(0), 4);
    EXPECT_TRUE(r->untouched_tail());
  }
  for (auto* r : {&l8, &u8}) {
    EXPECT_EQ(r->extent(0), 3u);
    EXPECT_EQ(r->stride(0), 8);
    EXPECT_TRUE(r->untouched_tail());
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(l4.get<std::int32_t>(k), static_cast<std::int32_t>(lb[k]));
    EXPECT_EQ(u4.get<std::int32_t>(k), static_cast<std::int32_t>(ub[k]));
    EXPECT_EQ(l8.get<std::int64_t>(k), lb[k]);
    EXPECT_EQ(u8.get<std::int64_t>(k), ub[k]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, InquiryAgainstGfortran,
    ::testing::Values(bounds_case{{1, 1, 1}, {4, 5, 6}},
                      bounds_case{{-3, 0, 7}, {4, 1, 2}},   // upper bound 0 is not empty
                      bounds_case{{-10, 2, 1}, {3, 4, 5}},  // negative upper bound
                      bounds_case{{5, 1, -2}, {0, 3, 2}},   // empty dimension, lower bound 5
                      bounds_case{{1, 1, 1}, {7, 0, 0}}));

TEST(Inquiry, AllocatedReadsOnlyTheBase) {
  std::vector<word_t> d1(5, 0), d7(23, 0);
  EXPECT_EQ(__f_allocated_s1(d1.data()), 0);
  EXPECT_EQ(__f_allocated_s7(d7.data()), 0);
  static char cell;
  d1[0] = d7[0] = reinterpret_cast<word_t>(&cell);
  EXPECT_EQ(__f_allocated_s1(d1.data()), 1);
  EXPECT_EQ(__f_allocated_s7(d7.data()), 1);
}

// SIZE never looks at the base and reads nothing beyond the extents.
TEST(Inquiry, SizeOfUnallocatedArray) {
  const word_t d[8] = {0, 3, 5};
  EXPECT_EQ(__f_size_s2(d), 15);
  EXPECT_EQ(__f_sizei8_s2_i8(d), 15);
}

// 2**32 + 1 elements: the INTEGER(4) form keeps the low 32 bits, the i8 form the full count
// (formed in 64 bits in the 32-bit build as well).
TEST(Inquiry, SizeBeyond32Bits) {
  const word_t d[8] = {0, 65537, 65537};  // 65537**2 = 2**32 + 2**17 + 1
  EXPECT_EQ(__f_sizei8_s2_i8(d), 4295098369LL);
  EXPECT_EQ(__f_size_s2(d), 131073);
#if UINTPTR_MAX > 0xFFFFFFFFu
  const word_t big[8] = {0, (word_t{1} << 32) + 1, 1};
  EXPECT_EQ(__f_sizei8_s2_i8(big), 4294967297LL);
  EXPECT_EQ(__f_size_s2(big), 1);
#endif
}

#if UINTPTR_MAX > 0xFFFFFFFFu
TEST(Inquiry, LowerBoundBeyond32Bits) {
  auto d = rank3({(std::int64_t{1} << 32) + 5, 1, 1}, {2, 1, 1});
  EXPECT_EQ(__f_lbound_s3_i8(d.data(), 1), (std::int64_t{1} << 32) + 5);
  EXPECT_EQ(__f_lbound_s3(d.data(), 1), 5);
  EXPECT_EQ(__f_ubound_s3(d.data(), 1), 6);
}

// 32-bit results come back sign-extended to the full register.
TEST(Inquiry, Int4ResultsSignExtended) {
  auto d = rank3({-7, 1, 1}, {3, 1, 1});
  using fn = std::int64_t (*)(const word_t*, std::int32_t);
  EXPECT_EQ(reinterpret_cast<fn>(&__f_lbound_s3)(d.data(), 1), -7);
  EXPECT_EQ(reinterpret_cast<fn>(&__f_ubound_s3)(d.data(), 1), -5);
  const word_t big[8] = {0, 65535, 65535};  // 0xFFFE0001: negative in 32 bits
  using size_fn = std::int64_t (*)(const word_t*);
  EXPECT_EQ(reinterpret_cast<size_fn>(&__f_size_s2)(big), std::int64_t{-131071});
}

// Only the low 32 bits of DIM count.
TEST(Inquiry, DimUpperBitsIgnored) {
  auto d = rank3({-2, 3, 4}, {5, 6, 7});
  using fn = std::int64_t (*)(const word_t*, std::int64_t);
  auto lbound = reinterpret_cast<fn>(&__f_lbound_s3_i8);
  EXPECT_EQ(lbound(d.data(), (std::int64_t{0x7777} << 32) | 2), 3);
}
#endif

TEST(Inquiry, Rank7ArrayForms) {
  std::vector<word_t> d(23, 0);
  static char cell;
  d[0] = reinterpret_cast<word_t>(&cell);
  for (int k = 0; k < 7; ++k) {
    d[1 + k] = static_cast<word_t>(k);  // dimension 1 empty
    d[16 + k] = static_cast<word_t>(static_cast<sword_t>(k - 3));
  }
  fixture::result l(1), u(1);
  __f_lbound_a7(l.desc<word_t>(), d.data());
  __f_ubound_a7_i8(u.desc<word_t>(), d.data());
  EXPECT_EQ(l.extent(0), 7u);
  EXPECT_EQ(l.stride(0), 4);
  EXPECT_EQ(u.stride(0), 8);
  EXPECT_TRUE(l.untouched_tail() && u.untouched_tail());
  EXPECT_EQ(l.get<std::int32_t>(0), 1);
  EXPECT_EQ(u.get<std::int64_t>(0), 0);
  for (int k = 1; k < 7; ++k) {
    EXPECT_EQ(l.get<std::int32_t>(k), k - 3);
    EXPECT_EQ(u.get<std::int64_t>(k), (k - 3) + k - 1);
  }
}

TEST(InquiryDeath, BadDimAndNullBase) {
  auto d = rank3({1, 1, 1}, {2, 2, 2});
  for (std::int32_t dim : {0, -1, 4}) {
    EXPECT_FATAL(__f_lbound_s3(d.data(), dim), 1192);
    EXPECT_FATAL(__f_ubound_s3_i8(d.data(), dim), 1192);
    EXPECT_FATAL(__f_size_d_s3(d.data(), dim), 1192);
  }
  std::vector<word_t> d1(5, 0), d7(23, 0);
  d1[0] = d7[0] = d[0];
  EXPECT_FATAL(__f_lbound_s1(d1.data(), 2), 1192);
  EXPECT_FATAL(__f_ubound_s7(d7.data(), 8), 1192);
  EXPECT_FATAL(__f_size_d_s7(d7.data(), 8), 1192);
  EXPECT_FATAL(__f_sizei8_d_s1_i8(d1.data(), 0), 1192);

  d[0] = 0;  // a null base is reported first, even with a bad DIM
  EXPECT_FATAL(__f_lbound_s3(d.data(), 9), 1191);
  EXPECT_FATAL(__f_ubound_s3_i8(d.data(), 1), 1191);
  fixture::result r(1);
  EXPECT_FATAL(__f_lbound_a3(r.desc<word_t>(), d.data()), 1191);
  EXPECT_FATAL(__f_ubound_a3_i8(r.desc<word_t>(), d.data()), 1191);
  // SIZE with DIM does not test the base.
  EXPECT_EQ(__f_size_d_s3(d.data(), 2), 2);
}

}  // namespace

}  // namespace inquiry_test_unit
