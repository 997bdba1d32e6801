// The instruction-set level of the product loops (array2/products_isa.hpp).
#include "array2/products_isa.hpp"

#include <atomic>

namespace yla::products {

namespace {
std::atomic<int> level{isa_unknown};
}

isa_level product_isa() {
  int l = level.load(std::memory_order_relaxed);
  if (l == isa_unknown) {
    l = probe_isa();
    level.store(l, std::memory_order_relaxed);
  }
  return static_cast<isa_level>(l);
}

}  // namespace yla::products

// For tests: run the loops at `level` or below it, as the processor allows.
YLA_INTERNAL void yla_products_force_isa(int level) {
  using namespace yla::products;
  const int best = probe_isa();
  yla::products::level.store(level < best ? level : best, std::memory_order_relaxed);
}
