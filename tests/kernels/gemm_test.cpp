// The blocked GEMM drivers, their register-block kernels and panel copies, reached through the
// library's symbol table. Every kernel and driver runs under each instruction-set level this
// processor has (scalar, AVX2, AVX-512) on the same data, and must give the same bits:
// - against a per-element model of the summation order (beta*C staged, then the depth blocks'
//   terms one by one in increasing depth, single precision rounded once per depth block) where
//   the problem has no rows, columns or depth left over for the fringe kernels;
// - against reference DGEMM (nn and nt, which sum in the same order) for multiples of 4;
// - against the per-element model of the whole product, fringes included (gemm_model.hpp), for
//   every class of shape, past the blocks and on the in-place paths;
// - against the scalar level, and close to a long-double product, across every fringe.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/fixture.hpp"
#include "common/hidden.hpp"
#include "common/isa_cap.hpp"
#include "common/kinds.hpp"
#include "kernels/blas_types.hpp"
#include "kernels/blocked/scalar_blocks.hpp"
#include "kernels/gemm_model.hpp"
#include "kernels/ktest.hpp"

namespace gemm_test_unit {

namespace {

using i32 = std::int32_t;
using yla::c16;
using yla::c8;
using yla::complex_of;

using blas_test::is_complex;
using blas_test::precision;
using kt::same_bits;

template <class E>
using driver_fn = blas_test::gemm_fn<E>;
template <class E>
using kernel_fn = void (*)(i32, i32, i32, const E*, i32, const E*, i32, E*, i32, E*, i32);

// Each internal routine is looked up once.
template <class F>
F lookup(const std::string& name) {
  static std::map<std::string, void*> found;
  auto it = found.find(name);
  if (it == found.end()) it = found.emplace(name, hidden::find(YLA_LIB_PATH, name.c_str())).first;
  EXPECT_NE(it->second, nullptr) << name;
  return reinterpret_cast<F>(it->second);
}

// The forms of the register-block kernels this processor has: scalar, AVX2 and AVX-512 (below
// AVX2 the scalar kernels run), each to be run under an isa::cap.
std::vector<int> levels() {
  std::vector<int> out;
  for (int l : isa::levels(YLA_LIB_PATH))
    if (l != isa::sse2) out.push_back(l);
  return out;
}

// ---- Element helpers ---------------------------------------------------------------------------

template <class R>
complex_of<R> as_c(R x) {
  return {x, R(0)};
}
template <class R>
complex_of<R> as_c(complex_of<R> x) {
  return x;
}
template <class E>
E from_c(complex_of<typename precision<E>::part> x) {
  if constexpr (is_complex<E>)
    return x;
  else
    return x.re;
}

// Random values with full mantissas, some negative.
template <class E>
std::vector<E> random_values(std::size_t n, unsigned seed) {
  using R = typename precision<E>::part;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<E> v(n);
  for (auto& x : v) x = from_c<E>({R(u(rng)), is_complex<E> ? R(u(rng)) : R(0)});
  return v;
}

// A column-major matrix of rows by cols with leading dimension ld, ending right before a
// guard page (a read or write past its last column faults) or, in the run that guards the other
// side, starting right after one; optionally 4 bytes away from it.
template <class E>
struct matrix {
  i32 rows, cols, ld;
  fixture::guarded mem;
  E* data;
  matrix(i32 r, i32 c, i32 ld_, unsigned seed, bool shift4 = false)
      : rows(r), cols(c), ld(ld_), mem(bytes(r, c, ld_) + 64, fixture::guard_side()) {
    const bool after = fixture::guard_side() == fixture::side::after;
    const std::ptrdiff_t shift = shift4 && alignof(E) == 4 ? 4 : 0;
    data = reinterpret_cast<E*>(after ? mem.data() + mem.size() - bytes(r, c, ld_) - shift
                                      : mem.data() + shift);
    const std::vector<E> v = random_values<E>(std::size_t(ld) * std::max(c, 1), seed);
    std::memcpy(static_cast<void*>(data), v.data(), bytes(r, c, ld_));
  }
  static std::size_t bytes(i32 r, i32 c, i32 ld) {
    return c <= 0 ? 0 : (std::size_t(ld) * (c - 1) + std::max(r, 0)) * sizeof(E);
  }
  E& operator()(i32 i, i32 j) { return data[std::size_t(i) + std::size_t(j) * ld]; }
  std::vector<E> snapshot() const {
    return std::vector<E>(data, data + bytes(rows, cols, ld) / sizeof(E));
  }
};

// ---- Models of the arithmetic --------------------------------------------------------------

template <class R>
R cross(R x, R y, R u, R v, bool minus) {
  const double p = double(x) * double(y), q = double(u) * double(v);
  return R(minus ? p - q : p + q);
}
template <class R>
complex_of<R> cmul(complex_of<R> x, complex_of<R> y) {
  return {cross(x.re, y.re, x.im, y.im, true), cross(x.re, y.im, x.im, y.re, false)};
}
// A staged value: factor times x (conjugated on request), with the panel copies' cases: a zero
// factor stores zeros, the factor one copies (conjugating by a subtraction from +0), any other
// forms f*x or conj(x)*f, each part one sum or difference of two products in that order.
template <class E>
E stage(E factor, E x, bool conj = false) {
  using R = typename precision<E>::part;
  if constexpr (!is_complex<E>) {
    return factor == E(0) ? E(0) : E(x * factor);
  } else {
    if (factor.re == R(0) && factor.im == R(0)) return {R(0), R(0)};
    if (factor.im == R(0) && factor.re == R(1)) return conj ? E{x.re, R(0) - x.im} : x;
    if (conj)
      return {cross(x.re, factor.re, x.im, factor.im, false),
              cross(x.re, factor.im, x.im, factor.re, true)};
    return cmul(factor, x);
  }
}
// One term of a register-block kernel: forms 'n', 't', 'c' of A and B.
template <class R>
void term(complex_of<R> a, complex_of<R> b, char fa, char fb, double& tr, double& ti) {
  const double ar = a.re, ai = a.im, br = b.re, bi = b.im;
  if (fa == 'c') {
    tr = ar * br + ai * bi;
    ti = ar * bi - ai * br;
  } else if (fb == 'c') {
    tr = ar * br + ai * bi;
    ti = ai * br - ar * bi;
  } else {
    tr = ar * br - ai * bi;
    ti = ai * br + ar * bi;
  }
}

struct gemm_case {
  char ta, tb;
  i32 m, n, k;
};

// The form of op(X) for a transposition letter: 'n', 't' or, for complex elements, 'c'.
template <class E>
char form(char t) {
  return t == 'N' ? 'n' : t == 'T' ? 't' : is_complex<E> ? 'c' : 't';
}

// The driver's result on a problem without fringes, element by element: beta*C staged, alpha
// folded into the staged B (into A when B is conjugated), then every depth block's terms in
// increasing depth, rounded to the element type at the end of each depth block.
template <class E>
std::vector<E> model(const gemm_case& g, E alpha, E beta, matrix<E>& a, matrix<E>& b,
                     matrix<E>& c) {
  using R = typename precision<E>::part;
  const char fa = form<E>(g.ta), fb = form<E>(g.tb);
  i32 kb = gemm_model::table<E>(fa, fb).kb;
  if (g.k < kb) kb = g.k;
  const E one = from_c<E>({R(1), R(0)});
  std::vector<E> out = c.snapshot();
  for (i32 j = 0; j < g.n; ++j)
    for (i32 i = 0; i < g.m; ++i) {
      complex_of<R> s = as_c(stage(beta, c(i, j)));
      for (i32 k0 = 0; k0 < g.k; k0 += kb) {
        double sr = s.re, si = s.im;
        for (i32 p = k0; p < std::min(g.k, k0 + kb); ++p) {
          const E av = fa == 'n' ? a(i, p) : a(p, i);
          const E bv = fb == 'n' ? b(p, j) : b(j, p);
          double tr, ti;
          if (fb == 'c')  // alpha * A (conjugated for cc, then run as tc)
            term(as_c(stage(alpha, av, fa == 'c')), as_c(bv), fa == 'c' ? 't' : fa, fb, tr, ti);
          else
            term(as_c(stage(one, av)), as_c(stage(alpha, bv)), fa, fb, tr, ti);
          sr = sr + tr;
          si = si + ti;
        }
        s = {R(sr), R(si)};
      }
      out[std::size_t(i) + std::size_t(j) * c.ld] = from_c<E>(s);
    }
  return out;
}

template <class E>
driver_fn<E> driver() {
  return lookup<driver_fn<E>>(std::string(precision<E>::blocked));
}

template <class E>
void run(const gemm_case& g, E alpha, E beta, matrix<E>& a, matrix<E>& b, matrix<E>& c) {
  const char ta[2] = {g.ta, 0}, tb[2] = {g.tb, 0};
  driver<E>()(ta, tb, &g.m, &g.n, &g.k, &alpha, a.data, &a.ld, b.data, &b.ld, &beta, c.data, &c.ld,
              1, 1);
}

template <class E>
struct operands {
  matrix<E> a, b, c;
  operands(const gemm_case& g, i32 extra, unsigned seed, bool shift4 = false)
      : a(g.ta == 'N' ? g.m : g.k, g.ta == 'N' ? g.k : g.m, (g.ta == 'N' ? g.m : g.k) + extra, seed,
          shift4),
        b(g.tb == 'N' ? g.k : g.n, g.tb == 'N' ? g.n : g.k, (g.tb == 'N' ? g.k : g.n) + extra,
          seed + 1, shift4),
        c(g.m, g.n, g.m + extra, seed + 2, shift4) {}
};

// The blocked drivers' model (gemm_model.hpp) of g on these operands, C as it is now: the whole
// array C as the driver leaves it.
template <class E>
std::vector<E> driver_model(const gemm_case& g, E alpha, E beta, const operands<E>& op) {
  return gemm_model::whole_c(gemm_model::product<E>(form<E>(g.ta), form<E>(g.tb), g.m, g.n, g.k,
                                                    alpha, beta, op.a.data, op.a.ld, op.b.data,
                                                    op.b.ld, op.c.data, op.c.ld));
}

// In place of a model: the levels are only compared with one another.
constexpr std::nullptr_t levels_only = nullptr;

// Runs g at every level on the same operands, C as it was before each run; all must give the
// same bits, and those of expect(operands), the whole array C, unless expect is levels_only. The
// operands lie 4 bytes off an 8-byte boundary where their type allows, unless shift4 is false.
template <class E, class Expect>
void check_levels(const gemm_case& g, E alpha, E beta, i32 extra, Expect expect,
                  bool shift4 = true) {
  operands<E> op(g, extra, 11u * g.m + 7u * g.n + g.k, shift4);
  std::vector<E> want;
  if constexpr (!std::is_same_v<Expect, std::nullptr_t>) want = expect(op);
  const std::vector<E> c0 = op.c.snapshot();
  if constexpr (!std::is_same_v<Expect, std::nullptr_t>)
    ASSERT_EQ(want.size(), c0.size()) << "the model gives no C";
  std::vector<E> first;
  for (int level : levels()) {
    isa::cap at(YLA_LIB_PATH, level);
    std::copy(c0.begin(), c0.end(), op.c.data);
    run(g, alpha, beta, op.a, op.b, op.c);
    const std::vector<E> got = op.c.snapshot();
    if (first.empty()) first = got;
    for (std::size_t e = 0; e < got.size(); ++e) {
      ASSERT_TRUE(same_bits(got[e], first[e])) << "level " << level << " element " << e;
      if (!want.empty())
        ASSERT_TRUE(same_bits(got[e], want[e])) << "level " << level << " element " << e;
    }
  }
}

// check_levels against the blocked drivers' model, with the operands 4 bytes off an 8-byte
// boundary and, if also_aligned, on one (the same values: one model for both).
template <class E>
void check_model(const gemm_case& g, E alpha, E beta, i32 extra, bool also_aligned = false) {
  std::vector<E> want;
  for (bool shift4 : {true, false})
    if (shift4 || also_aligned)
      check_levels<E>(
          g, alpha, beta, extra,
          [&](const operands<E>& op) {
            if (want.empty()) want = driver_model(g, alpha, beta, op);
            return want;
          },
          shift4);
}

template <class E>
std::vector<char> letters() {
  return is_complex<E> ? std::vector<char>{'N', 'T', 'C'} : std::vector<char>{'N', 'T'};
}

template <class E>
class GemmDriver : public ::testing::Test {};
TYPED_TEST_SUITE(GemmDriver, blas_test::precisions);

// Problems whose dimensions the tiles divide: every element follows the model, in every
// transposition case, with special alpha and beta and leading dimensions above the rows.
TYPED_TEST(GemmDriver, MainPartFollowsTheModel) {
  using E = TypeParam;
  using R = typename precision<E>::part;
  const R nan = std::numeric_limits<R>::quiet_NaN();
  const E scalars[][2] = {
      {from_c<E>({R(1), R(0)}), from_c<E>({R(0), R(0)})},
      {from_c<E>({R(-0.75), R(0.5)}), from_c<E>({R(1), R(0)})},
      {from_c<E>({R(1.5), R(-2)}), from_c<E>({R(-0.0), R(-0.0)})},
      {from_c<E>({R(0.3), R(0)}), from_c<E>({R(0.7), R(-0.2)})},
      {from_c<E>({nan, R(0)}), from_c<E>({R(2), R(0)})},
  };
  const i32 sizes[][3] = {{4, 4, 4}, {8, 12, 16}, {28, 20, 24}, {52, 36, 264}};
  int v = 0;
  for (char ta : letters<E>())
    for (char tb : letters<E>())
      for (const auto& s : sizes) {
        const gemm_case g{ta, tb, s[0], s[1], s[2]};
        const auto& sc = scalars[v++ % 5];
        check_levels<E>(g, sc[0], sc[1], 3, [&](operands<E>& op) {
          // A zero beta never reads C: a NaN there must not reach the result.
          if (as_c(sc[1]).re == R(0) && as_c(sc[1]).im == R(0)) op.c(1, 2) = from_c<E>({nan, nan});
          return model(g, sc[0], sc[1], op.a, op.b, op.c);
        });
      }
}

// Across every fringe (dimensions 4..9 and both sides of the block sizes) all levels agree and
// the result is within rounding of the exact product.
TYPED_TEST(GemmDriver, FringesAgreeAcrossLevelsAndWithTheProduct) {
  using E = TypeParam;
  using R = typename precision<E>::part;
  const E alpha = from_c<E>({R(0.625), R(is_complex<E> ? 0.25 : 0)});
  const E beta = from_c<E>({R(-0.5), R(is_complex<E> ? 0.375 : 0)});
  std::vector<std::array<i32, 3>> sizes = {{5, 6, 7}, {9, 4, 5}, {6, 9, 8},
                                           {7, 7, 7}, {4, 5, 9}, {10, 11, 13}};
  const i32 kb = gemm_model::table<E>('n', 'n').kb;
  sizes.push_back({33, 35, kb + 1});
  sizes.push_back({34, 7, kb + 3});
  sizes.push_back({261, 293, 6});  // past the row and column blocks
  sizes.push_back({37, 30, 16});
  sizes.push_back({263, 290, 8});
  sizes.push_back({9, 517, 7});    // past the in-place path's 512 columns, a depth left over
  sizes.push_back({12, 513, 16});  // 512 columns in place and one left over
  sizes.push_back({13, 45, 26});   // a row strip through every pass of the clean-up kernel
  for (char ta : letters<E>())
    for (char tb : letters<E>())
      for (const auto& s : sizes) {
        const gemm_case g{ta, tb, s[0], s[1], s[2]};
        SCOPED_TRACE(std::string(1, ta) + tb + " " + std::to_string(g.m) + "x" +
                     std::to_string(g.n) + "x" + std::to_string(g.k));
        check_levels<E>(g, alpha, beta, 2, levels_only);
        // Against the product in long double.
        operands<E> op(g, 2, 5);
        const std::vector<E> c0 = op.c.snapshot();
        run(g, alpha, beta, op.a, op.b, op.c);
        const double eps = std::numeric_limits<R>::epsilon();
        for (i32 j = 0; j < g.n; ++j)
          for (i32 i = 0; i < g.m; ++i) {
            long double sr = 0, si = 0, mag = 0;
            for (i32 p = 0; p < g.k; ++p) {
              complex_of<R> x = as_c(ta == 'N' ? op.a(i, p) : op.a(p, i));
              complex_of<R> y = as_c(tb == 'N' ? op.b(p, j) : op.b(j, p));
              if (ta == 'C') x.im = -x.im;
              if (tb == 'C') y.im = -y.im;
              sr += (long double)x.re * y.re - (long double)x.im * y.im;
              si += (long double)x.re * y.im + (long double)x.im * y.re;
              mag += std::fabs((long double)x.re) + std::fabs((long double)x.im);
            }
            const complex_of<R> al = as_c(alpha), be = as_c(beta);
            const complex_of<R> cv = as_c(c0[std::size_t(i) + std::size_t(j) * op.c.ld]);
            const long double er = al.re * sr - al.im * si + be.re * cv.re - be.im * cv.im;
            const long double ei = al.re * si + al.im * sr + be.re * cv.im + be.im * cv.re;
            const complex_of<R> got = as_c(op.c(i, j));
            const long double tol = 16 * eps * (g.k + 4) * (mag + 2);
            ASSERT_NEAR(double(got.re), double(er), double(tol)) << i << "," << j;
            ASSERT_NEAR(double(got.im), double(ei), double(tol)) << i << "," << j;
          }
      }
}

// Every shape class at every level, bit for bit against the blocked drivers' model (and so
// against one another), in every transposition case. On SIMD levels a real problem computes its
// main part in place (and the strips through the blocks); the scalar level always stages. Each of
// m, n and k is a multiple of the tile or not (bit 0 of its class) and within one block or past it
// (bit 1: several blocks; k also past the depth the in-place path takes at once). The classes of
// (m, n, k) are (x, y, x^y) for x, y = 0..3, so that every pair of two dimensions' classes meets;
// alpha 1, -1 or other and beta 0, 1 or other take turns, each meeting both paths in every case. (A
// REAL(8) depth left over rides in the in-place path's first depth block where alpha is 1 or -1 or
// B is transposed, and is a pass of its own otherwise; a REAL(4) one is always a pass of its own,
// rounded to single before the depth blocks.)
TYPED_TEST(GemmDriver, EveryShapeClassAgreesAcrossLevels) {
  using E = TypeParam;
  using R = typename precision<E>::part;
  // The 32-bit build runs the scalar kernels at every level.
  if (levels().size() < 2 || sizeof(void*) == 4) GTEST_SKIP() << "no SIMD kernels";
  const bool cx = is_complex<E>;
  const E alphas[] = {from_c<E>({R(1), R(0)}), from_c<E>({R(0.625), R(cx ? -0.25 : 0)}),
                      from_c<E>({R(-1), R(0)})};
  const E betas[] = {from_c<E>({R(0), R(0)}), from_c<E>({R(1), R(0)}),
                     from_c<E>({R(-0.5), R(cx ? 0.375 : 0)})};
  int turn = 0;
  for (char ta : letters<E>())
    for (char tb : letters<E>()) {
      const char fa = char(ta | 0x20), fb = char(tb | 0x20);
      const gemm_model::blocks bs = gemm_model::table<E>(fa, fb);
      // The in-place path's depth at once: 256 for REAL(8), 192 for COMPLEX(8) with nothing
      // staged, KB otherwise.
      const i32 deep = std::max(bs.kb, precision<E>::letter == 'd'   ? 256
                                       : precision<E>::letter == 'z' ? 192
                                                                     : 0);
      ++turn;
      for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
          const int cm = x, cn = y, ck = x ^ y;
          const gemm_case g{ta, tb, (cm & 2 ? bs.mb : 0) + (cm & 1 ? 13 : 12),
                            (cn & 2 ? bs.nb : 0) + (cn & 1 ? (cx ? 11 : 10)
                                                    : cx   ? 10
                                                           : 8),
                            (ck & 2 ? deep : 0) + (ck & 1 ? 19 : 16)};
          const int ab = (4 * x + y + turn) % 9;
          SCOPED_TRACE(std::string(1, ta) + tb + " " + std::to_string(g.m) + "x" +
                       std::to_string(g.n) + "x" + std::to_string(g.k) + " alpha " +
                       std::to_string(ab / 3) + " beta " + std::to_string(ab % 3));
          // COMPLEX(4) on an 8-byte boundary as well: the strips read a plain copy of A or B
          // in place there.
          check_model<E>(g, alphas[ab / 3], betas[ab % 3], 1 + x % 2, precision<E>::letter == 'c');
        }
      // Real, in place: the rows of A are copied in blocks of as many strips as the work area
      // holds at that depth (256 deep: 192 or 204 rows for REAL(8), 168 for REAL(4), by level),
      // B read where it lies (alpha 1, B as stored) or packed. Exactly one block and a
      // strip more, at each size, with alpha 1 and another.
      if (!cx)
        for (i32 m : {168, 172, 192, 196, 204, 208, 212})
          for (int al : {0, 1}) {
            const gemm_case g{ta, tb, m, 12, 256};
            SCOPED_TRACE(std::string(1, ta) + tb + " rows " + std::to_string(m));
            check_model<E>(g, alphas[al], betas[1], 1);
          }
      // REAL(8) with alpha 1 and B as stored takes its depth in blocks of about the same depth,
      // up to 1024 with AVX-512 (its rows of A in blocks of 48 rows 1024 deep, 96 rows 514 deep)
      // and 256 with AVX2 (the cases above): one depth block, one with the depth fringe on top
      // of it and two with a depth fringe, each a block of rows and a strip more.
      if (precision<E>::letter == 'd' && tb == 'N') {
        const i32 deep_rows[][2] = {{52, 1024}, {52, 1027}, {100, 1031}};
        for (const auto& r : deep_rows) {
          const gemm_case g{ta, tb, r[0], 8, r[1]};
          SCOPED_TRACE(std::string(1, ta) + tb + " deep " + std::to_string(g.m) + "x" +
                       std::to_string(g.k));
          check_model<E>(g, alphas[0], betas[2], 1);
        }
      }
      // COMPLEX(8), alpha other than one: B, or A when B is conjugated, is staged in panels of
      // up to 425 columns or rows at the in-place path's depth of 192. More than one, once in
      // each layout (COMPLEX(4) runs the same code).
      if (precision<E>::letter == 'z' && (ta == 'N' || tb == 'C')) {
        const gemm_case g{ta, tb, fb == 'c' ? 430 : 2, fb == 'c' ? 2 : 430, 21};
        SCOPED_TRACE(std::string(1, ta) + tb + " wide");
        check_model<E>(g, alphas[1], betas[2], 1);
      }
    }
}

// alpha = 0, k = 0 and empty problems: C scaled by beta, zeroed without being read, or left
// alone; nothing outside C(1:m, 1:n) is touched.
TYPED_TEST(GemmDriver, NothingToMultiply) {
  using E = TypeParam;
  using R = typename precision<E>::part;
  const R nan = std::numeric_limits<R>::quiet_NaN();
  const E zero = from_c<E>({R(0), R(0)}), one = from_c<E>({R(1), R(0)});
  const E negzero = from_c<E>({R(-0.0), R(-0.0)}), two = from_c<E>({R(2), R(0)});
  struct row {
    E alpha, beta;
    i32 m, n, k;
  } rows[] = {{zero, one, 5, 6, 7},
              {zero, zero, 5, 6, 7},
              {negzero, negzero, 5, 6, 7},
              {zero, two, 5, 6, 7},
              {two, from_c<E>({R(0.5), R(0)}), 5, 5, 0},
              {one, two, 0, 6, 7},
              {one, two, 5, 0, 7}};
  for (const auto& r : rows) {
    const gemm_case g{'N', 'N', r.m, r.n, r.k};
    operands<E> op(g, 2, 3);
    if (r.m > 0 && r.n > 0) op.c(0, 0) = from_c<E>({nan, R(0)});
    const std::vector<E> before = op.c.snapshot();
    run(g, r.alpha, r.beta, op.a, op.b, op.c);
    const bool keep = same_bits(as_c(r.beta).re, R(1)) && as_c(r.beta).im == R(0);
    for (std::size_t e = 0; e < before.size(); ++e) {
      const bool inside = i32(e % op.c.ld) < r.m;
      const E want = inside && !keep ? stage(r.beta, before[e]) : before[e];
      const E got = op.c.data[e];
      if (std::isnan(double(as_c(want).re)))
        EXPECT_TRUE(std::isnan(double(as_c(got).re))) << e;
      else
        EXPECT_TRUE(same_bits(got, want)) << e;
    }
  }
}

// A dimension below 4 (real) or 2 (complex): the real drivers hand the whole problem to the
// clean-up kernel of the case; the complex drivers run their own loops (model below).
TYPED_TEST(GemmDriver, SmallDimensions) {
  using E = TypeParam;
  using R = typename precision<E>::part;
  const E alpha = from_c<E>({R(0.75), R(is_complex<E> ? -0.5 : 0)});
  const E betas[] = {from_c<E>({R(0), R(0)}), from_c<E>({R(1), R(0)}),
                     from_c<E>({R(-1.5), R(is_complex<E> ? 0.25 : 0)})};
  const i32 real_sizes[][3] = {{3, 7, 9}, {6, 2, 5}, {5, 6, 3}, {1, 1, 1}};
  const i32 complex_sizes[][3] = {{1, 5, 3}, {4, 1, 6}, {3, 4, 1}, {5, 3, 0}};
  for (char ta : letters<E>())
    for (char tb : letters<E>())
      for (int s = 0; s < 4; ++s)
        for (const E& beta : betas) {
          const i32* sz = is_complex<E> ? complex_sizes[s] : real_sizes[s];
          const gemm_case g{ta, tb, sz[0], sz[1], sz[2]};
          operands<E> ours(g, 1, 21), theirs(g, 1, 21);
          if (g.k > 0) theirs.b(0, 0) = ours.b(0, 0) = from_c<E>({R(0), R(0)});  // skipped
          run(g, alpha, beta, ours.a, ours.b, ours.c);
          std::vector<E> want;
          if constexpr (!is_complex<E>) {
            using clean_fn = void (*)(const i32*, const i32*, const i32*, const E*, const E*,
                                      const i32*, const E*, const i32*, const E*, E*, const i32*);
            const std::string name = std::string(precision<E>::blocked) +
                                     char(ta == 'N' ? 'n' : 't') + char(tb == 'N' ? 'n' : 't') +
                                     "_clean_";
            lookup<clean_fn>(name)(&g.m, &g.n, &g.k, &alpha, theirs.a.data, &theirs.a.ld,
                                   theirs.b.data, &theirs.b.ld, &beta, theirs.c.data, &theirs.c.ld);
            want = theirs.c.snapshot();
          } else {
            // Columns in order; A as stored: beta*C, then t = alpha*op(B)(l, j) (skipped when
            // zero) times A(i, l) added term by term; otherwise alpha*s + beta*C with s the
            // plain sum of op(A)(i, l)*op(B)(l, j) from zero.
            want = theirs.c.snapshot();
            auto opa = [&](i32 i, i32 l) {
              E v = ta == 'N' ? theirs.a(i, l) : theirs.a(l, i);
              if (ta == 'C') v.im = -v.im;
              return v;
            };
            auto opb = [&](i32 l, i32 j) {
              E v = tb == 'N' ? theirs.b(l, j) : theirs.b(j, l);
              if (tb == 'C') v.im = -v.im;
              return v;
            };
            auto add = [](E x, E y) { return E{R(x.re + y.re), R(x.im + y.im)}; };
            const bool bzero = beta.re == R(0) && beta.im == R(0);
            const bool bone = beta.re == R(1) && beta.im == R(0);
            for (i32 j = 0; j < g.n; ++j)
              for (i32 i = 0; i < g.m; ++i) {
                E& c = want[std::size_t(i) + std::size_t(j) * theirs.c.ld];
                if (ta == 'N') {
                  c = bzero ? E{R(0), R(0)} : bone ? c : cmul(beta, c);
                  for (i32 l = 0; l < g.k; ++l) {
                    const E bv = opb(l, j);
                    if (bv.re == R(0) && bv.im == R(0)) continue;
                    c = add(c, cmul(cmul(alpha, bv), theirs.a(i, l)));
                  }
                } else {
                  E s = {R(0), R(0)};
                  for (i32 l = 0; l < g.k; ++l) s = add(s, cmul(opa(i, l), opb(l, j)));
                  c = bzero ? cmul(alpha, s) : add(cmul(alpha, s), cmul(beta, c));
                }
              }
          }
          const auto got = ours.c.snapshot();
          for (std::size_t e = 0; e < got.size(); ++e)
            ASSERT_TRUE(same_bits(got[e], want[e])) << ta << tb << " " << s << " element " << e;
        }
}

// The depth block follows the external-cache size the chip parameters report (never the
// host's): single-precision sums rounded once per depth block show where its tiers change.
TEST(GemmDriverBlocks, DepthBlockFollowsTheCacheTiers) {
  auto* cache = lookup<std::int32_t*>("__f___qv_zhr_chip_cache");
  ASSERT_NE(cache, nullptr);
  const kt::chip_params restore;
  // Each product is 1.125 * 2^-32: a depth block of 256 adds more than half a unit in the last
  // place of 1.0 and rounds up, one of 192 adds less and rounds back to 1.0.
  const struct {
    std::int32_t cache;
    float want;
  } rows[] = {{4194304, 1 + 3 * std::ldexp(1.0f, -23)},
              {2097152, 1 + 3 * std::ldexp(1.0f, -23)},
              {2097151, 1 + 3 * std::ldexp(1.0f, -23)},
              {1048576, 1 + 3 * std::ldexp(1.0f, -23)},
              {1048575, 1.0f}};
  const gemm_case g{'N', 'N', 8, 8, 768};
  for (const auto& r : rows) {
    *cache = r.cache;
    operands<float> op(g, 0, 1);
    for (i32 p = 0; p < 768; ++p)
      for (i32 i = 0; i < 8; ++i) {
        op.a(i, p) = std::ldexp(1.0f, -16);
        op.b(p, i) = 1.125f * std::ldexp(1.0f, -16);
      }
    for (i32 j = 0; j < 8; ++j)
      for (i32 i = 0; i < 8; ++i) op.c(i, j) = 1.0f;
    run(g, 1.0f, 1.0f, op.a, op.b, op.c);
    EXPECT_EQ(op.c(3, 5), r.want) << r.cache;
  }
}

// REAL(8) nn and nt in multiples of 4 sum in the order of reference DGEMM: the same bits.
TEST(GemmDriverReference, DgemmMatchesReferenceBlas) {
  if (kt::reference_blas() == nullptr) GTEST_SKIP() << "reference BLAS not installed";
  auto ref = kt::reference<driver_fn<double>>("dgemm_");
  ASSERT_NE(ref, nullptr);
  const i32 sizes[][3] = {{4, 4, 4}, {12, 8, 196}, {260, 32, 20}, {16, 292, 12}};
  for (char tb : {'N', 'T'})
    for (const auto& s : sizes)
      for (int level : levels()) {
        isa::cap at(YLA_LIB_PATH, level);
        const gemm_case g{'N', tb, s[0], s[1], s[2]};
        operands<double> ours(g, 1, 9), theirs(g, 1, 9);
        const double alpha = 0.8125, beta = -1.25;
        run(g, alpha, beta, ours.a, ours.b, ours.c);
        const char ta[2] = {'N', 0}, tbs[2] = {tb, 0};
        ref(ta, tbs, &g.m, &g.n, &g.k, &alpha, theirs.a.data, &theirs.a.ld, theirs.b.data,
            &theirs.b.ld, &beta, theirs.c.data, &theirs.c.ld, 1, 1);
        const auto x = ours.c.snapshot(), y = theirs.c.snapshot();
        ASSERT_TRUE(same_bits(x, y))
            << tb << " " << g.m << "x" << g.n << "x" << g.k << " level " << level;
      }
}

// The order of the terms shows: the depth left over is added first to the main part and last
// to the row strip; single-precision sums are rounded once per depth block.
TEST(GemmDriverOrder, DepthFringeFirstInTheMainPartLastInTheRowStrip) {
  const double big = 9007199254740992.0;  // 2^53
  const gemm_case g{'N', 'N', 5, 5, 5};
  operands<double> op(g, 0, 1);
  for (i32 j = 0; j < 5; ++j)
    for (i32 i = 0; i < 5; ++i) op.a(i, j) = op.b(i, j) = 0.0;
  op.a(0, 4) = op.a(4, 4) = big;
  op.b(4, 0) = 1.0;
  for (i32 p = 0; p < 4; ++p) op.a(0, p) = op.a(4, p) = op.b(p, 0) = 1.0;
  for (int level : levels()) {
    isa::cap at(YLA_LIB_PATH, level);
    operands<double> run_op(g, 0, 1);
    std::memcpy(run_op.a.data, op.a.data, 25 * sizeof(double));
    std::memcpy(run_op.b.data, op.b.data, 25 * sizeof(double));
    run(g, 1.0, 0.0, run_op.a, run_op.b, run_op.c);
    EXPECT_EQ(run_op.c(0, 0), big);
    EXPECT_EQ(run_op.c(4, 0), big + 4.0);
  }
}

TEST(GemmDriverOrder, SinglePrecisionRoundsOncePerDepthBlock) {
  const gemm_case g{'N', 'N', 4, 4, 768};
  for (int level : levels()) {
    isa::cap at(YLA_LIB_PATH, level);
    operands<float> op(g, 0, 1);
    for (i32 p = 0; p < 768; ++p)
      for (i32 i = 0; i < 4; ++i) op.a(i, p) = op.b(p, i) = std::ldexp(1.0f, -16);
    for (i32 j = 0; j < 4; ++j)
      for (i32 i = 0; i < 4; ++i) op.c(i, j) = 1.0f;
    run(g, 1.0f, 1.0f, op.a, op.b, op.c);
    for (i32 j = 0; j < 4; ++j)
      for (i32 i = 0; i < 4; ++i) EXPECT_EQ(op.c(i, j), 1.0f);
  }
}

// The COMPLEX(4) driver rounds each of its own products to single precision before it is used
// again: in the odd row m (the row strip and the corner) of every case, alpha, op(A)(m, k) and
// op(B)(k, j) all equal u = 1 + 2^-12 and everything else is zero, so that C(m, j) is u^3 with
// the first product rounded, 1 + 3*2^-12 + 2^-23 (kept in double, the first product would make
// it round up to 1 + 3*2^-12 + 2^-22).
TEST(GemmDriverOrder, ComplexSingleRoundsEachFringeProduct) {
  const float u = 1 + std::ldexp(1.0f, -12);
  const float want = 1 + 3 * std::ldexp(1.0f, -12) + std::ldexp(1.0f, -23);
  for (char ta : letters<c8>())
    for (char tb : letters<c8>()) {
      const gemm_case g{ta, tb, 5, 5, 5};
      operands<c8> op(g, 0, 1);
      for (c8* m : {op.a.data, op.b.data, op.c.data})
        for (int e = 0; e < 25; ++e) m[e] = {0, 0};
      op.a(4, 4) = {u, 0};  // op(A)(5, 5) in every form
      for (i32 j = 0; j < 5; ++j) (tb == 'N' ? op.b(4, j) : op.b(j, 4)) = {u, 0};
      run(g, c8{u, 0}, c8{0, 0}, op.a, op.b, op.c);
      for (i32 j = 0; j < 5; ++j) {
        EXPECT_EQ(op.c(4, j).re, want) << ta << tb << " column " << j;
        EXPECT_EQ(op.c(4, j).im, 0.0f) << ta << tb << " column " << j;
      }
    }
}

// ---- Register-block kernels ---------------------------------------------------------------

template <class E>
class GemmBlockKernel : public ::testing::Test {};
TYPED_TEST_SUITE(GemmBlockKernel, blas_test::precisions);

// Every member at every level against the model of its order: in place (ldc_out 0 and -3)
// and into a separate c_out, which is written only inside its block.
TYPED_TEST(GemmBlockKernel, EveryMemberFollowsItsOrder) {
  using E = TypeParam;
  using R = typename precision<E>::part;
  const std::vector<std::string> members =
      is_complex<E> ? std::vector<std::string>{"nn", "nt", "tn", "tt", "cn", "ct", "nc", "tc"}
                    : std::vector<std::string>{"nn", "nt", "tn", "tt"};
  // {13, 6, 7}: an odd strip and an odd depth (a transposed complex strip is copied as 2k parts).
  // {10, 130, 192}: COMPLEX(4) B is widened in groups of 128 columns at that depth, and two more.
  // {66, 88, 191}: complex columns whose B (widened, for COMPLEX(4)) passes 256 KiB take the rows
  // in blocks of 64 (strips of 8 or 16), each column tile over a block's strips: a block and 2
  // rows (SIMD levels only; the last size, left out elsewhere).
  // {130, 5, 11}: with AVX2, COMPLEX(8) B stored transposed is copied as stored would hold it
  // over 16 strips of rows or more, four rows of B a turn and the depth left over.
  const i32 sizes[][3] = {{4, 4, 4},  {8, 12, 4},   {28, 12, 16},   {52, 20, 36}, {4, 40, 8},
                          {13, 6, 7}, {130, 5, 11}, {10, 130, 192}, {66, 88, 191}};
  const bool row_blocks = is_complex<E> && levels().size() > 1 && sizeof(void*) == 8;
  for (const std::string& xy : members) {
    auto f = lookup<kernel_fn<E>>(std::string(precision<E>::blocked) + xy + "_");
    for (const auto& s : sizes)
      for (i32 ldc_out : {0, -3, s[0] + 5})
        if (&s != &sizes[std::size(sizes) - 1] || row_blocks)
          for (int level : levels()) {
            isa::cap at(YLA_LIB_PATH, level);
            const i32 m = s[0], n = s[1], k = s[2];
            const bool tra = xy[0] != 'n', trb = xy[1] != 'n';
            matrix<E> a(tra ? k : m, tra ? m : k, (tra ? k : m) + 1, 1);
            matrix<E> b(trb ? n : k, trb ? k : n, (trb ? n : k) + 2, 2);
            matrix<E> c_in(m, n, m + 3, 3), c_out(m, n, m + 5, 4);
            const auto in0 = c_in.snapshot(), out0 = c_out.snapshot();
            f(m, n, k, a.data, a.ld, b.data, b.ld, c_in.data, c_in.ld, c_out.data, ldc_out);
            matrix<E>& res = ldc_out > 0 ? c_out : c_in;
            const auto& res0 = ldc_out > 0 ? out0 : in0;
            for (std::size_t e = 0; e < res0.size(); ++e) {
              const i32 i = i32(e % res.ld), j = i32(e / res.ld);
              E want = res0[e];
              if (i < m) {
                double sr = as_c(in0[std::size_t(i) + std::size_t(j) * c_in.ld]).re;
                double si = as_c(in0[std::size_t(i) + std::size_t(j) * c_in.ld]).im;
                for (i32 p = 0; p < k; ++p) {
                  double tr, ti;
                  term(as_c(tra ? a(p, i) : a(i, p)), as_c(trb ? b(j, p) : b(p, j)), xy[0], xy[1],
                       tr, ti);
                  sr = sr + tr;
                  si = si + ti;
                }
                want = from_c<E>({R(sr), R(si)});
              }
              ASSERT_TRUE(same_bits(res.data[e], want))
                  << xy << " " << m << "x" << n << "x" << k << " ldc_out " << ldc_out << " level "
                  << level << " element " << e;
            }
            if (ldc_out > 0) {
              const auto in1 = c_in.snapshot();
              ASSERT_TRUE(same_bits(in1, in0));
            }
          }
  }
}

TEST(GemmBlockKernelOrder, SumsRunFromCInTermByTerm) {
  auto d = lookup<kernel_fn<double>>("__f___qv_pp_dgemm_nn_");
  auto s = lookup<kernel_fn<float>>("__f___qv_pp_sgemm_nn_");
  auto z = lookup<kernel_fn<c16>>("__f___qv_pp_zgemm_nn_");
  for (int level : levels()) {
    isa::cap at(YLA_LIB_PATH, level);
    std::vector<double> ad(16, 1.0), bd(16, 1.0), cd(16, 9007199254740992.0);
    d(4, 4, 4, ad.data(), 4, bd.data(), 4, cd.data(), 4, nullptr, 0);
    for (double x : cd) EXPECT_EQ(x, 9007199254740992.0);
    std::vector<float> as(16, std::ldexp(1.0f, -12)), bs(16, std::ldexp(1.0f, -12)), cs(16, 1.0f);
    s(4, 4, 4, as.data(), 4, bs.data(), 4, cs.data(), 4, nullptr, 0);
    for (float x : cs) EXPECT_EQ(x, 1.0000002384185791015625f);
    std::vector<c16> az(4, {std::ldexp(1.0, -26), 0}), bz(4, {std::ldexp(1.0, -27), 0}),
        cz(4, {1.0, 0.0});
    z(2, 2, 2, az.data(), 2, bz.data(), 2, cz.data(), 2, nullptr, 0);
    for (const c16& x : cz) EXPECT_EQ(x.re, 1.0);
  }
}

// ---- Panel copies ---------------------------------------------------------------------------

TEST(GemmPanelCopies, FactorsAndBounds) {
  using r2c_d = void (*)(double*, i32, const double*, i32, i32, i32, const double*);
  using r2c_z = void (*)(c16*, i32, const c16*, i32, i32, i32, const c16*, i32);
  using r2c_c = void (*)(c8*, i32, const c8*, i32, i32, i32, const c8*, i32);
  using c2r_s = void (*)(float*, i32, const float*, i32, i32, i32);
  auto dstage = lookup<r2c_d>("__f___qv_dram_to_cache_");
  auto zstage = lookup<r2c_z>("__f___qv_zram_to_cache_");
  auto cstage = lookup<r2c_c>("__f___qv_cram_to_cache_");
  auto sback = lookup<c2r_s>("__f___qv_scache_to_ram_");
  const double nan = std::numeric_limits<double>::quiet_NaN(),
               inf = std::numeric_limits<double>::infinity();
  // A zero factor of either sign stores +0 without reading (NaN and infinity vanish); a NaN
  // factor gives NaN; the block is 2 by 2 inside leading dimensions 3 and 4.
  const double src[8] = {nan, inf, 99, 3.5, -2, 99, 99, 99};
  for (double f : {-0.0, 0.0, 1.0, nan}) {
    double dst[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    dstage(dst, 4, src + 2, 3, 2, 2, &f);
    const double got[4] = {dst[0], dst[1], dst[4], dst[5]};
    const double want[4] = {99 * f, 3.5 * f, 99 * f, 99 * f};
    for (int e = 0; e < 4; ++e) {
      if (f == 0)
        EXPECT_TRUE(got[e] == 0 && !std::signbit(got[e]));
      else if (std::isnan(f))
        EXPECT_TRUE(std::isnan(got[e]));
      else
        EXPECT_EQ(got[e], want[e]);
    }
    EXPECT_EQ(dst[2], 7);
    EXPECT_EQ(dst[3], 7);
    EXPECT_EQ(dst[6], 7);
  }
  double untouched = 7;
  const double one = 1;
  dstage(&untouched, 1, nullptr, 1, 0, 5, &one);
  dstage(&untouched, 1, nullptr, 1, 5, -1, &one);
  EXPECT_EQ(untouched, 7);
  // Complex cases: (1, -0) copies, or conjugates with +0 from a zero imaginary part; (0, 1)
  // multiplies; (0, 0) stores zeros whatever the conjugation flag says.
  const c16 zs[3] = {{3, 0.0}, {3, 2}, {2, 5}};
  struct {
    c16 f;
    i32 conj;
    c16 want[3];
  } rows[] = {{{1, -0.0}, 0, {{3, 0.0}, {3, 2}, {2, 5}}},
              {{1, -0.0}, 1, {{3, 0.0}, {3, -2}, {2, -5}}},
              {{0, 1}, 0, {{0.0, 3}, {-2, 3}, {-5, 2}}},
              {{0, 0}, 1, {{0, 0}, {0, 0}, {0, 0}}}};
  for (const auto& r : rows) {
    c16 dst[3];
    zstage(dst, 3, zs, 3, 3, 1, &r.f, r.conj);
    for (int e = 0; e < 3; ++e) {
      EXPECT_TRUE(same_bits(dst[e].re, r.want[e].re)) << e << " " << dst[e].re;
      EXPECT_TRUE(same_bits(dst[e].im, r.want[e].im)) << e << " " << dst[e].im;
    }
  }
  // Any factor, either conjugation, COMPLEX(8) and COMPLEX(4): each element staged as stage()
  // forms it, signed zeros and infinities included (a NaN part matches any NaN: which one the
  // hardware gives depends on the order of the operands, which the compiler picks), on a 5 by 3
  // block inside leading dimensions 7 (source) and 6 (copy), the copy's gap rows left alone; the
  // same from the scalar reference the copies keep to (ram_to_cache).
  const double parts[] = {0.0, -0.0, 1.0, -1.5, 0.3, inf, nan};
  const c16 factors[] = {{0.6875, -0.8125}, {1, 0},      {1, -0.0},
                         {-0.0, 1},         {0.0, -0.0}, {-1, 0.0},
                         {nan, 0},          {2, inf},    {1 + 0x1p-20, 0x1p-13}};
  const auto against_reference = [&](auto copy, auto elem) {
    using E = decltype(elem);
    using R = decltype(elem.re);
    std::vector<E> big(21);
    std::mt19937 rng(5);
    for (E& x : big)
      x = {R(parts[rng() % 7] * (1 + 0x1p-30 * (rng() % 64))),
           R(parts[rng() % 7] - 0x1p-20 * (rng() % 3))};
    for (const c16& fz : factors)
      for (i32 conj : {0, 1}) {
        const E f = {R(fz.re), R(fz.im)};
        std::vector<E> got(18, E{7, 7}), ref(18, E{7, 7}), want(18, E{7, 7});
        copy(got.data(), 6, big.data(), 7, 5, 3, &f, conj);
        yla::blocked::ram_to_cache(ref.data(), 6, big.data(), 7, 5, 3, &f, conj);
        for (int c = 0; c < 3; ++c)
          for (int r = 0; r < 5; ++r) want[r + 6 * c] = stage(f, big[r + 7 * c], conj != 0);
        for (int e = 0; e < 18; ++e)
          for (const auto& [what, v] : {std::pair{"copy", &got}, std::pair{"reference", &ref}})
            EXPECT_TRUE(kt::same_bits_or_nan((*v)[e].re, want[e].re) &&
                        kt::same_bits_or_nan((*v)[e].im, want[e].im))
                << what << " " << precision<E>::letter << " factor " << f.re << "," << f.im
                << " conj " << conj << " element " << e;
      }
  };
  against_reference(zstage, c16{});
  against_reference(cstage, c8{});
  // COMPLEX(4): products exact in double, so the real part keeps 2^-24.
  const float u = 1 + std::ldexp(1.0f, -12);
  const c8 cf = {u, 1}, cs = {u, 1 + std::ldexp(1.0f, -11)};
  c8 cd;
  cstage(&cd, 1, &cs, 1, 1, 1, &cf, 0);
  EXPECT_EQ(cd.re, std::ldexp(1.0f, -24));
  // Write-back is a plain copy of the block only.
  const float fsrc[6] = {1, 2, 3, 4, 5, 6};
  float fdst[6] = {9, 9, 9, 9, 9, 9};
  sback(fdst, 3, fsrc, 2, 2, 2);
  const float fwant[6] = {1, 2, 9, 3, 4, 9};
  EXPECT_TRUE(same_bits(fdst, fwant));
}

}  // namespace

}  // namespace gemm_test_unit
