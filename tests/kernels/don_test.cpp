// The unaligned REAL(8) and COMPLEX(8) dot, matrix-vector and matrix-matrix variants: bit for
// bit against Debian's reference BLAS on data placed 4 bytes off an 8-byte boundary, plus the
// zero-skips, the signs of zero and the argument-error paths that are their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "common/hidden.hpp"
#include "kernels/ktest.hpp"

namespace don_test_unit {

namespace {

using i32 = std::int32_t;
// One COMPLEX(8) value as the reference zdotc_ returns it by value (see ref_zdot_fn): real part
// first, then imaginary, two doubles with no padding.
struct zval {
  double re, im;
};

using dot_fn = double (*)(const i32*, const void*, const i32*, const void*, const i32*);
using zdot_fn = void (*)(void*, const i32*, const void*, const i32*, const void*, const i32*);
using gemv_fn = void (*)(const char*, const i32*, const i32*, const void*, const void*, const i32*,
                         const void*, const i32*, const void*, void*, const i32*);
using gemm_fn = void (*)(const char*, const char*, const i32*, const i32*, const i32*, const void*,
                         const void*, const i32*, const void*, const i32*, const void*, void*,
                         const i32*);
// The reference library's own signatures (hidden lengths last, COMPLEX function results
// returned in registers).
using ref_zdot_fn = zval (*)(const i32*, const void*, const i32*, const void*, const i32*);
using ref_gemv_fn = void (*)(const char*, const i32*, const i32*, const void*, const void*,
                             const i32*, const void*, const i32*, const void*, void*, const i32*,
                             std::size_t);
using ref_gemm_fn = void (*)(const char*, const char*, const i32*, const i32*, const i32*,
                             const void*, const void*, const i32*, const void*, const i32*,
                             const void*, void*, const i32*, std::size_t, std::size_t);

// Looks the symbol up by name in the library at YLA_LIB_PATH. If it is missing, this records a
// non-fatal failure naming it and returns null anyway, so the calling test keeps running.
template <class F>
F ours(const char* name) {
  F f = hidden::function<F>(YLA_LIB_PATH, name);
  if (f == nullptr) ADD_FAILURE() << name << " not found";
  return f;
}

// n doubles starting 4 bytes past an 8-byte boundary, and an aligned twin with the same values.
struct offset_buffer {
  // store has one double more than twin. That extra double is what lets the n doubles starting 4
  // bytes in still fit: n*8 + 4 bytes <= (n+1)*8. twin stays aligned and is what the reference
  // routine reads and writes.
  std::vector<double> store, twin;
  explicit offset_buffer(std::size_t n) : store(n + 1), twin(n) {}
  // store.data() is aligned for double, so adding 4 bytes gives an address 4 bytes off an 8-byte
  // boundary. A double must never be loaded through it directly, which is why at() goes through
  // memcpy.
  void* odd() { return reinterpret_cast<char*>(store.data()) + 4; }
  // Must follow every change to twin and come before the library routine is called. Until then the
  // odd view holds the zeros that store was value-initialised with.
  void sync_from_twin() { std::memcpy(odd(), twin.data(), twin.size() * sizeof(double)); }
  // Element i lives at byte 8*i past odd(). memcpy reads it without a misaligned double load.
  double at(std::size_t i) {
    double v;
    std::memcpy(&v, static_cast<char*>(odd()) + 8 * i, 8);
    return v;
  }
  // The odd values, read back aligned.
  std::vector<double> values() {
    // Has twin.size() elements, so a test can compare it with twin after the reference routine has
    // updated twin in place.
    std::vector<double> v(twin.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = at(i);
    return v;
  }
};

// Values away from zero, so that the zero-skip of one routine and the plain loop of another
// agree; mixed magnitudes so that every rounding shows.
void fill(std::vector<double>& v, unsigned seed) {
  // Each value is a random sign times a number in [0.5, 2) times 2^k, with k = g() % 9 in 0..8.
  // For example, k = 3 gives a magnitude in [4, 16). No value is zero.
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> d(0.5, 2.0);
  for (auto& x : v) x = (g() & 1 ? -1 : 1) * d(g) * std::ldexp(1.0, static_cast<int>(g() % 9));
}

// Every test on this fixture is skipped when kt::reference_blas() is null. The DonOwn tests do not
// use the fixture, so they run without the reference library.
class Don : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kt::reference_blas() == nullptr) GTEST_SKIP() << "reference BLAS not installed";
  }
};

