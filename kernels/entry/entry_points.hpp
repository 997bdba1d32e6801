// The template core of the BLAS-style GEMM and GEMV entry points.
//
// The BLAS-style GEMM and GEMV entry points: the reference argument checks and quick returns,
// a bad argument reported by zeroing the output, and every product handed to the kernels of
// the precision (the small-dimension kernel or the blocked driver for GEMM, the matrix-vector
// kernel for GEMV), one call per piece of the thread plan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/kinds.hpp"
#include "kernels/small/small_gemm.hpp"
#include "kernels/entry/thread_plan.hpp"
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/blocked/direct_gemm.hpp"
#include "kernels/blocked/simd_tables.hpp"
#include "kernels/level12/level12.hpp"

YLA_INTERNAL std::int32_t __f___qv_using_threads_();

namespace yla::blas {

// What differs between the four precisions: the element, its zero and one tests (IEEE, part by
// part for complex values, in the element's own precision) and the kernels called.
template <class T>
struct precision;

template <class R>
struct real_precision {
  static constexpr bool is_complex = false;
  static bool is_zero(R v) { return v == R(0); }
  static bool is_one(R v) { return v == R(1); }
  static R zero() { return R(0); }
  static R one() { return R(1); }
};

template <class R>
struct complex_precision {
  using T = complex_of<R>;
  static constexpr bool is_complex = true;
  static bool is_zero(T v) { return v.re == R(0) && v.im == R(0); }
  static bool is_one(T v) { return v.re == R(1) && v.im == R(0); }
  static T zero() { return {R(0), R(0)}; }
  static T one() { return {R(1), R(0)}; }
};

#define YLA_BLAS_PRECISION(T, base, p)                        \
  template <>                                                 \
  struct precision<T> : base {                                \
    static constexpr auto scal = __f___qv_##p##scal_;         \
    static constexpr auto small = __f___qv_pp_##p##gemm_asp_; \
    static constexpr auto blocked = __f___qv_pp_##p##gemm_;   \
    static constexpr auto gemv = __f___qv_pp_##p##gemv_;      \
  };
YLA_BLAS_PRECISION(float, real_precision<float>, s)
YLA_BLAS_PRECISION(double, real_precision<double>, d)
YLA_BLAS_PRECISION(c8, complex_precision<float>, c)
YLA_BLAS_PRECISION(c16, complex_precision<double>, z)
#undef YLA_BLAS_PRECISION

// The first character of a trans_letter with bit 0x20 set: 'n', 't' or 'c', or 0 for any other.
inline char letter(const char* trans) {
  const char l = static_cast<char>(*trans | 0x20);
  return l == 'n' || l == 't' || l == 'c' ? l : 0;
}

inline std::int32_t at_least_one(std::int32_t v) {
  return v > 1 ? v : 1;
}

// The product in the pieces of the thread plan, each from the small-dimension kernel or the
// blocked driver; with one thread, the whole product at once, without a plan. Kept out of line:
// the plan is a large frame that the unstaged path does not need.
template <class T>
[[gnu::noinline]] void gemm_pieces(const char* transa, const char* transb, const std::int32_t* m_,
                                   const std::int32_t* n_, const std::int32_t* k_, const T* alpha,
                                   const T* a, const std::int32_t* lda_, const T* b,
                                   const std::int32_t* ldb_, const T* beta, T* c,
                                   const std::int32_t* ldc_) {
  using P = precision<T>;
  const char la = letter(transa), lb = letter(transb);
  const std::int32_t m = *m_, n = *n_, k = *k_, lda = *lda_, ldb = *ldb_;
  const std::int64_t ld_c = *ldc_;
  const auto kernel = gemm_blocked(m, n, k) ? P::blocked : P::small;
  const std::int32_t nt = __f___qv_using_threads_();
  gemm_plan plan;
  if (nt > 1) plan_gemm(m, n, k, nt, &plan);
  if (nt < 2 || plan.count == 1) {
    kernel(transa, transb, m_, n_, k_, alpha, a, lda_, b, ldb_, beta, c, ldc_, 1, 1);
    return;
  }
  for (int s = 0; s < plan.count; ++s) {
    const piece& pc = plan.pieces[s];
    const T* pa = a + (la == 'n' ? pc.row0 : std::int64_t{pc.row0} * lda);
    const T* pb = b + (lb == 'n' ? std::int64_t{pc.col0} * ldb : pc.col0);
    T* pcc = c + pc.row0 + std::int64_t{pc.col0} * ld_c;
    kernel(transa, transb, &pc.rows, &pc.cols, k_, alpha, pa, lda_, pb, ldb_, beta, pcc, ldc_, 1,
           1);
  }
}

// The unstaged path (direct_gemm.hpp) for REAL(8) and REAL(4): products whose rows and columns
// the blocked driver covers with its register-block kernels alone (m and n multiples of 4), on a
// processor with the SIMD kernels, where reading the operands in place beats packing them. Every
// REAL(8) depth not a multiple of 4 takes it, but that of a large product whose depth fringe the
// driver takes in its first depth block (B transposed, or alpha one or minus one): of the other
// large products it takes the fringe, and hands the rest to the driver, which would stage the
// fringe in a pass of its own. REAL(4) sums are rounded to single precision where the driver's
// depth blocks end (at least 192 deep in every case and tier: a product no deeper is one block).
// False where the blocked driver is to run; both give the same bits. Inline here, so that a small
// product passes one frame on its way to the tiles.
template <class T>
[[gnu::always_inline]] inline bool direct_real(char la, char lb, std::int32_t m, std::int32_t n,
                                               std::int32_t k, T alpha, const T* a,
                                               std::int32_t lda, const T* b, std::int32_t ldb,
                                               T beta, T* c, std::int32_t ldc) {
  constexpr bool single = sizeof(T) == 4;
  if (m < 4 || n < 4 || k < 4 || ((m | n) & 3) != 0) return false;
  const bool ta = la != 'n', tb = lb != 'n';
  if ((k & 3) != 0 && single) return false;
  const gemm::variant_table* vt = gemm::current_variants();
  if (vt == nullptr) return false;
#if defined(__x86_64__)
  const bool wide = vt == &gemm::avx512_variants;
#else
  const bool wide = false;
#endif
  if (((k & 3) == 0 || gemm::folds_depth_fringe(tb, alpha)) &&
      !gemm::direct::worth_it(m, n, k, gemm::direct::real_thin<T>(tb, wide)))
    return false;
#if defined(__x86_64__)
  // Four rows fill an AVX2 vector, where they take half an AVX-512 one under a mask: the AVX2
  // tiles are the faster there (every level gives the same bits). A product computed swapped
  // takes its vectors along the columns. REAL(8) AVX-512 tiles of four rows hold two columns to
  // a vector and are the faster over 16 columns or more (32 with op(A) transposed, which they
  // read from a copy); with B as stored, the AVX-512 path computes four rows swapped from B's
  // columns turned in registers (real_four, with alpha one or a depth that is a multiple of 4),
  // the faster at every width but four with A as stored.
  const bool swap = gemm::direct::swapped<T>(ta, tb, m, n);
  const bool turned = gemm::direct::four_turned(m, n, ta, tb, k, alpha);
  if ((swap ? n : m) == 4 && (single || swap || (!turned && n < (ta ? 32 : 16))) && wide)
    vt = &gemm::avx2_variants;
#endif
  if constexpr (single)
    vt->ds(m, n, k, a, lda, ta, b, ldb, tb, alpha, beta, c, ldc,
           k <= 192
               ? k
               : gemm::clip(gemm::real_blocks(true, 2 * ta + tb, __f___qv_zhr_get_chip_cache_()), m,
                            n, k, 4)
                     .kb);
  else
    vt->dd(m, n, k, a, lda, ta, b, ldb, tb, alpha, beta, c, ldc, gemm::direct::kDepth);
  return true;
}

// C := alpha op(A) op(B) + beta C.
template <class T>
[[gnu::always_inline]] inline void gemm(const char* transa, const char* transb,
                                        const std::int32_t* m_, const std::int32_t* n_,
                                        const std::int32_t* k_, const T* alpha, const T* a,
                                        const std::int32_t* lda_, const T* b,
                                        const std::int32_t* ldb_, const T* beta, T* c,
                                        const std::int32_t* ldc_) {
  using P = precision<T>;
  const char la = letter(transa), lb = letter(transb);
  const std::int32_t m = *m_, n = *n_, k = *k_, lda = *lda_, ldb = *ldb_, ldc = *ldc_;
  const std::int64_t ld_c = ldc;
  const bool bad = la == 0 || lb == 0 || m < 0 || n < 0 || k < 0 ||
                   lda < at_least_one(la == 'n' ? m : k) || ldb < at_least_one(lb == 'n' ? k : n) ||
                   ldc < at_least_one(m);
  if (bad) {
    // C(1:m, 1:n) along ldc as passed; with a negative ldc that would reach before C(1, 1),
    // so only the first column is zeroed.
    if (m < 1 || n < 1) return;
    const std::int32_t cols = ldc < 0 ? 1 : n;
    for (std::int32_t j = 0; j < cols; ++j)
      for (std::int32_t i = 0; i < m; ++i) c[i + j * ld_c] = P::zero();
    return;
  }
  if (m == 0 || n == 0) return;
  if (P::is_zero(*alpha) || k == 0) {
    if (P::is_zero(*beta)) {
      for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = 0; i < m; ++i) c[i + j * ld_c] = P::zero();
    } else if (!P::is_one(*beta)) {
      static constexpr std::int32_t kOne = 1;
      for (std::int32_t j = 0; j < n; ++j) P::scal(m_, beta, c + j * ld_c, &kOne);
    }
    return;
  }
  if constexpr (!P::is_complex) {
    if (direct_real(la, lb, m, n, k, *alpha, a, lda, b, ldb, *beta, c, ldc)) return;
  } else if constexpr (sizeof(T) == 16) {
    if (gemm::direct_zgemm(la, lb, m, n, k, *alpha, a, lda, b, ldb, *beta, c, ldc)) return;
  } else {
    if (gemm::direct_cgemm(la, lb, m, n, k, *alpha, a, lda, b, ldb, *beta, c, ldc)) return;
  }
  gemm_pieces(transa, transb, m_, n_, k_, alpha, a, lda_, b, ldb_, beta, c, ldc_);
}

