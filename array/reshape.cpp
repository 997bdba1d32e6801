// RESHAPE(SOURCE, SHAPE, PAD, ORDER): the frame shared by the four forms and their fills.
//
// The result's elements, in array element order (or, with ORDER, in permuted subscript order:
// result dimension ORDER(1) fastest), are SOURCE's elements in array element order, followed by
// PAD's elements in array element order, PAD taken again from its first element as often as
// needed. Elements are moved as elem_len bytes; SHAPE and ORDER are integer vectors of 1, 2, 4
// or 8 bytes whose width the frame takes from the vector's stride word.
//
// Frame, in this order (a failed check ends the process):
//   widths of SHAPE and ORDER; bases of SOURCE, SHAPE, ORDER, PAD           -> 1191
//   SHAPE(1..M), ORDER(1..M); a SHAPE value below 0                         -> 1195
//   the result's extent and stride words are written
//   SOURCE smaller than the result: without PAD                             -> 1193
//                                   with PAD, PAD's rank outside 1..7       -> 1192
//                                   with PAD, PAD empty                     -> 1193
//   byte count 0: a one-element block, nothing copied
//   ORDER not a permutation of 1..M                                         -> 1192
//   fill; the base word is written last.
//
// Element counts saturate at the largest signed word instead of wrapping, so a SHAPE whose
// product does not fit fails the size check (or the byte count's overflow check) rather than
// leading to a short block.
//
// The fills move whole runs where elements lie next to each other on both sides, and the ORDER
// forms spread a packed stream over the result in tiles; the bytes written are those of the
// element-by-element definition, and no element is read that the definition does not read.
#include "array/reshape.hpp"

#include <limits>

#include "array/kernels/trans_core.hpp"
#include "common/gather.hpp"
#include "common/result.hpp"