TEST_F(Don, DotProductsMatchReference) {
  const auto ddot = ours<dot_fn>("__f___qv_ddot_don_");
  const auto zdotc = ours<zdot_fn>("__f___qv_zdotc_don_");
  const auto ref_ddot = kt::reference<dot_fn>("ddot_");
  const auto ref_zdotc = kt::reference<ref_zdot_fn>("zdotc_");
  // Includes a zero increment for x and mixed or negative increments, which make the routines walk
  // from the far end of the vectors.
  const i32 incs[][2] = {{1, 1}, {2, 1}, {-1, -1}, {1, -2}, {0, 1}, {3, -1}};
  for (i32 n : {0, 1, 4, 5, 6, 7, 12, 31})
    for (const auto& inc : incs) {
      // Counts doubles, room for at least 3*max(n,1)+1 complex elements, which covers
      // (n-1)*|inc|+1 for |inc| <= 3. For n = 31 that is 2*(1+93) = 188 doubles.
      const std::size_t len = 2 * (1 + static_cast<std::size_t>(std::max(n, 1)) * 3);
      offset_buffer x(len), y(len);
      // The same doubles serve as REAL(8) values for ddot and as (re, im) pairs for zdotc. The
      // seeds depend on n, so each length gets fresh data.
      fill(x.twin, 1 + n), fill(y.twin, 2 + n);
      x.sync_from_twin(), y.sync_from_twin();
      const double want = ref_ddot(&n, x.twin.data(), &inc[0], y.twin.data(), &inc[1]);
      const double got = ddot(&n, x.odd(), &inc[0], y.odd(), &inc[1]);
      EXPECT_TRUE(kt::same_bits(got, want)) << n << " " << inc[0] << " " << inc[1];
      // The reference returns the value in registers, while ours writes it through its first
      // argument. r is itself an offset buffer, so that store lands 4 bytes off an 8-byte boundary
      // too.
      const zval zw = ref_zdotc(&n, x.twin.data(), &inc[0], y.twin.data(), &inc[1]);
      offset_buffer r(2);
      zdotc(r.odd(), &n, x.odd(), &inc[0], y.odd(), &inc[1]);
      EXPECT_TRUE(r.at(0) == zw.re && r.at(1) == zw.im) << n << " " << inc[0] << " " << inc[1];
    }
}

// x is all -1 and y all +0, so every product is -0. EXPECT_EQ cannot tell +0 from -0; signbit
// does. n = 6 must give +0 and n = 7 must give -0. With incx 2, n = 7 reads x up to index 12 of
// 14.
TEST(DonOwn, DotSignOfZeroAndWorkedValues) {
  const auto ddot = ours<dot_fn>("__f___qv_ddot_don_");
  const auto zdotc = ours<zdot_fn>("__f___qv_zdotc_don_");
  std::vector<double> x(14, -1.0), y(14, 0.0);
  const i32 two = 2, one = 1;
  for (i32 n : {6, 7}) {
    const double s = ddot(&n, x.data(), &two, y.data(), &one);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(std::signbit(s), n >= 7) << n;
  }
  const double cx[2] = {1, 2}, cy[2] = {3, 4};
  double r[2];
  const i32 n1 = 1;
  // conj(1+2i)*(3+4i) = (1-2i)(3+4i) = 3+4i-6i+8 = 11-2i, hence (11, -2).
  zdotc(r, &n1, cx, &one, cy, &one);
  EXPECT_EQ(r[0], 11.0);
  EXPECT_EQ(r[1], -2.0);
  const i32 zero = 0;
  // n = 0 must return 0 without touching x or y, so null pointers are passed.
  EXPECT_EQ(ddot(&zero, nullptr, &one, nullptr, &one), 0.0);
}

struct gemv_shape {
  char trans;
  i32 m, n, incx, incy;
};

