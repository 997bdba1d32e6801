// RESHAPE in its four forms: SOURCE's elements in array element order, then PAD's cycled, laid
// into the result in array element order or, with ORDER, in permuted subscript order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "array/reshape_members.hpp"
#include "common/death.hpp"
#include "common/fixture.hpp"
#include "common/hidden.hpp"
#include "reshape_oracle.h"

namespace reshape_test_unit {

using yla::sword_t;
using yla::word_t;

using plain_fn = void (*)(word_t*, const word_t*, word_t, const word_t*);
using order_fn = void (*)(word_t*, const word_t*, word_t, const word_t*, const word_t*);
using pad_fn = void (*)(word_t*, const word_t*, word_t, const word_t*, const word_t*, std::int32_t);
using pad_order_fn = void (*)(word_t*, const word_t*, word_t, const word_t*, const word_t*,
                              const word_t*, std::int32_t);

#define DECLARE_MEMBERS(N, M)                                                             \
  void YLA_RESHAPE(N, M)(word_t*, const word_t*, word_t, const word_t*);                  \
  void YLA_RESHAPE_O(N, M)(word_t*, const word_t*, word_t, const word_t*, const word_t*); \
  void YLA_RESHAPE_P(N, M)(word_t*, const word_t*, word_t, const word_t*, const word_t*,  \
                           std::int32_t);                                                 \
  void YLA_RESHAPE_PO(N, M)(word_t*, const word_t*, word_t, const word_t*, const word_t*, \
                            const word_t*, std::int32_t);
extern "C" {
YLA_RESHAPE_PAIRS(DECLARE_MEMBERS)
}

namespace {

enum form { kPlain = 0, kOrder = 1, kPad = 2, kPadOrder = 3 };

struct members {
  plain_fn plain;
  order_fn order;
  pad_fn pad;
  pad_order_fn pad_order;
};
#define MEMBER_ROW(N, M) \
  {YLA_RESHAPE(N, M), YLA_RESHAPE_O(N, M), YLA_RESHAPE_P(N, M), YLA_RESHAPE_PO(N, M)},
const members kMembers[49] = {YLA_RESHAPE_PAIRS(MEMBER_ROW)};

// Calls the member of this form for SOURCE rank n and result rank m.
void call(int f, int n, int m, word_t* result, const word_t* source, word_t elem_len,
          const word_t* shape, const word_t* order, const word_t* pad, std::int32_t pad_rank) {
  const members& e = kMembers[(n - 1) * 7 + (m - 1)];
  switch (f) {
    case kPlain:
      return e.plain(result, source, elem_len, shape);
    case kOrder:
      return e.order(result, source, elem_len, shape, order);
    case kPad:
      return e.pad(result, source, elem_len, shape, pad, pad_rank);
    default:
      return e.pad_order(result, source, elem_len, shape, order, pad, pad_rank);
  }
}

// An integer vector of exactly its values, each `width` bytes wide, ending at a guard page.
fixture::darray int_vector(const std::vector<std::int64_t>& values, int width) {
  fixture::darray v(static_cast<std::size_t>(width), {{values.size()}});
  for (std::size_t k = 0; k < values.size(); ++k) {
    char* p = v.at_position(k);
    switch (width) {
      case 1:
        yla::store<std::int8_t>(p, static_cast<std::int8_t>(values[k]));
        break;
      case 2:
        yla::store<std::int16_t>(p, static_cast<std::int16_t>(values[k]));
        break;
      case 4:
        yla::store<std::int32_t>(p, static_cast<std::int32_t>(values[k]));
        break;
      default:
        yla::store<std::int64_t>(p, values[k]);
    }
  }
  return v;
}

std::vector<std::int64_t> widen(const std::vector<int>& v) {
  return std::vector<std::int64_t>(v.begin(), v.end());
}

// Element k (in array element order) gets distinct bytes, different for SOURCE and PAD.
void stamp(fixture::darray& a, unsigned salt) {
  for (std::size_t k = 0; k < a.count(); ++k)
    for (std::size_t b = 0; b < a.elem_len(); ++b)
      a.at_position(k)[b] = static_cast<char>(salt + k * 13 + b * 7 + 1);
}

// The definition, element by element: result element q in array element order.
std::vector<char> model(fixture::darray& src, fixture::darray* pad, const std::vector<int>& shape,
                        const std::vector<int>& order) {
  const std::size_t len = src.elem_len(), m = shape.size(), s = src.count();
  std::size_t r = 1;
  for (int e : shape) r *= static_cast<std::size_t>(e);
  std::vector<char> out(r * len);
  for (std::size_t q = 0; q < r; ++q) {
    std::vector<std::size_t> j(m);
    std::size_t rest = q;
    for (std::size_t d = 0; d < m; ++d) {
      j[d] = rest % static_cast<std::size_t>(shape[d]);
      rest /= static_cast<std::size_t>(shape[d]);
    }
    std::size_t t = 0;
    for (std::size_t k = m; k-- > 0;) {
      const std::size_t d = order.empty() ? k : static_cast<std::size_t>(order[k] - 1);
      t = t * static_cast<std::size_t>(shape[d]) + j[d];
    }
    const char* from = t < s ? src.at_position(t) : pad->at_position((t - s) % pad->count());
    std::memcpy(out.data() + q * len, from, len);
  }
  return out;
}

struct reshape_case {
  const char* name;
  int form;
  std::size_t elem_len;
  fixture::shape source;
  std::vector<int> shape;
  std::vector<int> order;  // empty without ORDER
  fixture::shape pad;      // no extents without PAD
};

// Dense, strided, reversed and zero-stride arrays; odd element lengths; SOURCE larger, equal and
// smaller than the result; PAD of every rank, cycled, part-used and used for everything; ORDER
// permutations of ranks 2, 3 and 7, on packed and on strided SOURCEs, across the 32-element
// tiles of the ordered copy.
const reshape_case kCases[] = {
    {"Plain_SourceLarger", kPlain, 8, {{2, 3}}, {4}, {}, {}},
    {"Plain_Strided", kPlain, 8, {{4, 3}, {}, {24, -96}}, {3, 4}, {}, {}},
    {"Plain_ZeroStride", kPlain, 8, {{3, 4}, {}, {8, 0}}, {2, 6}, {}, {}},
    {"Plain_OddLength", kPlain, 3, {{5, 4}, {}, {-3, 20}}, {10, 2}, {}, {}},
    {"Plain_Long", kPlain, 24, {{6}}, {1, 2, 3}, {}, {}},
    {"Order_Rank2", kOrder, 8, {{6}}, {2, 3}, {2, 1}, {}},
    {"Order_Rank2Identity", kOrder, 8, {{6}}, {2, 3}, {1, 2}, {}},
    {"Order_SourceLarger", kOrder, 8, {{3, 3}}, {2, 3}, {2, 1}, {}},
    {"Order_Rank3_123", kOrder, 8, {{24}}, {2, 3, 4}, {1, 2, 3}, {}},
    {"Order_Rank3_132", kOrder, 8, {{24}}, {2, 3, 4}, {1, 3, 2}, {}},
    {"Order_Rank3_213", kOrder, 8, {{4, 6}}, {2, 3, 4}, {2, 1, 3}, {}},
    {"Order_Rank3_231", kOrder, 8, {{4, 6}, {}, {-8, 64}}, {2, 3, 4}, {2, 3, 1}, {}},
    {"Order_Rank3_312", kOrder, 8, {{2, 2, 2}}, {2, 2, 2}, {3, 1, 2}, {}},
    {"Order_Rank3_321", kOrder, 8, {{24}, {}, {16}}, {2, 3, 4}, {3, 2, 1}, {}},
    {"Order_Rank3_Extent1", kOrder, 8, {{12}}, {3, 1, 4}, {2, 3, 1}, {}},
    {"Order_Rank7_Reversed", kOrder, 8, {{96}}, {2, 1, 3, 2, 1, 2, 4}, {7, 6, 5, 4, 3, 2, 1}, {}},
    {"Order_Rank7_Mixed",
     kOrder,
     8,
     {{4, 24}, {}, {8, -48}},
     {2, 2, 3, 1, 2, 2, 2},
     {3, 1, 7, 2, 5, 4, 6},
     {}},
    {"Order_Tiles", kOrder, 8, {{70, 45}}, {45, 70}, {2, 1}, {}},
    {"Order_TilesStrided", kOrder, 4, {{70, 45}, {}, {8, 560}}, {45, 70}, {2, 1}, {}},
    {"Order_TilesOddLength", kOrder, 3, {{3150}}, {35, 3, 30}, {3, 1, 2}, {}},
    {"Order_TilesLong", kOrder, 16, {{40, 33}}, {33, 40}, {2, 1}, {}},
    {"Pad_WorkedExample", kPad, 8, {{2, 2}}, {3, 3}, {}, {{3}}},
    {"Pad_NotNeeded", kPad, 8, {{2, 2}}, {3}, {}, {{3}}},
    {"Pad_OneElement", kPad, 8, {{5}}, {6}, {}, {{4}}},
    {"Pad_EmptySource", kPad, 8, {{3, 0}}, {2, 4}, {}, {{3}, {}, {-8}}},
    {"Pad_Rank2Strided", kPad, 8, {{3}}, {4, 5}, {}, {{2, 3}, {}, {24, -80}}},
    {"Pad_Rank2ZeroStride", kPad, 4, {{3}}, {11}, {}, {{2, 3}, {}, {4, 0}}},
    {"Pad_LargerThanShortfall", kPad, 8, {{3}}, {5}, {}, {{2, 4}}},
    {"Pad_Rank3", kPad, 2, {{1}}, {20}, {}, {{2, 1, 3}, {}, {-2, 12, 4}}},
    {"Pad_Rank7", kPad, 8, {{5}}, {300}, {}, {{2, 2, 2, 2, 2, 2, 2}}},
    {"Pad_Rank7Extent1", kPad, 5, {{2}}, {7, 3}, {}, {{1, 2, 1, 1, 3, 1, 1}}},
    {"Pad_OddLength", kPad, 7, {{2, 2}, {}, {-7, 28}}, {3, 3}, {}, {{3}}},
    {"PadOrder_WorkedExample", kPadOrder, 8, {{3}}, {2, 3}, {2, 1}, {{2}}},
    {"PadOrder_Identity", kPadOrder, 8, {{3}}, {2, 3}, {1, 2}, {{2}}},
    {"PadOrder_NotNeeded", kPadOrder, 8, {{4, 2}}, {2, 3}, {2, 1}, {{0}}},
    {"PadOrder_Rank3", kPadOrder, 8, {{2, 3}}, {3, 4, 2}, {3, 1, 2}, {{2, 2}, {}, {8, -32}}},
    {"PadOrder_Rank7",
     kPadOrder,
     8,
     {{7}},
     {2, 2, 1, 3, 2, 1, 2},
     {2, 4, 1, 7, 5, 6, 3},
     {{2, 1, 2, 1, 1, 1, 2}}},
    {"PadOrder_EmptySource", kPadOrder, 4, {{0}}, {33, 34}, {2, 1}, {{5}}},
};

void PrintTo(const reshape_case& c, std::ostream* os) {
  *os << c.name;
}

class Reshape : public ::testing::TestWithParam<reshape_case> {};

// Descriptor, elements against the definition and, for REAL(8), against gfortran.
TEST_P(Reshape, AgreesWithDefinitionAndGfortran) {
  const reshape_case& c = GetParam();
  fixture::darray src(c.elem_len, c.source);
  stamp(src, 0);
  const bool with_pad = (c.form & kPad) != 0, with_order = (c.form & kOrder) != 0;
  fixture::darray pad(c.elem_len, with_pad ? c.pad : fixture::shape{{1}});
  stamp(pad, 100);
  const int m = static_cast<int>(c.shape.size());
  fixture::darray shape = int_vector(widen(c.shape), 4);
  fixture::darray order = int_vector(widen(with_order ? c.order : c.shape), 4);
  fixture::result r(m);
  call(c.form, src.rank(), m, r.desc<word_t>(), src.words(), c.elem_len, shape.words(),
       order.words(), pad.words(), pad.rank());

  word_t stride = c.elem_len;
  for (int k = 0; k < m; ++k) {
    EXPECT_EQ(r.extent(k), static_cast<word_t>(c.shape[k])) << "dim " << k + 1;
    EXPECT_EQ(r.stride(k), static_cast<sword_t>(stride)) << "dim " << k + 1;
    stride *= static_cast<word_t>(c.shape[k]);
  }
  EXPECT_TRUE(r.untouched_tail());
  ASSERT_NE(r.base(), nullptr);
  const std::vector<char> want =
      model(src, &pad, c.shape, with_order ? c.order : std::vector<int>{});
  EXPECT_TRUE(want.empty() || std::memcmp(r.base(), want.data(), want.size()) == 0);

  if (c.elem_len != 8) return;
  std::vector<double> s(src.count()), p(pad.count()), g(want.size() / 8 + 1);
  for (std::size_t k = 0; k < s.size(); ++k) s[k] = src.get<double>(k);
  for (std::size_t k = 0; k < p.size(); ++k) p[k] = pad.get<double>(k);
  oracle_reshape(static_cast<std::int32_t>(s.size()), s.data(), m, c.shape.data(),
                 with_order ? c.order.data() : nullptr, static_cast<std::int32_t>(p.size()),
                 with_pad ? p.data() : nullptr, g.data());
  EXPECT_EQ(std::memcmp(r.base(), g.data(), want.size()), 0) << "gfortran differs";
}

INSTANTIATE_TEST_SUITE_P(Cases, Reshape, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every member against gfortran: each form for every pair of ranks, on SOURCEs of 40 or more
// REAL(8) elements (3 or more for the PAD forms, which then need PAD), strided and reversed for
// odd ranks, into results of 30 to 37 elements; ORDER reverses the dimensions, PAD is a strided
// 2 by 3 array. The PAD forms run again on an empty SOURCE whose first dimension is dense and
// long enough to hold the result, its last of extent 0: everything comes from PAD and SOURCE,
// its base against the guard page, is not read.
TEST(ReshapeRanks, EveryMemberAgreesWithGfortran) {
  const std::vector<int> shapes[8] = {{},
                                      {37},
                                      {5, 7},
                                      {2, 3, 5},
                                      {2, 1, 3, 5},
                                      {2, 2, 1, 3, 3},
                                      {1, 2, 2, 1, 3, 3},
                                      {2, 1, 2, 1, 3, 1, 3}};
  fixture::darray pad(8, {{2, 3}, {}, {16, 64}});
  pad.fill<double>([](std::size_t k) { return -1.0 - static_cast<double>(k); });
  std::vector<double> dense_pad(pad.count());
  for (std::size_t k = 0; k < dense_pad.size(); ++k) dense_pad[k] = pad.get<double>(k);
  for (int f : {kPlain, kOrder, kPad, kPadOrder}) {
    const bool with_pad = (f & kPad) != 0, with_order = (f & kOrder) != 0;
    for (int n = 1; n <= 7; ++n) {
      for (bool empty : {false, true}) {
        if (empty && !with_pad) continue;
        fixture::shape sshape;
        for (int d = 0; d < n; ++d)
          sshape.extent.push_back(d == 0 ? (with_pad ? 3 : 40) : 1 + d % 2);
        if (empty) {
          sshape.extent[0] = 40;
          sshape.extent[n - 1] = 0;
          for (int d = 0; d < n; ++d) sshape.stride.push_back(d == 0 ? 8 : 400 * d);
        } else if (n % 2 == 1) {
          sword_t st = 16;
          for (int d = 0; d < n; ++d) {
            sshape.stride.push_back(d == n - 1 && n > 1 ? -st : st);
            st *= static_cast<sword_t>(sshape.extent[d]);
          }
        }
        fixture::darray src(8, sshape);
        src.fill<double>([](std::size_t k) { return 0.5 * static_cast<double>(k) - 3; });
        std::vector<double> dense(src.count());
        for (std::size_t k = 0; k < dense.size(); ++k) dense[k] = src.get<double>(k);
        for (int m = 1; m <= 7; ++m) {
          std::vector<int> order_values;
          for (int k = m; k >= 1; --k) order_values.push_back(k);
          fixture::darray shape = int_vector(widen(shapes[m]), 4);
          fixture::darray order = int_vector(widen(order_values), 4);
          fixture::result r(m);
          call(f, n, m, r.desc<word_t>(), src.words(), 8, shape.words(), order.words(), pad.words(),
               2);
          word_t count = 1;
          for (int k = 0; k < m; ++k) {
            EXPECT_EQ(r.extent(k), static_cast<word_t>(shapes[m][k]));
            count *= r.extent(k);
          }
          std::vector<double> want(count);
          oracle_reshape(static_cast<std::int32_t>(dense.size()), dense.data(), m, shapes[m].data(),
                         with_order ? order_values.data() : nullptr,
                         static_cast<std::int32_t>(dense_pad.size()),
                         with_pad ? dense_pad.data() : nullptr, want.data());
          EXPECT_EQ(std::memcmp(r.base(), want.data(), count * 8), 0)
              << "form " << f << ", " << n << " to " << m << (empty ? ", empty SOURCE" : "");
        }
      }
    }
  }
}

// The element-order rules written out for a few small cases, SOURCE 1, 2, 3, ... as INTEGER(4).
TEST(ReshapeLayout, WrittenOut) {
  struct written {
    int form;
    int source_count;
    std::vector<int> shape, order, pad, want;
  };
  const written cases[] = {
      {kOrder, 6, {2, 3}, {2, 1}, {}, {1, 4, 2, 5, 3, 6}},
      {kOrder, 8, {2, 2, 2}, {3, 1, 2}, {}, {1, 3, 5, 7, 2, 4, 6, 8}},
      {kPad, 4, {3, 3}, {}, {9, 8, 7}, {1, 2, 3, 4, 9, 8, 7, 9, 8}},
      {kPadOrder, 3, {2, 3}, {2, 1}, {9, 8}, {1, 9, 2, 8, 3, 9}},
  };
  for (const written& c : cases) {
    fixture::darray src(4, {{static_cast<word_t>(c.source_count)}});
    src.fill<std::int32_t>([](std::size_t k) { return k + 1; });
    fixture::darray pad(4, {{c.pad.empty() ? 1u : c.pad.size()}});
    for (std::size_t k = 0; k < c.pad.size(); ++k) pad.set<std::int32_t>(k, c.pad[k]);
    const int m = static_cast<int>(c.shape.size());
    fixture::darray shape = int_vector(widen(c.shape), 4);
    fixture::darray order = int_vector(widen(c.order.empty() ? c.shape : c.order), 4);
    fixture::result r(m);
    call(c.form, 1, m, r.desc<word_t>(), src.words(), 4, shape.words(), order.words(), pad.words(),
         1);
    for (std::size_t k = 0; k < c.want.size(); ++k)
      EXPECT_EQ(r.get<std::int32_t>(k), c.want[k]) << "form " << c.form << " element " << k;
  }
}

// SHAPE and ORDER of every integer width give the same result; of an 8-byte value only the low
// 32 bits count, and exactly M values are read whatever the vector's extent word says (each
// vector ends at a guard page). The 64-bit build takes the width from the stride word's low half.
TEST(ReshapeVectors, WidthsAndExtentWord) {
  fixture::darray src(8, {{24}});
  stamp(src, 0);
  fixture::darray pad(8, {{1}});
  const std::vector<int> shape_values = {2, 3, 4}, order_values = {3, 1, 2};
  const std::vector<char> want = model(src, &pad, shape_values, order_values);
  const std::int64_t high = std::int64_t{5} << 32;
  for (int width : {1, 2, 4, 8}) {
    std::vector<std::int64_t> s = widen(shape_values), o = widen(order_values);
    if (width == 8)
      for (std::size_t k = 0; k < 3; ++k) s[k] += high, o[k] -= high;
    fixture::darray shape = int_vector(s, width), order = int_vector(o, width);
    shape.words()[1] = 0;  // the extent words play no part
    order.words()[1] = 99;
#if UINTPTR_MAX > 0xFFFFFFFFu
    shape.words()[2] += word_t{1} << 32;
    order.words()[2] += word_t{7} << 32;
#endif
    for (int f : {kOrder, kPadOrder}) {
      fixture::result r(3);
      call(f, 1, 3, r.desc<word_t>(), src.words(), 8, shape.words(), order.words(), pad.words(), 1);
      EXPECT_EQ(r.extent(0), 2u);
      EXPECT_EQ(r.extent(2), 4u);
      EXPECT_TRUE(want.empty() || std::memcmp(r.base(), want.data(), want.size()) == 0)
          << "width " << width;
    }
  }
}

// SOURCE and PAD elements after those needed are never read: the arrays' memory ends at a guard
// page right after them, while their descriptors claim more (SOURCE in the forms without PAD,
// where it fills the result; PAD in the others).
TEST(ReshapeBounds, ReadsOnlyWhatTheResultNeeds) {
  for (int f : {kPlain, kOrder, kPad, kPadOrder}) {
    const bool with_pad = (f & kPad) != 0;
    for (bool strided : {false, true}) {
      fixture::darray src(8, strided ? fixture::shape{{6}, {}, {16}} : fixture::shape{{6}});
      stamp(src, 0);
      fixture::darray pad(8, strided ? fixture::shape{{5}, {}, {24}} : fixture::shape{{5}});
      stamp(pad, 50);
      (with_pad ? pad : src).words()[1] = 1000;
      const std::vector<int> shape_values = {with_pad ? 3 : 2, 3};
      fixture::darray shape = int_vector(widen(shape_values), 4);
      fixture::darray order = int_vector({2, 1}, 4);
      fixture::result r(2);
      call(f, 1, 2, r.desc<word_t>(), src.words(), 8, shape.words(), order.words(), pad.words(), 1);
      const std::vector<int> order_values =
          (f & kOrder) ? std::vector<int>{2, 1} : std::vector<int>{};
      const std::vector<char> want = model(src, &pad, shape_values, order_values);
      EXPECT_TRUE(want.empty() || std::memcmp(r.base(), want.data(), want.size()) == 0)
          << f << " " << strided;
    }
  }
}

// An empty SOURCE whose leading dimensions lie densely (the section a(1:5, 2:1) of an a(10, *)):
// the whole result comes from PAD, cycled in ORDER, and SOURCE is not read. Its base lies
// against the guard page.
TEST(ReshapeEmptySource, PadOrderTakesEverythingFromPad) {
  fixture::darray src(8, {{5, 0}, {}, {8, 80}});
  fixture::darray pad(8, {{3}});
  pad.fill<double>([](std::size_t k) { return 1.0 + static_cast<double>(k); });  // p1, p2, p3
  fixture::darray shape = int_vector({2, 2}, 4);
  fixture::darray order = int_vector({2, 1}, 4);
  fixture::result r(2);
  __f_reshape_po_a22(r.desc<word_t>(), src.words(), 8, shape.words(), order.words(), pad.words(),
                     1);
  const double want[] = {1, 3, 2, 1};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(r.get<double>(k), want[k]) << "element " << k;
}

// Empty results and zero-length elements: extents and dense strides written, a block that is
// not null, nothing copied; ORDER's values and PAD's extents are not looked at.
TEST(ReshapeEmpty, OneElementBlockAndNothingRead) {
  fixture::darray src(8, {{2}});
  fixture::darray empty_pad(8, {{0}});
  fixture::darray shape = int_vector({2, 0, 3}, 4);
  fixture::darray bad_order = int_vector({1, 1, 9}, 4);
  for (int f : {kPlain, kOrder, kPad, kPadOrder}) {
    fixture::result r(3);
    call(f, 1, 3, r.desc<word_t>(), src.words(), 8, shape.words(), bad_order.words(),
         empty_pad.words(), 1);
    EXPECT_EQ(r.extent(1), 0u);
    EXPECT_EQ(r.stride(0), 8);
    EXPECT_EQ(r.stride(1), 16);
    EXPECT_EQ(r.stride(2), 0);
    EXPECT_NE(r.base(), nullptr);
    EXPECT_TRUE(r.untouched_tail());
  }
  // elem_len 0 with a SOURCE large enough: no copy, strides 0.
  fixture::darray shape23 = int_vector({2, 3}, 4);
  fixture::darray big(8, {{6}});
  for (int f : {kPlain, kOrder, kPad, kPadOrder}) {
    fixture::result r(2);
    call(f, 1, 2, r.desc<word_t>(), big.words(), 0, shape23.words(), bad_order.words(),
         empty_pad.words(), 1);
    EXPECT_EQ(r.extent(1), 3u);
    EXPECT_EQ(r.stride(1), 0);
    EXPECT_NE(r.base(), nullptr);
  }
  // PAD not needed: an empty PAD and a PAD rank outside 1..7 pass.
  fixture::darray shape2 = int_vector({2}, 4);
  for (std::int32_t pad_rank : {1, 0, 9}) {
    fixture::result r(1);
    call(kPad, 1, 1, r.desc<word_t>(), src.words(), 8, shape2.words(), nullptr, empty_pad.words(),
         pad_rank);
    EXPECT_EQ(r.extent(0), 2u);
  }
}

// The ordered copy's tile exchange, element by element and (where the processor has AVX2) in
// 4 by 4 register blocks, on tiles that are full, cut at the edges and smaller than a block;
// the gaps between the destination's rows must stay as they were.
TEST(ReshapeExchange, EveryFormMovesTheSameBytes) {
  using exchange_fn = void (*)(char*, const char*, word_t, word_t, sword_t, sword_t, word_t, int);
  const auto exchange = hidden::function<exchange_fn>(YLA_LIB_PATH, "yla_reshape_exchange");
  ASSERT_NE(exchange, nullptr);
  std::vector<int> forms = {0};
  if (__builtin_cpu_supports("avx2")) forms.push_back(1);
  const word_t sizes[][2] = {{1, 1}, {3, 5}, {4, 4}, {7, 66}, {64, 64}, {130, 67}};
  for (int vector : forms) {
    for (word_t len : {8, 4, 3}) {
      for (const auto& size : sizes) {
        const word_t na = size[0], nb = size[1];
        const sword_t sb = static_cast<sword_t>((na + 2) * len);
        const sword_t da = static_cast<sword_t>((nb + 1) * len);
        std::vector<char> src(static_cast<std::size_t>(sb) * nb),
            want(static_cast<std::size_t>(da) * na, 0x5a);
        for (std::size_t k = 0; k < src.size(); ++k) src[k] = static_cast<char>(k * 7 + k / 251);
        std::vector<char> got = want;
        for (word_t a = 0; a < na; ++a)
          for (word_t b = 0; b < nb; ++b)
            std::memcpy(want.data() + a * da + b * len, src.data() + a * len + b * sb, len);
        exchange(got.data(), src.data(), na, nb, sb, da, len, vector);
        EXPECT_EQ(got, want) << "vector " << vector << ", length " << len << ", " << na << " by "
                             << nb;
      }
    }
  }
}

TEST(ReshapeDeath, ArgumentChecks) {
  fixture::darray src(8, {{6}});
  fixture::darray pad(8, {{2}});
  fixture::darray empty_pad(8, {{4, 0}});
  fixture::darray shape = int_vector({2, 3}, 4);
  fixture::darray order = int_vector({2, 1}, 4);
  fixture::darray big_shape = int_vector({3, 3}, 4);
  const auto run = [&](int f, fixture::darray& s, word_t elem_len, fixture::darray& o,
                       fixture::darray& p, std::int32_t pad_rank) {
    fixture::result r(2);
    call(f, 1, 2, r.desc<word_t>(), src.words(), elem_len, s.words(), o.words(), p.words(),
         pad_rank);
  };
  // SHAPE and ORDER widths other than 1, 2, 4 or 8 (a reversed section among them).
  for (sword_t width : {0, -4, 3, 16}) {
    fixture::darray bad = int_vector({2, 3}, 4);
    bad.words()[2] = static_cast<word_t>(width);
    EXPECT_FATAL(run(kPlain, bad, 8, order, pad, 1), 1191);
    EXPECT_FATAL(run(kPadOrder, shape, 8, bad, pad, 1), 1191);
  }
  // Null bases; PAD's is reported even when SOURCE suffices.
  for (int which = 0; which < 4; ++which) {
    fixture::darray s = int_vector({2, 3}, 4), o = int_vector({2, 1}, 4);
    fixture::darray p(8, {{2}});
    (which == 0 ? src : which == 1 ? s : which == 2 ? o : p).set_base(nullptr);
    EXPECT_FATAL(run(kPadOrder, s, 8, o, p, 1), 1191) << which;
    if (which == 0) src.set_base(src.at_position(0));
  }
  {
    fixture::darray p(8, {{2}});
    p.set_base(nullptr);
    EXPECT_FATAL(run(kPad, shape, 8, order, p, 1), 1191);
  }
  // A negative SHAPE value anywhere.
  for (const std::vector<std::int64_t>& v : {std::vector<std::int64_t>{-1, 3}, {2, -1}}) {
    fixture::darray s = int_vector(v, 2);
    EXPECT_FATAL(run(kPlain, s, 8, order, pad, 1), 1195);
  }
  // SOURCE too small without PAD (also for zero-length elements), PAD needed and empty.
  EXPECT_FATAL(run(kPlain, big_shape, 8, order, pad, 1), 1193);
  EXPECT_FATAL(run(kPlain, big_shape, 0, order, pad, 1), 1193);
  EXPECT_FATAL(run(kOrder, big_shape, 8, order, pad, 1), 1193);
  EXPECT_FATAL(run(kPad, big_shape, 8, order, empty_pad, 2), 1193);
  EXPECT_FATAL(run(kPadOrder, big_shape, 0, order, empty_pad, 2), 1193);
  // PAD needed with a rank outside 1..7.
  for (std::int32_t pad_rank : {0, 8, -1})
    EXPECT_FATAL(run(kPad, big_shape, 8, order, pad, pad_rank), 1192);
  // ORDER not a permutation of 1..M.
  for (const std::vector<std::int64_t>& v :
       {std::vector<std::int64_t>{1, 1}, {0, 2}, {3, 1}, {2, -1}}) {
    fixture::darray o = int_vector(v, 8);
    EXPECT_FATAL(run(kOrder, shape, 8, o, pad, 1), 1192);
    EXPECT_FATAL(run(kPadOrder, big_shape, 8, o, pad, 1), 1192);
  }
}

// Sizes that do not fit: the result count saturates, so SOURCE is too small; with a SOURCE whose
// count saturates as well (zero strides), or with PAD, the byte count overflows and no block
// is made.
TEST(ReshapeDeath, Overflow) {
  const std::int64_t big = 0x7fffffff;
  fixture::darray huge_shape = int_vector({big, big, big}, 8);
  fixture::darray order = int_vector({3, 2, 1}, 4);
  fixture::darray src(8, {{6}});
  fixture::darray pad(8, {{2}});
  const double x = 1;
  const word_t wide = ~word_t{0} / 4;
  word_t everywhere[8] = {reinterpret_cast<word_t>(&x), wide, wide, 0, 0, 0, 1, 1};
  fixture::result r(3);
  EXPECT_FATAL(__f_reshape_a13(r.desc<word_t>(), src.words(), 8, huge_shape.words()), 1193);
  EXPECT_FATAL(
      __f_reshape_o_a13(r.desc<word_t>(), src.words(), 8, huge_shape.words(), order.words()), 1193);
  EXPECT_FATAL(__f_reshape_a23(r.desc<word_t>(), everywhere, 8, huge_shape.words()), 12);
  EXPECT_FATAL(
      __f_reshape_p_a13(r.desc<word_t>(), src.words(), 8, huge_shape.words(), pad.words(), 1), 12);
  EXPECT_FATAL(__f_reshape_po_a13(r.desc<word_t>(), src.words(), 8, huge_shape.words(),
                                  order.words(), pad.words(), 1),
               12);
  // An element length whose byte count does not fit.
  fixture::darray shape = int_vector({3}, 4);
  fixture::result r1(1);
  EXPECT_FATAL(__f_reshape_a11(r1.desc<word_t>(), src.words(), ~word_t{0} / 2, shape.words()), 12);
}

}  // namespace

}  // namespace reshape_test_unit

#undef DECLARE_MEMBERS
#undef MEMBER_ROW
