// Declarations of the level-1/2 kernels.
//
// The level-1/2 kernels of libyla2_isa: dot products, scaling, complex
// updates, matrix-vector products and rank-1 updates in REAL(4), REAL(8), COMPLEX(4) and
// COMPLEX(8). Every routine is internal to the library and follows the BLAS calling convention:
// every argument by address, a character argument followed by its length by value (never read).
//
// None of the kernels tests its arguments or reports anything; each fixes the order and the
// rounding of its sums, and callers may rely on those exact results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/kinds.hpp"
#include "common/yla.hpp"
#include "kernels/chip/chip_parameters.hpp"

namespace yla::level12 {

// The operands of a rank-1 update in element type E (real or complex), read once on entry: the
// walks of x and y (element 1 of each, increments in elements), A (M by N, leading dimension
// LDA), alpha, and beta: one, unless the depth-1 GEMM's sweep sets it.
template <class E>
struct ger_operands {
  const E* x;
  std::ptrdiff_t incx;
  const E* y;
  std::ptrdiff_t incy;
  E* a;
  std::ptrdiff_t lda;
  std::ptrdiff_t m, n;
  E alpha, beta;
  // False, with nothing read beyond M and N, when either is not positive.
  bool set(const std::int32_t* m_, const std::int32_t* n_, const E* alpha_, const E* x_,
           const std::int32_t* incx_, const E* y_, const std::int32_t* incy_, E* a_,
           const std::int32_t* lda_) {
    if (*m_ <= 0 || *n_ <= 0) return false;
    alpha = *alpha_;
    if constexpr (std::is_arithmetic_v<E>) {
      beta = E(1);
    } else {
      beta = {1, 0};
    }
    m = *m_;
    n = *n_;
    incx = *incx_;
    incy = *incy_;
    x = x_ + walk_origin(m, incx);
    y = y_ + walk_origin(n, incy);
    a = a_;
    lda = *lda_;
    return true;
  }
};

}  // namespace yla::level12

// ---- Real dot products: x . y -----------------------------------------------------------------
YLA_INTERNAL float __f___qv_sdot_(const std::int32_t* n, const float* x, const std::int32_t* incx,
                                  const float* y, const std::int32_t* incy);
YLA_INTERNAL double __f___qv_ddot_(const std::int32_t* n, const double* x, const std::int32_t* incx,
                                   const double* y, const std::int32_t* incy);

// ---- Complex dot products: *result = sum conj(x).y (c) or x.y (u) ---------------------------
YLA_INTERNAL void __f___qv_cdotc_(yla::c8* result, const std::int32_t* n, const yla::c8* x,
                                  const std::int32_t* incx, const yla::c8* y,
                                  const std::int32_t* incy);
YLA_INTERNAL void __f___qv_cdotu_(yla::c8* result, const std::int32_t* n, const yla::c8* x,
                                  const std::int32_t* incx, const yla::c8* y,
                                  const std::int32_t* incy);
YLA_INTERNAL void __f___qv_zdotc_(yla::c16* result, const std::int32_t* n, const yla::c16* x,
                                  const std::int32_t* incx, const yla::c16* y,
                                  const std::int32_t* incy);
YLA_INTERNAL void __f___qv_zdotu_(yla::c16* result, const std::int32_t* n, const yla::c16* x,
                                  const std::int32_t* incx, const yla::c16* y,
                                  const std::int32_t* incy);

// ---- Scaling in place: x := alpha.x -----------------------------------------------------------
YLA_INTERNAL void __f___qv_sscal_(const std::int32_t* n, const float* sa, float* x,
                                  const std::int32_t* incx);
YLA_INTERNAL void __f___qv_dscal_(const std::int32_t* n, const double* da, double* x,
                                  const std::int32_t* incx);
YLA_INTERNAL void __f___qv_cscal_(const std::int32_t* n, const yla::c8* ca, yla::c8* x,
                                  const std::int32_t* incx);
YLA_INTERNAL void __f___qv_zscal_(const std::int32_t* n, const yla::c16* za, yla::c16* x,
                                  const std::int32_t* incx);

// ---- Complex updates: y := a.x + y ------------------------------------------------------------
YLA_INTERNAL void __f___qv_caxpy_(const std::int32_t* n, const yla::c8* a, const yla::c8* x,
                                  const std::int32_t* incx, yla::c8* y, const std::int32_t* incy);
YLA_INTERNAL void __f___qv_zaxpy_(const std::int32_t* n, const yla::c16* a, const yla::c16* x,
                                  const std::int32_t* incx, yla::c16* y, const std::int32_t* incy);

// ---- Matrix-vector products: y := alpha.op(A).x + beta.y ------------------------------------
// op(A) = A for a first letter of trans "N" or "n"; the transpose for "T"/"t" (and, for real
// data, every other letter); the conjugate transpose for any other letter on complex data.
YLA_INTERNAL void __f___qv_pp_dgemv_(const char* trans, const std::int32_t* m,
                                     const std::int32_t* n, const double* alpha, const double* a,
                                     const std::int32_t* lda, const double* x,
                                     const std::int32_t* incx, const double* beta, double* y,
                                     const std::int32_t* incy, std::size_t trans_len);
