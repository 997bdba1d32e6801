// The small-dimension kernels compiled one instruction-set level to a source: each
// pp_<x>gemm_asp_<level>.cpp compiles one level of one precision, and pp_<x>gemm_asp.cpp the
// entry, which calls the levels compiled there.
#pragma once

#include "kernels/small/small_gemm_core.hpp"

// The level functions of one element type, each of them declared with the one signature.
#define YLA_ASP_LEVEL_FUNCTION(level, E)                                                        \
  void yla::small::level<E>(const yla::small::operands<E>&, yla::small::shape, yla::small::i32, \
                            yla::small::i32, yla::small::i32, E, E, E*, yla::small::i64, int)

// Compiles one level of one precision here.
#define YLA_ASP_LEVEL(level, E) template YLA_ASP_LEVEL_FUNCTION(level, E);

// The entry of one precision, with its levels compiled elsewhere.
#define YLA_ASP_ENTRY(name, E)                              \
  extern template YLA_ASP_LEVEL_FUNCTION(inline_scalar, E); \
  extern template YLA_ASP_LEVEL_FUNCTION(inline_sse2, E);   \
  extern template YLA_ASP_LEVEL_FUNCTION(inline_avx2, E);   \
  YLA_ASP_KERNEL(name, E)
