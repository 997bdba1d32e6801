// The result descriptor of a reduction along DIM (__f_c_set_dope).
//
// The result descriptor of a reduction along DIM: the source's shape with dimension DIM
// removed, dense strides, and a fresh block for its data.
#include <cstdint>

#include "common/fatal.hpp"
#include "common/result.hpp"

// (result, source, E, DIM, n): the source has rank n; the result gets rank n - 1. Only the
// base, extents and strides of the result are written. Byte counts are formed at full width
// and an overflow is reported as a lack of space, so the block always holds the elements the
// descriptor describes.
YLA_INTERNAL void __f_c_set_dope(yla::word_t* result, const yla::word_t* source,
                                 std::uint32_t elem_len, std::int32_t dim, std::int32_t n) {
  using yla::word_t;
  if (source[0] == 0) __f_unassociated_array();
  const int rank = n - 1;
  word_t bytes = elem_len;
  int k = 0;
  for (int i = 1; i <= n; ++i) {
    if (i == dim) continue;
    const word_t extent = source[i];
    result[1 + k] = extent;
    result[1 + rank + k] = bytes;
    bytes = yla::mul_size(bytes, extent);
    ++k;
  }
  const word_t request = bytes == 0 ? elem_len : bytes;
  void* block = std::malloc(request);
  result[0] = reinterpret_cast<word_t>(block);
  if (block == nullptr) __f_out_of_space(request);
}
