// The REAL(8) and REAL(4) matrix-vector kernels against scalar models of their summation orders,
// on every SIMD path and both loop copies, and against reference BLAS where the orders agree.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "common/fixture.hpp"
#include "kernels/ktest.hpp"

namespace gemv_real_test_unit {

namespace {

using namespace kt;

// ---- Models ---------------------------------------------------------------------------------

struct gemv_case {
  char trans;
  index_t m, n, lda, incx, incy;
};

// y := alpha*op(A)*x + beta*y in the REAL(8) kernel's order.
void model_dgemv(char trans, index_t m, index_t n, double alpha, const double* a, index_t lda,
                 const double* x, index_t incx, double beta, double* y, index_t incy) {
  if (m <= 0 || n <= 0) return;
  const double z = alpha - alpha;
  if (alpha == z && beta == 1.0) return;
  const bool plain = (trans | 0x20) == 'n';
  const index_t lx = plain ? n : m, ly = plain ? m : n;
  const double* X = x + first(lx, incx);
  double* Y = y + first(ly, incy);
  auto xe = [&](index_t k) { return X[k * incx]; };
  auto ye = [&](index_t k) -> double& { return Y[k * incy]; };
  for (index_t k = 0; k < ly; ++k) {
    if (beta == z) {
      ye(k) = z;
    } else if (beta != 1.0) {
      ye(k) = ye(k) * beta;
    }
  }
  if (alpha == z) return;
  auto A = [&](index_t i, index_t j) { return a[i + j * lda]; };
  if (plain) {
    index_t j = 0;
    for (; j + 8 <= n; j += 8) {
      double ax[8];
      for (int c = 0; c < 8; ++c) ax[c] = xe(j + c) * alpha;
      for (index_t i = 0; i < m; ++i) {
        double p[8];
        for (int c = 0; c < 8; ++c) p[c] = A(i, j + c) * ax[c];
        ye(i) = ((ye(i) + (p[0] + p[1])) + (p[6] + p[7])) + ((p[2] + p[3]) + (p[4] + p[5]));
      }
    }
    for (; j < n; ++j) {
      const double ax = xe(j) * alpha;
      for (index_t i = 0; i < m; ++i) ye(i) = ye(i) + A(i, j) * ax;
    }
  } else {
    for (index_t j = 0; j < n; ++j) {
      double s = z;
      for (index_t i = 0; i < m; ++i) s = s + A(i, j) * xe(i);
      ye(j) = ye(j) + s * alpha;
    }
  }
}

// y := y + alpha*op(A)*x in the REAL(4) kernel's order (A's columns on multiples of 8).
void model_sgemvx(char trans, index_t m, index_t n, float alpha, const float* a, index_t lda,
                  const float* x, index_t incx, float* y, index_t incy) {
  if (m <= 0 || n <= 0 || alpha - alpha == alpha) return;
  const bool plain = (trans | 0x20) == 'n';
  const index_t lx = plain ? n : m, ly = plain ? m : n;
  const float* X = x + first(lx, incx);
  float* Y = y + first(ly, incy);
  auto xe = [&](index_t k) { return X[k * incx]; };
  auto ye = [&](index_t k) -> float& { return Y[k * incy]; };
  auto A = [&](index_t i, index_t j) { return a[i + j * lda]; };
  const double ad = alpha;
  if (plain) {
    const index_t q = m - m % 16;
    for (index_t j0 = 0; j0 < n; j0 += 64) {
      const index_t j1 = std::min(n, j0 + 64);
      for (index_t i = 0; i < q; ++i) {
        double s = static_cast<double>(xe(j0)) - static_cast<double>(xe(j0));
        for (index_t j = j0; j < j1; ++j) s = s + double(A(i, j)) * double(xe(j));
        ye(i) = ye(i) + static_cast<float>(s * ad);
      }
      index_t j = j0;
      for (; j + 8 <= j1; j += 8) {
        float ax[8];
        for (int c = 0; c < 8; ++c) ax[c] = xe(j + c) * alpha;
        for (index_t i = q; i < m; ++i) {
          float p[8];
          for (int c = 0; c < 8; ++c) p[c] = A(i, j + c) * ax[c];
          ye(i) = ((ye(i) + (p[0] + p[1])) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7]));
        }
      }
      for (; j < j1; ++j)
        for (index_t i = q; i < m; ++i) ye(i) = ye(i) + A(i, j) * (xe(j) * alpha);
    }
  } else {
    index_t j = 0;
    if (m >= 2) {
      for (; j + 8 <= n; j += 8)
        for (index_t c = j; c < j + 8; ++c) {
          double s = ad - ad;
          index_t i = 0;
          for (; i + 2 <= m; i += 2)
            s = s + (double(A(i, c)) * double(xe(i)) + double(A(i + 1, c)) * double(xe(i + 1)));
          if (i < m) s = s + double(A(i, c)) * double(xe(i));
          ye(c) = ye(c) + static_cast<float>(s * ad);
        }
    }
    const index_t left = n - j;
    for (index_t k = 0; k < left; ++k, ++j) {
      float s = k < left / 4 * 4 ? xe(0) - xe(0) : alpha - alpha;
      for (index_t i = 0; i < m; ++i) s = s + xe(i) * A(i, j);
      ye(j) = ye(j) + s * alpha;
    }
  }
}

