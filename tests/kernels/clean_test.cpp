// The GEMM clean-up kernels, REAL(8) and REAL(4), in the four transposition cases, reached
// directly, on every SIMD path this processor has. Every result is compared bit for bit with a
// scalar model that evaluates each element's expression as written (the single column handed to the
// matrix-vector kernel is compared with that kernel's own result); where the expression equals
// reference BLAS's loop, with reference BLAS too. Each matrix ends at a guard page (or starts at
// one), and the shapes that must touch nothing get null matrices, so a stray read or write faults.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/fixture.hpp"
#include "common/hidden.hpp"
#include "kernels/blas_types.hpp"
#include "kernels/cleanup/cleanup.hpp"
#include "kernels/ktest.hpp"

namespace clean_test_unit {

namespace {

using idx = std::ptrdiff_t;
using i32 = std::int32_t;

using blas_test::gemv_fn;
using blas_test::precision;

// One kernel: its transposition case and its address in the library.
template <class T>
struct kernel {
  bool ta, tb;
  yla_clean_kernel<T>* fn;
  std::string name;

  kernel(bool trans_a, bool trans_b) : ta(trans_a), tb(trans_b) {
    name = std::string(precision<T>::blocked) + (ta ? "t" : "n") + (tb ? "t" : "n") + "_clean_";
    fn = hidden::function<yla_clean_kernel<T>*>(YLA_LIB_PATH, name.c_str());
  }
};

template <class T>
std::vector<kernel<T>> all_kernels() {
  return {{false, false}, {false, true}, {true, false}, {true, true}};
}

template <class T>
gemv_fn<T> library_gemv() {
  return hidden::function<gemv_fn<T>>(YLA_LIB_PATH, precision<T>::gemv_kernel);
}

// Runs f() on each SIMD path: scalar, SSE2 and, where present, AVX2 and AVX-512.
template <class F>
void each_simd(F f) {
  for (int level : kt::simd_levels()) {
    SCOPED_TRACE(testing::Message() << "simd " << level);
    kt::simd_level path(level);
    f();
  }
}

// Three spans, each against a guard page on the side this run guards, shared by every test
// matrix of the program.
fixture::guarded& arena(int which) {
  const fixture::side side = fixture::guard_side();
  static fixture::guarded spans[3] = {fixture::guarded(1 << 18, side),
                                      fixture::guarded(1 << 18, side),
                                      fixture::guarded(1 << 18, side)};
  return spans[which];
}

// A column-major matrix of rows by cols (leading dimension ld) in arena span `which`, placed
// so that its last element lies right before the guard page (or, guarded before, its first
// element right after it).
template <class T>
struct matrix {
  idx rows, cols, ld;
  std::size_t count;
  T* base;

  matrix(int which, idx r, idx c, idx pad)
      : rows(r < 0 ? 0 : r),
        cols(c < 0 ? 0 : c),
        ld((r < 1 ? 1 : r) + pad),
        count(static_cast<std::size_t>(cols == 0 ? 0 : (cols - 1) * ld + rows)) {
    fixture::guarded& span = arena(which);
    if (count * sizeof(T) > span.size()) std::abort();
    base = fixture::guard_side() == fixture::side::before
               ? reinterpret_cast<T*>(span.data())
               : reinterpret_cast<T*>(span.data() + span.size()) - count;
  }
  T* data() const { return base; }
  std::size_t size() const { return count; }
};

// Deterministic values with a full mantissa and exponents from 2^-4 to 2^4, never zero.
struct values {
  std::uint64_t state;
  explicit values(std::uint64_t seed) : state(seed * 2654435761u + 1) {}
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double u = static_cast<double>((state >> 11) | 1) * 0x1p-53;  // (0, 1)
    const int e = static_cast<int>((state >> 40) % 9) - 4;
    return std::ldexp(state >> 63 ? u : -u, e);
  }
};

// One call: shape, scalars and the three matrices (stored as the kernel's case needs them).
template <class T>
struct problem {
  const kernel<T>& kern;
  i32 m, n, k;
  T alpha, beta;
  matrix<T> a, b, c;

