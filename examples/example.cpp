// Calls the libraries the way compiled Fortran code does: descriptors built by hand, entry
// points called by their exported names, result descriptors read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using word_t = std::uintptr_t;
using sword_t = std::intptr_t;

extern "C" {
std::int32_t __f_allocated_s2(const word_t* a);
void __f_lbound_a2(word_t* result, const word_t* a);
void __f_ubound_a2(word_t* result, const word_t* a);
std::int32_t __f_size_s2(const word_t* a);
std::int64_t __f_sizei8_d_s2_i8(const word_t* a, std::int32_t dim);
}

int main() {
  // REAL(8) :: a(-1:2, 0:2), column-major, 4 by 3.
  double data[12];
  for (int i = 0; i < 12; ++i) data[i] = i;
  word_t a[8] = {reinterpret_cast<word_t>(data),   4, 3, 8, 32, 0,
                 static_cast<word_t>(sword_t{-1}), 0};
  std::printf("REAL(8) :: a(-1:2, 0:2)\n");
  std::printf("  ALLOCATED(a)  = %s\n", __f_allocated_s2(a) ? "T" : "F");
  std::printf("  SIZE(a)       = %d\n", __f_size_s2(a));
  std::printf("  SIZE(a, 2, 8) = %lld\n", static_cast<long long>(__f_sizei8_d_s2_i8(a, 2)));

  word_t lb[5] = {}, ub[5] = {};
  __f_lbound_a2(lb, a);
  __f_ubound_a2(ub, a);
  const auto* l = reinterpret_cast<const std::int32_t*>(lb[0]);
  const auto* u = reinterpret_cast<const std::int32_t*>(ub[0]);
  std::printf("  LBOUND(a)     = [%d, %d]  (result: extent %zu, stride %zu)\n", l[0], l[1],
              static_cast<std::size_t>(lb[1]), static_cast<std::size_t>(lb[2]));
  std::printf("  UBOUND(a)     = [%d, %d]\n", u[0], u[1]);
  std::free(reinterpret_cast<void*>(lb[0]));
  std::free(reinterpret_cast<void*>(ub[0]));
  return 0;
}
