// The template core of the kernel-backed MATMUL and DOT_PRODUCT members.
//
// MATMUL and DOT_PRODUCT of same-kind REAL(4), REAL(8), COMPLEX(4) and COMPLEX(8) operands:
// the descriptors become BLAS-style arguments (column-major operands with a unit first stride
// and a leading dimension, vectors with an increment) and the kernel layer computes. Operands
// that are not in that form are packed into dense temporaries first; REAL(8) and COMPLEX(8)
// data that is not 8-byte aligned goes to the unaligned variants.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "common/dope.hpp"
#include "common/fatal.hpp"
#include "common/gather.hpp"
#include "common/kinds.hpp"
#include "common/result.hpp"
#include "kernels/precision.hpp"

namespace yla::backed {

// A problem size for the kernel layer's 32-bit arguments; one that does not fit cannot be
// computed there and is reported as a lack of space.
inline std::int32_t size32(word_t extent) {
  if (extent > static_cast<word_t>(INT32_MAX)) __f_out_of_space(extent);
  return static_cast<std::int32_t>(extent);
}

// A byte stride as an element count that the kernels can take: a whole number of elements
// that fits a 32-bit integer (non-negative where `signed_ok` is false), or false.
template <class T>
bool elements(sword_t stride, bool signed_ok, std::int32_t* out) {
  if (stride % static_cast<sword_t>(sizeof(T)) != 0) return false;
  const sword_t e = stride / static_cast<sword_t>(sizeof(T));
  if (e > INT32_MAX || e < (signed_ok ? INT32_MIN + 1 : 0)) return false;
  *out = static_cast<std::int32_t>(e);
  return true;
}

// A dense column-major copy of the rows by cols operand at base with the given byte strides.
template <class T>
T* dense_copy(const char* base, word_t rows, word_t cols, sword_t s1, sword_t s2) {
  const word_t extent[2] = {rows, cols};
  const sword_t stride[2] = {s1, s2};
  T* copy = static_cast<T*>(allocate(dense_bytes(extent, 2, sizeof(T))));
  gather(reinterpret_cast<char*>(copy), base, 2, extent, stride, sizeof(T));
  return copy;
}

// A matrix as the kernels take it: in place where its columns are dense and its column stride
// a non-negative whole number of elements that fits, else a dense copy of its rows by cols
// elements (leading dimension rows).
template <class T>
struct matrix_operand {
  const T* start;
  std::int32_t ld = 0;
  T* copy = nullptr;
  matrix_operand(const dope_view& x, word_t rows, word_t cols) {
    if (x.stride(0) == sizeof(T) && elements<T>(x.stride(1), false, &ld)) {
      start = reinterpret_cast<const T*>(x.base());
    } else {
      start = copy = dense_copy<T>(x.base(), rows, cols, x.stride(0), x.stride(1));
      ld = static_cast<std::int32_t>(rows);
    }
  }
  ~matrix_operand() { std::free(copy); }
  matrix_operand(const matrix_operand&) = delete;
  matrix_operand& operator=(const matrix_operand&) = delete;
};

// A vector as the kernels take it: its start (the element lowest in storage for a negative
// increment, so that the kernel walks elements 1..n in order) and increment, or a dense copy of
// its first n elements where its stride is no whole number of elements.
template <class T>
struct vector_operand {
  const T* start;
  std::int32_t inc;
  T* copy = nullptr;
  vector_operand(const dope_view& v, std::int32_t n) {
    if (elements<T>(v.stride(0), true, &inc)) {
      start = reinterpret_cast<const T*>(inc < 0 ? v.base() + (n - 1) * v.stride(0) : v.base());
    } else {
      start = copy = dense_copy<T>(v.base(), static_cast<word_t>(n), 1, v.stride(0), 0);
      inc = 1;
    }
  }
  ~vector_operand() { std::free(copy); }
  vector_operand(const vector_operand&) = delete;
  vector_operand& operator=(const vector_operand&) = delete;
};

inline bool off8(const void* p) {
  return !aligned(p, 8);
}

template <class T>
constexpr T one() {
  if constexpr (std::is_floating_point_v<T>)
    return T(1);
  else
    return T{1, 0};
}

// result(M, N) = MATRIX_A(M, K) . MATRIX_B(K, N)
template <class T>
void matmul_a22(word_t* result, const word_t* ma, const word_t* mb) {
  using R = kernels::precision<T>;
  if (result == nullptr || ma == nullptr || mb == nullptr || ma[0] == 0 || mb[0] == 0)
    __f_unassociated_array();
  const dope_view a{ma, 2}, b{mb, 2};
  if (b.extent(0) < a.extent(1)) __f_nonconformable_array();
  const std::int32_t m = size32(a.extent(0)), k = size32(a.extent(1)), n = size32(b.extent(1));
  const word_t extent[2] = {a.extent(0), b.extent(1)};
  T* block = static_cast<T*>(allocate(dense_bytes(extent, 2, sizeof(T))));
  result_publish(result, 2, block, extent, sizeof(T));

  const matrix_operand<T> pa(a, a.extent(0), a.extent(1)), pb(b, a.extent(1), b.extent(1));
  static constexpr T alpha = one<T>(), beta{};
  const std::int32_t ldc = m;
  const char letter = 'N';
  if constexpr (R::unaligned) {
    if (off8(&alpha) || off8(pa.start) || off8(pb.start) || off8(&beta) || off8(block)) {
      R::gemm_don(&letter, &letter, &m, &n, &k, &alpha, pa.start, &pa.ld, pb.start, &pb.ld, &beta,
                  block, &ldc);
      return;
    }
  }
  R::gemm_entry(&letter, &letter, &m, &n, &k, &alpha, pa.start, &pa.ld, pb.start, &pb.ld, &beta,
                block, &ldc, 1, 1);
}

// result(M) = MATRIX_A(M, N) . VECTOR(N)
template <class T>
void matmul_a21(word_t* result, const word_t* ma, const word_t* vb) {
  using R = kernels::precision<T>;
  if (result == nullptr || ma == nullptr || vb == nullptr || ma[0] == 0 || vb[0] == 0)
    __f_unassociated_array();
  const dope_view a{ma, 2}, v{vb, 1};
  if (v.extent(0) != 0 && v.extent(0) < a.extent(1)) __f_nonconformable_array();
  const std::int32_t m = size32(a.extent(0)), n = size32(a.extent(1));
  const word_t extent[1] = {a.extent(0)};
  T* block = static_cast<T*>(allocate(dense_bytes(extent, 1, sizeof(T))));
  result_publish(result, 1, block, extent, sizeof(T));
  // No inner dimension or no vector: every element is a sum of nothing.
  if (n == 0 || v.extent(0) == 0) {
    for (std::int32_t i = 0; i < m; ++i) block[i] = T{};
    return;
  }
  const matrix_operand<T> pa(a, a.extent(0), a.extent(1));
  // The vector goes with its own increment.
  const vector_operand<T> px(v, n);
  static constexpr T alpha = one<T>(), beta{};
  const std::int32_t incy = 1;
  const char letter = 'N';
  if constexpr (R::unaligned) {
    if (off8(&alpha) || off8(pa.start) || off8(px.start) || off8(&beta) || off8(block)) {
      R::gemv_don(&letter, &m, &n, &alpha, pa.start, &pa.ld, px.start, &px.inc, &beta, block,
                  &incy);
      return;
    }
  }
  R::gemv_entry(&letter, &m, &n, &alpha, pa.start, &pa.ld, px.start, &px.inc, &beta, block, &incy,
                1);
}

// The number of elements summed, after the checks; 0 when VECTOR_B is empty.
inline std::int32_t dot_length(const word_t* va, const word_t* vb) {
  if (va == nullptr || vb == nullptr || va[0] == 0 || vb[0] == 0) __f_unassociated_array();
  if (vb[1] == 0) return 0;
  if (vb[1] < va[1]) __f_nonconformable_array();
  return size32(va[1]);
}

// DOT_PRODUCT(VECTOR_A, VECTOR_B) of REAL vectors.
template <class T>
T dotprod_real(const word_t* va, const word_t* vb) {
  using R = kernels::precision<T>;
  const std::int32_t n = dot_length(va, vb);
  if (n == 0) return T(0);
  const vector_operand<T> x(dope_view{va, 1}, n), y(dope_view{vb, 1}, n);
  if constexpr (R::unaligned) {
    if (off8(x.start) || off8(y.start)) return R::dot_don(&n, x.start, &x.inc, y.start, &y.inc);
  }
  return R::dot(&n, x.start, &x.inc, y.start, &y.inc);
}

// DOT_PRODUCT(VECTOR_A, VECTOR_B) = sum conj(VECTOR_A(i)) VECTOR_B(i), stored at *result.
template <class T>
void dotprod_complex(T* result, const word_t* va, const word_t* vb) {
  using R = kernels::precision<T>;
  const std::int32_t n = dot_length(va, vb);
  if (n == 0) {
    store(result, T{});
    return;
  }
  const vector_operand<T> x(dope_view{va, 1}, n), y(dope_view{vb, 1}, n);
  if constexpr (R::unaligned) {
    if (off8(x.start) || off8(y.start))
      return R::dotc_don(result, &n, x.start, &x.inc, y.start, &y.inc);
  }
  R::dotc(result, &n, x.start, &x.inc, y.start, &y.inc);
}

}  // namespace yla::backed
