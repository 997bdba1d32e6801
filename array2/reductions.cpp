// ALL, ANY and COUNT of a MASK of rank 2 to 7, over the whole array (a scalar) and along one
// dimension (an array of rank N-1). The members do no logical work themselves: they cut MASK
// into lines and hand each line, as a three-word record (base, extent, stride) on their own
// stack, to the rank-1 kernel of the same intrinsic and kind. The kernels are called by their
// exported names, so they are bound like any caller's reference to them. MASK is read in place:
// strided, reversed and zero-stride lines reach the kernel as they are.
#include "array2/reductions_members.hpp"
#include "common/kinds.hpp"
#include "common/result.hpp"
#include "common/walk.hpp"

using namespace yla;

#define YLA_REDUCTION_KERNEL_DECLS(N, k)                                    \
  YLA_EXPORT logical_result<k> YLA_ALL_S(N, k)(const dope_vector<1>* mask); \
  YLA_EXPORT logical_result<k> YLA_ANY_S(N, k)(const dope_vector<1>* mask); \
  YLA_EXPORT int32_result YLA_COUNT_S(N, k)(const dope_vector<1>* mask);

YLA_LOGICAL_KINDS(YLA_REDUCTION_KERNEL_DECLS, 1)

namespace {

enum class op { all, any, count };

// One line for the kernel: only base, extent and stride are set, and the kernel reads no more.
inline const dope_vector<1>* line_record(word_t (&line)[3], const char* base, word_t extent,
                                         sword_t stride) {
  line[0] = reinterpret_cast<word_t>(base);
  line[1] = extent;
  line[2] = static_cast<word_t>(stride);
  return reinterpret_cast<const dope_vector<1>*>(line);
}

// Whole-array ALL, ANY or COUNT. Every extent is tested before the first kernel call, so an
// empty MASK is never read. The lines along dimension 1 are taken in array element order of
// dimensions 2..N:
//
//   DO jN ... DO j2                     (dimension 2 fastest)
//     r = r .op. kernel(line at base + j2*stride2 + ... + jN*strideN)
//
// ALL and ANY stop calling the kernel once the answer is decided; COUNT adds every line's
// count modulo 2^32. Of a kernel's value only its low-order bytes count (those of LOGICAL(L),
// or the 32-bit count), whatever a kernel bound in its place leaves above them.
template <op Op, int N, class L, auto Kernel>
auto whole(const dope_vector<N>* mask) {
  using R = decltype(Kernel(nullptr));
  if (mask->base == nullptr) __f_unassociated_array();
  if (any_empty(mask->extent, N)) return R{Op == op::all};
  const word_t extent = mask->extent[0];
  const sword_t stride = mask->stride[0];
  char* base = static_cast<char*>(mask->base);
  word_t line[3];
  if constexpr (Op == op::count) {
    std::uint32_t sum = 0;
    walk(N - 1, mask->extent + 1, base, mask->stride + 1, [&](char* p) {
      sum += static_cast<std::uint32_t>(Kernel(line_record(line, p, extent, stride)));
    });
    return static_cast<R>(static_cast<std::int32_t>(sum));  // sign-extended in a 64-bit build
  } else {
    constexpr R undecided = Op == op::all;
    R r = undecided;
    walk(N - 1, mask->extent + 1, base, mask->stride + 1, [&](char* p) {
      if (r != undecided) return;
      r = static_cast<L>(Kernel(line_record(line, p, extent, stride))) != 0;
    });
    return r;
  }
}

// ALL, ANY or COUNT along dimension DIM. Result element j (in array element order over the kept
// dimensions, the first fastest) is the kernel's answer for the line through MASK's element j
// along DIM; E is the result element (LOGICAL(k), or INTEGER(4) for COUNT), which takes the
// low-order bytes of the kernel's value. The block is sized at full width with an overflow
// check, and the walk writes exactly one element per position of the kept extents.
template <class E, int N, auto Kernel>
void along(dope_vector<N - 1>* result, const dope_vector<N>* mask, std::int32_t dim) {
  if (mask->base == nullptr) __f_unassociated_array();
  if (dim < 1 || dim > N) __f_illegal_dimension(static_cast<word_t>(static_cast<sword_t>(dim)));
  word_t kept_extent[N - 1];
  sword_t kept_stride[N - 1];
  for (int d = 0, r = 0; d < N; ++d) {
    if (d == dim - 1) continue;
    kept_extent[r] = mask->extent[d];
    kept_stride[r++] = mask->stride[d];
  }
  char* out = make_result(result, kept_extent, sizeof(E));
  const word_t extent = mask->extent[dim - 1];
  const sword_t stride = mask->stride[dim - 1];
  word_t line[3];
  walk(N - 1, kept_extent, static_cast<char*>(mask->base), kept_stride, [&](char* p) {
    store<E>(out, static_cast<E>(Kernel(line_record(line, p, extent, stride))));
    out += sizeof(E);
  });
}

}  // namespace

#define YLA_REDUCTION_ENTRIES(N, k)                                                          \
  YLA_EXPORT logical_result<k> YLA_ALL_S(N, k)(const dope_vector<N>* mask) {                 \
    return whole<op::all, N, k, YLA_ALL_S(1, k)>(mask);                                      \
  }                                                                                          \
  YLA_EXPORT logical_result<k> YLA_ANY_S(N, k)(const dope_vector<N>* mask) {                 \
    return whole<op::any, N, k, YLA_ANY_S(1, k)>(mask);                                      \
  }                                                                                          \
  YLA_EXPORT int32_result YLA_COUNT_S(N, k)(const dope_vector<N>* mask) {                    \
    return whole<op::count, N, k, YLA_COUNT_S(1, k)>(mask);                                  \
  }                                                                                          \
  YLA_EXPORT void YLA_ALL_A(N, k)(dope_vector<N - 1> * result, const dope_vector<N>* mask,   \
                                  std::int32_t dim) {                                        \
    along<k, N, YLA_ALL_S(1, k)>(result, mask, dim);                                         \
  }                                                                                          \
  YLA_EXPORT void YLA_ANY_A(N, k)(dope_vector<N - 1> * result, const dope_vector<N>* mask,   \
                                  std::int32_t dim) {                                        \
    along<k, N, YLA_ANY_S(1, k)>(result, mask, dim);                                         \
  }                                                                                          \
  YLA_EXPORT void YLA_COUNT_A(N, k)(dope_vector<N - 1> * result, const dope_vector<N>* mask, \
                                    std::int32_t dim) {                                      \
    along<std::int32_t, N, YLA_COUNT_S(1, k)>(result, mask, dim);                            \
  }

#define YLA_REDUCTION_ENTRIES_N(N) YLA_LOGICAL_KINDS(YLA_REDUCTION_ENTRIES, N)
YLA_RANKS_2_7(YLA_REDUCTION_ENTRIES_N)