// ---- Harness --------------------------------------------------------------------------------

// Storage for one case: A with its leading dimension (offset by `shift` elements from an 8-byte
// boundary for the single-precision kernels), x and y spans, y ending at a guard page.
template <class T>
struct gemv_data {
  std::vector<T> a_store, x, y0;
  T* a;
  gemv_data(const gemv_case& c, unsigned seed, index_t shift = 0) {
    const bool plain = (c.trans | 0x20) == 'n';
    a_store =
        spread_values<T>(static_cast<std::size_t>(c.lda * std::max<index_t>(c.n, 1) + 2), seed);
    a = a_store.data() + shift;
    x = spread_values<T>(span(plain ? c.n : c.m, c.incx), seed + 1);
    y0 = spread_values<T>(span(plain ? c.m : c.n, c.incy), seed + 2);
  }
};

// Runs the kernel on every path on a copy of the case's y and compares with the model's y.
template <class F, class T>
void expect_gemv(F f, const gemv_case& c, const gemv_data<T>& d, T alpha, T beta,
                 const std::vector<T>& want) {
  each_path([&] {
    std::vector<T> y = d.y0;
    const i32 m = c.m, n = c.n, lda = c.lda, ix = c.incx, iy = c.incy;
    f(&c.trans, &m, &n, &alpha, d.a, &lda, d.x.data(), &ix, &beta, y.data(), &iy, 1);
    EXPECT_TRUE(same_bits(y, want));
  });
}

const gemv_case kRealCases[] = {
    {'N', 1, 1, 1, 1, 1},
    {'N', 7, 9, 7, 1, 1},
    {'N', 33, 17, 35, 1, 1},
    {'N', 20, 70, 21, 1, 1},
    {'n', 19, 8, 19, 2, 3},
    {'N', 5, 13, 6, -1, -2},
    {'N', 40, 130, 41, 1, -1},
    {'T', 1, 11, 1, 1, 1},
    {'T', 5, 9, 5, 1, 1},
    {'t', 37, 23, 40, 1, 1},
    {'C', 8, 40, 9, -2, 1},
    {' ', 21, 17, 21, 3, -1},
    {'T', 64, 70, 64, 1, 2},
    {'N', 9, 17, 9, 0, 1},
    {'T', 9, 17, 10, 0, 1},
    {'N', 6, 5, 6, 1, 0},
    // Both sides of the vector widths (2, 4, 8 rows; 8 to 32 outputs per block of the transposed
    // form) and odd sizes.
    {'N', 7, 16, 7, 1, 1},
    {'N', 8, 8, 8, 1, 1},
    {'N', 15, 25, 17, 1, 1},
    {'N', 17, 33, 17, 2, 1},
    {'N', 65, 9, 66, 1, 1},
    {'T', 7, 15, 7, 1, 1},
    {'T', 8, 16, 9, 1, 1},
    {'T', 17, 17, 17, 1, 1},
    {'t', 9, 31, 11, 1, -1},
    {'T', 33, 33, 35, -1, 1},
    {'T', 100, 48, 101, 2, 3},
};

TEST(RealGemv, DoubleMatchesModelOnEveryPath) {
  auto f = YLA_KERNEL(__f___qv_pp_dgemv_);
  ASSERT_NE(f, nullptr);
  unsigned seed = 1;
  for (const auto& c : kRealCases)
    for (auto [alpha, beta] : {std::pair{1.375, 1.0},
                               {1.375, 0.0},
                               {1.375, -0.75},
                               {1.0, 0.5},
                               {-1.0, 1.0},
                               {0.0, 0.25}}) {
      SCOPED_TRACE(testing::Message() << c.trans << " m=" << c.m << " n=" << c.n << " lda=" << c.lda
                                      << " incx=" << c.incx << " incy=" << c.incy
                                      << " alpha=" << alpha << " beta=" << beta);
      gemv_data<double> d(c, seed++);
      std::vector<double> want = d.y0;
      model_dgemv(c.trans, c.m, c.n, alpha, d.a, c.lda, d.x.data(), c.incx, beta, want.data(),
                  c.incy);
      expect_gemv(f, c, d, alpha, beta, want);
    }
}

