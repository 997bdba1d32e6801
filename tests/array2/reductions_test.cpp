// ALL, ANY and COUNT: the rank-1 kernels, the whole-array members of rank 2..7 and the members
// along a dimension.
//
// The test program defines the twelve rank-1 kernel names itself: each definition counts the
// call and forwards it to the library's kernel. Since the members of higher rank call the
// kernels by their exported names, their calls land here too, so a test can count them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/death.hpp"
#include "common/fixture.hpp"
#include "reductions_oracle.h"

namespace reductions_test_unit {

namespace {

using fixture::sword_t;
using fixture::word_t;

int kernel_calls = 0;
// When set, the counting kernels below return their value with every bit above the result's
// own bytes set, as a kernel that keeps to the letter of the result convention may.
bool kernel_noise = false;

template <class R>
R with_noise(R v, std::size_t bytes) {
  if (!kernel_noise || bytes >= sizeof(R)) return v;
  return static_cast<R>(v | static_cast<R>(~std::uint64_t{0} << (8 * bytes)));
}

template <class R>
using kernel_fn = R (*)(const word_t*);

// The library's own definition of a kernel, the next one after this program's.
template <class R>
kernel_fn<R> library_kernel(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (f == nullptr) std::abort();
  return reinterpret_cast<kernel_fn<R>>(f);
}

}  // namespace

// 32-bit results come back as a whole register (sign-extended in a 64-bit build).
#define KERNEL(op, k, R, bytes)                                               \
  extern "C" R __f_##op##_s1_##k(const word_t* line) {                        \
    static const kernel_fn<R> real = library_kernel<R>("__f_" #op "_s1_" #k); \
    ++kernel_calls;                                                           \
    return with_noise(real(line), bytes);                                     \
  }
#define KERNELS(k, R, bytes) \
  KERNEL(all, k, R, bytes) KERNEL(any, k, R, bytes) KERNEL(count, k, sword_t, 4)
KERNELS(l1, sword_t, 1)
KERNELS(l2, sword_t, 2)
KERNELS(l4, sword_t, 4)
KERNELS(l8, std::int64_t, 8)

#define MEMBERS(N, k, R)                                                    \
  extern "C" R __f_all_s##N##_##k(const word_t*);                           \
  extern "C" R __f_any_s##N##_##k(const word_t*);                           \
  extern "C" sword_t __f_count_s##N##_##k(const word_t*);                   \
  extern "C" void __f_all_a##N##_##k(word_t*, const word_t*, std::int32_t); \
  extern "C" void __f_any_a##N##_##k(word_t*, const word_t*, std::int32_t); \
  extern "C" void __f_count_a##N##_##k(word_t*, const word_t*, std::int32_t);
#define MEMBERS_K(N)           \
  MEMBERS(N, l1, std::int32_t) \
  MEMBERS(N, l2, std::int32_t) MEMBERS(N, l4, std::int32_t) MEMBERS(N, l8, std::int64_t)
MEMBERS_K(2)
MEMBERS_K(3)
MEMBERS_K(4)
MEMBERS_K(5)
MEMBERS_K(6)
MEMBERS_K(7)

namespace {

enum op { ALL, ANY, COUNT };

using scalar_fn = std::int64_t (*)(const word_t*);
using array_fn = void (*)(word_t*, const word_t*, std::int32_t);

template <auto F>
std::int64_t widened(const word_t* d) {
  return F(d);
}

// Every entry point of one logical kind: scalar[op][N] (N = 1 is the kernel), along[op][N].
struct kind_entries {
  std::size_t len;
  scalar_fn scalar[3][8];
  array_fn along[3][8];
};

#define SCALARS(op, k)                                                                           \
  {                                                                                              \
    nullptr, widened<__f_##op##_s1_##k>, widened<__f_##op##_s2_##k>, widened<__f_##op##_s3_##k>, \
        widened<__f_##op##_s4_##k>, widened<__f_##op##_s5_##k>, widened<__f_##op##_s6_##k>,      \
        widened<__f_##op##_s7_##k>                                                               \
  }
#define ALONG(op, k)                                                                              \
  {                                                                                               \
    nullptr, nullptr, __f_##op##_a2_##k, __f_##op##_a3_##k, __f_##op##_a4_##k, __f_##op##_a5_##k, \
        __f_##op##_a6_##k, __f_##op##_a7_##k                                                      \
  }
#define KIND(E, k)                                              \
  {                                                             \
    E, {SCALARS(all, k), SCALARS(any, k), SCALARS(count, k)}, { \
      ALONG(all, k), ALONG(any, k), ALONG(count, k)             \
    }                                                           \
  }
const kind_entries kKinds[] = {KIND(1, l1), KIND(2, l2), KIND(4, l4), KIND(8, l8)};

constexpr bool kWide = sizeof(word_t) == 8;

// Stores the low-order `len` bytes of v (the machine is little-endian).
void put(char* p, std::size_t len, std::uint64_t v) {
  std::memcpy(p, &v, len);
}
std::uint64_t get(const char* p, std::size_t len) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, len);
  return v;
}

