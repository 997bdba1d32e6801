/*
 * Builds test arrays on guarded memory and the descriptors that describe them. guard_side reads
 * the environment once, and each darray uses it to decide where its guarded block places the
 * PROT_NONE page. A darray fills in default lower bounds and dense strides, sizes its block to the
 * byte range its strides reach, and writes the descriptor words: base, N extents, N strides, a
 * reserved word holding the sentinel, then N lower bounds. It then poisons the whole mapping and
 * reopens only the described elements. A result starts with every word set to the sentinel and
 * frees its base with std::free only once that word has been replaced.
 */
#include "common/fixture.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define YLA_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define YLA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// Outside AddressSanitizer builds, both macros evaluate and discard their arguments, so poison and
// unpoison do nothing.
#define YLA_POISON(p, n) ((void)(p), (void)(n))
#define YLA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace fixture {

// The lambda runs once per process. Only the exact value "before" selects side::before; unset,
// empty or any other value gives side::after.
side guard_side() {
  static const side s = [] {
    const char* v = std::getenv("YLA_GUARD");
    return v != nullptr && std::strcmp(v, "before") == 0 ? side::before : side::after;
  }();
  return s;
}

guarded::guarded(std::size_t bytes, side s) : bytes_(bytes) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages. For example, with bytes=100 and a 4096-byte page, body=4096 and
  // map_len_=8192: the guard sits at map_+4096 and data_ at map_+3996 when the guard is after, or
  // the guard sits at map_ and data_ at map_+4096 when it is before.
  const std::size_t body = (bytes + page - 1) / page * page;
  map_len_ = body + page;
  void* m = mmap(nullptr, map_len_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) std::abort();
  map_ = static_cast<char*>(m);
  char* guard = s == side::after ? map_ + body : map_;
  if (mprotect(guard, page, PROT_NONE) != 0) std::abort();
  data_ = s == side::after ? map_ + body - bytes : map_ + page;
  // Every byte starts as 0xA5 rather than zero.
  std::memset(data_, 0xA5, bytes);
}

guarded::~guarded() {
  // The shadow is cleared before unmapping, so a later mapping at the same addresses does not
  // inherit poisoned bytes.
  YLA_UNPOISON(map_, map_len_);
  munmap(map_, map_len_);
}

// The whole mapping: the span, the rest of its pages on the side away from the guard, and the
// guard page itself.
void guarded::poison() const {
  YLA_POISON(map_, map_len_);
}

void guarded::unpoison(const char* p, std::size_t n) const {
  YLA_UNPOISON(p, n);
}

darray::darray(std::size_t elem_len, shape s) : elem_len_(elem_len), shape_(std::move(s)) {
  const int n = rank();
  if (shape_.lbound.empty()) shape_.lbound.assign(n, 1);
  // Dense column-major strides. For example, elem_len 8 with extents {23, 9} gives strides {8,
  // 184}.
  if (shape_.stride.empty()) {
    sword_t st = static_cast<sword_t>(elem_len);
    for (int d = 0; d < n; ++d) {
      shape_.stride.push_back(st);
      st *= static_cast<sword_t>(shape_.extent[d]);
    }
  }
  // Byte range touched, relative to the element with all subscripts zero.
  sword_t lo = 0, hi = 0;
  bool empty = false;
  for (int d = 0; d < n; ++d) {
    if (shape_.extent[d] == 0) empty = true;
    // Negative reaches extend lo and positive ones extend hi. For example, extent 4 with stride -8
    // gives lo=-24 and bytes=32, so origin_ lies 24 bytes into the block and element 3 sits at its
    // first byte.
    sword_t reach =
        static_cast<sword_t>(shape_.extent[d] == 0 ? 0 : shape_.extent[d] - 1) * shape_.stride[d];
    (reach < 0 ? lo : hi) += reach;
  }
  const std::size_t bytes = static_cast<std::size_t>(hi - lo) + elem_len;
  const std::size_t off = shape_.offset;
  // An empty array still gets one element's worth of bytes plus the offset. With the guard after,
  // the offset bytes lie between the last element and the guard.
  mem_ = std::make_shared<guarded>((empty ? elem_len : bytes) + off, guard_side());
  origin_ = mem_->data() + (guard_side() == side::before ? off : 0) - lo;
  words_.assign(3 * n + 2, 0);
  words_[0] = reinterpret_cast<word_t>(origin_);
  for (int d = 0; d < n; ++d) {
    words_[1 + d] = shape_.extent[d];
    words_[1 + n + d] = static_cast<word_t>(shape_.stride[d]);
    words_[2 + 2 * n + d] = static_cast<word_t>(shape_.lbound[d]);
  }
  // The reserved word between the strides and the lower bounds.
  words_[1 + 2 * n] = result::kSentinel;
  // Only the described elements stay addressable; an empty array describes none.
  mem_->poison();
  if (!empty) open_elements();
}

// Dimensions of stride 0 repeat the same elements: they are walked once. Leading dimensions
// that lie densely are opened as one run.
void darray::open_elements() {
  std::vector<word_t> ext;
  std::vector<sword_t> str;
  for (int d = 0; d < rank(); ++d) {
    // Extent-1 and stride-0 dimensions are dropped. If every dimension is dropped, one element is
    // opened once.
    if (shape_.extent[d] == 1 || shape_.stride[d] == 0) continue;
    ext.push_back(shape_.extent[d]);
    str.push_back(shape_.stride[d]);
  }
  std::size_t run = elem_len_, first = 0;
  // For example, elem_len 8 with extents {23, 9} and strides {8, 184} merges both dimensions into
  // one run of 1656 bytes, opened in a single pass.
  for (; first < ext.size() && str[first] == static_cast<sword_t>(run); ++first) run *= ext[first];
  std::vector<word_t> at(ext.size(), 0);
  for (;;) {
    char* p = origin_;
    for (std::size_t d = first; d < ext.size(); ++d) p += static_cast<sword_t>(at[d]) * str[d];
    mem_->unpoison(p, run);
    std::size_t d = first;
    // Odometer over the remaining dimensions: the first index that does not wrap stops the carry.
    // The walk ends when every index has wrapped.
    for (; d < ext.size() && ++at[d] == ext[d]; ++d) at[d] = 0;
    if (d == ext.size()) return;
  }
}

std::size_t darray::count() const {
  std::size_t c = 1;
  // The product of the extents: zero if any extent is zero, and one for rank 0.
  for (word_t e : shape_.extent) c *= e;
  return c;
}

char* darray::at(std::initializer_list<word_t> index) {
  char* p = origin_;
  int d = 0;
  // Subscripts are zero-based; lower bounds play no part.
  for (word_t i : index) p += static_cast<sword_t>(i) * shape_.stride[d++];
  return p;
}

char* darray::at_position(std::size_t k) {
  char* p = origin_;
  for (int d = 0; d < rank(); ++d) {
    // Column-major decomposition. For example, k=30 in a {23, 9} array gives subscripts (7, 1).
    p += static_cast<sword_t>(k % shape_.extent[d]) * shape_.stride[d];
    k /= shape_.extent[d];
  }
  return p;
}

// The base word starts as the sentinel too.
result::result(int rank) : rank_(rank), words_(3 * rank + 2, kSentinel) {}

result::~result() {
  if (words_[0] != kSentinel) std::free(base());
}

// Checks words 1+2M through 1+3M: the reserved word and the M lower bounds.
bool result::untouched_tail() const {
  for (int w = 1 + 2 * rank_; w < 2 + 3 * rank_; ++w)
    if (words_[w] != kSentinel) return false;
  return true;
}

}  // namespace fixture