TEST(RealGemv, SingleKernelMatchesModelOnEveryPath) {
  auto f = YLA_KERNEL(__f___qv_pp_sgemvx_);
  ASSERT_NE(f, nullptr);
  unsigned seed = 100;
  for (const auto& c : kRealCases) {
    gemv_case e = c;
    e.lda += e.lda % 2;  // every column on a multiple of 8
    SCOPED_TRACE(testing::Message() << e.trans << " m=" << e.m << " n=" << e.n << " incx=" << e.incx
                                    << " incy=" << e.incy);
    gemv_data<float> d(e, seed++);
    const float alpha = 0.8125f, beta = 7.0f;  // beta is not read
    std::vector<float> want = d.y0;
    model_sgemvx(e.trans, e.m, e.n, alpha, d.a, e.lda, d.x.data(), e.incx, want.data(), e.incy);
    expect_gemv(f, e, d, alpha, beta, want);
  }
}

// The dispatcher on positive increments: beta in single precision, then the kernel on column sets
// that start on multiples of 8, row 1 of a set that starts 4 bytes off done first in single
// precision.
void model_sgemv_split(char trans, index_t m, index_t n, float alpha, const float* a, index_t lda,
                       const float* x, index_t incx, float beta, float* y, index_t incy) {
  const bool plain = trans == 'N' || trans == 'n';
  const index_t ly = plain ? m : n;
  if (beta != 1.0f)
    for (index_t k = 0; k < ly; ++k) y[k * incy] = beta == 0.0f ? 0.0f : y[k * incy] * beta;
  const bool two = !(reinterpret_cast<std::uintptr_t>(a) % 8 == 0 && lda % 2 == 0) && lda % 2;
  for (int set = 0; set < (two ? 2 : 1); ++set) {
    const index_t c0 = set, cs = two ? 2 : 1, cnt = two ? (set ? n / 2 : (n + 1) / 2) : n;
    const float* sa = a + c0 * lda;
    const float* sx = plain ? x + c0 * incx : x;
    float* sy = plain ? y : y + c0 * incy;
    index_t sm = m;
    if (reinterpret_cast<std::uintptr_t>(sa) % 8 != 0) {
      if (plain) {
        float s = 0.0f;
        for (index_t k = 0; k < cnt; ++k) s = s + sx[k * cs * incx] * sa[k * cs * lda];
        y[0] = y[0] + s * alpha;
        sy += incy;
      } else {
        const float t = alpha * x[0];
        for (index_t k = 0; k < cnt; ++k)
          sy[k * cs * incy] = sy[k * cs * incy] + t * sa[k * cs * lda];
        sx += incx;
      }
      ++sa;
      --sm;
    }
    model_sgemvx(trans, sm, cnt, alpha, sa, cs * lda, sx, plain ? cs * incx : incx, sy,
                 plain ? incy : cs * incy);
  }
}

TEST(RealGemv, SingleDispatcherSplitsOnAlignment) {
  auto f = YLA_KERNEL(__f___qv_pp_sgemv_);
  ASSERT_NE(f, nullptr);
  const gemv_case cases[] = {
      {'N', 20, 70, 20, 1, 1}, {'N', 17, 9, 17, 1, 2}, {'N', 3, 1, 3, 2, 1}, {'T', 5, 9, 5, 1, 1},
      {'T', 18, 13, 22, 3, 1}, {'T', 1, 12, 1, 1, 1},  {'n', 1, 1, 1, 1, 1}};
  unsigned seed = 200;
  for (const auto& c : cases)
    for (index_t shift : {0, 1})
      for (float beta : {1.0f, 0.0f, 1.5f}) {
        SCOPED_TRACE(testing::Message() << c.trans << " m=" << c.m << " n=" << c.n << " lda="
                                        << c.lda << " shift=" << shift << " beta=" << beta);
        gemv_data<float> d(c, seed++, shift);
        const float alpha = -1.25f;
        std::vector<float> want = d.y0;
        model_sgemv_split(c.trans, c.m, c.n, alpha, d.a, c.lda, d.x.data(), c.incx, beta,
                          want.data(), c.incy);
        expect_gemv(f, c, d, alpha, beta, want);
      }
}

