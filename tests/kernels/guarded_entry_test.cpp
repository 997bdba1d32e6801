// The GEMM and GEMV entry points with every operand against a guard page (after its last
// element, or before its first in the second run of the program) and, under AddressSanitizer,
// the elements between described ones poisoned: a kernel that reads or writes anything the call
// does not describe faults. The data are small integers, so that every order of summation gives
// the same bits as the plain product computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kernels/blas_types.hpp"
#include "kernels/ktest.hpp"

namespace guarded_entry_test_unit {

namespace {

using namespace blas_test;
using kt::index_t;
using kt::placed;

// Complex arithmetic on small integers: exact in every precision and order.
template <class E>
E mul(E x, E y) {
  if constexpr (is_complex<E>)
    return E{x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
  else
    return x * y;
}
template <class E>
E add(E x, E y) {
  if constexpr (is_complex<E>)
    return E{x.re + y.re, x.im + y.im};
  else
    return x + y;
}
template <class E>
E conj_if(E x, bool c) {
  if constexpr (is_complex<E>)
    if (c) x.im = -x.im;
  return x;
}

// Small integers from -4 to 4 in each part, from a fixed sequence.
template <class E>
std::vector<E> small_ints(std::size_t n, unsigned seed) {
  std::vector<E> v(n);
  std::uint32_t s = seed * 2654435761u + 12345u;
  auto next = [&] {
    s = s * 1664525u + 1013904223u;
    return static_cast<double>(static_cast<int>((s >> 24) % 9) - 4);
  };
  for (auto& e : v) {
    const double re = next();
    e = scalar<E>(re, next());
  }
  return v;
}

// Equal values part by part (a zero sum may come out as -0 or +0 by the order of its terms).
template <class E>
bool same(const std::vector<E>& x, const std::vector<E>& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t e = 0; e < x.size(); ++e) {
    const E d = add(x[e], mul(y[e], scalar<E>(-1)));
    if (re_of(d) != 0 || re_of(mul(d, scalar<E>(0, -1))) != 0) return false;
  }
  return true;
}

struct gemm_call {
  char ta, tb;
  i32 m, n, k, lda, ldb, ldc;
};

std::string describe(const gemm_call& g) {
  return std::string(1, g.ta) + g.tb + " m=" + std::to_string(g.m) + " n=" + std::to_string(g.n) +
         " k=" + std::to_string(g.k) + " lda=" + std::to_string(g.lda) +
         " ldb=" + std::to_string(g.ldb) + " ldc=" + std::to_string(g.ldc);
}

// Runs the call with A, B and C placed against their guard pages and returns whether C(1:m,
// 1:n) equals alpha op(A) op(B) + beta C (beta 0: C holds a value that must not show).
template <class E>
::testing::AssertionResult guarded_gemm(const gemm_call& g, E alpha, E beta) {
  const bool na = (g.ta | 0x20) == 'n', nb = (g.tb | 0x20) == 'n';
  const bool ca = (g.ta | 0x20) == 'c', cb = (g.tb | 0x20) == 'c';
  const auto a = placed<E>::matrix(na ? g.m : g.k, na ? g.k : g.m, g.lda);
  const auto b = placed<E>::matrix(nb ? g.k : g.n, nb ? g.n : g.k, g.ldb);
  const auto c = placed<E>::matrix(g.m, g.n, g.ldc);
  const unsigned seed = static_cast<unsigned>(g.m * 961 + g.n * 31 + g.k);
  a.assign(small_ints<E>(static_cast<std::size_t>(a.rows() * a.cols()), seed));
  b.assign(small_ints<E>(static_cast<std::size_t>(b.rows() * b.cols()), seed + 1));
  c.assign(small_ints<E>(static_cast<std::size_t>(c.rows() * c.cols()), seed + 2));
  const std::vector<E> c0 = c.values();
  std::vector<E> want(c0.size());
  const bool beta_zero = re_of(beta) == 0 && re_of(mul(beta, scalar<E>(0, 1))) == 0;
  for (i32 j = 0; j < g.n; ++j)
    for (i32 i = 0; i < g.m; ++i) {
      E s = scalar<E>(0);
      for (i32 l = 0; l < g.k; ++l) {
        const E x = conj_if(na ? a(i, l) : a(l, i), ca), y = conj_if(nb ? b(l, j) : b(j, l), cb);
        s = add(s, mul(x, y));
      }
      const std::size_t e = static_cast<std::size_t>(i + j * g.m);
      want[e] = beta_zero ? mul(alpha, s) : add(mul(alpha, s), mul(beta, c0[e]));
    }
  precision<E>::gemm(&g.ta, &g.tb, &g.m, &g.n, &g.k, &alpha, a.data(), &g.lda, b.data(), &g.ldb,
                     &beta, c.data(), &g.ldc, 1, 1);
  if (same(c.values(), want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << describe(g);
}

// The COMPLEX(8) and COMPLEX(4) calls with a short inner dimension that once read past the
// last column of A.
TEST(GuardedGemm, ShortInnerDimensionStaysInsideA) {
  const gemm_call z[] = {{'N', 'N', 25, 20, 3, 27, 3, 30},
                         {'n', 't', 13, 18, 1, 14, 19, 17},
                         {'n', 'T', 29, 4, 1, 30, 4, 33}};
  const gemm_call c[] = {{'n', 'C', 7, 8, 2, 7, 8, 7},
                         {'n', 'C', 15, 11, 1, 18, 11, 15},
                         {'n', 'c', 9, 21, 1, 9, 26, 9}};
  for (int level : kt::simd_levels()) {
    kt::simd_level path(level);
    for (const auto& g : z)
      EXPECT_TRUE(guarded_gemm<c16>(g, c16{1, -2}, c16{-1, 1})) << "simd " << level;
    for (const auto& g : c)
      EXPECT_TRUE(guarded_gemm<c8>(g, c8{2, 1}, c8{0, 0})) << "simd " << level;
  }
}

// Every shape class of the GEMM entry points: the four small-dimension classes, the blocked
// drivers with 0 to 3 rows, columns and depth left over for the clean-up kernels (and the level
// 1/2 kernels of the complex drivers), the unstaged path, more rows, columns or depth than one
// block holds; every pair of letters; leading dimensions equal to the rows and above them (rows
// ld-rows poisoned).
template <class E>
class GuardedEntry : public ::testing::Test {};
TYPED_TEST_SUITE(GuardedEntry, precisions);

TYPED_TEST(GuardedEntry, GemmEveryShapeClass) {
  using E = TypeParam;
  // clang-format off
  const i32 shapes[][3] = {
      // Few result rows, few result columns, short inner dimension, several small dimensions.
      {1, 6, 5}, {2, 9, 7}, {3, 5, 9}, {6, 1, 5}, {9, 2, 7}, {5, 3, 9}, {6, 6, 1}, {9, 5, 2},
      {5, 9, 3}, {2, 3, 5}, {1, 1, 10}, {3, 2, 2}, {2, 2, 9},
      // Blocked: every fringe of rows, columns and depth.
      {4, 4, 4}, {5, 6, 7}, {7, 5, 6}, {6, 7, 5}, {8, 9, 11}, {11, 8, 9}, {9, 11, 8},
      // Rows and columns in whole tiles, read in place by the unstaged path where it applies,
      // its last strip of rows partly filled.
      {8, 12, 6}, {12, 8, 9}, {20, 12, 8},
      // Past one row block, one column block, one depth block.
      {389, 5, 6}, {5, 389, 7}, {6, 5, 261},
      // Rank-1 over rows that span vectors: the rows before a column's first vector boundary,
      // whole vectors and the rows after them.
      {20, 9, 1}, {37, 3, 1}};
  // clang-format on
  const char* letters = is_complex<E> ? "NTC" : "NT";
  const E scalars[][2] = {{scalar<E>(2, -1), scalar<E>(-1, 3)}, {scalar<E>(1), scalar<E>(0)}};
  kt::each_kernel_path([&] {
    int v = 0;
    for (const char* ta = letters; *ta; ++ta)
      for (const char* tb = letters; *tb; ++tb)
        for (const auto& s : shapes) {
          const i32 m = s[0], n = s[1], k = s[2], pad = v % 2 ? 0 : 3;
          const bool na = *ta == 'N', nb = *tb == 'N';
          const gemm_call g{*ta, *tb, m, n, k, (na ? m : k) + pad, (nb ? k : n) + pad, m + pad};
          const auto& sc = scalars[v++ % 2];
          ASSERT_TRUE(guarded_gemm<E>(g, sc[0], sc[1]));
        }
  });
}

struct gemv_call {
  char t;
  i32 m, n, lda, incx, incy;
};

// y := alpha op(A) x + beta y with A, x and y placed against their guard pages (the elements
// an increment skips poisoned), on every path of the matrix-vector kernels.
TYPED_TEST(GuardedEntry, GemvEveryShapeAndIncrement) {
  using E = TypeParam;
  const i32 shapes[][2] = {{1, 1}, {1, 9}, {9, 1}, {4, 4}, {7, 3}, {3, 7}, {17, 18}, {33, 5}};
  const i32 incs[][2] = {{1, 1}, {2, -1}, {-3, 2}, {-1, -2}};
  const char* letters = is_complex<E> ? "NTC" : "NT";
  const E alpha = scalar<E>(-2, 1), betas[] = {scalar<E>(3, -1), scalar<E>(0)};
  kt::each_path([&] {
    int v = 0;
    for (const char* t = letters; *t; ++t)
      for (const auto& s : shapes)
        for (const auto& inc : incs) {
          const E beta = betas[v % 2];
          const gemv_call g{*t, s[0], s[1], s[0] + (v++ % 3), inc[0], inc[1]};
          const bool plain = g.t == 'N', conj = g.t == 'C';
          const i32 lx = plain ? g.n : g.m, ly = plain ? g.m : g.n;
          const auto a = placed<E>::matrix(g.m, g.n, g.lda);
          const auto x = placed<E>::vector(lx, g.incx), y = placed<E>::vector(ly, g.incy);
          const unsigned seed = static_cast<unsigned>(g.m * 31 + g.n);
          a.assign(small_ints<E>(static_cast<std::size_t>(g.m * g.n), seed));
          x.assign(small_ints<E>(static_cast<std::size_t>(lx), seed + 1));
          y.assign(small_ints<E>(static_cast<std::size_t>(ly), seed + 2));
          std::vector<E> want(static_cast<std::size_t>(ly));
          for (i32 q = 0; q < ly; ++q) {
            E s = scalar<E>(0);
            for (i32 p = 0; p < lx; ++p)
              s = add(s, mul(conj_if(plain ? a(q, p) : a(p, q), conj), x(p)));
            const E y0 = y(q);
            want[static_cast<std::size_t>(q)] =
                re_of(beta) == 0 ? mul(alpha, s) : add(mul(alpha, s), mul(beta, y0));
          }
          precision<E>::gemv(&g.t, &g.m, &g.n, &alpha, a.data(), &g.lda, x.data(), &g.incx, &beta,
                             y.data(), &g.incy, 1);
          ASSERT_TRUE(same(y.values(), want))
              << g.t << " m=" << g.m << " n=" << g.n << " lda=" << g.lda << " incx=" << g.incx
              << " incy=" << g.incy;
        }
  });
}

}  // namespace

}  // namespace guarded_entry_test_unit