YLA_INTERNAL void __f___qv_pp_sgemv_(const char* trans, const std::int32_t* m,
                                     const std::int32_t* n, const float* alpha, const float* a,
                                     const std::int32_t* lda, const float* x,
                                     const std::int32_t* incx, const float* beta, float* y,
                                     const std::int32_t* incy, std::size_t trans_len);
// For an A whose every column starts on a multiple of 8 bytes: y := y + alpha.op(A).x (beta is
// not read).
YLA_INTERNAL void __f___qv_pp_sgemvx_(const char* trans, const std::int32_t* m,
                                      const std::int32_t* n, const float* alpha, const float* a,
                                      const std::int32_t* lda, const float* x,
                                      const std::int32_t* incx, const float* beta, float* y,
                                      const std::int32_t* incy, std::size_t trans_len);
YLA_INTERNAL void __f___qv_pp_cgemv_(const char* trans, const std::int32_t* m,
                                     const std::int32_t* n, const yla::c8* alpha, const yla::c8* a,
                                     const std::int32_t* lda, const yla::c8* x,
                                     const std::int32_t* incx, const yla::c8* beta, yla::c8* y,
                                     const std::int32_t* incy, std::size_t trans_len);
YLA_INTERNAL void __f___qv_pp_zgemv_(const char* trans, const std::int32_t* m,
                                     const std::int32_t* n, const yla::c16* alpha,
                                     const yla::c16* a, const std::int32_t* lda, const yla::c16* x,
                                     const std::int32_t* incx, const yla::c16* beta, yla::c16* y,
                                     const std::int32_t* incy, std::size_t trans_len);

// ---- Rank-1 updates: A := alpha.x.y' + A (conj(y) in the ...gerc routines) -------------------
YLA_INTERNAL void __f___qv_pp_dger_(const std::int32_t* m, const std::int32_t* n,
                                    const double* alpha, const double* x, const std::int32_t* incx,
                                    const double* y, const std::int32_t* incy, double* a,
                                    const std::int32_t* lda);
// The depth-1 GEMM in one sweep: A := alpha.x.y' + beta-step(A), the beta step of the
// small-dimension GEMM kernel (beta 0: +0 without reading A; 1: A as it is; otherwise A.beta)
// fused with the update of __f___qv_pp_dger_ (..zgeru_, ..zgerc_ for COMPLEX(8)).
YLA_INTERNAL void __f___qv_pp_dger_beta_(const std::int32_t* m, const std::int32_t* n,
                                         const double* alpha, const double* x,
                                         const std::int32_t* incx, const double* y,
                                         const std::int32_t* incy, const double* beta, double* a,
                                         const std::int32_t* lda);
YLA_INTERNAL void __f___qv_pp_zgeru_beta_(const std::int32_t* m, const std::int32_t* n,
                                          const yla::c16* alpha, const yla::c16* x,
                                          const std::int32_t* incx, const yla::c16* y,
                                          const std::int32_t* incy, const yla::c16* beta,
                                          yla::c16* a, const std::int32_t* lda);
YLA_INTERNAL void __f___qv_pp_zgerc_beta_(const std::int32_t* m, const std::int32_t* n,
                                          const yla::c16* alpha, const yla::c16* x,
                                          const std::int32_t* incx, const yla::c16* y,
                                          const std::int32_t* incy, const yla::c16* beta,
                                          yla::c16* a, const std::int32_t* lda);
YLA_INTERNAL void __f___qv_pp_sger_(const std::int32_t* m, const std::int32_t* n,
                                    const float* alpha, const float* x, const std::int32_t* incx,
                                    const float* y, const std::int32_t* incy, float* a,
                                    const std::int32_t* lda);
// For an A whose every column starts on a multiple of 8 bytes.
YLA_INTERNAL void __f___qv_pp_sgerx_(const std::int32_t* m, const std::int32_t* n,
                                     const float* alpha, const float* x, const std::int32_t* incx,
                                     const float* y, const std::int32_t* incy, float* a,
                                     const std::int32_t* lda);
YLA_INTERNAL void __f___qv_pp_cgerc_(const std::int32_t* m, const std::int32_t* n,
                                     const yla::c8* alpha, const yla::c8* x,
                                     const std::int32_t* incx, const yla::c8* y,
                                     const std::int32_t* incy, yla::c8* a, const std::int32_t* lda);
YLA_INTERNAL void __f___qv_pp_cgeru_(const std::int32_t* m, const std::int32_t* n,
                                     const yla::c8* alpha, const yla::c8* x,
                                     const std::int32_t* incx, const yla::c8* y,
                                     const std::int32_t* incy, yla::c8* a, const std::int32_t* lda);
YLA_INTERNAL void __f___qv_pp_zgerc_(const std::int32_t* m, const std::int32_t* n,
                                     const yla::c16* alpha, const yla::c16* x,
                                     const std::int32_t* incx, const yla::c16* y,
                                     const std::int32_t* incy, yla::c16* a,
                                     const std::int32_t* lda);
YLA_INTERNAL void __f___qv_pp_zgeru_(const std::int32_t* m, const std::int32_t* n,
                                     const yla::c16* alpha, const yla::c16* x,
                                     const std::int32_t* incx, const yla::c16* y,
                                     const std::int32_t* incy, yla::c16* a,
                                     const std::int32_t* lda);
