// TRANSFER: SOURCE's bytes in array element order, clipped at the end of the result.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "common/death.hpp"
#include "common/fixture.hpp"
#include "transfer_oracle.h"

namespace transfer_test_unit {

using yla::sword_t;
using yla::word_t;

extern "C" {
void __f_transfer_s(void* result, const void* source, word_t source_len, word_t result_len);
void __f_transfer_a(word_t* result, const void* source, word_t source_len, word_t mold_len);
void __f_transfer_sz_a(word_t* result, const void* source, word_t source_len, word_t mold_len,
                       std::int32_t size);
void __f_transfer_s1(void*, const word_t*, word_t, word_t);
void __f_transfer_s2(void*, const word_t*, word_t, word_t);
void __f_transfer_s3(void*, const word_t*, word_t, word_t);
void __f_transfer_s7(void*, const word_t*, word_t, word_t);
void __f_transfer_a1(word_t*, const word_t*, word_t, word_t);
void __f_transfer_a2(word_t*, const word_t*, word_t, word_t);
void __f_transfer_a3(word_t*, const word_t*, word_t, word_t);
void __f_transfer_a7(word_t*, const word_t*, word_t, word_t);
void __f_transfer_sz_a1(word_t*, const word_t*, word_t, word_t, std::int32_t);
void __f_transfer_sz_a2(word_t*, const word_t*, word_t, word_t, std::int32_t);
void __f_transfer_sz_a3(word_t*, const word_t*, word_t, word_t, std::int32_t);
void __f_transfer_sz_a7(word_t*, const word_t*, word_t, word_t, std::int32_t);
}

namespace {

using s_fn = void (*)(void*, const word_t*, word_t, word_t);
using a_fn = void (*)(word_t*, const word_t*, word_t, word_t);
using sz_fn = void (*)(word_t*, const word_t*, word_t, word_t, std::int32_t);

struct members {
  s_fn s;
  a_fn a;
  sz_fn sz;
};
members by_rank(int n) {
  switch (n) {
    case 1:
      return {__f_transfer_s1, __f_transfer_a1, __f_transfer_sz_a1};
    case 2:
      return {__f_transfer_s2, __f_transfer_a2, __f_transfer_sz_a2};
    case 3:
      return {__f_transfer_s3, __f_transfer_a3, __f_transfer_sz_a3};
    default:
      return {__f_transfer_s7, __f_transfer_a7, __f_transfer_sz_a7};
  }
}

constexpr std::int32_t kNoSize = -1;

struct transfer_case {
  const char* name;
  std::size_t elem_len;
  fixture::shape shape;
  word_t mold;
  std::int32_t size;  // kNoSize: the a member
};

// GoogleTest would otherwise print a case as its raw bytes, padding included.
void PrintTo(const transfer_case& c, std::ostream* os) {
  *os << c.name;
}

// Dense sources (moved as whole runs), partly dense and reversed ones, with the result ending
// on an element boundary, inside an element, or beyond the source.
const transfer_case kCases[] = {
    {"Dense_Exact", 4, {{3, 2}}, 8, kNoSize},
    {"Dense_LastPartlyCovered", 4, {{5}}, 8, kNoSize},
    {"Dense_ClippedInsideElement", 4, {{3, 2}}, 2, 5},
    {"Dense_SizeBeyondSource", 2, {{3}}, 4, 4},
    {"Reversed_Mold3", 2, {{2, 3}, {}, {2, -4}}, 3, kNoSize},
    {"ReversedSecond_Mold4", 2, {{2, 3}, {}, {2, -4}}, 4, kNoSize},
    {"Strided_ClippedInsideElement", 3, {{4, 3}, {}, {5, -30}}, 4, 5},
    {"DenseColumns_ClippedInsideColumn", 2, {{3, 3}, {}, {2, 10}}, 7, 2},
    {"Transposed_Mold1", 1, {{3, 4}, {}, {4, 1}}, 1, kNoSize},
    {"Rank3_Size1", 4, {{2, 2, 2}, {}, {-4, 16, 64}}, 8, 1},
    {"Rank7", 2, {{2, 1, 2, 1, 2, 1, 2}}, 5, kNoSize},
    {"Rank7_Size3", 2, {{2, 1, 2, 1, 2, 1, 2}, {}, {4, 8, 8, 16, -16, 32, 64}}, 5, 3},
    {"EmptySource", 4, {{3, 0}}, 8, kNoSize},
    {"EmptySource_Size2", 4, {{0}}, 8, 2},
    {"SizeZero", 4, {{3}}, 8, 0},
    {"MoldZero", 4, {{3}}, 0, kNoSize},
    {"MoldZero_Size4", 4, {{3}}, 0, 4},
};

class Transfer : public ::testing::TestWithParam<transfer_case> {};

// The a or sz_a member and the s member with a result of the same capacity, against the
// source byte stream built element by element.
TEST_P(Transfer, CopiesByteStreamUpToCapacity) {
  const transfer_case& c = GetParam();
  fixture::darray src(c.elem_len, c.shape);
  std::string stream;
  for (std::size_t k = 0; k < src.count(); ++k)
    for (std::size_t b = 0; b < c.elem_len; ++b)
      stream += src.at_position(k)[b] = static_cast<char>(k * 11 + b + 1);
  const word_t n = c.size != kNoSize ? static_cast<word_t>(c.size)
                   : c.mold == 0     ? 0
                                     : (stream.size() + c.mold - 1) / c.mold;
  const std::size_t cap = n * c.mold, copied = std::min(cap, stream.size());
  const members f = by_rank(src.rank());

  fixture::result r(1);
  if (c.size == kNoSize)
    f.a(r.desc<word_t>(), src.words(), c.elem_len, c.mold);
  else
    f.sz(r.desc<word_t>(), src.words(), c.elem_len, c.mold, c.size);
  EXPECT_EQ(r.extent(0), n);
  EXPECT_EQ(r.stride(0), static_cast<sword_t>(c.mold));
  EXPECT_NE(r.base(), nullptr);
  EXPECT_TRUE(r.untouched_tail());
  EXPECT_EQ(std::string(r.base(), copied), stream.substr(0, copied));

  // The scalar result in storage that ends at a guard page; bytes beyond the source stay.
  fixture::guarded out(cap);
  std::memset(out.data(), '#', cap);
  f.s(out.data(), src.words(), c.elem_len, cap);
  EXPECT_EQ(std::string(out.data(), cap),
            stream.substr(0, copied) + std::string(cap - copied, '#'));
}

INSTANTIATE_TEST_SUITE_P(Cases, Transfer, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Elements after the clip lie on the guard page: copying stops before reading them, for single
// elements and inside a dense run of elements alike.
TEST(TransferClip, NeverReadsPastTheCut) {
  struct clip_case {
    word_t elem_len, extent0, extent1;
    sword_t stride0, stride1;
    std::size_t bytes;  // readable bytes at the base, the guard page right after
    word_t cap;
  };
  const clip_case cases[] = {
      {4, 3, 1, 4, 4, 8, 6},       // 3 elements of 4, result 6: the third never read
      {4, 3, 1, 4, 4, 8, 8},       // result ends exactly after the second
      {2, 3, 2, 4, 12, 14, 7},     // strided: 3 elements and a byte of the 4th (offset 12)
      {2, 3, 2, 2, 100, 104, 10},  // dense columns: the second column only up to byte 4
      {2, 3, 2, 2, 100, 100, 6},   // the second column never read at all
  };
  for (const clip_case& c : cases) {
    fixture::guarded mem(c.bytes);
    for (std::size_t b = 0; b < c.bytes; ++b) mem.data()[b] = static_cast<char>(b);
    const word_t d[8] = {
        reinterpret_cast<word_t>(mem.data()), c.extent0, c.extent1, static_cast<word_t>(c.stride0),
        static_cast<word_t>(c.stride1),       0,         1,         1};
    std::string want;
    for (word_t j = 0; j < c.extent1; ++j)
      for (word_t i = 0; i < c.extent0 && want.size() < c.cap; ++i)
        for (word_t b = 0; b < c.elem_len && want.size() < c.cap; ++b)
          want += mem.data()[static_cast<sword_t>(i) * c.stride0 +
                             static_cast<sword_t>(j) * c.stride1 + static_cast<sword_t>(b)];
    fixture::guarded out(c.cap);
    __f_transfer_s2(out.data(), d, c.elem_len, c.cap);
    EXPECT_EQ(std::string(out.data(), c.cap), want) << c.cap;
    fixture::result r(1);
    __f_transfer_sz_a2(r.desc<word_t>(), d, c.elem_len, 1, static_cast<std::int32_t>(c.cap));
    EXPECT_EQ(std::string(r.base(), c.cap), want) << c.cap;
  }
}

TEST(TransferScalarSource, ClippedOrShort) {
  const char src[9] = "ABCDEFGH";
  char out[8];
  std::memset(out, '#', 8);
  __f_transfer_s(out, src, 8, 4);
  EXPECT_EQ(std::string(out, 8), "ABCD####");
  std::memset(out, '#', 8);
  __f_transfer_s(out, src, 3, 8);
  EXPECT_EQ(std::string(out, 8), "ABC#####");
  __f_transfer_s(out, src, 8, 0);
  EXPECT_EQ(std::string(out, 8), "ABC#####");

  fixture::result a(1);
  __f_transfer_a(a.desc<word_t>(), src, 8, 3);  // three elements, the last partly covered
  EXPECT_EQ(a.extent(0), 3u);
  EXPECT_EQ(a.stride(0), 3);
  EXPECT_EQ(std::string(a.base(), 8), "ABCDEFGH");
  EXPECT_TRUE(a.untouched_tail());
  fixture::result none(1), mold0(1);
  __f_transfer_a(none.desc<word_t>(), src, 0, 3);
  EXPECT_EQ(none.extent(0), 0u);
  __f_transfer_a(mold0.desc<word_t>(), src, 8, 0);  // no division by a zero length
  EXPECT_EQ(mold0.extent(0), 0u);
  EXPECT_EQ(mold0.stride(0), 0);
  EXPECT_TRUE(mold0.untouched_tail());

  fixture::result sz(1);
  __f_transfer_sz_a(sz.desc<word_t>(), src, 8, 2, 3);
  EXPECT_EQ(sz.extent(0), 3u);
  EXPECT_EQ(std::string(sz.base(), 6), "ABCDEF");
}

// A rank-1 SOURCE may come as its first three words alone (base, extent, stride): the block
// ends at a guard page, so a read of the words after them would fault.
TEST(TransferClip, ThreeWordSource) {
  const char v[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  fixture::guarded block(3 * sizeof(word_t));
  word_t* d = reinterpret_cast<word_t*>(block.data());
  d[0] = reinterpret_cast<word_t>(v);
  d[1] = 3;
  d[2] = 2;
  char out[4];
  __f_transfer_s1(out, d, 2, 4);
  EXPECT_EQ(std::string(out, 4), "abcd");
  fixture::result a(1), sz(1);
  __f_transfer_a1(a.desc<word_t>(), d, 2, 4);
  EXPECT_EQ(a.extent(0), 2u);
  EXPECT_EQ(std::string(a.base(), 6), "abcdef");
  __f_transfer_sz_a1(sz.desc<word_t>(), d, 2, 1, 5);
  EXPECT_EQ(sz.extent(0), 5u);
  EXPECT_EQ(std::string(sz.base(), 5), "abcde");
}

// Against gfortran's TRANSFER of a 3 by 4 INTEGER(2) array to CHARACTER(mlen); ours reads it
// through a reversed second dimension. Bytes beyond the source are processor dependent and not
// compared.
TEST(TransferOracle, AgreesWithGfortran) {
  fixture::darray src(2, {{3, 4}, {}, {2, -6}});
  std::vector<std::int16_t> dense(12);
  for (int k = 0; k < 12; ++k)
    src.set<std::int16_t>(k, dense[k] = static_cast<std::int16_t>(0x1234 * (k + 1)));
  const std::size_t length = 24;
  for (std::int32_t mlen : {1, 3, 4, 7, 8, 30}) {
    for (std::int32_t size : {kNoSize, 0, 1, 5}) {
      std::vector<char> want(256, 0);
      std::int32_t nres = -1;
      oracle_transfer2_array(dense.data(), 3, 4, mlen, size, want.data(), &nres);
      fixture::result r(1);
      if (size == kNoSize)
        __f_transfer_a2(r.desc<word_t>(), src.words(), 2, mlen);
      else
        __f_transfer_sz_a2(r.desc<word_t>(), src.words(), 2, mlen, size);
      EXPECT_EQ(r.extent(0), static_cast<word_t>(nres)) << mlen << " " << size;
      const std::size_t cmp = std::min<std::size_t>(length, static_cast<std::size_t>(nres) * mlen);
      EXPECT_EQ(std::memcmp(r.base(), want.data(), cmp), 0) << mlen << " " << size;
    }
    std::vector<char> want(mlen), got(mlen);
    oracle_transfer2_scalar(dense.data(), 3, 4, mlen, want.data());
    __f_transfer_s2(got.data(), src.words(), 2, mlen);
    EXPECT_EQ(std::memcmp(got.data(), want.data(), std::min<std::size_t>(length, mlen)), 0) << mlen;
  }
}

#if UINTPTR_MAX > 0xFFFFFFFFu
// Only the low 32 bits of SIZE count.
TEST(TransferScalarSource, SizeUpperBitsIgnored) {
  using fn = void (*)(word_t*, const void*, word_t, word_t, std::int64_t);
  auto sized = reinterpret_cast<fn>(&__f_transfer_sz_a);
  const char src[4] = {1, 2, 3, 4};
  fixture::result r(1);
  sized(r.desc<word_t>(), src, 4, 2, (std::int64_t{0x77} << 32) | 2);
  EXPECT_EQ(r.extent(0), 2u);
  EXPECT_EQ(std::memcmp(r.base(), src, 4), 0);
}
#endif

TEST(TransferDeath, NullBaseNegativeSizeAndOverflow) {
  word_t empty[5] = {0, 0, 4, 0, 1};  // null base, extent 0: still unassociated
  char out[8];
  fixture::result r(1);
  EXPECT_FATAL(__f_transfer_s1(out, empty, 4, 8), 1191);
  EXPECT_FATAL(__f_transfer_a1(r.desc<word_t>(), empty, 4, 8), 1191);
  EXPECT_FATAL(__f_transfer_sz_a1(r.desc<word_t>(), empty, 4, 8, -1), 1191);

  // A negative SIZE is refused whatever the MOLD length, 0 included.
  const char src[8] = {};
  for (word_t mold : {word_t{8}, word_t{1}, word_t{0}}) {
    EXPECT_FATAL(__f_transfer_sz_a(r.desc<word_t>(), src, 8, mold, -1), 12);
    EXPECT_FATAL(__f_transfer_sz_a(r.desc<word_t>(), src, 8, mold, INT32_MIN), 12);
  }
  // Capacities that do not fit the word are a lack of space, never a short block.
  const word_t big = ~word_t{0};
  EXPECT_FATAL(__f_transfer_a(r.desc<word_t>(), src, big, 2), 12);
  EXPECT_FATAL(__f_transfer_sz_a(r.desc<word_t>(), src, 8, big / 2, 3), 12);
  word_t huge[5] = {reinterpret_cast<word_t>(src), big / 4, 8, 0, 1};
  EXPECT_FATAL(__f_transfer_a1(r.desc<word_t>(), huge, 8, 8), 12);
}

}  // namespace

}  // namespace transfer_test_unit