// y := alpha op(A) x + beta y.
template <class T>
void gemv(const char* trans, const std::int32_t* m_, const std::int32_t* n_, const T* alpha,
          const T* a, const std::int32_t* lda_, const T* x, const std::int32_t* incx, const T* beta,
          T* y, const std::int32_t* incy_) {
  using P = precision<T>;
  const char l = letter(trans);
  const std::int32_t m = *m_, n = *n_, lda = *lda_, incy = *incy_;
  const std::int32_t len = l == 'n' ? m : n;  // a rejected letter counts as transposed
  auto zero_y = [&] {  // len elements along incy, by the reference increment rule
    std::int64_t iy = incy < 0 ? std::int64_t{1 - len} * incy : 0;
    for (std::int32_t i = 0; i < len; ++i, iy += incy) y[iy] = P::zero();
  };
  if (l == 0 || m < 0 || n < 0 || lda < at_least_one(m) || *incx == 0 || incy == 0) {
    // Zeroed along incy, not contiguously: contiguous stores could reach memory that is not
    // part of y. Nothing is written without an increment or an element.
    if (incy != 0 && len >= 1) zero_y();
    return;
  }
  if (m == 0 || n == 0 || (P::is_zero(*alpha) && P::is_one(*beta))) return;
  T beta_used = *beta;
  if constexpr (!P::is_complex) {
    if (P::is_zero(*beta)) {
      zero_y();
      if (P::is_zero(*alpha)) return;
      beta_used = P::one();
    }
  }
  std::int32_t first[kMaxPieces], size[kMaxPieces];
  const std::int32_t d = l == 'n' ? m : n;
  const int count = plan_gemv(d, __f___qv_using_threads_(), P::is_complex, first, size);
  if (count == 1) {
    P::gemv(trans, m_, n_, alpha, a, lda_, x, incx, &beta_used, y, incy_, 1);
    return;
  }
  for (int s = 0; s < count; ++s) {
    const T* pa = a + (l == 'n' ? first[s] : std::int64_t{first[s]} * lda);
    T* py = y + (incy > 0 ? std::int64_t{first[s]} * incy
                          : std::int64_t{d - first[s] - size[s]} * -incy);
    P::gemv(trans, l == 'n' ? &size[s] : m_, l == 'n' ? n_ : &size[s], alpha, pa, lda_, x, incx,
            &beta_used, py, incy_, 1);
  }
}

}  // namespace yla::blas

// The exported Fortran-linkage entries of one precision; hidden lengths are never read.
#define YLA_GEMM_ENTRY(name, T)                                                                  \
  YLA_EXPORT void name(const char* transa, const char* transb, const std::int32_t* m,            \
                       const std::int32_t* n, const std::int32_t* k, const T* alpha, const T* a, \
                       const std::int32_t* lda, const T* b, const std::int32_t* ldb,             \
                       const T* beta, T* c, const std::int32_t* ldc, std::size_t, std::size_t) { \
    yla::blas::gemm<T>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);            \
  }
#define YLA_GEMV_ENTRY(name, T)                                                                 \
  YLA_EXPORT void name(const char* trans, const std::int32_t* m, const std::int32_t* n,         \
                       const T* alpha, const T* a, const std::int32_t* lda, const T* x,         \
                       const std::int32_t* incx, const T* beta, T* y, const std::int32_t* incy, \
                       std::size_t) {                                                           \
    yla::blas::gemv<T>(trans, m, n, alpha, a, lda, x, incx, beta, y, incy);                     \
  }
