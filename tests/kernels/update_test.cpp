// The scaling and complex update kernels: special factors, increments, rounding, and reference
// BLAS where the results agree.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernels/ktest.hpp"

namespace update_test_unit {

namespace {

using namespace kt;

// Special values for the inputs; the single-precision cases convert them to float.
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(Scale, ZeroAndUnitFactors) {
  // Each scal routine takes n, the factor, x and the increment by pointer, as Fortran BLAS does.
  auto s = YLA_KERNEL(__f___qv_sscal_);
  auto d = YLA_KERNEL(__f___qv_dscal_);
  auto c = YLA_KERNEL(__f___qv_cscal_);
  auto z = YLA_KERNEL(__f___qv_zscal_);
  ASSERT_TRUE(s && d && c && z);
  const i32 one = 1, three = 3, zero = 0;
  {
    // REAL(4), zero factor of either sign: +0 everywhere, NaN and infinity included.
    for (float f : {0.0f, -0.0f}) {
      float x[3] = {float(kNan), -float(kInf), -2};
      s(&three, &f, x, &one);
      // signbit excludes -0, which the product -2 * +0 would give, so REAL(4) stores +0 rather
      // than multiplying.
      for (float v : x) EXPECT_TRUE(v == 0 && !std::signbit(v));
    }
    // A NaN factor multiplies.
    float x[2] = {1, 2};
    const float nan = float(kNan);
    const i32 two = 2;
    s(&two, &nan, x, &one);
    EXPECT_TRUE(std::isnan(x[0]) && std::isnan(x[1]));
  }
  {
    // REAL(8), zero factor multiplies: NaN for NaN and infinity, -0 for a negative value.
    double x[3] = {kNan, kInf, -2};
    const double f = 0;
    // In contrast, REAL(8) multiplies: NaN*0 and inf*0 give NaN, and -2*0 gives -0.
    d(&three, &f, x, &one);
    EXPECT_TRUE(std::isnan(x[0]) && std::isnan(x[1]) && x[2] == 0 && std::signbit(x[2]));
  }
  {
    // Unit factors leave x bit for bit unchanged (a NaN payload, -0); so does a zero increment.
    const std::uint64_t payload = 0x7ff4000000001234ULL;
    double x[2];
    std::memcpy(&x[0], &payload, 8);
    x[1] = -0.0;
    double before[2];
    std::memcpy(before, x, sizeof x);
    const double unit = 1, two = 2;
    const i32 n2 = 2;
    d(&n2, &unit, x, &one);
    // Factor 2 with increment 0 also leaves x alone.
    d(&n2, &two, x, &zero);
    // Compares both array elements bit for bit, keeping the payload and the -0.
    EXPECT_TRUE(same_bits(x, before));
    // Both signs of the zero imaginary part count as a unit factor. The -0 imaginary part is
    // expected to be kept, where a full product would add NaN*0 into it.
    for (c16 u : {c16{1, 0}, c16{1, -0.0}}) {
      c16 v[1] = {{kNan, -0.0}};
      z(&one, &u, v, &one);
      EXPECT_TRUE(std::isnan(v[0].re) && std::signbit(v[0].im));
      c8 w[1] = {{float(kNan), -0.0f}}, cu = {1, float(u.im)};
      c(&one, &cu, w, &one);
      EXPECT_TRUE(std::isnan(w[0].re) && std::signbit(w[0].im));
    }
  }
}

TEST(Scale, IncrementsTouchOnlyTheirElements) {
  auto s = YLA_KERNEL(__f___qv_sscal_);
  auto d = YLA_KERNEL(__f___qv_dscal_);
  auto z = YLA_KERNEL(__f___qv_zscal_);
  const i32 four = 4;
  // n = 4 with increment 3 touches elements 0, 3, 6 and 9. Increment -3 starts at (1-4)*-3 = 9 and
  // walks down through the same four elements. The complex factor (0,1) turns (k+1, 1) into (-1,
  // k+1).
  for (i32 inc : {3, -3}) {
    std::vector<double> x(12);
    std::vector<float> xs(12);
    std::vector<c16> xz(12);
    for (int k = 0; k < 12; ++k) x[k] = xs[k] = k + 1, xz[k] = {double(k + 1), 1};
    const double f = 2;
    const float fs = 2;
    const c16 fz = {0, 1};
    d(&four, &f, x.data(), &inc);
    s(&four, &fs, xs.data(), &inc);
    z(&four, &fz, xz.data(), &inc);
    for (int k = 0; k < 12; ++k) {
      const bool hit = k % 3 == 0 && k <= 9;
      EXPECT_EQ(x[k], hit ? 2.0 * (k + 1) : k + 1);
      EXPECT_EQ(xs[k], hit ? 2.0f * (k + 1) : k + 1);
      EXPECT_EQ(xz[k].re, hit ? -1.0 : k + 1);
      EXPECT_EQ(xz[k].im, hit ? k + 1.0 : 1.0);
    }
  }
}

// COMPLEX(4): exact products, the parts rounded to double and then to single.
TEST(Scale, SingleComplexRoundsThroughDouble) {
  auto c = YLA_KERNEL(__f___qv_cscal_);
  const auto x0 = spread_values<c8>(50, 31);
  // Both parts of the factor carry low bits. Each product of two floats is exact in double, so the
  // expected value is the double sum rounded once to float.
  const c8 f = {1.0f + std::ldexp(1.0f, -20), -0.75f - std::ldexp(1.0f, -22)};
  std::vector<c8> x = x0;
  const i32 n = 50, one = 1;
  c(&n, &f, x.data(), &one);
  for (int k = 0; k < n; ++k) {
    const double a = x0[k].re, b = x0[k].im;
    EXPECT_EQ(x[k].re, static_cast<float>(a * f.re - b * f.im));
    EXPECT_EQ(x[k].im, static_cast<float>(a * f.im + f.re * b));
  }
}

TEST(Scale, AgreesWithReferenceBlas) {
  using dscal_fn = void (*)(const i32*, const double*, double*, const i32*);
  using zscal_fn = void (*)(const i32*, const c16*, c16*, const i32*);
  auto rd = reference<dscal_fn>("dscal_");
  auto rz = reference<zscal_fn>("zscal_");
  // The test is skipped when the reference library cannot be opened. n = 111 at increment 5
  // reaches element 1 + 110*5 = 551 of 600.
  if (!rd || !rz) GTEST_SKIP() << "reference BLAS not available";
  auto d = YLA_KERNEL(__f___qv_dscal_);
  auto z = YLA_KERNEL(__f___qv_zscal_);
  for (i32 inc : {1, 2, 5}) {
    auto x = spread_values<double>(600, 41), xr = x;
    auto v = spread_values<c16>(600, 42), vr = v;
    const i32 n = 111;
    const double f = -1.3;
    const c16 fz = {0.7, -1.9};
    d(&n, &f, x.data(), &inc);
    rd(&n, &f, xr.data(), &inc);
    z(&n, &fz, v.data(), &inc);
    rz(&n, &fz, vr.data(), &inc);
    EXPECT_TRUE(same_bits(x, xr) && same_bits(v, vr)) << inc;
  }
}

// ---- Complex updates ------------------------------------------------------------------------

template <class T>
void run_axpy(i32 n, T a, const std::vector<T>& x, i32 incx, std::vector<T>& y, i32 incy) {
  // c8 is 8 bytes and selects caxpy; c16 selects zaxpy.
  if constexpr (sizeof(T) == 8) {
    YLA_KERNEL(__f___qv_caxpy_)(&n, &a, x.data(), &incx, y.data(), &incy);
  } else {
    YLA_KERNEL(__f___qv_zaxpy_)(&n, &a, x.data(), &incx, y.data(), &incy);
  }
}

template <class T>
class AxpyBoth : public testing::Test {};
using complex_types = testing::Types<c8, c16>;
TYPED_TEST_SUITE(AxpyBoth, complex_types);

TYPED_TEST(AxpyBoth, SpecialMultipliersAndIncrements) {
  using T = TypeParam;
  using R = decltype(T{}.re);
  const R inf = std::numeric_limits<R>::infinity(), nan = std::numeric_limits<R>::quiet_NaN();
  {
    // Quick returns: n < 1, a zero increment (where BLAS would add a*x(1) three times), zero a.
    std::vector<T> x = {{nan, inf}, {1, 1}, {1, 1}}, y = {{1, 2}, {3, 4}, {5, 6}};
    const auto y0 = y;
    run_axpy<T>(0, {1, 0}, x, 1, y, 1);
    run_axpy<T>(-5, {1, 0}, x, 1, y, 1);
    // An increment of 0 in either x or y returns with y untouched.
    run_axpy<T>(3, {2, 0}, x, 0, y, 1);
    run_axpy<T>(3, {2, 0}, x, 1, y, 0);
    run_axpy<T>(3, {0, 0}, x, 1, y, 1);
    // A negative zero multiplier also counts as zero.
    run_axpy<T>(3, {-0.0, -0.0}, x, 1, y, 1);
    // y is unchanged bit for bit even though x holds NaN and infinity.
    EXPECT_TRUE(same_bits(y, y0));
  }
  {
    // a = (1,0) adds without a product; (2,0) multiplies, so inf*0 gives NaN.
    std::vector<T> x = {{inf, 1}}, y = {{2, 3}};
    run_axpy<T>(1, {1, 0}, x, 1, y, 1);
    EXPECT_TRUE(y[0].re == inf && y[0].im == 4);
    y = {{2, 3}};
    // (2,0) computes the imaginary part as 2*1 + 0*inf, which gives NaN.
    run_axpy<T>(1, {2, 0}, x, 1, y, 1);
    EXPECT_TRUE(y[0].re == inf && std::isnan(y[0].im));
    y = {{2, 3}};
    x = {{1, 1}};
    // A NaN real part is not taken as a zero multiplier; the NaN reaches both parts.
    run_axpy<T>(1, {nan, 0}, x, 1, y, 1);
    EXPECT_TRUE(std::isnan(y[0].re) && std::isnan(y[0].im));
  }
  {
    // Opposite unit increments pair y(i) with x(n+1-i).
    const std::vector<T> x = {{1, 0}, {10, 0}, {100, 0}};
    std::vector<T> y(3, T{0, 0});
    // incy = -1 starts y at index 2: y[2] gets 2*1, y[1] gets 2*10 and y[0] gets 2*100.
    run_axpy<T>(3, {2, 0}, x, 1, y, -1);
    EXPECT_TRUE(y[0].re == 200 && y[1].re == 20 && y[2].re == 2);
    y.assign(3, T{0, 0});
    run_axpy<T>(3, {1, 0}, x, 1, y, -1);
    EXPECT_TRUE(y[0].re == 100 && y[1].re == 10 && y[2].re == 1);
  }
  {
    // Both -1 equals both 1; strided and large increments update the right elements.
    const auto x = spread_values<T>(40, 51);
    auto y1 = spread_values<T>(40, 52), y2 = y1;
    run_axpy<T>(40, {0.5, -1.25}, x, 1, y1, 1);
    // Both walks reversed pair the same elements, each updated on its own, so the bits match.
    run_axpy<T>(40, {0.5, -1.25}, x, -1, y2, -1);
    EXPECT_TRUE(same_bits(y1, y2));
    std::vector<T> big(65537, T{0, 0}), yb(65537, T{1, 1});
    big[0] = {1, 0}, big[65536] = {2, 0};
    // Increment 65536 with n = 2 touches elements 0 and 65536 only: 1 + 3*1 = 4 and 1 + 3*2 = 7.
    run_axpy<T>(2, {3, 0}, big, 65536, yb, 65536);
    EXPECT_TRUE(yb[0].re == 4 && yb[65536].re == 7 && yb[1].re == 1);
  }
}

TEST(Axpy, SingleRoundsTheProductOnce) {
  // x = (1,3), a = (2^-24, 1+2^-23), y = (-1,0): the real part of the product is exactly
  // 2^-24 - 3 - 3*2^-23, which rounds (through double) to -3; y becomes (-4, 1 + 2^-22).
  const std::vector<c8> x = {{1, 3}};
  std::vector<c8> y = {{-1, 0}};
  run_axpy<c8>(1, {std::ldexp(1.0f, -24), 1.0f + std::ldexp(1.0f, -23)}, x, 1, y, 1);
  EXPECT_EQ(y[0].re, -4.0f);
  // The imaginary part, 1 + 2^-23 + 3*2^-24 = 1 + 2.5*2^-23, lies halfway between floats and
  // rounds to even, giving 1 + 2^-22.
  EXPECT_EQ(y[0].im, 1.0f + std::ldexp(1.0f, -22));
}

TEST(Axpy, ZeroIncrementDiffersFromReferenceBlas) {
  // Reference ZAXPY adds a*x(1) to every element for INCX = 0; ours leaves y unchanged.
  using zaxpy_fn = void (*)(const i32*, const c16*, const c16*, const i32*, c16*, const i32*);
  auto rz = reference<zaxpy_fn>("zaxpy_");
  if (!rz) GTEST_SKIP() << "reference BLAS not available";
  const std::vector<c16> x = {{1, 0}};
  std::vector<c16> y(3, c16{1, 1}), yr = y;
  const i32 n = 3, zero = 0, one = 1;
  const c16 a = {2, 0};
  // Ours leaves y at (1,1), while the reference gives 1 + 2*1 = 3.
  run_axpy<c16>(n, a, x, 0, y, 1);
  rz(&n, &a, x.data(), &zero, yr.data(), &one);
  EXPECT_TRUE(y[0].re == 1 && y[2].re == 1);
  EXPECT_TRUE(yr[0].re == 3 && yr[2].re == 3);
}

TEST(Axpy, DoubleAgreesWithReferenceBlas) {
  using zaxpy_fn = void (*)(const i32*, const c16*, const c16*, const i32*, c16*, const i32*);
  auto rz = reference<zaxpy_fn>("zaxpy_");
  if (!rz) GTEST_SKIP() << "reference BLAS not available";
  // Mixed-sign increments are included; n = 97 at |inc| 3 uses 1 + 96*3 = 289 of the 400 elements.
  for (auto [ix, iy] : {std::pair{1, 1}, {2, 1}, {1, 3}, {-1, 1}, {-2, -3}, {3, -1}}) {
    const auto x = spread_values<c16>(400, 61);
    auto y = spread_values<c16>(400, 62), yr = y;
    const i32 n = 97;
    const c16 a = {1.5, -0.25};
    run_axpy<c16>(n, a, x, ix, y, iy);
    rz(&n, &a, x.data(), &ix, yr.data(), &iy);
    EXPECT_TRUE(same_bits(y, yr)) << ix << "," << iy;
  }
}

}  // namespace

}  // namespace update_test_unit
