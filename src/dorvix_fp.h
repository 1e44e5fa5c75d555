/*
 * Every product and every sum in this library is rounded on its own: a fused
 * multiply-add would change results in the last bit from one machine (or
 * compiler) to the next.  Include after any system or Rcpp header, before the
 * arithmetic.
 *
 * Contraction can only happen where the target has fused instructions, so
 * the switch is set there alone: GCC does not inline across functions whose
 * optimisation settings differ, and the setting would otherwise cost every
 * call into the standard library an inlining.  Clang's pragma has no such
 * cost.  Other compilers do not fuse unless asked to.
 */
#ifndef DORVIX_FP_H
#define DORVIX_FP_H

#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__) && (defined(__FMA__) || defined(__FP_FAST_FMA) || defined(__aarch64__) || \
                            defined(__powerpc__) || defined(__s390__) || defined(__riscv))
#pragma GCC optimize("fp-contract=off")
#endif

#endif
