// TRANSFER(SOURCE, MOLD [, SIZE]): the bytes of SOURCE, its elements taken in array element
// order, reread with the element length of MOLD. Only bytes move; the copy stops at the end of
// the result, the last SOURCE element copied in part when it reaches past that end, and result
// bytes beyond the SOURCE bytes are left as they were.
#include "array/transfer_members.hpp"
#include "common/gather.hpp"
#include "common/result.hpp"

namespace {

using namespace yla;

// SOURCE as the members see it; rank 0 is a scalar of elem_len bytes at base.
struct source_bytes {
  const char* base;
  int rank;
  const word_t* extent;
  const sword_t* stride;
  word_t elem_len;
};

source_bytes scalar_source(const void* source, word_t length) {
  return {static_cast<const char*>(source), 0, nullptr, nullptr, length};
}

template <int N>
source_bytes array_source(const dope_vector<N>* source, word_t elem_len) {
  if (source->base == nullptr) __f_unassociated_array();
  return {static_cast<const char*>(source->base), N, source->extent, source->stride, elem_len};
}

// Copies the first min(L, capacity) bytes of SOURCE to out.
void copy_bytes(void* out, const source_bytes& s, word_t capacity) {
  gather(static_cast<char*>(out), s.base, s.rank, s.extent, s.stride, s.elem_len, capacity);
}

// A rank-1 result of n elements of mold bytes in a block of exactly n * mold bytes.
void array_result(dope_vector<1>* result, const source_bytes& s, word_t n, word_t mold) {
  const word_t capacity = mul_size(n, mold);
  void* block = allocate(capacity);
  copy_bytes(block, s, capacity);
  result_publish(reinterpret_cast<word_t*>(result), 1, block, &n, mold);
}

// As many elements as it takes to hold every SOURCE byte; none for a MOLD of no bytes.
void fitted_result(dope_vector<1>* result, const source_bytes& s, word_t mold) {
  const word_t length = dense_bytes(s.extent, s.rank, s.elem_len);
  const word_t n = mold == 0 ? 0 : length / mold + (length % mold != 0 ? 1 : 0);
  array_result(result, s, n, mold);
}

void sized_result(dope_vector<1>* result, const source_bytes& s, word_t mold, std::int32_t size) {
  // No block can hold a negative number of elements, whatever their length.
  if (size < 0) __f_out_of_space(~word_t{0});
  array_result(result, s, static_cast<word_t>(size), mold);
}

}  // namespace

YLA_EXPORT void YLA_TRANSFER_S(void* result, const void* source, word_t source_len,
                               word_t result_len) {
  copy_bytes(result, scalar_source(source, source_len), result_len);
}

YLA_EXPORT void YLA_TRANSFER_A(dope_vector<1>* result, const void* source, word_t source_len,
                               word_t mold_len) {
  fitted_result(result, scalar_source(source, source_len), mold_len);
}

YLA_EXPORT void YLA_TRANSFER_SZ_A(dope_vector<1>* result, const void* source, word_t source_len,
                                  word_t mold_len, std::int32_t size) {
  sized_result(result, scalar_source(source, source_len), mold_len, size);
}

#define YLA_TRANSFER_ENTRIES(N)                                                                    \
  YLA_EXPORT void YLA_TRANSFER_S_N(N)(void* result, const dope_vector<N>* source, word_t elem_len, \
                                      word_t result_len) {                                         \
    copy_bytes(result, array_source(source, elem_len), result_len);                                \
  }                                                                                                \
  YLA_EXPORT void YLA_TRANSFER_A_N(N)(dope_vector<1> * result, const dope_vector<N>* source,       \
                                      word_t elem_len, word_t mold_len) {                          \
    fitted_result(result, array_source(source, elem_len), mold_len);                               \
  }                                                                                                \
  YLA_EXPORT void YLA_TRANSFER_SZ_A_N(N)(dope_vector<1> * result, const dope_vector<N>* source,    \
                                         word_t elem_len, word_t mold_len, std::int32_t size) {    \
    sized_result(result, array_source(source, elem_len), mold_len, size);                          \
  }
YLA_RANKS_1_7(YLA_TRANSFER_ENTRIES)