TEST_F(Don, MatrixVectorMatchesReference) {
  const auto dgemv = ours<gemv_fn>("__f___qv_dgemv_don_");
  const auto zgemv = ours<gemv_fn>("__f___qv_zgemv_don_");
  const auto ref_d = kt::reference<ref_gemv_fn>("dgemv_");
  const auto ref_z = kt::reference<ref_gemv_fn>("zgemv_");
  const gemv_shape shapes[] = {{'N', 3, 4, 1, 1},  {'n', 9, 13, 2, -1}, {'T', 5, 3, -1, 2},
                               {'t', 13, 2, 1, 1}, {'C', 4, 6, 3, 1},   {'c', 1, 1, -2, -3}};
  // Each row is {alpha, beta} as (re, im). The REAL(8) routine reads only the first double of
  // each. The rows cover beta 0, beta 1 and alpha 0.
  const double scalars[][2][2] = {
      {{1.5, -0.25}, {0.75, 2.0}}, {{1, 0}, {0, 0}}, {{-2, 0}, {1, 0}}, {{0, 0}, {3, -1}}};
  for (int complex = 0; complex < 2; ++complex)
    for (const auto& s : shapes)
      for (const auto& ab : scalars) {
        const int w = complex ? 2 : 1;
        // Two unused rows per column, so lda exceeds m in every shape.
        const i32 lda = s.m + 2;
        const i32 lenx = s.trans == 'N' || s.trans == 'n' ? s.n : s.m;
        const i32 leny = s.trans == 'N' || s.trans == 'n' ? s.m : s.n;
        // A vector of length len with increment inc spans (len-1)*|inc|+1 elements, and len*|inc|
        // elements covers that. Multiplying by w turns elements into doubles.
        offset_buffer a(w * lda * s.n), x(w * lenx * std::abs(s.incx)),
            y(w * leny * std::abs(s.incy)), al(2), be(2);
        fill(a.twin, 3), fill(x.twin, 4), fill(y.twin, 5);
        al.twin = {ab[0][0], ab[0][1]}, be.twin = {ab[1][0], ab[1][1]};
        for (auto* b : {&a, &x, &y, &al, &be}) b->sync_from_twin();
        (complex ? zgemv : dgemv)(&s.trans, &s.m, &s.n, al.odd(), a.odd(), &lda, x.odd(), &s.incx,
                                  be.odd(), y.odd(), &s.incy);
        (complex ? ref_z : ref_d)(&s.trans, &s.m, &s.n, al.twin.data(), a.twin.data(), &lda,
                                  x.twin.data(), &s.incx, be.twin.data(), y.twin.data(), &s.incy,
                                  1);
        // y.values() reads back what our routine wrote at the odd address. y.twin holds the
        // reference result computed on the aligned copy.
        EXPECT_TRUE(kt::same_bits(y.values(), y.twin)) << complex << s.trans << s.m << "x" << s.n;
      }
}

struct gemm_shape {
  i32 m, n, k;
};

TEST_F(Don, MatrixMatrixMatchesReferenceForEveryLetterPair) {
  const auto dgemm = ours<gemm_fn>("__f___qv_dgemm_don_");
  const auto zgemm = ours<gemm_fn>("__f___qv_zgemm_don_");
  const auto ref_d = kt::reference<ref_gemm_fn>("dgemm_");
  const auto ref_z = kt::reference<ref_gemm_fn>("zgemm_");
  const gemm_shape shapes[] = {{1, 1, 1}, {3, 2, 4}, {9, 5, 7}, {4, 11, 1}, {2, 3, 0}};
  // Rows are {alpha, beta}: beta 0, a general complex pair, and beta 1 with alpha 2.
  const double scalars[][2][2] = {{{1, 0}, {0, 0}}, {{1.5, -0.5}, {-0.75, 0.25}}, {{2, 0}, {1, 0}}};
  const char letters[] = {'N', 'T', 'C', 'n', 't'};
  for (int complex = 0; complex < 2; ++complex)
    for (char ta : letters)
      for (char tb : letters)
        for (const auto& s : shapes)
          for (const auto& ab : scalars) {
            const int w = complex ? 2 : 1;
            const bool na = ta == 'N' || ta == 'n', nb = tb == 'N' || tb == 'n';
            // na decides whether A is stored m-by-k or k-by-m, and nb does the same for B (k-by-n
            // or n-by-k). Each leading dimension is padded by 1 or 2 so it exceeds its row count.
            const i32 lda = (na ? s.m : s.k) + 1, ldb = (nb ? s.k : s.n) + 2, ldc = s.m + 1;
            offset_buffer a(w * lda * (na ? s.k : s.m) + 1), b(w * ldb * (nb ? s.n : s.k) + 1),
                c(w * ldc * s.n), al(2), be(2);
            fill(a.twin, 7), fill(b.twin, 8), fill(c.twin, 9);
            al.twin = {ab[0][0], ab[0][1]}, be.twin = {ab[1][0], ab[1][1]};
            for (auto* buf : {&a, &b, &c, &al, &be}) buf->sync_from_twin();
            (complex ? zgemm : dgemm)(&ta, &tb, &s.m, &s.n, &s.k, al.odd(), a.odd(), &lda, b.odd(),
                                      &ldb, be.odd(), c.odd(), &ldc);
            (complex ? ref_z : ref_d)(&ta, &tb, &s.m, &s.n, &s.k, al.twin.data(), a.twin.data(),
                                      &lda, b.twin.data(), &ldb, be.twin.data(), c.twin.data(),
                                      &ldc, 1, 1);
            EXPECT_TRUE(kt::same_bits(c.values(), c.twin))
                << complex << ta << tb << " " << s.m << "x" << s.n << "x" << s.k;
          }
}

}  // namespace

