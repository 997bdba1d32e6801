// ALLOCATED, LBOUND, UBOUND and SIZE: answers from the descriptor alone, never touching the
// elements. The INTEGER(4) forms compute in the word width and return the low 32 bits; the i8
// forms widen the words to 64 bits (lower bound with its sign, extent without).
#include "array/inquiry_members.hpp"
#include "common/result.hpp"

namespace {

using namespace yla;

// R is the result type: int32_t for the INTEGER(4) forms, int64_t for the i8 forms.
template <class R, int N>
R lower_bound(const dope_vector<N>* a, int d) {
  // An empty dimension reports lower bound 1 whatever the descriptor holds, and upper_bound
  // reports 0 for it, so a zero-extent dimension always reads as 1:0.
  if (a->extent[d] == 0) return 1;
  // The INTEGER(8) forms convert the stored lower bound straight to 64 bits, keeping its sign.
  if constexpr (sizeof(R) == 8) return static_cast<R>(a->lbound[d]);
  // The INTEGER(4) forms pass the bound through the unsigned word and keep its low 32 bits, so a
  // bound that fits in 32 bits, such as -5, comes back unchanged.
  return static_cast<R>(static_cast<word_t>(a->lbound[d]));
}

template <class R, int N>
R upper_bound(const dope_vector<N>* a, int d) {
  if (a->extent[d] == 0) return 0;
  if constexpr (sizeof(R) == 8) {
    // The lower bound is widened with its sign and the extent without, and the sum is formed in
    // unsigned 64-bit arithmetic so that it wraps rather than overflowing a signed type.
    const std::uint64_t l = static_cast<std::uint64_t>(static_cast<std::int64_t>(a->lbound[d]));
    // Example: lower bound -3 and extent 5 give 2^64-3 + 5 - 1, which wraps to 1, the upper bound
    // of -3:1.
    return static_cast<R>(l + static_cast<std::uint64_t>(a->extent[d]) - 1);
  }
  // The word-width sum is truncated to its low 32 bits by the conversion to the int32_t result.
  return static_cast<R>(static_cast<word_t>(a->lbound[d]) + a->extent[d] - 1);
}

template <class R, int N>
R array_size(const dope_vector<N>* a) {
  using U = std::conditional_t<sizeof(R) == 8, std::uint64_t, word_t>;
  // Starting at 1 makes the product of the extents; any zero extent makes the whole size 0.
  U n = 1;
  // Example: extents 3 and 4 give 12; the multiplication is unsigned, so a product too large for
  // the width wraps instead of being undefined.
  for (int d = 0; d < N; ++d) n *= static_cast<U>(a->extent[d]);  // wraps, as the kind says
  return static_cast<R>(n);
}

// Bound of one dimension (DIM form): base checked first, then DIM.
template <bool Upper, class R, int N>
R bound_dim(const dope_vector<N>* a, std::int32_t dim) {
  // The association test comes before the DIM test, so an unassociated array is reported even when
  // DIM is also out of range.
  if (a->base == nullptr) __f_unassociated_array();
  // DIM is sign-extended to the word before it is passed, so a negative DIM is reported with its
  // signed value.
  if (dim < 1 || dim > N) __f_illegal_dimension(static_cast<word_t>(static_cast<sword_t>(dim)));
  // DIM counts from 1, while the descriptor's arrays count from 0.
  return Upper ? upper_bound<R>(a, dim - 1) : lower_bound<R>(a, dim - 1);
}

// All bounds as a rank-1 array of N elements.
template <bool Upper, class R, int N>
void bounds(dope_vector<1>* result, const dope_vector<N>* a) {
  // The array is tested before the result is allocated, so no result is made for an unassociated
  // array.
  if (a->base == nullptr) __f_unassociated_array();
  const word_t extent[1] = {N};
  // The result holds one element of sizeof(R) bytes per dimension; dimension d goes at byte offset
  // d * sizeof(R).
  char* out = make_result(result, extent, sizeof(R));
  for (int d = 0; d < N; ++d)
    store<R>(out + d * sizeof(R), Upper ? upper_bound<R>(a, d) : lower_bound<R>(a, d));
}

template <class R, int N>
R extent_dim(const dope_vector<N>* a, std::int32_t dim) {
  // SIZE with DIM tests only DIM; unlike bound_dim, it reads the extent without looking at base.
  if (dim < 1 || dim > N) __f_illegal_dimension(static_cast<word_t>(static_cast<sword_t>(dim)));
  using U = std::conditional_t<sizeof(R) == 8, std::uint64_t, word_t>;
  // The extent is converted through an unsigned type of the result's width, so the INTEGER(4) form
  // keeps its low 32 bits.
  return static_cast<R>(static_cast<U>(a->extent[dim - 1]));
}

}  // namespace

