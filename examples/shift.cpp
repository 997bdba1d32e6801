// CSHIFT and EOSHIFT as compiled code calls them: an INTEGER(4) matrix shifted along its rows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using word_t = std::uintptr_t;

// An INTEGER(4) result of rank 2, one row a line: "title = [a, b, ...; ...]".
void print_rows(const char* title, const word_t* r) {
  std::printf("  %s = [", title);
  for (word_t i = 0; i < r[1]; ++i)
    for (word_t j = 0; j < r[2]; ++j)
      std::printf("%s%d",
                  j   ? ", "
                  : i ? "; "
                      : "",
                  *reinterpret_cast<const std::int32_t*>(r[0] + i * r[3] + j * r[4]));
  std::printf("]\n");
}

}  // namespace

extern "C" {
void __f_cshift_a2_i4(word_t* result, const word_t* array, std::int32_t elem_len,
                      const word_t* shift, std::int32_t dim);
void __f_eoshift_ss_a2_i8(word_t* result, const word_t* array, std::int32_t elem_len,
                          std::int64_t shift, const void* boundary, std::int32_t dim);
}

void example_shift() {
  // INTEGER(4) :: m(3, 5) = RESHAPE([(i, i = 1, 15)], [3, 5])
  std::int32_t data[15];
  for (int i = 0; i < 15; ++i) data[i] = i + 1;
  const word_t m[8] = {reinterpret_cast<word_t>(data), 3, 5, 4, 12, 0, 1, 1};
  std::printf("INTEGER(4) :: m(3, 5)\n");

  // CSHIFT(m, SHIFT=[1, -1, 7], DIM=2): row i rotated left by SHIFT(i).
  std::int32_t shifts[3] = {1, -1, 7};
  const word_t shift[5] = {reinterpret_cast<word_t>(shifts), 3, 4, 0, 1};
  word_t c[8] = {};
  __f_cshift_a2_i4(c, m, sizeof(std::int32_t), shift, 2);
  print_rows("CSHIFT(m, [1, -1, 7], DIM=2)", c);
  std::free(reinterpret_cast<void*>(c[0]));

  // EOSHIFT(m, SHIFT=-2_8, BOUNDARY=0, DIM=2): every row moved right by two, zeros shifted in.
  const std::int32_t zero = 0;
  word_t e[8] = {};
  __f_eoshift_ss_a2_i8(e, m, sizeof(std::int32_t), -2, &zero, 2);
  print_rows("EOSHIFT(m, -2_8, 0, DIM=2)", e);
  std::free(reinterpret_cast<void*>(e[0]));
}