// Paths that are this library's own: no reference routine to compare with.
namespace {

const double kInf = std::numeric_limits<double>::infinity();

TEST(DonOwn, MatrixMatrixZeroSkipSignsAndComplexForms) {
  const auto dgemm = ours<gemm_fn>("__f___qv_dgemm_don_");
  const auto zgemm = ours<gemm_fn>("__f___qv_zgemm_don_");
  const i32 m = 1, n = 1, k = 2, lda = 1, ldb = 2, ldc = 1;
  const double one = 1, zero = 0;
  // Column 2 of A holds an infinity; B(2,1) zero (either sign) skips it, 1 lets it through.
  const double a[2] = {1, kInf};
  // A(1,2) is infinite. c = 1*2 + inf*b2, and with beta 0 the starting 7 is discarded. With b2 of
  // either sign of zero the result must stay finite, and with b2 = 1 it must be infinite.
  for (double b2 : {0.0, -0.0, 1.0}) {
    const double b[2] = {2, b2};
    double c = 7;
    dgemm("N", "N", &m, &n, &k, &one, a, &lda, b, &ldb, &zero, &c, &ldc);
    EXPECT_EQ(std::isinf(c), b2 == 1.0) << b2;
  }
  // k = 0, alpha -1, beta 0: T,N gives -0, N,N gives +0.
  const i32 k0 = 0, m2 = 2, n2 = 2, ld2 = 2;
  const double minus_one = -1;
  double c4[4] = {5, 5, 5, 5};
  // k = 0, so C becomes beta*C plus nothing, and A is never read. The expected sign of the zero
  // differs by form: -0 for T,N and +0 for N,N.
  dgemm("T", "N", &m2, &n2, &k0, &minus_one, a, &ld2, a, &ld2, &zero, c4, &ld2);
  for (double v : c4) EXPECT_TRUE(v == 0 && std::signbit(v));
  dgemm("N", "N", &m2, &n2, &k0, &minus_one, a, &ld2, a, &ld2, &zero, c4, &ld2);
  for (double v : c4) EXPECT_TRUE(v == 0 && !std::signbit(v));
  // COMPLEX(8) 1x1x1, A = (1, 2), B = (3, 4).
  const double za[2] = {1, 2}, zb[2] = {3, 4}, zone[2] = {1, 0}, zzero[2] = {0, 0};
  // For 1x1 operands T changes nothing, so the forms differ only in conjugation. AB = (1+2i)(3+4i)
  // = -5+10i. A*conj(B) = 11+2i, conj(A)*B = 11-2i, and conj(A)*conj(B) = -5-10i.
  const struct {
    char ta, tb;
    double re, im;
  } forms[] = {{'N', 'N', -5, 10}, {'N', 'T', -5, 10}, {'T', 'N', -5, 10},
               {'T', 'T', -5, 10}, {'N', 'C', 11, 2},  {'T', 'C', 11, 2},
               {'C', 'N', 11, -2}, {'C', 'T', 11, -2}, {'C', 'C', -5, -10}};
  const i32 one_i = 1;
  for (const auto& f : forms) {
    double zc[2] = {9, 9};
    zgemm(&f.ta, &f.tb, &one_i, &one_i, &one_i, zone, za, &one_i, zb, &one_i, zzero, zc, &one_i);
    EXPECT_EQ(zc[0], f.re) << f.ta << f.tb;
    EXPECT_EQ(zc[1], f.im) << f.ta << f.tb;
  }
}

TEST(DonOwn, MatrixMatrixArgumentErrorsZeroC) {
  const auto dgemm = ours<gemm_fn>("__f___qv_dgemm_don_");
  const double one = 1;
  const double a[16] = {};
  struct err_case {
    char ta;
    i32 m, n, k, ldc;
    std::vector<int> zeroed;  // elements from c that become +0
  } cases[] = {
      {'X', 2, 2, 1, 3, {0, 1, 3, 4}},     // rejected letter
      {'N', 3, 2, 1, 2, {0, 1, 2, 3, 4}},  // ldc < m: overlapping columns
      {'N', 0, 2, 1, 0, {}},               // m = 0, ldc = 0: nothing written
      {'N', -1, 2, 1, 1, {}},
      {'N', 2, 2, -1, 2, {0, 1, 2, 3}},  // k < 0
      {'N', 2, 3, 1, -4, {0, 1}},        // ldc < 0: column 1 only
  };
  // C starts at store+4, so indices -4..7 also show that nothing before C or past its columns is
  // written. For 'X' with m = 2, n = 2, ldc = 3, the columns start at 0 and 3, giving {0, 1, 3,
  // 4}. For ldc = 2 < m = 3, the columns start at 0 and 2, and rows 0..2 of each give {0..4}.
  for (const auto& c : cases) {
    double store[12];
    for (double& v : store) v = 7;
    const i32 ld = 4;
    dgemm(&c.ta, "N", &c.m, &c.n, &c.k, &one, a, &ld, a, &ld, &one, store + 4, &c.ldc);
    for (int i = -4; i < 8; ++i) {
      const bool z = std::find(c.zeroed.begin(), c.zeroed.end(), i) != c.zeroed.end();
      EXPECT_EQ(store[4 + i], z ? 0.0 : 7.0) << c.ta << c.m << " element " << i;
    }
  }
}

TEST(DonOwn, MatrixVectorZeroSkipErrorsAndComplexForms) {
  const auto dgemv = ours<gemv_fn>("__f___qv_dgemv_don_");
  const auto zgemv = ours<gemv_fn>("__f___qv_zgemv_don_");
  const double one = 1, zero = 0;
  const i32 m = 1, n = 2, lda = 1, inc = 1;
  const double a[2] = {1, kInf};
  // a = {1, inf}. With x(2) = 0 the infinite column must be skipped and y stays finite; with x(2)
  // = 1 it reaches y.
  for (double x2 : {0.0, 1.0}) {
    const double x[2] = {3, x2};
    double y = 0;
    dgemv("N", &m, &n, &one, a, &lda, x, &inc, &zero, &y, &inc);
    EXPECT_EQ(std::isinf(y), x2 == 1.0);
  }
  // Errors zero y along incy (far end first for a negative one), never beyond the vector.
  struct err_case {
    char trans;
    i32 m, n, lda, incy;
    std::vector<int> zeroed;
  } cases[] = {
      {'X', 2, 3, 2, 1, {0, 1}},    // rejected letter: length m
      {'T', 3, 2, 1, 2, {0, 2}},    // lda < m: length n along incy
      {'N', 0, 2, 0, 1, {}},        // m = 0, lda = 0: nothing
      {'N', 2, -1, 2, -1, {0, 1}},  // length m along a negative incy
      {'T', 2, -1, 2, 1, {}},       // length n = -1: nothing
      {'N', 2, 2, 2, 0, {}},        // incy = 0: nothing
  };
  // y starts at y+2, so indices -2..5 cover both sides. The matrix a doubles as x and beta is 1.
  // For 'T', n = 2, incy = 2, elements 0 and 2 are zeroed. For a negative incy with m = 2,
  // elements 0 and 1 are zeroed.
  for (const auto& c : cases) {
    double y[8];
    for (double& v : y) v = 7;
    dgemv(&c.trans, &c.m, &c.n, &one, a, &c.lda, a, &inc, &one, y + 2, &c.incy);
    for (int i = -2; i < 6; ++i) {
      const bool z = std::find(c.zeroed.begin(), c.zeroed.end(), i) != c.zeroed.end();
      EXPECT_EQ(y[2 + i], z ? 0.0 : 7.0) << c.trans << " element " << i;
    }
  }
  // COMPLEX(8): A = (1, 2), x = (3, 4): C gives (11, -2), T gives (-5, 10).
  const double za[2] = {1, 2}, zx[2] = {3, 4}, zone[2] = {1, 0}, zzero[2] = {0, 0};
  const i32 one_i = 1;
  // For 1x1 operands, C gives conj(1+2i)(3+4i) = 11-2i and T gives (1+2i)(3+4i) = -5+10i.
  for (const auto& [t, re, im] : {std::tuple{'C', 11.0, -2.0}, std::tuple{'T', -5.0, 10.0}}) {
    double zy[2] = {9, 9};
    zgemv(&t, &one_i, &one_i, zone, za, &one_i, zx, &one_i, zzero, zy, &one_i);
    EXPECT_EQ(zy[0], re);
    EXPECT_EQ(zy[1], im);
  }
}

}  // namespace

}  // namespace don_test_unit
