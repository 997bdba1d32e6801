// MATMUL and DOT_PRODUCT of same-kind REAL(4), REAL(8), COMPLEX(4) and COMPLEX(8) operands
// through the kernel layer: descriptors to BLAS arguments (direct, copied, gathered, reversed),
// the result descriptor, empty shapes, the unaligned road, and the 1191/1197 checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "common/death.hpp"
#include "common/fixture.hpp"
#include "common/kinds.hpp"
#include "kernels/blas_types.hpp"
#include "kernels/ktest.hpp"
#include "common/yla.hpp"

namespace kernel_backed_test_unit {

namespace {

using namespace blas_test;
using yla::sword_t;
using yla::word_t;

}  // namespace

extern "C" {
void __f_matmul_a22_r4r4(word_t*, const word_t*, const word_t*);
void __f_matmul_a22_r8r8(word_t*, const word_t*, const word_t*);
void __f_matmul_a22_c8c8(word_t*, const word_t*, const word_t*);
void __f_matmul_a22_c16c16(word_t*, const word_t*, const word_t*);
void __f_matmul_a21_r4r4(word_t*, const word_t*, const word_t*);
void __f_matmul_a21_r8r8(word_t*, const word_t*, const word_t*);
void __f_matmul_a21_c8c8(word_t*, const word_t*, const word_t*);
void __f_matmul_a21_c16c16(word_t*, const word_t*, const word_t*);
float __f_dotprod_s1_r4r4(const word_t*, const word_t*);
double __f_dotprod_s1_r8r8(const word_t*, const word_t*);
void __f_dotprod_s1_c8c8(c8*, const word_t*, const word_t*);
void __f_dotprod_s1_c16c16(c16*, const word_t*, const word_t*);
}

namespace {

template <class E>
struct member;
template <>
struct member<float> {
  static constexpr auto a22 = __f_matmul_a22_r4r4;
  static constexpr auto a21 = __f_matmul_a21_r4r4;
  static float dot(const word_t* a, const word_t* b) { return __f_dotprod_s1_r4r4(a, b); }
};
template <>
struct member<double> {
  static constexpr auto a22 = __f_matmul_a22_r8r8;
  static constexpr auto a21 = __f_matmul_a21_r8r8;
  static double dot(const word_t* a, const word_t* b) { return __f_dotprod_s1_r8r8(a, b); }
};
template <>
struct member<c8> {
  static constexpr auto a22 = __f_matmul_a22_c8c8;
  static constexpr auto a21 = __f_matmul_a21_c8c8;
  static c8 dot(const word_t* a, const word_t* b) {
    c8 r{9, 9};
    __f_dotprod_s1_c8c8(&r, a, b);
    return r;
  }
};
template <>
struct member<c16> {
  static constexpr auto a22 = __f_matmul_a22_c16c16;
  static constexpr auto a21 = __f_matmul_a21_c16c16;
  static c16 dot(const word_t* a, const word_t* b) {
    c16 r{9, 9};
    __f_dotprod_s1_c16c16(&r, a, b);
    return r;
  }
};

template <class E>
E mul_add(E acc, E x, E y) {  // exact on the small integers these tests use
  if constexpr (is_complex<E>)
    return E{acc.re + x.re * y.re - x.im * y.im, acc.im + x.re * y.im + x.im * y.re};
  else
    return acc + x * y;
}

// A matrix or vector with element (i, j) at byte offset i*s1 + j*s2 from its origin, placed
// against a guard page: its described bytes end right before the guard (or start right after
// it in the run guarded before), `misalign` bytes (0 or 4) further off, so that with 4 the data
// sit on 4-byte boundaries only; under AddressSanitizer the bytes between described elements are
// poisoned. A rank-1 operand has cols 0 and s2 0.
struct operand {
  std::shared_ptr<fixture::guarded> mem;
  word_t desc[8] = {};
  char* origin;
  sword_t s1, s2;
  operand(word_t rows, word_t cols, sword_t s1_, sword_t s2_, std::size_t es, sword_t misalign)
      : s1(s1_), s2(s2_) {
    const word_t c = cols == 0 && s2 == 0 ? 1 : cols;
    const bool empty = rows == 0 || c == 0;
    sword_t lo = 0, hi = 0;
    if (!empty) {
      const sword_t r = static_cast<sword_t>(rows - 1) * s1, q = static_cast<sword_t>(c - 1) * s2;
      (r < 0 ? lo : hi) += r;
      (q < 0 ? lo : hi) += q;
    }
    const std::size_t span = empty ? 0 : static_cast<std::size_t>(hi - lo) + es;
    const fixture::side side = fixture::guard_side();
    mem = std::make_shared<fixture::guarded>(span + static_cast<std::size_t>(misalign), side);
    origin = mem->data() + (side == fixture::side::before ? misalign : 0) - lo;
    mem->poison();
    for (word_t j = 0; !empty && j < c; ++j)
      for (word_t i = 0; i < rows; ++i) mem->unpoison(origin + i * s1 + j * s2, es);
    desc[0] = reinterpret_cast<word_t>(origin);
    desc[1] = rows;
    if (cols == 0 && s2 == 0) {  // rank 1
      desc[2] = static_cast<word_t>(s1);
    } else {
      desc[2] = cols;
      desc[3] = static_cast<word_t>(s1);
      desc[4] = static_cast<word_t>(s2);
    }
  }
  template <class E>
  void set(word_t i, word_t j, E v) {
    std::memcpy(origin + i * s1 + j * s2, &v, sizeof(E));
  }
  template <class E>
  E get(word_t i, word_t j) const {
    E v;
    std::memcpy(&v, origin + i * s1 + j * s2, sizeof(E));
    return v;
  }
};

// Layouts of a rows x cols operand of element size es: dense, every other row, columns
// reversed, dense on a 4-byte-only boundary.
enum layout { dense, gapped_rows, reversed_cols, off4 };

template <class E>
operand make_matrix(word_t rows, word_t cols, layout l) {
  const sword_t es = sizeof(E), r = static_cast<sword_t>(rows);
  switch (l) {
    case gapped_rows:
      return operand(rows, cols, 2 * es, 2 * es * r, es, 0);
    case reversed_cols:
      return operand(rows, cols, es, -es * r, es, 0);
    case off4:
      return operand(rows, cols, es, es * r, es, 4);
    default:
      return operand(rows, cols, es, es * r, es, 0);
  }
}

template <class E>
class KernelBacked : public ::testing::Test {};
TYPED_TEST_SUITE(KernelBacked, precisions);

TYPED_TEST(KernelBacked, MatrixByMatrixEveryLayout) {
  using E = TypeParam;
  const word_t m = 3, k = 2, n = 4;
  for (layout la : {dense, gapped_rows, reversed_cols, off4})
    for (layout lb : {dense, gapped_rows, reversed_cols, off4}) {
      operand a = make_matrix<E>(m, k, la);
      operand b = make_matrix<E>(k, n, lb);
      for (word_t i = 0; i < m; ++i)
        for (word_t l = 0; l < k; ++l) a.set(i, l, scalar<E>(1.0 + i + 2 * l, 1.0 - l));
      for (word_t l = 0; l < k; ++l)
        for (word_t j = 0; j < n; ++j) b.set(l, j, scalar<E>(2.0 - j + l, 0.5 * j));
      word_t r[8] = {};
      member<E>::a22(r, a.desc, b.desc);
      ASSERT_EQ(r[1], m);
      ASSERT_EQ(r[2], n);
      EXPECT_EQ(r[3], sizeof(E));
      EXPECT_EQ(r[4], m * sizeof(E));
      for (word_t i = 0; i < m; ++i)
        for (word_t j = 0; j < n; ++j) {
          E want = scalar<E>(0, 0);
          for (word_t l = 0; l < k; ++l) want = mul_add(want, a.get<E>(i, l), b.get<E>(l, j));
          E got;
          std::memcpy(&got, reinterpret_cast<char*>(r[0]) + (i + j * m) * sizeof(E), sizeof(E));
          EXPECT_TRUE(kt::same_bits(got, want)) << la << lb << " " << i << "," << j;
        }
      std::free(reinterpret_cast<void*>(r[0]));
    }
}

TYPED_TEST(KernelBacked, MatrixByMatrixEmptyShapes) {
  using E = TypeParam;
  const word_t shapes[][3] = {{0, 2, 3}, {3, 0, 2}, {3, 2, 0}};  // M, K, N
  for (const auto& s : shapes) {
    operand a = make_matrix<E>(s[0], s[1], dense);
    operand b = make_matrix<E>(s[1], s[2], dense);
    word_t r[8] = {};
    member<E>::a22(r, a.desc, b.desc);
    EXPECT_EQ(r[1], s[0]);
    EXPECT_EQ(r[2], s[2]);
    EXPECT_EQ(r[4], s[0] * sizeof(E));
    for (word_t e = 0; e < s[0] * s[2]; ++e) {  // K = 0: zeros
      E got;
      std::memcpy(&got, reinterpret_cast<char*>(r[0]) + e * sizeof(E), sizeof(E));
      EXPECT_TRUE(kt::same_bits(got, scalar<E>(0, 0)));
    }
    std::free(reinterpret_cast<void*>(r[0]));
  }
}

TYPED_TEST(KernelBacked, MatrixByVectorLayouts) {
  using E = TypeParam;
  const word_t m = 4, n = 3;
  const sword_t es = sizeof(E);
  struct vec_layout {
    sword_t stride;
    sword_t misalign;
  } vls[] = {{es, 0}, {-es, 0}, {3 * es, 0}, {es, 4}, {es + 4, 0}};
  for (layout la : {dense, gapped_rows, reversed_cols, off4})
    for (const auto& vl : vls) {
      operand a = make_matrix<E>(m, n, la);
      operand x(n, 0, vl.stride, 0, sizeof(E), vl.misalign);
      for (word_t i = 0; i < m; ++i)
        for (word_t l = 0; l < n; ++l) a.set(i, l, scalar<E>(1.0 + i - l, 2.0 * l));
      for (word_t l = 0; l < n; ++l) x.set(l, 0, scalar<E>(3.0 - l, 1.0));
      word_t r[5] = {};
      member<E>::a21(r, a.desc, x.desc);
      ASSERT_EQ(r[1], m);
      EXPECT_EQ(r[2], sizeof(E));
      for (word_t i = 0; i < m; ++i) {
        E want = scalar<E>(0, 0);
        for (word_t l = 0; l < n; ++l) want = mul_add(want, a.get<E>(i, l), x.get<E>(l, 0));
        E got;
        std::memcpy(&got, reinterpret_cast<char*>(r[0]) + i * sizeof(E), sizeof(E));
        EXPECT_TRUE(kt::same_bits(got, want)) << la << " stride " << vl.stride << " row " << i;
      }
      std::free(reinterpret_cast<void*>(r[0]));
    }
}

// No inner dimension, or an empty vector: M zeros (the vector is not read).
TYPED_TEST(KernelBacked, MatrixByVectorEmpty) {
  using E = TypeParam;
  const word_t shapes[][2] = {{3, 0}, {0, 3}};  // N, vector extent
  for (const auto& s : shapes) {
    operand a = make_matrix<E>(3, s[0], dense);
    operand x(s[1], 0, sizeof(E), 0, sizeof(E), 0);
    word_t r[5] = {};
    member<E>::a21(r, a.desc, x.desc);
    ASSERT_EQ(r[1], 3u);
    for (word_t i = 0; i < 3; ++i) {
      E got;
      std::memcpy(&got, reinterpret_cast<char*>(r[0]) + i * sizeof(E), sizeof(E));
      EXPECT_TRUE(kt::same_bits(got, scalar<E>(0, 0)));
    }
    std::free(reinterpret_cast<void*>(r[0]));
  }
}

// DOT_PRODUCT of every kind over dense, reversed and strided vectors and vectors on 4-byte-only
// boundaries, each against a guard page (the first vector conjugated for complex kinds).
TYPED_TEST(KernelBacked, DotProductLayouts) {
  using E = TypeParam;
  const word_t n = 5;
  const sword_t es = sizeof(E);
  struct vec_layout {
    sword_t stride, misalign;
  } vls[] = {{es, 0}, {-es, 0}, {3 * es, 0}, {es, 4}, {es + 4, 0}, {-2 * es, 4}};
  for (const auto& la : vls)
    for (const auto& lb : vls) {
      operand a(n, 0, la.stride, 0, sizeof(E), la.misalign);
      operand b(n, 0, lb.stride, 0, sizeof(E), lb.misalign);
      E want = scalar<E>(0, 0);
      for (word_t i = 0; i < n; ++i) {
        const E x = scalar<E>(1.0 + i, 2.0 - i), y = scalar<E>(3.0 - 2.0 * i, 1.0 + i);
        a.set(i, 0, x);
        b.set(i, 0, y);
        E xc = x;
        if constexpr (is_complex<E>) xc.im = -xc.im;
        want = mul_add(want, xc, y);
      }
      EXPECT_TRUE(kt::same_bits(member<E>::dot(a.desc, b.desc), want))
          << "strides " << la.stride << ", " << lb.stride << " off " << la.misalign << ", "
          << lb.misalign;
    }
}

TYPED_TEST(KernelBacked, ChecksBeforeAllocating) {
  using E = TypeParam;
  operand a = make_matrix<E>(3, 4, dense);
  operand short_b = make_matrix<E>(3, 2, dense);  // extent 1 below K = 4
  operand short_x(2, 0, sizeof(E), 0, sizeof(E), 0);
  word_t r[8] = {};
  EXPECT_FATAL(member<E>::a22(r, a.desc, short_b.desc), 1197);
  EXPECT_FATAL(member<E>::a21(r, a.desc, short_x.desc), 1197);
  word_t null_base[8] = {0, 3, 4, sizeof(E), 3 * sizeof(E)};
  EXPECT_FATAL(member<E>::a22(r, null_base, a.desc), 1191);
  EXPECT_FATAL(member<E>::a21(r, a.desc, null_base), 1191);
}

TEST(KernelBackedDot, WorkedValuesAndLayouts) {
  // REAL(4): summed in double, rounded once.
  const float fa[3] = {1e8f, 1.0f, -1e8f}, fb[3] = {1, 1, 1};
  word_t va[3] = {reinterpret_cast<word_t>(fa), 3, 4}, vb[3] = {reinterpret_cast<word_t>(fb), 3, 4};
  EXPECT_EQ(__f_dotprod_s1_r4r4(va, vb), 1.0f);
  // COMPLEX: the first vector conjugated.
  const c8 ca[1] = {{0, 1}};
  word_t vc[3] = {reinterpret_cast<word_t>(ca), 1, 8};
  c8 rc{9, 9};
  __f_dotprod_s1_c8c8(&rc, vc, vc);
  EXPECT_EQ(rc.re, 1.0f);
  EXPECT_EQ(rc.im, 0.0f);
  // REAL(8): reversed sections pair element i with element i; a longer second vector is used
  // for its first n elements; 4-byte-aligned data.
  alignas(8) char raw[8 * 16 + 4];
  double x[4] = {1, 2, 3, 4}, y[6] = {10, 20, 30, 40, 50, 60};
  std::memcpy(raw + 4, x, sizeof x);
  struct dot_case {
    word_t a[3], b[3];
    double want;
  } cases[] = {
      {{reinterpret_cast<word_t>(x + 3), 4, static_cast<word_t>(-8)},
       {reinterpret_cast<word_t>(y), 4, 8},
       4 * 10 + 3 * 20 + 2 * 30 + 1 * 40},
      {{reinterpret_cast<word_t>(x + 3), 4, static_cast<word_t>(-8)},
       {reinterpret_cast<word_t>(y + 3), 4, static_cast<word_t>(-8)},
       1 * 10 + 2 * 20 + 3 * 30 + 4 * 40},
      {{reinterpret_cast<word_t>(x), 2, 16}, {reinterpret_cast<word_t>(y), 6, 8}, 1 * 10 + 3 * 20},
      {{reinterpret_cast<word_t>(raw + 4), 4, 8}, {reinterpret_cast<word_t>(y), 4, 8}, 300},
      {{reinterpret_cast<word_t>(x), 4, 8}, {reinterpret_cast<word_t>(y), 0, 8}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(__f_dotprod_s1_r8r8(c.a, c.b), c.want);
  word_t shorter[3] = {reinterpret_cast<word_t>(y), 3, 8};
  word_t full[3] = {reinterpret_cast<word_t>(x), 4, 8};
  EXPECT_FATAL(__f_dotprod_s1_r8r8(full, shorter), 1197);
  word_t null_base[3] = {0, 4, 8};
  EXPECT_FATAL(__f_dotprod_s1_r8r8(null_base, full), 1191);
}

// REAL(8) data that is not 8-byte aligned takes the reference-order road, which skips a zero
// element of B: an infinity in the matching column of A stays out of the result there, while the
// aligned road's small-dimension kernel lets it through.
TEST(KernelBackedUnaligned, ReferenceRoadSkipsZeros) {
  const double inf = std::numeric_limits<double>::infinity();
  for (layout la : {dense, off4}) {
    const word_t m = 2, k = 5, n = 5;
    operand a = make_matrix<double>(m, k, la);
    operand b = make_matrix<double>(k, n, dense);
    for (word_t i = 0; i < m; ++i)
      for (word_t l = 0; l < k; ++l) a.set(i, l, l == 1 ? inf : 1.0);
    for (word_t l = 0; l < k; ++l)
      for (word_t j = 0; j < n; ++j) b.set(l, j, l == 1 && j == 0 ? 0.0 : 1.0);
    word_t r[8] = {};
    __f_matmul_a22_r8r8(r, a.desc, b.desc);
    double c00;
    std::memcpy(&c00, reinterpret_cast<void*>(r[0]), 8);
    EXPECT_EQ(std::isfinite(c00), la == off4);
    std::free(reinterpret_cast<void*>(r[0]));
  }
}

}  // namespace

}  // namespace kernel_backed_test_unit
