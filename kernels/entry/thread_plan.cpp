// The strip and mesh planners of the GEMM and GEMV entry points.
#include "kernels/entry/thread_plan.hpp"

#include "common/test_entries.hpp"
#include "common/yla.hpp"

YLA_INTERNAL void __f___qv_factor_mesh_(const std::int32_t* np, std::int32_t* p, std::int32_t* q);

namespace yla::entry {

namespace {

// count parts of total units: total / count each, the first total mod count one more.
void split_even(std::int32_t total, std::int32_t count, std::int32_t* first, std::int32_t* size) {
  // Each part starts where the previous one ended, so for total 10 and count 3 the sizes are 4, 3,
  // 3 and the starts 0, 4, 7.
  std::int32_t at = 0;
  for (std::int32_t s = 0; s < count; ++s) {
    size[s] = total / count + (s < total % count ? 1 : 0);
    first[s] = at;
    at += size[s];
  }
}

// count parts of whole blocks of four, the leftover units going to the last part.
void split_blocks(std::int32_t total, std::int32_t count, std::int32_t* first, std::int32_t* size) {
  // For total 18 and count 2, the 4 whole blocks split 2 and 2, which gives sizes 8 and 8 at
  // starts 0 and 8; the leftover 2 units then make the last size 10.
  split_even(total / 4, count, first, size);
  for (std::int32_t s = 0; s < count; ++s) first[s] *= 4, size[s] *= 4;
  size[count - 1] += total % 4;
}

}  // namespace

// The plan starts as a single piece covering the whole product. Any return before the final
// assignment keeps that piece, and the caller then runs the product at once.
void plan_gemm(std::int32_t m, std::int32_t n, std::int32_t k, std::int32_t nt, gemm_plan* plan) {
  plan->blocked = gemm_blocked(m, n, k);
  plan->count = 1;
  plan->pieces[0] = {m, n, 0, 0};
  std::int32_t first[kMaxPieces], size[kMaxPieces];
  if (!plan->blocked) {
    if (nt < 2) return;
    // A split happens only when the other dimension is too thin for the kernels. Requiring at
    // least nt units along the split dimension gives every strip one row or column at least.
    if (n < 4 && m >= nt) {  // row strips
      split_even(m, nt, first, size);
      for (std::int32_t s = 0; s < nt; ++s) plan->pieces[s] = {size[s], n, first[s], 0};
      plan->count = nt;
    } else if ((m < 4 || k < 4) && n >= nt) {  // column strips
      split_even(n, nt, first, size);
      for (std::int32_t s = 0; s < nt; ++s) plan->pieces[s] = {m, size[s], 0, first[s]};
      plan->count = nt;
    }
    return;
  }
  std::int32_t p, q;
  // When one side is more than sixteen times the other, every thread takes a strip along the long
  // side instead of a mesh cell.
  if (m / 16 > n) {
    p = nt, q = 1;
  } else if (n / 16 > m) {
    p = 1, q = nt;
  } else {
    __f___qv_factor_mesh_(&nt, &p, &q);
  }
  // Every piece must keep at least four rows and four columns, or the product stays whole.
  if (nt < 2 || m / 4 < p || n / 4 < q) return;
  std::int32_t rfirst[kMaxPieces], rsize[kMaxPieces];
  split_blocks(m, p, rfirst, rsize);
  split_blocks(n, q, first, size);
  int at = 0;
  // Pieces are stored with the row index varying fastest, one column of the mesh after another.
  for (std::int32_t j = 0; j < q; ++j)
    for (std::int32_t i = 0; i < p; ++i)
      plan->pieces[at++] = {rsize[i], size[j], rfirst[i], first[j]};
  plan->count = at;
}

int plan_gemv(std::int32_t d, std::int32_t nt, bool last_takes_rest, std::int32_t* first,
              std::int32_t* size) {
  if (nt < 2 || d < nt) {
    first[0] = 0, size[0] = d;
    return 1;
  }
  if (!last_takes_rest) {
    split_even(d, nt, first, size);
    return nt;
  }
  // For d 10 and nt 3 the strips start at 0, 3 and 6, and the last takes 4 units.
  for (std::int32_t s = 0; s < nt; ++s) first[s] = s * (d / nt), size[s] = d / nt;
  size[nt - 1] = d - (nt - 1) * (d / nt);
  return nt;
}

}  // namespace yla::entry

// ---- Test-only entries (listed in common/test_entries.hpp) -----------------------------------

void __f___qv_gemm_plan_(const std::int32_t* m, const std::int32_t* n, const std::int32_t* k,
                         const std::int32_t* nt, std::int32_t* blocked, std::int32_t* count,
                         std::int32_t* pieces) {
  yla::entry::gemm_plan plan;
  yla::entry::plan_gemm(*m, *n, *k, *nt, &plan);
  *blocked = plan.blocked;
  *count = plan.count;
  for (int s = 0; s < plan.count; ++s) {
    const auto& pc = plan.pieces[s];
    // Each piece is flattened to four integers: rows, cols, row0, col0.
    pieces[4 * s] = pc.rows, pieces[4 * s + 1] = pc.cols;
    pieces[4 * s + 2] = pc.row0, pieces[4 * s + 3] = pc.col0;
  }
}

void __f___qv_gemv_plan_(const std::int32_t* d, const std::int32_t* nt,
                         const std::int32_t* last_takes_rest, std::int32_t* count,
                         std::int32_t* strips) {
  std::int32_t first[yla::entry::kMaxPieces], size[yla::entry::kMaxPieces];
  *count = yla::entry::plan_gemv(*d, *nt, *last_takes_rest != 0, first, size);
  for (int s = 0; s < *count; ++s) strips[2 * s] = first[s], strips[2 * s + 1] = size[s];
}
