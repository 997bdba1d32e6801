// RESHAPE with ORDER and PAD, called as compiled Fortran code calls it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using word_t = std::uintptr_t;

extern "C" void __f_reshape_po_a12(word_t* result, const word_t* source, word_t elem_len,
                                   const word_t* shape, const word_t* order, const word_t* pad,
                                   std::int32_t pad_rank);

void example_reshape() {
  // RESHAPE([1, 2, 3, 4, 5], [3, 4], PAD=[0, -1], ORDER=[2, 1]) of INTEGER(4): the rows are
  // filled first, SOURCE then PAD again and again. SHAPE is INTEGER(8), ORDER INTEGER(2).
  const std::int32_t source[5] = {1, 2, 3, 4, 5};
  const std::int32_t pad[2] = {0, -1};
  const std::int64_t shape[2] = {3, 4};
  const std::int16_t order[2] = {2, 1};
  const word_t s[5] = {reinterpret_cast<word_t>(source), 5, 4, 0, 1};
  const word_t p[5] = {reinterpret_cast<word_t>(pad), 2, 4, 0, 1};
  const word_t sh[5] = {reinterpret_cast<word_t>(shape), 2, 8, 0, 1};
  const word_t o[5] = {reinterpret_cast<word_t>(order), 2, 2, 0, 1};
  word_t r[8] = {};
  __f_reshape_po_a12(r, s, sizeof(std::int32_t), sh, o, p, 1);
  std::printf("  RESHAPE([1,2,3,4,5], [3,4], PAD=[0,-1], ORDER=[2,1]) (%zu by %zu)\n",
              static_cast<std::size_t>(r[1]), static_cast<std::size_t>(r[2]));
  for (word_t i = 0; i < r[1]; ++i) {
    std::printf("   ");
    for (word_t j = 0; j < r[2]; ++j)
      std::printf(" %3d", *reinterpret_cast<const std::int32_t*>(r[0] + i * r[3] + j * r[4]));
    std::printf("\n");
  }
  std::free(reinterpret_cast<void*>(r[0]));
}
