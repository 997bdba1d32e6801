// MERGE, PACK with VECTOR and UNPACK, called as compiled Fortran code calls them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using word_t = std::uintptr_t;
using sword_t = std::intptr_t;

extern "C" {
void __f_merge_a1_l4(word_t* result, const word_t* tsource, const word_t* fsource, word_t elem_len,
                     const word_t* mask);
void __f_pack_v_a1_l4(word_t* result, const word_t* array, word_t elem_len, const word_t* mask,
                      const word_t* vector);
void __f_unpack_s_a1_l4(word_t* result, const word_t* vector, word_t elem_len, const word_t* mask,
                        const void* field);
}

namespace {

// Reads r as a rank-1 descriptor: element k is the double at base + k * stride (word 2), for k
// below the extent in word 1.
void print_vector(const char* title, const word_t* r) {
  std::printf("  %s = [", title);
  for (word_t k = 0; k < r[1]; ++k)
    std::printf(k ? ", %g" : "%g", *reinterpret_cast<const double*>(r[0] + k * r[2]));
  std::printf("]  (extent %zu)\n", static_cast<std::size_t>(r[1]));
}

}  // namespace

void example_masked() {
  // REAL(8) :: x(6) = [1, -2, 3, -4, 5, -6], y(6) = 0; LOGICAL(4) :: pos(6) = x > 0
  double x[6] = {1, -2, 3, -4, 5, -6}, y[6] = {}, v[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  std::uint32_t pos[6];
  for (int i = 0; i < 6; ++i) pos[i] = x[i] > 0;
  const word_t dx[5] = {reinterpret_cast<word_t>(x), 6, 8, 0, 1};
  const word_t dy[5] = {reinterpret_cast<word_t>(y), 6, 8, 0, 1};
  // The LOGICAL(4) mask has a 4-byte stride; pos is [T, F, T, F, T, F].
  const word_t dm[5] = {reinterpret_cast<word_t>(pos), 6, 4, 0, 1};
  // v has 8 elements, more than the 3 true mask positions. PACK therefore takes v's extent: [1, 3,
  // 5, 40, 50, 60, 70, 80].
  const word_t dv[5] = {reinterpret_cast<word_t>(v), 8, 8, 0, 1};
  std::printf("REAL(8) :: x(6) = [1, -2, 3, -4, 5, -6]\n");

  // The last word is the lower bound, 1, which each call keeps. The same r is reused, and each
  // call rewrites base, extent and stride.
  word_t r[5] = {0, 0, 0, 0, 1};
  // True positions take x, the others take y: [1, 0, 3, 0, 5, 0].
  __f_merge_a1_l4(r, dx, dy, sizeof(double), dm);
  print_vector("MERGE(x, 0.0, x > 0)", r);
  std::free(reinterpret_cast<void*>(r[0]));

  __f_pack_v_a1_l4(r, dx, sizeof(double), dm, dv);
  print_vector("PACK(x, x > 0, [10, 20, ..., 80])", r);
  std::free(reinterpret_cast<void*>(r[0]));

  const double minus_one = -1;
  // The true positions take v's elements in order, the others take the scalar field: [10, -1, 20,
  // -1, 30, -1].
  __f_unpack_s_a1_l4(r, dv, sizeof(double), dm, &minus_one);
  print_vector("UNPACK([10, 20, ...], x > 0, -1.0)", r);
  std::free(reinterpret_cast<void*>(r[0]));
}