// Orders written out on small data where the grouping decides the result.
TEST(RealGemv, OrderShowsInCancellingData) {
  auto dg = YLA_KERNEL(__f___qv_pp_dgemv_);
  auto sg = YLA_KERNEL(__f___qv_pp_sgemv_);
  const double big = std::ldexp(1.0, 60);
  {
    // Plain form, N = 9, one row: ((y*beta + (p0+p1)) + (p6+p7)) + ((p2+p3) + (p4+p5))) + p8.
    // p0 = 2^60, p1 = 1, p6 = -2^60: (2^60 + 1) loses the 1, so the sum is 0 + ... = 3.
    std::vector<double> a = {big, 1, 1, 0, 1, 0, -big, 0, 1};
    std::vector<double> x(9, 1.0), y = {0.0};
    const i32 m = 1, n = 9, one = 1;
    const double alpha = 1, beta = 1;
    dg("N", &m, &n, &alpha, a.data(), &one, x.data(), &one, &beta, y.data(), &one, 1);
    EXPECT_EQ(y[0], 3.0);
  }
  {
    // Transposed form: one plain left-to-right dot product: (((0 + 2^60) + 1) - 2^60) + 1 = 1.
    std::vector<double> a = {big, 1, -big, 1};
    std::vector<double> x(4, 1.0), y = {0.0};
    const i32 m = 4, n = 1, one = 1;
    const double alpha = 1, beta = 1;
    dg("T", &m, &n, &alpha, a.data(), &m, x.data(), &one, &beta, y.data(), &one, 1);
    EXPECT_EQ(y[0], 1.0);
  }
  {
    // REAL(4) transposed through the kernel: exact products summed in double give 2.
    alignas(8) float a[4] = {std::ldexp(1.0f, 30), 1, -std::ldexp(1.0f, 30), 1};
    float x[4] = {std::ldexp(1.0f, 30), 1, std::ldexp(1.0f, 30), 1}, y = 0;
    const i32 m = 4, n = 1, one = 1;
    const float alpha = 1, beta = 1;
    // Only one output: taken by the single-precision loop, where 2^60 + 1 loses the 1.
    sg("T", &m, &n, &alpha, a, &m, x, &one, &beta, &y, &one, 1);
    EXPECT_EQ(y, 1.0f);
  }
}

TEST(RealGemv, QuickReturnsAndZeros) {
  auto dg = YLA_KERNEL(__f___qv_pp_dgemv_);
  auto sg = YLA_KERNEL(__f___qv_pp_sgemv_);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const i32 one = 1, two = 2, zero = 0, neg = -3;
  // M or N zero or negative: y untouched even with beta 0; alpha 0 and beta 1 read nothing.
  for (const i32* mm : {&zero, &neg}) {
    double y[2] = {nan, 5};
    const double al = 1, be = 0;
    dg("N", mm, &two, &al, nullptr, &two, nullptr, &one, &be, y, &one, 1);
    dg("N", &two, mm, &al, nullptr, &two, nullptr, &one, &be, y, &one, 1);
    EXPECT_TRUE(std::isnan(y[0]));
  }
  {
    double y[2] = {nan, 5};
    const double al = -0.0, be = 1;
    dg("N", &two, &two, &al, nullptr, &two, nullptr, &one, &be, y, &one, 1);
    EXPECT_EQ(y[1], 5);
    // alpha 0, beta 0: y cleared without being read, A and x never read.
    const double b0 = 0;
    dg("T", &two, &two, &al, nullptr, &two, nullptr, &one, &b0, y, &one, 1);
    EXPECT_EQ(y[0], 0.0);
    EXPECT_FALSE(std::signbit(y[0]));
  }
  {
    // An infinite alpha makes the zero NaN: beta 0 then multiplies, and a NaN in y survives.
    double a[4] = {1, 1, 1, 1}, x[2] = {1, 1}, y[2] = {nan, 2};
    const double al = inf, be = 0;
    dg("N", &two, &two, &al, a, &two, x, &one, &be, y, &one, 1);
    EXPECT_TRUE(std::isnan(y[0]));
  }
  {
    // Plain form: a zero x(j) does not skip column j, a NaN there reaches y.
    double a[4] = {1, 1, nan, 1}, x[2] = {1, 0}, y[2] = {0, 0};
    const double al = 1, be = 1;
    dg("N", &two, &two, &al, a, &two, x, &one, &be, y, &one, 1);
    EXPECT_TRUE(std::isnan(y[0]));
    EXPECT_EQ(y[1], 1.0);
  }
  {
    // REAL(4) reference path (a negative increment): a zero x(j) skips the column.
    float a[4] = {1, 1, std::numeric_limits<float>::quiet_NaN(), 1}, x[2] = {0, 1}, y[2] = {0, 0};
    const float al = 1, be = 1;
    const i32 m1 = -1;
    sg("N", &two, &two, &al, a, &two, x, &m1, &be, y, &one, 1);
    EXPECT_EQ(y[0], 1.0f);  // x walked backwards: x(1) = 1 at the far end, x(2) = 0 skipped
    // The split path never skips: the same data with increment 1 lets the NaN through.
    float y2[2] = {0, 0}, xs[2] = {1, 0};
    sg("N", &two, &two, &al, a, &two, xs, &one, &be, y2, &one, 1);
    EXPECT_TRUE(std::isnan(y2[0]));
  }
}

