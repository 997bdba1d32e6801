// The thread planner of the GEMM and GEMV entry points: strips and meshes.
//
// How the GEMM and GEMV entry points would share a product among nt threads: strips of rows or
// columns for small problems, a p by q mesh of pieces for large ones. The pieces are computed
// one after another on the calling thread; with the thread count of 1 that this library
// answers, every plan is the whole problem in one piece.
#pragma once

#include <cstdint>

namespace yla::entry {

constexpr int kMaxPieces = 256;

struct piece {
  std::int32_t rows, cols, row0, col0;
};

struct gemm_plan {
  bool blocked;  // the blocked driver (m, n, k all at least 4) or the small-dimension kernel
  int count;
  piece pieces[kMaxPieces];
};

// Whether a product goes to the blocked driver (m, n, k all at least 4) or to the
// small-dimension kernel.
inline bool gemm_blocked(std::int32_t m, std::int32_t n, std::int32_t k) {
  return m >= 4 && n >= 4 && k >= 4;
}

// m, n, k >= 1; 1 <= nt <= 256.
void plan_gemm(std::int32_t m, std::int32_t n, std::int32_t k, std::int32_t nt, gemm_plan* plan);

// d elements of y cut into strips for nt threads (nt >= 1): the first d mod nt strips one
// larger (real members) or the last strip taking the rest (complex members). Returns the count;
// first[s] and size[s] give strip s.
int plan_gemv(std::int32_t d, std::int32_t nt, bool last_takes_rest, std::int32_t* first,
              std::int32_t* size);

}  // namespace yla::entry
