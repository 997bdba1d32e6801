// DOT_PRODUCT (10^6 elements), MATMUL of a vector and a 1000 x 1000 matrix in both orders, and
// MATMUL of two square matrices of 200, 500 and 1000, ours against gfortran's intrinsic on the
// same dense data in the same iteration (bench/compare.hpp). Each case is named
// <form>_<kinds>[/<side>]; ours includes allocating and freeing the result, gfortran's writes
// into a ready array.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compare.hpp"
#include "products_oracle.h"

namespace {

using word = std::uintptr_t;
using vec_fn = void (*)(word*, const word*, const word*);
using oracle_fn = void (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const void*,
                           const void*, void*);

}  // namespace

extern "C" {
// Integer and real results come back by value; complex results are written through the first
// pointer. PAIR wraps each in dot_bytes so that every kind fits the one pair::dot type, which
// takes a result pointer.
std::int32_t __f_dotprod_s1_i4i4(const word*, const word*);
std::int64_t __f_dotprod_s1_i8i8(const word*, const word*);
double __f_dotprod_s1_r4r8(const word*, const word*);
double __f_dotprod_s1_r8i4(const word*, const word*);
void __f_dotprod_s1_c8c16(void*, const word*, const word*);
void __f_dotprod_s1_c16c8(void*, const word*, const word*);
void __f_dotprod_s1_r8c16(void*, const word*, const word*);
void __f_dotprod_s1_r4c8(void*, const word*, const word*);
// Each MATMUL entry fills the result descriptor r, whose first word is the base of a block the
// callers release with free; the two operands are dense descriptors.
void __f_matmul_a12_i4i4(word*, const word*, const word*);
void __f_matmul_a12_i8i8(word*, const word*, const word*);
void __f_matmul_a12_r4r8(word*, const word*, const word*);
void __f_matmul_a12_r8i4(word*, const word*, const word*);
void __f_matmul_a12_c8c16(word*, const word*, const word*);
void __f_matmul_a12_c16c8(word*, const word*, const word*);
void __f_matmul_a12_r8c16(word*, const word*, const word*);
void __f_matmul_a12_r4c8(word*, const word*, const word*);
void __f_matmul_a21_i4i4(word*, const word*, const word*);
void __f_matmul_a21_i8i8(word*, const word*, const word*);
void __f_matmul_a21_r4r8(word*, const word*, const word*);
void __f_matmul_a21_r8i4(word*, const word*, const word*);
void __f_matmul_a21_c8c16(word*, const word*, const word*);
void __f_matmul_a21_c16c8(word*, const word*, const word*);
void __f_matmul_a21_r8c16(word*, const word*, const word*);
void __f_matmul_a21_r4c8(word*, const word*, const word*);
void __f_matmul_a22_i4i4(word*, const word*, const word*);
void __f_matmul_a22_i2i2(word*, const word*, const word*);
void __f_matmul_a22_i4r8(word*, const word*, const word*);
void __f_matmul_a22_i8i8(word*, const word*, const word*);
void __f_matmul_a22_r4r8(word*, const word*, const word*);
void __f_matmul_a22_r8c16(word*, const word*, const word*);
void __f_matmul_a22_c8c16(word*, const word*, const word*);
void __f_matmul_a22_c16c8(word*, const word*, const word*);
void __f_matmul_a22_r4c8(word*, const word*, const word*);
void __f_matmul_a22_l4l4(word*, const word*, const word*);
}

