// The kernel layer computes every problem on the calling thread.
#include <cstdint>

#include "common/yla.hpp"

YLA_INTERNAL std::int32_t __f___qv_using_threads_() {
  return 1;
}
