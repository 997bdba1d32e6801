// Where the GEMM entry point takes the unstaged path (direct_gemm.hpp) for a complex product
// instead of the blocked driver: products whose rows and columns the driver covers with its
// register-block kernels alone, on a processor with the SIMD kernels, where reading the operands
// in place beats packing them. Both paths give the same bits. The real members decide in the entry
// point itself (entry_points.hpp).
#include "kernels/blocked/direct_gemm.hpp"
#include "kernels/blocked/simd_tables.hpp"
#include "kernels/level12/level12.hpp"

namespace yla::gemm {

namespace {

// The form of op(X) for a letter 'n', 't' or 'c'.
int form_of(char l) {
  return l == 'n' ? kN : l == 't' ? kT : kC;
}

}  // namespace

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
