// The small-dimension GEMM kernels: bit for bit against Debian's reference BLAS wherever their
// element sequences are the reference loops (update form, dot form from +0), and the cases that
// are their own: where a dot sum starts, the zero-skip, the precision of COMPLEX(4) products.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "common/hidden.hpp"
#include "common/kinds.hpp"
#include "kernels/blas_types.hpp"
#include "kernels/ktest.hpp"

namespace asp_test_unit {

namespace {

using namespace blas_test;

template <class E>
gemm_fn<E> ours() {
  static const auto f = hidden::function<gemm_fn<E>>(YLA_LIB_PATH, precision<E>::small);
  if (f == nullptr) ADD_FAILURE() << precision<E>::small << " not found";
  return f;
}

template <class E>
gemm_fn<E> reference() {
  return kt::reference<gemm_fn<E>>(precision<E>::reference_gemm);
}

// Values of one sign pattern and mixed magnitudes, never zero. `exact` keeps them small
// integers, so that every product and sum is exact in any precision and order.
template <class E>
E value(std::mt19937& g, bool exact) {
  auto part = [&] {
    const double sign = g() & 1 ? -1.0 : 1.0;
    if (exact) return sign * static_cast<double>(1 + g() % 7);
    return sign * std::ldexp(1.0 + (g() % 1000) / 997.0, static_cast<int>(g() % 7) - 3);
  };
  if constexpr (is_complex<E>) {
    using R = decltype(E{}.re);
    return E{static_cast<R>(part()), static_cast<R>(part())};
  } else {
    return static_cast<E>(part());
  }
}

// Runs ours and the reference on the same m x n x k problem and compares C bit for bit.
template <class E>
::testing::AssertionResult same_as_reference(char ta, char tb, i32 m, i32 n, i32 k, E alpha, E beta,
                                             bool exact, unsigned seed) {
  std::mt19937 g(seed);
  const bool na = ta == 'N' || ta == 'n', nb = tb == 'N' || tb == 'n';
  const i32 lda = (na ? m : k) + 1, ldb = (nb ? k : n) + 2, ldc = m + 3;
  std::vector<E> a(static_cast<std::size_t>(lda) * (na ? k : m)),
      b(static_cast<std::size_t>(ldb) * (nb ? n : k)), c(static_cast<std::size_t>(ldc) * n);
  for (auto& v : a) v = value<E>(g, exact);
  for (auto& v : b) v = value<E>(g, exact);
  for (auto& v : c) v = value<E>(g, exact);
  std::vector<E> want = c;
  ours<E>()(&ta, &tb, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta, c.data(), &ldc, 1,
            1);
  reference<E>()(&ta, &tb, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta, want.data(),
                 &ldc, 1, 1);
  if (kt::same_bits(c, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ta << tb << " " << m << "x" << n << "x" << k;
}

template <class E>
class Asp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (reference<E>() == nullptr) GTEST_SKIP() << "reference BLAS not installed";
  }
};
TYPED_TEST_SUITE(Asp, precisions);

// Every shape with a dimension below 4 among 1..5 and one dimension large, every pair of
// letters, alpha and beta special and general. Exact data for all; rounded data where the
// kernel's own sequence is the reference loop (not the single-precision products of COMPLEX(4),
// not the matrix-vector and rank-1 kernels that the real kernels hand one dimension of 1 to).
TYPED_TEST(Asp, MatchesReferenceOnEveryShape) {
  using E = TypeParam;
  const char letters[] = {'N', 'T', 'C', 'n', 't', 'c'};
  const E scalars[][2] = {{scalar<E>(1, 0), scalar<E>(0, 0)},
                          {scalar<E>(-1.5, 0.5), scalar<E>(1, 0)},
                          {scalar<E>(2, -1), scalar<E>(-0.5, 0.25)}};
  const i32 dims[] = {1, 2, 3, 4, 5, 37};
  for (char ta : letters)
    for (char tb : letters)
      for (i32 m : dims)
        for (i32 n : dims)
          for (i32 k : dims) {
            if (std::min({m, n, k}) >= 4) continue;
            const int big = (m == 37) + (n == 37) + (k == 37);
            if (big > 1) continue;
            const bool level2 =
                !is_complex<E> && ((m == 1 && n >= 4 && k >= 4) || (n == 1 && m >= 4 && k >= 4) ||
                                   (k == 1 && m >= 4 && n >= 4));
            const bool rounded_ok = !std::is_same_v<E, c8> && !level2;
            for (const auto& ab : scalars) {
              EXPECT_TRUE(same_as_reference<E>(ta, tb, m, n, k, ab[0], ab[1], true, m * n + k));
              if (rounded_ok)
                EXPECT_TRUE(same_as_reference<E>(ta, tb, m, n, k, ab[0], ab[1], false, m + n * k));
            }
          }
}

}  // namespace

// The kernels' own behaviour; these need no reference library.
namespace {

template <class E>
class AspOwn : public ::testing::Test {};
TYPED_TEST_SUITE(AspOwn, precisions);

// A dot-form sum of all -0 products: +0 when it starts from +0, -0 from its first product.
// Returns the first k (4..14) at which the result's real part is -0, or 0 if none.
template <class E>
int first_negative_zero(char ta, char tb, i32 m, i32 n, i32 kmin) {
  for (i32 k = kmin; k <= 14; ++k) {
    const bool na = ta == 'N', nb = tb == 'N';
    const i32 lda = na ? m : k, ldb = nb ? k : n, ldc = m;
    // op(A) = (-1, +0) and op(B) = (+0, +0) after any conjugation.
    std::vector<E> a(static_cast<std::size_t>(lda) * (na ? k : m),
                     scalar<E>(-1, ta == 'C' ? -0.0 : 0.0));
    std::vector<E> b(static_cast<std::size_t>(ldb) * (nb ? n : k),
                     scalar<E>(0, tb == 'C' ? -0.0 : 0.0));
    std::vector<E> c(static_cast<std::size_t>(ldc) * n, scalar<E>(7, 7));
    const E alpha = scalar<E>(1, 0), beta = scalar<E>(0, 0);
    ours<E>()(&ta, &tb, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta, c.data(), &ldc,
              1, 1);
    if (std::signbit(re_of(c[0]))) return k;
  }
  return 0;
}

struct start_case {
  char ta, tb;
  i32 m, n;  // with k swept from kmin
  i32 kmin;
  int want[4];  // s, d, c, z: first k whose sum starts from its first product
};

TYPED_TEST(AspOwn, DotSumsStartFromTheFirstProductFromTheThreshold) {
  using E = TypeParam;
  const int p = std::is_same_v<E, float>    ? 0
                : std::is_same_v<E, double> ? 1
                : std::is_same_v<E, c8>     ? 2
                                            : 3;
  const start_case cases[] = {
      // Few result rows (m = 2, 3; m = 1 too for complex), n large.
      {'T', 'N', 2, 6, 4, {9, 9, 9, 8}},
      {'T', 'N', 3, 6, 4, {7, 7, 5, 5}},
      {'C', 'C', 2, 6, 4, {9, 9, 7, 5}},
      {'T', 'C', 1, 6, 4, {0, 0, 7, 8}},
      {'C', 'T', 1, 6, 4, {0, 0, 7, 8}},
      {'T', 'T', 1, 6, 4, {0, 0, 8, 11}},
      // Few result columns.
      {'T', 'N', 6, 2, 4, {9, 9, 9, 8}},
      {'C', 'N', 6, 1, 4, {0, 0, 7, 8}},
      {'C', 'C', 6, 2, 4, {9, 9, 7, 5}},
      {'T', 'C', 6, 3, 4, {7, 7, 5, 5}},
      // Several small dimensions.
      {'T', 'N', 2, 2, 4, {9, 9, 8, 11}},
      {'C', 'C', 1, 1, 4, {9, 9, 6, 6}},
      // Short inner dimension: always from the first product.
      {'T', 'N', 6, 6, 1, {0, 0, 1, 1}},  // real: the rank-1 kernel's shape
      {'C', 'T', 6, 6, 2, {2, 2, 2, 2}},
  };
  for (const auto& c : cases) {
    if (c.want[p] == 0) continue;  // a matrix-vector kernel's shape
    const bool short_inner = c.kmin < 4;
    const int got =
        short_inner ? (first_negative_zero<E>(c.ta, c.tb, c.m, c.n, c.kmin) == c.kmin ? c.kmin : 0)
                    : first_negative_zero<E>(c.ta, c.tb, c.m, c.n, c.kmin);
    EXPECT_EQ(got, c.want[p]) << c.ta << c.tb << " " << c.m << "x" << c.n << " from k " << c.kmin;
  }
}

// transa N: a zero op(B)(l, j) leaves step l out only in the several-small-dimensions class,
// so an infinite A(i, l) reaches C(i, j) elsewhere.
TYPED_TEST(AspOwn, ZeroSkipOnlyWithSeveralSmallDimensions) {
  using E = TypeParam;
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    i32 m, n, k;
    bool finite;
  } cases[] = {
      {2, 2, 2, true}, {2, 3, 5, true}, {2, 5, 5, false}, {5, 2, 5, false}, {5, 5, 2, false}};
  for (const auto& s : cases) {
    std::vector<E> a(static_cast<std::size_t>(s.m) * s.k, scalar<E>(1, 0)),
        b(static_cast<std::size_t>(s.k) * s.n, scalar<E>(1, 0)),
        c(static_cast<std::size_t>(s.m) * s.n, scalar<E>(0, 0));
    a[0] = scalar<E>(inf, 0);  // A(1, 1)
    b[0] = scalar<E>(0, 0);    // B(1, 1)
    const E alpha = scalar<E>(1, 0), beta = scalar<E>(0, 0);
    ours<E>()("N", "N", &s.m, &s.n, &s.k, &alpha, a.data(), &s.m, b.data(), &s.k, &beta, c.data(),
              &s.m, 1, 1);
    EXPECT_EQ(std::isfinite(re_of(c[0])), s.finite) << s.m << "x" << s.n << "x" << s.k;
  }
}

// beta 0 never reads C; beta 1 leaves C unscaled in the update form; ldc rows beyond m keep
// their values.
TYPED_TEST(AspOwn, BetaZeroIgnoresCAndRowsBeyondMStay) {
  using E = TypeParam;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (char ta : {'N', 'T'})
    for (i32 k : {1, 2, 5}) {
      const i32 m = 5, n = 3, ldc = 7;
      std::vector<E> a(25, scalar<E>(1, 1)), b(25, scalar<E>(2, -1));
      std::vector<E> c(static_cast<std::size_t>(ldc) * n, scalar<E>(nan, nan));
      const E alpha = scalar<E>(0.5, 0), beta = scalar<E>(-0.0, 0);
      ours<E>()(&ta, "N", &m, &n, &k, &alpha, a.data(), &m, b.data(), &k, &beta, c.data(), &ldc, 1,
                1);
      for (i32 j = 0; j < n; ++j)
        for (i32 i = 0; i < ldc; ++i)
          EXPECT_EQ(std::isnan(re_of(c[i + j * ldc])), i >= m) << ta << k << " " << i << "," << j;
    }
}

TEST(AspComplex, SinglePrecisionProductsAndSums) {
  const auto cgemm = ours<c8>();
  const auto zgemm = ours<c16>();
  const float e = std::ldexp(1.0f, -12);
  const i32 m = 1, n = 4, k = 4, one = 1;
  const c8 alpha{1, 0}, beta{0, 0};
  // (1 + 2^-12, 1)^2: real part (1 + 2^-12)^2 - 1 formed in double, rounded once.
  std::vector<c8> a(4, c8{0, 0}), b(16, c8{0, 0}), c(4);
  a[0] = c8{1 + e, 1};
  for (int j = 0; j < 4; ++j) b[4 * j] = c8{1 + e, 1};
  cgemm("T", "N", &m, &n, &k, &alpha, a.data(), &k, b.data(), &k, &beta, c.data(), &one, 1, 1);
  EXPECT_EQ(c[0].re, std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24));
  EXPECT_EQ(c[0].im, 2 + std::ldexp(1.0f, -11));
  // Sums rounded to single after each addition: 1 + 2^-24 + 2^-24 stays 1.
  const float t = std::ldexp(1.0f, -24);
  a = {c8{1, 0}, c8{t, 0}, c8{t, 0}, c8{0, 0}};
  for (int j = 0; j < 4; ++j)
    for (int l = 0; l < 4; ++l) b[4 * j + l] = c8{1, 0};
  cgemm("T", "N", &m, &n, &k, &alpha, a.data(), &k, b.data(), &k, &beta, c.data(), &one, 1, 1);
  EXPECT_EQ(c[0].re, 1.0f);
  // Conjugation: A = (1, 2), B = (3, 4).
  const struct {
    char ta, tb;
    double re, im;
  } forms[] = {{'C', 'C', -5, -10}, {'C', 'T', 11, -2}, {'C', 'N', 11, -2}, {'T', 'C', 11, 2}};
  for (const auto& f : forms) {
    std::vector<c16> za(4, c16{0, 0}), zb(4, c16{0, 0}), zc(1);
    za[0] = c16{1, 2}, zb[0] = c16{3, 4};
    const c16 zalpha{1, 0}, zbeta{0, 0};
    const i32 n1 = 1, ldb = f.tb == 'N' ? k : 1;
    zgemm(&f.ta, &f.tb, &n1, &n1, &k, &zalpha, za.data(), &k, zb.data(), &ldb, &zbeta, zc.data(),
          &n1, 1, 1);
    EXPECT_EQ(zc[0].re, f.re) << f.ta << f.tb;
    EXPECT_EQ(zc[0].im, f.im) << f.ta << f.tb;
  }
}

}  // namespace

