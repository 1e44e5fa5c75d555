// Shared pieces of the glue: R vectors in, core types out.
#ifndef DORVIX_GLUE_COMMON_H
#define DORVIX_GLUE_COMMON_H

#include <Rcpp.h>

#include <cmath>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "core_boundary.h"
#include "core_choices.h"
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

// ---- one voice -------------------------------------------------------------
// Every error of the glue and the core reaches R one way: as a refusal worded
// in glue_problem.cpp, raised as an R error of class "dorvix_error" (the R
// functions give it the user's call: with_native_call()).  The core's own
// refusals are Problems; what the glue refuses before the core sees it (an
// argument of the wrong type, length or range, an unknown name) is one of
// these.  The R functions check types and shapes first, so a user meets most
// of them only by calling a registered routine directly.
enum class Refusal : int {
    not_number,       // {arg}: one finite number
    not_whole,        // {arg}: one whole number from value 0 to value 1
    not_flag,         // TRUE or FALSE
    not_word,         // one string
    not_words,        // strings, at least one
    not_numbers,      // finite numbers, at least value 0 of them
    not_list,         // a list of named fields
    not_positive,     // positive numbers
    unknown_choice,   // a name of a table: `choices` lists them
    wrong_engine,     // a threshold method of the other engine
    columns,          // value 0 columns do not divide value 1 values
    sigma_length,     // value 1 numbers where one or value 0 are wanted
    missing_values,   // value 0 NA of a signal
    too_few_observed, // value 0 observed of value 1 values, value 2 needed
    infinite_values,  // value 0 infinite values of a signal
    missing_pixels,   // value 0 NA of an image
    not_counts,
    matrix_shape,       // a value 0 x value 1 matrix of `given` ("numeric", "complex")
    not_level_list,     // value 0 levels
    level_length,       // level value 0 must hold value 1 numbers
    smooth_length,      // value 0 numbers
    not_band_list,      // level value 0 of an image's details: its three bands
    band_length,        // `given` the band, of level value 0, must hold value 1 numbers
    image_axis,         // `arg` the axis of an image, `given` the core's problem there
    image_shape,        // value 0 x value 1 x value 2 pixels, not value 3 values
    odd_length,         // value 0 values
    tap_counts,         // two filters' taps differ
    complex_tables,
    no_finest_level,
    table_shape,        // value 0 rows (levels) need 2^value 2 = value 3 columns, not value 1
    shape_mismatch,     // value 0 x value 1, not the shape of `given` (value 2 x value 3)
    pair_listing,       // value 0 samples need value 1 elements, more than value 2
    out_of_memory,
    boundary_stop,      // `given`: the rule's diagnostics
};

struct Refused {
    Refusal what;
    std::string arg;      // the argument as the caller named it ("`wd$detail`")
    std::string given;    // what was passed, as describe() shows it
    std::string choices;  // unknown_choice: the names that would serve
    double value[4] = {0, 0, 0, 0};
};

// The refusal's words, and its raising as an R error (it never returns).
std::string refusal_message(const Refused &r);
[[noreturn]] void refuse(const Refused &r);

// A problem of the core in the caller's words (glue_problem.cpp); stop_on
// raises it as an R error, and does nothing when there is no problem.
std::string problem_message(const Problem &problem, const InputNames &names = InputNames());
void stop_on(const Problem &problem, const InputNames &names = InputNames());

// What an R value is, as a message shows it: a short value itself ("NA",
// "-1", "\"x\""), anything else by its type and length.
std::string describe(SEXP x);
std::string describe(double x);
std::string describe(int x);

// Refuses `x` if it holds missing or infinite values, with their count and
// what to do (`image`: the words for an image).  Vectors of other types
// pass; a compact sequence (1:n) is read without being expanded.
void check_finite_values(SEXP x, const std::string &arg, bool image = false, bool gaps = false);

// ---- options as one value ------------------------------------------------------
// A glue routine takes its data and one options value: a named R list (the R
// function builds it once per call, e.g. denoise_options()), each field read
// here by name into the core's options struct, checked as it is read for its
// type, length and range; the core then validates the struct as a whole
// (check_denoise()).  A field missing or wrong is refused naming it
// (`options$levels`).  A new option is a field of the R list and one read.
class Options {
public:
    explicit Options(SEXP list, std::string name = "options");

    double number(const char *field) const;  // one finite number
    int whole(const char *field, int lo, int hi) const;  // one whole number in [lo, hi]
    bool flag(const char *field) const;
    std::string word(const char *field) const;
    std::vector<std::string> words(const char *field) const;
    // Finite numbers, at least `least` of them.
    std::vector<double> numbers(const char *field, std::size_t least = 1) const;
    // The fields of a list of lists, each read as options of its own.
    std::vector<Options> each(const char *field) const;
    // The row of `table` a field names.
    template <class Table>
    auto row(const char *field, const Table &table) const -> decltype(*std::begin(table)) {
        const std::string name = word(field);
        if (const auto *found = find_row(table, name)) return *found;
        refuse_choice(field, name, names_of(table));
    }
    const std::string &name() const { return name_; }
    std::string arg(const char *field) const;    // "`options$field`"
    std::string given(const char *field) const;  // describe() of the field

private:
    SEXP field(const char *name) const;
    [[noreturn]] void refuse_choice(const char *field, const std::string &given,
                                    const std::vector<std::string> &names) const;
    SEXP list_;
    std::string name_;
};

// "\"a\", \"b\" or \"c\"".
std::string quoted(const std::vector<std::string> &names, const char *last = "or");

// A name of the table of ends the transforms take (`standard`: the standard
// transform's synonyms too).
Boundary boundary_arg(const std::string &name, bool standard = false);
Transform transform_arg(const std::string &name);

// The filter pair of the R arguments, their taps checked (at least one,
// finite): a real low-pass (highpass NULL), or two complex filters of as
// many taps.
Filter<double> real_filter_arg(SEXP lowpass, const std::string &arg = "`filter`");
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
// goes on.  Running out of memory, and a stop of the boundary rule (an
// impossible state, such as an index the rule cannot map), are refused as
// any problem is, the rule's diagnostics in the message.
template <class Compute>
void run_core(Compute compute) {
    try {
        InterruptScope scope(interrupt_requested);
        compute();
    } catch (const Interrupted &) {
        throw Rcpp::internal::InterruptedException();
    } catch (const BoundaryStop &stop) {
        refuse({Refusal::boundary_stop, "", stop.diagnostics()});
    } catch (const std::bad_alloc &) {
        refuse({Refusal::out_of_memory});
    }
}

}  // namespace glue
}  // namespace dorvix

#endif
