// CSHIFT and EOSHIFT tests: every member behind one calling convention, and the expected result
// computed element by element from the definitions of the intrinsics.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <vector>

#include "array/cshift_members.hpp"
#include "array/eoshift_members.hpp"
#include "common/fixture.hpp"
#include "common/kinds.hpp"

namespace shift_test {

using fixture::sword_t;
using fixture::word_t;

enum form { cshift_a, cshift_s, eoshift_aa, eoshift_as, eoshift_sa, eoshift_ss };

inline bool is_cshift(form f) {
  return f == cshift_a || f == cshift_s;
}
inline bool shift_is_array(form f) {
  return f == cshift_a || f == eoshift_aa || f == eoshift_as;
}
inline bool boundary_is_array(form f) {
  return f == eoshift_aa || f == eoshift_sa;
}

// What one call passes. Arrays as descriptor words; a scalar SHIFT by value, a scalar BOUNDARY
// as the address of its element.
struct args {
  word_t* array;
  std::int32_t elem_len;
  const word_t* shift;
  std::int64_t shift_value;
  const void* boundary;
  std::int32_t dim;
};
using runner = void (*)(word_t* result, const args&);

struct member {
  form f;
  int rank;
  int kind;
  runner run;
};

}  // namespace shift_test

#define SHIFT_TEST_DECLS(N, k)                                                              \
  extern "C" void YLA_CSHIFT_A(N, k)(word_t*, const word_t*, std::int32_t, const word_t*,   \
                                     std::int32_t);                                         \
  extern "C" void YLA_EOSHIFT_AA(N, k)(word_t*, const word_t*, std::int32_t, const word_t*, \
                                       const word_t*, std::int32_t);                        \
  extern "C" void YLA_EOSHIFT_AS(N, k)(word_t*, const word_t*, std::int32_t, const word_t*, \
                                       const void*, std::int32_t);
#define SHIFT_TEST_SCALAR_DECLS(N, k)                                                             \
  extern "C" void YLA_CSHIFT_S(N, k)(word_t*, const word_t*, std::int32_t, yla::k, std::int32_t); \
  extern "C" void YLA_EOSHIFT_SS(N, k)(word_t*, const word_t*, std::int32_t, yla::k, const void*, \
                                       std::int32_t);
#define SHIFT_TEST_SA_DECLS(N, k)                                                    \
  extern "C" void YLA_EOSHIFT_SA(N, k)(word_t*, const word_t*, std::int32_t, yla::k, \
                                       const word_t*, std::int32_t);

namespace shift_test {
YLA_CSHIFT_A_MEMBERS(SHIFT_TEST_DECLS)
YLA_CSHIFT_S_MEMBERS(SHIFT_TEST_SCALAR_DECLS)
YLA_EOSHIFT_SA_MEMBERS(SHIFT_TEST_SA_DECLS)
}  // namespace shift_test

#define SHIFT_TEST_ROW(F, N, k, call) \
  member{F, N, sizeof(yla::k), [](word_t* r, const args& a) { call; }},
#define SHIFT_TEST_CA(N, k) \
  SHIFT_TEST_ROW(cshift_a, N, k, YLA_CSHIFT_A(N, k)(r, a.array, a.elem_len, a.shift, a.dim))
#define SHIFT_TEST_CS(N, k) \
  SHIFT_TEST_ROW(           \
      cshift_s, N, k,       \
      YLA_CSHIFT_S(N, k)(r, a.array, a.elem_len, static_cast<yla::k>(a.shift_value), a.dim))
#define SHIFT_TEST_AA(N, k)                                            \
  SHIFT_TEST_ROW(eoshift_aa, N, k,                                     \
                 YLA_EOSHIFT_AA(N, k)(r, a.array, a.elem_len, a.shift, \
                                      static_cast<const word_t*>(a.boundary), a.dim))
#define SHIFT_TEST_AS(N, k)        \
  SHIFT_TEST_ROW(eoshift_as, N, k, \
                 YLA_EOSHIFT_AS(N, k)(r, a.array, a.elem_len, a.shift, a.boundary, a.dim))
#define SHIFT_TEST_SA(N, k)                                                                       \
  SHIFT_TEST_ROW(eoshift_sa, N, k,                                                                \
                 YLA_EOSHIFT_SA(N, k)(r, a.array, a.elem_len, static_cast<yla::k>(a.shift_value), \
                                      static_cast<const word_t*>(a.boundary), a.dim))
