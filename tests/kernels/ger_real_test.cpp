// The real rank-1 update kernels against a scalar model of their association rules, on every
// SIMD path and both loop copies; the REAL(4) dispatcher's column sets, peels and reference path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "kernels/ktest.hpp"

namespace ger_real_test_unit {

namespace {

using namespace kt;

// A := alpha*x*y' + A with rows 1..Q = T*(M/T) as (x(i)*alpha)*y(j), the rest x(i)*(y(j)*alpha).
template <class T>
void model_ger(index_t tile, index_t m, index_t n, T alpha, const T* x, index_t incx, const T* y,
               index_t incy, T* a, index_t lda) {
  if (m <= 0 || n <= 0 || alpha == alpha - alpha) return;
  const T* X = x + first(m, incx);
  const T* Y = y + first(n, incy);
  const index_t q = m - m % tile;
  for (index_t j = 0; j < n; ++j)
    for (index_t i = 0; i < m; ++i) {
      const T xi = X[i * incx], yj = Y[j * incy];
      a[i + j * lda] = a[i + j * lda] + (i < q ? (xi * alpha) * yj : xi * (yj * alpha));
    }
}

struct ger_case {
  index_t m, n, lda, incx, incy;
};

template <class T, class F>
void check_kernel(F f, index_t tile, const ger_case& c, unsigned seed) {
  SCOPED_TRACE(testing::Message() << "m=" << c.m << " n=" << c.n << " lda=" << c.lda
                                  << " incx=" << c.incx << " incy=" << c.incy);
  const auto x = spread_values<T>(span(c.m, c.incx), seed);
  const auto y = spread_values<T>(span(c.n, c.incy), seed + 1);
  const auto a0 = spread_values<T>(static_cast<std::size_t>(c.lda * c.n), seed + 2);
  auto want = a0;
  const T alpha = T(0.3);
  model_ger<T>(tile, c.m, c.n, alpha, x.data(), c.incx, y.data(), c.incy, want.data(), c.lda);
  each_path([&] {
    // A at several places in a cache line: the vector paths take the rows before a line
    // boundary apart (one by one, or on AVX-512 as one masked access).
    for (std::size_t shift : {0, 2, 6}) {
      std::vector<T> store(a0.size() + 8);
      std::copy(a0.begin(), a0.end(), store.begin() + shift);
      const i32 m = c.m, n = c.n, lda = c.lda, ix = c.incx, iy = c.incy;
      f(&m, &n, &alpha, x.data(), &ix, y.data(), &iy, store.data() + shift, &lda);
      EXPECT_TRUE(
          same_bits(std::vector<T>(store.begin() + shift, store.begin() + shift + a0.size()), want))
          << "shift " << shift;
    }
  });
}

const ger_case kCases[] = {
    {30, 5, 31, 1, 1},
    {12, 3, 12, 1, 1},
    {40, 70, 40, 2, 1},
    {1, 1, 1, 1, 1},
    {26, 130, 27, -1, 3},
    {300, 9, 301, 1, -2},
    {17, 65, 18, 3, 1},
    {13, 4, 14, 1, 1},
    // Both sides of the vector widths and of the column blocks of 4, odd sizes, rows after the
    // last tile that fill a vector or part of one, strided x over several held stretches.
    {64, 64, 64, 1, 1},
    {8, 5, 8, 1, 1},
    {9, 9, 9, 1, 1},
    {29, 6, 29, 1, 1},
    {39, 7, 41, 1, 2},
    {100, 7, 101, 2, 1},
    {1200, 3, 1200, -1, 1},
    {21, 8, 23, 1, 1}};

TEST(RealGer, KernelsMatchModelOnEveryPath) {
  auto d = YLA_KERNEL(__f___qv_pp_dger_);
  auto s = YLA_KERNEL(__f___qv_pp_sgerx_);
  ASSERT_TRUE(d && s);
  unsigned seed = 1;
  for (const auto& c : kCases) {
    check_kernel<double>(d, 13, c, seed++);
    ger_case e = c;
    e.lda += e.lda % 2;
    check_kernel<float>(s, 16, e, seed++);
  }
}

// The depth-1 GEMM's sweep: the beta step (0: +0 without reading; 1: A as it is; otherwise
// A*beta) and the update of the REAL(8) kernel; alpha 0 leaves only the beta step.
TEST(RealGer, BetaStepAndUpdateInOneSweep) {
  auto f = YLA_KERNEL(__f___qv_pp_dger_beta_);
  ASSERT_NE(f, nullptr);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  unsigned seed = 40;
  for (const auto& c : kCases)
    for (auto [alpha, beta] :
         {std::pair{0.3, 0.0}, {0.3, 1.0}, {-1.5, -0.5}, {0.0, 0.0}, {0.0, 2.0}, {1.0, 0.25}}) {
      SCOPED_TRACE(testing::Message() << "m=" << c.m << " n=" << c.n << " lda=" << c.lda
                                      << " alpha=" << alpha << " beta=" << beta);
      const auto x = spread_values<double>(span(c.m, c.incx), seed);
      const auto y = spread_values<double>(span(c.n, c.incy), seed + 1);
      auto a0 = spread_values<double>(static_cast<std::size_t>(c.lda * c.n), seed + 2);
      seed += 3;
      if (beta == 0.0) a0[0] = nan;  // not read
      auto want = a0;
      for (index_t j = 0; j < c.n; ++j)
        for (index_t i = 0; i < c.m; ++i) {
          double& e = want[i + j * c.lda];
          e = beta == 0.0 ? 0.0 : beta == 1.0 ? e : e * beta;
        }
      model_ger<double>(13, c.m, c.n, alpha, x.data(), c.incx, y.data(), c.incy, want.data(),
                        c.lda);
      each_path([&] {
        auto a = a0;
        const i32 m = c.m, n = c.n, lda = c.lda, ix = c.incx, iy = c.incy;
        f(&m, &n, &alpha, x.data(), &ix, y.data(), &iy, &beta, a.data(), &lda);
        EXPECT_TRUE(same_bits(a, want));
      });
    }
}

TEST(RealGer, AssociationShowsInTheLastBit) {
  // M = 30: rows 1..26 take (x*alpha)*y, rows 27..30 x*(y*alpha); with these values the two
  // groupings round differently, and every row follows its own.
  auto d = YLA_KERNEL(__f___qv_pp_dger_);
  const double x = 1.1, y = 1.3, alpha = 1.3;
  ASSERT_NE((x * alpha) * y, x * (y * alpha));
  std::vector<double> xs(30, x), a(30, 0.0);
  const i32 m = 30, n = 1, one = 1;
  d(&m, &n, &alpha, xs.data(), &one, &y, &one, a.data(), &m);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(a[i], i < 26 ? (x * alpha) * y : x * (y * alpha)) << i;
}

// The REAL(4) dispatcher on positive increments: the column sets and peels, then the kernel.
void model_sger_split(index_t m, index_t n, float alpha, const float* x, index_t incx,
                      const float* y, index_t incy, float* a, index_t lda) {
  const bool two = lda % 2 != 0;
  const index_t cs = two ? 2 : 1;
  for (int set = 0; set < (two ? 2 : 1); ++set) {
    const index_t cnt = two ? (set ? n / 2 : (n + 1) / 2) : n;
    float* sa = a + set * lda;
    const float* sy = y + set * incy;
    const float* sx = x;
    index_t sm = m;
    if (reinterpret_cast<std::uintptr_t>(sa) % 8 != 0) {
      const float t = alpha * x[0];
      for (index_t k = 0; k < cnt; ++k) sa[k * cs * lda] = sa[k * cs * lda] + t * sy[k * cs * incy];
      ++sa, --sm, sx += incx;
    }
    model_ger<float>(16, sm, cnt, alpha, sx, incx, sy, cs * incy, sa, cs * lda);
  }
}

TEST(RealGer, SingleDispatcherSplitsOnAlignment) {
  auto f = YLA_KERNEL(__f___qv_pp_sger_);
  const ger_case cases[] = {
      {40, 9, 40, 1, 1}, {33, 8, 33, 1, 2}, {17, 1, 17, 2, 1}, {1, 5, 1, 1, 1}, {20, 4, 21, 1, 1}};
  unsigned seed = 70;
  for (const auto& c : cases)
    for (index_t shift : {0, 1}) {
      SCOPED_TRACE(testing::Message()
                   << "m=" << c.m << " n=" << c.n << " lda=" << c.lda << " shift=" << shift);
      const auto x = spread_values<float>(span(c.m, c.incx), seed++);
      const auto y = spread_values<float>(span(c.n, c.incy), seed++);
      auto store = spread_values<float>(static_cast<std::size_t>(c.lda * c.n + 2), seed++);
      auto want = store;
      const float alpha = -0.7f;
      model_sger_split(c.m, c.n, alpha, x.data(), c.incx, y.data(), c.incy, want.data() + shift,
                       c.lda);
      each_path([&] {
        auto a = store;
        const i32 m = c.m, n = c.n, lda = c.lda, ix = c.incx, iy = c.incy;
        f(&m, &n, &alpha, x.data(), &ix, y.data(), &iy, a.data() + shift, &lda);
        EXPECT_TRUE(same_bits(a, want));
      });
    }
}

TEST(RealGer, QuickReturnsAndTheReferencePath) {
  auto d = YLA_KERNEL(__f___qv_pp_dger_);
  auto s = YLA_KERNEL(__f___qv_pp_sger_);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const i32 one = 1, two = 2, zero = 0, neg = -1;
  double a[4] = {1, 2, 3, 4};
  for (double al : {0.0, -0.0}) d(&two, &two, &al, nullptr, &one, nullptr, &one, a, &two);
  const double al = 1;
  d(&zero, &two, &al, nullptr, &one, nullptr, &one, a, &two);
  d(&two, &neg, &al, nullptr, &one, nullptr, &one, a, &two);
  EXPECT_TRUE(a[0] == 1 && a[3] == 4);
  // Reference path (INCY = -1): a zero y(j) leaves column j alone even against a NaN in x.
  float fa[4] = {1, 2, 3, 4}, fx[2] = {float(nan), 1}, fy[2] = {5, 0};
  const float fal = 1;
  const i32 m1 = -1;
  s(&two, &two, &fal, fx, &one, fy, &m1, fa, &two);
  EXPECT_TRUE(fa[0] == 1 && fa[1] == 2);  // y walked backwards: y(1) = 0 skips column 1
  EXPECT_TRUE(std::isnan(fa[2]) && fa[3] == 9);
  // An infinite alpha is not zero: every element is updated.
  double b[1] = {1}, x1 = 1, y1 = 1, inf = std::numeric_limits<double>::infinity();
  d(&one, &one, &inf, &x1, &one, &y1, &one, b, &one);
  EXPECT_TRUE(std::isinf(b[0]));
}

TEST(RealGer, DoubleAgreesWithReferenceBlasBelowOneTile) {
  // Reference DGER adds x(i)*(alpha*y(j)): ours for the rows after the last whole tile of 13.
  using dger_fn = void (*)(const i32*, const i32*, const double*, const double*, const i32*,
                           const double*, const i32*, double*, const i32*);
  auto r = reference<dger_fn>("dger_");
  if (!r) GTEST_SKIP() << "reference BLAS not available";
  auto d = YLA_KERNEL(__f___qv_pp_dger_);
  const auto x = spread_values<double>(24, 81), y = spread_values<double>(40, 82);
  auto a = spread_values<double>(12 * 20, 83), ar = a;
  const i32 m = 12, n = 20, lda = 12, ix = 2, iy = 2;
  const double alpha = 0.37;
  d(&m, &n, &alpha, x.data(), &ix, y.data(), &iy, a.data(), &lda);
  r(&m, &n, &alpha, x.data(), &ix, y.data(), &iy, ar.data(), &lda);
  EXPECT_TRUE(same_bits(a, ar));
}

}  // namespace

}  // namespace ger_real_test_unit
