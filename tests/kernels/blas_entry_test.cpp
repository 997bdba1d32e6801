// The exported GEMM and GEMV entry points: argument errors zero the output, the quick returns
// for empty and zero products, and every product handed to the kernel its shape selects (the
// result is bit for bit that kernel's result on the same data).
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

namespace blas_entry_test_unit {

namespace {

using namespace blas_test;

template <class E>
std::vector<E> random_values(std::size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> d(-2, 2);
  std::vector<E> v(n);
  for (auto& x : v) x = scalar<E>(d(g), d(g));
  return v;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class E>
class BlasEntry : public ::testing::Test {};
TYPED_TEST_SUITE(BlasEntry, precisions);

// A bad argument zeroes C(1:m, 1:n) along ldc as passed (column 1 only for a negative ldc).
TYPED_TEST(BlasEntry, GemmArgumentErrorsZeroC) {
  using E = TypeParam;
  struct err_case {
    char ta;
    i32 m, n, k, lda, ldb, ldc;
    std::vector<int> zeroed;  // element offsets from c
  } cases[] = {
      {'X', 2, 2, 1, 2, 1, 3, {0, 1, 3, 4}},
      {'N', 5, 4, 1, 5, 1, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {'N', 0, 3, 1, 1, 1, 0, {}},  // an empty MATMUL's call: nothing written
      {'N', 2, 2, -1, 2, 1, 2, {0, 1, 2, 3}},
      {'N', 2, 2, 3, 1, 3, 2, {0, 1, 2, 3}},  // lda below m
      {'T', 2, 2, 3, 2, 3, 2, {0, 1, 2, 3}},  // lda below k for a transposed A
      {'N', 2, 2, 0, 2, 0, 2, {0, 1, 2, 3}},  // k = 0 with ldb = 0
      {'N', 2, 3, 1, 2, 1, -4, {0, 1}},
      {'N', -1, 2, 1, 1, 1, 1, {}},
  };
  const E one = scalar<E>(1);
  std::vector<E> ab(64, one);
  for (const auto& c : cases) {
    std::vector<E> store(40, scalar<E>(7));
    precision<E>::gemm(&c.ta, "N", &c.m, &c.n, &c.k, &one, ab.data(), &c.lda, ab.data(), &c.ldb,
                       &one, store.data() + 8, &c.ldc, 1, 1);
    for (int i = -8; i < 32; ++i) {
      const bool z = std::find(c.zeroed.begin(), c.zeroed.end(), i) != c.zeroed.end();
      EXPECT_EQ(re_of(store[8 + i]), z ? 0.0 : 7.0) << c.ta << " " << c.m << "x" << c.n << " " << i;
    }
  }
}

// Nothing to multiply: beta alone decides C; A and B are not read.
TYPED_TEST(BlasEntry, GemmWithoutProducts) {
  using E = TypeParam;
  struct quick_case {
    i32 k;
    E alpha, beta;
    double c_in, c_out;  // NaN stands for NaN
  } cases[] = {
      {0, scalar<E>(1), scalar<E>(0), kNaN, 0.0},    {3, scalar<E>(0), scalar<E>(1), kNaN, kNaN},
      {3, scalar<E>(-0.0), scalar<E>(0), kNaN, 0.0}, {3, scalar<E>(0), scalar<E>(kNaN), 1.0, kNaN},
      {0, scalar<E>(2), scalar<E>(3), 1.5, 4.5},     {3, scalar<E>(0), scalar<E>(-0.0), 5.0, 0.0},
  };
  for (const auto& c : cases) {
    const i32 m = 3, n = 2, lda = 3, ldb = 3, ldc = 4;
    std::vector<E> cm(8, scalar<E>(c.c_in, 0));
    precision<E>::gemm("N", "N", &m, &n, &c.k, &c.alpha, nullptr, &lda, nullptr, &ldb, &c.beta,
                       cm.data(), &ldc, 1, 1);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < 4; ++i) {
        const double got = re_of(cm[i + 4 * j]), want = i < m ? c.c_out : c.c_in;
        if (std::isnan(want))
          EXPECT_TRUE(std::isnan(got));
        else
          EXPECT_EQ(got, want) << c.k << " " << i;
        if (i < m && want == 0.0) EXPECT_FALSE(std::signbit(got));
      }
  }
  // m = 0 or n = 0: C untouched.
  const i32 zero = 0, two = 2;
  const E one = scalar<E>(1), nought = scalar<E>(0);
  E c1 = scalar<E>(9);
  precision<E>::gemm("N", "N", &zero, &two, &two, &one, nullptr, &two, nullptr, &two, &nought, &c1,
                     &two, 1, 1);
  EXPECT_EQ(re_of(c1), 9.0);
  if constexpr (is_complex<E>) {  // beta (1, eps) is not one: C scaled
    using R = decltype(E{}.re);
    const E alpha0 = scalar<E>(0), beta = E{1, static_cast<R>(0.5)};
    const i32 m = 1, n = 1, k = 1;
    E cc = E{2, 0};
    precision<E>::gemm("N", "N", &m, &n, &k, &alpha0, nullptr, &m, nullptr, &k, &beta, &cc, &m, 1,
                       1);
    EXPECT_EQ(cc.re, 2);
    EXPECT_EQ(cc.im, 1);
  }
}

// Every product goes to the small-dimension kernel when a dimension is below 4, else to the
// blocked driver: the result is that kernel's, bit for bit.
TYPED_TEST(BlasEntry, GemmRoutesBySmallestDimension) {
  using E = TypeParam;
  const auto small = hidden::function<gemm_fn<E>>(YLA_LIB_PATH, precision<E>::small);
  const auto blocked = hidden::function<gemm_fn<E>>(YLA_LIB_PATH, precision<E>::blocked);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(blocked, nullptr);
  const i32 shapes[][3] = {{3, 9, 9}, {9, 3, 9}, {9, 9, 3}, {4, 4, 4}, {13, 7, 21}, {1, 1, 1}};
  for (const auto& s : shapes)
    for (const char* t : {"NN", "TN", "NC", "CT"}) {
      const i32 m = s[0], n = s[1], k = s[2], lda = 25, ldb = 25, ldc = m + 2;
      const auto a = random_values<E>(25 * 25, 1), b = random_values<E>(25 * 25, 2);
      auto c = random_values<E>(static_cast<std::size_t>(ldc) * n, 3), want = c;
      const E alpha = scalar<E>(1.25, -0.5), beta = scalar<E>(-0.75, 0.25);
      precision<E>::gemm(t, t + 1, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta,
                         c.data(), &ldc, 1, 1);
      const auto kernel = std::min({m, n, k}) < 4 ? small : blocked;
      kernel(t, t + 1, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta, want.data(), &ldc,
             1, 1);
      EXPECT_TRUE(kt::same_bits(c, want)) << t << " " << m << "x" << n << "x" << k;
    }
}

// A bad argument zeroes y along incy (never beyond it), len = m for N and n otherwise.
TYPED_TEST(BlasEntry, GemvArgumentErrorsZeroYAlongIncy) {
  using E = TypeParam;
  struct err_case {
    char t;
    i32 m, n, lda, incx, incy;
    std::vector<int> zeroed;
  } cases[] = {
      {'X', 2, 3, 2, 1, 1, {0, 1, 2}},  // rejected letter: length n
      {'N', 3, 2, 2, 1, 2, {0, 2, 4}},  // lda below m
      {'T', 0, 4, 0, 1, 1, {0, 1, 2, 3}}, {'N', 0, 4, 0, 1, 1, {}},
      {'N', 2, -1, 2, 1, -1, {0, 1}},     {'N', -1, 2, 1, 1, 1, {}},
      {'T', 2, -1, 2, 1, 1, {}},          {'N', 2, 2, 2, 0, 3, {0, 3}},  // incx = 0
      {'N', 2, 2, 2, 1, 0, {}},                                          // incy = 0: nothing
  };
  const E one = scalar<E>(1);
  std::vector<E> ax(16, one);
  for (const auto& c : cases) {
    std::vector<E> y(24, scalar<E>(7));
    precision<E>::gemv(&c.t, &c.m, &c.n, &one, ax.data(), &c.lda, ax.data(), &c.incx, &one,
                       y.data() + 8, &c.incy, 1);
    for (int i = -8; i < 16; ++i) {
      const bool z = std::find(c.zeroed.begin(), c.zeroed.end(), i) != c.zeroed.end();
      EXPECT_EQ(re_of(y[8 + i]), z ? 0.0 : 7.0) << c.t << " " << c.m << "x" << c.n << " " << i;
    }
  }
}

// Quick returns and the hand-over to the matrix-vector kernel (real members zero y themselves
// for beta 0 and hand on 1).
TYPED_TEST(BlasEntry, GemvQuickReturnsAndKernel) {
  using E = TypeParam;
  const auto kernel = hidden::function<gemv_fn<E>>(YLA_LIB_PATH, precision<E>::gemv_kernel);
  ASSERT_NE(kernel, nullptr);
  const i32 m = 5, n = 4, lda = 6, inc = 1, neg = -2;
  const auto a = random_values<E>(24, 4), x = random_values<E>(8, 5);
  // alpha 0, beta 1: y untouched even when NaN.
  {
    std::vector<E> y(5, scalar<E>(kNaN));
    const E zero = scalar<E>(0), one = scalar<E>(1);
    precision<E>::gemv("N", &m, &n, &zero, a.data(), &lda, x.data(), &inc, &one, y.data(), &inc, 1);
    for (const auto& v : y) EXPECT_TRUE(std::isnan(re_of(v)));
  }
  // alpha 0, beta 0: zeros along a negative incy.
  {
    std::vector<E> y(12, scalar<E>(kNaN));
    const E zero = scalar<E>(0);
    precision<E>::gemv("T", &m, &n, &zero, a.data(), &lda, x.data(), &inc, &zero, y.data(), &neg,
                       1);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(std::isnan(re_of(y[i])), i % 2 == 1 || i > 6) << i;
  }
  // General alpha and beta, and beta 0 (for real data: the kernel on zeros with beta 1).
  for (const char* t : {"N", "T", "C"})
    for (double b : {0.0, -1.5}) {
      const i32 leny = *t == 'N' ? m : n;
      const E alpha = scalar<E>(0.5, 2), beta = scalar<E>(b, b == 0 ? 0 : 0.5);
      auto y = random_values<E>(2 * leny, 6), want = y;
      precision<E>::gemv(t, &m, &n, &alpha, a.data(), &lda, x.data(), &inc, &beta, y.data(), &neg,
                         1);
      E beta_k = beta;
      if (!is_complex<E> && b == 0) {
        for (int i = 0; i < 2 * leny; i += 2) want[i] = scalar<E>(0);
        beta_k = scalar<E>(1);
      }
      kernel(t, &m, &n, &alpha, a.data(), &lda, x.data(), &inc, &beta_k, want.data(), &neg, 1);
      EXPECT_TRUE(kt::same_bits(y, want)) << t << " " << b;
    }
}

}  // namespace

}  // namespace blas_entry_test_unit
