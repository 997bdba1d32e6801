// The blocked GEMM drivers, real and complex, against the per-element model of the whole product
// (gemm_model.hpp), fringes included, bit for bit, on every instruction-set level this processor
// has, with the model's block sizes for each tier of the reported cache size.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/hidden.hpp"
#include "common/isa_cap.hpp"
#include "kernels/blas_types.hpp"
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/gemm_model.hpp"
#include "kernels/ktest.hpp"

namespace fringe_model_test_unit {

namespace {

using i32 = std::int32_t;
using gemm_model::blocks;
using gemm_model::cx;
using kt::placed;

using kt::same_bits;

// ---- The problem ------------------------------------------------------------------------------

// A real product: transposition case, sizes, scalars and the three operands (each against a
// guard page, leading dimensions a little above the rows).
template <class T>
struct real_problem {
  bool ta, tb;
  i32 m, n, k;
  T alpha, beta;
  i32 pad;  // leading dimensions: the rows and pad more
  placed<T> a, b, c;

  real_problem(bool ta_, bool tb_, i32 m_, i32 n_, i32 k_, T al, T be, i32 pad_)
      : ta(ta_),
        tb(tb_),
        m(m_),
        n(n_),
        k(k_),
        alpha(al),
        beta(be),
        pad(pad_),
        a(placed<T>::matrix(ta ? k : m, ta ? m : k, (ta ? k : m) + pad)),
        b(placed<T>::matrix(tb ? n : k, tb ? k : n, (tb ? n : k) + pad)),
        c(placed<T>::matrix(m, n, m + pad)) {}

