// DOT_PRODUCT of two same-kind REAL or COMPLEX vectors through the dot kernels.
#include "kernels/backed/kernel_backed.hpp"
#include "kernels/backed/kernel_backed_members.hpp"

// Each name expands to one like __f_dotprod_s1_r4r4. The REAL members return the sum, which is 0
// when VECTOR_B has no elements.
YLA_EXPORT float YLA_KB_DOTPROD(r4)(const yla::word_t* a, const yla::word_t* b) {
  return yla::backed::dotprod_real<float>(a, b);
}
YLA_EXPORT double YLA_KB_DOTPROD(r8)(const yla::word_t* a, const yla::word_t* b) {
  return yla::backed::dotprod_real<double>(a, b);
}
// The COMPLEX members store the sum of conj(VECTOR_A(i)) VECTOR_B(i) at *result rather than
// returning it, and store zero for an empty VECTOR_B.
YLA_EXPORT void YLA_KB_DOTPROD(c8)(yla::c8* result, const yla::word_t* a, const yla::word_t* b) {
  yla::backed::dotprod_complex<yla::c8>(result, a, b);
}
YLA_EXPORT void YLA_KB_DOTPROD(c16)(yla::c16* result, const yla::word_t* a, const yla::word_t* b) {
  yla::backed::dotprod_complex<yla::c16>(result, a, b);
}
