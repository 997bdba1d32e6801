// Test arrays described by real descriptors: any element length, extents, lower bounds and
// byte strides (negative and non-contiguous included). The data lies against an inaccessible
// guard page: its highest byte ends right before it, or (when the test program runs with
// YLA_GUARD=before) its lowest byte starts right after it, so that a read or write beyond the
// array on that side faults. Under AddressSanitizer every other byte of its pages is poisoned
// too: the gaps between described elements (a stride larger than the element) and the slack on
// the side away from the guard, so that there a read beyond the array fails as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "common/yla.hpp"

namespace fixture {

using yla::sword_t;
using yla::word_t;

// Which side of its memory an operand's guard page lies on.
enum class side { after, before };

// The side this run of the test program guards: YLA_GUARD=before in the environment selects
// before, anything else after. The descriptor fixture and the operand helpers follow it.
side guard_side();

// A span of memory with a guard page after it (the span ends exactly at the guard) or before
// it (the span starts exactly after the guard).
class guarded {
 public:
  explicit guarded(std::size_t bytes, side s = side::after);
  ~guarded();
  guarded(const guarded&) = delete;
  guarded& operator=(const guarded&) = delete;
  char* data() const { return data_; }
  std::size_t size() const { return bytes_; }
  // Under AddressSanitizer: make the whole mapping unaddressable (the span and the slack of its
  // pages before or after it), then open the parts an operand describes (no-ops in other
  // builds). The guard pages fault in every build.
  void poison() const;
  void unpoison(const char* p, std::size_t n) const;

 private:
  char* map_ = nullptr;
  std::size_t map_len_ = 0;
  char* data_ = nullptr;
  std::size_t bytes_ = 0;
};

struct shape {
  std::vector<word_t> extent;
  std::vector<sword_t> lbound = {};  // default: all 1
  std::vector<sword_t> stride = {};  // bytes; default: dense column-major
  // Bytes left between the elements and the guard page (poisoned under AddressSanitizer): 4
  // puts elements of 8 bytes or more on boundaries of 4 bytes only.
  std::size_t offset = 0;
};

// An array of rank extent.size() with a full 3N+2-word descriptor.
class darray {
 public:
  darray(std::size_t elem_len, shape s);
  int rank() const { return static_cast<int>(shape_.extent.size()); }
  std::size_t elem_len() const { return elem_len_; }
  std::size_t count() const;  // number of elements
  // The descriptor to pass to an entry point (any dope_vector<N>*).
  template <class D>
  D* desc() {
    return reinterpret_cast<D*>(words_.data());
  }
  word_t* words() { return words_.data(); }
  void set_base(void* p) { words_[0] = reinterpret_cast<word_t>(p); }
  // Element by zero-based subscripts, and by position in array element order.
  char* at(std::initializer_list<word_t> index);
  char* at_position(std::size_t k);
  template <class T>
  T get(std::size_t k) {
    return yla::load<T>(at_position(k));
  }
  template <class T>
  void set(std::size_t k, T v) {
    yla::store<T>(at_position(k), v);
  }
  // Fill every element in array element order with f(k).
  template <class T, class F>
  void fill(F f) {
    for (std::size_t k = 0; k < count(); ++k) set<T>(k, static_cast<T>(f(k)));
  }

 private:
  void open_elements();  // under AddressSanitizer: make the described elements addressable

  std::size_t elem_len_;
  shape shape_;
  std::vector<word_t> words_;
  std::shared_ptr<guarded> mem_;
  char* origin_ = nullptr;  // the element with all subscripts zero
};

// A result descriptor of rank M whose reserved word and lower bounds hold sentinels, so that a
// test can see they were left alone; frees the result block.
class result {
 public:
  explicit result(int rank);
  ~result();
  result(const result&) = delete;
  result& operator=(const result&) = delete;
  template <class D>
  D* desc() {
    return reinterpret_cast<D*>(words_.data());
  }
  int rank() const { return rank_; }
  char* base() const { return reinterpret_cast<char*>(words_[0]); }
  word_t extent(int d) const { return words_[1 + d]; }
  sword_t stride(int d) const { return static_cast<sword_t>(words_[1 + rank_ + d]); }
  bool untouched_tail() const;  // reserved word and lbounds still hold the sentinels
  template <class T>
  T get(std::size_t k) const {
    return yla::load<T>(base() + k * sizeof(T));
  }

  static constexpr word_t kSentinel = static_cast<word_t>(0x5eed5eed5eed5eedULL);

 private:
  int rank_;
  std::vector<word_t> words_;
};

}  // namespace fixture
