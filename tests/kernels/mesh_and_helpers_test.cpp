// The kernel layer's small internal routines: thread count and mesh, the reduction result
// descriptor builder, the letter comparison and the environment lookup.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/death.hpp"
#include "common/hidden.hpp"
#include "common/yla.hpp"

namespace mesh_and_helpers_test_unit {

namespace {

using yla::word_t;

// Looks up the named routine in the library at YLA_LIB_PATH and casts it to F; a miss is recorded
// as a non-fatal failure and the null result is returned unchanged.
template <class F>
F internal(const char* name) {
  F f = hidden::function<F>(YLA_LIB_PATH, name);
  if (f == nullptr) ADD_FAILURE() << name << " not found";
  return f;
}

using mesh_fn = void (*)(const std::int32_t*, std::int32_t*, std::int32_t*);

// One expected split of np threads into a p by q mesh.
struct mesh_case {
  std::int32_t np, p, q;
};

TEST(ThreadMesh, TableAndSearch) {
  const auto mesh = internal<mesh_fn>("__f___qv_factor_mesh_");
  const auto threads = internal<std::int32_t (*)()>("__f___qv_using_threads_");
  // The test process expects the library to report a single thread.
  EXPECT_EQ(threads(), 1);
  // p is the largest divisor of np at or below its square root. For example, 258 = 2*3*43 has
  // divisors 1, 2, 3 and 6 up to 16, so p = 6 and q = 43; for 255 = 3*5*17, p = 15 and q = 17.
  const mesh_case cases[] = {
      {1, 1, 1},    {2, 1, 2},     {4, 2, 2},     {6, 2, 3},     {7, 1, 7},      {12, 3, 4},
      {16, 4, 4},   {18, 3, 6},    {254, 2, 127}, {255, 15, 17}, {256, 16, 16},  {257, 1, 257},
      {258, 6, 43}, {272, 16, 17}, {289, 17, 17}, {300, 15, 20}, {1024, 32, 32}, {65536, 256, 256}};
  for (const auto& c : cases) {
    // Both outputs start at -1, so a routine that writes neither fails the comparison.
    std::int32_t p = -1, q = -1;
    mesh(&c.np, &p, &q);
    EXPECT_EQ(p, c.p) << c.np;
    EXPECT_EQ(q, c.q) << c.np;
  }
  // Every count: p*q = np, p <= q, and no divisor lies between p and the square root.
  for (std::int32_t np = 1; np <= 2000; ++np) {
    std::int32_t p = 0, q = 0;
    mesh(&np, &p, &q);
    ASSERT_EQ(p * q, np);
    ASSERT_LE(p, q);
    // Together with p*q = np and p <= q, finding no divisor above p up to the square root pins p
    // as the largest such divisor.
    for (std::int32_t d = p + 1; d * d <= np; ++d) ASSERT_NE(np % d, 0) << np;
  }
}

using set_dope_fn = void (*)(word_t*, const word_t*, std::uint32_t, std::int32_t, std::int32_t);

// The source extents, the 1-based dimension removed, and the expected extents and byte strides of
// the result.
struct set_dope_case {
  std::vector<word_t> extent;
  std::int32_t dim;
  std::vector<word_t> want_extent, want_stride;
};

TEST(ReductionResult, ShapeStridesAndBlock) {
  const auto set_dope = internal<set_dope_fn>("__f_c_set_dope");
  // For extents {2,3,4} with dimension 2 removed, {2,4} remain with dense strides 8 and 2*8 = 16.
  // Removing dimension 1 leaves {3,4} with strides 8 and 24. A leading extent of 0 makes the
  // second stride 0*8 = 0. A rank-1 source gives a result with no extents.
  const set_dope_case cases[] = {
      {{2, 3, 4}, 2, {2, 4}, {8, 16}},
      {{2, 3, 4}, 1, {3, 4}, {8, 24}},
      {{2, 0, 4}, 2, {2, 4}, {8, 16}},
      {{0, 3, 4}, 2, {0, 4}, {8, 0}},
      {{5}, 1, {}, {}},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.extent.size());
    double anchor = 0;
    // The result words start as 0xAB, so a word the routine leaves alone is visible. The result
    // holds the base, then r extents, then r strides, then a reserved word.
    std::vector<word_t> src(3 * n + 2, 0), res(3 * 7 + 2, 0xAB);
    // A non-null base, so the 1191 check does not fire.
    src[0] = reinterpret_cast<word_t>(&anchor);
    for (int i = 0; i < n; ++i) src[1 + i] = c.extent[i];
    // The arguments are the result, the source, element size 8, the removed dimension and the
    // source rank.
    set_dope(res.data(), src.data(), 8, c.dim, n);
    const int r = n - 1;
    // The routine allocates the result storage; the test releases it with std::free below.
    ASSERT_NE(res[0], 0u);
    for (int k = 0; k < r; ++k) {
      EXPECT_EQ(res[1 + k], c.want_extent[k]);
      EXPECT_EQ(res[1 + r + k], c.want_stride[k]);
    }
    EXPECT_EQ(res[1 + 2 * r], 0xABu);  // the reserved word is the caller's
    std::free(reinterpret_cast<void*>(res[0]));
  }
}

// A null source base ends with code 1191. With dimension 2 removed, the extents left are huge and
// huge, and their product is far beyond a word; that call ends with code 12.
TEST(ReductionResultDeathTest, NullBaseAndOverflow) {
  const auto set_dope = internal<set_dope_fn>("__f_c_set_dope");
  word_t res[8] = {};
  word_t null_src[11] = {0, 2, 3, 4};
  EXPECT_FATAL(set_dope(res, null_src, 8, 1, 3), 1191);
  double anchor = 0;
  const word_t huge = ~word_t{0} / 4;
  word_t big_src[11] = {reinterpret_cast<word_t>(&anchor), huge, 9, huge};
  EXPECT_FATAL(set_dope(res, big_src, 8, 2, 3), 12);
}

TEST(Lsame, LettersIgnoreCaseOtherBytesExact) {
  // Letters compare equal across case. 0x5B/0x7B and 0x40/0x60 differ by the same bit as a case
  // pair but are not letters, so they stay unequal.
  const auto lsame = internal<std::int32_t (*)(const char*, const char*)>("__f___qv_lsame_");
  struct {
    char a, b;
    int want;
  } cases[] = {{'T', 't', 1},   {'n', 'N', 1},   {'T', 'N', 0}, {'1', '1', 1},
               {0x5B, 0x7B, 0}, {0x40, 0x60, 0}, {'z', 'Z', 1}, {'a', 'a', 1}};
  for (const auto& c : cases) EXPECT_EQ(lsame(&c.a, &c.b), c.want) << c.a << c.b;
}

using getenv_fn = void (*)(const char*, char*, std::int32_t, std::int32_t);

std::string lookup(getenv_fn f, const std::string& name, std::int32_t name_len,
                   std::int32_t value_len) {
  // The 16 bytes are prefilled with '#', so bytes past value_len show as untouched.
  std::string value(16, '#');
  f(name.data(), value.data(), name_len, value_len);
  return value;
}

TEST(Getenv, NamesTrimmedOrCutValuesPadded) {
  const auto f = internal<getenv_fn>("__f___qv_getenv_");
  setenv("YLAX", "abc", 1);
  setenv("YL  ", "two blanks", 1);
  setenv("YLAE", "", 1);
  unsetenv("YLAU");
  // Trailing blanks are trimmed from the name. "abc" fills 3 of the 5 value bytes and is padded
  // with 2 blanks.
  EXPECT_EQ(lookup(f, "YLAX    ", 8, 5), "abc  ###########");
  EXPECT_EQ(lookup(f, "YLAX    ", 8, 2), "ab##############");
  // A zero or negative value length writes nothing.
  EXPECT_EQ(lookup(f, "YLAX", 4, 0), std::string(16, '#'));
  EXPECT_EQ(lookup(f, "YLAX", 4, -1), std::string(16, '#'));
  // A NUL inside the given length ends the name there. Blanks before it stay part of the name, so
  // the second call finds "YL  ".
  EXPECT_EQ(lookup(f, std::string("YL\0  ", 5), 5, 3), "   #############");
  EXPECT_EQ(lookup(f, std::string("YL  \0", 5), 5, 10), "two blanks######");
  // An unset variable and an empty one both give a value of blanks.
  EXPECT_EQ(lookup(f, "YLAU", 4, 4), "    ############");
  EXPECT_EQ(lookup(f, "YLAE", 4, 4), "    ############");
  EXPECT_EQ(lookup(f, "        ", 8, 3), "   #############");
  EXPECT_EQ(lookup(f, "YLAX", 0, 3), "   #############");
  // Names past the stack buffer go through a heap block.
  for (int len : {255, 256, 300}) {
    const std::string name(len, 'Q');
    setenv(name.c_str(), "long", 1);
    // The name is passed with 3 trailing blanks and length len+3; trimming brings it back to len
    // bytes.
    EXPECT_EQ(lookup(f, name + "   ", len + 3, 6), "long  ##########") << len;
    unsetenv(name.c_str());
  }
}

}  // namespace

}  // namespace mesh_and_helpers_test_unit
