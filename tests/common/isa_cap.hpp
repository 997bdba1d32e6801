// The instruction-set level of a library under test: the levels the processor has, and a
// scoped cap that runs a library's kernels at a lower level and restores the level on leaving,
// however the test leaves (a failed assertion included).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "common/hidden.hpp"

namespace isa {

// The levels of the library's dispatcher.
enum level : int { scalar = 0, sse2 = 1, avx2 = 2, avx512 = 3 };

inline const char* name(int l) {
  static const char* const names[] = {"scalar", "SSE2", "AVX2", "AVX-512"};
  return l >= 0 && l <= 3 ? names[l] : "?";
}

class cap {
 public:
  cap(const char* lib, int l) : set_(hidden::function<int (*)(int)>(lib, "yla_isa_cap")) {
    EXPECT_NE(set_, nullptr) << "yla_isa_cap in " << lib;
    if (set_) saved_ = set_(l);
  }
  ~cap() {
    if (set_) set_(saved_);
  }
  cap(const cap&) = delete;
  cap& operator=(const cap&) = delete;

 private:
  int (*set_)(int);
  int saved_ = -1;
};

// The levels the processor has, from scalar up to at most `best`.
inline std::vector<int> levels(const char* lib, int best = avx512) {
  auto level = hidden::function<int (*)()>(lib, "yla_isa_level");
  EXPECT_NE(level, nullptr) << "yla_isa_level in " << lib;
  int top = sse2;
  if (level) {
    cap none(lib, -1);
    top = level();
  }
  std::vector<int> out;
  for (int l = scalar; l <= top && l <= best; ++l) out.push_back(l);
  return out;
}

}  // namespace isa