#define SHIFT_TEST_SS(N, k)                                                                       \
  SHIFT_TEST_ROW(eoshift_ss, N, k,                                                                \
                 YLA_EOSHIFT_SS(N, k)(r, a.array, a.elem_len, static_cast<yla::k>(a.shift_value), \
                                      a.boundary, a.dim))

namespace shift_test {

// All 112 members.
inline const std::vector<member>& members() {
  static const std::vector<member> all = {
      YLA_CSHIFT_A_MEMBERS(SHIFT_TEST_CA) YLA_CSHIFT_S_MEMBERS(SHIFT_TEST_CS)
          YLA_EOSHIFT_AA_MEMBERS(SHIFT_TEST_AA) YLA_EOSHIFT_AS_MEMBERS(SHIFT_TEST_AS)
              YLA_EOSHIFT_SA_MEMBERS(SHIFT_TEST_SA) YLA_EOSHIFT_SS_MEMBERS(SHIFT_TEST_SS)};
  return all;
}

inline runner find(form f, int rank, int kind) {
  for (const member& m : members())
    if (m.f == f && m.rank == rank && m.kind == kind) return m.run;
  ADD_FAILURE() << "no member " << f << " " << rank << " " << kind;
  return nullptr;
}

// Address of an element by zero-based subscripts, from the descriptor words.
inline char* element(fixture::darray& a, const word_t* sub) {
  const word_t* w = a.words();
  const int n = a.rank();
  char* p = reinterpret_cast<char*>(w[0]);
  for (int d = 0; d < n; ++d)
    p += static_cast<sword_t>(sub[d]) * static_cast<sword_t>(w[1 + n + d]);
  return p;
}

inline void store_kind(char* p, std::int64_t v, int kind) {
  std::memcpy(p, &v, static_cast<std::size_t>(kind));  // low-order bytes: little-endian
}

inline std::int64_t load_kind(const char* p, int kind) {
  switch (kind) {
    case 1:
      return yla::load<std::int8_t>(p);
    case 2:
      return yla::load<std::int16_t>(p);
    case 4:
      return yla::load<std::int32_t>(p);
    default:
      return yla::load<std::int64_t>(p);
  }
}

// The shape of ARRAY without dimension dim (1-based): the shape of an array SHIFT or BOUNDARY.
inline std::vector<word_t> without(const std::vector<word_t>& extent, int dim) {
  std::vector<word_t> e;
  for (int d = 0; d < static_cast<int>(extent.size()); ++d)
    if (d != dim - 1) e.push_back(extent[d]);
  return e;
}

// Operands of one call: SHIFT and BOUNDARY arrays may be absent (null) for the scalar forms.
struct operands {
  form f;
  int kind;
  fixture::darray* array;
  fixture::darray* shift;
  std::int64_t shift_value;
  fixture::darray* boundary;
  const char* boundary_element;
  std::int32_t dim;
};

// The result bytes, element by element in array element order:
//   CSHIFT   result(.., j, ..) = ARRAY(.., MODULO(j + s, n), ..)
//   EOSHIFT  result(.., j, ..) = ARRAY(.., j + s, ..) if 0 <= j + s < n, else BOUNDARY
// with s and BOUNDARY those of the line (.., :, ..), the sums taken exactly.
inline std::vector<char> expected(const operands& o) {
  fixture::darray& a = *o.array;
  const int n = a.rank(), d = o.dim - 1;
  const std::size_t len = a.elem_len();
  const word_t* ext = a.words() + 1;
  std::vector<char> out(a.count() * len);
  for (std::size_t k = 0; k < a.count(); ++k) {
    word_t sub[yla::kMaxRank], line[yla::kMaxRank];
    std::size_t rest = k;
    for (int e = 0, m = 0; e < n; ++e) {
      sub[e] = rest % ext[e];
      rest /= ext[e];
      if (e != d) line[m++] = sub[e];
    }
    const std::int64_t s = o.shift ? load_kind(element(*o.shift, line), o.kind) : o.shift_value;
    const auto line_len = static_cast<std::int64_t>(ext[d]);
    const auto j = static_cast<std::int64_t>(sub[d]);
    const char* src;
    if (is_cshift(o.f)) {
      std::int64_t q = (j + s % line_len) % line_len;
      sub[d] = static_cast<word_t>(q < 0 ? q + line_len : q);
      src = element(a, sub);
    } else {
      std::int64_t q;
      if (__builtin_add_overflow(j, s, &q) || q < 0 || q >= line_len) {
        src = o.boundary ? element(*o.boundary, line) : o.boundary_element;
      } else {
        sub[d] = static_cast<word_t>(q);
        src = element(a, sub);
      }
    }
    std::memcpy(out.data() + k * len, src, len);
  }
  return out;
}

// Runs the member of the operands' form, rank and kind; checks the descriptor it wrote and
// compares every result byte with the model.
inline void run_and_compare(const operands& o) {
  fixture::darray& a = *o.array;
  const int n = a.rank();
  fixture::result r(n);
  const args call{a.words(),
                  static_cast<std::int32_t>(a.elem_len()),
                  o.shift ? o.shift->words() : nullptr,
                  o.shift_value,
                  o.boundary ? static_cast<const void*>(o.boundary->words())
                             : static_cast<const void*>(o.boundary_element),
                  o.dim};
  find(o.f, n, o.kind)(r.desc<word_t>(), call);
  ASSERT_NE(r.base(), nullptr);
  EXPECT_TRUE(r.untouched_tail());
  word_t stride = a.elem_len();
  for (int d = 0; d < n; ++d) {
    EXPECT_EQ(r.extent(d), a.words()[1 + d]) << "dim " << d + 1;
    EXPECT_EQ(r.stride(d), static_cast<sword_t>(stride)) << "dim " << d + 1;
    stride *= a.words()[1 + d];
  }
  const std::vector<char> want = expected(o);
  for (std::size_t k = 0; k < a.count(); ++k)
    ASSERT_EQ(
        std::memcmp(r.base() + k * a.elem_len(), want.data() + k * a.elem_len(), a.elem_len()), 0)
        << "element " << k << " (form " << o.f << ", rank " << n << ", kind " << o.kind << ", DIM "
        << o.dim << ", shift " << o.shift_value << ")";
}

// Distinct bytes in every element: ARRAY elements from `seed`, fills from seed + 128.
inline void fill_bytes(fixture::darray& a, int seed) {
  for (std::size_t k = 0; k < a.count(); ++k)
    for (std::size_t b = 0; b < a.elem_len(); ++b)
      a.at_position(k)[b] = static_cast<char>(seed + k * 7 + b * 3 + 1);
}

// Shifts worth trying on a line of n elements with SHIFT kind `kind`: none, one, about the
// line's length, beyond it, and the extremes of the kind (the largest less two wraps a 32-bit
// position sum), and for 8 bytes values whose low 32 bits mislead.
inline std::vector<std::int64_t> interesting_shifts(int kind, word_t n) {
  const auto m = static_cast<std::int64_t>(n);
  const std::int64_t hi = kind == 8 ? std::numeric_limits<std::int64_t>::max()
                                    : (std::int64_t{1} << (8 * kind - 1)) - 1;
  const std::int64_t lo = -hi - 1;
  std::vector<std::int64_t> v = {0,  1,     -1,       2,  -3, m - 1,  -(m - 1), m,
                                 -m, m + 2, -(m + 3), hi, lo, hi - 2, lo + 1};
  if (kind == 8)
    for (std::int64_t x :
         {std::int64_t{1} << 32, (std::int64_t{1} << 32) + 1, -(std::int64_t{1} << 32) + 1})
      v.push_back(x);
  return v;
}

}  // namespace shift_test

