// The AVX2 register-block kernels (256-bit vectors of four doubles).
//
// The register-block kernels on 256-bit vectors of four doubles: REAL tiles of 12 by 4, COMPLEX
// tiles of 8 by 2 (see simd_blocks.hpp). Compiled with AVX2 and FMA enabled for this file only;
// called only after the processor and the system have been found to support them.
#if defined(__x86_64__)
#include <immintrin.h>

#include "kernels/blocked/simd_blocks.hpp"
#include "kernels/blocked/simd_tables.hpp"

namespace yla::blocked {
namespace {

struct v256 : fast::complex_parts<v256> {
  using vec = __m256d;
  static constexpr int W = 4;
  // Tiles of the blocked path, 12 by 4: the 12 sums, two vectors of A and the broadcast of B
  // take 15 of the 16 registers, and the third vector of A is multiplied straight from memory
  // (kRealFoldedV, mul_mem). Four broadcasts a step for 12 products, where 8 by 6 takes six: a
  // little faster for REAL(8) in cache, and much faster for REAL(4) (its fused terms need no
  // spare register, so it holds all three vectors of A) on large products.
  static constexpr int kRealMRV = 3, kRealNR = 4, kRealFoldedV = 1;
  static constexpr int kRealDepth = fast::kAvx2RealDepth;  // block_sizes.hpp
  static constexpr int kComplexMRV = 2, kComplexNR = 2;
  static constexpr int kDirectMRV = 2, kDirectNR = 6;  // tiles of the unstaged path
  static constexpr int kDirectComplexMRV = 2, kDirectComplexNR = 3;
  static vec load(const double* p) { return _mm256_load_pd(p); }
  static void store(double* p, vec v) { _mm256_store_pd(p, v); }
  static vec loadu(const double* p) { return _mm256_loadu_pd(p); }
  // Each lane rounded to single precision and widened again.
  static vec round_single(vec v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
  // (lo, hi) repeated across the vector; the pairs of lanes swapped; v with the sign bits of m
  // flipped.
  static vec set2(double lo, double hi) { return _mm256_setr_pd(lo, hi, lo, hi); }
  static vec swap_pairs(vec v) { return _mm256_permute_pd(v, 0x5); }
  static vec flip(vec v, vec m) { return _mm256_xor_pd(v, m); }
  // The 2 by 2 matrix of pairs in x[0..1] transposed (pair j of x[q] to pair q of x[j]).
  static void transpose_pairs(vec* x) {
    const vec y0 = _mm256_permute2f128_pd(x[0], x[1], 0x20);
    x[1] = _mm256_permute2f128_pd(x[0], x[1], 0x31);
    x[0] = y0;
  }
  static vec zero() { return _mm256_setzero_pd(); }
  static vec set1(double x) { return _mm256_set1_pd(x); }
  // *p widened into every lane (one conversion, after a broadcast load).
  static vec set1(const float* p) { return _mm256_cvtps_pd(_mm_broadcast_ss(p)); }
  static vec mul(vec a, vec b) { return _mm256_mul_pd(a, b); }
  // b times the aligned vector at p, the load folded into the multiply (the compiler would
  // take the vector into a register first).
  static vec mul_mem(vec b, const double* p) {
    vec r;
    __asm__("vmulpd %1, %2, %0" : "=x"(r) : "m"(*reinterpret_cast<const __m256d*>(p)), "x"(b));
    return r;
  }
  static vec add(vec a, vec b) { return _mm256_add_pd(a, b); }
  static vec sub(vec a, vec b) { return _mm256_sub_pd(a, b); }
  static vec fmadd(vec a, vec b, vec c) { return _mm256_fmadd_pd(a, b, c); }
  static vec fmsub(vec a, vec b, vec c) { return _mm256_fmsub_pd(a, b, c); }

  // The first cnt (1..4) elements of a column, widened; the lanes past cnt are zero and
  // nothing past them is read or written. The mask of doubles compares cnt with the lane numbers
  // read from memory by the compare itself: held in a register, the compiler takes them out of
  // the tiles' loops, where they take a register from the sums (the REAL(8) tile with B packed
  // then keeps one of its sums on the stack, at half speed).
  static __m256i lanes64(int cnt) {
    alignas(32) static constexpr long long kLane[4] = {0, 1, 2, 3};
    __m256i m;
    __asm__("vpcmpgtq %2, %1, %0" : "=x"(m) : "x"(_mm256_set1_epi64x(cnt)), "m"(kLane));
    return m;
  }
  static __m256i lanes32(int cnt) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(cnt), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  static vec load_part(const double* p, int cnt) {
    return cnt == W ? _mm256_loadu_pd(p) : _mm256_maskload_pd(p, lanes64(cnt));
  }
  static vec load_part(const float* p, int cnt) {
    if (cnt == W) return _mm256_cvtps_pd(_mm_loadu_ps(p));
    return _mm256_cvtps_pd(_mm_maskload_ps(p, _mm256_castsi256_si128(lanes32(cnt))));
  }
  static void store_part(double* p, int cnt, vec v) {
    if (cnt == W)
      _mm256_storeu_pd(p, v);
    else
      _mm256_maskstore_pd(p, lanes64(cnt), v);
  }
  static void store_part(float* p, int cnt, vec v) {
    if (cnt == W)
      _mm_storeu_ps(p, _mm256_cvtpd_ps(v));
    else
      _mm_maskstore_ps(p, _mm256_castsi256_si128(lanes32(cnt)), _mm256_cvtpd_ps(v));
  }
  // Complex: cnt elements, split into real and imaginary parts and joined again. A whole vector
  // is a plain load or store: masked stores of single-precision parts cost many times as much.
  static void split(vec lo, vec hi, vec& re, vec& im) {
    re = _mm256_permute4x64_pd(_mm256_unpacklo_pd(lo, hi), 0xd8);
    im = _mm256_permute4x64_pd(_mm256_unpackhi_pd(lo, hi), 0xd8);
  }
  static void join(vec re, vec im, vec& lo, vec& hi) {
    const vec r = _mm256_permute4x64_pd(re, 0xd8), i = _mm256_permute4x64_pd(im, 0xd8);
    lo = _mm256_unpacklo_pd(r, i);
    hi = _mm256_unpackhi_pd(r, i);
  }
  using complex_parts::load_part;
  static void load_part(const complex_of<float>* p, int cnt, vec& re, vec& im) {
    const __m256 v =
        cnt == W ? _mm256_loadu_ps(&p->re) : _mm256_maskload_ps(&p->re, lanes32(2 * cnt));
    split(_mm256_cvtps_pd(_mm256_castps256_ps128(v)), _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)),
          re, im);
  }
  using complex_parts::store_part;
  static void store_part(complex_of<float>* p, int cnt, vec re, vec im) {
    vec lo, hi;
    join(re, im, lo, hi);
    const __m256 v = _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
    if (cnt == W)
      _mm256_storeu_ps(&p->re, v);
    else
      _mm256_maskstore_ps(&p->re, lanes32(2 * cnt), v);
  }
};

}  // namespace

const variant_table avx2_variants = YLA_FAST_TABLE(v256);

}  // namespace yla::blocked
#endif
