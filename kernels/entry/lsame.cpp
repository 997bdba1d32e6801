// Two characters compared as letters without regard to case, every other byte exactly.
#include <cstdint>

#include "common/yla.hpp"

YLA_INTERNAL std::int32_t __f___qv_lsame_(const char* ca, const char* cb) {
  const unsigned a = static_cast<unsigned char>(*ca);
  const unsigned b = static_cast<unsigned char>(*cb);
  if ((a | 0x20u) >= 0x61u && (a | 0x20u) <= 0x7Au) return (a | 0x20u) == (b | 0x20u);
  return a == b;
}