// ALLOCATED answers from the base pointer alone: it returns 1 when base is non-null and 0
// otherwise.
#define YLA_INQUIRY_ENTRIES(N)                                                            \
  YLA_EXPORT int32_result YLA_ALLOCATED(N)(const dope_vector<N>* a) {                     \
    return a->base != nullptr;                                                            \
  }                                                                                       \
  YLA_EXPORT void YLA_LBOUND_A(N)(dope_vector<1> * r, const dope_vector<N>* a) {          \
    bounds<false, std::int32_t>(r, a);                                                    \
  }                                                                                       \
  YLA_EXPORT void YLA_LBOUND_A_I8(N)(dope_vector<1> * r, const dope_vector<N>* a) {       \
    bounds<false, std::int64_t>(r, a);                                                    \
  }                                                                                       \
  YLA_EXPORT int32_result YLA_LBOUND_S(N)(const dope_vector<N>* a, std::int32_t dim) {    \
    return bound_dim<false, std::int32_t>(a, dim);                                        \
  }                                                                                       \
  YLA_EXPORT std::int64_t YLA_LBOUND_S_I8(N)(const dope_vector<N>* a, std::int32_t dim) { \
    return bound_dim<false, std::int64_t>(a, dim);                                        \
  }                                                                                       \
  YLA_EXPORT void YLA_UBOUND_A(N)(dope_vector<1> * r, const dope_vector<N>* a) {          \
    bounds<true, std::int32_t>(r, a);                                                     \
  }                                                                                       \
  YLA_EXPORT void YLA_UBOUND_A_I8(N)(dope_vector<1> * r, const dope_vector<N>* a) {       \
    bounds<true, std::int64_t>(r, a);                                                     \
  }                                                                                       \
  YLA_EXPORT int32_result YLA_UBOUND_S(N)(const dope_vector<N>* a, std::int32_t dim) {    \
    return bound_dim<true, std::int32_t>(a, dim);                                         \
  }                                                                                       \
  YLA_EXPORT std::int64_t YLA_UBOUND_S_I8(N)(const dope_vector<N>* a, std::int32_t dim) { \
    return bound_dim<true, std::int64_t>(a, dim);                                         \
  }                                                                                       \
  YLA_EXPORT int32_result YLA_SIZE(N)(const dope_vector<N>* a) {                          \
    return array_size<std::int32_t>(a);                                                   \
  }                                                                                       \
  YLA_EXPORT int32_result YLA_SIZE_D(N)(const dope_vector<N>* a, std::int32_t dim) {      \
    return extent_dim<std::int32_t>(a, dim);                                              \
  }                                                                                       \
  YLA_EXPORT std::int64_t YLA_SIZEI8(N)(const dope_vector<N>* a) {                        \
    return array_size<std::int64_t>(a);                                                   \
  }                                                                                       \
  YLA_EXPORT std::int64_t YLA_SIZEI8_D(N)(const dope_vector<N>* a, std::int32_t dim) {    \
    return extent_dim<std::int64_t>(a, dim);                                              \
  }

// The thirteen entry points are stamped once for each rank from 1 through 7.
YLA_RANKS_1_7(YLA_INQUIRY_ENTRIES)
