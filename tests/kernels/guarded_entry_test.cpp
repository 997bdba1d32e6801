// The GEMM and GEMV entry points with every operand against a guard page (after its last
// element, or before its first in the second run of the program) and, under AddressSanitizer,
// the elements between described ones poisoned: a kernel that reads or writes anything the call
// does not describe faults. The data are small integers, so that every order of summation gives
// the same bits as the plain product computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernels/blas_types.hpp"
#include "kernels/ktest.hpp"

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

template <class E>
bool same(const std::vector<E>& x, const std::vector<E>& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(E)) == 0;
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
  entry<E>::gemm(&g.ta, &g.tb, &g.m, &g.n, &g.k, &alpha, a.data(), &g.lda, b.data(), &g.ldb, &beta,
                 c.data(), &g.ldc, 1, 1);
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

}  // namespace
