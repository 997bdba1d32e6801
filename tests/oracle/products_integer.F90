! DOT_PRODUCT and MATMUL as gfortran computes them, for the integer kind pairs: one routine
! oracle_products_<a><b> per pair (body in products.inc), its result in the kind that MATMUL
! gives the pair.

#define ORACLE_NAME oracle_products_i1i1
#define TA integer(1)
#define TB integer(1)
#define TR integer(1)
#include "products.inc"

#define ORACLE_NAME oracle_products_i1i2
#define TA integer(1)
#define TB integer(2)
#define TR integer(2)
#include "products.inc"

#define ORACLE_NAME oracle_products_i1i4
#define TA integer(1)
#define TB integer(4)
#define TR integer(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_i1i8
#define TA integer(1)
#define TB integer(8)
#define TR integer(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_i2i1
#define TA integer(2)
#define TB integer(1)
#define TR integer(2)
#include "products.inc"

#define ORACLE_NAME oracle_products_i2i2
#define TA integer(2)
#define TB integer(2)
#define TR integer(2)
#include "products.inc"

#define ORACLE_NAME oracle_products_i2i4
#define TA integer(2)
#define TB integer(4)
#define TR integer(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_i2i8
#define TA integer(2)
#define TB integer(8)
#define TR integer(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_i4i1
#define TA integer(4)
#define TB integer(1)
#define TR integer(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_i4i2
#define TA integer(4)
#define TB integer(2)
#define TR integer(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_i4i4
#define TA integer(4)
#define TB integer(4)
#define TR integer(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_i4i8
#define TA integer(4)
#define TB integer(8)
#define TR integer(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_i8i1
#define TA integer(8)
#define TB integer(1)
#define TR integer(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_i8i2
#define TA integer(8)
#define TB integer(2)
#define TR integer(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_i8i4
#define TA integer(8)
#define TB integer(4)
#define TR integer(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_i8i8
#define TA integer(8)
#define TB integer(8)
#define TR integer(8)
#include "products.inc"