// A rank-1 line of n elements of `len` bytes at byte stride s, in memory that ends `pad` bytes
// after the line's highest byte, followed by a guard page.
struct line {
  fixture::guarded mem;
  char* base;
  word_t desc[3];
  std::size_t len;
  sword_t stride;
  line(std::size_t elem, word_t n, sword_t s, std::size_t pad = 0)
      : mem(span(elem, n, s) + pad), len(elem), stride(s) {
    const sword_t reach = n == 0 ? 0 : static_cast<sword_t>(n - 1) * s;
    base = mem.data() - std::min<sword_t>(reach, 0);
    desc[0] = reinterpret_cast<word_t>(base);
    desc[1] = n;
    desc[2] = static_cast<word_t>(s);
  }
  static std::size_t span(std::size_t elem, word_t n, sword_t s) {
    const sword_t reach = n == 0 ? 0 : static_cast<sword_t>(n - 1) * s;
    return static_cast<std::size_t>(reach < 0 ? -reach : reach) + elem;
  }
  char* at(word_t i) { return base + static_cast<sword_t>(i) * stride; }
  void fill(word_t n, std::uint64_t v) {
    for (word_t i = 0; i < n; ++i) put(at(i), len, v);
  }
};

// ---------------------------------------------------------------------------------------------
// Rank-1 kernels

// Lengths around the group sizes (72 bytes for ALL/ANY, 64-byte groups in 896-byte blocks for
// COUNT) and around nine- and eight-element strided groups.
std::vector<word_t> kernel_lengths() {
  std::vector<word_t> n;
  for (word_t i = 1; i <= 40; ++i) n.push_back(i);
  for (word_t i : {71, 72, 73, 143, 144, 145, 223, 224, 225, 447, 448, 449, 895, 896, 897, 1792})
    n.push_back(i);
  return n;
}

std::vector<word_t> deciding_positions(word_t n) {
  std::vector<word_t> j;
  for (word_t i = 0; i < n; ++i)
    if (n <= 40 || i < 20 || i + 20 >= n || i % 71 == 0 || i % 72 == 0 || i == n / 2)
      j.push_back(i);
  return j;
}

// One false element decides ALL and one true element decides ANY, wherever it lies: in the
// alignment head, in any word of a group, in the tail. COUNT matches a random pattern exactly.
TEST(ReductionKernels, AgreeWithElementByElementAnswer) {
  std::mt19937 rng(7);
  for (const kind_entries& k : kKinds) {
    const sword_t e = static_cast<sword_t>(k.len);
    for (word_t n : kernel_lengths()) {
      for (sword_t s : {e, -e, 2 * e, -3 * e, 5 * e}) {
        // Every offset from an 8-byte boundary for short lines; two for long ones.
        const std::size_t pads = s == e ? (n <= 80 ? 8 : 2) : 1;
        for (std::size_t pad = 0; pad < pads * k.len && pad < 8; pad += k.len) {
          SCOPED_TRACE(testing::Message()
                       << "E=" << k.len << " n=" << n << " s=" << s << " pad=" << pad);
          line a(k.len, n, s, pad);
          a.fill(n, 1);
          EXPECT_EQ(k.scalar[ALL][1](a.desc), 1);
          EXPECT_EQ(k.scalar[COUNT][1](a.desc), static_cast<std::int64_t>(n));
          for (word_t j : deciding_positions(n)) {
            put(a.at(j), k.len, 0);
            ASSERT_EQ(k.scalar[ALL][1](a.desc), 0) << "false element " << j;
            put(a.at(j), k.len, 1);
          }
          a.fill(n, 0);
          EXPECT_EQ(k.scalar[ANY][1](a.desc), 0);
          for (word_t j : deciding_positions(n)) {
            put(a.at(j), k.len, 1);
            ASSERT_EQ(k.scalar[ANY][1](a.desc), 1) << "true element " << j;
            put(a.at(j), k.len, 0);
          }
          std::int64_t expect = 0;
          for (word_t i = 0; i < n; ++i) {
            const std::uint64_t v = rng() & 1;
            put(a.at(i), k.len, v);
            expect += static_cast<std::int64_t>(v);
          }
          EXPECT_EQ(k.scalar[COUNT][1](a.desc), expect);
        }
      }
    }
  }
}