// Beyond the last element of A's last column and of y nothing is read: both end at a guard page.
TEST(RealGemv, ReadsNothingBeyondItsData) {
  auto dg = YLA_KERNEL(__f___qv_pp_dgemv_);
  auto sg = YLA_KERNEL(__f___qv_pp_sgemv_);
  for (char t : {'N', 'T'}) {
    const i32 m = 13, n = 21, lda = 13, one = 1;
    fixture::guarded ga(sizeof(double) * (lda * n)), gx(sizeof(double) * 21),
        gy(sizeof(double) * 21);
    auto* a = reinterpret_cast<double*>(ga.data());
    auto* x = reinterpret_cast<double*>(gx.data());
    auto* y = reinterpret_cast<double*>(gy.data());
    for (int k = 0; k < lda * n; ++k) a[k] = k % 7;
    const index_t lx = t == 'N' ? n : m, ly = t == 'N' ? m : n;
    x = x + (21 - lx);
    y = y + (21 - ly);
    for (index_t k = 0; k < lx; ++k) x[k] = 1;
    for (index_t k = 0; k < ly; ++k) y[k] = 0;
    const double al = 1, be = 0.5;
    each_path([&] { dg(&t, &m, &n, &al, a, &lda, x, &one, &be, y, &one, 1); });
    float* fa = reinterpret_cast<float*>(ga.data() + ga.size()) - lda * n;
    float* fx = reinterpret_cast<float*>(gx.data() + gx.size()) - lx;
    float* fy = reinterpret_cast<float*>(gy.data() + gy.size()) - ly;
    for (int k = 0; k < lda * n; ++k) fa[k] = 1;
    for (index_t k = 0; k < lx; ++k) fx[k] = 1;
    for (index_t k = 0; k < ly; ++k) fy[k] = 0;
    const float fal = 1, fbe = 0;
    each_path([&] { sg(&t, &m, &n, &fal, fa, &lda, fx, &one, &fbe, fy, &one, 1); });
    EXPECT_EQ(fy[0], t == 'N' ? float(n) : float(m));
  }
}

// Reference DGEMV sums each transposed dot product left to right from zero, and adds alpha*s:
// the same values as ours for every case; the plain form differs (reference adds column by
// column), so it is compared only with N < 8 where ours also goes column by column.
TEST(RealGemv, DoubleAgreesWithReferenceBlas) {
  using ref_fn =
      void (*)(const char*, const i32*, const i32*, const double*, const double*, const i32*,
               const double*, const i32*, const double*, double*, const i32*, std::size_t);
  auto ref = reference<ref_fn>("dgemv_");
  if (ref == nullptr) GTEST_SKIP() << "reference BLAS not available";
  auto f = YLA_KERNEL(__f___qv_pp_dgemv_);
  const gemv_case cases[] = {{'T', 37, 23, 40, 1, 1},
                             {'T', 8, 40, 9, -2, 1},
                             {'N', 31, 7, 33, 1, -1},
                             {'N', 9, 5, 9, 2, 1}};
  unsigned seed = 300;
  for (const auto& c : cases) {
    gemv_data<double> d(c, seed++);
    const double alpha = 1.0, beta = 0.5;  // alpha 1: reference scales x(j) by alpha the same
    std::vector<double> want = d.y0, got = d.y0;
    const i32 m = c.m, n = c.n, lda = c.lda, ix = c.incx, iy = c.incy;
    ref(&c.trans, &m, &n, &alpha, d.a, &lda, d.x.data(), &ix, &beta, want.data(), &iy, 1);
    f(&c.trans, &m, &n, &alpha, d.a, &lda, d.x.data(), &ix, &beta, got.data(), &iy, 1);
    EXPECT_TRUE(same_bits(got, want)) << c.trans << " m=" << c.m << " n=" << c.n;
  }
}

}  // namespace

}  // namespace gemv_real_test_unit
