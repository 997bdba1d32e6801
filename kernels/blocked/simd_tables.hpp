// The tables of SIMD register-block kernels, one per instruction set.
//
// The SIMD forms of the register-block kernels, one table per instruction set (64-bit builds
// only). The real entries take the orientations as flags; the complex entries are the eight
// members nn, nt, tn, tt, cn, ct, nc, tc in that order.
#pragma once

#include "common/isa.hpp"
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/blocked/scalar_blocks.hpp"

namespace yla::blocked {

template <class T>
using real_variant = void (*)(i32 m, i32 n, i32 k, const T* a, i32 lda, bool ta, const T* b,
                              i32 ldb, bool tb, T* c_in, i32 ldc_in, T* c_out, i32 ldc_out);
template <class T>
using complex_variant = void (*)(YLA_BLOCK_ARGS(T));

// c := c + op(A).op(B) in place, B packed by pack_b (scalar_blocks.hpp) at bp, its first kf depth
// steps met by the kf columns of op(A) at af, the next k by those at a; or, with bp null, B read
// where it lies (stored as is, leading dimension ldb): its kf steps at bf (REAL(8) only; kf 0 for
// REAL(4)), its k at b. from_zero starts every sum from +0 instead, without reading c. ap (ap_len
// doubles, 64-byte aligned, room for at least one strip of the kernel's rows kf + k deep) takes
// the copies of a block of rows of A.
template <class T>
using packed_variant = void (*)(i32 m, i32 n, i32 kf, const T* af, i32 k, const T* a, i32 lda,
                                bool ta, const double* bp, const T* b, const T* bf, i32 ldb, T* c,
                                i32 ldc, bool from_zero, double* ap, i32 ap_len);

// C := alpha.op(A).op(B) + beta.C straight from the caller's arrays (direct_gemm.hpp); a part left
// to the blocked driver runs at the call's level.
template <class T>
using direct_real_variant = void (*)(i32 m, i32 n, i32 k, const T* a, i32 lda, bool ta, const T* b,
                                     i32 ldb, bool tb, T alpha, T beta, T* c, i32 ldc, i32 depth,
                                     isa::level level);

// The same for COMPLEX(8), op(A) and op(B) in the forms kN, kT, kC; false where the case is left to
// the blocked driver.
using direct_complex_variant = bool (*)(int fa, int fb, i32 m, i32 n, i32 k, const c16* a, i32 lda,
                                        const c16* b, i32 ldb, c16 alpha, c16 beta, c16* c, i32 ldc,
                                        isa::level level);
// COMPLEX(4) with m, n and k even, in chunks of `depth` steps (the driver's depth block).
using direct_complex_single_variant = bool (*)(int fa, int fb, i32 m, i32 n, i32 k, const c8* a,
                                               i32 lda, const c8* b, i32 ldb, c8 alpha, c8 beta,
                                               c8* c, i32 ldc, i32 depth);

struct variant_table {
  real_variant<double> d;
  real_variant<float> s;
  packed_variant<double> dp;
  packed_variant<float> sp;
  complex_variant<c16> z[8];
  complex_variant<c8> c[8];
  int real_nr;     // columns per tile of the real kernels (pack_b's tile width)
  int real_depth;  // deepest REAL(8) depth block of the in-place path with B read where it lies
  direct_real_variant<double> dd;
  direct_real_variant<float> ds;
  direct_complex_variant zd;
  direct_complex_single_variant cd;
};

#if defined(__x86_64__)
extern const variant_table avx2_variants;
extern const variant_table avx512_variants;
#endif

// Whether the REAL(8) in-place path of the blocked driver (real_driver.hpp) takes a depth fringe
// (a depth not a multiple of 4) at the head of its first depth block, rather than in a staged
// pass of its own over C: with B transposed (packed, alpha applied as it is copied) or alpha one
// or minus one.
template <class T>
constexpr bool folds_depth_fringe(bool tb, T alpha) {
  return tb || alpha == T(1) || alpha == T(-1);
}

// The table of a level, or null for the scalar kernels (below AVX2, and always in the 32-bit
// build). The GEMM entry point asks the level once per call and every step below it takes the
// table from there; only the named kernels called on their own ask the dispatcher themselves.
inline const variant_table* variants_at(isa::level level) {
#if defined(__x86_64__)
  switch (level) {
    case isa::avx512:
      return &avx512_variants;
    case isa::avx2:
      return &avx2_variants;
    default:
      break;
  }
#else
  (void)level;
#endif
  return nullptr;
}

// The register-block kernel of a case (real: 0 nn, 1 nt, 2 tn, 3 tt; complex: the slot, nn nt
// tn tt cn ct nc tc) in the SIMD form of the table vt where it has one for the depth, in the
// scalar form (scalar_blocks.hpp) otherwise: the same bits either way.
void block_kernel(const variant_table* vt, int cs, YLA_BLOCK_ARGS(double));
void block_kernel(const variant_table* vt, int cs, YLA_BLOCK_ARGS(float));
void block_kernel(const variant_table* vt, int cs, YLA_BLOCK_ARGS(c16));
void block_kernel(const variant_table* vt, int cs, YLA_BLOCK_ARGS(c8));

}  // namespace yla::blocked
