// The dot-product kernels: their summation orders on data that exposes them, the edge cases of
// increments and lengths, and reference BLAS where the orders agree.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/ktest.hpp"

namespace dot_test_unit {

namespace {

using namespace kt;

const float kBigF = std::ldexp(1.0f, 30);  // squares to 2^60
const double kBig = std::ldexp(1.0, 60);

// ---- REAL(4) --------------------------------------------------------------------------------

// The REAL(4) order: exact products, four partial sums over blocks of b, the left-overs, one
// rounding. `skip_first` starts s0 at p1.
float model_sdot(const std::vector<double>& p, index_t b, bool skip_first) {
  double s[4] = {0, 0, 0, 0};
  index_t k0 = 0;
  if (skip_first) s[0] = p[0], k0 = 1;
  const index_t m = static_cast<index_t>(p.size()) - k0;
  index_t blocks = 0;
  while ((blocks + 1) * b <= m && (blocks < 2 || (blocks + 1) * b < m)) ++blocks;
  for (index_t k = 0; k < blocks * b; ++k) s[k % 4] += p[k0 + k];
  double t = blocks ? (s[0] + s[1]) + (s[2] + s[3]) : s[0];
  for (index_t k = k0 + blocks * b; k < static_cast<index_t>(p.size()); ++k) t += p[k];
  return static_cast<float>(t);
}

TEST(Dot, SinglePathsFollowIncrementsAndAlignment) {
  auto f = YLA_KERNEL(__f___qv_sdot_);
  ASSERT_NE(f, nullptr);
  alignas(8) float xs[200], ys[200];
  const auto vx = spread_values<float>(200, 7), vy = spread_values<float>(200, 8);
  std::copy(vx.begin(), vx.end(), xs);
  std::copy(vy.begin(), vy.end(), ys);
  struct path {
    int ox, oy, incx, incy;  // offsets in floats from an 8-byte boundary
    index_t b;
    bool skip;
  } paths[] = {{0, 0, 1, 1, 16, false}, {1, 1, 1, 1, 16, true}, {1, 0, 1, 1, 14, false},
               {0, 1, 1, 1, 14, false}, {0, 0, 2, 1, 8, false}, {1, 0, -1, -1, 8, false},
               {0, 0, 0, 3, 8, false},  {0, 0, -2, 3, 8, false}};
  for (const auto& p : paths)
    for (i32 n : {1, 5, 13, 14, 16, 17, 28, 32, 33, 42, 48, 49, 56}) {
      SCOPED_TRACE(testing::Message() << "offsets " << p.ox << "," << p.oy << " incs " << p.incx
                                      << "," << p.incy << " n=" << n);
      const float* x = xs + p.ox;
      const float* y = ys + p.oy;
      std::vector<double> prod(n);
      for (index_t k = 0; k < n; ++k)
        prod[k] =
            double(x[first(n, p.incx) + k * p.incx]) * double(y[first(n, p.incy) + k * p.incy]);
      const i32 ix = p.incx, iy = p.incy;
      const float got = f(&n, x, &ix, y, &iy);
      EXPECT_EQ(got, model_sdot(prod, p.b, p.skip));
    }
}

TEST(Dot, SingleBlocksShowInCancellingData) {
  auto f = YLA_KERNEL(__f___qv_sdot_);
  // incx = 2, incy = 1, n = 24: p17 = 1, p18 = 2^60, p22 = -2^60 are left over after two
  // blocks of 8 and added in order to T = 0: 0. With n = 20 and p1 = 1, p2 = 2^60, p6 = -2^60
  // (all in block 1, p2 and p6 in s1): 1.
  std::vector<float> x(48, 0.0f), y(24, 0.0f);
  auto set = [&](int k, float xv, float yv) { x[2 * (k - 1)] = xv, y[k - 1] = yv; };
  set(17, 1, 1), set(18, kBigF, kBigF), set(22, -kBigF, kBigF);
  const i32 two = 2, one = 1, n24 = 24, n20 = 20;
  EXPECT_EQ(f(&n24, x.data(), &two, y.data(), &one), 0.0f);
  std::fill(x.begin(), x.end(), 0.0f), std::fill(y.begin(), y.end(), 0.0f);
  set(1, 1, 1), set(2, kBigF, kBigF), set(6, -kBigF, kBigF);
  EXPECT_EQ(f(&n20, x.data(), &two, y.data(), &one), 1.0f);
  // n = 1: the exact product rounded once; n <= 0: zero without reading.
  const float a = 1.0f + std::ldexp(1.0f, -12), b = 1.0f + std::ldexp(1.0f, -12);
  EXPECT_EQ(f(&one, &a, &one, &b, &one), static_cast<float>(double(a) * double(b)));
  const i32 zero = 0, neg = -4;
  EXPECT_EQ(f(&zero, nullptr, &one, nullptr, &one), 0.0f);
  EXPECT_EQ(f(&neg, nullptr, &one, nullptr, &one), 0.0f);
}

// ---- REAL(8) --------------------------------------------------------------------------------

TEST(Dot, DoubleOrderFollowsTheIncrements) {
  auto f = YLA_KERNEL(__f___qv_ddot_);
  ASSERT_NE(f, nullptr);
  // Two increments of -1: summed from x(1)*y(1) upward, so the 1 is absorbed.
  const double x3[3] = {std::ldexp(1.0, 53), 1, -std::ldexp(1.0, 53)}, ones[3] = {1, 1, 1};
  const i32 n3 = 3, m1 = -1, one = 1;
  EXPECT_EQ(f(&n3, x3, &m1, ones, &m1), 0.0);
  // Written-out orders for other increments, on spread data.
  const auto x = spread_values<double>(64, 3), y = spread_values<double>(64, 4);
  struct inc {
    i32 incx, incy;
  } incs[] = {{1, 1},  {-1, -1}, {1, -1}, {-1, 1}, {2, 3}, {-2, -3}, {-2, 1},
              {2, -3}, {1, -2},  {0, 1},  {3, 0},  {0, 0}, {-3, 2}};
  for (const auto& c : incs) {
    const i32 n = 13;
    const index_t sx = std::abs(c.incx), sy = std::abs(c.incy), p = index_t{c.incx} * c.incy;
    double want = 0;
    for (index_t k = 0; k < n; ++k) {
      index_t i, j;  // storage positions of term k
      if (p == 1) {
        i = j = k;
      } else if (p == -1) {
        i = k, j = n - 1 - k;
      } else if (p > 1) {
        i = k * sx, j = k * sy;
      } else if (sy == 1 && sx != 1) {
        i = (n - 1 - k) * sx, j = k;
      } else {
        i = k * sx, j = (n - 1 - k) * sy;
      }
      want += x[i] * y[j];
    }
    EXPECT_EQ(f(&n, x.data(), &c.incx, y.data(), &c.incy), want)
        << "incx " << c.incx << " incy " << c.incy;
  }
  const i32 zero = 0;
  EXPECT_EQ(f(&zero, nullptr, &one, nullptr, &one), 0.0);
}

// ---- Complex --------------------------------------------------------------------------------

template <class T>
using cdot_fn = void (*)(T*, const i32*, const T*, const i32*, const T*, const i32*);

template <class T>
yla::complex_of<double> term(const T& x, const T& y, bool conj) {
  const double a = x.re, b = x.im, c = y.re, d = y.im;
  return conj ? yla::complex_of<double>{a * c + b * d, a * d - b * c}
              : yla::complex_of<double>{a * c - b * d, b * c + a * d};
}

TEST(Dot, ComplexOrders) {
  const auto xs = spread_values<c16>(80, 11), ys = spread_values<c16>(80, 12);
  const auto xf = spread_values<c8>(80, 13), yf = spread_values<c8>(80, 14);
  for (bool conj : {true, false}) {
    auto z = conj ? YLA_KERNEL(__f___qv_zdotc_) : YLA_KERNEL(__f___qv_zdotu_);
    auto c = conj ? YLA_KERNEL(__f___qv_cdotc_) : YLA_KERNEL(__f___qv_cdotu_);
    ASSERT_TRUE(z && c);
    for (i32 n : {1, 3, 4, 5, 9, 22})
      for (auto [ix, iy] : {std::pair{1, 1}, {-1, -1}, {2, 1}, {1, -3}, {0, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << "conj " << conj << " n=" << n << " incs " << ix << "," << iy);
        // COMPLEX(8): unit increments in four sums (the first n mod 4 terms in A0), else one sum
        // in walk order.
        double re[4] = {}, im[4] = {};
        for (index_t k = 0; k < n; ++k) {
          const auto t = term(xs[first(n, ix) + k * ix], ys[first(n, iy) + k * iy], conj);
          const int slot = ix == 1 && iy == 1 && k >= n % 4 ? (k - n % 4) % 4 : 0;
          re[slot] += t.re, im[slot] += t.im;
        }
        each_path([&] {
          c16 zr;
          z(&zr, &n, xs.data(), &ix, ys.data(), &iy);
          EXPECT_EQ(zr.re, ((re[0] + re[1]) + re[2]) + re[3]);
          EXPECT_EQ(zr.im, ((im[0] + im[1]) + im[2]) + im[3]);
        });
        // COMPLEX(4): blocks of four terms into four pairs, then the n mod 4 left-overs.
        double s[4] = {}, u[4] = {}, r = 0, i = 0;
        for (index_t k = 0; k < n; ++k) {
          const auto t = term(xf[first(n, ix) + k * ix], yf[first(n, iy) + k * iy], conj);
          if (k < n / 4 * 4) {
            s[k % 4] += t.re, u[k % 4] += t.im;
          } else {
            if (k == n / 4 * 4 && k > 0)
              r = (s[0] + s[1]) + (s[2] + s[3]), i = (u[0] + u[1]) + (u[2] + u[3]);
            r += t.re, i += t.im;
          }
        }
        if (n % 4 == 0) r = (s[0] + s[1]) + (s[2] + s[3]), i = (u[0] + u[1]) + (u[2] + u[3]);
        each_path([&] {
          c8 cr;
          c(&cr, &n, xf.data(), &ix, yf.data(), &iy);
          EXPECT_EQ(cr.re, static_cast<float>(r));
          EXPECT_EQ(cr.im, static_cast<float>(i));
          // The same data one float off an 8-byte boundary gives the same sums.
          std::vector<float> shifted(2 * xf.size() + 1);
          std::memcpy(shifted.data() + 1, xf.data(), xf.size() * sizeof(c8));
          c8 cr2;
          c(&cr2, &n, reinterpret_cast<const c8*>(shifted.data() + 1), &ix, yf.data(), &iy);
          EXPECT_TRUE(same_bits(cr, cr2));
        });
      }
  }
}

TEST(Dot, ComplexEdgeCases) {
  auto cdotc = YLA_KERNEL(__f___qv_cdotc_);
  auto cdotu = YLA_KERNEL(__f___qv_cdotu_);
  auto zdotc = YLA_KERNEL(__f___qv_zdotc_);
  auto zdotu = YLA_KERNEL(__f___qv_zdotu_);
  const i32 one = 1, four = 4, zero = 0, neg = -2;
  // (2^60 + 1) + (-2^60 + 1) in COMPLEX(4) (each 1 absorbed) against ((2^60 + 1) - 2^60) + 1.
  const c8 xf[4] = {{std::ldexp(1.0f, 60), 0}, {1, 0}, {-std::ldexp(1.0f, 60), 0}, {1, 0}};
  const c8 yf[4] = {{1, 0}, {1, 0}, {1, 0}, {1, 0}};
  const c16 xd[4] = {{kBig, 0}, {1, 0}, {-kBig, 0}, {1, 0}};
  const c16 yd[4] = {{1, 0}, {1, 0}, {1, 0}, {1, 0}};
  c8 rf;
  c16 rd;
  cdotc(&rf, &four, xf, &one, yf, &one);
  EXPECT_EQ(rf.re, 0.0f);
  zdotc(&rd, &four, xd, &one, yd, &one);
  EXPECT_EQ(rd.re, 1.0);
  // Conjugation: i times i.
  const c8 jf = {0, 1};
  const c16 jd = {0, 1};
  cdotc(&rf, &one, &jf, &one, &jf, &one);
  EXPECT_TRUE(rf.re == 1 && rf.im == 0);
  cdotu(&rf, &one, &jf, &one, &jf, &one);
  EXPECT_TRUE(rf.re == -1 && rf.im == 0);
  zdotc(&rd, &one, &jd, &one, &jd, &one);
  EXPECT_TRUE(rd.re == 1 && rd.im == 0);
  zdotu(&rd, &one, &jd, &one, &jd, &one);
  EXPECT_TRUE(rd.re == -1 && rd.im == 0);
  // n <= 0 stores zero and reads nothing.
  rf = {5, 5}, rd = {5, 5};
  cdotu(&rf, &zero, nullptr, &one, nullptr, &one);
  zdotu(&rd, &neg, nullptr, &one, nullptr, &one);
  EXPECT_TRUE(rf.re == 0 && rf.im == 0 && rd.re == 0 && rd.im == 0);
}

// Reference BLAS: DDOT sums one product at a time from the first element pair for unit and for
// positive increments, as ours does; ZDOTC and ZDOTU sum in walk order, as ours does for other
// than two unit increments. (Ours differs deliberately: DDOT with two increments of -1 sums
// from x(1) upward, ZDOT with unit increments keeps four sums, SDOT and CDOT sum in double.)
TEST(Dot, AgreesWithReferenceBlasWhereTheOrdersMatch) {
  using ddot_fn = double (*)(const i32*, const double*, const i32*, const double*, const i32*);
  using zdot_fn = c16 (*)(const i32*, const c16*, const i32*, const c16*, const i32*);
  auto rd = reference<ddot_fn>("ddot_");
  auto rzc = reference<zdot_fn>("zdotc_");
  auto rzu = reference<zdot_fn>("zdotu_");
  if (!rd || !rzc || !rzu) GTEST_SKIP() << "reference BLAS not available";
  auto f = YLA_KERNEL(__f___qv_ddot_);
  auto zc = YLA_KERNEL(__f___qv_zdotc_);
  auto zu = YLA_KERNEL(__f___qv_zdotu_);
  const auto x = spread_values<double>(4000, 21), y = spread_values<double>(4000, 22);
  const auto cx = spread_values<c16>(1000, 23), cy = spread_values<c16>(1000, 24);
  for (auto [n, ix, iy] : {std::tuple{1000, 1, 1}, {999, 2, 3}, {17, 4, 1}, {3, 1, 1}}) {
    EXPECT_EQ(f(&n, x.data(), &ix, y.data(), &iy), rd(&n, x.data(), &ix, y.data(), &iy))
        << n << " " << ix << " " << iy;
  }
  for (auto [n, ix, iy] : {std::tuple{300, 2, 1}, {250, 1, 3}, {7, -1, 2}}) {
    c16 a, b;
    zc(&a, &n, cx.data(), &ix, cy.data(), &iy);
    b = rzc(&n, cx.data(), &ix, cy.data(), &iy);
    EXPECT_TRUE(a.re == b.re && a.im == b.im) << n;
    zu(&a, &n, cx.data(), &ix, cy.data(), &iy);
    b = rzu(&n, cx.data(), &ix, cy.data(), &iy);
    EXPECT_TRUE(a.re == b.re && a.im == b.im) << n;
  }
}

// Where the orders deliberately differ, reference BLAS gives other values: SDOT sums rounded
// products in single precision (ours: exact products in double, one rounding), DDOT with two
// increments of -1 walks from the far ends (ours: from x(1) upward).
TEST(Dot, DiffersFromReferenceBlasWhereTheOrderIsOurOwn) {
  using sdot_fn = float (*)(const i32*, const float*, const i32*, const float*, const i32*);
  using ddot_fn = double (*)(const i32*, const double*, const i32*, const double*, const i32*);
  auto rs = reference<sdot_fn>("sdot_");
  auto rd = reference<ddot_fn>("ddot_");
  if (!rs || !rd) GTEST_SKIP() << "reference BLAS not available";
  auto s = YLA_KERNEL(__f___qv_sdot_);
  auto d = YLA_KERNEL(__f___qv_ddot_);
  const float xs[3] = {1, std::ldexp(1.0f, -24), std::ldexp(1.0f, -24)}, ys[3] = {1, 1, 1};
  const i32 n = 3, one = 1, back = -1;
  EXPECT_EQ(s(&n, xs, &one, ys, &one), 1.0f + std::ldexp(1.0f, -23));
  EXPECT_EQ(rs(&n, xs, &one, ys, &one), 1.0f);
  const double xd[3] = {std::ldexp(1.0, 53), 1, -std::ldexp(1.0, 53)}, yd[3] = {1, 1, 1};
  EXPECT_EQ(d(&n, xd, &back, yd, &back), 0.0);
  EXPECT_EQ(rd(&n, xd, &back, yd, &back), 1.0);
}

}  // namespace

}  // namespace dot_test_unit
