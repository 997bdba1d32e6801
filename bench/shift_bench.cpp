// CSHIFT and EOSHIFT, ours against gfortran's intrinsics on the same data in the same iteration:
// 2000 x 2000 and 4000 x 4000 REAL(8) matrices along dimension 1 and 2, and a 160 x 160 x 160
// INTEGER(4) array along dimension 3, each with a scalar SHIFT (and scalar BOUNDARY) and with one
// SHIFT (and BOUNDARY) element per line. Both sides allocate a fresh result each time and release
// it; with warm=1 (the REAL(8) matrices) the allocator keeps freed blocks mapped, so that the
// page faults of a fresh result drop out on both sides and the moves themselves are compared. The
// reported time is ours; the counters give gfortran's time per call and the ratio ours /
// gfortran; bytes_per_second counts the bytes read and written by ours.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compare.hpp"
#include "shift_oracle.h"

using word_t = std::uintptr_t;

extern "C" {
void __f_cshift_a2_i8(word_t*, const word_t*, std::int32_t, const word_t*, std::int32_t);
void __f_cshift_s_a2_i8(word_t*, const word_t*, std::int32_t, std::int64_t, std::int32_t);
void __f_eoshift_aa_a2_i8(word_t*, const word_t*, std::int32_t, const word_t*, const word_t*,
                          std::int32_t);
void __f_eoshift_ss_a2_i8(word_t*, const word_t*, std::int32_t, std::int64_t, const void*,
                          std::int32_t);
void __f_cshift_a3_i8(word_t*, const word_t*, std::int32_t, const word_t*, std::int32_t);
void __f_cshift_s_a3_i8(word_t*, const word_t*, std::int32_t, std::int64_t, std::int32_t);
void __f_eoshift_aa_a3_i8(word_t*, const word_t*, std::int32_t, const word_t*, const word_t*,
                          std::int32_t);
void __f_eoshift_ss_a3_i8(word_t*, const word_t*, std::int32_t, std::int64_t, const void*,
                          std::int32_t);
}

namespace {

using bench::compare;

// The operands of one benchmark: ARRAY of extents ext filled with small values, one SHIFT and
// one BOUNDARY element per line, and dense descriptors of all three (SHIFT and BOUNDARY with
// ARRAY's shape without DIM).
template <class T, int N>
struct operands {
  std::vector<T> a, bnd;
  std::vector<std::int64_t> shift;
  word_t ad[3 * N + 2] = {}, sd[3 * N - 1] = {}, bd[3 * N - 1] = {};
  std::size_t count = 1;

  operands(const word_t (&ext)[N], std::int32_t dim) {
    std::size_t lines = 1;
    for (int d = 0; d < N; ++d) {
      count *= ext[d];
      if (d != dim - 1) lines *= ext[d];
    }
    a.resize(count);
    bnd.resize(lines);
    shift.resize(lines);
    for (std::size_t k = 0; k < count; ++k) a[k] = static_cast<T>(k % 1000);
    for (std::size_t l = 0; l < lines; ++l) {
      shift[l] = static_cast<std::int64_t>(l * 7 % 11) - 5;
      bnd[l] = static_cast<T>(-1 - static_cast<int>(l % 100));
    }
    ad[0] = reinterpret_cast<word_t>(a.data());
    sd[0] = reinterpret_cast<word_t>(shift.data());
    bd[0] = reinterpret_cast<word_t>(bnd.data());
    word_t stride = sizeof(T), sstride = 8, bstride = sizeof(T);
    for (int d = 0, m = 0; d < N; ++d) {
      ad[1 + d] = ext[d];
      ad[1 + N + d] = stride;
      stride *= ext[d];
      if (d == dim - 1) continue;
      sd[1 + m] = bd[1 + m] = ext[d];
      sd[N + m] = sstride;
      bd[N + m] = bstride;
      sstride *= ext[d];
      bstride *= ext[d];
      ++m;
    }
  }
};

// The forms, numbered as the oracle numbers them; the scalar SHIFT and BOUNDARY.
enum { cshift_a = 0, cshift_s = 1, eoshift_aa = 2, eoshift_ss = 5 };
constexpr std::int64_t kShift = 3;

const char* form_name(int form) {
  switch (form) {
    case cshift_a:
      return "CSHIFT(a, s(:), dim)";
    case cshift_s:
      return "CSHIFT(a, 3, dim)";
    case eoshift_aa:
      return "EOSHIFT(a, s(:), b(:), dim)";
    default:
      return "EOSHIFT(a, 3, -7, dim)";
  }
}

// Ours on the operands: calls the member of `form` through `entry(form, result)`, frees the
// result; gfortran through `theirs(form)`. Reports the bytes read and written.
template <class T, int N, class Ours, class Theirs>
void run(benchmark::State& state, const operands<T, N>& o, Ours entry, Theirs theirs) {
  const int form = static_cast<int>(state.range(0));
  state.SetLabel(form_name(form));
  compare(
      state,
      [&] {
        word_t r[3 * N + 2];
        entry(form, r);
        benchmark::DoNotOptimize(r[0]);
        std::free(reinterpret_cast<void*>(r[0]));
      },
      [&] { return theirs(form); });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(o.count * sizeof(T) * 2));
}

