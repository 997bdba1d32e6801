! DOT_PRODUCT and MATMUL as gfortran computes them, for the real kind pairs: one routine
! oracle_products_<a><b> per pair (body in products.inc), its result in the kind that MATMUL
! gives the pair.

#define ORACLE_NAME oracle_products_i1r4
#define TA integer(1)
#define TB real(4)
#define TR real(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_i2r4
#define TA integer(2)
#define TB real(4)
#define TR real(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_i4r4
#define TA integer(4)
#define TB real(4)
#define TR real(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_i8r4
#define TA integer(8)
#define TB real(4)
#define TR real(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_r4i1
#define TA real(4)
#define TB integer(1)
#define TR real(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_r4i2
#define TA real(4)
#define TB integer(2)
#define TR real(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_r4i4
#define TA real(4)
#define TB integer(4)
#define TR real(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_r4i8
#define TA real(4)
#define TB integer(8)
#define TR real(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_i1r8
#define TA integer(1)
#define TB real(8)
#define TR real(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_i2r8
#define TA integer(2)
#define TB real(8)
#define TR real(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_i4r8
#define TA integer(4)
#define TB real(8)
#define TR real(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_i8r8
#define TA integer(8)
#define TB real(8)
#define TR real(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_r8i1
#define TA real(8)
#define TB integer(1)
#define TR real(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_r8i2
#define TA real(8)
#define TB integer(2)
#define TR real(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_r8i4
#define TA real(8)
#define TB integer(4)
#define TR real(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_r8i8
#define TA real(8)
#define TB integer(8)
#define TR real(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_r4r8
#define TA real(4)
#define TB real(8)
#define TR real(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_r8r4
#define TA real(8)
#define TB real(4)
#define TR real(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_i1r16
#define TA integer(1)
#define TB real(16)
#define TR real(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_i2r16
#define TA integer(2)
#define TB real(16)
#define TR real(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_i4r16
#define TA integer(4)
#define TB real(16)
#define TR real(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_i8r16
#define TA integer(8)
#define TB real(16)
#define TR real(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_r4r16
#define TA real(4)
#define TB real(16)
#define TR real(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_r8r16
#define TA real(8)
#define TB real(16)
#define TR real(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_r16r16
#define TA real(16)
#define TB real(16)
#define TR real(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_r16i1
#define TA real(16)
#define TB integer(1)
#define TR real(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_r16i2
#define TA real(16)
#define TB integer(2)
#define TR real(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_r16i4
#define TA real(16)
#define TB integer(4)
#define TR real(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_r16i8
#define TA real(16)
#define TB integer(8)
#define TR real(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_r16r4
#define TA real(16)
#define TB real(4)
#define TR real(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_r16r8
#define TA real(16)
#define TB real(8)
#define TR real(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_r4r4
#define TA real(4)
#define TB real(4)
#define TR real(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_r8r8
#define TA real(8)
#define TB real(8)
#define TR real(8)
#include "products.inc"