  problem(const kernel<T>& kr, i32 m_, i32 n_, i32 k_, idx pad)
      : kern(kr),
        m(m_),
        n(n_),
        k(k_),
        alpha(1),
        beta(0),
        a(0, kr.ta ? k_ : m_, kr.ta ? m_ : k_, pad),
        b(1, kr.tb ? n_ : k_, kr.tb ? k_ : n_, pad),
        c(2, m_, n_, pad) {}

  T& op_a(idx i, idx p) const { return kern.ta ? a.data()[p + i * a.ld] : a.data()[i + p * a.ld]; }
  T& op_b(idx p, idx j) const { return kern.tb ? b.data()[j + p * b.ld] : b.data()[p + j * b.ld]; }
  void call(T* cdata) const {
    const i32 lda = static_cast<i32>(a.ld), ldb = static_cast<i32>(b.ld),
              ldc = static_cast<i32>(c.ld);
    kern.fn(&m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta, cdata, &ldc);
  }
};

// How the case tree covers column j: by a dot-product pass of threshold 7 or 9, a depth leaf,
// or the matrix-vector kernel. With K and M above 3, columns go three at a time while more
// than three remain; the last one or two take the single-column or two-column leaf.
enum class form { dot7, dot9, depth, gemv };

form form_of(i32 m, i32 n, i32 k, idx j) {
  if (k <= 3) return form::depth;
  if (m <= 3) return m == 3 ? form::dot7 : form::dot9;
  idx first = 0;
  while (n - first > 3) first += 3;
  if (j < first) return form::dot7;
  const idx rest = n - first;
  return rest == 1 ? form::gemv : rest == 2 ? form::dot9 : form::dot7;
}

// The model: C(i,j) by the expression of its leaf, each operation rounded in T.
template <class T>
T model_element(const problem<T>& pr, form f, idx i, idx j, T old) {
  const T alpha = pr.alpha, beta = pr.beta;
  const bool bzero = beta == T(0), one = alpha == T(1), minus = !one && alpha == T(-1);
  const idx k = pr.k;
  auto P = [&](idx p) { return pr.op_a(i, p) * pr.op_b(p, j); };
  T v;
  if (f == form::depth) {
    if (!one && !minus) {
      if (k == 1) {
        v = (alpha * pr.op_a(i, 0)) * pr.op_b(0, j);
      } else {
        T s = P(0);
        for (idx p = 1; p < k; ++p) s = s + P(p);
        v = alpha * s;
      }
      return bzero ? v : beta * old + v;
    }
    if (bzero) {
      v = minus ? -P(0) : P(0);
    } else {
      v = minus ? beta * old - P(0) : beta * old + P(0);
    }
    for (idx p = 1; p < k; ++p) v = minus ? v - P(p) : v + P(p);
    return v;
  }
  const idx threshold = f == form::dot7 ? 7 : 9;
  T s;
  if (minus) {
    s = T(0);
    for (idx p = 0; p < k; ++p) s = s - P(p);
  } else {
    s = k >= threshold ? P(0) : T(0) + P(0);
    for (idx p = 1; p < k; ++p) s = s + P(p);
  }
  if (!one && !minus) s = alpha * s;
  return bzero ? s : beta * old + s;
}

// The expected C after the call, starting from `before`; gemv columns are handed to the
// library's matrix-vector kernel with the arguments the kernel must pass.
template <class T>
std::vector<T> model(const problem<T>& pr, const std::vector<T>& before) {
  std::vector<T> out = before;
  if (pr.m < 1 || pr.n < 1 || pr.k < 1) return out;
  const idx ldc = pr.c.ld;
  for (idx j = 0; j < pr.n; ++j) {
    const form f = form_of(pr.m, pr.n, pr.k, j);
    if (f == form::gemv) {
      static gemv_fn<T> const gemv = library_gemv<T>();
      const i32 one = 1, lda = static_cast<i32>(pr.a.ld), ldb = static_cast<i32>(pr.b.ld);
      const T* x = pr.kern.tb ? pr.b.data() + j : pr.b.data() + j * pr.b.ld;
      gemv(pr.kern.ta ? "T" : "N", pr.kern.ta ? &pr.k : &pr.m, pr.kern.ta ? &pr.m : &pr.k,
           &pr.alpha, pr.a.data(), &lda, x, pr.kern.tb ? &ldb : &one, &pr.beta, &out[j * ldc], &one,
           1);
      continue;
    }
    for (idx i = 0; i < pr.m; ++i)
      out[i + j * ldc] = model_element(pr, f, i, j, before[i + j * ldc]);
  }
  return out;
}

template <class T>
void fill(const matrix<T>& x, std::uint64_t seed) {
  values v(seed);
  for (std::size_t e = 0; e < x.size(); ++e) x.data()[e] = static_cast<T>(v.next());
}

template <class T>
std::string describe(const problem<T>& pr, idx pad) {
  return pr.kern.name + " m=" + std::to_string(pr.m) + " n=" + std::to_string(pr.n) +
         " k=" + std::to_string(pr.k) + " pad=" + std::to_string(pad) +
         " alpha=" + std::to_string(pr.alpha) + " beta=" + std::to_string(pr.beta) +
         (std::signbit(pr.beta) ? "(-)" : "");
}

// Calls the kernel on C = before on every SIMD path and compares all of C's storage (the rows
// between M and LDC included) with the model. A zero BETA gets a C full of NaN: the kernel must
// not read it.
template <class T>
::testing::AssertionResult matches_model(problem<T>& pr, std::vector<T> before, idx pad,
                                         const std::vector<int>& levels) {
  if (pr.beta == T(0)) before.assign(before.size(), std::numeric_limits<T>::quiet_NaN());
  const std::vector<T> want = model(pr, before);
  T* c = pr.c.data();
  for (int level : levels) {
    const kt::simd_level path(level);
    std::copy(before.begin(), before.end(), c);
    pr.call(c);
    for (std::size_t e = 0; e < want.size(); ++e)
      if (!kt::same_bits(c[e], want[e]))
        return ::testing::AssertionFailure()
               << describe(pr, pad) << " simd " << level << ": C element " << e << " is " << c[e]
               << ", want " << want[e];
  }
  return ::testing::AssertionSuccess();
}

template <class T>
std::vector<T> snapshot(const matrix<T>& x) {
  return std::vector<T>(x.data(), x.data() + x.size());
}

template <class T>
const std::vector<T> kAlphas = {T(1), T(-1), T(0), T(0.7109375), T(-1.8984375)};
template <class T>
const std::vector<T> kBetas = {T(0), -T(0), T(1), T(-0.59375)};

using shape = std::array<i32, 3>;

// What A and B hold: full-mantissa values, or products that are all -0.0 or all +0.0 (where
// only the start of each sum and the handling of a negation decide the sign of the result).
enum class data { general, minus_zero, plus_zero };

// Every shape, every kernel, every ALPHA and BETA, with leading dimensions equal to and larger
// than the rows, on every SIMD path.
template <class T>
void check_shapes(const std::vector<shape>& shapes, data d) {
  const std::vector<int> levels = kt::simd_levels();
  for (const auto& kern : all_kernels<T>()) {
    ASSERT_NE(kern.fn, nullptr) << kern.name;
    for (idx pad : {0, 2})
      for (const auto& s : shapes) {
        problem<T> pr(kern, s[0], s[1], s[2], pad);
        const std::uint64_t seed = static_cast<std::uint64_t>(s[0] * 10007 + s[1] * 101 + s[2]);
        fill(pr.a, seed);
        fill(pr.b, seed + 1);
        fill(pr.c, seed + 2);
        if (d != data::general) {
          const T zero = d == data::minus_zero ? -T(0) : T(0);
          std::fill(pr.a.data(), pr.a.data() + pr.a.size(), zero);
          for (std::size_t e = 0; e < pr.b.size(); ++e) pr.b.data()[e] = std::fabs(pr.b.data()[e]);
        }
        const std::vector<T> before = snapshot(pr.c);
        for (T alpha : kAlphas<T>)
          for (T beta : kBetas<T>) {
            pr.alpha = alpha;
            pr.beta = beta;
            ASSERT_TRUE(matches_model(pr, before, pad, levels));
          }
      }
  }
}

std::vector<shape> grid(i32 max_mn, std::initializer_list<i32> ks) {
  std::vector<shape> shapes;
  for (i32 m = 0; m <= max_mn; ++m)
    for (i32 n = 0; n <= max_mn; ++n)
      for (i32 k : ks) shapes.push_back({m, n, k});
  return shapes;
}

// m and n from 0 to 7, every depth to 11 and a few past the unrolled thresholds; long row and
// column strips; more than three columns with M and K above 3.
std::vector<shape> general_shapes() {
  std::vector<shape> shapes = grid(7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 17});
  shapes.insert(shapes.end(), {{1, 100, 12},
                               {2, 37, 9},
                               {3, 100, 5},
                               {3, 9, 22},
                               {40, 1, 20},
                               {41, 2, 9},
                               {43, 3, 11},
                               {9, 10, 6},
                               {11, 4, 8},
                               {17, 3, 1},
                               {5, 33, 2},
                               {33, 6, 3}});
  // Row leaves on both sides of their passes (4, 8 and 16 columns on AVX2; 8 and 16 on AVX-512,
  // one row) and of the depth steps turned at once (4 or 8 after the first), 1 to 3 rows.
  for (i32 m = 1; m <= 3; ++m)
    for (i32 n : {7, 8, 9, 15, 16, 17, 33})
      for (i32 k : {8, 9, 16, 17, 26}) shapes.push_back({m, n, k});
  return shapes;
}

