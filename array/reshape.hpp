// RESHAPE: the frame that every member runs, and the macros that stamp the members of one form.
// The members are spread over one source file per form so that they compile in parallel.
#pragma once

#include <cstdint>

#include "array/reshape_members.hpp"
#include "common/dope.hpp"

namespace yla {

// Which optional arguments a member has.
enum reshape_form : unsigned { kReshapePlain = 0, kReshapeOrder = 1, kReshapePad = 2 };

// RESHAPE(SOURCE, SHAPE, PAD, ORDER) into the rank-m result descriptor for a rank-n SOURCE.
// order and pad are read only when form names them; pad_rank is PAD's rank.
void reshape_frame(unsigned form, word_t* result, int m, const word_t* source, int n,
                   word_t elem_len, const word_t* shape, const word_t* order, const word_t* pad,
                   std::int32_t pad_rank);

}  // namespace yla

// The ordered copy's two-dimensional exchange of na by nb elements of elem_len bytes: element
// (a, b) moves from src + a*elem_len + b*sb to dst + a*da + b*elem_len. vector chooses the AVX2
// form for 4- and 8-byte elements (sb and da multiples of the length); callers ask for it only
// where the processor has AVX2.
YLA_INTERNAL void yla_reshape_exchange(char* dst, const char* src, yla::word_t na, yla::word_t nb,
                                       yla::sword_t sb, yla::sword_t da, yla::word_t elem_len,
                                       int vector);

#define YLA_RESHAPE_WORDS(d) reinterpret_cast<yla::word_t*>(d)
#define YLA_RESHAPE_CWORDS(d) reinterpret_cast<const yla::word_t*>(d)

#define YLA_RESHAPE_ENTRY(N, M)                                                              \
  YLA_EXPORT void YLA_RESHAPE(N, M)(yla::dope_vector<M> * result,                            \
                                    const yla::dope_vector<N>* source, yla::word_t elem_len, \
                                    const yla::dope_vector<1>* shape) {                      \
    yla::reshape_frame(yla::kReshapePlain, YLA_RESHAPE_WORDS(result), M,                     \
                       YLA_RESHAPE_CWORDS(source), N, elem_len, YLA_RESHAPE_CWORDS(shape),   \
                       nullptr, nullptr, 0);                                                 \
  }

#define YLA_RESHAPE_O_ENTRY(N, M)                                                            \
  YLA_EXPORT void YLA_RESHAPE_O(N, M)(                                                       \
      yla::dope_vector<M> * result, const yla::dope_vector<N>* source, yla::word_t elem_len, \
      const yla::dope_vector<1>* shape, const yla::dope_vector<1>* order) {                  \
    yla::reshape_frame(yla::kReshapeOrder, YLA_RESHAPE_WORDS(result), M,                     \
                       YLA_RESHAPE_CWORDS(source), N, elem_len, YLA_RESHAPE_CWORDS(shape),   \
                       YLA_RESHAPE_CWORDS(order), nullptr, 0);                               \
  }

// PAD's rank comes at run time, so its descriptor is taken as words.
#define YLA_RESHAPE_P_ENTRY(N, M)                                                                  \
  YLA_EXPORT void YLA_RESHAPE_P(N, M)(                                                             \
      yla::dope_vector<M> * result, const yla::dope_vector<N>* source, yla::word_t elem_len,       \
      const yla::dope_vector<1>* shape, const yla::word_t* pad, std::int32_t pad_rank) {           \
    yla::reshape_frame(yla::kReshapePad, YLA_RESHAPE_WORDS(result), M, YLA_RESHAPE_CWORDS(source), \
                       N, elem_len, YLA_RESHAPE_CWORDS(shape), nullptr, pad, pad_rank);            \
  }

#define YLA_RESHAPE_PO_ENTRY(N, M)                                                                \
  YLA_EXPORT void YLA_RESHAPE_PO(N, M)(                                                           \
      yla::dope_vector<M> * result, const yla::dope_vector<N>* source, yla::word_t elem_len,      \
      const yla::dope_vector<1>* shape, const yla::dope_vector<1>* order, const yla::word_t* pad, \
      std::int32_t pad_rank) {                                                                    \
    yla::reshape_frame(yla::kReshapePad | yla::kReshapeOrder, YLA_RESHAPE_WORDS(result), M,       \
                       YLA_RESHAPE_CWORDS(source), N, elem_len, YLA_RESHAPE_CWORDS(shape),        \
                       YLA_RESHAPE_CWORDS(order), pad, pad_rank);                                 \
  }
