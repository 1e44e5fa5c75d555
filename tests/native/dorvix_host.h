/*
 * The few host services the kernels' C interface (dorvix_kernels.h) uses:
 * console and error output, a stop, and a heap.  The native tests and the
 * fuzzers link a stand-in (host_stub.cpp) that records output, throws on
 * stop and can make the k-th allocation fail.
 */
#ifndef DORVIX_HOST_H
#define DORVIX_HOST_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define DORVIX_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#define DORVIX_NORETURN __attribute__((noreturn))
#else
#define DORVIX_PRINTF_LIKE(f, a)
#define DORVIX_NORETURN
#endif

/* Console output (R: Rprintf). */
void dorvix_print(const char *format, ...) DORVIX_PRINTF_LIKE(1, 2);
/* Error-stream output (R: REprintf). */
void dorvix_eprint(const char *format, ...) DORVIX_PRINTF_LIKE(1, 2);
/* Abandon the host call with `message` as the error text (R: Rf_error). */
DORVIX_NORETURN void dorvix_stop(const char *message);
/* Heap blocks for kernel temporaries (R: malloc/free). */
void *dorvix_malloc(size_t bytes);
void dorvix_free(void *block);

#ifdef __cplusplus
}
#endif

#endif