namespace shift_test {

enum layout { dense, reversed, spaced, repeated, sectioned };

// Byte strides of an array of these extents: dense, dense but every dimension running
// backwards, with a gap of one element between neighbours and a gap after every column, dense
// but with stride 0 along the last dimension (its elements all one), or dense columns with a
// gap of one element after each (the section a(1:n-1, :, ..) of an array a(n, ..)).
inline std::vector<sword_t> strides(const std::vector<word_t>& extent, std::size_t len, layout l) {
  std::vector<sword_t> s;
  auto step = static_cast<sword_t>(l == spaced ? 2 * len : len);
  for (word_t e : extent) {
    s.push_back(l == reversed ? -step : step);
    const bool gap = l == spaced || (l == sectioned && s.size() == 1);
    step *= static_cast<sword_t>(e) + (gap ? 1 : 0);
  }
  if (l == repeated) s.back() = 0;
  return s;
}

// One call of member (f, rank, kind) with ARRAY of these extents and layout, and fresh SHIFT
// and BOUNDARY operands of the form: an array SHIFT takes shifts[(line + first) % size] for
// each line, a scalar SHIFT shifts[first].
struct trial {
  form f;
  int kind;
  std::size_t elem_len;
  std::vector<word_t> extent;
  layout array_layout, shift_layout, boundary_layout;
  std::int32_t dim;
};

inline void run_trial(const trial& t, const std::vector<std::int64_t>& shifts, std::size_t first) {
  fixture::darray a(t.elem_len, {t.extent, {}, strides(t.extent, t.elem_len, t.array_layout)});
  fill_bytes(a, 0);
  const std::vector<word_t> rest = without(t.extent, t.dim);
  const int kind = t.kind;
  fixture::darray s(static_cast<std::size_t>(kind),
                    {rest, {}, strides(rest, static_cast<std::size_t>(kind), t.shift_layout)});
  for (std::size_t l = 0; l < s.count(); ++l)
    store_kind(s.at_position(l), shifts[(l + first) % shifts.size()], kind);
  fixture::darray b(t.elem_len, {rest, {}, strides(rest, t.elem_len, t.boundary_layout)});
  fill_bytes(b, 128);
  std::vector<char> fill(t.elem_len);
  for (std::size_t k = 0; k < t.elem_len; ++k) fill[k] = static_cast<char>(0xC0 + k);
  run_and_compare({t.f, kind, &a, shift_is_array(t.f) ? &s : nullptr, shifts[first],
                   boundary_is_array(t.f) ? &b : nullptr, fill.data(), t.dim});
}

// Every member of the chosen family, along every DIM, with every interesting shift: small
// extents with a line of 7, element lengths from 1 to 32 in turn.
inline void sweep(bool cshift_family) {
  static const word_t kExtents[] = {4, 3, 2, 2, 1, 2, 1};
  std::size_t turn = 0;
  for (const member& m : members()) {
    if (is_cshift(m.f) != cshift_family) continue;
    for (std::int32_t dim = 1; dim <= m.rank; ++dim) {
      trial t{m.f,   m.kind, 1 + turn++ % 32, {kExtents, kExtents + m.rank},
              dense, dense,  dense,           dim};
      t.extent[dim - 1] = 7;
      const std::vector<std::int64_t> shifts = interesting_shifts(m.kind, 7);
      std::size_t lines = 1;
      for (word_t e : without(t.extent, dim)) lines *= e;
      const std::size_t step = shift_is_array(m.f) ? lines : 1;
      for (std::size_t first = 0; first < shifts.size(); first += step) {
        run_trial(t, shifts, first);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// A rank-3 ARRAY of one layout, with SHIFT and BOUNDARY arrays of their own layouts: every DIM,
// every interesting shift (and `extra` on lines longer than 100), both varying from line to line
// and the same for every line.
struct layout_case {
  const char* name;
  form f;
  int kind;
  std::size_t elem_len;
  std::vector<word_t> extent;
  layout array_layout, shift_layout, boundary_layout;
};

inline void PrintTo(const layout_case& c, std::ostream* os) {
  *os << c.name;
}

inline void layout_sweep(const layout_case& c, std::int64_t extra) {
  for (std::int32_t dim = 1; dim <= 3; ++dim) {
    const trial t{
        c.f, c.kind, c.elem_len, c.extent, c.array_layout, c.shift_layout, c.boundary_layout, dim};
    const word_t n = c.extent[dim - 1];
    std::vector<std::int64_t> shifts = interesting_shifts(c.kind, n);
    if (n > 100) shifts.push_back(extra);
    if (n > 1000)  // long lines: none, one, the line's length and the extremes of the kind
      shifts = {0, -1, static_cast<std::int64_t>(n) - 1, extra, shifts[11], shifts[12]};
    for (std::size_t first = 0; first < shifts.size(); ++first) {
      run_trial(t, shifts, first);
      run_trial(t, {shifts[first]}, 0);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Results of more than 16 MiB, whose long runs go through streaming stores: lines of 1031
// elements of 8 and of 12 bytes (the runs start at every alignment), along DIM 1 (a run per
// line) and DIM 2 (a run per row), with a shift the same for every line and with shifts that
// differ from line to line. The libraries stream only in the 64-bit build without sanitizers.
inline void large_sweep(std::initializer_list<form> forms) {
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  for (const std::size_t elem_len : {8, 12})
    for (std::int32_t dim = 1; dim <= 2; ++dim)
      for (const form f : forms) {
        const word_t rows = (word_t{16} << 20) / (1031 * elem_len) + 1;
        run_trial({f, 8, elem_len, {1031, rows, 1}, dense, dense, dense, dim}, {3, -5, 1030, -1},
                  0);
        if (::testing::Test::HasFatalFailure()) return;
      }
#else
  static_cast<void>(forms);
  GTEST_SKIP() << "this build does not stream";
#endif
}

}  // namespace shift_test
