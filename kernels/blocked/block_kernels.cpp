// The register-block kernels of the four precisions, each running its SIMD or scalar form.
//
// The register-block kernels: c_out := c_in + op(A).op(B) on blocks staged by the drivers (see
// scalar_blocks.hpp for the contract and the summation order). Each member runs its SIMD form
// where the processor has one (simd_blocks.hpp: the same bits) and the scalar form otherwise.
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/blocked/scalar_blocks.hpp"
#include "kernels/blocked/simd_blocks.hpp"
#include "kernels/blocked/simd_tables.hpp"

using yla::c16;
using yla::c8;
using yla::complex_of;
using namespace yla::gemm;

namespace {

constexpr int form_of(char x) {
  return x == 'n' ? kN : x == 't' ? kT : kC;
}

// Index of a complex member in the variant tables: nn, nt, tn, tt, cn, ct, nc, tc.
constexpr int complex_slot(int fa, int fb) {
  return fa == kC ? 4 + (fb == kT) : fb == kC ? 6 + (fa == kT) : 2 * fa + fb;
}

template <class T, int FA, int FB>
void real_member(YLA_BLOCK_ARGS(T)) {
  const variant_table* v = current_variants();
  if (v != nullptr && k <= fast::kMaxDepth) {
    if constexpr (sizeof(T) == 8)
      return v->d(m, n, k, a, lda, FA != kN, b, ldb, FB != kN, c_in, ldc_in, c_out, ldc_out);
    else
      return v->s(m, n, k, a, lda, FA != kN, b, ldb, FB != kN, c_in, ldc_in, c_out, ldc_out);
  }
  block_real<T, FA, FB>(m, n, k, a, lda, b, ldb, c_in, ldc_in, c_out, ldc_out);
}

template <class R, int FA, int FB>
void complex_member(YLA_BLOCK_ARGS(complex_of<R>)) {
  const variant_table* v = current_variants();
  if (v != nullptr && k <= fast::kMaxComplexDepth) {
    if constexpr (sizeof(R) == 8)
      return v->z[complex_slot(FA, FB)](m, n, k, a, lda, b, ldb, c_in, ldc_in, c_out, ldc_out);
    else
      return v->c[complex_slot(FA, FB)](m, n, k, a, lda, b, ldb, c_in, ldc_in, c_out, ldc_out);
  }
  block_complex<R, FA, FB>(m, n, k, a, lda, b, ldb, c_in, ldc_in, c_out, ldc_out);
}

}  // namespace

#define YLA_REAL_MEMBER(p, xy, T)                                                                  \
  YLA_INTERNAL void __f___qv_pp_##p##gemm_##xy##_(YLA_BLOCK_ARGS(T)) {                             \
    real_member<T, form_of(#xy[0]), form_of(#xy[1])>(m, n, k, a, lda, b, ldb, c_in, ldc_in, c_out, \
                                                     ldc_out);                                     \
  }
#define YLA_COMPLEX_MEMBER(p, xy, R)                                                           \
  YLA_INTERNAL void __f___qv_pp_##p##gemm_##xy##_(YLA_BLOCK_ARGS(complex_of<R>)) {             \
    complex_member<R, form_of(#xy[0]), form_of(#xy[1])>(m, n, k, a, lda, b, ldb, c_in, ldc_in, \
                                                        c_out, ldc_out);                       \
  }
#define YLA_D(p, xy) YLA_REAL_MEMBER(p, xy, double)
#define YLA_S(p, xy) YLA_REAL_MEMBER(p, xy, float)
#define YLA_Z(p, xy) YLA_COMPLEX_MEMBER(p, xy, double)
#define YLA_C(p, xy) YLA_COMPLEX_MEMBER(p, xy, float)
YLA_REAL_BLOCK_KERNELS(YLA_D, d)
YLA_REAL_BLOCK_KERNELS(YLA_S, s)
YLA_COMPLEX_BLOCK_KERNELS(YLA_Z, z)
YLA_COMPLEX_BLOCK_KERNELS(YLA_C, c)
