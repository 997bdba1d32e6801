// Where the GEMM entry point takes the unstaged path (direct_gemm.hpp) instead of the blocked
// driver: products whose rows and columns the driver covers with its register-block kernels
// alone, on a processor with the SIMD kernels, where reading the operands in place beats packing
// them: one dimension up to 128 (small and thin products, the panels of blocked factorizations) or
// about 256 cubed in all. Both paths give the same bits.
#include "kernels/blocked/direct_gemm.hpp"
#include "kernels/blocked/simd_tables.hpp"
#include "kernels/level12/level12.hpp"

namespace yla::gemm {

namespace {

// REAL(8) and REAL(4). Every REAL(8) depth not a multiple of 4 takes the unstaged path, which
// hands the bulk of a large product to the driver without its staged fringe path. REAL(4) sums
// are rounded to single precision where the driver's depth blocks end.
template <class T>
bool direct_real(char la, char lb, i32 m, i32 n, i32 k, T alpha, const T* a, i32 lda, const T* b,
                 i32 ldb, T beta, T* c, i32 ldc) {
  constexpr bool single = sizeof(T) == 4;
  if (m < 4 || n < 4 || k < 4 || ((m | n) & 3) != 0) return false;
  if ((k & 3) != 0 ? single : !direct::worth_it(m, n, k)) return false;
  const variant_table* vt = current_variants();
  if (vt == nullptr) return false;
  const bool ta = la != 'n', tb = lb != 'n';
  // REAL(4) depth blocks are at least 192 deep in every case and tier: a product no deeper is
  // one block.
  if constexpr (single)
    vt->ds(
        m, n, k, a, lda, ta, b, ldb, tb, alpha, beta, c, ldc,
        k <= 192
            ? k
            : clip(real_blocks(true, 2 * ta + tb, __f___qv_zhr_get_chip_cache_()), m, n, k, 4).kb);
  else
    vt->dd(m, n, k, a, lda, ta, b, ldb, tb, alpha, beta, c, ldc, direct::kDepth);
  return true;
}

// The form of op(X) for a letter 'n', 't' or 'c'.
int form_of(char l) {
  return l == 'n' ? kN : l == 't' ? kT : kC;
}

}  // namespace

bool direct_dgemm(char la, char lb, i32 m, i32 n, i32 k, double alpha, const double* a, i32 lda,
                  const double* b, i32 ldb, double beta, double* c, i32 ldc) {
  return direct_real(la, lb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

bool direct_sgemm(char la, char lb, i32 m, i32 n, i32 k, float alpha, const float* a, i32 lda,
                  const float* b, i32 ldb, float beta, float* c, i32 ldc) {
  return direct_real(la, lb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

bool direct_zgemm(char la, char lb, i32 m, i32 n, i32 k, c16 alpha, const c16* a, i32 lda,
                  const c16* b, i32 ldb, c16 beta, c16* c, i32 ldc) {
  if (m < 4 || n < 4 || k < 4 || ((m | n) & 1) != 0) return false;
  const variant_table* vt = current_variants();
  if (vt == nullptr) return false;
  return vt->zd(form_of(la), form_of(lb), m, n, k, a, lda, b, ldb, alpha, beta, c, ldc);
}

// COMPLEX(4) without a depth step left over: the driver computes such a product in place, its
// sums rounded once per depth block (at least 120 deep in every case and tier).
bool direct_cgemm(char la, char lb, i32 m, i32 n, i32 k, c8 alpha, const c8* a, i32 lda,
                  const c8* b, i32 ldb, c8 beta, c8* c, i32 ldc) {
  if (m < 4 || n < 4 || k < 4 || ((m | n | k) & 1) != 0) return false;
  const variant_table* vt = current_variants();
  if (vt == nullptr) return false;
  const i32 depth =
      k <= 120
          ? k
          : clip(complex_blocks(true, lb == 'n', __f___qv_zhr_get_chip_cache_()), m, n, k, 2).kb;
  return vt->cd(form_of(la), form_of(lb), m, n, k, a, lda, b, ldb, alpha, beta, c, ldc, depth);
}

}  // namespace yla::gemm