// Values other than 0 and 1. ALL and COUNT look at bit 0 only. ANY looks at the whole element
// when it reads the line as words (stride equal to the element length, kinds 1, 2 and 4) and at
// the least significant byte only otherwise; LOGICAL(8) lines are always read byte-wise.
TEST(ReductionKernels, OtherBitPatterns) {
  struct pattern {
    std::size_t len;
    std::uint64_t v;
    int all, any_contiguous, any_strided, counted;
  };
  const pattern kPatterns[] = {
      {1, 2, 0, 1, 1, 0},          {1, 3, 1, 1, 1, 1},          {1, 0xfe, 0, 1, 1, 0},
      {2, 2, 0, 1, 1, 0},          {2, 256, 0, 1, 0, 0},        {2, 257, 1, 1, 1, 1},
      {4, 2, 0, 1, 1, 0},          {4, 256, 0, 1, 0, 0},        {4, 257, 1, 1, 1, 1},
      {4, 0x01000000, 0, 1, 0, 0}, {8, 2, 0, 1, 1, 0},          {8, 256, 0, 0, 0, 0},
      {8, 257, 1, 1, 1, 1},        {8, 1ULL << 32, 0, 0, 0, 0}, {8, 1ULL << 56, 0, 0, 0, 0},
  };
  constexpr word_t n = 100;
  for (const pattern& p : kPatterns) {
    const kind_entries& k = *std::find_if(std::begin(kKinds), std::end(kKinds),
                                          [&](const kind_entries& e) { return e.len == p.len; });
    const sword_t e = static_cast<sword_t>(p.len);
    for (sword_t s : {e, 3 * e, -e}) {
      const int any = s == e ? p.any_contiguous : p.any_strided;
      line a(p.len, n, s);
      for (word_t j = 0; j < n; ++j) {
        SCOPED_TRACE(testing::Message()
                     << "E=" << p.len << " v=" << p.v << " s=" << s << " at " << j);
        a.fill(n, 1);
        put(a.at(j), p.len, p.v);
        ASSERT_EQ(k.scalar[ALL][1](a.desc), p.all);
        ASSERT_EQ(k.scalar[COUNT][1](a.desc), static_cast<std::int64_t>(n) - 1 + p.counted);
        a.fill(n, 0);
        put(a.at(j), p.len, p.v);
        ASSERT_EQ(k.scalar[ANY][1](a.desc), any);
      }
    }
  }
}

// Extent 0 or negative is an empty line whose base is neither tested nor read; stride 0 tests
// one element extent times.
TEST(ReductionKernels, EmptyLinesAndZeroStride) {
  for (const kind_entries& k : kKinds) {
    for (word_t n : {word_t{0}, ~word_t{0}, word_t{1} << (8 * sizeof(word_t) - 1)}) {
      for (word_t base : {word_t{0}, word_t{8}}) {
        const word_t d[3] = {base, n, k.len};
        EXPECT_EQ(k.scalar[ALL][1](d), 1);
        EXPECT_EQ(k.scalar[ANY][1](d), 0);
        EXPECT_EQ(k.scalar[COUNT][1](d), 0);
      }
    }
    for (std::uint64_t v : {0, 1}) {
      line a(k.len, 1, 0);
      put(a.base, k.len, v);
      a.desc[1] = 1000;
      EXPECT_EQ(k.scalar[ALL][1](a.desc), static_cast<std::int64_t>(v));
      EXPECT_EQ(k.scalar[ANY][1](a.desc), static_cast<std::int64_t>(v));
      EXPECT_EQ(k.scalar[COUNT][1](a.desc), static_cast<std::int64_t>(1000 * v));
    }
  }
}

// The extent is a signed word. In a 64-bit build a line of 2^31 or more elements is a line like
// any other; in a 32-bit build such an extent is negative and the line is empty.
TEST(ReductionKernels, ExtentIsReadAtFullWidth) {
  const word_t big = word_t{1} << 31;
  for (const kind_entries& k : kKinds) {
    line a(k.len, 1, 0);
    a.desc[1] = big + 1;
    put(a.base, k.len, 0);
    EXPECT_EQ(k.scalar[ALL][1](a.desc), kWide ? 0 : 1);
    put(a.base, k.len, 1);
    EXPECT_EQ(k.scalar[ANY][1](a.desc), kWide ? 1 : 0);
  }
  // Counting 2^31 + 1 elements gives that number modulo 2^32.
  line a(1, 1, 0);
  a.desc[1] = big + 1;
  put(a.base, 1, 1);
  EXPECT_EQ(kKinds[0].scalar[COUNT][1](a.desc), kWide ? INT32_MIN + 1 : 0);
}

