// TRANSPOSE: sections of shared read-only matrices through the entry point (the tiled kernel
// and the element loop), and the internal kernel in place on a matrix of the call's own, large
// enough that its bookkeeping is cleared in parallel through the microtasking run-time.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "common/fixture.hpp"
#include "common/hidden.hpp"
#include "common/platform.hpp"
#include "concurrency/row.hpp"

namespace transpose_row_unit {

using fixture::sword_t;
using fixture::word_t;

extern "C" void __f_transpose_a2(word_t* result, const word_t* array, word_t elem_len);

namespace {

// Parallel regions started by this thread: the in-place calls must each start one.
thread_local int regions = 0;

template <class T>
using trans_fn = void (*)(const char*, const T*, T*, const sword_t*, const sword_t*, T*);

template <class T>
trans_fn<T> kernel() {
  static const trans_fn<T> f = hidden::function<trans_fn<T>>(
      YLA_LIB_PATH, sizeof(T) == 8 ? "__f___qv_dtrans_" : "__f___qv_strans_");
  return f;
}

}  // namespace

extern "C" void __mt_MasterFunction_(const yla_mt_loop* loop, yla_mt_body body, void* shared, int a,
                                     int b, int c) {
  using master_fn = decltype(&__mt_MasterFunction_);
  static const master_fn next =
      reinterpret_cast<master_fn>(dlsym(RTLD_NEXT, "__mt_MasterFunction_"));
  ++regions;
  next(loop, body, shared, a, b, c);
}

namespace {

// A shared matrix of elem_len-byte elements with distinct bytes, filled before the threads start.
fixture::darray shared_matrix(std::size_t elem_len, word_t rows, word_t cols) {
  fixture::darray a(elem_len, {{rows, cols}});
  for (std::size_t k = 0; k < a.count(); ++k)
    for (std::size_t b = 0; b < elem_len; ++b)
      a.at_position(k)[b] = static_cast<char>(k * 29 + b * 7 + 1);
  return a;
}

// TRANSPOSE of the e1 by e2 section of `a` that starts at element (i0, 0).
void transpose_section(std::vector<unsigned char>& bytes, fixture::darray& a, word_t i0, word_t e1,
                       word_t e2) {
  word_t view[8];
  std::memcpy(view, a.words(), sizeof view);
  view[0] = reinterpret_cast<word_t>(a.at({i0, 0}));
  view[1] = e1;
  view[2] = e2;
  word_t r[8] = {};
  __f_transpose_a2(r, view, a.elem_len());
  concurrency::take_result(bytes, r, 2, a.elem_len());
}

// In place, m by n with m*n past the parallel threshold; alpha 1 or an exact scaling.
template <class T>
void in_place(std::vector<unsigned char>& bytes, int seed) {
  const sword_t m = 61 + seed, n = 100 + 2 * seed;
  std::vector<T> a(static_cast<std::size_t>(m * n));
  for (std::size_t k = 0; k < a.size(); ++k)
    a[k] = static_cast<T>(static_cast<int>((k * 37 + seed) % 2001) - 1000);
  const T alpha = seed % 2 ? T(1) : T(0.5);
  if (kernel<T>() == nullptr) {
    ADD_FAILURE() << "no transposition kernel in " << YLA_LIB_PATH;
    return;
  }
  const int before = regions;
  kernel<T>()("I", &alpha, a.data(), &m, &n, nullptr);
  if (regions != before + 1) ADD_FAILURE() << "the bookkeeping was not cleared in parallel";
  concurrency::append(bytes, a.data(), a.size() * sizeof(T));
}

std::vector<unsigned char> transpose_row(int seed) {
  static fixture::darray doubles = shared_matrix(8, 70, 50);
  static fixture::darray halves = shared_matrix(2, 45, 40);
  const word_t s = static_cast<word_t>(seed);
  std::vector<unsigned char> bytes;
  transpose_section(bytes, doubles, s, 33 + 6 * s, 32 + 3 * s);
  transpose_section(bytes, halves, 2 * s, 30 + s, 17 + 4 * s);
  in_place<double>(bytes, seed);
  in_place<float>(bytes, seed);
  return bytes;
}

}  // namespace

YLA_CONCURRENCY_ROW("transpose", transpose_row);

}  // namespace transpose_row_unit
