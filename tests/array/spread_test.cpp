// SPREAD: NCOPIES copies of SOURCE along a new dimension DIM, in a dense result.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/death.hpp"
#include "common/fixture.hpp"
#include "spread_oracle.h"

namespace spread_test_unit {

using yla::sword_t;
using yla::word_t;

extern "C" {
void __f_spread(word_t* result, const void* source, word_t elem_len, std::int32_t dim,
                std::int32_t ncopies);
void __f_spread_a1(word_t*, const word_t*, word_t, std::int32_t, std::int32_t);
void __f_spread_a2(word_t*, const word_t*, word_t, std::int32_t, std::int32_t);
void __f_spread_a3(word_t*, const word_t*, word_t, std::int32_t, std::int32_t);
void __f_spread_a4(word_t*, const word_t*, word_t, std::int32_t, std::int32_t);
void __f_spread_a5(word_t*, const word_t*, word_t, std::int32_t, std::int32_t);
void __f_spread_a6(word_t*, const word_t*, word_t, std::int32_t, std::int32_t);
}

namespace {

using spread_fn = void (*)(word_t*, const word_t*, word_t, std::int32_t, std::int32_t);
const spread_fn kSpread[7] = {nullptr,       __f_spread_a1, __f_spread_a2, __f_spread_a3,
                              __f_spread_a4, __f_spread_a5, __f_spread_a6};

struct spread_case {
  const char* name;
  std::size_t elem_len;
  fixture::shape shape;
  std::int32_t dim, ncopies;
};

// Odd lengths and lengths with a fixed-width move, dense, strided and reversed sources, DIM at
// either end and in the middle, empty sources and no copies.
const spread_case kCases[] = {
    {"Vector_Dim1", 8, {{5}}, 1, 3},
    {"Vector_Dim2", 8, {{5}}, 2, 3},
    {"VectorReversed_Dim1", 4, {{6}, {}, {-4}}, 1, 4},
    {"VectorStrided_Dim2", 2, {{7}, {}, {6}}, 2, 2},
    {"OddLength_Dim1", 3, {{4}}, 1, 5},
    {"OddLength_Dim2", 3, {{4}, {}, {-9}}, 2, 5},
    {"Long_Dim1", 24, {{3}}, 1, 2},
    {"Complex16_Dim2", 16, {{3}}, 2, 4},
    {"Matrix_Dim1", 8, {{3, 4}}, 1, 2},
    {"Matrix_Dim2", 8, {{3, 4}}, 2, 3},
    {"Matrix_Dim3", 8, {{3, 4}}, 3, 2},
    {"MatrixSection_Dim2", 4, {{3, 4}, {}, {8, 40}}, 2, 3},
    {"MatrixReversedColumns_Dim2", 4, {{3, 4}, {}, {4, -12}}, 2, 2},
    {"MatrixTransposed_Dim3", 1, {{3, 4}, {}, {4, 1}}, 3, 3},
    {"MatrixNegative_Dim1", 5, {{2, 3}, {}, {-5, -10}}, 1, 3},
    {"Rank3_Dim2", 2, {{2, 3, 2}, {}, {2, 8, -24}}, 2, 2},
    {"Rank6_Dim4", 4, {{2, 1, 2, 2, 1, 2}}, 4, 2},
    {"Rank6_Dim7", 1, {{2, 2, 1, 2, 2, 1}}, 7, 3},
    {"OneCopy_Dim2", 8, {{3, 2}, {}, {16, 48}}, 2, 1},
    {"NoCopies", 8, {{3, 2}}, 2, 0},
    {"NegativeCopies", 4, {{3}}, 1, -7},
    {"EmptySource_Dim1", 8, {{0, 3}}, 1, 2},
    {"EmptySource_Dim3", 8, {{2, 0}}, 3, 2},
};

class Spread : public ::testing::TestWithParam<spread_case> {};

// Result descriptor and every element, each against the source element it repeats.
TEST_P(Spread, CopiesSourceAlongDim) {
  const spread_case& c = GetParam();
  fixture::darray src(c.elem_len, c.shape);
  for (std::size_t k = 0; k < src.count(); ++k)
    for (std::size_t b = 0; b < c.elem_len; ++b)
      src.at_position(k)[b] = static_cast<char>(k * 7 + b + 1);
  const int n = src.rank(), m = n + 1;
  fixture::result r(m);
  kSpread[n](r.desc<word_t>(), src.words(), c.elem_len, c.dim, c.ncopies);

  const word_t copies = c.ncopies > 0 ? static_cast<word_t>(c.ncopies) : 0;
  std::vector<word_t> ext;
  for (int k = 0, j = 0; k < m; ++k) ext.push_back(k == c.dim - 1 ? copies : c.shape.extent[j++]);
  word_t stride = c.elem_len, count = 1;
  for (int k = 0; k < m; ++k) {
    EXPECT_EQ(r.extent(k), ext[k]) << "dim " << k + 1;
    EXPECT_EQ(r.stride(k), static_cast<sword_t>(stride)) << "dim " << k + 1;
    stride *= ext[k];
    count *= ext[k];
  }
  EXPECT_NE(r.base(), nullptr);
  EXPECT_TRUE(r.untouched_tail());
  for (word_t q = 0; q < count; ++q) {
    // Drop the DIM subscript of the result position to find the source position.
    word_t rest = q, src_pos = 0, scale = 1;
    for (int k = 0; k < m; ++k) {
      const word_t j = rest % ext[k];
      rest /= ext[k];
      if (k == c.dim - 1) continue;
      src_pos += j * scale;
      scale *= ext[k];
    }
    ASSERT_EQ(std::memcmp(r.base() + q * c.elem_len, src.at_position(src_pos), c.elem_len), 0)
        << "result element " << q;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Spread, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The two small layouts written out: (a, b) spread three times along each dimension.
TEST(SpreadLayout, VectorAlongEachDimension) {
  fixture::darray src(4, {{2}});
  src.set<std::int32_t>(0, 10);
  src.set<std::int32_t>(1, 20);
  const std::vector<std::int32_t> expect[2] = {{10, 10, 10, 20, 20, 20}, {10, 20, 10, 20, 10, 20}};
  for (std::int32_t dim : {1, 2}) {
    fixture::result r(2);
    __f_spread_a1(r.desc<word_t>(), src.words(), 4, dim, 3);
    EXPECT_EQ(r.extent(0), dim == 1 ? 3u : 2u);
    EXPECT_EQ(r.extent(1), dim == 1 ? 2u : 3u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(r.get<std::int32_t>(k), expect[dim - 1][k]) << dim;
  }
}

// A rank-1 SOURCE may come as its first three words alone (base, extent, stride): the block
// ends at a guard page, so a read of the words after them would fault.
TEST(SpreadLayout, ThreeWordSource) {
  const std::int32_t v[3] = {4, 5, 6};
  fixture::guarded block(3 * sizeof(word_t));
  word_t* d = reinterpret_cast<word_t*>(block.data());
  d[0] = reinterpret_cast<word_t>(v);
  d[1] = 3;
  d[2] = 4;
  fixture::result r(2);
  __f_spread_a1(r.desc<word_t>(), d, 4, 2, 2);
  EXPECT_EQ(r.extent(0), 3u);
  EXPECT_EQ(r.extent(1), 2u);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(r.get<std::int32_t>(k), v[k % 3]);
}

TEST(SpreadScalar, CopiesAndEmptyResults) {
  const char value[3] = {'x', 'y', 'z'};
  fixture::result r(1);
  __f_spread(r.desc<word_t>(), value, 3, 1, 4);
  EXPECT_EQ(r.extent(0), 4u);
  EXPECT_EQ(r.stride(0), 3);
  EXPECT_TRUE(r.untouched_tail());
  EXPECT_EQ(std::string(r.base(), 12), "xyzxyzxyzxyz");

  for (std::int32_t ncopies : {0, -1, INT32_MIN}) {
    fixture::result e(1);
    __f_spread(e.desc<word_t>(), value, 3, 1, ncopies);
    EXPECT_EQ(e.extent(0), 0u);
    EXPECT_EQ(e.stride(0), 3);
    EXPECT_NE(e.base(), nullptr);
    EXPECT_TRUE(e.untouched_tail());
  }
}

// Against gfortran's SPREAD on REAL(8) data; our source is laid out backwards through negative
// strides, gfortran's densely. (gfortran cannot allocate its result for a negative NCOPIES.)
TEST(SpreadOracle, AgreesWithGfortran) {
  for (std::int32_t ncopies : {0, 1, 3}) {
    for (std::int32_t dim : {1, 2}) {
      fixture::darray v(8, {{5}, {}, {-8}});
      std::vector<double> dense(5);
      for (int k = 0; k < 5; ++k) v.set<double>(k, dense[k] = 1.5 * k - 2);
      std::vector<double> want(5 * 3 + 1, -1.0);
      oracle_spread1(dense.data(), 5, dim, ncopies, want.data());
      fixture::result r(2);
      __f_spread_a1(r.desc<word_t>(), v.words(), 8, dim, ncopies);
      const word_t count = r.extent(0) * r.extent(1);
      EXPECT_EQ(count, 5u * ncopies);
      EXPECT_EQ(std::memcmp(r.base(), want.data(), count * 8), 0) << dim << " " << ncopies;
    }
    for (std::int32_t dim : {1, 2, 3}) {
      fixture::darray a(8, {{3, 4}, {}, {-8, 48}});
      std::vector<double> dense(12);
      for (int k = 0; k < 12; ++k) a.set<double>(k, dense[k] = 0.25 * k + 1);
      std::vector<double> want(12 * 3 + 1, -1.0);
      oracle_spread2(dense.data(), 3, 4, dim, ncopies, want.data());
      fixture::result r(3);
      __f_spread_a2(r.desc<word_t>(), a.words(), 8, dim, ncopies);
      const word_t count = r.extent(0) * r.extent(1) * r.extent(2);
      EXPECT_EQ(count, 12u * ncopies);
      EXPECT_EQ(std::memcmp(r.base(), want.data(), count * 8), 0) << dim << " " << ncopies;
    }
  }
}

#if UINTPTR_MAX > 0xFFFFFFFFu
// Only the low 32 bits of DIM and NCOPIES count.
TEST(SpreadScalar, ControlUpperBitsIgnored) {
  using fn = void (*)(word_t*, const void*, word_t, std::int64_t, std::int64_t);
  auto spread = reinterpret_cast<fn>(&__f_spread);
  const std::int64_t garbage = std::int64_t{0x5a5a} << 32;
  const std::int32_t value = 77;
  fixture::result r(1);
  spread(r.desc<word_t>(), &value, 4, garbage | 1, garbage | 2);
  EXPECT_EQ(r.extent(0), 2u);
  EXPECT_EQ(r.get<std::int32_t>(1), 77);
  fixture::result e(1);
  spread(e.desc<word_t>(), &value, 4, garbage | 1, garbage | 0xFFFFFFFF);  // -1: no copies
  EXPECT_EQ(e.extent(0), 0u);
}
#endif

TEST(SpreadDeath, BadDimNullBaseAndOverflow) {
  const double x = 1;
  for (std::int32_t dim : {0, 2, -1}) EXPECT_FATAL(__f_spread(nullptr, &x, 8, dim, 1), 1192);
  for (int n : {1, 3, 6}) {
    fixture::darray src(8, {std::vector<word_t>(n, 2)});
    fixture::result r(n + 1);
    EXPECT_FATAL(kSpread[n](r.desc<word_t>(), src.words(), 8, 0, 1), 1192);
    EXPECT_FATAL(kSpread[n](r.desc<word_t>(), src.words(), 8, n + 2, 1), 1192);
    src.set_base(nullptr);  // reported before DIM is looked at
    EXPECT_FATAL(kSpread[n](r.desc<word_t>(), src.words(), 8, 1, 1), 1191);
    EXPECT_FATAL(kSpread[n](r.desc<word_t>(), src.words(), 8, n + 2, 1), 1191);
  }
  // A result too large for the word is refused as a lack of space, never a short block.
  const word_t half = ~word_t{0} / 2;
  word_t huge[5] = {reinterpret_cast<word_t>(&x), half, 8, 0, 1};
  fixture::result r(2);
  EXPECT_FATAL(__f_spread_a1(r.desc<word_t>(), huge, 8, 2, 3), 12);
  EXPECT_FATAL(__f_spread(r.desc<word_t>(), &x, half, 1, 3), 12);
}

}  // namespace

}  // namespace spread_test_unit
