// The thread mesh: the most square grid of p row pieces by q column pieces with p*q = np.
#include <array>
#include <cstdint>

#include "common/yla.hpp"

namespace {

using mesh_pair = std::array<std::int32_t, 2>;

// p is the largest divisor of np not above its square root; q = np / p.
constexpr mesh_pair mesh_of(std::int32_t np) {
  std::int32_t p = 1;
  for (std::int32_t i = 1; i * i <= np; ++i)
    if (np % i == 0) p = i;
  return {p, np / p};
}

constexpr std::array<mesh_pair, 256> make_mesh_table() {
  std::array<mesh_pair, 256> t{};
  for (std::int32_t np = 1; np <= 256; ++np) t[np - 1] = mesh_of(np);
  return t;
}

}  // namespace

// Pair np - 1 holds (p, q) for np = 1..256. Read-only, built by the compiler.
YLA_INTERNAL const std::array<mesh_pair, 256> mesh_table __asm__("__f___qv_factor_mesh.mesh_");
const std::array<mesh_pair, 256> mesh_table = make_mesh_table();

// (np, p, q): the table answers np <= 256; above it, a divisor search from the small end that
// keeps a candidate only while it makes the pair more square.
YLA_INTERNAL void __f___qv_factor_mesh_(const std::int32_t* np_, std::int32_t* p, std::int32_t* q) {
  const std::int32_t np = *np_;
  if (np <= 256) {
    *p = mesh_table[np - 1][0];
    *q = mesh_table[np - 1][1];
    return;
  }
  std::int32_t first;
  if (np % 2 == 0) {
    *p = 2;
    *q = np / 2;
    first = 3;
  } else {
    *p = 1;
    *q = np;
    first = 2;
  }
  std::int32_t last = np / 2;
  for (std::int32_t i = first; i <= last; ++i) {
    if (np % i == 0 && np / i > *p + 1) {
      *p = i;
      *q = np / i;
      last = *q;
    }
  }
}
