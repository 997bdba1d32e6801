// The template core of the BLAS-style GEMM and GEMV entry points.
//
// The BLAS-style GEMM and GEMV entry points: the reference argument checks and quick returns,
// a bad argument reported by zeroing the output, and every product handed to the kernels of
// the precision (for GEMM, at the instruction-set level asked once per call: the unstaged path,
// or the small-dimension kernel or the blocked driver one call per piece of the thread plan; for
// GEMV the matrix-vector kernel, one call per strip). The road is traced in kernels/README.md.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/kinds.hpp"
#include "kernels/precision.hpp"
#include "kernels/small/small_gemm.hpp"
#include "kernels/entry/thread_plan.hpp"
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/blocked/direct_choice.hpp"
#include "kernels/level12/level12.hpp"

YLA_INTERNAL std::int32_t __f___qv_using_threads_();

namespace yla::entry {

// The first character of a trans_letter with bit 0x20 set: 'n', 't' or 'c', or 0 for any other.
inline char letter(const char* trans) {
  const char l = static_cast<char>(*trans | 0x20);
  return l == 'n' || l == 't' || l == 'c' ? l : 0;
}

inline std::int32_t at_least_one(std::int32_t v) {
  return v > 1 ? v : 1;
}

// The product in the pieces of the thread plan, each from the small-dimension kernel or the
// blocked driver at the call's level; with one thread, the whole product at once, without a plan.
// Kept out of line: the plan is a large frame that the unstaged path does not need.
template <class T>
[[gnu::noinline]] void gemm_pieces(isa::level level, const char* transa, const char* transb,
                                   const std::int32_t* m_, const std::int32_t* n_,
                                   const std::int32_t* k_, const T* alpha, const T* a,
                                   const std::int32_t* lda_, const T* b, const std::int32_t* ldb_,
                                   const T* beta, T* c, const std::int32_t* ldc_) {
  const char la = letter(transa), lb = letter(transb);
  const std::int32_t m = *m_, n = *n_, k = *k_, lda = *lda_, ldb = *ldb_;
  const std::int64_t ld_c = *ldc_;
  const bool to_driver = gemm_blocked(m, n, k);
  auto kernel = [&](const std::int32_t* rows, const std::int32_t* cols, const T* pa, const T* pb,
                    T* pc) {
    if (to_driver)
      blocked::run_driver(level, transa, transb, rows, cols, k_, alpha, pa, lda_, pb, ldb_, beta,
                          pc, ldc_);
    else
      small::run(level, transa, transb, rows, cols, k_, alpha, pa, lda_, pb, ldb_, beta, pc, ldc_);
  };
  const std::int32_t nt = __f___qv_using_threads_();
  gemm_plan plan;
  if (nt > 1) plan_gemm(m, n, k, nt, &plan);
  if (nt < 2 || plan.count == 1) {
    kernel(m_, n_, a, b, c);
    return;
  }
  for (int s = 0; s < plan.count; ++s) {
    const piece& pc = plan.pieces[s];
    const T* pa = a + (la == 'n' ? pc.row0 : std::int64_t{pc.row0} * lda);
    const T* pb = b + (lb == 'n' ? std::int64_t{pc.col0} * ldb : pc.col0);
    kernel(&pc.rows, &pc.cols, pa, pb, c + pc.row0 + std::int64_t{pc.col0} * ld_c);
  }
}

// C := alpha op(A) op(B) + beta C.
template <class T>
[[gnu::always_inline]] inline void gemm(const char* transa, const char* transb,
                                        const std::int32_t* m_, const std::int32_t* n_,
                                        const std::int32_t* k_, const T* alpha, const T* a,
                                        const std::int32_t* lda_, const T* b,
                                        const std::int32_t* ldb_, const T* beta, T* c,
                                        const std::int32_t* ldc_) {
  using P = kernels::precision<T>;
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
  // The level, asked once: the unstaged path, the blocked driver, its block walk and its
  // register-block kernels, and the small-dimension kernel all run at it.
  const isa::level level = isa::current();
  if (blocked::direct::take(level, la, lb, m, n, k, *alpha, a, lda, b, ldb, *beta, c, ldc)) return;
  gemm_pieces(level, transa, transb, m_, n_, k_, alpha, a, lda_, b, ldb_, beta, c, ldc_);
}

// y := alpha op(A) x + beta y.
template <class T>
void gemv(const char* trans, const std::int32_t* m_, const std::int32_t* n_, const T* alpha,
          const T* a, const std::int32_t* lda_, const T* x, const std::int32_t* incx, const T* beta,
          T* y, const std::int32_t* incy_) {
  using P = kernels::precision<T>;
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

}  // namespace yla::entry

// The exported Fortran-linkage entries of one precision; hidden lengths are never read.
#define YLA_GEMM_ENTRY(name, T)                                                                  \
  YLA_EXPORT void name(const char* transa, const char* transb, const std::int32_t* m,            \
                       const std::int32_t* n, const std::int32_t* k, const T* alpha, const T* a, \
                       const std::int32_t* lda, const T* b, const std::int32_t* ldb,             \
                       const T* beta, T* c, const std::int32_t* ldc, std::size_t, std::size_t) { \
    yla::entry::gemm<T>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);           \
  }
#define YLA_GEMV_ENTRY(name, T)                                                                 \
  YLA_EXPORT void name(const char* trans, const std::int32_t* m, const std::int32_t* n,         \
                       const T* alpha, const T* a, const std::int32_t* lda, const T* x,         \
                       const std::int32_t* incx, const T* beta, T* y, const std::int32_t* incy, \
                       std::size_t) {                                                           \
    yla::entry::gemv<T>(trans, m, n, alpha, a, lda, x, incx, beta, y, incy);                    \
  }
