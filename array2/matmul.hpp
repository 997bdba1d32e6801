// The frames of the generic MATMUL members (array2/matmul*.cpp). Each result element is one
// element sum of array2/elements.hpp over the k terms of a row of MATRIX_A (or the vector) and
// a column of MATRIX_B (or the vector), so the forms agree bit for bit on the same data.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "array2/elements.hpp"
#include "array2/lanes.hpp"
#include "array2/matmul_members.hpp"
#include "array2/products_isa.hpp"
#include "common/fatal.hpp"
#include "common/result.hpp"

namespace yla::products {

template <class A, class B>
using matmul_kind_t = typename matmul_kind<A, B>::type;

// A result of `count` elements of es bytes, all zero bytes (integer 0, +0, false), in a block of
// `empty_bytes` when count is 0.
inline char* zero_block(word_t count, word_t es, word_t empty_bytes) {
  const word_t bytes = count == 0 ? empty_bytes : mul_size(count, es);
  char* out = static_cast<char*>(allocate(bytes));
  // Hide the block's origin, so that the compiler does not fold malloc and memset into calloc.
  asm("" : "+r"(out));
  if (count != 0) std::memset(out, 0, bytes);
  return out;
}

// ---- Loops over many result elements ------------------------------------------------------
//
// Every MATMUL result element is one element sum (array2/elements.hpp), and the loops below only
// choose which sums run side by side: a tile of lanes keeps one running sum per result element
// and adds term p to all of them before term p+1, so each element still sees its terms one at a
// time in increasing p. Independent sums are what the vector units work on. Integer sums wrap,
// so their terms may also be grouped along p.

// Result elements that the processor's vector loops serve. Binary128 sums stay with the
// one-element loop, and so do logical tests: each element reads nothing after its first true
// pair, and a tile reads every element's next pair until all of its elements are true.
template <class Ar>
constexpr bool lane_class =
    !std::is_same_v<typename Ar::acc, r16> && !std::is_same_v<typename Ar::acc, c32> &&
    !std::is_same_v<typename Ar::acc, bool>;

// The highest instruction-set level for the class (array2/products_isa.hpp).
template <class Ar>
constexpr isa_level top_isa = [] {
  if constexpr (requires { Ar::two_product_terms; })
    return Ar::two_product_terms ? isa_avx2 : isa_avx512;
  else
    return isa_avx512;
}();

// Sums per tile row: about one 512-bit register of running sums.
template <class Ar>
constexpr int lanes = sizeof(typename Ar::acc) >= 16 ? 4 : 64 / sizeof(typename Ar::acc);

// How the lanes of a tile find their MATRIX_A term: any byte stride apart, one element apart
// (so that a vector load takes them all), or one term shared by every lane.
enum lane_mode { any_stride, dense, shared };

// An L by J tile of result elements: element (l, j) is at out + l*es + j*out_next, and its term
// p pairs a + l*a_next + p*a_step with b + j*b_next + p*b_step. With `resume` the sums continue
// from the elements' present values (the terms before p = 1 already added).
//
//   DO p = 1, k
//     DO j = 1, J
//       DO l = 1, L
//         s(l, j) = s(l, j) + term(a(l, p), b(j, p))
//
// Integer sums whose result kind is narrower than the sum (INTEGER(1) and (2) results) run in the
// result's width (tile_arith): the sums wrap, so their low-order bytes do not depend on the
// higher ones, and narrower lanes hold more sums per vector.
template <class Ar, class R>
struct tile_arith : Ar {};
template <class A, class B, class R>
requires(sizeof(R) <
         sizeof(typename integer_arith<A, B>::acc)) struct tile_arith<integer_arith<A, B>, R> {
  using acc = std::make_unsigned_t<R>;
  static acc zero() { return 0; }
  template <class K>
  YLA_INLINE static acc resume(const char* p) {
    return static_cast<acc>(load<K>(p));
  }
  YLA_INLINE static bool step(acc& s, const char* a, const char* b) {
    const unsigned x = static_cast<acc>(load<A>(a)), y = static_cast<acc>(load<B>(b));
    s = static_cast<acc>(s + x * y);
    return false;
  }
};

// The precision of a sum: its own type, or its parts' for complex sums.
template <class S>
using sum_precision = std::conditional_t<is_complex<S>, precision_t<S>, S>;

// Integer sums in 64-bit lanes at 512 bits, whose multiply (VPMULLQ) only AVX-512 has: written
// with vectors, since GCC 12 vectorizes the unrolled tile below for these sums only in part and
// leaves a column of it to scalar multiplies. The same wrapping sums, term by term.
template <class Ar>
struct wide_integer : std::false_type {};
template <class A, class B>
struct wide_integer<integer_arith<A, B>>
    : std::bool_constant<sizeof(typename integer_arith<A, B>::acc) == 8> {
  using b_kind = B;
};

template <class Ar, class R, class A, int L, int J>
YLA_INLINE void wide_integer_tile(char* out, sword_t out_next, word_t k, bool resume, const char* a,
                                  sword_t a_step, const char* b, sword_t b_next, sword_t b_step) {
  using V = vec<std::uint64_t, L>;
  static_assert(sizeof(R) == 8);
  V s[J];
#pragma GCC unroll 16
  for (int j = 0; j < J; ++j) {
    s[j] = V{};
    if (resume) std::memcpy(&s[j], out + j * out_next, sizeof(V));
  }
  for (; k != 0; --k) {
    vec<A, L> raw;
    std::memcpy(&raw, a, sizeof raw);
    const V x = reinterpret_cast<V>(__builtin_convertvector(raw, vec<std::int64_t, L>));
#pragma GCC unroll 16
    for (int j = 0; j < J; ++j)
      s[j] += x * Ar::template value<typename wide_integer<Ar>::b_kind>(b + j * b_next);
    a += a_step;
    b += b_step;
    asm("" : "+r"(a), "+r"(b));  // as in tile below
  }
#pragma GCC unroll 16
  for (int j = 0; j < J; ++j) std::memcpy(out + j * out_next, &s[j], sizeof(V));
}

template <class Ar0, class R, class A, int L, int J, lane_mode M, int VB = 16>
YLA_INLINE void tile(char* out, sword_t out_next, word_t k, bool resume, const char* a,
                     sword_t a_next, sword_t a_step, const char* b, sword_t b_next,
                     sword_t b_step) {
  if constexpr (VB == 64 && M == dense && L > 1 && wide_integer<Ar0>::value) {
    wide_integer_tile<Ar0, R, A, L, J>(out, out_next, k, resume, a, a_step, b, b_next, b_step);
    return;
  }
  using Ar = tile_arith<Ar0, R>;
  const sword_t an = M == dense ? sword_t{sizeof(A)} : M == shared ? 0 : a_next;
  typename Ar::acc s[J][L];
  // Dense lanes whose conversion must not load them itself (array2/lanes.hpp) take their terms
  // from a copy made through registers, in pieces of one register each.
  constexpr bool apart = M == dense && L > 1 && load_apart<A, sum_precision<typename Ar::acc>>;
  constexpr int piece = std::min<int>(L * sizeof(A), VB);
#pragma GCC unroll 16
  for (int j = 0; j < J; ++j)
#pragma GCC unroll 16
    for (int l = 0; l < L; ++l)
      s[j][l] =
          resume ? Ar::template resume<R>(out + j * out_next + l * sword_t{sizeof(R)}) : Ar::zero();
  for (; k != 0; --k) {
    const char* at = a;
    [[maybe_unused]] char copy[L * sizeof(A)];
    if constexpr (apart) {
      through_registers<L * sizeof(A), piece>(copy, a);
      at = copy;
    }
#pragma GCC unroll 16
    for (int j = 0; j < J; ++j)
#pragma GCC unroll 16
      for (int l = 0; l < L; ++l) Ar::step(s[j][l], at + l * an, b + j * b_next);
    // Opaque steps: GCC 12 otherwise merges a load of the next term into this step's loads,
    // which reads one term beyond the operands on the last step.
    a += a_step;
    b += b_step;
    asm("" : "+r"(a), "+r"(b));
  }
#pragma GCC unroll 16
  for (int j = 0; j < J; ++j)
#pragma GCC unroll 16
    for (int l = 0; l < L; ++l)
      put_element<R>(out + j * out_next + l * sword_t{sizeof(R)}, s[j][l]);
}

// ---- Logical tiles -----------------------------------------------------------------------
//
// A logical element reads its pairs in increasing p and nothing after its first true one (the
// walk of array2/elements.hpp). A tile of such elements keeps, for each element, whether it is
// still false: the lanes of MATRIX_A (rows of a dense MATRIX_A) load under the mask of the rows
// that some column of the tile still needs, and a column's element of MATRIX_B is read only
// while some row still needs it. AVX-512 loads read nothing in a masked lane (nor fault there),
// so the tile reads exactly the pairs that the element walks read; the other levels take the
// walks one element at a time.
//
//   DO p = 1, k                      (while some element of the tile is still false)
//     DO j = 1, cols                 (the columns with an element still false)
//       DO l = 1, rows               (the elements (l, j) still false)
//         IF (a(l, p) .AND. b(p, j) is true) r(l, j) = true, and (l, j) reads no more
#if defined(__x86_64__) || defined(__i386__)
#define YLA_LOGICAL_TILE_TARGET __attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl")))

// The lanes of N elements of kind A at p whose bits are set in `lanes`, sign-extended to W (as
// the walk extends them); the other lanes are zero and their memory is not read.
template <class A, class W, class M>
YLA_LOGICAL_TILE_TARGET inline __m512i logical_lanes(M lanes, const char* p) {
  if constexpr (sizeof(W) == 4) {
    if constexpr (sizeof(A) == 1)
      return _mm512_maskz_cvtepi8_epi32(lanes, _mm_maskz_loadu_epi8(lanes, p));
    if constexpr (sizeof(A) == 2)
      return _mm512_maskz_cvtepi16_epi32(lanes, _mm256_maskz_loadu_epi16(lanes, p));
    if constexpr (sizeof(A) == 4) return _mm512_maskz_loadu_epi32(lanes, p);
  } else {
    if constexpr (sizeof(A) == 1)
      return _mm512_maskz_cvtepi8_epi64(lanes, _mm_maskz_loadu_epi8(lanes, p));
    if constexpr (sizeof(A) == 2)
      return _mm512_maskz_cvtepi16_epi64(lanes, _mm_maskz_loadu_epi16(lanes, p));
    if constexpr (sizeof(A) == 4)
      return _mm512_maskz_cvtepi32_epi64(lanes, _mm256_maskz_loadu_epi32(lanes, p));
    if constexpr (sizeof(A) == 8) return _mm512_maskz_loadu_epi64(lanes, p);
  }
}

// The lanes of a tile: bit l of open[j] is set while element (l, j) is still false and reading,
// bit l of found[j] once it is true.
template <class A, class B>
using logical_mask = std::conditional_t<sizeof(typename logical_arith<A, B>::wide) == 4,
                                        std::uint16_t, std::uint8_t>;

// kk steps of a tile of one vector of rows by J columns, or fewer once every element is decided:
// element (l, j) takes its pairs from a + l*sizeof(A) + p*a_step and b + j*b_next + p*b_step.
template <class A, class B, int J>
YLA_LOGICAL_TILE_TARGET void logical_tile(logical_mask<A, B>* open, logical_mask<A, B>* found,
                                          word_t kk, const char* a, sword_t a_step, const char* b,
                                          sword_t b_next, sword_t b_step) {
  using Ar = logical_arith<A, B>;
  using W = typename Ar::wide;
  using M = logical_mask<A, B>;
  for (; kk != 0; --kk, a += a_step, b += b_step) {
    M need = 0;
#pragma GCC unroll 16
    for (int j = 0; j < J; ++j) need |= open[j];
    if (need == 0) return;
    const __m512i x = logical_lanes<A, W>(need, a);
#pragma GCC unroll 16
    for (int j = 0; j < J; ++j) {
      if (open[j] == 0) continue;
      const W y = Ar::template value<B>(b + j * b_next);
      M t;
      if constexpr (sizeof(W) == 4)
        t = _mm512_mask_test_epi32_mask(open[j], x, _mm512_set1_epi32(y));
      else
        t = _mm512_mask_test_epi64_mask(open[j], x, _mm512_set1_epi64(y));
      found[j] |= t;
      open[j] &= static_cast<M>(~t);
    }
  }
}
#undef YLA_LOGICAL_TILE_TARGET
#endif

// The m by n logical result of a dense MATRIX_A (m by k, rows one element apart, a_step between
// columns) and MATRIX_B (b_step between rows, b_next between columns) in logical tiles, the
// result in column-major order at out; false (nothing done) where this level has no such tiles.
// Bands of 16 tiles of rows by J columns take the depth in blocks of 256 terms, so that a block
// of the band's rows stays in cache while every tile of the band walks it.
template <class A, class B, class R>
bool logical_tiles(char* out, word_t m, word_t n, word_t k, const char* a, sword_t a_step,
                   const char* b, sword_t b_step, sword_t b_next) {
#if defined(__x86_64__) || defined(__i386__)
  if (product_isa() != isa_avx512) return false;
  using M = logical_mask<A, B>;
  constexpr word_t N = 8 * sizeof(M), J = 8, G = 16, depth = 256;
  constexpr sword_t es = sizeof(R);
  const sword_t col = static_cast<sword_t>(m) * es;
  for (word_t i0 = 0; i0 < m; i0 += G * N)
    for (word_t j0 = 0; j0 < n; j0 += J) {
      const word_t groups = (std::min(G * N, m - i0) + N - 1) / N, cols = std::min(J, n - j0);
      M open[G][J], found[G][J];
      for (word_t g = 0; g < groups; ++g) {
        const word_t rows = std::min(N, m - i0 - g * N);
        for (word_t j = 0; j < J; ++j) {
          open[g][j] = j < cols ? static_cast<M>((std::uint32_t{1} << rows) - 1) : M(0);
          found[g][j] = 0;
        }
      }
      for (word_t p0 = 0; p0 < k; p0 += depth)
        for (word_t g = 0; g < groups; ++g)
          logical_tile<A, B, J>(
              open[g], found[g], std::min(depth, k - p0),
              a + static_cast<sword_t>((i0 + g * N) * sizeof(A)) +
                  static_cast<sword_t>(p0) * a_step,
              a_step, b + static_cast<sword_t>(j0) * b_next + static_cast<sword_t>(p0) * b_step,
              b_next, b_step);
      for (word_t j = 0; j < cols; ++j)
        for (word_t l = i0; l < std::min(i0 + G * N, m); ++l)
          put_element<R>(out + static_cast<sword_t>(l) * es + static_cast<sword_t>(j0 + j) * col,
                         ((found[(l - i0) / N][j] >> ((l - i0) % N)) & 1) != 0);
    }
  return true;
#else
  return false;
#endif
}

// Complex sums of binary32 or binary64 parts, which the split tiles below serve.
template <class Ar>
constexpr bool split_class = requires {
  Ar::two_product_terms;
}
&&lane_class<Ar>;

// An N by J tile of complex result elements kept split (array2/lanes.hpp): N consecutive rows of
// a dense MATRIX_A in the lanes of a vector of real parts and one of imaginary parts, J columns.
// Element (l, j) is at out + l*es + j*out_next; its term p pairs a + l*sizeof(A) + p*a_step with
// b + j*b_next + p*b_step. Each lane does what the scalar step does, in the same order:
//
//   DO p = 1, k
//     DO j = 1, J
//       s_re(:, j) = s_re(:, j) + (x_re(:) * y_re(j) - x_im(:) * y_im(j))   (complex x complex)
//       s_im(:, j) = s_im(:, j) + (x_re(:) * y_im(j) + x_im(:) * y_re(j))
//
// With Packed, a holds the parts already split and widened: N real parts, then N imaginary
// parts, a step (pack_split below).
template <class Ar, class A, class B, int N, int J, bool Packed = false>
YLA_INLINE void split_tile(char* out, sword_t out_next, word_t k, bool resume, const char* a,
                           sword_t a_step, const char* b, sword_t b_next, sword_t b_step) {
  using W = typename Ar::W;
  using V = vec<W, N>;
  V sr[J], si[J];
#pragma GCC unroll 16
  for (int j = 0; j < J; ++j) {
    if (resume) {
      parts_of<W, N, complex_of<W>>(out + j * out_next, sr[j], si[j]);
    } else {
      sr[j] = V{};
      si[j] = V{};
    }
  }
  for (; k != 0; --k) {
    if constexpr (is_complex<A>) {
      V xr, xi;
      if constexpr (Packed) {
        std::memcpy(&xr, a, sizeof xr);
        std::memcpy(&xi, a + sizeof xr, sizeof xi);
      } else {
        parts_of<W, N, A>(a, xr, xi);
      }
#pragma GCC unroll 16
      for (int j = 0; j < J; ++j) {
        if constexpr (is_complex<B>) {
          const complex_of<W> y = parts<W, B>(b + j * b_next);
          sr[j] += xr * y.re - xi * y.im;
          si[j] += xr * y.im + xi * y.re;
        } else {
          const W y = to<W, B>(b + j * b_next);
          sr[j] += xr * y;
          si[j] += xi * y;
        }
      }
    } else {
      V x;
      lanes_of<W, N, A>(a, x);
#pragma GCC unroll 16
      for (int j = 0; j < J; ++j) {
        const complex_of<W> y = parts<W, B>(b + j * b_next);
        sr[j] += x * y.re;
        si[j] += x * y.im;
      }
    }
    // Opaque steps, as in tile.
    a += a_step;
    b += b_step;
    asm("" : "+r"(a), "+r"(b));
  }
#pragma GCC unroll 16
  for (int j = 0; j < J; ++j) put_parts<W, N>(out + j * out_next, sr[j], si[j]);
}

// The k terms of N columns of MATRIX_B (column c at b + c*b_next, of kind B, dense along the
// terms) in blocks: each block loads the next N values (parts, for complex B) of each column in
// one vector, converted to W, and transposes the N vectors in registers, so that y[i] holds value
// i of the block for the N columns; block(y) then takes the block's terms in order, and one(bp)
// each term left over (column c's element at bp + c*b_next).
template <class W, int N, class B, class F, class G>
YLA_INLINE void column_blocks(word_t k, const char* b, sword_t b_next, const F& block,
                              const G& one) {
  using E = std::conditional_t<is_complex<B>, precision_t<B>, B>;
  constexpr word_t Q = N * sizeof(E) / sizeof(B);  // terms per block
  word_t p = 0;
  for (; p + Q <= k; p += Q, b += Q * sizeof(B)) {
    vec<W, N> y[N];
#pragma GCC unroll 16
    for (int c = 0; c < N; ++c) {
      // The N columns are N streams through memory: fetch each some way ahead.
      __builtin_prefetch(b + c * b_next + 1024);
      lanes_of<W, N, E>(b + c * b_next, y[c]);
    }
    transpose<W, N>(y);
    block(y);
  }
  for (; p < k; ++p, b += sizeof(B)) one(b);
}

// The sums of MATMUL(vector, matrix) that column_blocks serves: complex sums whose MATRIX_B is
// complex with parts of the working precision (split_columns below), and real sums whose
// MATRIX_B is real, of any real kind, converted exactly (real_columns below).
enum column_form { no_columns, split_columns_form, real_columns_form };
template <class Ar, class B>
constexpr column_form column_form_of = [] {
  if constexpr (split_class<Ar> && is_complex<B>)
    return std::is_same_v<precision_t<B>, typename Ar::W> ? split_columns_form : no_columns;
  else if constexpr (std::is_floating_point_v<typename Ar::acc> && lane_class<Ar>)
    return is_real<B> ? real_columns_form : no_columns;
  else
    return no_columns;
}();

// N result elements of MATMUL(vector, matrix) kept split, side by side: element c (at
// out + c*es) sums over the terms of column c of MATRIX_B (at b + c*b_next), complex and dense
// along the terms with parts of W, taken N/2 terms at a time by column_blocks:
//
//   DO p = 1, k
//     s_re(:) = s_re(:) + (x_re(p) * y_re(p, :) - x_im(p) * y_im(p, :))   (complex x complex)
//     s_im(:) = s_im(:) + (x_re(p) * y_im(p, :) + x_im(p) * y_re(p, :))
template <class Ar, class A, class B, int N>
YLA_INLINE void split_columns(char* out, word_t k, const char* a, sword_t a_step, const char* b,
                              sword_t b_next) {
  using W = typename Ar::W;
  using V = vec<W, N>;
  V sr = V{}, si = V{};
  const auto term = [&](const V& yr, const V& yi) __attribute__((always_inline)) {
    if constexpr (is_complex<A>) {
      const complex_of<W> x = parts<W, A>(a);
      sr += x.re * yr - x.im * yi;
      si += x.re * yi + x.im * yr;
    } else {
      const W x = to<W, A>(a);
      sr += x * yr;
      si += x * yi;
    }
    a += a_step;
  };
  column_blocks<W, N, B>(
      k, b, b_next,
      [&](const V* y) __attribute__((always_inline)) {
#pragma GCC unroll 16
        for (int q = 0; q < N / 2; ++q) term(y[2 * q], y[2 * q + 1]);
      },
      [&](const char* bp) __attribute__((always_inline)) {
        V yr, yi;
#pragma GCC unroll 16
        for (int c = 0; c < N; ++c) {
          yr[c] = load<W>(bp + c * b_next);
          yi[c] = load<W>(bp + c * b_next + sizeof(W));
        }
        term(yr, yi);
      });
  put_parts<W, N>(out, sr, si);
}

// N result elements of MATMUL(vector, matrix) side by side in one vector of running sums:
// element c (at out + c*es) sums over the terms of column c of MATRIX_B (at b + c*b_next), real
// and dense along the terms, taken N terms at a time by column_blocks (more columns at once, as
// more chains of additions, ran slower: more streams through memory):
//
//   DO p = 1, k
//     s(:) = s(:) + x(p) * y(p, :)
template <class Ar, class A, class B, int N>
YLA_INLINE void real_columns(char* out, word_t k, const char* a, sword_t a_step, const char* b,
                             sword_t b_next) {
  using W = typename Ar::acc;
  using V = vec<W, N>;
  V s = V{};
  const auto term = [&](const V& y) __attribute__((always_inline)) {
    s = add(s, mul(V{} + to<W, A>(a), y));
    a += a_step;
  };
  column_blocks<W, N, B>(
      k, b, b_next,
      [&](const V* y) __attribute__((always_inline)) {
#pragma GCC unroll 16
        for (int q = 0; q < N; ++q) term(y[q]);
      },
      [&](const char* bp) __attribute__((always_inline)) {
        V y;
#pragma GCC unroll 16
        for (int c = 0; c < N; ++c) y[c] = to<W, B>(bp + c * b_next);
        term(y);
      });
  std::memcpy(out, &s, sizeof s);
}

// Rows of the split tiles per vector at VB bytes, and their columns: 8 columns fill 16 of the 32
// registers of AVX-512 with sums, 4 columns 8 of the 16 registers of the narrower levels.
template <class Ar, int VB>
constexpr int split_rows = VB / sizeof(typename Ar::W);
template <int VB>
constexpr int split_cols = VB == 64 ? 8 : 4;

// `count` result elements of kind R, written in order at out: element e is the element sum of
// the k terms that start at a + e*a_next (stepping by a_step) and at b + e*b_next (stepping by
// b_step); one of a_next and b_next is 0 (the vector operand).
//
//   DO e = 0, count-1
//     out(e) = sum over p of term(a + e*a_next + p*a_step, b + e*b_next + p*b_step)
template <class Ar, class R, class A, class B>
void fill_sums(char* out, word_t count, word_t k, const char* a, sword_t a_next, sword_t a_step,
               const char* b, sword_t b_next, sword_t b_step) {
  word_t e = 0;
  if constexpr (std::is_same_v<typename Ar::acc, bool>) {
    // Rows of a dense MATRIX_A against one vector.
    if (b_next == 0 && a_next == sword_t{sizeof(A)} &&
        logical_tiles<A, B, R>(out, count, 1, k, a, a_step, b, b_step, 0))
      return;
  }
  if constexpr (lane_class<Ar>) {
    constexpr int L = lanes<tile_arith<Ar, R>>;
    constexpr sword_t es = sizeof(R);
    const bool by_row = b_next == 0 && !(wrapping_class<Ar> && a_step == sword_t{sizeof(A)} &&
                                         b_step == sword_t{sizeof(B)});
    if (split_class<Ar> && by_row && a_next == sword_t{sizeof(A)}) {
      if constexpr (split_class<Ar>) {
        // Rows of a dense MATRIX_A side by side against one vector, split; the last rows below.
        with_vectors([&](auto vb) __attribute__((always_inline)) {
          constexpr int N = split_rows<Ar, decltype(vb)::value>;
          for (; e + N <= count; e += N, a += N * a_next)
            split_tile<Ar, A, B, N, 1>(out + e * es, 0, k, false, a, a_step, b, 0, b_step);
        });
      }
    } else if (by_row && a_next == sword_t{sizeof(A)}) {
      // Rows of a dense MATRIX_A side by side against one vector.
      with_vectors<top_isa<Ar>>([&](auto vb) __attribute__((always_inline)) {
        for (; e + L <= count; e += L, a += L * a_next)
          tile<Ar, R, A, L, 1, dense, decltype(vb)::value>(out + e * es, 0, k, false, a, a_next,
                                                           a_step, b, 0, b_step);
      });
    } else if (by_row) {
      for (; e + L <= count; e += L, a += L * a_next)
        tile<Ar, R, A, L, 1, any_stride>(out + e * es, 0, k, false, a, a_next, a_step, b, 0,
                                         b_step);
    } else if (column_form_of<Ar, B> != no_columns && a_next == 0 && b_step == sword_t{sizeof(B)}) {
      // Columns of MATRIX_B that are dense along the terms, transposed in registers (complex
      // sums kept split).
      constexpr column_form form = column_form_of<Ar, B>;
      if constexpr (form != no_columns)
        with_vectors([&](auto vb) __attribute__((always_inline)) {
          constexpr int VB = decltype(vb)::value;
          constexpr int N = [] {
            if constexpr (column_form_of<Ar, B> == split_columns_form)
              return split_rows<Ar, VB>;
            else
              return VB / int(sizeof(typename Ar::acc));
          }();
          for (; e + N <= count; e += N, b += N * b_next)
            if constexpr (form == split_columns_form)
              split_columns<Ar, A, B, N>(out + e * es, k, a, a_step, b, b_next);
            else
              real_columns<Ar, A, B, N>(out + e * es, k, a, a_step, b, b_next);
        });
    } else if (a_next == 0 && !(wrapping_class<Ar> && a_step == sword_t{sizeof(A)} &&
                                b_step == sword_t{sizeof(B)})) {
      // Columns of MATRIX_B side by side against one vector.
      with_isa<top_isa<Ar>>([&] __attribute__((always_inline)) {
        for (; e + L <= count; e += L, b += L * b_next)
          tile<Ar, R, A, 1, L, shared>(out + e * es, es, k, false, a, 0, a_step, b, b_next, b_step);
      });
    }
  }
  for (; e < count; ++e, a += a_next, b += b_next)
    put_element<R>(out + e * sizeof(R), any_sum<Ar, A, B>(k, a, a_step, b, b_step));
}

// The sweep of fill_matrix over blocks of the depth (in increasing order) and, within each
// block, groups of J columns and then single columns: calls
// rows(integral_constant<int, J or 1>, out_j, kk, resume, a_p0, b_j) for each group, with the
// group's first result column, the block's length, whether it continues earlier sums, and the
// block's first terms of MATRIX_A and of the group's first column of MATRIX_B.
template <int J, class F>
YLA_INLINE void sweep(word_t n, word_t k, word_t depth, char* out, sword_t col, const char* a,
                      sword_t a_step, const char* b, sword_t b_step, sword_t b_next,
                      const F& rows) {
  for (word_t p0 = 0; p0 < k; p0 += depth) {
    const word_t kk = std::min(depth, k - p0);
    const char* ap = a + static_cast<sword_t>(p0) * a_step;
    const char* bp = b + static_cast<sword_t>(p0) * b_step;
    word_t j = 0;
    for (; j + J <= n; j += J)
      rows(std::integral_constant<int, J>{}, out + static_cast<sword_t>(j) * col, kk, p0 != 0, ap,
           bp + static_cast<sword_t>(j) * b_next);
    for (; j < n; ++j)
      rows(std::integral_constant<int, 1>{}, out + static_cast<sword_t>(j) * col, kk, p0 != 0, ap,
           bp + static_cast<sword_t>(j) * b_next);
  }
}

// Complex sums of a complex MATRIX_A: the split tiles of fill_band read its parts from a copy,
// split and widened once per block of the depth instead of once per group of columns.
template <class Ar, class A>
constexpr bool packs_split = split_class<Ar>&& is_complex<A>;

// Copies the first `rows` rows (a multiple of N) of kk terms of a dense complex MATRIX_A (term p
// at a + p*a_step) for the split tiles: for each tile of N rows, for each term, the N real
// parts and then the N imaginary parts, converted to W.
template <class W, int N, class A>
YLA_INLINE void pack_split(char* to, word_t rows, word_t kk, const char* a, sword_t a_step) {
  using V = vec<W, N>;
  for (word_t i = 0; i < rows; i += N)
    for (word_t p = 0; p < kk; ++p, to += 2 * sizeof(V)) {
      V re, im;
      parts_of<W, N, A>(a + static_cast<sword_t>(i * sizeof(A)) + static_cast<sword_t>(p) * a_step,
                        re, im);
      std::memcpy(to, &re, sizeof re);
      std::memcpy(to + sizeof re, &im, sizeof im);
    }
}

// A band of m rows of the result of fill_matrix below (dense MATRIX_A; col bytes between result
// columns), over the blocks of the depth in increasing order, each block continuing the sums
// that the block before it left in the result. Complex sums: the rows that fill whole split
// tiles first (from `packed`, when MATRIX_A is complex), then the rows left over with the tiles
// below.
template <class Ar, class R, class A, class B, int L, int J>
YLA_INLINE void fill_band(char* out, word_t m, word_t n, word_t k, word_t depth, sword_t col,
                          const char* a, sword_t a_step, const char* b, sword_t b_step,
                          sword_t b_next, [[maybe_unused]] char* packed) {
  constexpr sword_t es = sizeof(R);
  constexpr sword_t a_next = sizeof(A);
  word_t first = 0;
  if constexpr (split_class<Ar>) {
    with_vectors([&](auto vb) __attribute__((always_inline)) {
      constexpr int N = split_rows<Ar, decltype(vb)::value>;
      constexpr int SC = split_cols<decltype(vb)::value>;
      first = m - m % N;
      if (first == 0) return;
      if constexpr (packs_split<Ar, A>) {
        using W = typename Ar::W;
        constexpr sword_t step = 2 * N * sizeof(W);
        for (word_t p0 = 0; p0 < k; p0 += depth) {
          const word_t kk = std::min(depth, k - p0);
          pack_split<W, N, A>(packed, first, kk, a + static_cast<sword_t>(p0) * a_step, a_step);
          const bool resume = p0 != 0;
          sweep<SC>(
              n, kk, kk, out, col, packed, 0, b + static_cast<sword_t>(p0) * b_step, b_step, b_next,
              [&](auto jj, char* oj, word_t, bool, const char*, const char* bj)
                  __attribute__((always_inline)) {
                    const char* at = packed;
                    for (word_t i = 0; i < first; i += N, at += kk * step)
                      split_tile<Ar, A, B, N, decltype(jj)::value, true>(
                          oj + i * es, col, kk, resume, at, step, bj, b_next, b_step);
                  });
        }
      } else {
        sweep<SC>(
            n, k, depth, out, col, a, a_step, b, b_step, b_next,
            [&](auto jj, char* oj, word_t kk, bool resume, const char* ap, const char* bj)
                __attribute__((always_inline)) {
                  for (word_t i = 0; i < first; i += N)
                    split_tile<Ar, A, B, N, decltype(jj)::value>(
                        oj + i * es, col, kk, resume, ap + i * a_next, a_step, bj, b_next, b_step);
                });
      }
    });
  }
  with_vectors<top_isa<Ar>>([&](auto vb) __attribute__((always_inline)) {
    constexpr int VB = decltype(vb)::value;
    sweep<J>(
        n, k, depth, out, col, a, a_step, b, b_step, b_next,
        [&](auto jj, char* oj, word_t kk, bool resume, const char* ap,
            const char* bj) __attribute__((always_inline)) {
          constexpr int JJ = decltype(jj)::value;
          word_t i = first;
          for (; i + L <= m; i += L)
            tile<Ar, R, A, L, JJ, dense, VB>(oj + i * es, col, kk, resume, ap + i * a_next, a_next,
                                             a_step, bj, b_next, b_step);
          // The last rows: a tile of half the rows, one of a quarter, then one by one.
          if constexpr (L >= 8) {
            if (i + L / 2 <= m) {
              tile<Ar, R, A, L / 2, JJ, dense, VB>(oj + i * es, col, kk, resume, ap + i * a_next,
                                                   a_next, a_step, bj, b_next, b_step);
              i += L / 2;
            }
            if (i + L / 4 <= m) {
              tile<Ar, R, A, L / 4, JJ, dense, VB>(oj + i * es, col, kk, resume, ap + i * a_next,
                                                   a_next, a_step, bj, b_next, b_step);
              i += L / 4;
            }
          }
          for (; i < m; ++i)
            tile<Ar, R, A, 1, JJ, dense, VB>(oj + i * es, col, kk, resume, ap + i * a_next, a_next,
                                             a_step, bj, b_next, b_step);
        });
  });
}

// The m by n result of MATRIX_A (m by k, a_next between rows and a_step between columns) and
// MATRIX_B (k by n, b_step between rows and b_next between columns), in column-major order at
// out. Dense MATRIX_A: bands of rows, in each band tiles of L rows by J columns over blocks of
// the depth, each block continuing the sums that the block before it left in the result;
// otherwise column by column.
//
//   DO b0 = 1, m, band                       (bands of rows)
//     DO p0 = 1, k, depth                    (blocks of the depth, in increasing order)
//       DO j0 = 1, n, J
//         DO i0 = b0, b0+band-1, L
//           tile (i0:i0+L-1, j0:j0+J-1) over p = p0 .. p0+depth-1
template <class Ar, class R, class A, class B>
void fill_matrix(char* out, word_t m, word_t n, word_t k, const char* a, sword_t a_next,
                 sword_t a_step, const char* b, sword_t b_step, sword_t b_next) {
  constexpr sword_t es = sizeof(R);
  if constexpr (std::is_same_v<typename Ar::acc, bool>) {
    if (a_next == sword_t{sizeof(A)} &&
        logical_tiles<A, B, R>(out, m, n, k, a, a_step, b, b_step, b_next))
      return;
  }
  if constexpr (lane_class<Ar>) {
    if (a_next == sword_t{sizeof(A)}) {
      constexpr int L = lanes<tile_arith<Ar, R>>, J = 8;
      const sword_t col = static_cast<sword_t>(m) * es;
      // Blocks of MATRIX_A of about 256 KiB (as the tiles read it: complex elements split and
      // widened), each read again for every group of columns: all the rows when they fit 256
      // terms deep, else 256 terms of a band of rows (a multiple of 64). The result is read and
      // written once per block of the depth, so the blocks are as deep as the band allows.
      constexpr word_t unit =
          packs_split<Ar, A> ? 2 * sizeof(sum_precision<typename Ar::acc>) : sizeof(A);
      constexpr word_t block_bytes = word_t{256} << 10;
      word_t band = std::max<word_t>(64, block_bytes / (256 * unit) / 64 * 64);
      word_t depth = 256;
      if (m <= band) {
        band = m;
        depth = std::max<word_t>(32, block_bytes / (m * unit + 1));
      }
      char* packed = nullptr;
      if constexpr (packs_split<Ar, A>)
        packed =
            static_cast<char*>(allocate(std::max<word_t>(1, band * std::min(depth, k) * unit)));
      for (word_t i0 = 0; i0 < m; i0 += band)
        fill_band<Ar, R, A, B, L, J>(out + i0 * es, std::min(band, m - i0), n, k, depth, col,
                                     a + static_cast<sword_t>(i0) * a_next, a_step, b, b_step,
                                     b_next, packed);
      std::free(packed);
      return;
    }
  }
  for (word_t j = 0; j < n; ++j, b += b_next)
    fill_sums<Ar, R, A, B>(out + j * m * es, m, k, a, a_next, a_step, b, 0, b_step);
}

// MATMUL(MATRIX_A, MATRIX_B) of a vector a (k elements) and a k by n matrix b.
//
//   either base null  ->  1191
//   extent of a, k or n zero  ->  n zero elements (a one-element block when n is 0)
//   extent of a below k  ->  1197 (a would be read beyond its end)
//   DO j = 1, n
//     r(j) = sum(a(1:k) * b(1:k, j))          (element sum, p increasing)
template <class A, class B>
void matmul_a12(dope_vector<1>* result, const dope_vector<1>* a, const dope_vector<2>* b) {
  using R = matmul_kind_t<A, B>;
  if (a->base == nullptr || b->base == nullptr) __f_unassociated_array();
  const word_t k = b->extent[0], n = b->extent[1];
  char* out;
  if (a->extent[0] == 0 || k == 0 || n == 0) {
    out = zero_block(n, sizeof(R), sizeof(R));
  } else {
    if (a->extent[0] < k) __f_nonconformable_array();
    out = static_cast<char*>(allocate(mul_size(n, sizeof(R))));
    fill_sums<arith_t<A, B, false>, R, A, B>(out, n, k, static_cast<const char*>(a->base), 0,
                                             a->stride[0], static_cast<const char*>(b->base),
                                             b->stride[1], b->stride[0]);
  }
  const word_t extent[1] = {n};
  result_publish(reinterpret_cast<word_t*>(result), 1, out, extent, sizeof(R));
}

// MATMUL(MATRIX_A, MATRIX_B) of an m by k matrix a and a vector b (k elements).
//
//   either base null  ->  1191
//   m = 0  ->  a one-element block, nothing written
//   k = 0 or extent of b = 0  ->  m zero elements
//   extent of b below k  ->  1197 (b would be read beyond its end)
//   DO i = 1, m
//     r(i) = sum(a(i, 1:k) * b(1:k))          (element sum, p increasing)
template <class A, class B>
void matmul_a21(dope_vector<1>* result, const dope_vector<2>* a, const dope_vector<1>* b) {
  using R = matmul_kind_t<A, B>;
  if (a->base == nullptr || b->base == nullptr) __f_unassociated_array();
  const word_t m = a->extent[0], k = a->extent[1];
  char* out;
  if (m == 0 || k == 0 || b->extent[0] == 0) {
    out = zero_block(m, sizeof(R), sizeof(R));
  } else {
    if (b->extent[0] < k) __f_nonconformable_array();
    out = static_cast<char*>(allocate(mul_size(m, sizeof(R))));
    fill_sums<arith_t<A, B, false>, R, A, B>(out, m, k, static_cast<const char*>(a->base),
                                             a->stride[0], a->stride[1],
                                             static_cast<const char*>(b->base), 0, b->stride[0]);
  }
  const word_t extent[1] = {m};
  result_publish(reinterpret_cast<word_t*>(result), 1, out, extent, sizeof(R));
}

// MATMUL(MATRIX_A, MATRIX_B) of an m by k matrix a and a k by n matrix b.
//
//   either base null  ->  1191
//   k = 0 and extent 1 of b = 0  ->  m*n zero elements in exactly m*n elements' bytes (none when
//                                    m or n is 0)
//   m, n, k or extent 1 of b zero  ->  a one-element block, nothing written; 1197 unless m or n
//                                      is 0 (the operands do not conform, and an m by n result
//                                      would describe more than the block)
//   extent 1 of b below k  ->  1197 (b would be read beyond its end)
//   DO j = 1, n
//     DO i = 1, m
//       r(i, j) = sum(a(i, 1:k) * b(1:k, j))    (element sum, p increasing)
template <class A, class B>
void matmul_a22(dope_vector<2>* result, const dope_vector<2>* a, const dope_vector<2>* b) {
  using R = matmul_kind_t<A, B>;
  if (a->base == nullptr || b->base == nullptr) __f_unassociated_array();
  const word_t m = a->extent[0], k = a->extent[1], n = b->extent[1];
  const word_t extent[2] = {m, n};
  const word_t count = element_count(extent, 2);
  char* out;
  if (k == 0 && b->extent[0] == 0) {
    out = zero_block(count, sizeof(R), 0);
  } else if (count == 0 || k == 0 || b->extent[0] == 0) {
    if (count != 0) __f_nonconformable_array();
    out = zero_block(0, sizeof(R), sizeof(R));
  } else {
    if (b->extent[0] < k) __f_nonconformable_array();
    out = static_cast<char*>(allocate(mul_size(count, sizeof(R))));
    fill_matrix<arith_t<A, B, false>, R, A, B>(
        out, m, n, k, static_cast<const char*>(a->base), a->stride[0], a->stride[1],
        static_cast<const char*>(b->base), b->stride[0], b->stride[1]);
  }
  result_publish(reinterpret_cast<word_t*>(result), 2, out, extent, sizeof(R));
}

}  // namespace yla::products

