// ALL, ANY and COUNT over 10^7 LOGICAL(4) and LOGICAL(1) elements: a rank-1 line, the whole of a
// rank-3 array (250 x 200 x 200), and the rank-3 array along each dimension; ours against
// gfortran's intrinsic on the same data. ALL runs on an all-true mask and ANY on an all-false
// one, so neither can stop early; COUNT runs on a random half-true mask. Each pair is named
// <intrinsic>_<kind>_<form>/yla and .../gfortran; ours along a dimension includes allocating
// and freeing the result, gfortran's writes into a ready array.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "reductions_oracle.h"

using word = std::uintptr_t;

extern "C" {
std::int32_t __f_all_s1_l1(const word*);
std::int32_t __f_any_s1_l1(const word*);
std::int32_t __f_count_s1_l1(const word*);
std::int32_t __f_all_s1_l4(const word*);
std::int32_t __f_any_s1_l4(const word*);
std::int32_t __f_count_s1_l4(const word*);
std::int32_t __f_all_s3_l1(const word*);
std::int32_t __f_any_s3_l1(const word*);
std::int32_t __f_count_s3_l1(const word*);
std::int32_t __f_all_s3_l4(const word*);
std::int32_t __f_any_s3_l4(const word*);
std::int32_t __f_count_s3_l4(const word*);
void __f_all_a3_l1(word*, const word*, std::int32_t);
void __f_any_a3_l1(word*, const word*, std::int32_t);
void __f_count_a3_l1(word*, const word*, std::int32_t);
void __f_all_a3_l4(word*, const word*, std::int32_t);
void __f_any_a3_l4(word*, const word*, std::int32_t);
void __f_count_a3_l4(word*, const word*, std::int32_t);
}

namespace {

constexpr std::int32_t kExtent[3] = {250, 200, 200};
constexpr std::size_t kCount = 250 * 200 * 200;

enum op { ALL, ANY, COUNT };

struct entries {
  std::int32_t (*s1[3])(const word*);
  std::int32_t (*s3[3])(const word*);
  void (*a3[3])(word*, const word*, std::int32_t);
  void (*oracle)(std::int32_t, const std::int32_t*, const void*, std::int32_t, void*,
                 std::int32_t*);
};
const entries kL1 = {{__f_all_s1_l1, __f_any_s1_l1, __f_count_s1_l1},
                     {__f_all_s3_l1, __f_any_s3_l1, __f_count_s3_l1},
                     {__f_all_a3_l1, __f_any_a3_l1, __f_count_a3_l1},
                     oracle_reduce3_l1};
const entries kL4 = {{__f_all_s1_l4, __f_any_s1_l4, __f_count_s1_l4},
                     {__f_all_s3_l4, __f_any_s3_l4, __f_count_s3_l4},
                     {__f_all_a3_l4, __f_any_a3_l4, __f_count_a3_l4},
                     oracle_reduce3_l4};

// The mask for one intrinsic, 64-byte aligned like a large Fortran allocation.
struct mask {
  std::vector<char> bytes;
  char* data;
  mask(std::size_t len, op o) : bytes(kCount * len + 64) {
    data = bytes.data() + (64 - reinterpret_cast<word>(bytes.data()) % 64) % 64;
    std::mt19937 rng(1);
    for (std::size_t i = 0; i < kCount; ++i) {
      const int v = o == ALL ? 1 : o == ANY ? 0 : static_cast<int>(rng() & 1);
      std::memset(data + i * len, 0, len);
      data[i * len] = static_cast<char>(v);
    }
  }
};

// form: -1 rank-1 line, 0 whole rank-3 array, 1..3 along that dimension.
void run_yla(benchmark::State& state, const entries& e, std::size_t len, op o, int form) {
  const mask m(len, o);
  const word base = reinterpret_cast<word>(m.data);
  const word line[5] = {base, kCount, len, 0, 1};
  const word d[11] = {base,
                      kExtent[0],
                      kExtent[1],
                      kExtent[2],
                      len,
                      len * kExtent[0],
                      len * kExtent[0] * kExtent[1],
                      0,
                      1,
                      1,
                      1};
  word r[8];
  for (auto _ : state) {
    if (form < 0) {
      benchmark::DoNotOptimize(e.s1[o](line));
    } else if (form == 0) {
      benchmark::DoNotOptimize(e.s3[o](d));
    } else {
      e.a3[o](r, d, form);
      benchmark::DoNotOptimize(r[0]);
      std::free(reinterpret_cast<void*>(r[0]));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCount * len));
}

void run_gfortran(benchmark::State& state, const entries& e, std::size_t len, op o, int form) {
  const mask m(len, o);
  std::vector<char> l(kCount / 200 * len);
  std::vector<std::int32_t> c(kCount / 200);
  const std::int32_t line[3] = {static_cast<std::int32_t>(kCount), 1, 1};
  for (auto _ : state) {
    e.oracle(o, form < 0 ? line : kExtent, m.data, form < 0 ? 0 : form, l.data(), c.data());
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(c.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCount * len));
}

void register_all() {
  const char* op_name[3] = {"all", "any", "count"};
  const char* form_name[5] = {"line", "whole", "dim1", "dim2", "dim3"};
  for (std::size_t len : {4, 1}) {
    const entries& e = len == 4 ? kL4 : kL1;
    for (op o : {ALL, ANY, COUNT}) {
      for (int form = -1; form <= 3; ++form) {
        const std::string name =
            std::string(op_name[o]) + "_l" + std::to_string(len) + "_" + form_name[form + 1];
        benchmark::RegisterBenchmark((name + "/yla").c_str(), run_yla, e, len, o, form)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/gfortran").c_str(), run_gfortran, e, len, o, form)
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
}

const int registered = (register_all(), 0);

}  // namespace
