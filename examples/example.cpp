// Calls the libraries the way compiled Fortran code does: descriptors built by hand, entry
// points called by their exported names, result descriptors read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using word_t = std::uintptr_t;
using sword_t = std::intptr_t;

extern "C" {
std::int32_t __f_allocated_s2(const word_t* a);
void __f_lbound_a2(word_t* result, const word_t* a);
void __f_ubound_a2(word_t* result, const word_t* a);
std::int32_t __f_size_s2(const word_t* a);
std::int64_t __f_sizei8_d_s2_i8(const word_t* a, std::int32_t dim);
void __f_spread_a1(word_t* result, const word_t* source, word_t elem_len, std::int32_t dim,
                   std::int32_t ncopies);
void __f_transfer_sz_a2(word_t* result, const word_t* source, word_t elem_len, word_t mold_len,
                        std::int32_t size);
void __f_transpose_a2(word_t* result, const word_t* matrix, word_t elem_len);
std::int32_t __f_all_s2_l4(const word_t* mask);
void __f_count_a2_l4(word_t* result, const word_t* mask, std::int32_t dim);
}

void example_reshape();
void example_masked();
void example_blas();
void example_shift();
void example_products();

namespace {

// Reads r as a rank-2 result descriptor: extents in words 1 and 2, byte strides in words 3 and 4.
// Element (i, j) sits at base + i*stride1 + j*stride2, read as a double, so any stride layout the
// callee chooses prints correctly.
void print_matrix(const char* title, const word_t* r) {
  std::printf("%s (%zu by %zu, strides %zu and %zu bytes)\n", title, static_cast<std::size_t>(r[1]),
              static_cast<std::size_t>(r[2]), static_cast<std::size_t>(r[3]),
              static_cast<std::size_t>(r[4]));
  for (word_t i = 0; i < r[1]; ++i) {
    std::printf("   ");
    for (word_t j = 0; j < r[2]; ++j)
      std::printf(" %5.1f", *reinterpret_cast<const double*>(r[0] + i * r[3] + j * r[4]));
    std::printf("\n");
  }
}

}  // namespace

int main() {
  // REAL(8) :: a(-1:2, 0:2), column-major, 4 by 3.
  double data[12];
  for (int i = 0; i < 12; ++i) data[i] = i;
  // Descriptor words: base, extents 4 and 3, byte strides 8 and 32 (one column is 4 doubles), a
  // reserved word of 0, then lower bounds -1 and 0. This matches a(-1:2, 0:2).
  word_t a[8] = {reinterpret_cast<word_t>(data),   4, 3, 8, 32, 0,
                 static_cast<word_t>(sword_t{-1}), 0};
  std::printf("REAL(8) :: a(-1:2, 0:2)\n");
  std::printf("  ALLOCATED(a)  = %s\n", __f_allocated_s2(a) ? "T" : "F");
  std::printf("  SIZE(a)       = %d\n", __f_size_s2(a));
  std::printf("  SIZE(a, 2, 8) = %lld\n", static_cast<long long>(__f_sizei8_d_s2_i8(a, 2)));

  // Rank-1 result descriptors take five words. Each call mallocs the result block and fills base,
  // extent and stride, so the caller frees word 0 with std::free.
  word_t lb[5] = {}, ub[5] = {};
  __f_lbound_a2(lb, a);
  __f_ubound_a2(ub, a);
  // Read as 32-bit integers: LBOUND gives [-1, 0]; UBOUND is lower bound + extent - 1, giving [2,
  // 2].
  const auto* l = reinterpret_cast<const std::int32_t*>(lb[0]);
  const auto* u = reinterpret_cast<const std::int32_t*>(ub[0]);
  std::printf("  LBOUND(a)     = [%d, %d]  (result: extent %zu, stride %zu)\n", l[0], l[1],
              static_cast<std::size_t>(lb[1]), static_cast<std::size_t>(lb[2]));
  std::printf("  UBOUND(a)     = [%d, %d]\n", u[0], u[1]);
  std::free(reinterpret_cast<void*>(lb[0]));
  std::free(reinterpret_cast<void*>(ub[0]));

  // SPREAD(a(:, 1), DIM=2, NCOPIES=3), the column read backwards through a negative stride.
  word_t column[5] = {reinterpret_cast<word_t>(data + 3), 4, static_cast<word_t>(sword_t{-8}), 0,
                      1};
  word_t spread[8] = {};
  // The source starts at data + 3, which is a(2, 0), with stride -8, so it reads 3, 2, 1, 0. Three
  // copies along dimension 2 give a 4 by 3 result whose columns are all [3, 2, 1, 0].
  __f_spread_a1(spread, column, sizeof(double), 2, 3);
  print_matrix("  SPREAD(a(2:-1:-1, 0), 2, 3)", spread);
  std::free(reinterpret_cast<void*>(spread[0]));

  // TRANSFER(a, 0_4, SIZE=5): the first 20 bytes of a as INTEGER(4).
  word_t ints[5] = {};
  // Five 4-byte elements take the first 20 bytes of a: the bit patterns of 0.0, of 1.0 and the low
  // half of 2.0. They are printed as hex words.
  __f_transfer_sz_a2(ints, a, sizeof(double), 4, 5);
  std::printf("  TRANSFER(a, 0_4, 5) = [");
  for (word_t k = 0; k < ints[1]; ++k)
    std::printf(k ? ", %#x" : "%#x", reinterpret_cast<const std::uint32_t*>(ints[0])[k]);
  std::printf("]\n");
  std::free(reinterpret_cast<void*>(ints[0]));

  // TRANSPOSE(a): the result is 3 by 4.
  word_t t[8] = {};
  // A 4 by 3 source gives a 3 by 4 result, and print_matrix follows the strides written into t.
  __f_transpose_a2(t, a, sizeof(double));
  print_matrix("  TRANSPOSE(a)", t);
  std::free(reinterpret_cast<void*>(t[0]));

  // LOGICAL(4) :: m(4, 3) = MOD(a, 3.0) /= 0; ALL(m) and COUNT(m, DIM=1).
  std::uint32_t mask[12];
  // Mask values 0..11 are false at 0, 3, 6 and 9.
  for (int i = 0; i < 12; ++i) mask[i] = static_cast<int>(data[i]) % 3 != 0;
  // LOGICAL(4) descriptor: byte strides 4 and 16, reserved word 0, lower bounds 1 and 1.
  word_t m[8] = {reinterpret_cast<word_t>(mask), 4, 3, 4, 16, 0, 1, 1};
  // False, because element (1, 1) holds 0.
  std::printf("  ALL(MOD(a, 3.0) /= 0) = %s\n", __f_all_s2_l4(m) ? "T" : "F");
  word_t counts[5] = {};
  // Per column of four: {0,1,2,3} has 2 true, {4,5,6,7} has 3 and {8,9,10,11} has 3, giving [2, 3,
  // 3].
  __f_count_a2_l4(counts, m, 1);
  const auto* c = reinterpret_cast<const std::int32_t*>(counts[0]);
  std::printf("  COUNT(MOD(a, 3.0) /= 0, DIM=1) = [%d, %d, %d]\n", c[0], c[1], c[2]);
  std::free(reinterpret_cast<void*>(counts[0]));
  example_reshape();
  example_masked();

  example_blas();
  example_shift();
  example_products();
  return 0;
}
