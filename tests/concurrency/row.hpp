// One row of the concurrency test: a family's representative call, run on its own data.
//
// A family adds a row by defining, in a file of its own under tests/concurrency/, a function
// that calls one member of the family once for `seed` and returns the bytes of what it
// computed (result elements, the scalar result, or the array it changed in place), and
// registering it with YLA_CONCURRENCY_ROW. Operands that every thread shares must be built once
// before the threads start (a function-local static) and only read afterwards; everything the
// call writes must belong to this call. The runner computes each seed's bytes on one thread
// first, then has eight threads call the row many times with mixed seeds and compares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace concurrency {

using row_fn = std::vector<unsigned char> (*)(int seed);

struct row {
  const char* family;
  row_fn run;
};

// Adds a row; returns true so that it can initialise a namespace-scope constant.
bool add_row(const char* family, row_fn run);

// Appends the n bytes at p to out.
inline void append(std::vector<unsigned char>& out, const void* p, std::size_t n) {
  if (n == 0) return;
  const auto* b = static_cast<const unsigned char*>(p);
  out.insert(out.end(), b, b + n);
}

// Appends the elements of the dense result that an entry point allocated for the rank-M
// descriptor r (elements of elem_len bytes), then frees the result block.
inline void take_result(std::vector<unsigned char>& out, const std::uintptr_t* r, int rank,
                        std::size_t elem_len) {
  std::size_t n = elem_len;
  for (int d = 0; d < rank; ++d) n *= r[1 + d];
  append(out, reinterpret_cast<const void*>(r[0]), n);
  std::free(reinterpret_cast<void*>(r[0]));
}

}  // namespace concurrency

#define YLA_CONCURRENCY_CAT_(a, b) a##b
#define YLA_CONCURRENCY_CAT(a, b) YLA_CONCURRENCY_CAT_(a, b)
#define YLA_CONCURRENCY_ROW(family, fn)                                                \
  [[maybe_unused]] static const bool YLA_CONCURRENCY_CAT(concurrency_row_, __LINE__) = \
      ::concurrency::add_row(family, fn)
