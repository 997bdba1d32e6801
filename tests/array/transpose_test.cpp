// TRANSPOSE: every element width through the tiled kernels, the gathered temporary and the
// element loops, against gfortran's TRANSPOSE and a byte-wise transposition.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "common/death.hpp"
#include "common/fixture.hpp"
#include "oracle/transpose_oracle.h"

namespace transpose_test_unit {

using yla::sword_t;
using yla::word_t;

extern "C" {
void __f_transpose_a2(word_t* result, const word_t* array, word_t elem_len);
void __f_array_transpose_rank_2(const word_t* array, word_t* result, word_t elem_len);
}

namespace {

// Element p of a test array: a float, double or pair of doubles for 4, 8 and 16 bytes (values
// gfortran copies as they are), distinct bytes for other lengths; or, with nan set, quiet and
// signalling NaNs with payloads, which must come out unchanged.
void make_element(word_t len, std::size_t p, bool nan, unsigned char* out) {
  if (nan && len == 4) {
    const std::uint32_t v[3] = {0x7fa00001u + static_cast<std::uint32_t>(p), 0xffc12345u,
                                0x7f800000u | static_cast<std::uint32_t>(p + 1)};
    yla::store(out, v[p % 3]);
  } else if (nan && len == 8) {
    const std::uint64_t v[2] = {0x7ff4000000000001ull + p, 0xfff8000000abcdefull};
    yla::store(out, v[p % 2]);
  } else if (len == 4) {
    yla::store(out, static_cast<float>(p) * 0.75f - 7.0f);
  } else if (len == 8) {
    yla::store(out, static_cast<double>(p) * 1.25 + 0.1);
  } else if (len == 16) {
    yla::store(out, static_cast<double>(p) + 0.5);
    yla::store(out + 8, -static_cast<double>(p) * 3.0);
  } else {
    for (word_t b = 0; b < len; ++b) out[b] = static_cast<unsigned char>(p * 131 + b * 17 + 3);
  }
}

void fill(fixture::darray& a, bool nan) {
  for (std::size_t p = 0; p < a.count(); ++p)
    make_element(a.elem_len(), p, nan, reinterpret_cast<unsigned char*>(a.at_position(p)));
}

// The result descriptor and every element against a byte-wise transposition of the source.
void expect_transposed(fixture::darray& a, fixture::result& r, word_t e1, word_t e2) {
  const word_t len = a.elem_len();
  ASSERT_NE(r.base(), nullptr);
  EXPECT_EQ(r.extent(0), e2);
  EXPECT_EQ(r.extent(1), e1);
  EXPECT_EQ(r.stride(0), static_cast<sword_t>(len));
  EXPECT_EQ(r.stride(1), static_cast<sword_t>(len * e2));
  EXPECT_TRUE(r.untouched_tail());
  int bad = 0;
  for (word_t i = 0; i < e1; ++i)
    for (word_t k = 0; k < e2; ++k)
      if (std::memcmp(r.base() + (i * e2 + k) * len, a.at({i, k}), len) != 0 && ++bad < 5)
        ADD_FAILURE() << "result(" << k << ", " << i << ") differs";
}

enum class layout { dense, padded_columns, reversed_columns, padded_rows, reversed_rows, both };

const char* name_of(layout l) {
  switch (l) {
    case layout::dense:
      return "dense";
    case layout::padded_columns:
      return "paddedcols";
    case layout::reversed_columns:
      return "reversedcols";
    case layout::padded_rows:
      return "paddedrows";
    case layout::reversed_rows:
      return "reversedrows";
    case layout::both:
      return "reversedpadded";
  }
  return "";
}

// Byte strides of each layout: the first three keep unit stride along dimension 1 (the kernel
// path for aligned 4- and 8-byte elements, the last two through a gathered temporary), the rest
// do not (element loops).
std::vector<sword_t> strides(layout l, word_t len, word_t e1) {
  const sword_t s = static_cast<sword_t>(len), col = static_cast<sword_t>(e1 * len);
  switch (l) {
    case layout::dense:
      return {s, col};
    case layout::padded_columns:
      return {s, col + 3 * s};
    case layout::reversed_columns:
      return {s, -col};
    case layout::padded_rows:
      return {2 * s, 2 * col};
    case layout::reversed_rows:
      return {-s, col};
    case layout::both:
      return {-2 * s, -2 * col - s};
  }
  return {};
}

// gfortran's TRANSPOSE of the same elements, for the lengths that have a Fortran type here.
bool oracle_transpose(word_t len, int m, int n, const void* a, void* b) {
  switch (len) {
    case 1:
      oracle_transpose_i1(m, n, a, b);
      return true;
    case 2:
      oracle_transpose_i2(m, n, a, b);
      return true;
    case 4:
      oracle_transpose_r4(m, n, a, b);
      return true;
    case 8:
      oracle_transpose_r8(m, n, a, b);
      return true;
    case 16:
      oracle_transpose_c16(m, n, a, b);
      return true;
    default:
      return false;
  }
}

using shape_case = std::tuple<word_t, word_t>;
using layout_case = std::tuple<word_t, layout, shape_case>;

class TransposeLayouts : public ::testing::TestWithParam<layout_case> {};

TEST_P(TransposeLayouts, MatchesGfortranAndBytes) {
  const auto [len, lay, shape] = GetParam();
  const auto [e1, e2] = shape;
  fixture::darray a(len, {{e1, e2}, {}, strides(lay, len, e1)});
  fill(a, false);
  fixture::result r(2);
  __f_transpose_a2(r.desc<word_t>(), a.desc<word_t>(), len);
  expect_transposed(a, r, e1, e2);

  std::vector<unsigned char> dense(a.count() * len), want(a.count() * len);
  for (std::size_t p = 0; p < a.count(); ++p) std::memcpy(&dense[p * len], a.at_position(p), len);
  if (oracle_transpose(len, static_cast<int>(e1), static_cast<int>(e2), dense.data(),
                       want.data())) {
    EXPECT_TRUE(want.empty() || std::memcmp(r.base(), want.data(), want.size()) == 0)
        << "differs from gfortran";
  }
}

std::string case_name(const ::testing::TestParamInfo<layout_case>& info) {
  const word_t len = std::get<0>(info.param);
  const shape_case shape = std::get<2>(info.param);
  return "len" + std::to_string(len) + "_" + name_of(std::get<1>(info.param)) + "_" +
         std::to_string(std::get<0>(shape)) + "x" + std::to_string(std::get<1>(shape));
}

INSTANTIATE_TEST_SUITE_P(
    Widths, TransposeLayouts,
    ::testing::Combine(::testing::Values<word_t>(1, 2, 3, 4, 5, 8, 12, 16),
                       ::testing::Values(layout::dense, layout::padded_columns,
                                         layout::reversed_columns, layout::padded_rows,
                                         layout::reversed_rows, layout::both),
                       ::testing::Values(shape_case{40, 33}, shape_case{70, 65}, shape_case{1, 37},
                                         shape_case{37, 1})),
    case_name);

// NaN bit patterns, signalling ones included, come out unchanged on the kernel path, through the
// temporary and in the element loops.
TEST(Transpose, NanPatternsSurvive) {
  for (word_t len : {4u, 8u}) {
    for (layout lay : {layout::dense, layout::reversed_columns, layout::padded_rows}) {
      SCOPED_TRACE(std::to_string(len) + " " + name_of(lay));
      fixture::darray a(len, {{35, 34}, {}, strides(lay, len, 35)});
      fill(a, true);
      fixture::result r(2);
      __f_transpose_a2(r.desc<word_t>(), a.desc<word_t>(), len);
      expect_transposed(a, r, 35, 34);
    }
  }
}

// 4- and 8-byte elements off their natural alignment (a REAL(8) array at 4 modulo 8, a
// CHARACTER*4 array at an odd address) take the element loop and give the same bytes.
TEST(Transpose, MisalignedElements) {
  for (word_t len : {4u, 8u}) {
    for (word_t offset : {1u, 2u, 4u}) {
      if (offset >= len) continue;
      const word_t e1 = 33, e2 = 34;
      std::vector<unsigned char> storage(e1 * e2 * len + 32);
      unsigned char* base = storage.data() + (16 - reinterpret_cast<word_t>(storage.data()) % 16);
      base += offset;
      for (std::size_t p = 0; p < e1 * e2; ++p) make_element(len, p, false, base + p * len);
      word_t d[8] = {reinterpret_cast<word_t>(base), e1, e2, len, e1 * len, 0, 1, 1};
      fixture::result r(2);
      __f_transpose_a2(r.desc<word_t>(), d, len);
      for (word_t i = 0; i < e1; ++i)
        for (word_t k = 0; k < e2; ++k)
          ASSERT_EQ(std::memcmp(r.base() + (i * e2 + k) * len, base + (i + k * e1) * len, len), 0)
              << "len " << len << " offset " << offset;
    }
  }
}

// An empty result: a fresh block of one element, extents exchanged, dense strides (0 after a
// zero extent); ARRAY's elements are never touched (its base points at an inaccessible page).
TEST(Transpose, EmptyArrays) {
  struct {
    word_t len, e1, e2;
  } const cases[] = {{8, 0, 5}, {4, 3, 0}, {1, 0, 0}, {12, 0, 7}, {3, 9, 0}};
  fixture::guarded nothing(0);
  for (const auto& c : cases) {
    word_t d[8] = {reinterpret_cast<word_t>(nothing.data()), c.e1, c.e2, c.len, 0, 0, 1, 1};
    fixture::result r(2);
    __f_transpose_a2(r.desc<word_t>(), d, c.len);
    EXPECT_NE(r.base(), nullptr);
    EXPECT_EQ(r.extent(0), c.e2);
    EXPECT_EQ(r.extent(1), c.e1);
    EXPECT_EQ(r.stride(0), static_cast<sword_t>(c.len));
    EXPECT_EQ(r.stride(1), static_cast<sword_t>(c.len * c.e2));
    EXPECT_TRUE(r.untouched_tail());
  }
}

// The twin with the first two arguments exchanged leaves exactly the same result.
TEST(Transpose, ArgumentSwappedTwin) {
  for (word_t len : {3u, 8u}) {
    fixture::darray a(len, {{37, 36}, {}, strides(layout::padded_columns, len, 37)});
    fill(a, false);
    fixture::result r1(2), r2(2);
    __f_transpose_a2(r1.desc<word_t>(), a.desc<word_t>(), len);
    __f_array_transpose_rank_2(a.desc<word_t>(), r2.desc<word_t>(), len);
    for (int w = 1; w < 5; ++w) EXPECT_EQ(r1.desc<word_t>()[w], r2.desc<word_t>()[w]);
    EXPECT_TRUE(r2.untouched_tail());
    EXPECT_EQ(std::memcmp(r1.base(), r2.base(), 37 * 36 * len), 0);
  }
}

// ARRAY may come as its first five words alone (base, extents, strides): the block ends at a
// guard page, so a read of the reserved word or the lower bounds would fault. The kernel path in
// place and through the temporary, and the element loop, for both entry points.
TEST(Transpose, FiveWordDescriptor) {
  const std::int32_t v[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const struct {
    sword_t s1, s2;
    std::int32_t want[6];
  } cases[] = {
      {4, 8, {1, 3, 5, 2, 4, 6}}, {4, 12, {1, 4, 7, 2, 5, 8}}, {8, 16, {1, 5, 9, 3, 7, 11}}};
  fixture::guarded block(5 * sizeof(word_t));
  word_t* d = reinterpret_cast<word_t*>(block.data());
  for (const auto& c : cases) {
    const word_t words[5] = {reinterpret_cast<word_t>(v), 2, 3, static_cast<word_t>(c.s1),
                             static_cast<word_t>(c.s2)};
    std::memcpy(d, words, sizeof words);
    fixture::result r1(2), r2(2);
    __f_transpose_a2(r1.desc<word_t>(), d, 4);
    __f_array_transpose_rank_2(d, r2.desc<word_t>(), 4);
    EXPECT_EQ(std::memcmp(r1.base(), c.want, sizeof c.want), 0) << c.s1 << " " << c.s2;
    EXPECT_EQ(std::memcmp(r2.base(), c.want, sizeof c.want), 0) << c.s1 << " " << c.s2;
  }
}

TEST(TransposeDeath, NullBaseIsUnassociated) {
  word_t d[8] = {0, 3, 4, 8, 24, 0, 1, 1};
  word_t empty[8] = {0, 0, 4, 8, 0, 0, 1, 1};  // even with no elements
  fixture::result r(2);
  EXPECT_FATAL(__f_transpose_a2(r.desc<word_t>(), d, 8), 1191);
  EXPECT_FATAL(__f_transpose_a2(r.desc<word_t>(), empty, 8), 1191);
  EXPECT_FATAL(__f_array_transpose_rank_2(d, r.desc<word_t>(), 4), 1191);
}

// A result whose byte count does not fit the word is a lack of space, never a short block.
TEST(TransposeDeath, OversizedResultIsOutOfSpace) {
  static double x;
  const word_t half = word_t{1} << (4 * sizeof(word_t));  // 2^32 or 2^16
  word_t d[8] = {reinterpret_cast<word_t>(&x), half, half, 8, 8, 0, 1, 1};
  fixture::result r(2);
  EXPECT_FATAL(__f_transpose_a2(r.desc<word_t>(), d, 1), 12);
  d[1] = half / 2;
  EXPECT_FATAL(__f_transpose_a2(r.desc<word_t>(), d, 8), 12);
}

#if UINTPTR_MAX > 0xFFFFFFFFu
// Strides beyond the 32-bit range are used at full width in the element loops.
TEST(Transpose, StridesBeyond32Bits) {
  const sword_t s1 = (sword_t{1} << 32) + 16;
  const word_t e1 = 3, e2 = 2;
  for (word_t len : {1u, 4u, 16u}) {
    const sword_t s2 = 64;
    const std::size_t span = static_cast<std::size_t>(s1) * (e1 - 1) + 64 + len;
    void* map = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* base = static_cast<char*>(map);
    for (word_t i = 0; i < e1; ++i)
      for (word_t k = 0; k < e2; ++k)
        make_element(len, i + k * e1, false,
                     reinterpret_cast<unsigned char*>(base + i * s1 + k * s2));
    word_t d[8] = {reinterpret_cast<word_t>(base), e1, e2, static_cast<word_t>(s1), s2, 0, 1, 1};
    fixture::result r(2);
    __f_transpose_a2(r.desc<word_t>(), d, len);
    for (word_t i = 0; i < e1; ++i)
      for (word_t k = 0; k < e2; ++k)
        EXPECT_EQ(std::memcmp(r.base() + (i * e2 + k) * len, base + i * s1 + k * s2, len), 0)
            << "len " << len << " element (" << i << ", " << k << ")";
    munmap(map, span);
  }
}
#endif

}  // namespace

}  // namespace transpose_test_unit
