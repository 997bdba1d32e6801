// What the libraries import from the Fortran run-time support library and the microtasking
// run-time. The libraries record no needed library: these are bound from the program at load.
#pragma once

#include "common/yla.hpp"

extern "C" {

// Fortran run-time support.
void __f90_cleanup(void);
const char* __f90_mfmt(int format);  // a printf format taking one int and one string
const char* __f90_rmsg(int number);  // catalogue text of message `number`
// Allocates `nbytes` into *ptr; returns only with a block (ends the program otherwise).
void __f90_allocate2(void** ptr, yla::word_t nbytes, int flags, const void* where);
void __f90_deallocate(void** ptr, yla::word_t nbytes, int flags, const void* where);

// Microtasking: a parallel loop over lower..upper (inclusive) by step. The run-time calls
// body(shared, lo, hi) for sub-ranges of its choosing, covering every index exactly once,
// and returns when all have run.
struct yla_mt_loop {
  yla::sword_t opaque[4];  // the run-time's own words
  yla::sword_t lower;
  yla::sword_t upper;
  yla::sword_t step;
};
typedef void (*yla_mt_body)(void* shared, yla::sword_t lo, yla::sword_t hi);
void __mt_MasterFunction_(const yla_mt_loop* loop, yla_mt_body body, void* shared, int a, int b,
                          int c);

}  // extern "C"
