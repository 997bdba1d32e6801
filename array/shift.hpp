// The shifted-line skeleton of CSHIFT and EOSHIFT. Every line of ARRAY along DIM (the elements
// whose subscripts differ only in DIM) becomes a line of the dense result; what differs between
// the forms is where a line's shift comes from (one value, or an array of rank N-1 with one
// element per line), where EOSHIFT's fill comes from (one element, or an array of rank N-1), and
// which of the two arrangements a line takes (a rotation, or an end-off shift).
//
// The steps, in this order:
//   1. null bases: ARRAY, then the SHIFT array, then the BOUNDARY array        (1191)
//   2. an empty ARRAY: a one-element block, ARRAY's extents, dense strides, return
//   3. the result block (byte count overflow-checked)                          (12)
//   4. a zero scalar SHIFT, or a SHIFT or BOUNDARY array with a zero extent: a plain copy
//   5. DIM outside 1..N                                                        (1192)
//   6. a SHIFT or BOUNDARY array too short for ARRAY along a dimension         (1197)
//   7. the shifted lines: where they are contiguous in the result (along DIM 1, or with one
//      element along each lower dimension) line by line; otherwise with one shift for every
//      line as whole blocks of the dimensions below DIM; with a shift per line, position by
//      position for chunks of lines that lie side by side
//   8. the result descriptor, written once the block is filled
//
// A line's arrangement is computed once per line in 64-bit arithmetic from the whole shift, so
// no position sum can wrap: a rotation reduces the shift modulo the line length first, and an
// end-off shift compares its magnitude with the line length. The line is then moved as at most
// four runs (see line_plan), so that contiguous runs move as blocks.
#pragma once

#include <cstdint>

#include "common/copy.hpp"
#include "common/gather.hpp"
#include "common/result.hpp"

