// MATMUL of a vector by a matrix (a12) and of a matrix by a vector (a21): the element arithmetic
// of each class of kind pair, the frames' empty and fatal paths, and every pair against
// gfortran's MATMUL on strided operands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "common/death.hpp"
#include "products_cases.hpp"

namespace matmul_test_unit {

namespace {

using namespace products_test;
using fixture::darray;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The `len` elements of kind R that f computes for a and b, with the result descriptor checked.
template <class R>
std::vector<R> call(vec_fn f, darray& a, darray& b, word_t len) {
  fixture::result r(1);
  f(r.desc<word_t>(), a.words(), b.words());
  EXPECT_EQ(r.extent(0), len);
  EXPECT_EQ(r.stride(0), static_cast<sword_t>(sizeof(R)));
  std::vector<R> out;
  for (word_t j = 0; j < len; ++j) out.push_back(r.get<R>(j));
  return out;
}

// MATMUL(a, b) of a vector a and a k by n matrix b (k = a.size(), b in array element order).
template <class R, class A, class B>
std::vector<R> vm(vec_fn f, const std::vector<A>& a, word_t n, const std::vector<B>& b) {
  darray da = vec(a), db = mat(a.size(), n, b);
  return call<R>(f, da, db, n);
}

// MATMUL(a, b) of an m by k matrix a (array element order) and a vector b (k = b.size()).
template <class R, class A, class B>
std::vector<R> mv(vec_fn f, word_t m, const std::vector<A>& a, const std::vector<B>& b) {
  darray da = mat(m, b.size(), a), db = vec(b);
  return call<R>(f, da, db, m);
}

// Same value, NaN included, and the same sign of zero.
testing::AssertionResult same(double got, double want) {
  if ((std::isnan(got) && std::isnan(want)) ||
      (got == want && std::signbit(got) == std::signbit(want)))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << got << " instead of " << want;
}
template <class C>
testing::AssertionResult same(const C& got, double re, double im) {
  const auto r = same(static_cast<double>(got.re), re), i = same(static_cast<double>(got.im), im);
  if (r && i) return r;
  return testing::AssertionFailure()
         << "(" << static_cast<double>(got.re) << ", " << static_cast<double>(got.im)
         << ") instead of (" << re << ", " << im << ")";
}

TEST(Matmul, IntegerElementsKeepTheLowOrderBytesOfTheWrappedSum) {
  using I1 = std::vector<std::int8_t>;
  using I8 = std::vector<std::int64_t>;
  EXPECT_EQ(mv<std::int8_t>(__f_matmul_a21_i1i1, 1, I1{127, 127}, I1{127, 127})[0], 2);
  EXPECT_EQ(mv<std::int8_t>(__f_matmul_a21_i1i1, 1, I1{-128}, I1{-128})[0], 0);
  EXPECT_EQ(vm<std::int8_t>(__f_matmul_a12_i1i1, I1{10, 10, 10}, 1, I1{10, 10, 10})[0], 44);
  EXPECT_EQ(mv<std::int16_t>(__f_matmul_a21_i2i2, 1, std::vector<std::int16_t>{300},
                             std::vector<std::int16_t>{300})[0],
            24464);
  EXPECT_EQ(mv<std::int32_t>(__f_matmul_a21_i4i4, 1, std::vector<std::int32_t>{2147483647},
                             std::vector<std::int32_t>{2})[0],
            -2);
  EXPECT_EQ(mv<std::int64_t>(__f_matmul_a21_i1i8, 1, I1{-128},
                             I8{std::numeric_limits<std::int64_t>::max()})[0],
            128);
  EXPECT_EQ(mv<std::int64_t>(__f_matmul_a21_i4i8, 1, std::vector<std::int32_t>{-1}, I8{1})[0], -1);
  EXPECT_EQ(vm<std::int32_t>(__f_matmul_a12_i1i4, I1{-1}, 1, std::vector<std::int32_t>{1})[0], -1);
}

TEST(Matmul, RealElementsSumInOrderInTheResultPrecision) {
  using R4 = std::vector<float>;
  using I4 = std::vector<std::int32_t>;
  // 1 + 1e8 rounds to 1e8 in single precision before the cancellation.
  EXPECT_EQ(mv<float>(__f_matmul_a21_r4i4, 1, R4{1, 1e8f, -1e8f}, I4{1, 1, 1})[0], 0.0f);
  EXPECT_EQ(vm<double>(__f_matmul_a12_r8i4, std::vector<double>{1, 1e8, -1e8}, 1, I4{1, 1, 1})[0],
            1.0);
  EXPECT_EQ(vm<float>(__f_matmul_a12_r4r4, R4{1, 1e8f, -1e8f}, 1, R4{1, 1, 1})[0], 0.0f);
  // Many rows and columns at once (the vector loops): every element still sums in order.
  const std::vector<float> row{1, 1, 1, 1e8f, -1e8f, 1};
  std::vector<float> rows, columns;  // 21 by 6 with that row, 6 by 21 with that column
  for (float v : row) rows.insert(rows.end(), 21, v);
  for (int j = 0; j < 21; ++j) columns.insert(columns.end(), row.begin(), row.end());
  for (float r : mv<float>(__f_matmul_a21_r4i4, 21, rows, I4(6, 1))) EXPECT_EQ(r, 1.0f);
  for (float r : vm<float>(__f_matmul_a12_i4r4, I4(6, 1), 21, columns)) EXPECT_EQ(r, 1.0f);
  // INTEGER(8) into single in one rounding; INTEGER(4) above 2^24 rounded into single only.
  const std::int64_t big = (std::int64_t{1} << 60) + (std::int64_t{1} << 36) + 1;
  EXPECT_EQ(mv<float>(__f_matmul_a21_i8r4, 1, std::vector<std::int64_t>{big}, R4{1})[0],
            0x1p60f + 0x1p37f);
  EXPECT_EQ(vm<float>(__f_matmul_a12_i8r4, std::vector<std::int64_t>{(1 << 24) + 1}, 1, R4{1})[0],
            0x1p24f);
  EXPECT_EQ(mv<double>(__f_matmul_a21_i4r8, 1, I4{(1 << 24) + 1}, std::vector<double>{1})[0],
            0x1p24 + 1);
  EXPECT_EQ(mv<double>(__f_matmul_a21_r4r8, 1, R4{0.1f}, std::vector<double>{1})[0],
            static_cast<double>(0.1f));
  EXPECT_EQ(mv<float>(__f_matmul_a21_i1r4, 1, std::vector<std::int8_t>{-128}, R4{1})[0], -128);
  // Single-precision products overflow; no term is skipped; sums start at +0.
  EXPECT_TRUE(std::isnan(mv<float>(__f_matmul_a21_r4i4, 1, R4{3e38f, -3e38f}, I4{2, 2})[0]));
  EXPECT_TRUE(std::isnan(mv<double>(__f_matmul_a21_r8i1, 1, std::vector<double>{kInf, 1},
                                    std::vector<std::int8_t>{0, 1})[0]));
  EXPECT_TRUE(
      same(mv<double>(__f_matmul_a21_r8i4, 1, std::vector<double>{-0.0, -0.0}, I4{1, 1})[0], 0.0));
}

TEST(Matmul, QuadElementsAreBinary128) {
  using Q = std::vector<r16>;
  const r16 big = static_cast<r16>(0x1p120);
  const r16 z = mv<r16>(__f_matmul_a21_r16r16, 1, Q{big, 1, -big}, Q{1, 1, 1})[0];
  EXPECT_TRUE(z == 0 && !std::signbit(static_cast<double>(z)));
  EXPECT_TRUE(vm<r16>(__f_matmul_a12_i8r16,
                      std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::min()}, 1,
                      Q{1})[0] == std::numeric_limits<std::int64_t>::min());
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_TRUE(mv<r16>(__f_matmul_a21_r8r16, 1, std::vector<double>{tiny}, Q{1})[0] == tiny);
  EXPECT_TRUE(std::isnan(static_cast<double>(mv<r16>(
      __f_matmul_a21_r16i2, 1, Q{static_cast<r16>(kInf), 1}, std::vector<std::int16_t>{0, 1})[0])));
}

TEST(Matmul, ComplexElementsConjugateNothing) {
  using C8 = std::vector<c8>;
  using C16 = std::vector<c16>;
  using C32 = std::vector<c32>;
  EXPECT_TRUE(same(vm<c16>(__f_matmul_a12_c16c16, C16{{1, 2}}, 1, C16{{3, 4}})[0], -5, 10));
  EXPECT_TRUE(same(vm<c32>(__f_matmul_a12_c32c32, C32{{1, 2}}, 1, C32{{3, 4}})[0], -5, 10));
  EXPECT_TRUE(same(mv<c16>(__f_matmul_a21_c16c8, 1, C16{{0, 1}}, C8{{0, 1}})[0], -1, 0));
  EXPECT_TRUE(same(mv<c16>(__f_matmul_a21_c8c16, 1, C8{{0, 1}}, C16{{0, 1}})[0], -1, 0));
  // A real or integer factor multiplies each part: no zero imaginary part, so no NaN.
  EXPECT_TRUE(
      same(vm<c16>(__f_matmul_a12_c16r8, C16{{kInf, 1}}, 1, std::vector<double>{2})[0], kInf, 2));
  EXPECT_TRUE(same(mv<c16>(__f_matmul_a21_c16c8, 1, C16{{kInf, 0}}, C8{{1, 0}})[0], kInf, kNaN));
  EXPECT_TRUE(same(
      mv<c16>(__f_matmul_a21_c16i4, 1, C16{{kInf, 0}}, std::vector<std::int32_t>{1})[0], kInf, 0));
  EXPECT_TRUE(
      same(mv<c8>(__f_matmul_a21_c8i4, 1, C8{{std::nanf(""), 1}}, std::vector<std::int32_t>{2})[0],
           kNaN, 2));
  EXPECT_TRUE(same(
      mv<c32>(__f_matmul_a21_r16c32, 1, std::vector<r16>{2}, C32{{1, static_cast<r16>(kInf)}})[0],
      2, kInf));
  // COMPLEX(4) with REAL(8) gives COMPLEX(8): parts widened, nothing rounded to single.
  EXPECT_TRUE(same(vm<c16>(__f_matmul_a12_c8r8, C8{{1, 0}}, 1, std::vector<double>{1 + 0x1p-30})[0],
                   1 + 0x1p-30, 0));
  const std::int64_t big = (std::int64_t{1} << 60) + (std::int64_t{1} << 36) + 1;
  EXPECT_TRUE(same(vm<c8>(__f_matmul_a12_c8i8, C8{{1, 0}}, 1, std::vector<std::int64_t>{big})[0],
                   0x1p60 + 0x1p37, 0));
  EXPECT_TRUE(same(mv<c16>(__f_matmul_a21_i8c16, 1, std::vector<std::int64_t>{big}, C16{{1, 0}})[0],
                   0x1p60 + 0x1p36, 0));
  EXPECT_TRUE(same(mv<c8>(__f_matmul_a21_i1c8, 1, std::vector<std::int8_t>{-128}, C8{{1, -1}})[0],
                   -128, 128));
  // Sums in increasing p, in the result precision.
  EXPECT_TRUE(same(vm<c8>(__f_matmul_a12_c8c8, C8{{1, 0}, {1e8f, 0}, {-1e8f, 0}}, 1,
                          C8{{1, 0}, {1, 0}, {1, 0}})[0],
                   0, 0));
  EXPECT_TRUE(same(mv<c8>(__f_matmul_a21_r4c8, 1, std::vector<float>{1, 1, 1},
                          C8{{0x1p24f, 0}, {1, 0}, {-0x1p24f, 0}})[0],
                   0, 0));
  EXPECT_TRUE(same(mv<c16>(__f_matmul_a21_r4c16, 1, std::vector<float>{1, 1, 1},
                           C16{{0x1p24, 0}, {1, 0}, {-0x1p24, 0}})[0],
                   1, 0));
  // Each binary128 product is rounded on its own.
  const r16 x = 1 + static_cast<r16>(0x1p-60);
  const c32 sq = mv<c32>(__f_matmul_a21_c32c32, 1, C32{{x, 1}}, C32{{x, 1}})[0];
  EXPECT_TRUE(sq.re == static_cast<r16>(0x1p-59) && sq.im == 2 + static_cast<r16>(0x1p-59));
  EXPECT_TRUE(
      same(mv<c16>(__f_matmul_a21_c16r8, 1, C16{{-0.0, -0.0}}, std::vector<double>{1})[0], 0, 0));
}

TEST(Matmul, LogicalElementsAreOneOrZeroOfTheWiderKind) {
  using L4 = std::vector<std::uint32_t>;
  EXPECT_EQ(mv<std::uint32_t>(__f_matmul_a21_l4l4, 1, L4{1, 1}, L4{2, 2})[0], 0u);
  EXPECT_EQ(mv<std::uint32_t>(__f_matmul_a21_l1l4, 1, std::vector<std::uint8_t>{0x80}, L4{256})[0],
            1u);
  EXPECT_EQ(vm<std::uint32_t>(__f_matmul_a12_l1l4, std::vector<std::uint8_t>{0x80}, 1, L4{256})[0],
            1u);
  EXPECT_EQ(vm<std::uint64_t>(__f_matmul_a12_l4l8, L4{0xffffffffu}, 1,
                              std::vector<std::uint64_t>{std::uint64_t{1} << 63})[0],
            1u);
  EXPECT_EQ(
      mv<std::uint64_t>(__f_matmul_a21_l8l8, 1, std::vector<std::uint64_t>{std::uint64_t{1} << 32},
                        std::vector<std::uint64_t>{(std::uint64_t{1} << 32) - 1})[0],
      0u);
  EXPECT_EQ(mv<std::uint16_t>(__f_matmul_a21_l2l1, 1, std::vector<std::uint16_t>{7},
                              std::vector<std::uint8_t>{0xff})[0],
            1u);
  // Row (1, 0, 1, ...) with column (0, 1, 1, ...): true at the third pair; the fourth and
  // fifth elements of both lie in the guard page and are never read.
  darray a = mat(1, 3, L4{1, 0, 1}), b = vec(L4{0, 1, 1});
  a.words()[2] = 5;
  b.words()[1] = 5;
  fixture::result r(1);
  __f_matmul_a21_l4l4(r.desc<word_t>(), a.words(), b.words());
  EXPECT_EQ(r.get<std::uint32_t>(0), 1u);
}

// The result descriptor for an a12 or a21 call: extent, stride and zero bytes as given.
void expect_zero_result(const fixture::result& r, word_t n, word_t es) {
  EXPECT_NE(r.base(), nullptr);
  EXPECT_EQ(r.extent(0), n);
  EXPECT_EQ(r.stride(0), static_cast<sword_t>(es));
  EXPECT_TRUE(r.untouched_tail());
  for (word_t b = 0; b < n * es; ++b) EXPECT_EQ(r.base()[b], 0) << b;
}

TEST(Matmul, EmptyOperandsGiveZeroElements) {
  // Operands whose base points into the guard page: any read would fault.
  fixture::guarded guard(16);
  const word_t g = reinterpret_cast<word_t>(guard.data() + guard.size());
  struct empty_case {
    word_t vector_extent, k, n;  // a12: vector, matrix k by n
  };
  for (const empty_case c : {empty_case{0, 0, 3}, {0, 4, 3}, {4, 0, 3}, {4, 4, 0}}) {
    word_t a[3] = {g, c.vector_extent, 16};
    word_t b[5] = {g, c.k, c.n, 16, 64};
    fixture::result r12(1);
    __f_matmul_a12_c16c16(r12.desc<word_t>(), a, b);
    expect_zero_result(r12, c.n, 16);
    fixture::result r32(1);
    __f_matmul_a12_c32r16(r32.desc<word_t>(), a, b);
    expect_zero_result(r32, c.n, 32);
    // a21: the same extents as MATRIX_A m by k (m = n) and MATRIX_B of vector_extent.
    word_t ma[5] = {g, c.n, c.k, 16, 64};
    fixture::result r21(1);
    __f_matmul_a21_l2l8(r21.desc<word_t>(), ma, a);
    expect_zero_result(r21, c.n, 8);
  }
}

TEST(Matmul, ZeroStrideRepeatsAColumn) {
  darray a = vec(std::vector<std::int32_t>{1, 2, 3}),
         b = mat(3, 1, std::vector<std::int16_t>{4, 5, 6});
  b.words()[2] = 4;
  b.words()[4] = 0;
  fixture::result r(1);
  __f_matmul_a12_i4i2(r.desc<word_t>(), a.words(), b.words());
  for (word_t j = 0; j < 4; ++j) EXPECT_EQ(r.get<std::int32_t>(j), 32);
}

TEST(MatmulDeathTest, NullBasesShortOperandsAndOversizedResultsAreFatal) {
  darray v = vec(std::vector<double>{1, 2}), m = mat(3, 3, std::vector<double>(9, 1.0));
  word_t null_v[3] = {0, 0, 8}, null_m[5] = {0, 0, 0, 8, 0};
  fixture::result r(1);
  EXPECT_FATAL(__f_matmul_a12_r8i4(r.desc<word_t>(), v.words(), null_m), 1191);
  EXPECT_FATAL(__f_matmul_a12_r8i4(r.desc<word_t>(), null_v, m.words()), 1191);
  EXPECT_FATAL(__f_matmul_a21_r8r4(r.desc<word_t>(), m.words(), null_v), 1191);
  // The vector is shorter than the inner extent 3.
  EXPECT_FATAL(__f_matmul_a12_r8r8(r.desc<word_t>(), v.words(), m.words()), 1197);
  EXPECT_FATAL(__f_matmul_a21_r8c16(r.desc<word_t>(), m.words(), v.words()), 1197);
  // A result whose byte count does not fit in a word: out of space, whether there are terms to
  // sum or not (then the result is all zeros of that size).
  word_t huge[5] = {m.words()[0], 0, ~word_t{0} / 8, 8, 0};
  EXPECT_EXIT(__f_matmul_a12_c32c32(r.desc<word_t>(), v.words(), huge),
              testing::KilledBySignal(SIGABRT), death::message(12));
  for (const word_t k : {0, 2}) {
    const word_t tall[5] = {m.words()[0], ~word_t{0} / 4, k, 0, 8};
    EXPECT_FATAL(__f_matmul_a21_r8i4(r.desc<word_t>(), tall, v.words()), 12) << k;
    EXPECT_FATAL(__f_matmul_a21_c32r16(r.desc<word_t>(), tall, v.words()), 12) << k;
  }
}

// Every pair against gfortran's MATMUL on exact data: MATRIX_A and MATRIX_B stored apart and
// backwards, result kind and stride as the pair's.
TEST(Matmul, BothVectorFormsAgreeWithGfortranOnExactData) {
  std::mt19937 rng(29);
  auto value = [&](const kind& k) {
    return k.cls == 'l' ? static_cast<int>(rng() % 4 == 0) : static_cast<int>(rng() % 13) - 6;
  };
  for (const pair& p : all_pairs()) {
    const kind ka = kind_of(p.a), kb = kind_of(p.b), kr = kind_of(matmul_code(p.a, p.b));
    for (int form = 1; form <= 2; ++form) {
      vec_fn f = form == 1 ? p.a12 : p.a21;
      if (f == nullptr) continue;
      for (const word_t m : {1, 3}) {
        for (const word_t k : {1, 5}) {
          const word_t n = m + 1;  // a12: k by n; a21: m by k
          darray a = form == 1 ? darray(ka.size, {{k}, {}, {-2 * static_cast<sword_t>(ka.size)}})
                               : darray(ka.size, {{m, k},
                                                  {},
                                                  {-static_cast<sword_t>(ka.size),
                                                   static_cast<sword_t>((m + 2) * ka.size)}});
          darray b = form == 2 ? darray(kb.size, {{k}, {}, {3 * static_cast<sword_t>(kb.size)}})
                               : darray(kb.size, {{k, n},
                                                  {},
                                                  {static_cast<sword_t>(kb.size),
                                                   -static_cast<sword_t>((k + 1) * kb.size)}});
          std::vector<char> da(a.count() * ka.size), db(b.count() * kb.size);
          for (std::size_t i = 0; i < a.count(); ++i) {
            const int re = value(ka), im = value(ka);
            put(ka, a.at_position(i), re, im);
            put(ka, da.data() + i * ka.size, re, im);
          }
          for (std::size_t i = 0; i < b.count(); ++i) {
            const int re = value(kb), im = value(kb);
            put(kb, b.at_position(i), re, im);
            put(kb, db.data() + i * kb.size, re, im);
          }
          const word_t len = form == 1 ? n : m;
          std::vector<char> theirs(len * kr.size);
          p.oracle(form, static_cast<std::int32_t>(m), static_cast<std::int32_t>(k),
                   static_cast<std::int32_t>(n), da.data(), db.data(), theirs.data());
          fixture::result r(1);
          f(r.desc<word_t>(), a.words(), b.words());
          ASSERT_EQ(r.extent(0), len) << p.a << p.b;
          ASSERT_EQ(r.stride(0), static_cast<sword_t>(kr.size)) << p.a << p.b;
          for (word_t j = 0; j < len; ++j)
            for (int part = 0; part < 2; ++part)
              EXPECT_EQ(get(kr, r.base() + j * kr.size, part),
                        get(kr, theirs.data() + j * kr.size, part))
                  << "a" << (form == 1 ? "12_" : "21_") << p.a << p.b << " m=" << m << " k=" << k
                  << " element " << j;
        }
      }
    }
  }
}

}  // namespace

}  // namespace matmul_test_unit