namespace yla {
namespace {

constexpr word_t kMaxCount = static_cast<word_t>(std::numeric_limits<sword_t>::max());

// Element width of an integer vector: the low-order 32 bits of its stride word.
int vector_width(const word_t* v) {
  const auto w = static_cast<std::int32_t>(v[2]);
  if (w != 1 && w != 2 && w != 4 && w != 8) __f_unassociated_array();
  return w;
}

// The first m integers of a vector of width w; of an 8-byte integer only the low-order half.
void read_vector(const word_t* v, int w, int m, std::int32_t* out) {
  const char* p = reinterpret_cast<const char*>(v[0]);
  for (int k = 0; k < m; ++k, p += w) {
    switch (w) {
      case 1:
        out[k] = load<std::int8_t>(p);
        break;
      case 2:
        out[k] = load<std::int16_t>(p);
        break;
      case 4:
        out[k] = load<std::int32_t>(p);
        break;
      default:
        out[k] = static_cast<std::int32_t>(load<std::int64_t>(p));
        break;
    }
  }
}

// Copies the first `want` elements of an array (fewer when it holds fewer) densely to dst and
// returns how many it copied. elem_len is not 0.
word_t take(char* dst, const word_t* desc, int rank, word_t elem_len, word_t want) {
  const dope_view v{desc, rank};
  return gather(dst, v.base(), rank, v.extents(), v.strides(), elem_len, want * elem_len) /
         elem_len;
}

// The padded fill: `count` elements into dst, SOURCE's first, then PAD's, cycled. PAD (with
// pad_count elements, not 0) is read only when SOURCE runs out. The copies after PAD's first
// pass are taken from the first pass already in dst, which holds the same bytes.
void fill(char* dst, const word_t* source, int n, word_t elem_len, word_t count, const word_t* pad,
          int pad_rank, word_t pad_count) {
  const word_t got = take(dst, source, n, elem_len, count);
  if (got == count) return;
  char* out = dst + got * elem_len;
  const word_t rest = count - got;
  const word_t first = pad_count < rest ? pad_count : rest;
  take(out, pad, pad_rank, elem_len, first);
  if (rest == first || first == 0) return;  // (the frame never lets PAD be empty here)
  const word_t piece = first * elem_len;
  replicate(out, piece, rest / first);
  const word_t tail = rest % first * elem_len;
  std::memcpy(out + rest / first * piece, out, tail);
}

// Elements (a0..a1-1, b0..b1-1) of a two-dimensional exchange, one at a time: element (a, b)
// moves from src + a*len + b*sb to dst + a*da + b*len.
template <class Len>
inline void exchange_block(char* dst, const char* src, word_t a0, word_t a1, word_t b0, word_t b1,
                           sword_t sb, sword_t da, Len len) {
  for (word_t a = a0; a < a1; ++a) {
    const char* s = src + static_cast<sword_t>(a * len) + static_cast<sword_t>(b0) * sb;
    char* d = dst + static_cast<sword_t>(a) * da + static_cast<sword_t>(b0 * len);
    for (word_t b = b0; b < b1; ++b, s += sb, d += len) std::memcpy(d, s, len);
  }
}

// The exchange in tiles: a tile's source lines stay in cache while its destination lines are
// written in order, each one a run of up to 512 bytes. A band of source lines (one tile along b)
// is finished before the next, so that the source is read once, in order.
template <class Len>
void exchange(char* dst, const char* src, word_t na, word_t nb, sword_t sb, sword_t da, Len len) {
  const word_t tile = len > 8 ? 32 : 64;
  for (word_t b0 = 0; b0 < nb; b0 += tile) {
    const word_t b1 = nb - b0 < tile ? nb : b0 + tile;
    for (word_t a0 = 0; a0 < na; a0 += tile)
      exchange_block(dst, src, a0, na - a0 < tile ? na : a0 + tile, b0, b1, sb, da, len);
  }
}

// The same for 4- and 8-byte elements with AVX2: full tiles of 32 by 32 go through the
// transposition kernels' register tile (shuffles, which move bits and never look at values),
// the tiles cut at the edges one element at a time, in the same order. Both strides are
// multiples of the length.
template <class T>
__attribute__((target("avx2"))) void exchange_avx2(char* dst, const char* src, word_t na, word_t nb,
                                                   sword_t sb, sword_t da) {
  constexpr word_t kTile = trans::kTile;
  const std::integral_constant<word_t, sizeof(T)> len;
  const sword_t lda = sb / static_cast<sword_t>(sizeof(T));
  const sword_t ldb = da / static_cast<sword_t>(sizeof(T));
  for (word_t b0 = 0; b0 < nb; b0 += kTile) {
    const word_t b1 = nb - b0 < kTile ? nb : b0 + kTile;
    for (word_t a0 = 0; a0 < na; a0 += kTile) {
      const word_t a1 = na - a0 < kTile ? na : a0 + kTile;
      const char* s = src + static_cast<sword_t>(a0 * len) + static_cast<sword_t>(b0) * sb;
      char* d = dst + static_cast<sword_t>(a0) * da + static_cast<sword_t>(b0 * len);
      if (a1 - a0 == kTile && b1 - b0 == kTile)
        trans::tile_avx2(reinterpret_cast<const T*>(s), lda, reinterpret_cast<T*>(d), ldb);
      else
        exchange_block(dst, src, a0, a1, b0, b1, sb, da, len);
    }
  }
}

}  // namespace

YLA_INTERNAL void yla_reshape_exchange(char* dst, const char* src, word_t na, word_t nb, sword_t sb,
                                       sword_t da, word_t elem_len, int vector) {
  if (vector != 0 && elem_len == 8) return exchange_avx2<double>(dst, src, na, nb, sb, da);
  if (vector != 0 && elem_len == 4) return exchange_avx2<float>(dst, src, na, nb, sb, da);
  with_length(elem_len, [&](auto len) { exchange(dst, src, na, nb, sb, da, len); });
}

namespace {

// The permuted copy: the packed stream src of elements, whose dimension k (extent n[k], fastest
// first) steps the destination by s[k] bytes, is spread over dst. In loop form:
//
//   DO k(rank) ... DO k(1)                  stream order, the source read strictly in order
//     dst + SUM(j(k) * s(k)) = next stream element
//
// Dimensions of extent 1 are dropped and neighbours that continue each other in dst merged. When
// the stream's fastest dimension is also dst's, whole runs move at once; otherwise the stream's
// fastest dimension and dst's fastest one are exchanged tile by tile, the others walked around
// them.
void spread_stream(char* dst, const char* src, int rank, const word_t* n, const sword_t* s,
                   word_t elem_len) {
  word_t ext[kMaxRank];
  sword_t ss[kMaxRank], ds[kMaxRank];  // stream and destination byte steps
  int r = 0;
  word_t t = elem_len;
  for (int k = 0; k < rank; ++k) {
    if (n[k] == 1) continue;
    if (r > 0 && static_cast<word_t>(ds[r - 1]) * ext[r - 1] == static_cast<word_t>(s[k])) {
      ext[r - 1] *= n[k];
    } else {
      ext[r] = n[k];
      ss[r] = static_cast<sword_t>(t);
      ds[r] = s[k];
      ++r;
    }
    t *= n[k];
  }
  char* const from = const_cast<char*>(src);
  if (r == 0 || ds[0] == static_cast<sword_t>(elem_len)) {
    const word_t run = r == 0 ? elem_len : ext[0] * elem_len;
    const int outer = r == 0 ? 0 : r - 1;
    strided_set<2> set{{from, dst}, {ss + 1, ds + 1}};
    walk(outer, ext + 1, set, [run](char* p, char* q) { std::memcpy(q, p, run); });
    return;
  }
  int j = 1;
  while (j < r && ds[j] != static_cast<sword_t>(elem_len)) ++j;
  if (j == r) {  // no dimension is dense in dst: element by element
    strided_set<2> set{{from, dst}, {ss, ds}};
    walk(r, ext, set, [elem_len](char* p, char* q) { std::memcpy(q, p, elem_len); });
    return;
  }
  // The dimensions other than 0 and j, walked around the exchange.
  word_t oe[kMaxRank];
  sword_t os[kMaxRank], od[kMaxRank];
  int o = 0;
  for (int k = 1; k < r; ++k) {
    if (k == j) continue;
    oe[o] = ext[k];
    os[o] = ss[k];
    od[o] = ds[k];
    ++o;
  }
  strided_set<2> set{{from, dst}, {os, od}};
  const int vector = (elem_len == 8 || elem_len == 4) && trans::have_avx2();
  walk(o, oe, set, [&](char* p, char* q) {
    yla_reshape_exchange(q, p, ext[0], ext[j], ss[j], ds[0], elem_len, vector);
  });
}

// The fill of the ORDER forms: the elements as the plain or PAD form produces them, spread over
// the result in permuted subscript order. Returns the result buffer.
char* ordered_fill(const word_t* result, int m, const std::int32_t* order, const word_t* source,
                   int n, word_t elem_len, word_t count, word_t bytes, const word_t* pad,
                   int pad_rank, word_t pad_count) {
  bool seen[kMaxRank] = {};
  for (int k = 0; k < m; ++k) {
    const word_t d = static_cast<word_t>(static_cast<sword_t>(order[k])) - 1;  // 0 -> huge
    if (d >= static_cast<word_t>(m) || seen[d]) __f_illegal_dimension(d + 1);
    seen[d] = true;
  }
  // Trip counts and steps of the result dimensions, taken back from the result's words.
  word_t trip[kMaxRank];
  sword_t step[kMaxRank];
  bool identity = true;  // the dimensions that count come in increasing order
  for (int k = 0, last = -1; k < m; ++k) {
    const int d = order[k] - 1;
    trip[k] = result[1 + d];
    step[k] = static_cast<sword_t>(result[1 + m + d]);
    if (trip[k] == 1) continue;
    identity = identity && d > last;
    last = d;
  }
  // Bytes of SOURCE's first elements that lie one after another from its base.
  const dope_view v{source, n};
  const word_t packed = leading_run(n, v.extents(), v.strides(), elem_len).bytes;
  char* out;
  if (identity) {
    // Dimensions of extent 1 aside, ORDER keeps array element order: no temporary needed.
    out = static_cast<char*>(allocate(bytes));
    fill(out, source, n, elem_len, count, pad, pad_rank, pad_count);
  } else if (packed >= bytes) {
    // The elements wanted already lie packed in SOURCE (an empty SOURCE has no such run).
    out = static_cast<char*>(allocate(bytes));
    spread_stream(out, reinterpret_cast<const char*>(source[0]), m, trip, step, elem_len);
  } else {
    char* temp = static_cast<char*>(allocate(bytes));
    fill(temp, source, n, elem_len, count, pad, pad_rank, pad_count);
    out = static_cast<char*>(allocate(bytes));
    spread_stream(out, temp, m, trip, step, elem_len);
    std::free(temp);
  }
  return out;
}

}  // namespace

void reshape_frame(unsigned form, word_t* result, int m, const word_t* source, int n,
                   word_t elem_len, const word_t* shape, const word_t* order, const word_t* pad,
                   std::int32_t pad_rank) {
  const bool with_order = (form & kReshapeOrder) != 0;
  const bool with_pad = (form & kReshapePad) != 0;
  const int shape_width = vector_width(shape);
  const int order_width = with_order ? vector_width(order) : 0;
  if (source[0] == 0 || shape[0] == 0 || (with_order && order[0] == 0) || (with_pad && pad[0] == 0))
    __f_unassociated_array();

  std::int32_t shape_value[kMaxRank], order_value[kMaxRank];
  read_vector(shape, shape_width, m, shape_value);
  if (with_order) read_vector(order, order_width, m, order_value);
  for (int k = 0; k < m; ++k)
    if (shape_value[k] < 0) __f_negative_elements_in_shape();

  word_t extent[kMaxRank] = {};
  for (int k = 0; k < m; ++k) extent[k] = static_cast<word_t>(shape_value[k]);
  const word_t count = capped_count(extent, m, kMaxCount);
  result_shape(result, m, extent, elem_len);

  const word_t source_count = capped_count(source + 1, n, kMaxCount);
  word_t pad_count = 0;
  if (source_count < count) {
    if (!with_pad) __f_small_source_size();
    if (pad_rank < 1 || pad_rank > kMaxRank)
      __f_illegal_dimension(static_cast<word_t>(static_cast<sword_t>(pad_rank)));
    pad_count = capped_count(pad + 1, pad_rank, kMaxCount);
    if (pad_count == 0) __f_small_source_size();
  }

  const word_t bytes = mul_size(elem_len, count);
  char* out;
  if (bytes == 0) {
    out = static_cast<char*>(allocate(elem_len));
  } else if (with_order) {
    out = ordered_fill(result, m, order_value, source, n, elem_len, count, bytes, pad, pad_rank,
                       pad_count);
  } else {
    out = static_cast<char*>(allocate(bytes));
    fill(out, source, n, elem_len, count, pad, pad_rank, pad_count);
  }
  result[0] = reinterpret_cast<word_t>(out);
}

}  // namespace yla
