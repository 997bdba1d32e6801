// DOT_PRODUCT: the generic members, by class of kind pair (integer, real and mixed, binary128,
// complex, logical), the frame's empty and fatal paths, and every pair against gfortran.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "common/death.hpp"
#include "products_cases.hpp"

namespace dotprod_test_unit {

namespace {

using namespace products_test;
using fixture::darray;

template <class R, class A, class B>
R dot(R (*f)(const word_t*, const word_t*), const std::vector<A>& a, const std::vector<B>& b,
      sword_t step_a = 1, sword_t step_b = 1) {
  darray da = vec(a, step_a), db = vec(b, step_b);
  return f(da.words(), db.words());
}

template <class R, class A, class B>
R cdot(void (*f)(void*, const word_t*, const word_t*), const std::vector<A>& a,
       const std::vector<B>& b) {
  darray da = vec(a), db = vec(b);
  R r;
  std::memset(&r, 0x5a, sizeof r);
  f(&r, da.words(), db.words());
  return r;
}

constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
const double kInf = std::numeric_limits<double>::infinity();

TEST(DotProduct, IntegerSumsWrapInTheirWidth) {
  using I1 = std::vector<std::int8_t>;
  using I4 = std::vector<std::int32_t>;
  using I8 = std::vector<std::int64_t>;
  // The whole 32-bit sum comes back, not narrowed to INTEGER(1).
  EXPECT_EQ(dot(__f_dotprod_s1_i1i1, I1{127, 127}, I1{127, 127}), 2 * 127 * 127);
  EXPECT_EQ(dot(__f_dotprod_s1_i4i4, I4{kMax32, 1}, I4{1, 1}), std::numeric_limits<int>::min());
  EXPECT_EQ(dot(__f_dotprod_s1_i4i4, I4{65536}, I4{65536}), 0);
  // Operands are signed and extended to the working width.
  EXPECT_EQ(dot(__f_dotprod_s1_i4i8, I4{-1}, I8{1}), -1);
  EXPECT_EQ(dot(__f_dotprod_s1_i1i4, I1{-1}, I4{1}), -1);
  EXPECT_EQ(dot(__f_dotprod_s1_i1i8, I1{-128}, I8{kMax64}), 128);
  EXPECT_EQ(dot(__f_dotprod_s1_i8i8, I8{std::int64_t{1} << 32}, I8{std::int64_t{1} << 32}), 0);
  // A stride of 0 repeats one element; a negative one walks down from the base.
  EXPECT_EQ(
      dot(__f_dotprod_s1_i2i2, std::vector<std::int16_t>{3}, std::vector<std::int16_t>{5}, 0, 0),
      15);
  darray a = vec(I4{3}, 0), b = vec(I4{5, 5, 5, 5});
  a.words()[1] = 4;
  EXPECT_EQ(__f_dotprod_s1_i4i4(a.words(), b.words()), 60);
  EXPECT_EQ(dot(__f_dotprod_s1_i4i2, I4{1, 2, 3}, std::vector<std::int16_t>{4, 5, 6}, -1, 2), 32);
}

TEST(DotProduct, RealSumsRunInOrderInTheResultPrecision) {
  using I4 = std::vector<std::int32_t>;
  using I8 = std::vector<std::int64_t>;
  using R4 = std::vector<float>;
  using R8 = std::vector<double>;
  // Each addition rounds in single precision; the order is increasing i.
  EXPECT_EQ(dot(__f_dotprod_s1_r4i4, R4{0x1p24f, 1, 1}, I4{1, 1, 1}), 0x1p24f);
  EXPECT_EQ(dot(__f_dotprod_s1_r4i4, R4{1, 1e8f, -1e8f}, I4{1, 1, 1}), 0.0f);
  EXPECT_EQ(dot(__f_dotprod_s1_r8i4, R8{1, 1e8, -1e8}, I4{1, 1, 1}), 1.0);
  // Dense runs long enough for the unrolled loop: 3 is absorbed by 1e8, the last 1 is not.
  EXPECT_EQ(dot(__f_dotprod_s1_r4i4, R4{1, 1, 1, 1e8f, -1e8f, 1, 0, 0, 0}, I4(9, 1)), 1.0f);
  // Also with the operands stored backwards and apart: the same terms in the same order.
  EXPECT_EQ(dot(__f_dotprod_s1_r4i4, R4{1, 1e8f, -1e8f}, I4{1, 1, 1}, -2, -1), 0.0f);
  // INTEGER(8) into REAL(4) in one rounding, not by way of REAL(8).
  const std::int64_t big = (std::int64_t{1} << 60) + (std::int64_t{1} << 36) + 1;
  EXPECT_EQ(dot(__f_dotprod_s1_r4i8, R4{1}, I8{big}), 0x1p60f + 0x1p37f);
  EXPECT_EQ(dot(__f_dotprod_s1_i8r8, I8{(std::int64_t{1} << 53) + 1}, R8{1}), 0x1p53);
  EXPECT_EQ(dot(__f_dotprod_s1_i4r4, I4{(1 << 24) + 1}, R4{1}), 0x1p24f);
  EXPECT_EQ(dot(__f_dotprod_s1_i4r8, I4{(1 << 24) + 1}, R8{1}), 0x1p24 + 1);
  EXPECT_EQ(dot(__f_dotprod_s1_r4r8, R4{0.1f}, R8{1}), static_cast<double>(0.1f));
  // The sum starts at +0: products of -0 give +0. Infinity times zero is a NaN that stays.
  const double z = dot(__f_dotprod_s1_r8i4, R8{-0.0, -0.0}, I4{1, 1});
  EXPECT_EQ(z, 0.0);
  EXPECT_FALSE(std::signbit(z));
  EXPECT_TRUE(std::isnan(dot(__f_dotprod_s1_r8i1, R8{kInf, 1}, std::vector<std::int8_t>{0, 1})));
  EXPECT_EQ(dot(__f_dotprod_s1_r4i4, R4{3e38f}, I4{2}), std::numeric_limits<float>::infinity());
}

TEST(DotProduct, QuadSumsAreBinary128) {
  using Q = std::vector<r16>;
  const r16 big = static_cast<r16>(0x1p120);
  const r16 z = dot(__f_dotprod_s1_r16r16, Q{big, 1, -big}, Q{1, 1, 1});
  EXPECT_TRUE(z == 0 && !std::signbit(static_cast<double>(z)));
  // Conversions are exact at the ends of each operand's range.
  const std::int64_t low = std::numeric_limits<std::int64_t>::min();
  EXPECT_TRUE(dot(__f_dotprod_s1_i8r16, std::vector<std::int64_t>{low}, Q{1}) == low);
  EXPECT_TRUE(dot(__f_dotprod_s1_r16i8, Q{1}, std::vector<std::int64_t>{kMax64}) ==
              static_cast<r16>(kMax64));
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_TRUE(dot(__f_dotprod_s1_r8r16, std::vector<double>{tiny}, Q{1}) == tiny);
  EXPECT_TRUE(dot(__f_dotprod_s1_r16i1, Q{3}, std::vector<std::int8_t>{-1}) == -3);
  // 1 + 2^-100 survives in binary128.
  const r16 x = 1 + static_cast<r16>(0x1p-100);
  EXPECT_TRUE(dot(__f_dotprod_s1_r16r4, Q{x}, std::vector<float>{1}) == x);
}

TEST(DotProduct, ComplexConjugatesTheFirstOperand) {
  using C8 = std::vector<c8>;
  using C16 = std::vector<c16>;
  auto eq = [](auto v, double re, double im) {
    return static_cast<double>(v.re) == re && static_cast<double>(v.im) == im;
  };
  EXPECT_TRUE(eq(cdot<c16>(__f_dotprod_s1_c16c8, C16{{0, 1}}, C8{{0, 1}}), 1, 0));
  EXPECT_TRUE(eq(cdot<c16>(__f_dotprod_s1_i1c16, std::vector<std::int8_t>{1}, C16{{0, 1}}), 0, 1));
  EXPECT_TRUE(eq(cdot<c16>(__f_dotprod_s1_c16i1, C16{{0, 1}}, std::vector<std::int8_t>{1}), 0, -1));
  EXPECT_TRUE(
      eq(cdot<c32>(__f_dotprod_s1_c32c32, std::vector<c32>{{1, 2}}, std::vector<c32>{{3, 4}}), 11,
         -2));
  // The term is complete before it is added: 2^-53 + 2^-53 = 2^-52 survives.
  EXPECT_TRUE(
      eq(cdot<c16>(__f_dotprod_s1_c16c8, C16{{1, 0}, {0x1p-53, 0x1p-53}}, C8{{1, 0}, {1, 1}}),
         1 + 0x1p-52, 0));
  // Integers are converted to the complex precision first (rounded into single), and -c is
  // that value negated, also for the most negative INTEGER(4).
  EXPECT_TRUE(
      eq(cdot<c8>(__f_dotprod_s1_c8i4, C8{{1, 1}}, std::vector<std::int32_t>{(1 << 24) + 1}),
         0x1p24, -0x1p24));
  EXPECT_TRUE(eq(cdot<c8>(__f_dotprod_s1_c8i4, C8{{0, 1}},
                          std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::min()}),
                 0, 0x1p31));
  // A real of greater precision: products in that precision, rounded to the complex kind's.
  EXPECT_TRUE(eq(cdot<c16>(__f_dotprod_s1_c16r16, C16{{1, 1}},
                           std::vector<r16>{1 + static_cast<r16>(0x1p-60)}),
                 1, -1));
  const c8 r = cdot<c8>(__f_dotprod_s1_c8r8, C8{{1, 2}}, std::vector<double>{0.1});
  EXPECT_EQ(r.re, static_cast<float>(0.1));
  EXPECT_EQ(r.im, static_cast<float>(2 * -0.1));
  EXPECT_TRUE(
      eq(cdot<c8>(__f_dotprod_s1_r8c8, std::vector<double>{1 + 0x1p-30}, C8{{1, 2}}), 1, 2));
  // Terms of -0 in both parts give +0 in both parts.
  const c16 z = cdot<c16>(__f_dotprod_s1_c16r8, C16{{-0.0, 0.0}}, std::vector<double>{1});
  EXPECT_FALSE(std::signbit(z.re) || std::signbit(z.im));
}

TEST(DotProduct, ComplexResultMayOverlapAnOperand) {
  darray a = vec(std::vector<c16>{{1, 2}, {3, 4}}), b = vec(std::vector<c8>{{1, 0}, {1, 0}});
  __f_dotprod_s1_c16c8(a.at_position(0), a.words(), b.words());
  EXPECT_EQ(a.get<c16>(0).re, 4);
  EXPECT_EQ(a.get<c16>(0).im, -6);
}

TEST(DotProduct, LogicalPairsTestTheAndOfSignExtendedElements) {
  using L1 = std::vector<std::uint8_t>;
  using L4 = std::vector<std::uint32_t>;
  using L8 = std::vector<std::uint64_t>;
  EXPECT_EQ(dot(__f_dotprod_s1_l4l4, L4{2}, L4{1}), 0);
  EXPECT_EQ(dot(__f_dotprod_s1_l4l4, L4{1}, L4{3}), 1);
  EXPECT_EQ(dot(__f_dotprod_s1_l1l4, L1{0x80}, L4{0x100}), 1);
  EXPECT_EQ(dot(__f_dotprod_s1_l1l4, L1{0x40}, L4{0x100}), 0);
  EXPECT_EQ(dot(__f_dotprod_s1_l4l8, L4{0x80000000u}, L8{std::uint64_t{1} << 32}), 1);
  EXPECT_EQ(dot(__f_dotprod_s1_l4l8, L4{1}, L8{std::uint64_t{1} << 32}), 0);
  EXPECT_EQ(dot(__f_dotprod_s1_l8l8, L8{std::uint64_t{1} << 40}, L8{std::uint64_t{3} << 40}), 1);
  // The search stops at the first true pair: the elements after it lie in the guard page.
  darray a = vec(L4{1}), b = vec(L4{1});
  a.words()[1] = 3;
  b.words()[1] = 3;
  EXPECT_EQ(__f_dotprod_s1_l4l4(a.words(), b.words()), 1);
}

TEST(DotProduct, EmptyOperandsGiveZeroWithoutReadingAnElement) {
  // A VECTOR_A whose base points into the guard page: any read would fault.
  fixture::guarded guard(16);
  word_t a[3] = {reinterpret_cast<word_t>(guard.data() + guard.size()), 3, 8};
  word_t b[3] = {reinterpret_cast<word_t>(guard.data() + guard.size()), 0, 8};
  EXPECT_EQ(__f_dotprod_s1_i8i8(a, b), 0);
  a[1] = 0;
  b[1] = 5;
  EXPECT_EQ(__f_dotprod_s1_i8i8(a, b), 0);
  EXPECT_TRUE(__f_dotprod_s1_r16r16(a, b) == 0);
  c32 z;
  std::memset(&z, 0x77, sizeof z);
  __f_dotprod_s1_c32c8(&z, a, b);
  const unsigned char zero[sizeof z] = {};
  EXPECT_EQ(std::memcmp(&z, zero, sizeof z), 0);
  EXPECT_EQ(__f_dotprod_s1_l2l8(a, b), 0);
}

TEST(DotProductDeathTest, NullBasesAndShortOperandsAreFatal) {
  darray a = vec(std::vector<std::int32_t>{1, 2, 3}), b = vec(std::vector<double>{1, 2});
  word_t null_empty[3] = {0, 0, 4};
  EXPECT_FATAL(__f_dotprod_s1_i4r8(null_empty, null_empty), 1191);
  EXPECT_FATAL(__f_dotprod_s1_i4r8(a.words(), null_empty), 1191);
  c16 r;
  EXPECT_FATAL(__f_dotprod_s1_c16i4(&r, null_empty, a.words()), 1191);
  // VECTOR_B has fewer elements than VECTOR_A.
  EXPECT_FATAL(__f_dotprod_s1_i4r8(a.words(), b.words()), 1197);
  EXPECT_FATAL(__f_dotprod_s1_l4l4(a.words(), b.words()), 1197);
}

// Every pair against gfortran's DOT_PRODUCT on data whose products and sums are exact (small
// integers, logicals 0 and 1), VECTOR_A two elements apart and VECTOR_B walked backwards.
TEST(DotProduct, AgreesWithGfortranOnExactData) {
  std::mt19937 rng(17);
  for (const pair& p : all_pairs()) {
    if (p.dot == nullptr) continue;
    const kind ka = kind_of(p.a), kb = kind_of(p.b);
    const kind ours_k = kind_of(dot_code(p.a, p.b)), theirs_k = kind_of(matmul_code(p.a, p.b));
    for (word_t n : {1, 2, 9, 31}) {
      darray a(ka.size, {{n}, {}, {2 * static_cast<sword_t>(ka.size)}});
      darray b(kb.size, {{n}, {}, {-static_cast<sword_t>(kb.size)}});
      std::vector<char> dense_a(n * ka.size), dense_b(n * kb.size);
      auto value = [&](const kind& k) {
        return k.cls == 'l' ? static_cast<int>(rng() % 5 == 0) : static_cast<int>(rng() % 13) - 6;
      };
      for (word_t i = 0; i < n; ++i) {
        const int ar = value(ka), ai = value(ka), br = value(kb), bi = value(kb);
        put(ka, a.at_position(i), ar, ai);
        put(ka, dense_a.data() + i * ka.size, ar, ai);
        put(kb, b.at_position(i), br, bi);
        put(kb, dense_b.data() + i * kb.size, br, bi);
      }
      alignas(16) char ours[32] = {}, theirs[32] = {};
      p.dot(ours, a.words(), b.words());
      p.oracle(0, 0, static_cast<std::int32_t>(n), 0, dense_a.data(), dense_b.data(), theirs);
      for (int part = 0; part < 2; ++part)
        EXPECT_EQ(get(ours_k.cls == 'c' ? ours_k : theirs_k, ours, part),
                  get(theirs_k, theirs, part))
            << p.a << p.b << " n=" << n << " part " << part;
    }
  }
}

}  // namespace

}  // namespace dotprod_test_unit
