// The size limits of the library, in one place.  The R functions read them
// through limits() in the glue, so no other file restates a number.
#ifndef DORVIX_CORE_LIMITS_H
#define DORVIX_CORE_LIMITS_H

namespace dorvix {
namespace limits {

// Longest signal: every index the TI tables compute (a level's 2n pair
// slots) must stay a valid int.
constexpr long long max_signal_length = 1073741823;  // 2^30 - 1

// Deepest average basis: its 2^(T+1) outputs must be countable in an int.
constexpr int max_top_level = 29;

// A reconstruction from TI tables walks 2^J columns with int indices.
constexpr int max_ti_levels = 30;

// Elements of one coefficient array addressed with int indices (the
// pyramid layouts of the registered decompositions, the pair listing).
constexpr long long max_int_elements = 2147483647;  // INT_MAX

// Longest signal of the denoising engine: its tables and transforms of the
// (possibly mirrored) signal stay inside the int range.
constexpr long long max_denoise_length = 536870912;  // 2^29

// Most threads one call shares its work over.
constexpr int max_threads = 1024;

}  // namespace limits
}  // namespace dorvix

#endif
