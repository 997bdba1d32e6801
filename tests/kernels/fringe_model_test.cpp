// The blocked GEMM drivers against a per-element model of the whole product, fringes included,
// bit for bit, on every instruction-set level this processor has.
//
// The model is plain scalar code, written from the order the drivers keep for each element of C:
// the region it lies in (main part, column strip, row strip, corner), beta*C as staged, alpha
// folded into the staged B or applied inside a fringe step, the depth left over added first
// (main part, column strip) or last (row strip, corner), the depth blocks in increasing order,
// and within each clean-up call the expression of its leaf: the dot-product leaves with their
// thresholds, the depth leaves, and the single column handed to the matrix-vector kernel. It
// takes the block sizes from the library's table for the reported cache size and calls none of
// the library's kernels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/isa_cap.hpp"
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/blocked/scalar_blocks.hpp"
#include "kernels/ktest.hpp"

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
yla::gemm::block_sizes real_block_sizes(bool single, bool ta, bool tb, i32 m, i32 n, i32 k) {
  const i32 cache = *kt::chip_word("__f___qv_zhr_chip_cache");
  return yla::gemm::clip(yla::gemm::real_blocks(single, 2 * ta + tb, cache), m, n, k, 4);
}

// ---- The model --------------------------------------------------------------------------------

// A value staged times a factor: a zero factor stores +0 without reading the value.
template <class T>
T staged(T factor, T x) {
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
std::vector<T> real_model(const real_problem<T>& pr, yla::gemm::block_sizes bs) {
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

template <class T>
struct real_driver;
template <>
struct real_driver<double> {
  static decltype(&__f___qv_pp_dgemm_) get() { return YLA_KERNEL(__f___qv_pp_dgemm_); }
};
template <>
struct real_driver<float> {
  static decltype(&__f___qv_pp_sgemm_) get() { return YLA_KERNEL(__f___qv_pp_sgemm_); }
};

// How the operands are filled.
enum class data {
  spread,  // magnitudes from 2^-20 to 2^21, both signs: any change of order shows
  zeros,   // every product -0 and C -0: shows where a sum starts from +0 or from its first term
};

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
void check(bool ta, bool tb, i32 m, i32 n, i32 k, T alpha, T beta, data d, unsigned seed) {
  const yla::gemm::block_sizes bs = real_block_sizes(sizeof(T) == 4, ta, tb, m, n, k);
  SCOPED_TRACE(testing::Message() << (ta ? 't' : 'n') << (tb ? 't' : 'n') << " m=" << m << " n="
                                  << n << " k=" << k << " alpha=" << alpha << " beta=" << beta
                                  << " blocks " << bs.mb << "/" << bs.kb << "/" << bs.nb);
  const char letter[2][2] = {"N", "T"};
  real_problem<T> pr(ta, tb, m, n, k, alpha, beta, 3);
  fill(pr, d, seed);
  const std::vector<T> want = real_model(pr, bs), c0 = pr.c.values();
  const i32 lda = i32(pr.a.rows()) + 3, ldb = i32(pr.b.rows()) + 3, ldc = m + 3;
  for (int level : isa::levels(YLA_LIB_PATH)) {
    isa::cap at(YLA_LIB_PATH, level);
    pr.c.assign(c0);
    real_driver<T>::get()(letter[ta], letter[tb], &m, &n, &k, &alpha, pr.a.data(), &lda,
                          pr.b.data(), &ldb, &beta, pr.c.data(), &ldc, 1, 1);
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
                     data::spread, v);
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
    const yla::gemm::block_sizes full =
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
               data::spread, v);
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

// The model itself against the order stated for the fringes: with 2^53 and ones, the depth
// left over comes first in the main part (the ones round away) and last in the row strip.
TEST(FringeModelOrder, DepthFringeFirstInTheMainPartLastInTheRowStrip) {
  const double big = 9007199254740992.0;  // 2^53
  real_problem<double> pr(false, false, 5, 5, 5, 1.0, 0.0, 0);
  for (i32 j = 0; j < 5; ++j)
    for (i32 i = 0; i < 5; ++i) pr.a(i, j) = pr.b(i, j) = pr.c(i, j) = 0.0;
  pr.a(0, 4) = pr.a(4, 4) = big;
  pr.b(4, 0) = 1.0;
  for (i32 p = 0; p < 4; ++p) pr.a(0, p) = pr.a(4, p) = pr.b(p, 0) = 1.0;
  const std::vector<double> c = real_model(pr, real_block_sizes(false, false, false, 5, 5, 5));
  EXPECT_EQ(c[0], big);
  EXPECT_EQ(c[4], big + 4.0);
}

}  // namespace