  // The product as the model reads it.
  gemm_model::product<T> view() const {
    return gemm_model::product<T>(ta ? 't' : 'n', tb ? 't' : 'n', m, n, k, alpha, beta, a.data(),
                                  i32(a.rows()) + pad, b.data(), i32(b.rows()) + pad, c.data(),
                                  m + pad);
  }
};

// The block sizes the driver takes for the reported cache size, clipped to the problem.
template <class T>
blocks real_block_sizes(bool ta, bool tb, i32 m, i32 n, i32 k) {
  return gemm_model::clipped<T>(ta ? 't' : 'n', tb ? 't' : 'n', m, n, k);
}

// ---- Running the drivers ----------------------------------------------------------------------

// The blocked driver of the element type E.
template <class E>
blas_test::gemm_fn<E> driver() {
  return hidden::function<blas_test::gemm_fn<E>>(YLA_LIB_PATH, blas_test::precision<E>::blocked);
}

// How the operands are filled.
enum class data {
  spread,  // magnitudes from 2^-20 to 2^21, both signs: a change of order shows in most sums
  cancel,  // op(A) alternates +-2^60 with spread values along the depth, B is one: each sum
           // keeps only what its order leaves of the small terms, in double precision too
  zeros,   // every product -0 and C -0: shows where a sum starts from +0 or from its first term
};

// The cancel pattern: element (r, c) of A as stored is big, with signs alternating in pairs,
// where r + c is even (so along either index of op(A)); every element of B is one.
template <class E>
void make_cancelling(const placed<E>& a, const placed<E>& b, E big, E neg_big, E one) {
  for (kt::index_t c = 0; c < a.cols(); ++c)
    for (kt::index_t r = 0; r < a.rows(); ++r)
      if ((r + c) % 2 == 0) a(r, c) = (r + c) / 2 % 2 ? neg_big : big;
  for (kt::index_t c = 0; c < b.cols(); ++c)
    for (kt::index_t r = 0; r < b.rows(); ++r) b(r, c) = one;
}

template <class T>
void fill(real_problem<T>& pr, data d, unsigned seed) {
  auto put = [](const placed<T>& x, const std::vector<T>& v) { x.assign(v); };
  const std::size_t na = std::size_t(pr.a.rows() * pr.a.cols());
  const std::size_t nb = std::size_t(pr.b.rows() * pr.b.cols());
  const std::size_t nc = std::size_t(pr.c.rows() * pr.c.cols());
  if (d == data::zeros) {
    put(pr.a, std::vector<T>(na, T(-0.0)));
    put(pr.b, std::vector<T>(nb, T(1)));
    put(pr.c, std::vector<T>(nc, T(-0.0)));
    return;
  }
  put(pr.a, kt::spread_values<T>(na, seed));
  put(pr.b, kt::spread_values<T>(nb, seed + 1));
  put(pr.c, kt::spread_values<T>(nc, seed + 2));
  if (d == data::cancel) make_cancelling(pr.a, pr.b, T(0x1p60), T(-0x1p60), T(1));
  // A zero beta never reads C: a NaN in each region must not reach the result.
  if (pr.beta == T(0)) {
    const T nan = std::numeric_limits<T>::quiet_NaN();
    for (i32 i : {0, pr.m - 1})
      for (i32 j : {0, pr.n - 1}) pr.c(i, j) = nan;
  }
}

// Runs the driver on the problem at every level, each time from the same C, and compares every
// element of C with the model.
template <class T>
void check(bool ta, bool tb, i32 m, i32 n, i32 k, T alpha, T beta, data d, unsigned seed,
           void (*prepare)(real_problem<T>&) = nullptr) {
  const blocks bs = real_block_sizes<T>(ta, tb, m, n, k);
  SCOPED_TRACE(testing::Message() << (ta ? 't' : 'n') << (tb ? 't' : 'n') << " m=" << m << " n="
                                  << n << " k=" << k << " alpha=" << alpha << " beta=" << beta
                                  << " blocks " << bs.mb << "/" << bs.kb << "/" << bs.nb);
  const char letter[2][2] = {"N", "T"};
  real_problem<T> pr(ta, tb, m, n, k, alpha, beta, 3);
  fill(pr, d, seed);
  if (prepare) prepare(pr);
  const std::vector<T> want = gemm_model::real_model(pr.view(), bs), c0 = pr.c.values();
  const i32 lda = i32(pr.a.rows()) + 3, ldb = i32(pr.b.rows()) + 3, ldc = m + 3;
  for (int level : isa::levels(YLA_LIB_PATH)) {
    isa::cap at(YLA_LIB_PATH, level);
    pr.c.assign(c0);
    driver<T>()(letter[ta], letter[tb], &m, &n, &k, &alpha, pr.a.data(), &lda, pr.b.data(), &ldb,
                &beta, pr.c.data(), &ldc, 1, 1);
    for (i32 j = 0; j < n; ++j)
      for (i32 i = 0; i < m; ++i) {
        const T got = pr.c(i, j), exp = want[std::size_t(i) + std::size_t(j) * m];
        ASSERT_TRUE(same_bits(got, exp))
            << isa::name(level) << " C(" << i + 1 << "," << j + 1 << ") = " << got << ", model "
            << exp << " (m_main " << (m & ~3) << ", n_main " << (n & ~3) << ")";
      }
  }
}

template <class T>
class FringeModel : public ::testing::Test {};
using RealKinds = ::testing::Types<double, float>;
TYPED_TEST_SUITE(FringeModel, RealKinds);

constexpr std::array<std::array<bool, 2>, 4> kCases = {
    {{false, false}, {false, true}, {true, false}, {true, true}}};

// Every combination of rows, columns and depth left over (0 to 3 each) in one block per
// direction, each with every alpha (1, -1, other) and, in turn, every beta (0, 1, other). The sizes
// cycle through bases that reach the matrix-vector kernel's groups (16 rows, 8 outputs, 8 and 64
// columns) and both starts of the dot-product leaves.
TYPED_TEST(FringeModel, EveryFringeInOneBlock) {
  using T = TypeParam;
  const T alphas[] = {T(1), T(-1), T(0.7)}, betas[] = {T(0), T(1), T(-1.3)};
  const i32 bases[][3] = {{4, 4, 4}, {20, 8, 68}, {8, 4, 12}, {20, 12, 8}, {36, 4, 20}};
  unsigned v = 0;
  for (const auto& cs : kCases)
    for (i32 mr = 0; mr < 4; ++mr)
      for (i32 nr = 0; nr < 4; ++nr)
        for (i32 kr = 0; kr < 4; ++kr) {
          const i32* b = bases[v % 5];
          for (int s = 0; s < 3; ++s)
            check<T>(cs[0], cs[1], b[0] + mr, b[1] + nr, b[2] + kr, alphas[s], betas[(v + s) % 3],
                     (v + s) % 2 ? data::cancel : data::spread, v);
          ++v;
        }
}

// Several blocks along rows, columns and depth, alone and together, on both sides of each
// block size: the column strip is worked on in every row block of the first column block, the
// row strip in the first row block of every column block, the corner once.
TYPED_TEST(FringeModel, FringesAcrossBlocks) {
  using T = TypeParam;
  const T alphas[] = {T(1), T(-1), T(0.7)}, betas[] = {T(0), T(1), T(-1.3)};
  const i32 rests[][3] = {{1, 2, 3}, {3, 1, 2}, {2, 3, 1}, {0, 1, 0}, {1, 0, 2}, {3, 3, 3}};
  unsigned v = 0;
  for (const auto& cs : kCases) {
    const blocks full = gemm_model::table<T>(cs[0] ? 't' : 'n', cs[1] ? 't' : 'n');
    const i32 MB = full.mb, KB = full.kb, NB = full.nb;
    const i32 shapes[][3] = {{MB + 4, 8, 8},      {MB - 4, 4, 12},     {MB, 4, 4},
                             {8, NB + 8, 4},      {4, NB - 4, 8},      {4, NB, 4},
                             {8, 4, KB + 4},      {4, 8, 2 * KB + 8},  {4, 4, KB - 4},
                             {4, 4, KB},          {MB + 8, NB + 4, 8}, {MB + 4, 8, KB + 12},
                             {12, NB + 4, KB + 4}};
    for (const auto& s : shapes) {
      const i32* r = rests[v % 6];
      check<T>(cs[0], cs[1], s[0] + r[0], s[1] + r[1], s[2] + r[2], alphas[v % 3], betas[v / 3 % 3],
               v % 2 ? data::cancel : data::spread, v);
      ++v;
    }
    check<T>(cs[0], cs[1], MB + 4 + 3, NB + 4 + 1, KB + 4 + 2, T(0.7), T(-1.3), data::spread, v);
  }
}

// Every product -0 and C -0, alpha 1 and beta 1: each sum's start (+0 or its first term, by
// the leaf's threshold; +0 in the matrix-vector kernel's transposed form) decides the sign.
TYPED_TEST(FringeModel, SignedZeros) {
  using T = TypeParam;
  const i32 shapes[][3] = {{7, 7, 7}, {23, 5, 12}, {6, 22, 8}, {21, 21, 68}, {7, 5, 36}};
  for (const auto& cs : kCases)
    for (const auto& s : shapes)
      for (T alpha : {T(1), T(-1)})
        check<T>(cs[0], cs[1], s[0], s[1], s[2], alpha, T(1), data::zeros, 1);
}

// With 2^53 and ones, the depth left over comes first in the main part (the ones round away)
// and last in the row strip: the model gives those values, and the driver the model's.
void big_and_ones(real_problem<double>& pr) {
  const double big = 0x1p53;
  for (i32 j = 0; j < 5; ++j)
    for (i32 i = 0; i < 5; ++i) pr.a(i, j) = pr.b(i, j) = 0.0;
  pr.a(0, 4) = pr.a(4, 4) = big;
  pr.b(4, 0) = 1.0;
  for (i32 p = 0; p < 4; ++p) pr.a(0, p) = pr.a(4, p) = pr.b(p, 0) = 1.0;
}

TEST(FringeModelOrder, DepthFringeFirstInTheMainPartLastInTheRowStrip) {
  real_problem<double> pr(false, false, 5, 5, 5, 1.0, 0.0, 0);
  big_and_ones(pr);
  const std::vector<double> c = gemm_model::result(pr.view());
  EXPECT_EQ(c[0], 0x1p53);
  EXPECT_EQ(c[4], 0x1p53 + 4.0);
  check<double>(false, false, 5, 5, 5, 1.0, 0.0, data::spread, 1, big_and_ones);
}

// The block sizes follow the reported cache size across its tiers: several row and depth
// blocks, and several column blocks, at each tier's sizes.
const std::int32_t kCacheSizes[] = {1048575, 1048576, 2097151, 2097152, 4194303, 4194304};

TYPED_TEST(FringeModel, BlocksFollowTheCacheTiers) {
  using T = TypeParam;
  const kt::chip_params restore;
  unsigned v = 0;
  for (std::int32_t cache : kCacheSizes) {
    *kt::chip_word("__f___qv_zhr_chip_cache") = cache;
    for (const auto& cs : kCases) {
      const blocks full = gemm_model::table<T>(cs[0] ? 't' : 'n', cs[1] ? 't' : 'n');
      check<T>(cs[0], cs[1], full.mb + 5, 6, full.kb + 7, T(0.7), T(-1.3), data::cancel, v++);
      check<T>(cs[0], cs[1], 7, full.nb + 6, 9, T(-1), T(1), data::spread, v++);
    }
  }
}

// ---- Complex drivers --------------------------------------------------------------------------
//
// Tiles of 2 by 2 and pairs of depth steps: at most one row, one column and one depth step are
// left over, and the drivers treat them with the matrix-vector, rank-1, update and dot-product
// kernels and with short loops of their own, in a fixed order for each of the nine cases.

// A complex product: letters n, t, c for A and B; sizes; scalars; the three operands.
template <class R>
struct complex_problem {
  char fa, fb;
  i32 m, n, k;
  cx<R> alpha, beta;
  i32 pad;  // leading dimensions: the rows and pad more
  placed<cx<R>> a, b, c;

