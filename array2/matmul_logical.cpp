// MATMUL of the kind pairs of two logicals, in every form.
#include "array2/matmul.hpp"

YLA_PAIRS_LOGICAL(YLA_MATMUL_FORMS)