// REAL(8), state.range(2) squared, along dimension state.range(1); freed blocks kept mapped
// when state.range(3) is 1.
void BM_shift_r8(benchmark::State& state) {
  const auto dim = static_cast<std::int32_t>(state.range(1));
  const auto side = static_cast<std::int32_t>(state.range(2));
  const bool warm = state.range(3) != 0;
  mallopt(M_MMAP_THRESHOLD, warm ? 1 << 30 : 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, warm ? 1 << 30 : 128 * 1024);
  const word_t ext[2] = {static_cast<word_t>(side), static_cast<word_t>(side)};
  const operands<double, 2> o(ext, dim);
  const double fill = -7;
  run(
      state, o,
      [&](int form, word_t* r) {
        switch (form) {
          case cshift_a:
            return __f_cshift_a2_i8(r, o.ad, 8, o.sd, dim);
          case cshift_s:
            return __f_cshift_s_a2_i8(r, o.ad, 8, kShift, dim);
          case eoshift_aa:
            return __f_eoshift_aa_a2_i8(r, o.ad, 8, o.sd, o.bd, dim);
          default:
            return __f_eoshift_ss_a2_i8(r, o.ad, 8, kShift, &fill, dim);
        }
      },
      [&](int form) {
        return oracle_shift2_fresh_r8(form, side, side, 1, o.a.data(), o.shift.data(), kShift,
                                      o.bnd.data(), fill, dim);
      });
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}
BENCHMARK(BM_shift_r8)
    ->ArgNames({"form", "dim", "side", "warm"})
    ->ArgsProduct({{cshift_a, cshift_s, eoshift_aa, eoshift_ss}, {1, 2}, {2000, 4000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// INTEGER(4), 160 x 160 x 160, along dimension 3.
void BM_shift_i4_160x160x160_dim3(benchmark::State& state) {
  const word_t ext[3] = {160, 160, 160};
  const operands<std::int32_t, 3> o(ext, 3);
  const std::int32_t fill = -7;
  run(
      state, o,
      [&](int form, word_t* r) {
        switch (form) {
          case cshift_a:
            return __f_cshift_a3_i8(r, o.ad, 4, o.sd, 3);
          case cshift_s:
            return __f_cshift_s_a3_i8(r, o.ad, 4, kShift, 3);
          case eoshift_aa:
            return __f_eoshift_aa_a3_i8(r, o.ad, 4, o.sd, o.bd, 3);
          default:
            return __f_eoshift_ss_a3_i8(r, o.ad, 4, kShift, &fill, 3);
        }
      },
      [&](int form) {
        return oracle_shift3_fresh_i4(form, 160, 160, 160, o.a.data(), o.shift.data(), kShift,
                                      o.bnd.data(), fill, 3);
      });
}
BENCHMARK(BM_shift_i4_160x160x160_dim3)
    ->ArgNames({"form"})
    ->ArgsProduct({{cshift_a, cshift_s, eoshift_aa, eoshift_ss}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
