// gfortran's DOT_PRODUCT and MATMUL, reached through routines with C binding, for comparison.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "array2/product_pairs.hpp"

extern "C" {

// oracle_products_<a><b>(op, m, k, n, a, b, r) on dense operands of kinds a and b, the result
// in the kind MATMUL gives the pair (also for op 0):
//   op 0  r(1) = DOT_PRODUCT(a(1:k), b(1:k))      op 2  r(1:m) = MATMUL(a(m, k), b(1:k))
//   op 1  r(1:n) = MATMUL(a(1:k), b(k, n))        op 3  r(m, n) = MATMUL(a(m, k), b(k, n))
#define ORACLE_PRODUCTS_DECL(ka, kb)                                                             \
  void oracle_products_##ka##kb(std::int32_t op, std::int32_t m, std::int32_t k, std::int32_t n, \
                                const void* a, const void* b, void* r);
YLA_PAIRS_GENERIC(ORACLE_PRODUCTS_DECL)
YLA_PAIRS_SAME_KIND(ORACLE_PRODUCTS_DECL)
#undef ORACLE_PRODUCTS_DECL

}  // extern "C"

// Any DOT_PRODUCT member F called the same way: its result's bytes stored at out (members with
// a complex result store it there themselves, the others return it).
template <auto F, class W>
void dot_bytes(void* out, const W* a, const W* b) {
  if constexpr (std::is_invocable_v<decltype(F), void*, const W*, const W*>) {
    F(out, a, b);
  } else {
    const auto v = F(a, b);
    std::memcpy(out, &v, sizeof v);
  }
}
