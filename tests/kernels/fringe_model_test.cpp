// The blocked GEMM drivers, real and complex, against a per-element model of the whole
// product, fringes included, bit for bit, on every instruction-set level this processor has.
//
// The model is plain scalar code, written from the order the drivers keep for each element of C:
// the region it lies in (main part, column strip, row strip, corner), beta*C as staged, alpha
// folded into a staged operand or applied inside a fringe step, the depth left over added first
// (main part, column strip) or last (row strip, corner), the depth blocks in increasing order,
// single precision rounded once per depth block in the main part, and within each fringe step
// the arithmetic of the routine that takes it: for the real drivers the leaf of the clean-up
// kernel (dot-product leaves with their thresholds, depth leaves, the single column handed to
// the matrix-vector kernel), for the complex drivers the matrix-vector, rank-1, update and
// dot-product kernels and the drivers' own loops. It takes the block sizes from the library's
// table for the reported cache size and calls none of the library's kernels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "common/isa_cap.hpp"
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/blocked/scalar_blocks.hpp"
#include "kernels/ktest.hpp"

namespace fringe_model_test_unit {

namespace {

using i32 = std::int32_t;
using kt::placed;

template <class T>
bool same_bits(T x, T y) {
  return std::memcmp(&x, &y, sizeof(T)) == 0;
}

// ---- The problem ------------------------------------------------------------------------------

// A real product: transposition case, sizes, scalars and the three operands (each against a
// guard page, leading dimensions a little above the rows).
template <class T>
struct real_problem {
  bool ta, tb;
  i32 m, n, k;
  T alpha, beta;
  placed<T> a, b, c;

  real_problem(bool ta_, bool tb_, i32 m_, i32 n_, i32 k_, T al, T be, i32 pad)
      : ta(ta_),
        tb(tb_),
        m(m_),
        n(n_),
        k(k_),
        alpha(al),
        beta(be),
        a(placed<T>::matrix(ta ? k : m, ta ? m : k, (ta ? k : m) + pad)),
        b(placed<T>::matrix(tb ? n : k, tb ? k : n, (tb ? n : k) + pad)),
        c(placed<T>::matrix(m, n, m + pad)) {}

