// Where the GEMM entry point takes the unstaged path (direct_gemm.hpp) instead of the blocked
// driver: products with no rows, columns or depth left over for the driver's fringe kernels, on a
// processor with the SIMD kernels, where reading the operands in place beats packing them: one
// dimension up to 128 (small and thin products, the panels of blocked factorizations) or about
// 256 cubed in all. Both paths give the same bits.
#include "kernels/blocked/simd_tables.hpp"

namespace yla::gemm {

namespace {

// Whether the unstaged path is worth taking for an m by n by k product.
bool worth_it(i32 m, i32 n, i32 k) {
  const i32 least = m < n ? (m < k ? m : k) : (n < k ? n : k);
  return least <= 128 || double(m) * n * k <= double(1 << 24);
}

}  // namespace

bool direct_dgemm(char la, char lb, i32 m, i32 n, i32 k, double alpha, const double* a, i32 lda,
                  const double* b, i32 ldb, double beta, double* c, i32 ldc) {
  if (m < 4 || n < 4 || k < 4 || ((m | n) & 3) != 0) return false;
  // A depth not a multiple of 4 sends the driver down its staged path: the unstaged one is taken
  // at every size where it gives the same bits.
  if ((k & 3) != 0 ? !(lb != 'n' || alpha == 1.0 || alpha == -1.0) : !worth_it(m, n, k))
    return false;
  const variant_table* vt = current_variants();
  if (vt == nullptr) return false;
  vt->dd(m, n, k, a, lda, la != 'n', b, ldb, lb != 'n', alpha, beta, c, ldc);
  return true;
}

bool direct_zgemm(char la, char lb, i32 m, i32 n, i32 k, c16 alpha, const c16* a, i32 lda,
                  const c16* b, i32 ldb, c16 beta, c16* c, i32 ldc) {
  if (m < 4 || n < 4 || k < 4 || ((m | n | k) & 1) != 0 || !worth_it(m, n, k)) return false;
  const variant_table* vt = current_variants();
  if (vt == nullptr) return false;
  auto form = [](char l) { return l == 'n' ? kN : l == 't' ? kT : kC; };
  return vt->zd(form(la), form(lb), m, n, k, a, lda, b, ldb, alpha, beta, c, ldc);
}

}  // namespace yla::gemm
