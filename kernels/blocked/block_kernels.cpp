// The register-block kernels of the four precisions, each running its SIMD or scalar form.
//
// The register-block kernels: c_out := c_in + op(A).op(B) on blocks staged by the drivers (see
// scalar_blocks.hpp for the contract and the summation order). Each runs its SIMD form where the
// level has one (simd_blocks.hpp: the same bits) and the scalar form otherwise. The drivers call
// block_kernel with the table of the call's level; the named members ask the level themselves.
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/blocked/scalar_blocks.hpp"
#include "kernels/blocked/simd_blocks.hpp"
#include "kernels/blocked/simd_tables.hpp"

namespace yla::blocked {

namespace {

constexpr int form_of(char x) {
  return x == 'n' ? kN : x == 't' ? kT : kC;
}

// Index of a complex member in the variant tables: nn, nt, tn, tt, cn, ct, nc, tc.
constexpr int complex_slot(int fa, int fb) {
  return fa == kC ? 4 + (fb == kT) : fb == kC ? 6 + (fa == kT) : 2 * fa + fb;
}

template <class T>
using block_fn = void (*)(YLA_BLOCK_ARGS(T));

// The scalar forms by case and by slot.
template <class T>
constexpr block_fn<T> kScalarReal[4] = {block_real<T, kN, kN>, block_real<T, kN, kT>,
                                        block_real<T, kT, kN>, block_real<T, kT, kT>};
template <class R>
constexpr block_fn<complex_of<R>> kScalarComplex[8] = {
    block_complex<R, kN, kN>, block_complex<R, kN, kT>, block_complex<R, kT, kN>,
    block_complex<R, kT, kT>, block_complex<R, kC, kN>, block_complex<R, kC, kT>,
    block_complex<R, kN, kC>, block_complex<R, kT, kC>};

template <class T>
void real_block(const variant_table* vt, int cs, YLA_BLOCK_ARGS(T)) {
  if (vt != nullptr && k <= fast::kMaxDepth) {
    if constexpr (sizeof(T) == 8)
      return vt->d(m, n, k, a, lda, cs >= 2, b, ldb, (cs & 1) != 0, c_in, ldc_in, c_out, ldc_out);
    else
      return vt->s(m, n, k, a, lda, cs >= 2, b, ldb, (cs & 1) != 0, c_in, ldc_in, c_out, ldc_out);
  }
  kScalarReal<T>[cs](m, n, k, a, lda, b, ldb, c_in, ldc_in, c_out, ldc_out);
}

template <class R>
void complex_block(const variant_table* vt, int slot, YLA_BLOCK_ARGS(complex_of<R>)) {
  if (vt != nullptr && k <= fast::kMaxComplexDepth) {
    if constexpr (sizeof(R) == 8)
      return vt->z[slot](m, n, k, a, lda, b, ldb, c_in, ldc_in, c_out, ldc_out);
    else
      return vt->c[slot](m, n, k, a, lda, b, ldb, c_in, ldc_in, c_out, ldc_out);
  }
  kScalarComplex<R>[slot](m, n, k, a, lda, b, ldb, c_in, ldc_in, c_out, ldc_out);
}

}  // namespace

void block_kernel(const variant_table* vt, int cs, YLA_BLOCK_ARGS(double)) {
  real_block<double>(vt, cs, m, n, k, a, lda, b, ldb, c_in, ldc_in, c_out, ldc_out);
}
void block_kernel(const variant_table* vt, int cs, YLA_BLOCK_ARGS(float)) {
  real_block<float>(vt, cs, m, n, k, a, lda, b, ldb, c_in, ldc_in, c_out, ldc_out);
}
void block_kernel(const variant_table* vt, int cs, YLA_BLOCK_ARGS(c16)) {
  complex_block<double>(vt, cs, m, n, k, a, lda, b, ldb, c_in, ldc_in, c_out, ldc_out);
}
void block_kernel(const variant_table* vt, int cs, YLA_BLOCK_ARGS(c8)) {
  complex_block<float>(vt, cs, m, n, k, a, lda, b, ldb, c_in, ldc_in, c_out, ldc_out);
}

}  // namespace yla::blocked

// The named members, one per precision and case, called on their own.
#define YLA_BLOCK_MEMBER(p, xy, T, slot)                                                         \
  YLA_INTERNAL void __f___qv_pp_##p##gemm_##xy##_(YLA_BLOCK_ARGS(T)) {                           \
    yla::blocked::block_kernel(yla::blocked::variants_at(yla::isa::current()), slot, m, n, k, a, \
                               lda, b, ldb, c_in, ldc_in, c_out, ldc_out);                       \
  }
#define YLA_REAL_SLOT(xy) (2 * yla::blocked::form_of(#xy[0]) + yla::blocked::form_of(#xy[1]))
#define YLA_COMPLEX_SLOT(xy) \
  yla::blocked::complex_slot(yla::blocked::form_of(#xy[0]), yla::blocked::form_of(#xy[1]))
#define YLA_D(p, xy) YLA_BLOCK_MEMBER(p, xy, double, YLA_REAL_SLOT(xy))
#define YLA_S(p, xy) YLA_BLOCK_MEMBER(p, xy, float, YLA_REAL_SLOT(xy))
#define YLA_Z(p, xy) YLA_BLOCK_MEMBER(p, xy, yla::c16, YLA_COMPLEX_SLOT(xy))
#define YLA_C(p, xy) YLA_BLOCK_MEMBER(p, xy, yla::c8, YLA_COMPLEX_SLOT(xy))
YLA_REAL_BLOCK_KERNELS(YLA_D, d)
YLA_REAL_BLOCK_KERNELS(YLA_S, s)
YLA_COMPLEX_BLOCK_KERNELS(YLA_Z, z)
YLA_COMPLEX_BLOCK_KERNELS(YLA_C, c)
