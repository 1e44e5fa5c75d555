// The kernels' host services, provided by R.
#include <cstdarg>
#include <cstdlib>

#include <R.h>
#include <R_ext/Print.h>

#include "dorvix_host.h"

extern "C" {

void dorvix_print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    Rvprintf(format, args);
    va_end(args);
}

void dorvix_eprint(const char *format, ...) {
    va_list args;
    va_start(args, format);
    REvprintf(format, args);
    va_end(args);
}

// The text passes through a fixed "%s" format, so a percent sign in the message is printed as it
// stands. Rf_error jumps out, which keeps the noreturn promise of the declaration.
void dorvix_stop(const char *message) {
    Rf_error("%s", message);
}

void *dorvix_malloc(size_t bytes) { return std::malloc(bytes); }

void dorvix_free(void *block) { std::free(block); }

}
