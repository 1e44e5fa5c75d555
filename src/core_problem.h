// Why the core cannot take its inputs, said in the core's own terms: what is
// wrong, and the numbers that show it.  The core never words a problem for a
// caller; the glue does (glue_problem.cpp), with the caller's names for the
// inputs.  Impossible states inside a computation are not problems: they
// stop it (core_boundary.h), as running out of memory does (std::bad_alloc).
#ifndef DORVIX_CORE_PROBLEM_H
#define DORVIX_CORE_PROBLEM_H

namespace dorvix {

// The inputs a problem can concern.
enum class Input : int { signal, filter, levels, options };

// One code per way an input can be refused; the values each carries are
// listed beside it (the signal's length n, the filter's taps L, the levels J).
enum class Fault : int {
    none = 0,
    no_values,               // the signal is empty
    too_many_values,         // n, the longest signal taken
    no_taps,                 // the filter is empty
    negative_levels,         // J
    deeper_than_halvings,    // J, n, the depth (a standard transform halves n J times)
    deeper_than_length,      // J, n, the depth (stationary: 2^J <= n)
    too_many_coefficients,   // n, J, the coefficients, the most one array holds
    reach_beyond_int,        // L, J, n
    deeper_than_halvings_mirrored,  // J, n, the depth (of the 2n values reflected ends give)
    deeper_than_length_mirrored,    // J, n, the depth (stationary: 2^J <= 2n)
    // The denoising engine's own.
    denoise_too_deep,        // J, n, the depth
    denoise_reach_beyond_int,  // J, L
    counts_need_haar,
    counts_no_antireflection,
    // The threshold method's: value 0 is its row in method_table.
    method_not_plain,        // an adaptive method given to the plain engine
    method_no_counts,        // the method does not take family = "poisson"
    method_needs_continuous_rule,
};

// The input a fault concerns (no fault: the signal, as a problem's default).
constexpr Input input_of(Fault f) {
    return f == Fault::none || f == Fault::no_values || f == Fault::too_many_values ||
                   f == Fault::too_many_coefficients
               ? Input::signal
           : f == Fault::no_taps || f == Fault::reach_beyond_int ? Input::filter
           : f >= Fault::counts_need_haar ? Input::options
                                           : Input::levels;
}

struct Problem {
    Fault fault = Fault::none;
    double value[4] = {0, 0, 0, 0};

    Problem() = default;
    explicit Problem(Fault f, double a = 0, double b = 0, double c = 0, double d = 0)
        : fault(f), value{a, b, c, d} {}
    explicit operator bool() const { return fault != Fault::none; }
    Input input() const { return input_of(fault); }
};

}  // namespace dorvix

#endif
