// Our stand-in for the Fortran run-time support library (message catalogue, clean-up, heap)
// and for the microtasking run-time's parallel loop.
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/platform.hpp"

extern "C" {

void __f90_cleanup(void) {
  std::fflush(nullptr);
}

const char* __f90_mfmt(int format) {
  return format == 5 ? " yla: error %d: %s\n" : " yla: message %d: %s\n";
}

const char* __f90_rmsg(int number) {
  switch (number) {
    case 1191:
      return "array argument is not associated or not allocated";
    case 1192:
      return "DIM argument is out of range";
    case 1193:
      return "source array is too small for the result";
    case 1194:
      return "array has zero size";
    case 1195:
      return "SHAPE argument has a negative element";
    case 1196:
      return "KIND argument is not valid";
    case 1197:
      return "array arguments are not conformable";
    default:
      return "unknown run-time error";
  }
}

void __f90_allocate2(void** ptr, yla::word_t nbytes, int, const void*) {
  void* p = std::malloc(nbytes == 0 ? 1 : nbytes);
  if (p == nullptr) {
    std::fprintf(stderr, __f90_mfmt(5), 12, "cannot allocate memory");
    std::abort();
  }
  *ptr = p;
}

void __f90_deallocate(void** ptr, yla::word_t, int, const void*) {
  std::free(*ptr);
  *ptr = nullptr;
}

// Splits lower..upper into one contiguous chunk per thread (whole steps each) and runs the
// body on all of them, the calling thread taking the first.
void __mt_MasterFunction_(const yla_mt_loop* loop, yla_mt_body body, void* shared, int, int, int) {
  const yla::sword_t step = loop->step > 0 ? loop->step : 1;
  const yla::sword_t lower = loop->lower, upper = loop->upper;
  if (upper < lower) return;
  const yla::sword_t trips = (upper - lower) / step + 1;
  unsigned hw = std::thread::hardware_concurrency();
  yla::sword_t nthreads = hw < 2 ? 2 : (hw > 4 ? 4 : hw);
  if (nthreads > trips) nthreads = trips;
  const yla::sword_t per = (trips + nthreads - 1) / nthreads;
  std::vector<std::thread> team;
  for (yla::sword_t t = 1; t < nthreads; ++t) {
    yla::sword_t first = t * per;
    if (first >= trips) break;
    yla::sword_t last = first + per - 1 < trips - 1 ? first + per - 1 : trips - 1;
    team.emplace_back(body, shared, lower + first * step, lower + last * step);
  }
  body(shared, lower, lower + ((per < trips ? per : trips) - 1) * step);
  for (auto& t : team) t.join();
}

}  // extern "C"