// ALL stops at the group that holds the first false element and ANY at the group that holds
// the first true one: the line goes on far beyond the guard page, and nothing after that group
// is read. Single elements (the alignment head) stop at the element itself.
TEST(ReductionKernels, EarlyExitReadsNothingBeyondTheDecidingGroup) {
  constexpr word_t kFar = 1000000;
  for (const kind_entries& k : kKinds) {
    for (op o : {ALL, ANY}) {
      const std::uint64_t deciding = o == ALL ? 0 : 1, other = o == ALL ? 1 : 0;
      const std::int64_t answer = o == ALL ? 0 : 1;
      if (k.len < 8) {
        // Contiguous, 8-byte aligned: groups of 72 bytes; the deciding element in group 2.
        const word_t per_group = 72 / k.len;
        for (word_t j : {2 * per_group, 2 * per_group + per_group / 2, 3 * per_group - 1}) {
          fixture::guarded mem(3 * 72);
          for (word_t i = 0; i < 3 * per_group; ++i) put(mem.data() + i * k.len, k.len, other);
          put(mem.data() + j * k.len, k.len, deciding);
          const word_t d[3] = {reinterpret_cast<word_t>(mem.data()), kFar, k.len};
          EXPECT_EQ(k.scalar[o][1](d), answer) << "E=" << k.len << " j=" << j;
        }
        // Misaligned start: the elements before the first 8-byte boundary go one at a time.
        fixture::guarded mem(k.len);
        put(mem.data(), k.len, deciding);
        const word_t d[3] = {reinterpret_cast<word_t>(mem.data()), kFar, k.len};
        ASSERT_NE(reinterpret_cast<word_t>(mem.data()) % 8, 0u);
        EXPECT_EQ(k.scalar[o][1](d), answer) << "E=" << k.len << " head";
      }
      // Strided: groups of nine elements; the deciding element in the second group, which ends
      // with the low-order byte of its last element right before the guard.
      const sword_t s = static_cast<sword_t>(2 * k.len);
      for (word_t j : {word_t{9}, word_t{13}, word_t{17}}) {
        fixture::guarded mem(17 * 2 * k.len + 1);
        for (word_t i = 0; i < 17; ++i) put(mem.data() + i * s, k.len, other);
        mem.data()[17 * s] = static_cast<char>(other);
        if (j < 17)
          put(mem.data() + j * s, k.len, deciding);
        else
          mem.data()[17 * s] = static_cast<char>(deciding);
        const word_t d[3] = {reinterpret_cast<word_t>(mem.data()), kFar, static_cast<word_t>(s)};
        EXPECT_EQ(k.scalar[o][1](d), answer) << "E=" << k.len << " strided j=" << j;
      }
    }
  }
}

// Byte-wise reading touches only each element's least significant byte: the element nearest
// the guard page has just that byte mapped, going up (positive stride) or down (negative).
TEST(ReductionKernels, ByteWiseReadingTouchesOnlyTheLowByte) {
  for (const kind_entries& k : kKinds) {
    if (k.len == 1) continue;
    const sword_t e = static_cast<sword_t>(k.len);
    for (sword_t s : {2 * e, -2 * e, e}) {
      if (s == e && k.len != 8) continue;  // contiguous lines are read as whole words
      constexpr word_t n = 20;
      fixture::guarded mem(static_cast<std::size_t>(n - 1) * (s < 0 ? -s : s) + 1);
      char* base = s > 0 ? mem.data() : mem.data() + mem.size() - 1;
      for (word_t i = 0; i < n; ++i) base[static_cast<sword_t>(i) * s] = 1;
      const word_t d[3] = {reinterpret_cast<word_t>(base), n, static_cast<word_t>(s)};
      EXPECT_EQ(k.scalar[ALL][1](d), 1) << "E=" << k.len << " s=" << s;
      EXPECT_EQ(k.scalar[ANY][1](d), 1) << "E=" << k.len << " s=" << s;
      EXPECT_EQ(k.scalar[COUNT][1](d), static_cast<std::int64_t>(n)) << "E=" << k.len;
    }
  }
}

