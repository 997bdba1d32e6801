// SPREAD(SOURCE, DIM, NCOPIES): a result of one rank more, holding NCOPIES copies of SOURCE
// along the new dimension DIM. Elements are moved as bytes, elem_len of them each.
//
// In the dense result, dimensions 1..DIM-1 of SOURCE form an inner block, the copies come next
// and the remaining SOURCE dimensions are outermost:
//   DO over SOURCE dimensions DIM..N             (outer slice p)
//     block = SOURCE(:, ..., :, p) packed densely  (dimensions 1..DIM-1)
//     DO c = 1, NCOPIES
//       result(:, ..., :, c, p) = block
// so each block is packed once and then repeated, the repeats being contiguous in the result.
#include "array/spread_members.hpp"
#include "common/copy.hpp"
#include "common/gather.hpp"
#include "common/result.hpp"

namespace {

using namespace yla;

// copies copies of a short element (its length divides the pattern) at out, moved as whole
// patterns of several copies each.
template <class Len>
inline void repeat_small(char* out, const char* element, Len len, word_t copies) {
  constexpr word_t kPattern = 64;
  static_assert(kPattern % Len::value == 0, "the element must tile the pattern");
  unsigned char pattern[kPattern] = {};
  for (word_t i = 0; i < kPattern; i += len) std::memcpy(pattern + i, element, len);
  const word_t total = copies * len;
  word_t i = 0;
  for (; i + kPattern <= total; i += kPattern) std::memcpy(out + i, pattern, kPattern);
  copy_bytes(out + i, pattern, total - i);
}

// Shared by every member; rank 0 is the scalar SOURCE. dim (1..rank+1) is checked already.
void spread(word_t* result, const char* source, int rank, const word_t* extent,
            const sword_t* stride, word_t elem_len, int dim, word_t copies) {
  const int m = rank + 1;
  word_t r[kMaxRank];
  for (int k = 0, j = 0; k < m; ++k) r[k] = k == dim - 1 ? copies : extent[j++];
  char* out = static_cast<char*>(result_block(r, m, elem_len));
  result_publish(result, m, out, r, elem_len);
  if (any_empty(r, m) || elem_len == 0) return;

  const int inner_rank = dim - 1;
  const int outer_rank = rank - inner_rank;
  char* const src = const_cast<char*>(source);
  if (inner_rank == 0) {
    // Each element repeated in place: a typed fill for the common lengths.
    with_length(elem_len, [&](auto len) {
      walk(outer_rank, extent, src, stride, [&](char* p) {
        if constexpr (std::is_same_v<decltype(len), word_t>) {
          copy_bytes(out, p, len);
          replicate(out, len, copies);
        } else {
          repeat_small(out, p, len, copies);
        }
        out += copies * len;
      });
    });
    return;
  }
  // The result size was checked, so these products fit.
  const word_t block = elem_len * element_count(extent, inner_rank);
  const word_t group = block * copies;
  walk(outer_rank, extent + inner_rank, src, stride + inner_rank, [&](char* p) {
    gather(out, p, inner_rank, extent, stride, elem_len);
    replicate(out, block, copies);
    out += group;
  });
}

template <int N>
void spread_array(dope_vector<N + 1>* result, const dope_vector<N>* source, word_t elem_len,
                  std::int32_t dim, std::int32_t ncopies) {
  if (source->base == nullptr) __f_unassociated_array();
  const word_t copies = ncopies > 0 ? static_cast<word_t>(ncopies) : 0;
  if (dim < 1 || dim > N + 1) __f_illegal_dimension(static_cast<word_t>(static_cast<sword_t>(dim)));
  spread(reinterpret_cast<word_t*>(result), static_cast<const char*>(source->base), N,
         source->extent, source->stride, elem_len, dim, copies);
}

}  // namespace

YLA_EXPORT void YLA_SPREAD_S(dope_vector<1>* result, const void* source, word_t elem_len,
                             std::int32_t dim, std::int32_t ncopies) {
  if (dim != 1) __f_illegal_dimension(static_cast<word_t>(static_cast<sword_t>(dim)));
  const word_t copies = ncopies > 0 ? static_cast<word_t>(ncopies) : 0;
  spread(reinterpret_cast<word_t*>(result), static_cast<const char*>(source), 0, nullptr, nullptr,
         elem_len, 1, copies);
}

#define YLA_SPREAD_ENTRY(N)                                                                  \
  YLA_EXPORT void YLA_SPREAD_A(N)(dope_vector<N + 1> * result, const dope_vector<N>* source, \
                                  word_t elem_len, std::int32_t dim, std::int32_t ncopies) { \
    spread_array<N>(result, source, elem_len, dim, ncopies);                                 \
  }
YLA_RANKS_1_6(YLA_SPREAD_ENTRY)
