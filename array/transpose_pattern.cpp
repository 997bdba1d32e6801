// TRANSPOSE of a rank-2 array of any element type. Aligned 4- and 8-byte elements with unit
// stride along the first dimension go through the tiled transposition kernels (after gathering
// the columns into a dense temporary when they do not follow each other); everything else is
// moved element by element, with moves of the element's width for 1, 2, 4, 8 and 16 bytes and one
// block copy per element otherwise.
#include "array/kernels/trans.hpp"
#include "common/copy.hpp"
#include "array/transpose_members.hpp"
#include "common/result.hpp"

namespace {

using namespace yla;

// The element loop writes the result in order and reads ARRAY along its second dimension:
//
//   DO i = 0, e1-1                         rows of ARRAY, columns of the result
//     DO k = 0, e2-1                       columns of ARRAY, rows of the result
//       result(k, i) = ARRAY(i, k)
//
// Strides and extents are used at full width. Each row sweep touches one cache line per column;
// the following rows reuse those lines until they run past them, and then every read of the sweep
// would miss. So the sweep that starts a new set of lines also prefetches the next line of each
// column (a hint, which never faults).
template <bool Prefetch, class Move>
inline char* row_sweep(char* out, const char* s, word_t e2, sword_t s2, word_t elem_len,
                       word_t ahead, Move move) {
  for (word_t k = 0; k < e2; ++k, s += s2, out += elem_len) {
    if constexpr (Prefetch)
      __builtin_prefetch(reinterpret_cast<const char*>(reinterpret_cast<word_t>(s) + ahead));
    move(out, s);
  }
  return out;
}

template <class Move>
void element_loop(char* out, const char* src, word_t e1, word_t e2, sword_t s1, sword_t s2,
                  word_t elem_len, Move move) {
  constexpr word_t kLine = 64;
  const word_t step = s1 < 0 ? 0 - static_cast<word_t>(s1) : static_cast<word_t>(s1);
  // Rows per line, and the distance to the next line in the direction of the rows.
  const word_t every = step == 0 ? ~word_t{0} : step >= kLine ? 1 : kLine / step;
  const word_t ahead = step >= kLine ? static_cast<word_t>(s1) : s1 < 0 ? 0 - kLine : kLine;
  for (word_t i = 0; i < e1; ++i) {
    const char* s = src + static_cast<sword_t>(i) * s1;
    if (i % every == 0)
      out = row_sweep<true>(out, s, e2, s2, elem_len, ahead, move);
    else
      out = row_sweep<false>(out, s, e2, s2, elem_len, ahead, move);
  }
}

// Moves of one fixed width, correct on any byte boundary.
template <word_t W>
void move_fixed(char* out, const char* src, word_t e1, word_t e2, sword_t s1, sword_t s2) {
  element_loop(out, src, e1, e2, s1, s2, W, [](char* d, const char* s) { std::memcpy(d, s, W); });
}

// The kernel path for a column-contiguous array of T: m = e1, n = e2, alpha 1, out of place.
template <class T, auto Kernel>
void kernel_path(char* out, const char* src, word_t e1, word_t e2, sword_t s2) {
  const word_t column = e1 * sizeof(T);  // cannot overflow: the result block holds e1*e2 of them
  char* temp = nullptr;
  if (static_cast<word_t>(s2) != column) {
    temp = static_cast<char*>(allocate(column * e2));
    for (word_t j = 0; j < e2; ++j)
      copy_bytes(temp + j * column, src + static_cast<sword_t>(j) * s2, column);
    src = temp;
  }
  const char job = 'O';
  const T alpha = 1;
  const sword_t m = static_cast<sword_t>(e1), n = static_cast<sword_t>(e2);
  Kernel(&job, &alpha, reinterpret_cast<T*>(const_cast<char*>(src)), &m, &n,
         reinterpret_cast<T*>(out));
  std::free(temp);
}

// 4- and 8-byte elements: the kernel when they lie with unit stride along the first dimension and
// both ARRAY and the result are aligned to the element length, the element loop otherwise.
template <class T, auto Kernel>
void kernel_or_loop(char* out, const char* src, word_t e1, word_t e2, sword_t s1, sword_t s2) {
  if (s1 == static_cast<sword_t>(sizeof(T)) && aligned(src, sizeof(T)) && aligned(out, sizeof(T)))
    kernel_path<T, Kernel>(out, src, e1, e2, s2);
  else
    move_fixed<sizeof(T)>(out, src, e1, e2, s1, s2);
}

void transpose(dope_vector<2>* result, const dope_vector<2>* array, word_t elem_len) {
  if (array->base == nullptr) __f_unassociated_array();
  const word_t e1 = array->extent[0], e2 = array->extent[1];
  const word_t extent[2] = {e2, e1};
  char* out = static_cast<char*>(result_block(extent, 2, elem_len));
  if (e1 != 0 && e2 != 0) {
    const char* src = static_cast<const char*>(array->base);
    const sword_t s1 = array->stride[0], s2 = array->stride[1];
    switch (elem_len) {
      case 1:
        move_fixed<1>(out, src, e1, e2, s1, s2);
        break;
      case 2:
        move_fixed<2>(out, src, e1, e2, s1, s2);
        break;
      case 4:
        kernel_or_loop<float, __f___qv_strans_>(out, src, e1, e2, s1, s2);
        break;
      case 8:
        kernel_or_loop<double, __f___qv_dtrans_>(out, src, e1, e2, s1, s2);
        break;
      case 16:
        move_fixed<16>(out, src, e1, e2, s1, s2);
        break;
      default:
        element_loop(out, src, e1, e2, s1, s2, elem_len,
                     [elem_len](char* d, const char* s) { copy_bytes(d, s, elem_len); });
        break;
    }
  }
  result_publish(reinterpret_cast<word_t*>(result), 2, out, extent, elem_len);
}

}  // namespace

YLA_EXPORT void YLA_TRANSPOSE(dope_vector<2>* result, const dope_vector<2>* array,
                              word_t elem_len) {
  transpose(result, array, elem_len);
}

// Goes through the exported symbol of its twin, so that an interposed TRANSPOSE serves both.
YLA_EXPORT void YLA_ARRAY_TRANSPOSE(const dope_vector<2>* array, dope_vector<2>* result,
                                    word_t elem_len) {
  YLA_TRANSPOSE(result, array, elem_len);
}