TEST(ReductionKernelsDeathTest, NullDescriptorOrBase) {
  for (const kind_entries& k : kKinds) {
    for (op o : {ALL, ANY, COUNT}) {
      EXPECT_FATAL(k.scalar[o][1](nullptr), 1191);
      const word_t d[3] = {0, 1, k.len};
      EXPECT_FATAL(k.scalar[o][1](d), 1191);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Members of rank 2..7

// Element-by-element answers for a MASK of 0/1 values: the whole array, or along `dim`
// (zero-based) with the result in array element order of the kept dimensions.
struct model {
  std::int64_t all = 1, any = 0, count = 0;
};
model reduce_whole(fixture::darray& a) {
  model m;
  for (std::size_t i = 0; i < a.count(); ++i) {
    const std::uint64_t v = get(a.at_position(i), a.elem_len());
    m.all &= static_cast<std::int64_t>(v);
    m.any |= static_cast<std::int64_t>(v);
    m.count += static_cast<std::int64_t>(v);
  }
  return m;
}
std::vector<model> reduce_along(fixture::darray& a, const std::vector<word_t>& extent, int dim) {
  std::size_t below = 1, above = 1;
  for (int d = 0; d < static_cast<int>(extent.size()); ++d)
    (d < dim ? below : above) *= d == dim ? 1 : extent[d];
  std::vector<model> r(below * above);
  for (std::size_t i = 0; i < a.count(); ++i) {
    const std::size_t lo = i % below, hi = i / below / extent[dim];
    model& m = r[lo + below * hi];
    const std::uint64_t v = get(a.at_position(i), a.elem_len());
    m.all &= static_cast<std::int64_t>(v);
    m.any |= static_cast<std::int64_t>(v);
    m.count += static_cast<std::int64_t>(v);
  }
  return r;
}

std::int64_t pick(const model& m, op o) {
  return o == ALL ? m.all : o == ANY ? m.any : m.count;
}

struct layout {
  std::vector<word_t> extent;
  std::vector<sword_t> stride_factor;  // stride d = factor d * element length; empty: dense
};

// Shapes for each rank: dense, and sections with negative, zero and gapped strides.
std::vector<layout> layouts(int rank) {
  std::vector<layout> v;
  const word_t base_extents[7] = {5, 3, 4, 2, 3, 2, 2};
  std::vector<word_t> e(base_extents, base_extents + rank);
  v.push_back({e, {}});
  std::vector<sword_t> f;
  sword_t step = 2;
  for (int d = 0; d < rank; ++d) {
    f.push_back(d % 2 == 0 ? step : -step);
    step *= static_cast<sword_t>(e[d]) * 2;
  }
  v.push_back({e, f});
  f[0] = -1;
  f[rank - 1] = 0;  // a repeated last dimension
  v.push_back({e, f});
  // Lines long enough for whole groups on the word-wise path.
  const word_t tall[7] = {150, 3, 2, 1, 1, 1, 1};
  v.push_back({std::vector<word_t>(tall, tall + rank), {}});
  return v;
}

fixture::darray make_mask(std::size_t len, const layout& l, std::mt19937& rng, int density) {
  std::vector<sword_t> stride;
  for (sword_t f : l.stride_factor) stride.push_back(f * static_cast<sword_t>(len));
  fixture::darray a(len, {l.extent, {}, stride});
  // Zero strides repeat elements: each keeps the value of its first visit.
  const bool repeats = std::count(l.stride_factor.begin(), l.stride_factor.end(), 0) != 0;
  std::vector<char*> seen;
  for (std::size_t i = 0; i < a.count(); ++i) {
    char* p = a.at_position(i);
    if (repeats) {
      if (std::find(seen.begin(), seen.end(), p) != seen.end()) continue;
      seen.push_back(p);
    }
    put(p, len, static_cast<int>(rng() % 100) < density ? 1 : 0);
  }
  return a;
}

// Every rank, kind, layout and DIM against the element-by-element answer, with masks that are
// mostly true, mostly false and mixed, so that ALL and ANY are decided early, late or never.
TEST(Reductions, AgreeWithElementByElementAnswer) {
  std::mt19937 rng(11);
  for (const kind_entries& k : kKinds) {
    for (int rank = 2; rank <= 7; ++rank) {
      for (const layout& l : layouts(rank)) {
        for (int density : {0, 2, 50, 98, 100}) {
          SCOPED_TRACE(testing::Message()
                       << "E=" << k.len << " rank=" << rank << " extent1=" << l.extent[0]
                       << " density=" << density << " strided=" << !l.stride_factor.empty());
          fixture::darray a = make_mask(k.len, l, rng, density);
          const word_t* d = a.words();
          const model whole = reduce_whole(a);
          for (op o : {ALL, ANY, COUNT}) EXPECT_EQ(k.scalar[o][rank](d), pick(whole, o));
          for (int dim = 0; dim < rank; ++dim) {
            const std::vector<model> expect = reduce_along(a, l.extent, dim);
            for (op o : {ALL, ANY, COUNT}) {
              fixture::result r(rank - 1);
              k.along[o][rank](r.desc<word_t>(), d, dim + 1);
              const std::size_t e = o == COUNT ? 4 : k.len;
              for (std::size_t i = 0; i < expect.size(); ++i)
                ASSERT_EQ(get(r.base() + i * e, e), static_cast<std::uint64_t>(pick(expect[i], o)))
                    << "op " << o << " dim " << dim + 1 << " element " << i;
              word_t stride = e;
              for (int rd = 0, md = 0; md < rank; ++md) {
                if (md == dim) continue;
                EXPECT_EQ(r.extent(rd), l.extent[md]);
                EXPECT_EQ(r.stride(rd), static_cast<sword_t>(stride));
                stride *= l.extent[md];
                ++rd;
              }
              EXPECT_TRUE(r.untouched_tail());
            }
          }
        }
      }
    }
  }
}

// gfortran's ALL, ANY and COUNT on the same rank-3 masks of 0/1 values.
TEST(Reductions, MatchGfortran) {
  using oracle_fn =
      void (*)(std::int32_t, const std::int32_t*, const void*, std::int32_t, void*, std::int32_t*);
  const oracle_fn oracles[] = {oracle_reduce3_l1, oracle_reduce3_l2, oracle_reduce3_l4,
                               oracle_reduce3_l8};
  std::mt19937 rng(3);
  for (int ki = 0; ki < 4; ++ki) {
    const kind_entries& k = kKinds[ki];
    for (const std::vector<word_t>& ext :
         {std::vector<word_t>{7, 5, 3}, std::vector<word_t>{100, 2, 9},
          std::vector<word_t>{1, 80, 4}}) {
      for (int density : {1, 50, 99}) {
        fixture::darray a = make_mask(k.len, {ext, {}}, rng, density);
        const std::int32_t e[3] = {static_cast<std::int32_t>(ext[0]),
                                   static_cast<std::int32_t>(ext[1]),
                                   static_cast<std::int32_t>(ext[2])};
        std::vector<char> lres(a.count() * 8);
        std::vector<std::int32_t> cres(a.count());
        for (op o : {ALL, ANY, COUNT}) {
          oracles[ki](o, e, a.at_position(0), 0, lres.data(), cres.data());
          const std::int64_t want =
              o == COUNT ? cres[0] : static_cast<std::int64_t>(get(lres.data(), k.len));
          EXPECT_EQ(k.scalar[o][3](a.words()), want) << "E=" << k.len << " op " << o;
          for (int dim = 1; dim <= 3; ++dim) {
            oracles[ki](o, e, a.at_position(0), dim, lres.data(), cres.data());
            fixture::result r(2);
            k.along[o][3](r.desc<word_t>(), a.words(), dim);
            const std::size_t n = a.count() / ext[dim - 1];
            const std::size_t len = o == COUNT ? 4 : k.len;
            const char* want_bytes =
                o == COUNT ? reinterpret_cast<const char*>(cres.data()) : lres.data();
            EXPECT_EQ(std::memcmp(r.base(), want_bytes, n * len), 0)
                << "E=" << k.len << " op " << o << " dim " << dim;
          }
        }
      }
    }
  }
}

// A zero extent anywhere: ALL true, ANY false, COUNT 0 without a kernel call. Along a dimension
// a zero kept extent gives a block of one element, the extents as they are and dense strides
// (0 after the zero extent), again without a call; a zero extent of DIM itself gives one call
// per result element, each answering for an empty line.
TEST(Reductions, ZeroExtents) {
  for (const kind_entries& k : kKinds) {
    for (int rank = 2; rank <= 7; ++rank) {
      for (int zero = 0; zero < rank; ++zero) {
        std::vector<word_t> ext(rank, 2);
        ext[zero] = 0;
        fixture::darray a(k.len, {ext});
        kernel_calls = 0;
        EXPECT_EQ(k.scalar[ALL][rank](a.words()), 1);
        EXPECT_EQ(k.scalar[ANY][rank](a.words()), 0);
        EXPECT_EQ(k.scalar[COUNT][rank](a.words()), 0);
        EXPECT_EQ(kernel_calls, 0);
        for (int dim = 1; dim <= rank; ++dim) {
          for (op o : {ALL, ANY, COUNT}) {
            SCOPED_TRACE(testing::Message() << "E=" << k.len << " rank=" << rank << " zero=" << zero
                                            << " dim=" << dim << " op " << o);
            const std::size_t len = o == COUNT ? 4 : k.len;
            fixture::result r(rank - 1);
            kernel_calls = 0;
            k.along[o][rank](r.desc<word_t>(), a.words(), dim);
            ASSERT_NE(r.base(), nullptr);
            EXPECT_TRUE(r.untouched_tail());
            word_t stride = len;
            for (int rd = 0, md = 0; md < rank; ++md) {
              if (md == dim - 1) continue;
              EXPECT_EQ(r.extent(rd), ext[md]);
              EXPECT_EQ(r.stride(rd), static_cast<sword_t>(stride));
              stride *= ext[md];
              ++rd;
            }
            if (zero != dim - 1) {
              EXPECT_EQ(kernel_calls, 0);
              continue;
            }
            const int elements = 1 << (rank - 1);
            EXPECT_EQ(kernel_calls, elements);
            for (int i = 0; i < elements; ++i)
              EXPECT_EQ(get(r.base() + i * len, len), o == ALL ? 1u : 0u);
          }
        }
      }
    }
  }
}

// One kernel call per line, in array element order; ALL and ANY make none once decided. The
// second line of the rank-3 mask lies in the guard page, so a call for it would fault.
TEST(Reductions, WholeArrayCallsTheKernelOncePerLineUntilDecided) {
  for (const kind_entries& k : kKinds) {
    fixture::darray a(k.len, {{6, 4, 3}});
    for (std::size_t i = 0; i < a.count(); ++i) put(a.at_position(i), k.len, 1);
    kernel_calls = 0;
    EXPECT_EQ(k.scalar[ALL][3](a.words()), 1);
    EXPECT_EQ(kernel_calls, 12);
    kernel_calls = 0;
    EXPECT_EQ(k.scalar[COUNT][3](a.words()), 72);
    EXPECT_EQ(kernel_calls, 12);
    for (std::size_t i = 0; i < a.count(); ++i) put(a.at_position(i), k.len, 0);
    kernel_calls = 0;
    EXPECT_EQ(k.scalar[ANY][3](a.words()), 0);
    EXPECT_EQ(kernel_calls, 12);
    fixture::darray one(k.len, {std::vector<word_t>(7, 1)});
    put(one.at_position(0), k.len, 1);
    kernel_calls = 0;
    EXPECT_EQ(k.scalar[COUNT][7](one.words()), 1);
    EXPECT_EQ(kernel_calls, 1);
    for (op o : {ALL, ANY}) {
      fixture::guarded mem(6 * k.len);
      for (int i = 0; i < 6; ++i) put(mem.data() + i * k.len, k.len, o == ALL ? i != 3 : i == 3);
      const word_t d[11] = {
          reinterpret_cast<word_t>(mem.data()), 6, 4, 3, k.len, 6 * k.len, 24 * k.len, 0, 1, 1, 1};
      kernel_calls = 0;
      EXPECT_EQ(k.scalar[o][3](d), o == ALL ? 0 : 1);
      EXPECT_EQ(kernel_calls, 1);
    }
  }
}

// The lines start where the strides say, negative strides in dimensions 2..N included, and a
// negative stride in dimension 1 reaches the kernel as it is.
TEST(Reductions, LineDescriptorsFollowTheStrides) {
  fixture::darray a(4, {{3, 2, 2}, {}, {-4, -12, 24}});
  for (std::size_t i = 0; i < a.count(); ++i) put(a.at_position(i), 4, i == 10);
  fixture::result r(2);
  __f_count_a3_l4(r.desc<word_t>(), a.words(), 1);
  const std::int32_t want[4] = {0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(r.base(), want, sizeof want), 0);
  EXPECT_EQ(__f_count_s3_l4(a.words()), 1);
  EXPECT_EQ(__f_any_s3_l4(a.words()), 1);
}

// COUNT adds the lines' counts modulo 2^32: 65537 passes over the same 65536 true bytes. The
// sum is a 32-bit integer, returned sign-extended in a 64-bit build: 32768 passes give -2^31.
TEST(Reductions, CountWrapsModulo2To32) {
  fixture::darray a(1, {{65536, 65537}, {}, {1, 0}});
  std::memset(a.at_position(0), 1, 65536);
  EXPECT_EQ(__f_count_s2_l1(a.words()), 65536);
  a.words()[2] = 32768;
  EXPECT_EQ(__f_count_s2_l1(a.words()), sword_t{INT32_MIN});
}

// Every member of rank 3 over the rank-3 mask `a`, passed through the descriptor words `d`,
// against the element-by-element answer.
void expect_model_answers(const kind_entries& k, fixture::darray& a, const word_t* d) {
  const std::vector<word_t> ext = {a.words()[1], a.words()[2], a.words()[3]};
  const model whole = reduce_whole(a);
  for (op o : {ALL, ANY, COUNT}) {
    EXPECT_EQ(k.scalar[o][3](d), pick(whole, o)) << "op " << o;
    for (int dim = 1; dim <= 3; ++dim) {
      const std::vector<model> expect = reduce_along(a, ext, dim - 1);
      const std::size_t e = o == COUNT ? 4 : k.len;
      fixture::result r(2);
      k.along[o][3](r.desc<word_t>(), d, dim);
      for (std::size_t i = 0; i < expect.size(); ++i)
        EXPECT_EQ(get(r.base() + i * e, e), static_cast<std::uint64_t>(pick(expect[i], o)))
            << "op " << o << " dim " << dim << " element " << i;
    }
  }
}

// The members take only the result bytes of a kernel's value (LOGICAL(k), or the 32-bit count),
// whatever the kernel leaves above them.
TEST(Reductions, UseOnlyTheResultBytesOfTheKernelValue) {
  struct noise {
    noise() { kernel_noise = true; }
    ~noise() { kernel_noise = false; }
  };
  std::mt19937 rng(5);
  for (const kind_entries& k : kKinds) {
    for (int density : {0, 50, 100}) {
      SCOPED_TRACE(testing::Message() << "E=" << k.len << " density=" << density);
      fixture::darray a = make_mask(k.len, {{4, 3, 2}, {}}, rng, density);
      const noise on;
      expect_model_answers(k, a, a.words());
    }
  }
}

// MASK may come as its first 2N+1 words alone (base, extents, strides), and a kernel's argument
// as its first three: each block ends at a guard page, so a read of the reserved word or the
// lower bounds would fault.
TEST(Reductions, ShortDescriptors) {
  std::mt19937 rng(9);
  for (const kind_entries& k : kKinds) {
    SCOPED_TRACE(testing::Message() << "E=" << k.len);
    fixture::darray a = make_mask(k.len, {{5, 3, 2}, {1, -5, 15}}, rng, 50);
    fixture::guarded mask(7 * sizeof(word_t)), line(3 * sizeof(word_t));
    std::memcpy(mask.data(), a.words(), 7 * sizeof(word_t));
    expect_model_answers(k, a, reinterpret_cast<const word_t*>(mask.data()));
    const word_t w[3] = {a.words()[0], a.words()[1], a.words()[4]};  // the first column
    std::memcpy(line.data(), w, sizeof w);
    const word_t* d = reinterpret_cast<const word_t*>(line.data());
    model first;
    for (std::size_t i = 0; i < 5; ++i) {
      const std::int64_t v = static_cast<std::int64_t>(get(a.at_position(i), k.len));
      first.all &= v;
      first.any |= v;
      first.count += v;
    }
    for (op o : {ALL, ANY, COUNT}) EXPECT_EQ(k.scalar[o][1](d), pick(first, o)) << "op " << o;
  }
}

// Extents of 2^31 and more reach the kernel unchanged: a 64-bit build reads them as the line
// lengths they are, a 32-bit build as empty lines.
TEST(Reductions, LongLinesReachTheKernelUnchanged) {
  const word_t big = word_t{1} << 31;
  for (const kind_entries& k : kKinds) {
    fixture::darray a(k.len, {{1, 3}});
    for (int i = 0; i < 3; ++i) put(a.at_position(i), k.len, 0);
    word_t* w = a.words();
    w[1] = big;
    w[3] = 0;  // dimension 1 repeats the same element
    kernel_calls = 0;
    EXPECT_EQ(k.scalar[ALL][2](w), kWide ? 0 : 1);
    EXPECT_EQ(kernel_calls, kWide ? 1 : 3);
    fixture::result r(1);
    k.along[ALL][2](r.desc<word_t>(), w, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(get(r.base() + i * k.len, k.len), kWide ? 0u : 1u);
  }
}

// DIM is a 32-bit argument: in a 64-bit build whatever lies above its low 32 bits is ignored.
TEST(Reductions, DimIsItsLow32Bits) {
  if (!kWide) GTEST_SKIP() << "DIM fills the whole argument word";
  using wide_dim_fn = void (*)(word_t*, const word_t*, std::uint64_t);
  fixture::darray a(4, {{2, 3}});
  for (std::size_t i = 0; i < a.count(); ++i) put(a.at_position(i), 4, i % 2);
  fixture::result r(1);
  const auto count_a2 = reinterpret_cast<wide_dim_fn>(dlsym(RTLD_DEFAULT, "__f_count_a2_l4"));
  count_a2(r.desc<word_t>(), a.words(), 0xdeadbeef00000002ULL);
  ASSERT_EQ(r.extent(0), 2u);
  EXPECT_EQ(r.get<std::int32_t>(0), 0);
  EXPECT_EQ(r.get<std::int32_t>(1), 3);
}

TEST(ReductionsDeathTest, InvalidArguments) {
  for (const kind_entries& k : kKinds) {
    for (int rank : {2, 7}) {
      std::vector<word_t> ext(rank, 1);
      fixture::darray a(k.len, {ext});
      fixture::darray none(k.len, {std::vector<word_t>(rank, 0)});
      none.set_base(nullptr);
      for (op o : {ALL, ANY, COUNT}) {
        EXPECT_FATAL(k.scalar[o][rank](none.words()), 1191);
        fixture::result r(rank - 1);
        for (std::int32_t dim : {0, -1, rank + 1, INT32_MAX}) {
          if (o != ALL && dim != rank + 1) continue;  // one DIM check serves every member
          EXPECT_FATAL(k.along[o][rank](r.desc<word_t>(), a.words(), dim), 1192);
        }
        EXPECT_FATAL(k.along[o][rank](r.desc<word_t>(), none.words(), rank + 1), 1191);
      }
    }
  }
}

// A result too large for the address space is reported as a lack of space, before anything is
// allocated or written.
TEST(ReductionsDeathTest, ResultSizeOverflowIsOutOfSpace) {
  const word_t half = word_t{1} << (4 * sizeof(word_t));
  for (const kind_entries& k : kKinds) {
    fixture::darray a(k.len, {{1, 1, 1}});
    word_t* w = a.words();
    w[4] = w[5] = w[6] = 0;  // every element is the same one
    w[1] = half;
    w[2] = half;
    w[3] = 2;
    fixture::result r(2);
    EXPECT_FATAL(k.along[ALL][3](r.desc<word_t>(), w, 3), 12);
    w[2] = half / 2;  // the element count fits, the byte count does not
    EXPECT_FATAL(k.along[COUNT][3](r.desc<word_t>(), w, 3), 12);
  }
}

}  // namespace

}  // namespace reductions_test_unit

#undef KERNEL
#undef KERNELS
#undef MEMBERS
#undef MEMBERS_K
#undef SCALARS
#undef ALONG
#undef KIND
