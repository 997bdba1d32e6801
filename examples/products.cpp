// DOT_PRODUCT and MATMUL as compiled Fortran code calls them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
using word_t = std::uintptr_t;
using sword_t = std::intptr_t;
}  // namespace

extern "C" {
std::int32_t __f_dotprod_s1_i4i2(const word_t* a, const word_t* b);
void __f_dotprod_s1_c8r4(void* result, const word_t* a, const word_t* b);
void __f_matmul_a21_r8i4(word_t* result, const word_t* a, const word_t* b);
void __f_matmul_a12_i4r8(word_t* result, const word_t* a, const word_t* b);
void __f_matmul_a22_i4i4(word_t* result, const word_t* a, const word_t* b);
}

void example_products() {
  // INTEGER(4) :: v(3) = [1, 2, 3];  INTEGER(2) :: w(3) = [4, 5, 6]
  std::int32_t v[3] = {1, 2, 3};
  std::int16_t w[3] = {4, 5, 6};
  const word_t dv[5] = {reinterpret_cast<word_t>(v), 3, 4, 0, 1};
  const word_t dw[5] = {reinterpret_cast<word_t>(w), 3, 2, 0, 1};
  // 1*4 + 2*5 + 3*6 = 32, returned directly as a 32-bit value.
  std::printf("DOT_PRODUCT([1, 2, 3], [4_2, 5_2, 6_2]) = %d\n", __f_dotprod_s1_i4i2(dv, dw));

  // COMPLEX(4) :: z(2) = [(1, 2), (3, -1)];  REAL(4) :: x(2) = [0.5, 2]
  float z[4] = {1, 2, 3, -1}, x[2] = {0.5f, 2};
  const word_t dz[5] = {reinterpret_cast<word_t>(z), 2, 8, 0, 1};
  const word_t dx[5] = {reinterpret_cast<word_t>(x), 2, 4, 0, 1};
  float c[2];
  // The complex result is not returned; it is stored through the pointer as two floats, the real
  // part then the imaginary part.
  __f_dotprod_s1_c8r4(c, dz, dx);
  std::printf("DOT_PRODUCT([(1, 2), (3, -1)], [0.5, 2.0]) = (%g, %g)\n", c[0], c[1]);

  // REAL(8) :: a(2, 3) = RESHAPE([1, 2, 3, 4, 5, 6], [2, 3]);  MATMUL(a, v)
  double a[6] = {1, 2, 3, 4, 5, 6};
  // Rank-2 descriptor of the 2 by 3 REAL(8) array: strides 8 and 16 bytes, reserved word 0, lower
  // bounds 1 and 1.
  const word_t da[8] = {reinterpret_cast<word_t>(a), 2, 3, 8, 16, 0, 1, 1};
  word_t r[5] = {0, 0, 0, 0, 1};
  // A REAL(8) matrix times an INTEGER(4) vector: [1*1 + 3*2 + 5*3, 2*1 + 4*2 + 6*3] = [22, 28],
  // extent 2, stride 8.
  __f_matmul_a21_r8i4(r, da, dv);
  const auto* ar = reinterpret_cast<const double*>(r[0]);
  std::printf("MATMUL(a, [1, 2, 3]) = [%g, %g]  (extent %zu, stride %zu)\n", ar[0], ar[1],
              static_cast<std::size_t>(r[1]), static_cast<std::size_t>(r[2]));
  std::free(reinterpret_cast<void*>(r[0]));

  // MATMUL(v(1:2), a(:, 1:3)) with v read backwards: [2, 1]
  const word_t back[5] = {reinterpret_cast<word_t>(v + 1), 2, static_cast<word_t>(sword_t{-4}), 0,
                          1};
  // back starts at v(2) with stride -4, so it reads [2, 1]. Times a this gives [2*1 + 1*2, 2*3 +
  // 1*4, 2*5 + 1*6] = [4, 10, 16].
  __f_matmul_a12_i4r8(r, back, da);
  const auto* vr = reinterpret_cast<const double*>(r[0]);
  std::printf("MATMUL([2, 1], a) = [%g, %g, %g]\n", vr[0], vr[1], vr[2]);
  std::free(reinterpret_cast<void*>(r[0]));

  // INTEGER(4) :: p(2, 3) = RESHAPE([1, 2, 3, 4, 5, 6], [2, 3]), q(3, 2) = RESHAPE([1, 0, -1, 2,
  // 1, 0], [3, 2]);  MATMUL(p, q)
  std::int32_t p[6] = {1, 2, 3, 4, 5, 6}, q[6] = {1, 0, -1, 2, 1, 0};
  const word_t dp[8] = {reinterpret_cast<word_t>(p), 2, 3, 4, 8, 0, 1, 1};
  const word_t dq[8] = {reinterpret_cast<word_t>(q), 3, 2, 4, 12, 0, 1, 1};
  // The result's lower bounds are preset to 1 and 1; the call fills only base, extents and
  // strides.
  word_t pq[8] = {0, 0, 0, 0, 0, 0, 1, 1};
  // Column 1 of the result is 1*[1, 2] + 0*[3, 4] - 1*[5, 6] = [-4, -4], and column 2 is 2*[1, 2]
  // + 1*[3, 4] = [5, 8]. Printed by rows: [-4, 5; -4, 8], with dense strides 4 and 8.
  __f_matmul_a22_i4i4(pq, dp, dq);
  const auto* e = reinterpret_cast<const std::int32_t*>(pq[0]);
  std::printf("MATMUL(p, q) = [%d, %d; %d, %d]  (extents %zu by %zu, strides %zu and %zu)\n", e[0],
              e[2], e[1], e[3], static_cast<std::size_t>(pq[1]), static_cast<std::size_t>(pq[2]),
              static_cast<std::size_t>(pq[3]), static_cast<std::size_t>(pq[4]));
  std::free(reinterpret_cast<void*>(pq[0]));
}
