// Shared pieces of the glue: R vectors in, core types out.
#ifndef DORVIX_GLUE_COMMON_H
#define DORVIX_GLUE_COMMON_H

#include <Rcpp.h>

#include <stdexcept>
#include <string>

#include "core_boundary.h"
#include "core_parallel.h"
#include "core_problem.h"
#include "core_types.h"

namespace dorvix {
namespace glue {

// R lays a complex number out as the core does.
static_assert(sizeof(Rcomplex) == sizeof(Complex), "Rcomplex is two doubles");

inline Complex *complex_data(SEXP x) { return reinterpret_cast<Complex *>(COMPLEX(x)); }

// Scalar data of an R vector of the scalar's type.
template <class S>
S *data_of(SEXP x);
template <>
inline double *data_of<double>(SEXP x) { return REAL(x); }
template <>
inline Complex *data_of<Complex>(SEXP x) { return complex_data(x); }

template <class S>
struct RType;
template <>
struct RType<double> {
    static const int value = REALSXP;
};
template <>
struct RType<Complex> {
    static const int value = CPLXSXP;
};

// The caller's names of the core's inputs, as its messages show them.
struct InputNames {
    std::string signal = "`x`";
    std::string filter = "`filter`";
    std::string levels = "`levels`";
};

// A problem of the core in the caller's words (glue_problem.cpp); stop_on
// raises it as an R error, and does nothing when there is no problem.
std::string problem_message(const Problem &problem, const InputNames &names = InputNames());
void stop_on(const Problem &problem, const InputNames &names = InputNames());

// A name of the table of ends the transforms take (`standard`: the standard
// transform's synonyms too).
Boundary boundary_arg(const std::string &name, bool standard = false);
Transform transform_arg(const std::string &name);

// The filter pair of the R arguments: a real low-pass (highpass NULL), or two
// complex filters.
Filter<double> real_filter_arg(SEXP lowpass);
Filter<Complex> complex_filter_arg(SEXP lowpass, SEXP highpass);

// `count` level names from prefix<first> up: "d1", "d2", ... or "s0", "s1", ...
Rcpp::CharacterVector level_names(const char *prefix, int first, int count);

// Whether the user asked R to stop (Ctrl-C).  R answers by a long jump,
// which R_ToplevelExec catches here, where no C++ frame is skipped; the
// request is then R's no more, and the caller raises it again once it has
// unwound (run_core).
inline void ask_r(void *) { R_CheckUserInterrupt(); }
inline bool interrupt_requested() { return !R_ToplevelExec(ask_r, nullptr); }

// Run the core, which stops at its next interruption point once the user
// asks R to stop: the Rcpp wrapper raises R's interrupt once every C++ frame
// between it and the core is unwound, so memory is released and the session
// goes on.  A stop of the boundary rule (an impossible state, such as an
// index the rule cannot map) writes the rule's diagnostics on R's error
// stream and leaves as a C++ exception with the stop's message, which the
// wrapper turns into an R error.
template <class Compute>
void run_core(Compute compute) {
    try {
        InterruptScope scope(interrupt_requested);
        compute();
    } catch (const Interrupted &) {
        throw Rcpp::internal::InterruptedException();
    } catch (const BoundaryStop &stop) {
        REprintf("%s", stop.diagnostics().c_str());
        throw std::runtime_error(stop.what());
    }
}

}  // namespace glue
}  // namespace dorvix

#endif