namespace yla {

enum class shift_op { rotate, end_off };

// A line's shift: one value for every line (base null), or an array of rank N-1 of signed
// integers of `kind` bytes whose dimension m goes with the m-th ARRAY dimension other than DIM.
struct shift_source {
  const char* base;
  const word_t* extent;
  const sword_t* stride;
  int kind;
  std::int64_t value;
};

// EOSHIFT's fill: one element at base (extent null; base may be null when it is never read), or
// an array of rank N-1 of elements, paired with ARRAY's dimensions as SHIFT is.
struct boundary_source {
  const char* base;
  const word_t* extent;
  const sword_t* stride;
};

// One result line, position by position: `lead` fill elements, `run1` ARRAY elements from
// position `from` on, `run2` ARRAY elements from position 0 on, `trail` fill elements.
struct line_plan {
  word_t lead, from, run1, run2, trail;
};

// The line plans and read_shift run once per line, and so do the walks' lambdas below: all are
// inlined, so that no profiling hook runs per line (see visit in common/walk.hpp).

// Position j takes ARRAY position MODULO(j + s, n).
[[gnu::always_inline]] inline line_plan rotation_plan(std::int64_t s, word_t n) {
  const std::uint64_t m = n;
  const std::uint64_t u = static_cast<std::uint64_t>(s);
  const std::uint64_t r = s >= 0 ? u % m : (m - (0 - u) % m) % m;
  const word_t k = static_cast<word_t>(r);
  return {0, k, n - k, k, 0};
}

// Position j takes ARRAY position j + s when that lies in 0..n-1, the fill otherwise.
[[gnu::always_inline]] inline line_plan end_off_plan(std::int64_t s, word_t n) {
  const std::uint64_t u = static_cast<std::uint64_t>(s);
  if (s >= 0) {
    if (u >= n) return {0, 0, 0, 0, n};
    const word_t k = static_cast<word_t>(u);
    return {0, k, n - k, 0, k};
  }
  const std::uint64_t mag = 0 - u;
  if (mag >= n) return {n, 0, 0, 0, 0};
  const word_t k = static_cast<word_t>(mag);
  return {k, 0, n - k, 0, 0};
}

[[gnu::always_inline]] inline line_plan plan_line(shift_op op, std::int64_t s, word_t n) {
  return op == shift_op::rotate ? rotation_plan(s, n) : end_off_plan(s, n);
}

// A SHIFT element, sign-extended.
[[gnu::always_inline]] inline std::int64_t read_shift(const char* p, int kind) {
  switch (kind) {
    case 1:
      return load<std::int8_t>(p);
    case 2:
      return load<std::int16_t>(p);
    case 4:
      return load<std::int32_t>(p);
    default:
      return load<std::int64_t>(p);
  }
}

namespace detail {

// n bytes from src to dst, through streaming stores when stream says the result does not stay
// in the caches.
[[gnu::always_inline]] inline void move_bytes(char* dst, const char* src, word_t n, bool stream) {
  if (stream)
    copy_bytes_streaming(dst, src, n);
  else
    copy_bytes(dst, src, n);
}

// count elements from src (step sstep) to dst (step dstep); len bytes each. stream: a dense run
// goes through streaming stores.
template <class Len>
inline void copy_run(char* dst, sword_t dstep, const char* src, sword_t sstep, word_t count,
                     Len len, bool stream = false) {
  if (count == 0) return;
  if (dstep == static_cast<sword_t>(len) && sstep == static_cast<sword_t>(len)) {
    move_bytes(dst, src, count * len, stream);
    return;
  }
  for (word_t i = 0; i < count; ++i, dst += dstep, src += sstep) copy_bytes(dst, src, len);
}

// count copies of the element at fill to dst (step dstep).
template <class Len>
inline void fill_run(char* dst, sword_t dstep, const char* fill, word_t count, Len len) {
  if (dstep == static_cast<sword_t>(len) && count > 16) {  // long runs by doubling
    copy_bytes(dst, fill, len);
    replicate(dst, len, count);
    return;
  }
  for (word_t i = 0; i < count; ++i, dst += dstep) copy_bytes(dst, fill, len);
}

// One line: result positions at dst + j*dstep, ARRAY positions at line + k*astep.
template <class Len>
inline void shift_line(char* dst, sword_t dstep, const char* line, sword_t astep,
                       const line_plan& p, const char* fill, Len len, bool stream) {
  fill_run(dst, dstep, fill, p.lead, len);
  dst += static_cast<sword_t>(p.lead) * dstep;
  copy_run(dst, dstep, line + static_cast<sword_t>(p.from) * astep, astep, p.run1, len, stream);
  dst += static_cast<sword_t>(p.run1) * dstep;
  copy_run(dst, dstep, line, astep, p.run2, len, stream);
  dst += static_cast<sword_t>(p.run2) * dstep;
  fill_run(dst, dstep, fill, p.trail, len);
}

}  // namespace detail

// Everything a shift member hands to the skeleton. extent and stride are ARRAY's.
struct shift_call {
  word_t* result;
  const char* base;
  const word_t* extent;
  const sword_t* stride;
  int rank;
  std::int32_t elem_len;
  shift_source shift;
  boundary_source boundary;  // EOSHIFT only
  std::int32_t dim;
  shift_op op;
};

namespace detail {

// Lines one by one, in array element order of the dimensions other than DIM (each line's
// positions in increasing order):
//   DO over the dimensions /= DIM, the highest outermost
//     DO j = 0, n-1
//       result(.., j, ..) = ARRAY(.., k(j), ..) or the line's fill
// Used where every result line is one contiguous run: along DIM 1, or along a DIM whose lower
// dimensions have one element each.
template <class Len>
void shift_lines(const shift_call& c, char* out, const sword_t* rstride, int d, Len len,
                 bool stream) {
  const int m = c.rank - 1;
  word_t ext[kMaxRank];
  sword_t astr[kMaxRank], rstr[kMaxRank];
  static constexpr sword_t kZero[kMaxRank] = {};
  for (int e = 0, k = 0; e < c.rank; ++e) {
    if (e == d) continue;
    ext[k] = c.extent[e];
    astr[k] = c.stride[e];
    rstr[k] = rstride[e];
    ++k;
  }
  const bool per_line = c.shift.base != nullptr;
  const sword_t* sstr = per_line ? c.shift.stride : kZero;
  const sword_t* bstr = c.boundary.extent != nullptr ? c.boundary.stride : kZero;
  const word_t n = c.extent[d];
  const sword_t astep = c.stride[d], rstep = rstride[d];
  const line_plan fixed = per_line ? line_plan{} : plan_line(c.op, c.shift.value, n);
  strided_set<4> set{{const_cast<char*>(c.base), const_cast<char*>(c.shift.base),
                      const_cast<char*>(c.boundary.base), out},
                     {astr, sstr, bstr, rstr}};
  walk(
      m, ext, set, [&](char* a, char* s, char* b, char* r) __attribute__((always_inline)) {
        const line_plan p = per_line ? plan_line(c.op, read_shift(s, c.shift.kind), n) : fixed;
        shift_line(r, rstep, a, astep, p, b, len, stream);
      });
}

// One shift for every line and DIM > 1: the result is a sequence of slabs (one per position of
// the dimensions above DIM), each of n rows, a row being the dense block of one position along
// DIM. Every row is a whole block of ARRAY (or of the fill), packed with dense runs moved whole:
//   DO over the dimensions above DIM, the highest outermost
//     DO j = 0, n-1
//       result(:, .., :, j, ..) = ARRAY(:, .., :, k(j), ..) or the fill block
template <class Len>
void shift_slabs(const shift_call& c, char* out, int d, Len len, bool stream) {
  const word_t n = c.extent[d];
  const word_t row = len * element_count(c.extent, d);  // fits: the result was allocated
  const line_plan p = plan_line(c.op, c.shift.value, n);
  const bool fill_array = c.boundary.extent != nullptr;
  static constexpr sword_t kZero[kMaxRank] = {};
  // The dimensions above DIM; the BOUNDARY array's are its dimensions DIM.. (zero-based d..).
  const int outer = c.rank - d - 1;
  strided_set<2> set{{const_cast<char*>(c.base), const_cast<char*>(c.boundary.base)},
                     {c.stride + d + 1, fill_array ? c.boundary.stride + d : kZero}};
  const sword_t astep = c.stride[d];
  const word_t slab = row * n;
  // Whether a row of ARRAY is one dense block in memory (each dimension below DIM one element
  // or laid right after the ones before it).
  const bool dense_below = leading_run(d, c.extent, c.stride, len).dims == d;
  walk(outer, c.extent + d + 1, set, [&](char* a, char* b) {
    char* r = out;
    out += slab;
    const char* fill_row = nullptr;
    auto fill = [&](word_t rows) {
      for (word_t t = 0; t < rows; ++t, r += row) {
        if (fill_row != nullptr) {
          move_bytes(r, fill_row, row, stream);
        } else if (fill_array) {
          gather(r, b, d, c.extent, c.boundary.stride, len);
          fill_row = r;
        } else {
          copy_bytes(r, b, len);
          replicate(r, len, row / len);
          fill_row = r;
        }
      }
    };
    auto take = [&](const char* from, word_t rows) {
      for (word_t t = 0; t < rows; ++t, r += row, from += astep) {
        if (dense_below)
          move_bytes(r, from, row, stream);
        else
          gather(r, from, d, c.extent, c.stride, len);
      }
    };
    fill(p.lead);
    take(a + static_cast<sword_t>(p.from) * astep, p.run1);
    take(a, p.run2);
    fill(p.trail);
  });
}

// Where position j of a line comes from: the fill, or ARRAY position k (step: astep per j).
struct line_source {
  const char* at;
  sword_t step;
  bool fill;
};

inline line_source source_at(const line_plan& p, word_t j, const char* line, sword_t astep,
                             const char* fill) {
  if (j < p.lead) return {fill, 0, true};
  j -= p.lead;
  if (j < p.run1) return {line + static_cast<sword_t>(p.from + j) * astep, astep, false};
  j -= p.run1;
  if (j < p.run2) return {line + static_cast<sword_t>(j) * astep, astep, false};
  return {fill, 0, true};
}

// A shift per line and DIM > 1. The lines that differ only in their first subscript lie side by
// side in the result, so they are taken in chunks and filled position by position: each result
// row of a chunk is one contiguous run, whatever the SHIFT values. A chunk's positions split
// into segments in which no line changes where it reads from; inside a segment every line reads
// with a fixed step, and a segment in which the chunk reads neighbouring elements moves whole
// rows.
//   DO over the dimensions other than 1 and DIM, the highest outermost
//     DO over chunks of the lines along dimension 1
//       DO over segments, DO j in the segment
//         result(i0:i1, .., j, ..) = ARRAY(i, .., k(i, j), ..) or the fill of line i
template <class Len>
void shift_panels(const shift_call& c, char* out, const sword_t* rstride, int d, Len len) {
  constexpr word_t kChunk = 64;
  constexpr sword_t kAhead = 8;
  word_t ext[kMaxRank];
  sword_t astr[kMaxRank], sstr[kMaxRank], bstr[kMaxRank], rstr[kMaxRank];
  const bool fill_array = c.boundary.extent != nullptr;
  int m = 0;
  for (int e = 1; e < c.rank; ++e) {
    if (e == d) continue;
    ext[m] = c.extent[e];
    astr[m] = c.stride[e];
    const int paired = e < d ? e : e - 1;  // the SHIFT and BOUNDARY dimension of e
    sstr[m] = c.shift.stride[paired];
    bstr[m] = fill_array ? c.boundary.stride[paired] : 0;
    rstr[m] = rstride[e];
    ++m;
  }
  const word_t lines = c.extent[0], n = c.extent[d];
  const sword_t a0 = c.stride[0], s0 = c.shift.stride[0];
  const sword_t b0 = fill_array ? c.boundary.stride[0] : 0;
  const sword_t astep = c.stride[d], rstep = rstride[d];
  strided_set<4> set{{const_cast<char*>(c.base), const_cast<char*>(c.shift.base),
                      const_cast<char*>(c.boundary.base), out},
                     {astr, sstr, bstr, rstr}};
  walk(m, ext, set, [&](char* a, char* s, char* b, char* r) {
    for (word_t i0 = 0; i0 < lines; i0 += kChunk) {
      const word_t cnt = lines - i0 < kChunk ? lines - i0 : kChunk;
      line_plan plan[kChunk];
      const char* line[kChunk];
      const char* fill[kChunk];
      // The positions at which some line changes where it reads from, sorted and distinct;
      // the segments are [0, cut0), [cut0, cut1), ... and the last cut is n.
      word_t cut[3 * kChunk + 1];
      word_t cuts = 0;
      auto add_cut = [&](word_t x) {
        word_t k = cuts;
        while (k > 0 && cut[k - 1] > x) --k;
        if (k > 0 && cut[k - 1] == x) return;
        for (word_t t = cuts; t > k; --t) cut[t] = cut[t - 1];
        cut[k] = x;
        ++cuts;
      };
      for (word_t i = 0; i < cnt; ++i) {
        const auto k = static_cast<sword_t>(i0 + i);
        const line_plan& p = plan[i] = plan_line(c.op, read_shift(s + k * s0, c.shift.kind), n);
        line[i] = a + k * a0;
        fill[i] = b + k * b0;
        add_cut(p.lead);
        add_cut(p.lead + p.run1);
        add_cut(p.lead + p.run1 + p.run2);
      }
      add_cut(n);
      char* row = r + static_cast<sword_t>(i0) * static_cast<sword_t>(len);
      word_t j = 0;
      for (word_t t = 0; t < cuts; ++t) {
        const word_t end = cut[t];
        if (end <= j) continue;
        line_source src[kChunk];
        bool rows = true;  // every line reads the element beside its neighbour's, same step
        for (word_t i = 0; i < cnt; ++i) {
          src[i] = source_at(plan[i], j, line[i], astep, fill[i]);
          rows = rows && src[i].fill == src[0].fill && src[i].step == src[0].step &&
                 src[i].at == src[0].at + static_cast<sword_t>(i) * (src[0].fill ? b0 : a0);
        }
        for (; j < end; ++j, row += rstep) {
          if (rows) {
            if (src[0].fill && b0 == 0)
              fill_run(row, len, src[0].at, cnt, len);
            else
              copy_run(row, len, src[0].at, src[0].fill ? b0 : a0, cnt, len);
            src[0].at += src[0].step;
            continue;
          }
          // The lines read at their own positions along DIM, each a long step from its
          // neighbour's: the hardware sees no stream in that, so each line asks for what it
          // reads kAhead positions on (within the segment).
          const sword_t ahead = j + kAhead < end ? kAhead : 0;
          char* o = row;
          for (word_t i = 0; i < cnt; ++i, o += len) {
            copy_bytes(o, src[i].at, len);
            __builtin_prefetch(src[i].at + ahead * src[i].step);
            src[i].at += src[i].step;
          }
        }
      }
    }
  });
}

// The extents of a SHIFT or BOUNDARY array against ARRAY's without DIM: a shorter one would be
// read beyond its end.
inline void check_conformance(const word_t* extent, const shift_call& c, int d) {
  for (int m = 0; m < c.rank - 1; ++m)
    if (extent[m] < c.extent[m < d ? m : m + 1]) __f_nonconformable_array();
}

}  // namespace detail

// The skeleton (steps 1 to 8 above).
__attribute__((noinline)) inline void shift_array(const shift_call& c) {
  if (c.base == nullptr) __f_unassociated_array();
  if (c.shift.extent != nullptr && c.shift.base == nullptr) __f_unassociated_array();
  if (c.boundary.extent != nullptr && c.boundary.base == nullptr) __f_unassociated_array();
  const word_t elem_len = static_cast<word_t>(static_cast<sword_t>(c.elem_len));
  const int n = c.rank;
  if (any_empty(c.extent, n)) {
    result_publish(c.result, n, allocate(elem_len), c.extent, elem_len);
    return;
  }
  char* out = static_cast<char*>(result_block(c.extent, n, elem_len));
  const bool plain = (c.shift.extent == nullptr && c.shift.value == 0) ||
                     (c.shift.extent != nullptr && any_empty(c.shift.extent, n - 1)) ||
                     (c.boundary.extent != nullptr && any_empty(c.boundary.extent, n - 1));
  if (plain) {
    gather(out, c.base, n, c.extent, c.stride, elem_len);
  } else {
    if (c.dim < 1 || c.dim > n) __f_illegal_dimension(static_cast<word_t>(sword_t{c.dim}));
    const int d = c.dim - 1;
    if (c.shift.extent != nullptr) detail::check_conformance(c.shift.extent, c, d);
    if (c.boundary.extent != nullptr) detail::check_conformance(c.boundary.extent, c, d);
    if (elem_len != 0) {
      sword_t rstride[kMaxRank];
      dense_strides(c.extent, n, elem_len, rstride);
      const bool stream = element_count(c.extent, n) * elem_len >= kStreamingResultBytes;
      with_length(elem_len, [&](auto len) {
        if (rstride[d] == static_cast<sword_t>(elem_len))  // result lines contiguous
          detail::shift_lines(c, out, rstride, d, len, stream);
        else if (c.shift.extent == nullptr)
          detail::shift_slabs(c, out, d, len, stream);
        else
          detail::shift_panels(c, out, rstride, d, len);
      });
      if (stream) streaming_fence();
    }
  }
  result_publish(c.result, n, out, c.extent, elem_len);
}

// What the members pass: SHIFT and BOUNDARY as arrays or as scalars, ARRAY by descriptor.
template <class K, int M>
inline shift_source array_shift(const dope_vector<M>* shift) {
  return {static_cast<const char*>(shift->base), shift->extent, shift->stride, sizeof(K), 0};
}

template <class K>
inline shift_source scalar_shift(K shift) {
  return {nullptr, nullptr, nullptr, sizeof(K), shift};
}

template <int M>
inline boundary_source array_boundary(const dope_vector<M>* boundary) {
  return {static_cast<const char*>(boundary->base), boundary->extent, boundary->stride};
}

inline boundary_source scalar_boundary(const void* boundary) {
  return {static_cast<const char*>(boundary), nullptr, nullptr};
}

template <int N>
inline void shift_member(shift_op op, dope_vector<N>* result, const dope_vector<N>* array,
                         std::int32_t elem_len, shift_source shift, boundary_source boundary,
                         std::int32_t dim) {
  shift_array({reinterpret_cast<word_t*>(result), static_cast<const char*>(array->base),
               array->extent, array->stride, N, elem_len, shift, boundary, dim, op});
}

}  // namespace yla
