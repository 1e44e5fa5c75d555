/*
 * The few host services the wavelet kernels use.  In the package they are
 * R's console streams, a stop and malloc/free (host_r.cpp); the
 * native test program links a stand-in that records output, throws on stop
 * and can make the k-th allocation fail.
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