  // op(A)(i, p) and op(B)(p, j), zero-based.
  T opa(i32 i, i32 p) const { return ta ? a(p, i) : a(i, p); }
  T opb(i32 p, i32 j) const { return tb ? b(j, p) : b(p, j); }
};

// The block sizes the driver takes: the library's table for the reported cache size, clipped
// to the problem.
yla::blocked::block_sizes real_block_sizes(bool single, bool ta, bool tb, i32 m, i32 n, i32 k) {
  const i32 cache = *kt::chip_word("__f___qv_zhr_chip_cache");
  return yla::blocked::clip(yla::blocked::real_blocks(single, 2 * ta + tb, cache), m, n, k, 4);
}

// ---- The model --------------------------------------------------------------------------------

// A value staged times a factor: a zero factor stores +0 without reading the value.
template <class T>
[[gnu::always_inline]] inline T staged(T factor, T x) {
  return factor == T(0) ? T(0) : T(x * factor);
}

// One element of a clean-up kernel call with beta 1: c is the buffer's value, a(p) and b(p)
// (p = 0..kd-1) the element's op(A) and op(B) operands, `threshold` that of its dot-product leaf
// (depths above 3). Every operation is rounded in T.
template <class T, class A, class B>
T clean_element(T c, i32 kd, T alpha, int threshold, A a, B b) {
  const bool one = alpha == T(1), minus = !one && alpha == T(-1);
  const T bc = T(T(1) * c);
  auto P = [&](i32 p) { return T(a(p) * b(p)); };
  if (kd <= 3) {  // depth leaves
    if (!one && !minus) {
      if (kd == 1) return T(bc + T(T(alpha * a(0)) * b(0)));
      T s = P(0);
      for (i32 p = 1; p < kd; ++p) s = T(s + P(p));
      return T(bc + T(alpha * s));
    }
    T v = bc;
    for (i32 p = 0; p < kd; ++p) v = minus ? T(v - P(p)) : T(v + P(p));
    return v;
  }
  T s;  // dot-product leaves
  if (minus || kd < threshold) {
    s = T(0);
    for (i32 p = 0; p < kd; ++p) s = minus ? T(s - P(p)) : T(s + P(p));
  } else {
    s = P(0);
    for (i32 p = 1; p < kd; ++p) s = T(s + P(p));
  }
  return one || minus ? T(bc + s) : T(bc + T(alpha * s));
}

// The matrix-vector kernel's result for element il (zero-based) of y, beta 1, on an A of
// `rows` rows (plain form: rows il..., kd columns; transposed form: kd rows, `rows` columns).
// REAL(8): the plain form adds columns in groups of eight through a fixed tree, then one at a
// time; the transposed form adds a dot product from +0 scaled once.
template <class A, class X>
double dgemv_element(double y, bool transposed, i32 kd, double alpha, A a, X x) {
  if (transposed) {
    double s = 0.0;
    for (i32 p = 0; p < kd; ++p) s = s + a(p) * x(p);
    return y + s * alpha;
  }
  i32 p = 0;
  for (; kd - p >= 8; p += 8) {
    double t[8];
    for (int q = 0; q < 8; ++q) t[q] = a(p + q) * (x(p + q) * alpha);
    y = ((y + (t[0] + t[1])) + (t[6] + t[7])) + ((t[2] + t[3]) + (t[4] + t[5]));
  }
  for (; p < kd; ++p) y = y + a(p) * (x(p) * alpha);
  return y;
}

// REAL(4) (A on a 64-byte boundary, even leading dimension: one call of the aligned kernel).
// Plain form: columns in blocks of 64; rows in groups of 16 take a double-precision sum of exact
// products per block, scaled, rounded once and added; the rows left over work in single
// precision with trees of eight columns. Transposed form: outputs in groups of eight take exact
// products summed in pairs in double precision; the outputs left over work in single precision.
template <class A, class X>
float sgemv_element(float y, bool transposed, i32 rows, i32 il, i32 kd, float alpha, A a, X x) {
  if (transposed) {
    if (il < rows - rows % 8) {
      double s = 0.0;
      i32 p = 0;
      for (; p + 1 < kd; p += 2)
        s = s + (double(a(p)) * double(x(p)) + double(a(p + 1)) * double(x(p + 1)));
      if (p < kd) s = s + double(a(p)) * double(x(p));
      return y + float(s * double(alpha));
    }
    float s = 0.0f;
    for (i32 p = 0; p < kd; ++p) s = s + x(p) * a(p);
    return y + s * alpha;
  }
  const bool grouped = il < rows - rows % 16;
  for (i32 j0 = 0; j0 < kd; j0 += 64) {
    const i32 j1 = std::min(kd, j0 + 64);
    if (grouped) {
      double s = 0.0;
      for (i32 p = j0; p < j1; ++p) s = s + double(a(p)) * double(x(p));
      y = y + float(s * double(alpha));
      continue;
    }
    i32 p = j0;
    for (; j1 - p >= 8; p += 8) {
      float t[8];
      for (int q = 0; q < 8; ++q) t[q] = a(p + q) * (x(p + q) * alpha);
      y = ((y + (t[0] + t[1])) + (t[2] + t[3])) + ((t[4] + t[5]) + (t[6] + t[7]));
    }
    for (; p < j1; ++p) y = y + a(p) * (x(p) * alpha);
  }
  return y;
}

// The driver's result, element by element.
template <class T>
std::vector<T> real_model(const real_problem<T>& pr, yla::blocked::block_sizes bs) {
  constexpr bool single = sizeof(T) == 4;
  const i32 m = pr.m, n = pr.n, k = pr.k;
  const i32 m_main = m & ~3, n_main = n & ~3, k_main = k & ~3;
  const i32 mr = m - m_main, nr = n - n_main, kr = k - k_main;
  const T alpha = pr.alpha, one = T(1);
  std::vector<T> out(std::size_t(m) * n);

  for (i32 j = 0; j < n; ++j)
    for (i32 i = 0; i < m; ++i) {
      // op(B) as read in place, or staged times alpha; op(A) is staged times 1 where it is staged.
      auto raw_b = [&](i32 p0) { return [&, p0](i32 p) { return pr.opb(p0 + p, j); }; };
      auto scaled_b = [&](i32 p0) {
        return [&, p0](i32 p) { return staged(alpha, pr.opb(p0 + p, j)); };
      };
      auto a_at = [&](i32 p0) { return [&, p0](i32 p) { return staged(one, pr.opa(i, p0 + p)); }; };
      // A clean-up call over depth p0..p0+kd-1: alpha applied in the call (B in place) or
      // already in the staged B.
      auto clean = [&](T v, i32 p0, i32 kd, bool b_staged, int threshold) {
        return b_staged ? clean_element(v, kd, one, threshold, a_at(p0), scaled_b(p0))
                        : clean_element(v, kd, alpha, threshold, a_at(p0), raw_b(p0));
      };
      const bool in_rows = i < m_main, in_cols = j < n_main;
      T v = staged(pr.beta, pr.c(i, j));

      if (in_rows && in_cols) {  // main part: depth fringe first, then the depth blocks
        if (kr != 0) v = clean(v, k_main, kr, pr.tb, 0);
        for (i32 kk = 0; kk < k_main; kk += bs.kb) {
          const i32 kb = std::min(bs.kb, k_main - kk);
          double s = v;
          for (i32 p = kk; p < kk + kb; ++p)
            s = s + double(pr.opa(i, p)) * double(staged(alpha, pr.opb(p, j)));
          v = T(s);
        }
      } else if (in_rows) {  // column strip: depth fringe first
        if (kr != 0) v = clean(v, k_main, kr, false, 0);
        const i32 ii = i / bs.mb * bs.mb, ib = std::min(bs.mb, m_main - ii);
        for (i32 kk = 0; kk < k_main; kk += bs.kb) {
          const i32 kb = std::min(bs.kb, k_main - kk);
          if (nr == 1) {  // the matrix-vector kernel, beta 1
            const T al = pr.tb ? alpha : one;
            auto x = [&](i32 p) {
              return pr.tb ? pr.opb(kk + p, j) : staged(alpha, pr.opb(kk + p, j));
            };
            if constexpr (single)
              v = sgemv_element(v, pr.ta, ib, i - ii, kb, al, a_at(kk), x);
            else
              v = dgemv_element(v, pr.ta, kb, al, a_at(kk), x);
          } else {
            v = clean(v, kk, kb, !pr.tb, nr == 2 ? 9 : 7);
          }
        }
      } else if (in_cols) {  // row strip: depth blocks, then the depth fringe
        for (i32 kk = 0; kk < k_main; kk += bs.kb)
          v = clean(v, kk, std::min(bs.kb, k_main - kk), true, mr == 3 ? 7 : 9);
        if (kr != 0) v = clean(v, k_main, kr, pr.tb, 0);
      } else {  // corner: depth blocks, then the depth fringe
        for (i32 kk = 0; kk < k_main; kk += bs.kb)
          v = clean(v, kk, std::min(bs.kb, k_main - kk), !pr.tb, mr == 3 ? 7 : 9);
        if (kr != 0) v = clean(v, k_main, kr, false, 0);
      }
      out[std::size_t(i) + std::size_t(j) * m] = v;
    }
  return out;
}

// ---- Running the drivers ----------------------------------------------------------------------

// The blocked driver of the element type E.
template <class E>
auto driver() {
  if constexpr (std::is_same_v<E, double>)
    return YLA_KERNEL(__f___qv_pp_dgemm_);
  else if constexpr (std::is_same_v<E, float>)
    return YLA_KERNEL(__f___qv_pp_sgemm_);
  else if constexpr (std::is_same_v<E, yla::c16>)
    return YLA_KERNEL(__f___qv_pp_zgemm_);
  else
    return YLA_KERNEL(__f___qv_pp_cgemm_);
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
  const yla::blocked::block_sizes bs = real_block_sizes(sizeof(T) == 4, ta, tb, m, n, k);
  SCOPED_TRACE(testing::Message() << (ta ? 't' : 'n') << (tb ? 't' : 'n') << " m=" << m << " n="
                                  << n << " k=" << k << " alpha=" << alpha << " beta=" << beta
                                  << " blocks " << bs.mb << "/" << bs.kb << "/" << bs.nb);
  const char letter[2][2] = {"N", "T"};
  real_problem<T> pr(ta, tb, m, n, k, alpha, beta, 3);
  fill(pr, d, seed);
  if (prepare) prepare(pr);
  const std::vector<T> want = real_model(pr, bs), c0 = pr.c.values();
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
    const yla::blocked::block_sizes full =
        real_block_sizes(sizeof(T) == 4, cs[0], cs[1], 1 << 20, 1 << 20, 1 << 20);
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
  const std::vector<double> c = real_model(pr, real_block_sizes(false, false, false, 5, 5, 5));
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
      const yla::blocked::block_sizes full =
          real_block_sizes(sizeof(T) == 4, cs[0], cs[1], 1 << 20, 1 << 20, 1 << 20);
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

template <class R>
using cx = yla::complex_of<R>;
using cd = cx<double>;

template <class R>
[[gnu::always_inline]] inline cx<R> conj(cx<R> x) {
  return {x.re, -x.im};
}
template <class R>
[[gnu::always_inline]] inline cx<R> add(cx<R> x, cx<R> y) {
  return {R(x.re + y.re), R(x.im + y.im)};
}
template <class R>
[[gnu::always_inline]] inline bool equals(cx<R> x, R re, R im) {
  return x.re == re && x.im == im;
}
// A complex product from its four real products: rounded products and sums for COMPLEX(8);
// exact products and sums rounded to double for COMPLEX(4) (mulD), then each part rounded once
// to single (mul).
template <class R>
[[gnu::always_inline]] inline cd mulD(cx<R> x, cx<R> y) {
  return {double(x.re) * double(y.re) - double(x.im) * double(y.im),
          double(x.re) * double(y.im) + double(x.im) * double(y.re)};
}
template <class R>
[[gnu::always_inline]] inline cx<R> round_to(cd x) {
  return {R(x.re), R(x.im)};
}
template <class R>
[[gnu::always_inline]] inline cx<R> mul(cx<R> x, cx<R> y) {
  return round_to<R>(mulD(x, y));
}
// A staged complex value: factor times x or conj(x); a zero factor stores zeros, the factor
// (1, 0) copies (conjugating by a subtraction from +0).
template <class R>
[[gnu::always_inline]] inline cx<R> staged(cx<R> f, cx<R> x, bool conjugate = false) {
  if (equals(f, R(0), R(0))) return {R(0), R(0)};
  if (equals(f, R(1), R(0))) return conjugate ? cx<R>{x.re, R(R(0) - x.im)} : x;
  return mul(f, conjugate ? conj(x) : x);
}
// y + a*x as the update kernels form it: nothing for a zero a, a plain sum for (1, 0).
template <class R>
cx<R> axpy(cx<R> y, cx<R> a, cx<R> x) {
  if (equals(a, R(0), R(0))) return y;
  if (equals(a, R(1), R(0))) return add(y, x);
  return add(y, mul(x, a));
}

// The dot-product kernels on kd terms term(q): COMPLEX(8) with both increments 1 sums in four
// pairs after a leading run of kd mod 4 terms, with other increments in one pair in order;
// COMPLEX(4) always sums blocks of four into four pairs, adds the rest in order and rounds once.
template <class R, class Term>
cx<R> dot(i32 kd, bool unit, Term term) {
  if constexpr (sizeof(R) == 8) {
    cd acc[4] = {};
    if (!unit) {
      for (i32 q = 0; q < kd; ++q) acc[0] = add(acc[0], term(q));
      return acc[0];
    }
    const i32 lead = kd % 4;
    for (i32 q = 0; q < lead; ++q) acc[0] = add(acc[0], term(q));
    for (i32 q = lead; q < kd; ++q) acc[(q - lead) % 4] = add(acc[(q - lead) % 4], term(q));
    return add(add(add(acc[0], acc[1]), acc[2]), acc[3]);
  } else {
    cd part[4] = {}, sum = {};
    const i32 blocks = kd / 4;
    for (i32 q = 0; q < 4 * blocks; ++q) part[q % 4] = add(part[q % 4], term(q));
    if (blocks > 0) sum = add(add(part[0], part[1]), add(part[2], part[3]));
    for (i32 q = 4 * blocks; q < kd; ++q) sum = add(sum, term(q));
    return round_to<R>(sum);
  }
}

// The matrix-vector kernel's result for one element y, beta (1, 0), over kd terms. Plain form:
// y + sum of a(q)*(alpha*x(q)), columns in blocks (4; 6 for COMPLEX(4) with A on 8 bytes) summed
// in double and rounded once per block, the rest added one by one. Transposed and conjugated
// forms: a dot product from +0 in double, times alpha, rounded and added once.
template <class R, class A, class X>
cx<R> gemv_element(cx<R> y, char form, i32 kd, cx<R> alpha, A a, X x) {
  if (form != 'n') {
    cd s = {0.0, 0.0};
    for (i32 q = 0; q < kd; ++q) s = add(s, mulD(form == 'c' ? conj(a(q)) : a(q), x(q)));
    return add(y, round_to<R>(mulD(cx<double>{double(alpha.re), double(alpha.im)}, s)));
  }
  const i32 width = sizeof(R) == 8 ? 4 : 6;
  i32 q = 0;
  for (; kd - q >= width; q += width) {
    cd t = {double(y.re), double(y.im)};
    for (i32 c = 0; c < width; ++c) t = add(t, mulD(a(q + c), mul(alpha, x(q + c))));
    y = round_to<R>(t);
  }
  for (; q < kd; ++q) y = add(y, mul(a(q), mul(alpha, x(q))));
  return y;
}

// A complex product: letters n, t, c for A and B; sizes; scalars; the three operands.
template <class R>
struct complex_problem {
  char fa, fb;
  i32 m, n, k;
  cx<R> alpha, beta;
  placed<cx<R>> a, b, c;

  complex_problem(char fa_, char fb_, i32 m_, i32 n_, i32 k_, cx<R> al, cx<R> be, i32 pad)
      : fa(fa_),
        fb(fb_),
        m(m_),
        n(n_),
        k(k_),
        alpha(al),
        beta(be),
        a(placed<cx<R>>::matrix(fa != 'n' ? k : m, fa != 'n' ? m : k, (fa != 'n' ? k : m) + pad)),
        b(placed<cx<R>>::matrix(fb != 'n' ? n : k, fb != 'n' ? k : n, (fb != 'n' ? n : k) + pad)),
        c(placed<cx<R>>::matrix(m, n, m + pad)) {}

  // The stored elements behind op(A)(i, p) and op(B)(p, j), zero-based, not conjugated.
  cx<R> sa(i32 i, i32 p) const { return fa != 'n' ? a(p, i) : a(i, p); }
  cx<R> sb(i32 p, i32 j) const { return fb != 'n' ? b(j, p) : b(p, j); }
};

yla::blocked::block_sizes complex_block_sizes(bool single, char fb, i32 m, i32 n, i32 k) {
  const i32 cache = *kt::chip_word("__f___qv_zhr_chip_cache");
  return yla::blocked::clip(yla::blocked::complex_blocks(single, fb == 'n', cache), m, n, k, 2);
}

// The driver's result, element by element.
template <class R>
std::vector<cx<R>> complex_model(const complex_problem<R>& pr, yla::blocked::block_sizes bs) {
  using C = cx<R>;
  const i32 m = pr.m, n = pr.n, k = pr.k;
  const i32 m_main = m & ~1, n_main = n & ~1, k_main = k & ~1;
  const bool kr = k != k_main;
  const char fa = pr.fa, fb = pr.fb;
  const bool ca = fa == 'c', cb = fb == 'c';
  const C alpha = pr.alpha, one = {R(1), R(0)}, zero = {R(0), R(0)};
  const i32 kl = k - 1;  // the depth step left over
  std::vector<C> out(std::size_t(m) * n);

  for (i32 j = 0; j < n; ++j)
    for (i32 i = 0; i < m; ++i) {
      const bool in_rows = i < m_main, in_cols = j < n_main;
      const C ak = pr.sa(i, kl), bk = pr.sb(kl, j);  // the depth step left over
      // What the panels hold: A copied times one and B times alpha, or, when B is conjugated,
      // A times alpha (conjugated for cc) and B copied.
      auto a_panel = [&](i32 p) { return cb ? staged(alpha, pr.sa(i, p), ca) : pr.sa(i, p); };
      auto b_panel = [&](i32 p) { return cb ? pr.sb(p, j) : staged(alpha, pr.sb(p, j)); };
      C v;

      if (in_rows && in_cols) {  // main part: beta*C staged, the depth step k, the blocks
        v = staged(pr.beta, pr.c(i, j));
        if (kr) {
          if (fb == 'n')
            v = add(v, mul(ca ? conj(ak) : ak, mul(alpha, bk)));
          else if (fb == 't')
            v = ca ? add(v, mul(staged(alpha, bk), conj(ak)))
                   : add(v, mul(ak, mul(one, staged(alpha, bk))));
          else if (fa == 'n')
            v = add(v, mul(staged(alpha, ak), mul(one, conj(bk))));
          else
            v = ca ? add(v, mul(mul(alpha, conj(bk)), conj(ak)))
                   : add(v, mul(ak, mul(alpha, conj(bk))));
        }
        for (i32 kk = 0; kk < k_main; kk += bs.kb) {
          const i32 kb = std::min(bs.kb, k_main - kk);
          cd s = {double(v.re), double(v.im)};
          for (i32 p = kk; p < kk + kb; ++p) {
            const C x = a_panel(p), y = b_panel(p);
            s = add(s, mulD(ca && !cb ? conj(x) : x, cb ? conj(y) : y));
          }
          v = round_to<R>(s);
        }
      } else if (in_rows) {  // column strip: beta*C staged, the depth step k, the blocks
        v = staged(pr.beta, pr.c(i, j));
        if (kr) {
          if (!cb)
            v = ca ? add(v, mul(mul(alpha, bk), conj(ak))) : axpy(v, mul(alpha, bk), ak);
          else if (fa == 'n')
            v = axpy(v, conj(bk), staged(alpha, ak));
          else
            v = ca ? add(v, mul(mul(alpha, conj(bk)), conj(ak)))
                   : axpy(v, mul(alpha, conj(bk)), ak);
        }
        for (i32 kk = 0; kk < k_main; kk += bs.kb) {
          const i32 kb = std::min(bs.kb, k_main - kk);
          auto a = [&](i32 q) { return a_panel(kk + q); };
          if (!cb) {  // the matrix-vector kernel on a_panel, with alpha where B is read in place
            if (fb == 'n')
              v = gemv_element<R>(v, fa, kb, one, a, [&](i32 q) { return b_panel(kk + q); });
            else
              v = gemv_element<R>(v, fa, kb, alpha, a, [&](i32 q) { return pr.sb(kk + q, j); });
          } else {
            C s = zero;
            for (i32 q = 0; q < kb; ++q) s = add(s, mul(a(q), conj(pr.sb(kk + q, j))));
            v = add(v, s);
          }
        }
      } else {  // row strip and corner: beta*C formed by the driver, the blocks, the depth step k
        v = equals(pr.beta, R(0), R(0)) ? zero : mul(pr.beta, pr.c(i, j));
        // Row m of op(A) as the strips read it: in place or from a_row_strip (times alpha,
        // conjugated, for tc and cc).
        auto arow = [&](i32 p) {
          return cb && fa != 'n' ? staged(alpha, pr.sa(i, p), ca) : pr.sa(i, p);
        };
        for (i32 kk = 0; kk < k_main; kk += bs.kb) {
          const i32 kb = std::min(bs.kb, k_main - kk);
          auto x = [&](i32 q) { return arow(kk + q); };
          if (in_cols) {  // row strip
            auto bp = [&](i32 q) { return b_panel(kk + q); };
            if (!cb && !ca) {  // the matrix-vector kernel on b_panel, transposed for B as stored
              v = gemv_element<R>(v, fb == 'n' ? 't' : 'n', kb, one, bp, x);
            } else {
              C s = zero;
              for (i32 q = 0; q < kb; ++q)
                s = add(s, cb ? mul(conj(bp(q)), x(q)) : mul(conj(x(q)), bp(q)));
              v = add(v, fa == 'n' ? mul(alpha, s) : s);
            }
          } else {  // corner: a dot product, with alpha where neither operand carries it
            auto bcol = [&](i32 q) { return fb == 'n' ? b_panel(kk + q) : pr.sb(kk + q, j); };
            const bool unit = fa != 'n' && fb == 'n';
            C d;
            if (!cb)
              d = dot<R>(kb, unit, [&](i32 q) { return mulD(ca ? conj(x(q)) : x(q), bcol(q)); });
            else
              d = dot<R>(kb, false, [&](i32 q) { return mulD(conj(bcol(q)), x(q)); });
            v = add(v, fb == 't' || (fa == 'n' && cb) ? mul(alpha, d) : d);
          }
        }
        if (kr) {
          const C oa = ca ? conj(ak) : ak;
          if (!in_cols)  // corner term
            v = add(v, cb ? mul(mul(alpha, oa), conj(bk)) : mul(oa, mul(alpha, bk)));
          else if (fb == 'n')  // row-strip term
            v = axpy(v, mul(alpha, oa), bk);
          else if (fb == 't')
            v = axpy(v, oa, staged(alpha, bk));
          else
            v = add(v, mul(mul(alpha, oa), conj(bk)));
        }
      }
      out[std::size_t(i) + std::size_t(j) * m] = v;
    }
  return out;
}

template <class R>
void check_complex(char fa, char fb, i32 m, i32 n, i32 k, cx<R> alpha, cx<R> beta, data d,
                   unsigned seed) {
  using C = cx<R>;
  const yla::blocked::block_sizes bs = complex_block_sizes(sizeof(R) == 4, fb, m, n, k);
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
  if (equals(beta, R(0), R(0))) {
    const R nan = std::numeric_limits<R>::quiet_NaN();
    for (i32 i : {0, m - 1})
      for (i32 j : {0, n - 1}) pr.c(i, j) = {nan, nan};
  }
  const std::vector<C> want = complex_model(pr, bs), c0 = pr.c.values();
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
        ASSERT_TRUE(same_bits(got.re, exp.re) && same_bits(got.im, exp.im))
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
      const yla::blocked::block_sizes full =
          complex_block_sizes(sizeof(R) == 4, fb, 1 << 20, 1 << 20, 1 << 20);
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
      const yla::blocked::block_sizes full =
          complex_block_sizes(sizeof(R) == 4, fb, 1 << 20, 1 << 20, 1 << 20);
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
