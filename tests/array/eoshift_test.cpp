// EOSHIFT, SHIFT and BOUNDARY each an array or a scalar: every member against the model,
// layouts, the worked examples, gfortran, and the fatal paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "array/shift_model.hpp"
#include "common/death.hpp"
#include "shift_oracle.h"

namespace eoshift_test_unit {

namespace {

using namespace shift_test;

TEST(Eoshift, EveryMemberEveryDim) {
  sweep(false);
}

TEST(Eoshift, ResultPastTheCaches) {
  large_sweep({eoshift_ss, eoshift_aa});
}

// Strided, reversed and spaced operands, SHIFT and BOUNDARY laid out differently from each
// other, long lines with the narrow SHIFT kinds, element lengths without a fixed-width move, and
// sections whose columns are dense but not one block.
const layout_case kLayouts[] = {
    {"AaReversed", eoshift_aa, 4, 8, {5, 4, 3}, reversed, dense, spaced},
    {"AaSpaced", eoshift_aa, 1, 3, {3, 4, 5}, spaced, reversed, dense},
    {"AaLongLines", eoshift_aa, 1, 1, {200, 2, 2}, dense, spaced, reversed},
    {"AsReversed", eoshift_as, 8, 12, {5, 4, 3}, reversed, spaced, dense},
    {"AsLongLinesKind2", eoshift_as, 2, 2, {1, 1, 33000}, dense, dense, dense},
    {"SaSpaced", eoshift_sa, 4, 16, {5, 4, 3}, spaced, dense, reversed},
    {"SaReversed", eoshift_sa, 8, 5, {3, 4, 5}, reversed, dense, spaced},
    {"SsReversed", eoshift_ss, 4, 32, {5, 4, 3}, reversed, dense, dense},
    {"SsSpaced", eoshift_ss, 8, 1, {8, 2, 4}, spaced, dense, dense},
    {"AaRepeated", eoshift_aa, 4, 8, {70, 3, 4}, repeated, dense, repeated},
    {"AsRepeated", eoshift_as, 8, 4, {70, 3, 4}, repeated, reversed, dense},
    {"SaRepeated", eoshift_sa, 4, 2, {3, 70, 4}, repeated, dense, repeated},
    {"AaLeadingOne", eoshift_aa, 2, 4, {1, 6, 5}, reversed, spaced, reversed},
    {"AsLeadingOne", eoshift_as, 4, 3, {1, 6, 5}, spaced, reversed, dense},
    {"SsSection", eoshift_ss, 8, 8, {3, 4, 5}, sectioned, dense, dense},
    {"SaSection", eoshift_sa, 4, 16, {3, 4, 5}, sectioned, dense, sectioned},
    {"AaSection", eoshift_aa, 4, 3, {3, 4, 5}, sectioned, sectioned, sectioned},
};

class EoshiftLayout : public ::testing::TestWithParam<layout_case> {};

TEST_P(EoshiftLayout, AgreesWithModelAlongEveryDim) {
  layout_sweep(GetParam(), 120);
}

INSTANTIATE_TEST_SUITE_P(Cases, EoshiftLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// ARRAY 3 x 2 with columns (a, b, c) and (d, e, f), one-byte elements.
std::string shifted(form f, int kind, const std::vector<std::int64_t>& shift, const char* bnd,
                    std::int32_t dim, std::vector<word_t> ext = {3, 2}) {
  fixture::darray a(1, {ext});
  for (std::size_t k = 0; k < a.count(); ++k) a.at_position(k)[0] = static_cast<char>('a' + k);
  const std::vector<word_t> rest = without(ext, dim);
  fixture::darray s(static_cast<std::size_t>(kind), {rest});
  fixture::darray b(1, {rest});
  for (std::size_t l = 0; l < s.count(); ++l) {
    store_kind(s.at_position(l), shift[l % shift.size()], kind);
    b.at_position(l)[0] = bnd[l % std::strlen(bnd)];
  }
  fixture::result r(2);
  const void* boundary = boundary_is_array(f) ? static_cast<const void*>(b.words()) : bnd;
  find(f, 2, kind)(r.desc<word_t>(), {a.words(), 1, s.words(), shift[0], boundary, dim});
  return std::string(r.base(), a.count());
}

TEST(EoshiftExamples, WrittenOut) {
  // Per-line shifts: columns (b, c, z) and (z, d, e); along DIM 2 rows (d, z), (b, e), (z, c).
  EXPECT_EQ(shifted(eoshift_as, 4, {1, -1}, "z", 1), "bczzde");
  EXPECT_EQ(shifted(eoshift_as, 1, {1, 0, -1}, "z", 2), "dbzzec");
  EXPECT_EQ(shifted(eoshift_aa, 8, {1, -1}, "xy", 1), "bcxyde");
  // 2 x 3, rows (a, c, e) and (b, d, f): SHIFT (2, 0), BOUNDARY (x, y) gives rows (e, x, x)
  // and (b, d, f).
  EXPECT_EQ(shifted(eoshift_aa, 2, {2, 0}, "xy", 2, {2, 3}), "ebxdxf");
  // One shift: per-column fills, and one fill for all.
  EXPECT_EQ(shifted(eoshift_sa, 4, {1}, "yz", 1), "bcyefz");
  EXPECT_EQ(shifted(eoshift_sa, 8, {-1}, "uvw", 2), "uvwabc");
  EXPECT_EQ(shifted(eoshift_ss, 4, {1}, "z", 1), "bczefz");
  EXPECT_EQ(shifted(eoshift_ss, 8, {-1}, "z", 2), "zzzabc");
  // Shifts at and beyond the line, up to the extremes of the kind: all fill.
  EXPECT_EQ(shifted(eoshift_ss, 8, {INT64_MIN}, "z", 1), "zzzzzz");
  EXPECT_EQ(shifted(eoshift_ss, 8, {INT64_MAX}, "z", 1), "zzzzzz");
  EXPECT_EQ(shifted(eoshift_ss, 8, {-4294967295}, "z", 1), "zzzzzz");
  EXPECT_EQ(shifted(eoshift_ss, 4, {INT32_MIN}, "z", 2), "zzzzzz");
  EXPECT_EQ(shifted(eoshift_as, 4, {INT32_MAX, 2147483645}, "z", 1), "zzzzzz");
  EXPECT_EQ(shifted(eoshift_aa, 1, {-128, 127}, "xy", 1), "xxxyyy");
  EXPECT_EQ(shifted(eoshift_as, 8, {4294967297, -3}, "z", 1), "zzzzzz");
}

// Against gfortran on REAL(8) data, BOUNDARY passed explicitly: ours reads a reversed ARRAY
// and spaced SHIFT and BOUNDARY arrays, gfortran dense ones.
TEST(EoshiftOracle, AgreesWithGfortran) {
  const std::vector<word_t> ext = {4, 5, 3};
  fixture::darray a(8, {ext, {}, strides(ext, 8, reversed)});
  std::vector<double> dense(60), want(60);
  for (int k = 0; k < 60; ++k) a.set<double>(k, dense[k] = 0.5 * k - 7);
  for (int f : {eoshift_aa, eoshift_as, eoshift_sa, eoshift_ss}) {
    for (std::int32_t dim = 1; dim <= 3; ++dim) {
      const std::vector<word_t> rest = without(ext, dim);
      fixture::darray s(8, {rest, {}, strides(rest, 8, spaced)});
      fixture::darray b(8, {rest, {}, strides(rest, 8, spaced)});
      std::vector<std::int64_t> shift(s.count());
      std::vector<double> bnd(s.count());
      for (std::size_t l = 0; l < shift.size(); ++l) {
        s.set<std::int64_t>(l, shift[l] = static_cast<std::int64_t>(l * 5 % 13) - 6);
        b.set<double>(l, bnd[l] = 100.0 + static_cast<double>(l));
      }
      for (std::int64_t sv : {-4, -1, 2, 6}) {
        const double bval = -99.5;
        oracle_shift3(f, 4, 5, 3, dense.data(), shift.data(), sv, bnd.data(), bval, dim,
                      want.data());
        fixture::result r(3);
        const void* boundary =
            boundary_is_array(static_cast<form>(f)) ? static_cast<const void*>(b.words()) : &bval;
        find(static_cast<form>(f), 3, 8)(r.desc<word_t>(),
                                         {a.words(), 8, s.words(), sv, boundary, dim});
        EXPECT_EQ(std::memcmp(r.base(), want.data(), 60 * 8), 0)
            << "form " << f << " SHIFT " << sv << " DIM " << dim;
      }
    }
  }
  fixture::darray v(8, {{9}, {}, {-16}});
  for (int k = 0; k < 9; ++k) v.set<double>(k, dense[k]);
  for (std::int64_t sv : {-10, -2, 1, 8, 9}) {
    const double bval = 3.25;
    oracle_shift1(oracle_eoshift_ss, 9, dense.data(), sv, bval, want.data());
    fixture::result q(1);
    find(eoshift_ss, 1, 4)(q.desc<word_t>(), {v.words(), 8, nullptr, sv, &bval, 1});
    EXPECT_EQ(std::memcmp(q.base(), want.data(), 9 * 8), 0) << "rank 1, SHIFT " << sv;
  }
}

// The roads that return before DIM is looked at (an empty ARRAY, a zero scalar SHIFT, a SHIFT or
// BOUNDARY array with a zero extent, also beside a scalar SHIFT that is not zero) and a scalar
// BOUNDARY that is never read: a dense copy, or a one-element block, whatever DIM holds (a valid
// one too), with a null BOUNDARY address.
TEST(EoshiftRoads, NoDimCheckAndNoFillBeforeTheShift) {
  fixture::darray a(2, {{3, 4, 2}, {}, strides({3, 4, 2}, 2, reversed)});
  fill_bytes(a, 0);
  fixture::darray s(4, {{3, 2}});
  s.fill<std::int32_t>([](std::size_t) { return 0; });
  fixture::darray b(2, {{3, 2}});
  fixture::darray s0(4, {{3, 0}});
  fixture::darray b0(2, {{0, 2}});
  fixture::darray b0_last(2, {{3, 0}});
  fixture::darray empty(2, {{3, 0, 2}});
  auto copies = [&](form f, fixture::darray& shift, const void* boundary, std::int32_t dim,
                    std::int64_t sv = 0) {
    fixture::result r(3);
    find(f, 3, 4)(r.desc<word_t>(), {a.words(), 2, shift.words(), sv, boundary, dim});
    EXPECT_TRUE(r.untouched_tail());
    for (std::size_t k = 0; k < a.count(); ++k)
      ASSERT_EQ(std::memcmp(r.base() + 2 * k, a.at_position(k), 2), 0) << f << " " << dim;
  };
  for (std::int32_t dim : {0, -1, 4, 99, 2}) {
    copies(eoshift_aa, s0, b.words(), dim);
    copies(eoshift_aa, s, b0.words(), dim);
    copies(eoshift_as, s0, nullptr, dim);
    copies(eoshift_sa, s, b0.words(), dim);
    for (std::int64_t sv : {1, -2, INT32_MIN}) {
      copies(eoshift_sa, s, b0.words(), dim, sv);
      copies(eoshift_sa, s, b0_last.words(), dim, sv);
    }
    copies(eoshift_ss, s, nullptr, dim);
    for (int f : {eoshift_aa, eoshift_as, eoshift_sa, eoshift_ss}) {
      fixture::result r(3);
      const void* boundary = boundary_is_array(static_cast<form>(f)) ? b.words() : nullptr;
      find(static_cast<form>(f), 3, 8)(r.desc<word_t>(),
                                       {empty.words(), 2, s.words(), 5, boundary, dim});
      EXPECT_NE(r.base(), nullptr);
      EXPECT_EQ(r.extent(1), 0u);
      EXPECT_EQ(r.stride(2), 0);
    }
  }
  // Every line shift 0 on the full walk: the null fill address is never read.
  copies(eoshift_as, s, nullptr, 2);
  // Elements of no bytes: nothing is moved, and every stride is 0.
  fixture::result r(3);
  const char fill = 'z';
  find(eoshift_ss, 3, 4)(r.desc<word_t>(), {a.words(), 0, nullptr, 1, &fill, 2});
  EXPECT_NE(r.base(), nullptr);
  EXPECT_EQ(r.extent(2), 2u);
  EXPECT_EQ(r.stride(0), 0);
  EXPECT_EQ(r.stride(2), 0);
}

TEST(EoshiftDeath, NullBasesDimConformanceAndSize) {
  fixture::darray a(8, {{3, 4}});
  fixture::darray s(4, {{3}});
  fixture::darray b(8, {{3}});
  fixture::darray empty(8, {{3, 0}});
  fixture::darray null_a(8, {{3, 4}}), null_s(4, {{3}}), null_b(8, {{3}});
  null_a.set_base(nullptr);
  null_s.set_base(nullptr);
  null_b.set_base(nullptr);
  const double fill = 1;
  fixture::result r(2);
  auto call = [&](form f, int kind, fixture::darray& array, fixture::darray& shift, std::int64_t sv,
                  fixture::darray* bnd, std::int32_t dim) {
    const void* boundary = boundary_is_array(f) ? static_cast<const void*>(bnd->words()) : &fill;
    find(f, 2, kind)(r.desc<word_t>(), {array.words(), 8, shift.words(), sv, boundary, dim});
  };
  // Null ARRAY, SHIFT and BOUNDARY arrays, reported first, also for an empty ARRAY, a zero
  // SHIFT and a bad DIM.
  for (int f : {eoshift_aa, eoshift_as, eoshift_sa, eoshift_ss})
    EXPECT_FATAL(call(static_cast<form>(f), 8, null_a, s, 1, &b, 1), 1191);
  EXPECT_FATAL(call(eoshift_aa, 4, a, null_s, 0, &b, 1), 1191);
  EXPECT_FATAL(call(eoshift_aa, 4, empty, s, 0, &null_b, 0), 1191);
  EXPECT_FATAL(call(eoshift_as, 1, empty, null_s, 0, nullptr, 9), 1191);
  EXPECT_FATAL(call(eoshift_sa, 8, a, s, 0, &null_b, 1), 1191);
  // DIM outside 1..N once the shift is to be done, the 64-bit zero test taking every bit.
  for (std::int32_t dim : {0, -1, 3, INT32_MIN}) {
    EXPECT_FATAL(call(eoshift_aa, 2, a, s, 0, &b, dim), 1192);
    EXPECT_FATAL(call(eoshift_as, 4, a, s, 0, nullptr, dim), 1192);
    EXPECT_FATAL(call(eoshift_sa, 4, a, s, -1, &b, dim), 1192);
    EXPECT_FATAL(call(eoshift_ss, 8, a, s, 4294967296, nullptr, dim), 1192);
  }
  // SHIFT or BOUNDARY shorter than ARRAY's line count would be read beyond its end.
  fixture::darray short_s(4, {{2}}), short_b(8, {{2}});
  EXPECT_FATAL(call(eoshift_aa, 4, a, short_s, 0, &b, 2), 1197);
  EXPECT_FATAL(call(eoshift_aa, 4, a, s, 0, &short_b, 2), 1197);
  EXPECT_FATAL(call(eoshift_as, 4, a, short_s, 0, nullptr, 2), 1197);
  EXPECT_FATAL(call(eoshift_sa, 4, a, s, 1, &short_b, 2), 1197);
  // A result too large for the word is refused, never allocated short.
  const word_t half = ~word_t{0} / 2;
  const word_t huge[8] = {reinterpret_cast<word_t>(&fill), half, 3, 8, 0, 0, 1, 1};
  const auto ss = find(eoshift_ss, 2, 8);
  EXPECT_FATAL(ss(r.desc<word_t>(), {const_cast<word_t*>(huge), 8, nullptr, 1, &fill, 1}), 12);
  EXPECT_FATAL(ss(r.desc<word_t>(), {a.words(), -8, nullptr, 1, &fill, 1}), 12);
}

}  // namespace

}  // namespace eoshift_test_unit