namespace {

// One combination of kinds, run in all three forms by run; len_a, len_b and len_r are element
// sizes in bytes, and len_r sizes the buffer the dot product and the oracle write into.
struct pair {
  const char* name;
  char cls_a, cls_b;  // 'i' integer, 'r' real, 'c' complex, 'l' logical
  std::size_t len_a, len_b, len_r;
  void (*dot)(void*, const word*, const word*);
  vec_fn a12, a21;
  oracle_fn oracle;
};

// #a #b joins the two kind names into one string literal, for example "c8c16", and ## picks the
// entries with that suffix; one oracle_products entry serves all forms, told apart by its first
// argument.
#define PAIR(a, b, ca, cb, la, lb, lr)                                                          \
  pair {                                                                                        \
#a #b, ca, cb, la, lb, lr, dot_bytes < __f_dotprod_s1_##a##b, word>, __f_matmul_a12_##a##b, \
        __f_matmul_a21_##a##b, oracle_products_##a##b                                           \
  }
// len_r is the larger size, or the complex size when one side is complex: r4 with r8 gives 8, r8
// with c16 gives 16, r4 with c8 gives 8.
const pair kPairs[] = {PAIR(i4, i4, 'i', 'i', 4, 4, 4),    PAIR(i8, i8, 'i', 'i', 8, 8, 8),
                       PAIR(r4, r8, 'r', 'r', 4, 8, 8),    PAIR(r8, i4, 'r', 'i', 8, 4, 8),
                       PAIR(c8, c16, 'c', 'c', 8, 16, 16), PAIR(c16, c8, 'c', 'c', 16, 8, 16),
                       PAIR(r8, c16, 'r', 'c', 8, 16, 16), PAIR(r4, c8, 'r', 'c', 4, 8, 8)};

// n elements of one kind, small random values (each part of a complex element), 64-byte aligned.
struct operand {
  std::vector<char> bytes;
  char* data;
  // The 64 spare bytes let data be rounded up to a 64-byte boundary and still hold n elements: a
  // buffer starting 16 bytes past a boundary is moved 48 bytes, and one on a boundary stays put,
  // since (64 - 0) % 64 is 0.
  operand(char cls, std::size_t len, std::size_t n, unsigned seed) : bytes(n * len + 64) {
    data = bytes.data() + (64 - reinterpret_cast<word>(bytes.data()) % 64) % 64;
    std::mt19937 rng(seed);
    // A complex element is filled as two real parts of half its length, so a c16 operand of n
    // elements takes 2n doubles.
    const std::size_t part = cls == 'c' ? len / 2 : len;
    for (std::size_t i = 0; i < n * len / part; ++i) {
      // v lies in -100 to 100.
      const int v = static_cast<int>(rng() % 201) - 100;
      char* p = data + i * part;
      if (cls == 'l') {
        // The first part bytes of the 64-bit value are copied; on the little-endian x86-64 target
        // these are its low bytes, so l4, i2, i4 and i8 all receive the same small value.
        const std::int64_t w = rng() % 32 == 0;  // mostly false: the searches run long
        std::memcpy(p, &w, part);
      } else if (cls == 'i') {
        const std::int64_t w = v;
        std::memcpy(p, &w, part);
      } else if (part == 4) {
        // Dividing by 8 keeps the values exact in binary, steps of 0.125 from -12.5 to 12.5.
        const float f = static_cast<float>(v) / 8;
        std::memcpy(p, &f, 4);
      } else {
        const double d = static_cast<double>(v) / 8;
        std::memcpy(p, &d, 8);
      }
    }
  }
};

constexpr std::size_t kDot = 1000000;
constexpr std::size_t kSide = 1000;

// form 0: DOT_PRODUCT; 1: MATMUL(vector, matrix); 2: MATMUL(matrix, vector).
void run(benchmark::State& state, const pair& p, int form) {
  // Form 1 multiplies a 1000-element vector by a 1000 x 1000 matrix, form 2 the matrix by a
  // vector; the dot product takes two vectors of 10^6.
  const std::size_t na = form == 0 ? kDot : form == 1 ? kSide : kSide * kSide;
  const std::size_t nb = form == 0 ? kDot : form == 1 ? kSide * kSide : kSide;
  const operand a(p.cls_a, p.len_a, na, 1), b(p.cls_b, p.len_b, nb, 2);
  const word side = kSide;
  // Rank-1 descriptor: base address, extent, stride in bytes.
  const word vec_a[3] = {reinterpret_cast<word>(a.data), na, p.len_a};
  const word vec_b[3] = {reinterpret_cast<word>(b.data), nb, p.len_b};
  // Rank-2 descriptor: base, both extents, then the byte strides of an element and of a column of
  // side elements.
  const word mat_a[5] = {reinterpret_cast<word>(a.data), side, side, p.len_a, side * p.len_a};
  const word mat_b[5] = {reinterpret_cast<word>(b.data), side, side, p.len_b, side * p.len_b};
  // Big enough for one dot product value and for a 1000-element vector result.
  std::vector<char> out(kSide * p.len_r);
  bench::compare(
      state,
      [&] {
        // DOT_PRODUCT allocates nothing; its value lands in out.
        if (form == 0) {
          p.dot(out.data(), vec_a, vec_b);
          benchmark::DoNotOptimize(out.data());
          return;
        }
        word r[5];
        if (form == 1)
          p.a12(r, vec_a, mat_b);
        else
          p.a21(r, mat_a, vec_b);
        benchmark::DoNotOptimize(r[0]);
        std::free(reinterpret_cast<void*>(r[0]));
      },
      [&] {
        // For the dot product the middle extent is the vector length, 10^6, rather than kSide.
        p.oracle(form, kSide, form == 0 ? kDot : kSide, kSide, a.data, b.data, out.data());
        return out.data();
      });
  // Every form does 10^6 multiplications per call: the dot product of 10^6 elements, or 1000 x
  // 1000 for a vector against the matrix.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDot));
}

// Like pair without the vector forms, so kSquares can hold kinds such as i2i2, i4r8 and l4l4 that
// have no a12 or a21 entry.
struct square_pair {
  const char* name;
  char cls_a, cls_b;
  std::size_t len_a, len_b, len_r;
  vec_fn a22;
  oracle_fn oracle;
};
#define SQUARE(a, b, ca, cb, la, lb, lr)                                     \
  square_pair {                                                              \
#a #b, ca, cb, la, lb, lr, __f_matmul_a22_##a##b, oracle_products_##a##b \
  }
const square_pair kSquares[] = {
    SQUARE(i4, i4, 'i', 'i', 4, 4, 4),    SQUARE(i8, i8, 'i', 'i', 8, 8, 8),
    SQUARE(r4, r8, 'r', 'r', 4, 8, 8),    SQUARE(r8, c16, 'r', 'c', 8, 16, 16),
    SQUARE(c8, c16, 'c', 'c', 8, 16, 16), SQUARE(c16, c8, 'c', 'c', 16, 8, 16),
    SQUARE(r4, c8, 'r', 'c', 4, 8, 8),    SQUARE(i2, i2, 'i', 'i', 2, 2, 2),
    SQUARE(i4, r8, 'i', 'r', 4, 8, 8),    SQUARE(l4, l4, 'l', 'l', 4, 4, 4)};

void run_square(benchmark::State& state, const square_pair& p, word side) {
  // Different seeds from run, so these operands differ from those of the vector forms.
  const operand a(p.cls_a, p.len_a, side * side, 3), b(p.cls_b, p.len_b, side * side, 4);
  const word mat_a[5] = {reinterpret_cast<word>(a.data), side, side, p.len_a, side * p.len_a};
  const word mat_b[5] = {reinterpret_cast<word>(b.data), side, side, p.len_b, side * p.len_b};
  std::vector<char> out(side * side * p.len_r);
  const auto n = static_cast<std::int32_t>(side);
  bench::compare(
      state,
      [&] {
        word r[8];
        p.a22(r, mat_a, mat_b);
        benchmark::DoNotOptimize(r[0]);
        std::free(reinterpret_cast<void*>(r[0]));
      },
      [&] {
        // Form 3 selects the product of two square matrices in the oracle.
        p.oracle(3, n, n, n, a.data, b.data, out.data());
        return out.data();
      });
  // side cubed multiply-adds per call: 8 x 10^6 for side 200, 10^9 for side 1000.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * side * side * side));
}

// Case names come out as, for example, "dotprod_r4r8" or "matmul_a22_i2i2/500".
void register_all() {
  const char* form_name[3] = {"dotprod", "matmul_a12", "matmul_a21"};
  for (const pair& p : kPairs)
    for (int form = 0; form < 3; ++form)
      benchmark::RegisterBenchmark((std::string(form_name[form]) + "_" + p.name).c_str(), run, p,
                                   form)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
  for (const square_pair& p : kSquares)
    for (word side : {200, 500, 1000})
      benchmark::RegisterBenchmark(
          (std::string("matmul_a22_") + p.name + "/" + std::to_string(side)).c_str(), run_square, p,
          side)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
}

// The comma expression calls register_all while the namespace's globals are initialized, so every
// case is registered without an explicit call.
const int registered = (register_all(), 0);

}  // namespace