#define YLA_MATMUL_A12_ENTRY(a, b)                                      \
  YLA_EXPORT void YLA_MATMUL_A12(a, b)(yla::dope_vector<1> * result,    \
                                       const yla::dope_vector<1>* ma,   \
                                       const yla::dope_vector<2>* mb) { \
    yla::products::matmul_a12<yla::a, yla::b>(result, ma, mb);          \
  }
#define YLA_MATMUL_A21_ENTRY(a, b)                                      \
  YLA_EXPORT void YLA_MATMUL_A21(a, b)(yla::dope_vector<1> * result,    \
                                       const yla::dope_vector<2>* ma,   \
                                       const yla::dope_vector<1>* mb) { \
    yla::products::matmul_a21<yla::a, yla::b>(result, ma, mb);          \
  }
#define YLA_MATMUL_A22_ENTRY(a, b)                                      \
  YLA_EXPORT void YLA_MATMUL_A22(a, b)(yla::dope_vector<2> * result,    \
                                       const yla::dope_vector<2>* ma,   \
                                       const yla::dope_vector<2>* mb) { \
    yla::products::matmul_a22<yla::a, yla::b>(result, ma, mb);          \
  }
// The three forms of one kind pair: they share its element loops (fill_sums), so a source that
// stamps a class of pairs compiles those loops once for all three.
#define YLA_MATMUL_FORMS(a, b) \
  YLA_MATMUL_A12_ENTRY(a, b)   \
  YLA_MATMUL_A21_ENTRY(a, b)   \
  YLA_MATMUL_A22_ENTRY(a, b)
