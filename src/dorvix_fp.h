/*
 * Every product and every sum in this library is rounded on its own: a fused
 * multiply-add would change results in the last bit from one machine (or
 * compiler) to the next.  Include after any system or Rcpp header, before the
 * arithmetic.  GCC and clang honour these; other compilers do not fuse unless
 * asked to.
 */
#ifndef DORVIX_FP_H
#define DORVIX_FP_H

#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#endif