  complex_problem(char fa_, char fb_, i32 m_, i32 n_, i32 k_, cx<R> al, cx<R> be, i32 pad_)
      : fa(fa_),
        fb(fb_),
        m(m_),
        n(n_),
        k(k_),
        alpha(al),
        beta(be),
        pad(pad_),
        a(placed<cx<R>>::matrix(fa != 'n' ? k : m, fa != 'n' ? m : k, (fa != 'n' ? k : m) + pad)),
        b(placed<cx<R>>::matrix(fb != 'n' ? n : k, fb != 'n' ? k : n, (fb != 'n' ? n : k) + pad)),
        c(placed<cx<R>>::matrix(m, n, m + pad)) {}

  // The product as the model reads it.
  gemm_model::product<cx<R>> view() const {
    return gemm_model::product<cx<R>>(fa, fb, m, n, k, alpha, beta, a.data(), i32(a.rows()) + pad,
                                      b.data(), i32(b.rows()) + pad, c.data(), m + pad);
  }
};

template <class R>
void check_complex(char fa, char fb, i32 m, i32 n, i32 k, cx<R> alpha, cx<R> beta, data d,
                   unsigned seed) {
  using C = cx<R>;
  const blocks bs = gemm_model::clipped<C>(fa, fb, m, n, k);
  SCOPED_TRACE(testing::Message() << fa << fb << " m=" << m << " n=" << n << " k=" << k
                                  << " alpha=(" << alpha.re << "," << alpha.im << ") beta=("
                                  << beta.re << "," << beta.im << ") blocks " << bs.mb << "/"
                                  << bs.kb << "/" << bs.nb);
  complex_problem<R> pr(fa, fb, m, n, k, alpha, beta, 3);
  pr.a.assign(kt::spread_values<C>(std::size_t(pr.a.rows() * pr.a.cols()), seed));
  pr.b.assign(kt::spread_values<C>(std::size_t(pr.b.rows() * pr.b.cols()), seed + 1));
  pr.c.assign(kt::spread_values<C>(std::size_t(m) * n, seed + 2));
  if (d == data::cancel)
    make_cancelling(pr.a, pr.b, C{R(0x1p60), R(0x1p59)}, C{R(-0x1p60), R(-0x1p59)}, C{R(1), R(0)});
  if (d == data::zeros) {
    pr.a.assign(std::vector<C>(std::size_t(pr.a.rows() * pr.a.cols()), C{R(-0.0), R(1)}));
    pr.b.assign(std::vector<C>(std::size_t(pr.b.rows() * pr.b.cols()), C{R(-0.0), R(-0.0)}));
    pr.c.assign(std::vector<C>(std::size_t(m) * n, C{R(-0.0), R(-0.0)}));
  }
  // A zero beta never reads C: a NaN in each region must not reach the result.
  if (beta.re == R(0) && beta.im == R(0)) {
    const R nan = std::numeric_limits<R>::quiet_NaN();
    for (i32 i : {0, m - 1})
      for (i32 j : {0, n - 1}) pr.c(i, j) = {nan, nan};
  }
  const std::vector<C> want = gemm_model::complex_model(pr.view(), bs), c0 = pr.c.values();
  const char letter[2] = {char(fa == 'n' ? 'N' : fa == 't' ? 'T' : 'C'), 0};
  const char letter_b[2] = {char(fb == 'n' ? 'N' : fb == 't' ? 'T' : 'C'), 0};
  const i32 lda = i32(pr.a.rows()) + 3, ldb = i32(pr.b.rows()) + 3, ldc = m + 3;
  for (int level : isa::levels(YLA_LIB_PATH)) {
    isa::cap at(YLA_LIB_PATH, level);
    pr.c.assign(c0);
    driver<C>()(letter, letter_b, &m, &n, &k, &alpha, pr.a.data(), &lda, pr.b.data(), &ldb, &beta,
                pr.c.data(), &ldc, 1, 1);
    for (i32 j = 0; j < n; ++j)
      for (i32 i = 0; i < m; ++i) {
        const C got = pr.c(i, j), exp = want[std::size_t(i) + std::size_t(j) * m];
        ASSERT_TRUE(same_bits(got, exp))
            << isa::name(level) << " C(" << i + 1 << "," << j + 1 << ") = (" << got.re << ","
            << got.im << "), model (" << exp.re << "," << exp.im << ") (m_main " << (m & ~1)
            << ", n_main " << (n & ~1) << ")";
      }
  }
}

template <class R>
class ComplexFringeModel : public ::testing::Test {};
using ComplexParts = ::testing::Types<double, float>;
TYPED_TEST_SUITE(ComplexFringeModel, ComplexParts);

constexpr char kForms[] = {'n', 't', 'c'};

template <class R>
struct complex_scalars {
  const cx<R> alphas[3] = {{R(1), R(0)}, {R(-1), R(0)}, {R(0.7), R(-0.3)}};
  const cx<R> betas[3] = {{R(0), R(0)}, {R(1), R(0)}, {R(-1.3), R(0.4)}};
};

// Every combination of an odd or even row, column and depth count in one block per direction,
// in the nine cases, each with every alpha ((1,0), (-1,0), other) and, in turn, every beta
// ((0,0), (1,0), other). The sizes reach the blocks of the matrix-vector kernels (4 and 6
// columns) and of the dot products (4 terms) with and without a rest.
TYPED_TEST(ComplexFringeModel, EveryFringeInOneBlock) {
  using R = TypeParam;
  const complex_scalars<R> sc;
  const i32 bases[][3] = {{2, 2, 2}, {6, 4, 8}, {4, 8, 14}, {10, 6, 6}, {12, 2, 12}};
  unsigned v = 0;
  for (char fa : kForms)
    for (char fb : kForms)
      for (int odd = 0; odd < 8; ++odd)
        for (const auto& b : bases) {
          for (int s = 0; s < 3; ++s)
            check_complex<R>(fa, fb, b[0] + (odd & 1), b[1] + (odd >> 1 & 1), b[2] + (odd >> 2 & 1),
                             sc.alphas[s], sc.betas[(v + s) % 3],
                             (v + s) % 2 ? data::cancel : data::spread, v);
          ++v;
        }
}

// Several blocks along rows, columns and depth, alone and together, on both sides of each
// block size, in the nine cases.
TYPED_TEST(ComplexFringeModel, FringesAcrossBlocks) {
  using R = TypeParam;
  const complex_scalars<R> sc;
  unsigned v = 0;
  for (char fa : kForms)
    for (char fb : kForms) {
      const blocks full = gemm_model::table<cx<R>>(fa, fb);
      const i32 MB = full.mb, KB = full.kb, NB = full.nb;
      const i32 shapes[][3] = {{MB + 2, 6, 6},      {MB - 2, 4, 8},          {MB, 2, 4},
                               {6, NB + 4, 4},      {4, NB - 2, 6},          {2, NB, 2},
                               {6, 4, KB + 2},      {4, 6, 2 * KB + 6},      {4, 2, KB - 2},
                               {2, 4, KB},          {MB + 4, NB + 2, 6},     {MB + 2, 4, KB + 8},
                               {8, NB + 2, KB + 2}, {MB + 2, NB + 2, KB + 2}};
      for (const auto& s : shapes) {
        const i32 odd = i32(v % 8);
        check_complex<R>(fa, fb, s[0] + (odd & 1), s[1] + (odd >> 1 & 1), s[2] + (odd >> 2 & 1),
                         sc.alphas[v % 3], sc.betas[v / 3 % 3], v % 2 ? data::cancel : data::spread,
                         v);
        ++v;
      }
    }
}

TYPED_TEST(ComplexFringeModel, BlocksFollowTheCacheTiers) {
  using R = TypeParam;
  const complex_scalars<R> sc;
  const kt::chip_params restore;
  unsigned v = 0;
  for (std::int32_t cache : kCacheSizes) {
    *kt::chip_word("__f___qv_zhr_chip_cache") = cache;
    for (char fb : kForms) {
      const char fa = kForms[v % 3];
      const blocks full = gemm_model::table<cx<R>>(fa, fb);
      check_complex<R>(fa, fb, full.mb + 3, 5, full.kb + 5, sc.alphas[2], sc.betas[2], data::cancel,
                       v++);
      check_complex<R>(fa, fb, 5, full.nb + 3, 7, sc.alphas[1], sc.betas[1], data::spread, v++);
    }
  }
}

// Zero operands and C of zeros of both signs, alpha and beta (1, 0) or (-1, 0): the sign of
// each zero shows which operations formed it (a copy or a product by one, a sum from +0).
TYPED_TEST(ComplexFringeModel, SignedZeros) {
  using R = TypeParam;
  const complex_scalars<R> sc;
  const i32 shapes[][3] = {{3, 3, 3}, {7, 5, 9}, {5, 9, 14}};
  for (char fa : kForms)
    for (char fb : kForms)
      for (const auto& s : shapes)
        for (int a = 0; a < 2; ++a)
          check_complex<R>(fa, fb, s[0], s[1], s[2], sc.alphas[a], sc.betas[1], data::zeros, 1);
}

}  // namespace

}  // namespace fringe_model_test_unit
