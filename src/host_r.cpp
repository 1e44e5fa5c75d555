// The kernels' host services, provided by R.
#include <cstdarg>
#include <cstdlib>
#include <stdexcept>

#include <R.h>
#include <R_ext/Print.h>

#include "dorvix_host.h"
#include "glue_host.h"

namespace dorvix {
namespace glue {

namespace {
// Set while a glue function runs the core: a stop then unwinds as a C++
// exception through the C++ frames between here and the glue, which turns
// it into an R error.  The registered kernel entries own no C++ resources,
// so there the stop is R's own long jump.
int stop_throws = 0;
}  // namespace

StopThrows::StopThrows() { ++stop_throws; }
StopThrows::~StopThrows() { --stop_throws; }

}  // namespace glue
}  // namespace dorvix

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

void dorvix_stop(const char *message) {
    if (dorvix::glue::stop_throws > 0) throw std::runtime_error(message);
    Rf_error("%s", message);
}

void *dorvix_malloc(size_t bytes) { return std::malloc(bytes); }

void dorvix_free(void *block) { std::free(block); }

}