template <class T>
void check_all() {
  check_shapes<T>(general_shapes(), data::general);
  const auto zeros = grid(5, {1, 2, 3, 4, 6, 7, 8, 9, 10});
  check_shapes<T>(zeros, data::minus_zero);
  check_shapes<T>(zeros, data::plus_zero);
}

TEST(CleanKernels, MatchModelDouble) {
  check_all<double>();
}
TEST(CleanKernels, MatchModelFloat) {
  check_all<float>();
}

// Values that pin the expressions down, from problems where every row of op(A) holds a(p)
// and every column of op(B) holds b(p): each element of C must come out as `want`.
struct spot {
  i32 m, n, k;
  double alpha, beta, c;
  std::vector<double> a, b;  // by p; the last value repeats
  double want;
};

template <class T>
void check_spots(const std::vector<spot>& spots) {
  for (const auto& kern : all_kernels<T>())
    for (const auto& sp : spots) {
      problem<T> pr(kern, sp.m, sp.n, sp.k, 1);
      auto by_p = [](const std::vector<double>& v, idx p) {
        return static_cast<T>(v[std::min<std::size_t>(p, v.size() - 1)]);
      };
      for (idx p = 0; p < sp.k; ++p) {
        for (idx i = 0; i < sp.m; ++i) pr.op_a(i, p) = by_p(sp.a, p);
        for (idx j = 0; j < sp.n; ++j) pr.op_b(p, j) = by_p(sp.b, p);
      }
      std::fill(pr.c.data(), pr.c.data() + pr.c.size(), static_cast<T>(sp.c));
      pr.alpha = static_cast<T>(sp.alpha);
      pr.beta = static_cast<T>(sp.beta);
      pr.call(pr.c.data());
      const T want = static_cast<T>(sp.want);
      for (idx j = 0; j < sp.n; ++j)
        for (idx i = 0; i < sp.m; ++i) {
          const T got = pr.c.data()[i + j * pr.c.ld];
          EXPECT_TRUE(kt::same_bits_or_nan(got, want))
              << describe(pr, 1) << " C(" << i + 1 << "," << j + 1 << ") = " << got << ", want "
              << want;
        }
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Shared by both precisions: the start of the sums, the negations, BETA and ALPHA tests.
const std::vector<spot> kSignSpots = {
    // Products all -0.0: sums of one or two rows or columns start from the first product from
    // a depth of 9, sums of three from 7.
    {1, 1, 8, 1, 0, kNaN, {-0.0}, {1}, 0.0},
    {1, 1, 9, 1, 0, kNaN, {-0.0}, {1}, -0.0},
    {2, 4, 9, 1, 0, kNaN, {-0.0}, {1}, -0.0},
    {3, 2, 6, 1, 0, kNaN, {-0.0}, {1}, 0.0},
    {3, 2, 7, 1, 0, kNaN, {-0.0}, {1}, -0.0},
    {6, 2, 8, 1, 0, kNaN, {-0.0}, {1}, 0.0},
    {6, 2, 9, 1, 0, kNaN, {-0.0}, {1}, -0.0},
    {5, 3, 6, 1, 0, kNaN, {-0.0}, {1}, 0.0},
    {5, 3, 7, 1, 0, kNaN, {-0.0}, {1}, -0.0},
    {2, 2, 3, 1, 0, kNaN, {-0.0}, {1}, -0.0},
    // ALPHA -1, products +0.0: the depth leaves negate the first product, the dot products
    // subtract from zero.
    {2, 2, 1, -1, 0, kNaN, {0.0}, {1}, -0.0},
    {2, 2, 3, -1, 0, kNaN, {0.0}, {1}, -0.0},
    {2, 2, 4, -1, 0, kNaN, {0.0}, {1}, 0.0},
    {5, 3, 9, -1, 0, kNaN, {0.0}, {1}, 0.0},
    // (-P1) - P2 with P1 = +0.0, P2 = -0.0.
    {3, 2, 2, -1, 0, kNaN, {0.0}, {1, -1}, 0.0},
    // BETA -0.0 is zero (C is not read); a NaN BETA and a NaN ALPHA reach every element; ALPHA
    // 0 is not special.
    {1, 1, 4, 2, -0.0, kNaN, {1}, {1}, 8.0},
    {2, 3, 2, 1, kNaN, 1.0, {1}, {1}, kNaN},
    {5, 2, 5, kNaN, 1, 1.0, {1}, {1}, kNaN},
    {1, 1, 4, 0, 1, 1.0, {kInf, 1}, {1}, kNaN},
    {2, 2, 4, 0, 0, kNaN, {-1}, {1}, -0.0},
};

TEST(CleanKernels, SignsAndSpecialValues) {
  each_simd([] {
    check_spots<double>(kSignSpots);
    check_spots<float>(kSignSpots);
  });
}

TEST(CleanKernels, RoundingOrderDouble) {
  const double tiny = 0x1p-53;
  each_simd([tiny] {
    check_spots<double>({
        // Folded from the left: each tiny product rounds away against 1.
        {2, 2, 4, 1, 0, kNaN, {1, tiny}, {1}, 1.0},
        {2, 2, 2, 1, 1, 1.0, {0x1p-27}, {0x1p-26}, 1.0},
        // The depth leaf folds into BETA*C; the dot product sums first.
        {1, 1, 3, 1, 1, 0x1p53, {1, 1, 0}, {1}, 0x1p53},
        {1, 1, 4, 1, 1, 0x1p53, {1, 1, 0}, {1}, 0x1p53 + 2},
        // Depth 1, general ALPHA: ALPHA scales the element of A first.
        {3, 2, 1, 0x1p-600, 0, kNaN, {0x1p-500}, {0x1p600}, 0.0},
        // Each product rounded by itself, not fused with the addition.
        {2, 3, 1, 1, 1, -1.0, {1 + 0x1p-52}, {1 - 0x1p-53}, 0.0},
    });
  });
}

TEST(CleanKernels, RoundingOrderFloat) {
  each_simd([] {
    check_spots<float>({
        {2, 2, 4, 1, 0, kNaN, {1, 0x1p-12}, {1, 0x1p-12}, 1.0},
        {2, 2, 2, 1, 1, 1.0, {0x1p-12}, {0x1p-12}, 1.0},
        {3, 2, 1, 0x1p-100, 0, kNaN, {0x1p-60}, {0x1p100}, 0.0},
        {3, 2, 1, 0x1p-100, 0, kNaN, {0x1p100}, {0x1p100}, 0x1p100},
        // Each product rounded to REAL(4) by itself (not fused with the addition, not wider).
        {2, 3, 1, 1, 1, -1.0, {1 + 0x1p-23}, {1 - 0x1p-24}, 0.0},
    });
  });
}

// Shapes with nothing to compute read and write nothing: the matrices are null.
TEST(CleanKernels, EmptyShapesTouchNothing) {
  const std::vector<shape> empty = {{0, 5, 2},  {5, 0, 2},  {0, 0, 1},  {2, 0, 5},
                                    {-1, 2, 2}, {3, 3, -1}, {5, 5, 0},  {0, 4, 5},
                                    {5, 0, 5},  {5, -3, 6}, {-2, 1, 9}, {0, 1, 5}};
  auto run = [&](auto zero) {
    using T = decltype(zero);
    const T alpha = 2, beta = 3;
    const i32 ld = 8;
    for (const auto& kern : all_kernels<T>())
      for (const auto& s : empty)
        kern.fn(&s[0], &s[1], &s[2], &alpha, nullptr, &ld, nullptr, &ld, &beta, nullptr, &ld);
  };
  run(0.0);
  run(0.0f);
}

// Reference BLAS, where its loops evaluate the kernel's expression. For data without zero
// products: with op(A) as stored it folds (ALPHA*op(B)(p,j))*A(i,p) into BETA*C (or into zero),
// which is the kernel's expression for ALPHA 1 and -1 in the depth leaves and, with BETA zero,
// in the dot products; with op(A) transposed it forms ALPHA*S + BETA*C with S summed from zero,
// which is the kernel's for every dot product, for the depth leaves of depth 2 and 3 with a
// general ALPHA or a zero BETA, and for depth 1 with ALPHA 1 or -1.
template <class T>
bool same_as_reference(bool trans_a, i32 k, T alpha, T beta) {
  const bool unit = alpha == T(1) || alpha == T(-1), bzero = beta == T(0);
  if (alpha == T(0)) return false;
  if (!trans_a) return unit && (k <= 3 || bzero);
  if (k > 3) return true;
  return unit ? k == 1 || bzero : k >= 2;
}

template <class T>
void check_reference() {
  if (kt::reference_blas() == nullptr) GTEST_SKIP() << "no reference BLAS for this width";
  auto* gemm = kt::reference<blas_test::gemm_fn<T>>(precision<T>::reference_gemm);
  ASSERT_NE(gemm, nullptr);
  int compared = 0;
  for (const auto& kern : all_kernels<T>())
    for (const auto& s : general_shapes()) {
      const i32 m = s[0], n = s[1], k = s[2];
      // Within the kernel's limits, and no column handed to the matrix-vector kernel.
      if (m < 1 || n < 1 || k < 1 || (k > 3 && m > 3 && n != 2 && n != 3)) continue;
      problem<T> pr(kern, m, n, k, 2);
      fill(pr.a, 7 * m + n);
      fill(pr.b, 11 * k + m);
      fill(pr.c, 13 * n + k);
      const std::vector<T> before = snapshot(pr.c);
      for (T alpha : kAlphas<T>)
        for (T beta : kBetas<T>) {
          if (!same_as_reference(kern.ta, k, alpha, beta)) continue;
          pr.alpha = alpha;
          pr.beta = beta;
          std::vector<T> want = before;
          const i32 lda = static_cast<i32>(pr.a.ld), ldb = static_cast<i32>(pr.b.ld),
                    ldc = static_cast<i32>(pr.c.ld);
          gemm(kern.ta ? "T" : "N", kern.tb ? "T" : "N", &m, &n, &k, &alpha, pr.a.data(), &lda,
               pr.b.data(), &ldb, &beta, want.data(), &ldc, 1, 1);
          std::copy(before.begin(), before.end(), pr.c.data());
          pr.call(pr.c.data());
          for (std::size_t e = 0; e < want.size(); ++e)
            ASSERT_TRUE(kt::same_bits(pr.c.data()[e], want[e]))
                << describe(pr, 2) << ": C element " << e << " is " << pr.c.data()[e]
                << ", reference BLAS " << want[e];
          ++compared;
        }
    }
  EXPECT_GT(compared, 0);
}

TEST(CleanKernels, MatchReferenceBlasDouble) {
  check_reference<double>();
}
TEST(CleanKernels, MatchReferenceBlasFloat) {
  check_reference<float>();
}

}  // namespace

}  // namespace clean_test_unit
