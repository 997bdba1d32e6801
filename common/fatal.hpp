// The fatal error reporters. Each library carries its own hidden copy; none returns.
#pragma once

#include "common/yla.hpp"

// The argument is never read; callers pass DIM or the requested byte count as a hint.
#define YLA_REPORTER(name) YLA_INTERNAL [[noreturn]] void name(yla::word_t = 0)

YLA_REPORTER(__f_unassociated_array);          // 1191
YLA_REPORTER(__f_illegal_dimension);           // 1192
YLA_REPORTER(__f_small_source_size);           // 1193
YLA_REPORTER(__f_zero_array_size);             // 1194
YLA_REPORTER(__f_negative_elements_in_shape);  // 1195
YLA_REPORTER(__f_illegal_kind);                // 1196
YLA_REPORTER(__f_nonconformable_array);        // 1197
YLA_REPORTER(__f_out_of_space);                // 12, with the system's text for it
