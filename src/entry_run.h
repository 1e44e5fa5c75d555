// How the registered entry points run the core inside R.  The core reports
// an index its boundary rule cannot map by throwing BoundaryStop; from these
// entries that has always reached R as the rule's diagnostics on the error
// stream, then an R error with its message.  The R error is a long jump, so
// it is raised only once the exception is gone, from a frame that owns
// nothing.
#ifndef DORVIX_ENTRY_RUN_H
#define DORVIX_ENTRY_RUN_H

#include <R.h>
#include <Rinternals.h>

#include <cstdio>
#include <exception>

#include "core_boundary.h"

namespace dorvix {
namespace entry {

// Console output of the entries' progress lines (core_progress.h).
inline void print_console(const char *text) { Rprintf("%s", text); }

template <class Compute>
void run_core(Compute compute) {
    static char failure[256];
    bool failed = false;
    try {
        compute();
    } catch (const BoundaryStop &stop) {
        REprintf("%s", stop.diagnostics().c_str());
        std::snprintf(failure, sizeof failure, "%s", stop.what());
        failed = true;
    } catch (const std::exception &other) {
        std::snprintf(failure, sizeof failure, "%s", other.what());
        failed = true;
    }
    if (failed) Rf_error("%s", failure);
}

}  // namespace entry
}  // namespace dorvix

#endif
