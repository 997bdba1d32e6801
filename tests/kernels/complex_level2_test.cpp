// The complex matrix-vector and rank-1 update kernels: scalar models of their rounding points,
// both COMPLEX(4) paths, both loop copies, the beta pass and the letters; reference BLAS for
// COMPLEX(8), whose evaluation order is the straightforward one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernels/ktest.hpp"

namespace complex_level2_test_unit {

namespace {

using namespace kt;
using cd = yla::complex_of<double>;

template <class P, class Q>
cd mul(const P& p, const Q& q) {
  const double pr = p.re, pi = p.im, qr = q.re, qi = q.im;
  return {pr * qr - pi * qi, pi * qr + pr * qi};
}
template <class P, class Q>
cd mulc(const P& p, const Q& q) {
  const double pr = p.re, pi = p.im, qr = q.re, qi = q.im;
  return {pr * qr + pi * qi, pr * qi - pi * qr};
}
template <class T>
T sgl(const cd& v) {
  return {static_cast<decltype(T{}.re)>(v.re), static_cast<decltype(T{}.re)>(v.im)};
}
template <class T>
void add(T& y, const T& v) {
  y.re += v.re, y.im += v.im;
}

// y := alpha*op(A)*x + beta*y with the plain form's column blocks of b.
template <class T>
void model_gemv(char trans, index_t m, index_t n, T alpha, const T* a, index_t lda, const T* x,
                index_t incx, T beta, T* y, index_t incy, index_t b) {
  const char f = static_cast<char>(trans | 0x20);
  const bool plain = f == 'n';
  const index_t lx = plain ? n : m, ly = plain ? m : n;
  const T* X = x + first(lx, incx);
  T* Y = y + first(ly, incy);
  for (index_t k = 0; k < ly; ++k) {
    T& v = Y[k * incy];
    if (beta.re == 0 && beta.im == 0) {
      v = {0, 0};
    } else if (!(beta.re == 1 && beta.im == 0)) {
      v = sgl<T>(mul(v, beta));
    }
  }
  if (alpha.re == 0 && alpha.im == 0) return;
  if (plain) {
    const index_t blocked = n - n % b;
    for (index_t j0 = 0; j0 < blocked; j0 += b)
      for (index_t i = 0; i < m; ++i) {
        T& v = Y[i * incy];
        cd t = {v.re, v.im};
        for (index_t j = j0; j < j0 + b; ++j) {
          const cd p = mul(a[i + j * lda], sgl<T>(mul(X[j * incx], alpha)));
          t.re += p.re, t.im += p.im;
        }
        v = sgl<T>(t);
      }
    for (index_t j = blocked; j < n; ++j)
      for (index_t i = 0; i < m; ++i)
        add(Y[i * incy], sgl<T>(mul(a[i + j * lda], sgl<T>(mul(X[j * incx], alpha)))));
  } else {
    for (index_t j = 0; j < n; ++j) {
      cd s = {0, 0};
      for (index_t i = 0; i < m; ++i) {
        const cd p =
            f == 't' ? mul(a[i + j * lda], X[i * incx]) : mulc(a[i + j * lda], X[i * incx]);
        s.re += p.re, s.im += p.im;
      }
      add(Y[j * incy], sgl<T>(mul(s, cd{alpha.re, alpha.im})));
    }
  }
}

struct zcase {
  char trans;
  index_t m, n, lda, incx, incy;
};
const zcase kCases[] = {{'N', 7, 5, 7, 1, 1},
                        {'N', 9, 13, 10, 2, -1},
                        {'n', 1, 6, 1, 1, 1},
                        {'T', 11, 9, 12, 1, 1},
                        {'t', 4, 4, 4, -1, 2},
                        {'C', 10, 7, 10, 1, 3},
                        {'c', 6, 13, 6, 1, 1},
                        {'x', 5, 5, 5, 1, 1},
                        {' ', 3, 8, 4, -2, -1},
                        {'N', 1, 1, 1, 1, 1},
                        // Both sides of the vectors (1, 2, 4 elements) and of the blocks (4
                        // columns; 4, 8 or 16 outputs), odd sizes, strided x and y.
                        {'N', 3, 4, 3, 1, 1},
                        {'N', 4, 8, 5, 1, 1},
                        {'N', 9, 9, 9, 1, 1},
                        {'N', 17, 7, 19, 3, 1},
                        {'N', 8, 5, 8, 1, 2},
                        {'T', 3, 8, 3, 1, 1},
                        {'T', 4, 16, 4, 1, 1},
                        {'T', 9, 17, 10, 2, 1},
                        {'t', 13, 9, 13, -1, 1},
                        {'C', 8, 8, 8, 1, 1},
                        {'C', 7, 24, 9, 1, -2},
                        {'c', 33, 15, 33, 3, 1},
                        // Columns 4 KiB apart: 8 outputs to a block with AVX-512, not 16.
                        {'T', 5, 20, 256, 1, 1},
                        {'c', 6, 17, 256, 2, 1}};

template <class T, class F>
void check_gemv(F f, const zcase& c, unsigned seed, index_t shift_floats, index_t b) {
  SCOPED_TRACE(testing::Message() << c.trans << " m=" << c.m << " n=" << c.n
                                  << " shift=" << shift_floats);
  const bool plain = (c.trans | 0x20) == 'n';
  // A placed shift_floats single-precision parts past an 8-byte boundary (COMPLEX(4) only).
  const auto av = spread_values<T>(static_cast<std::size_t>(c.lda * c.n) + 1, seed);
  std::vector<double> store(sizeof(T) * av.size() / 8 + 8);
  T* a = reinterpret_cast<T*>(reinterpret_cast<float*>(store.data()) + shift_floats);
  std::memcpy(static_cast<void*>(a), av.data(), sizeof(T) * av.size());
  const auto x = spread_values<T>(span(plain ? c.n : c.m, c.incx), seed + 1);
  const auto y0 = spread_values<T>(span(plain ? c.m : c.n, c.incy), seed + 2);
  for (T beta : {T{1, 0}, T{0, 0}, T{0.5, -1.5}}) {
    const T alpha = {1.25, -0.375};
    auto want = y0;
    model_gemv<T>(c.trans, c.m, c.n, alpha, a, c.lda, x.data(), c.incx, beta, want.data(), c.incy,
                  b);
    each_path([&] {
      auto y = y0;
      const i32 m = c.m, n = c.n, lda = c.lda, ix = c.incx, iy = c.incy;
      f(&c.trans, &m, &n, &alpha, a, &lda, x.data(), &ix, &beta, y.data(), &iy, 1);
      EXPECT_TRUE(same_bits(y, want));
    });
  }
}

TEST(ComplexGemv, MatchesModelOnBothPaths) {
  auto z = YLA_KERNEL(__f___qv_pp_zgemv_);
  auto c = YLA_KERNEL(__f___qv_pp_cgemv_);
  ASSERT_TRUE(z && c);
  unsigned seed = 1;
  for (const auto& k : kCases) {
    // A at each place in a cache line (the vector paths take the rows before a line boundary
    // one by one), and 8 bytes off the element size (no boundary is ever reached).
    for (index_t shift : {0, 2, 4, 8, 12}) check_gemv<c16>(z, k, seed, shift, 4);
    ++seed;
    check_gemv<c8>(c, k, seed, 0, 6);    // A on a multiple of 8: blocks of 6
    check_gemv<c8>(c, k, seed++, 1, 4);  // A 4 bytes off: blocks of 4
  }
}

// A, x and y against guard pages (either side, as the run selects; the rows between m and lda
// poisoned under AddressSanitizer): the masked steps at the ends of a column and of y touch
// nothing outside them. Row counts put the first line boundary of A and the rows after the last
// whole step at every place.
TEST(ComplexGemv, StaysInsideGuardedOperands) {
  auto z = YLA_KERNEL(__f___qv_pp_zgemv_);
  ASSERT_TRUE(z);
  unsigned seed = 40;
  for (char trans : {'N', 'T', 'C'})
    for (index_t m : {1, 3, 5, 6, 7, 13})
      for (index_t n : {1, 4, 9}) {
        SCOPED_TRACE(testing::Message() << trans << " m=" << m << " n=" << n);
        const bool plain = trans == 'N';
        const index_t lda = m + (m & 1);
        const auto a = placed<c16>::matrix(m, n, lda);
        const auto x = placed<c16>::vector(plain ? n : m, 1);
        const auto y = placed<c16>::vector(plain ? m : n, 1);
        a.assign(spread_values<c16>(static_cast<std::size_t>(m * n), seed++));
        x.assign(spread_values<c16>(static_cast<std::size_t>(plain ? n : m), seed++));
        const auto y0 = spread_values<c16>(static_cast<std::size_t>(plain ? m : n), seed++);
        for (c16 beta : {c16{0, 0}, c16{0.5, -1.5}}) {
          const c16 alpha = {1.25, -0.375};
          // The model reads A through a copy of its own (the gaps below lda are poisoned).
          std::vector<c16> ad(static_cast<std::size_t>(lda * n), c16{0, 0});
          for (index_t j = 0; j < n; ++j)
            for (index_t i = 0; i < m; ++i) ad[static_cast<std::size_t>(i + j * lda)] = a(i, j);
          auto want = y0;
          model_gemv<c16>(trans, m, n, alpha, ad.data(), lda, x.values().data(), 1, beta,
                          want.data(), 1, 4);
          each_path([&] {
            y.assign(y0);
            const i32 mm = i32(m), nn = i32(n), ld = i32(lda), one = 1;
            z(&trans, &mm, &nn, &alpha, a.data(), &ld, x.data(), &one, &beta, y.data(), &one, 1);
            EXPECT_TRUE(same_bits(y.values(), want));
          });
        }
      }
}

TEST(ComplexGemv, BetaPassAndQuickReturns) {
  auto z = YLA_KERNEL(__f___qv_pp_zgemv_);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const i32 one = 1, two = 2, zero = 0;
  c16 y[2] = {{nan, nan}, {3, 4}};
  // M or N zero: untouched even with beta 0. alpha 0 and beta (1,-0): nothing read.
  const c16 a0 = {0, 0}, b0 = {0, 0}, b1 = {1, -0.0}, a1 = {1, 0};
  z("N", &zero, &two, &a1, nullptr, &two, nullptr, &one, &b0, y, &one, 1);
  z("N", &two, &two, &a0, nullptr, &two, nullptr, &one, &b1, y, &one, 1);
  EXPECT_TRUE(std::isnan(y[0].re) && y[1].re == 3);
  // alpha 0 with beta 0 clears y, NaN included, without reading A or x.
  z("C", &two, &two, &a0, nullptr, &two, nullptr, &one, &b0, y, &one, 1);
  EXPECT_TRUE(y[0].re == 0 && y[0].im == 0 && !std::signbit(y[0].re));
  // A zero x(j) still brings a NaN of column j to y.
  c16 a[4] = {{1, 0}, {1, 0}, {nan, 0}, {1, 0}}, x[2] = {{1, 0}, {0, 0}}, w[2] = {{0, 0}, {0, 0}};
  z("N", &two, &two, &a1, a, &two, x, &one, &b1, w, &one, 1);
  EXPECT_TRUE(std::isnan(w[0].re) && w[1].re == 1);
  // INCY = -1: row 1's result goes to the last stored element.
  c16 v[2] = {{0, 0}, {0, 0}};
  const c16 e[2] = {{5, 0}, {7, 0}};
  const i32 back = -1;
  z("N", &two, &one, &a1, e, &two, x, &one, &b1, v, &back, 1);
  EXPECT_TRUE(v[1].re == 5 && v[0].re == 7);
}

TEST(ComplexGemv, DoubleAgreesWithReferenceBlas) {
  using zgemv_fn = void (*)(const char*, const i32*, const i32*, const c16*, const c16*, const i32*,
                            const c16*, const i32*, const c16*, c16*, const i32*, std::size_t);
  auto r = reference<zgemv_fn>("zgemv_");
  if (!r) GTEST_SKIP() << "reference BLAS not available";
  auto z = YLA_KERNEL(__f___qv_pp_zgemv_);
  unsigned seed = 90;
  for (const auto& c : kCases) {
    const bool plain = (c.trans | 0x20) == 'n';
    if ((c.trans | 0x20) != 'n' && (c.trans | 0x20) != 't' && (c.trans | 0x20) != 'c') continue;
    const auto a = spread_values<c16>(static_cast<std::size_t>(c.lda * c.n), seed++);
    const auto x = spread_values<c16>(span(plain ? c.n : c.m, c.incx), seed++);
    auto y = spread_values<c16>(span(plain ? c.m : c.n, c.incy), seed++), yr = y;
    const c16 alpha = {0.75, 1.5}, beta = {-0.5, 0.25};
    const i32 m = c.m, n = c.n, lda = c.lda, ix = c.incx, iy = c.incy;
    z(&c.trans, &m, &n, &alpha, a.data(), &lda, x.data(), &ix, &beta, y.data(), &iy, 1);
    r(&c.trans, &m, &n, &alpha, a.data(), &lda, x.data(), &ix, &beta, yr.data(), &iy, 1);
    EXPECT_TRUE(same_bits(y, yr)) << c.trans << " m=" << c.m << " n=" << c.n;
  }
}

// ---- Rank-1 updates -------------------------------------------------------------------------

template <class T>
using zger_fn = void (*)(const i32*, const i32*, const T*, const T*, const i32*, const T*,
                         const i32*, T*, const i32*);

template <class T>
void model_ger(bool conj, index_t m, index_t n, T alpha, const T* x, index_t incx, const T* y,
               index_t incy, T* a, index_t lda) {
  const T* X = x + first(m, incx);
  const T* Y = y + first(n, incy);
  for (index_t j = 0; j < n; ++j) {
    const T w = sgl<T>(conj ? mulc(Y[j * incy], alpha) : mul(Y[j * incy], alpha));
    for (index_t i = 0; i < m; ++i) add(a[i + j * lda], sgl<T>(mul(X[i * incx], w)));
  }
}

template <class T>
void check_ger(zger_fn<T> f, bool conj, index_t m, index_t n, index_t ix, index_t iy,
               index_t shift_floats, unsigned seed) {
  SCOPED_TRACE(testing::Message() << "conj " << conj << " m=" << m << " n=" << n << " incs " << ix
                                  << "," << iy << " shift " << shift_floats);
  const index_t lda = m + 1;
  const auto x = spread_values<T>(span(m, ix), seed), y = spread_values<T>(span(n, iy), seed + 1);
  const auto a0 = spread_values<T>(static_cast<std::size_t>(lda * n), seed + 2);
  std::vector<double> store(sizeof(T) * a0.size() / 8 + 8);
  T* a = reinterpret_cast<T*>(reinterpret_cast<float*>(store.data()) + shift_floats);
  auto want = a0;
  const T alpha = {0.625, -1.125};
  model_ger<T>(conj, m, n, alpha, x.data(), ix, y.data(), iy, want.data(), lda);
  each_path([&] {
    std::memcpy(static_cast<void*>(a), a0.data(), sizeof(T) * a0.size());
    const i32 mm = m, nn = n, l = lda, x1 = ix, y1 = iy;
    f(&mm, &nn, &alpha, x.data(), &x1, y.data(), &y1, a, &l);
    EXPECT_TRUE(same_bits(a, want.data(), want.size()));
  });
}

TEST(ComplexGer, MatchesModel) {
  unsigned seed = 1;
  for (bool conj : {true, false}) {
    auto z = conj ? YLA_KERNEL(__f___qv_pp_zgerc_) : YLA_KERNEL(__f___qv_pp_zgeru_);
    auto c = conj ? YLA_KERNEL(__f___qv_pp_cgerc_) : YLA_KERNEL(__f___qv_pp_cgeru_);
    ASSERT_TRUE(z && c);
    for (auto [m, n, ix, iy] : {std::tuple{5, 5, 1, 1},
                                {9, 7, -1, 2},
                                {1, 6, 1, -1},
                                {13, 4, 3, 1},
                                {3, 3, 1, 1},
                                {4, 4, 1, 1},
                                {8, 9, 1, 1},
                                {17, 5, 1, 2},
                                {300, 6, 2, 1},
                                {7, 8, -1, 1}}) {
      for (index_t shift : {0, 2, 4, 8, 12}) check_ger<c16>(z, conj, m, n, ix, iy, shift, seed);
      ++seed;
      check_ger<c8>(c, conj, m, n, ix, iy, 0, seed);
      check_ger<c8>(c, conj, m, n, ix, iy, 1, seed++);
    }
  }
}

// The depth-1 COMPLEX(8) GEMM's sweep: the beta step ((0,0): (+0, +0) without reading; (1,0): A
// as it is; otherwise A*beta) and the update of the rank-1 kernel; alpha (0,0) leaves only the
// beta step.
TEST(ComplexGer, BetaStepAndUpdateInOneSweep) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  unsigned seed = 60;
  for (bool conj : {true, false}) {
    auto f = conj ? YLA_KERNEL(__f___qv_pp_zgerc_beta_) : YLA_KERNEL(__f___qv_pp_zgeru_beta_);
    ASSERT_NE(f, nullptr);
    for (auto [m, n, ix, iy] :
         {std::tuple{5, 5, 1, 1}, {9, 7, 1, 3}, {4, 8, 1, 1}, {17, 6, 2, 1}, {300, 5, -1, 1}})
      for (auto [alpha, beta] : {std::pair{c16{0.625, -1.125}, c16{0, 0}},
                                 {c16{0.625, -1.125}, c16{1, 0}},
                                 {c16{-1.5, 0.5}, c16{0.5, -1.5}},
                                 {c16{0, 0}, c16{0, 0}},
                                 {c16{0, 0}, c16{-2, 1}}}) {
        SCOPED_TRACE(testing::Message() << "conj " << conj << " m=" << m << " n=" << n << " beta "
                                        << beta.re << "," << beta.im);
        const index_t lda = m + 2;
        const auto x = spread_values<c16>(span(m, ix), seed),
                   y = spread_values<c16>(span(n, iy), seed + 1);
        auto a0 = spread_values<c16>(static_cast<std::size_t>(lda * n), seed + 2);
        seed += 3;
        if (beta.re == 0) a0[1] = {nan, nan};  // not read
        auto want = a0;
        for (index_t j = 0; j < n; ++j)
          for (index_t i = 0; i < m; ++i) {
            c16& e = want[i + j * lda];
            if (beta.re == 0 && beta.im == 0)
              e = {0, 0};
            else if (!(beta.re == 1 && beta.im == 0))
              e = sgl<c16>(mul(e, beta));
          }
        if (alpha.re != 0 || alpha.im != 0)
          model_ger<c16>(conj, m, n, alpha, x.data(), ix, y.data(), iy, want.data(), lda);
        each_path([&] {
          auto a = a0;
          const i32 mm = m, nn = n, l = lda, x1 = ix, y1 = iy;
          f(&mm, &nn, &alpha, x.data(), &x1, y.data(), &y1, &beta, a.data(), &l);
          EXPECT_TRUE(same_bits(a, want));
        });
      }
  }
}

TEST(ComplexGer, QuickReturnsAndNaNs) {
  auto z = YLA_KERNEL(__f___qv_pp_zgeru_);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const i32 one = 1, two = 2, zero = 0;
  c16 a[4] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
  for (c16 al : {c16{0, 0}, c16{0, -0.0}, c16{-0.0, 0}})
    z(&two, &two, &al, nullptr, &one, nullptr, &one, a, &two);
  const c16 al = {1, 0};
  z(&zero, &two, &al, nullptr, &one, nullptr, &one, a, &two);
  EXPECT_TRUE(a[0].re == 1 && a[3].im == 4);
  // A NaN in x(i) reaches row i in every column, also where y(j) is zero.
  c16 x[2] = {{nan, 0}, {1, 0}}, y[2] = {{0, 0}, {1, 0}};
  z(&two, &two, &al, x, &one, y, &one, a, &two);
  EXPECT_TRUE(std::isnan(a[0].re) && std::isnan(a[2].re) && a[1].re == 2 && a[3].re == 5);
}

TEST(ComplexGer, DoubleAgreesWithReferenceBlas) {
  auto rc = reference<zger_fn<c16>>("zgerc_");
  auto ru = reference<zger_fn<c16>>("zgeru_");
  if (!rc || !ru) GTEST_SKIP() << "reference BLAS not available";
  for (bool conj : {true, false}) {
    auto z = conj ? YLA_KERNEL(__f___qv_pp_zgerc_) : YLA_KERNEL(__f___qv_pp_zgeru_);
    const auto x = spread_values<c16>(40, 5), y = spread_values<c16>(40, 6);
    auto a = spread_values<c16>(21 * 9, 7), ar = a;
    const i32 m = 19, n = 9, lda = 21, ix = 2, iy = -3;
    const c16 alpha = {0.3, -0.9};
    z(&m, &n, &alpha, x.data(), &ix, y.data(), &iy, a.data(), &lda);
    (conj ? rc : ru)(&m, &n, &alpha, x.data(), &ix, y.data(), &iy, ar.data(), &lda);
    EXPECT_TRUE(same_bits(a, ar)) << conj;
  }
}

}  // namespace

}  // namespace complex_level2_test_unit