// Every SIMD path of the processor against the scalar path, bit for bit, on data with zeros,
// signed zeros and rounded values: shapes that fill whole packs, leave tails of every length
// and take each class; rows beyond m must keep their values.
namespace {

template <class E>
E mixed(std::mt19937& g) {
  auto part = [&]() -> double {
    switch (g() % 8) {
      case 0:
        return 0.0;
      case 1:
        return -0.0;
      default:
        return (g() & 1 ? -1.0 : 1.0) * std::ldexp(1.0 + (g() % 1000) / 997.0, int(g() % 9) - 4);
    }
  };
  if constexpr (is_complex<E>) {
    using R = decltype(E{}.re);
    return E{static_cast<R>(part()), static_cast<R>(part())};
  } else {
    return static_cast<E>(part());
  }
}

TYPED_TEST(AspOwn, EverySimdPathMatchesTheScalarPath) {
  using E = TypeParam;
  const std::vector<int> levels = kt::simd_levels();
  const char letters[] = {'N', 'T', 'C'};
  const i32 shapes[][3] = {{2, 37, 19}, {3, 9, 21},  {1, 13, 6}, {23, 2, 17}, {35, 3, 5},
                           {19, 1, 9},  {21, 37, 2}, {9, 6, 3},  {17, 9, 1},  {2, 2, 30},
                           {2, 29, 3},  {33, 3, 1},  {1, 2, 11}, {3, 3, 3}};
  const E scalars[][2] = {{scalar<E>(0.75, -0.5), scalar<E>(-1.25, 0.5)},
                          {scalar<E>(1, 0), scalar<E>(0, 0)},
                          {scalar<E>(-2, 0.25), scalar<E>(1, 0)}};
  for (char ta : letters)
    for (char tb : letters)
      for (const auto& sh : shapes)
        for (const auto& ab : scalars) {
          const i32 m = sh[0], n = sh[1], k = sh[2];
          const bool na = ta == 'N', nb = tb == 'N';
          const i32 lda = (na ? m : k) + 1, ldb = (nb ? k : n) + 2, ldc = m + 3;
          std::mt19937 g(static_cast<unsigned>(m * 1000 + n * 10 + k));
          std::vector<E> a(static_cast<std::size_t>(lda) * (na ? k : m)),
              b(static_cast<std::size_t>(ldb) * (nb ? n : k)),
              c0(static_cast<std::size_t>(ldc) * n);
          for (auto& v : a) v = mixed<E>(g);
          for (auto& v : b) v = mixed<E>(g);
          for (auto& v : c0) v = mixed<E>(g);
          std::vector<E> want;
          for (int level : levels) {
            kt::simd_level path(level);
            std::vector<E> c = c0;
            ours<E>()(&ta, &tb, &m, &n, &k, &ab[0], a.data(), &lda, b.data(), &ldb, &ab[1],
                      c.data(), &ldc, 1, 1);
            for (i32 j = 0; j < n; ++j)
              for (i32 i = m; i < ldc; ++i)
                ASSERT_TRUE(kt::same_bits(c[i + j * ldc], c0[i + j * ldc]));
            if (want.empty())
              want = c;
            else
              EXPECT_TRUE(kt::same_bits(c, want))
                  << "simd " << level << " " << ta << tb << " " << m << "x" << n << "x" << k;
          }
        }
}

}  // namespace

}  // namespace asp_test_unit
