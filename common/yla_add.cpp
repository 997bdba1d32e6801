// Fatal error reporters: the Fortran run-time cleans up, one numbered message goes to standard
// error in the run-time's message format 5, and the process aborts.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/fatal.hpp"
#include "common/platform.hpp"

namespace {

constexpr int kMessageFormat = 5;
constexpr int kOutOfMemory = 12;  // the system's error number for a lack of memory

[[noreturn]] void report(int number) {
  __f90_cleanup();
  const char* format = __f90_mfmt(kMessageFormat);
  const char* text = number == kOutOfMemory ? std::strerror(kOutOfMemory) : __f90_rmsg(number);
  std::fprintf(stderr, format, number, text);
  std::abort();
}

}  // namespace

#define YLA_DEFINE_REPORTER(name, number) \
  void name(yla::word_t) {                \
    report(number);                       \
  }

YLA_DEFINE_REPORTER(__f_unassociated_array, 1191)
YLA_DEFINE_REPORTER(__f_illegal_dimension, 1192)
YLA_DEFINE_REPORTER(__f_small_source_size, 1193)
YLA_DEFINE_REPORTER(__f_zero_array_size, 1194)
YLA_DEFINE_REPORTER(__f_negative_elements_in_shape, 1195)
YLA_DEFINE_REPORTER(__f_illegal_kind, 1196)
YLA_DEFINE_REPORTER(__f_nonconformable_array, 1197)
YLA_DEFINE_REPORTER(__f_out_of_space, kOutOfMemory)
