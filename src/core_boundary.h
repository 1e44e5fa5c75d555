// The ends of a signal, one table for every function: how a signal is
// continued past its ends, by the transforms and by the denoiser
// (core_extension.h), and the boundary rule by which the registered kernels
// read past the ends of a level.
//   periodic        .. 2 3 | 0 1 2 3 | 0 1 ..   (any distance)
//   reflection      .. 1 0 | 0 1 2 3 | 3 2 ..   (mirror_index; the kernels'
//                   rule reaches one length beyond each end only)
//   antireflection  the denoiser's only: the mirror image negated, about the
//                   line through the end values
// The R functions' transforms with reflected ends transform the signal
// continued once by its mirror image (2n values) with periodic ends, so
// nothing inside them reaches past an end: the rule serves the registered
// kernels, which reflect every level.
#ifndef DORVIX_CORE_BOUNDARY_H
#define DORVIX_CORE_BOUNDARY_H

#include <stdexcept>
#include <string>

#include "core_choices.h"
#include "core_types.h"

namespace dorvix {

// How the denoiser continues a signal of n values (core_extension.cpp).
enum class Extension : int { periodic = 0, reflection = 1, antireflection = 2 };

// One end the library offers.  `synonyms` are other software's names for
// the same thing (comma-separated), `standard_synonyms` names that mean it
// for the standard (decimated) transform only.  A row that the transforms
// take has a rule for the registered kernels: an index outside [0, length)
// mapped into it, or false where it reaches too far (*out then the position
// it would read); its code is the `Boundary` the kernels carry (the
// registered entry points' integer).  `copies` is how many values are
// transformed per value of the signal: the transforms and the denoiser
// continue it by `extension` to that many.
struct EndDef {
    const char *name;
    const char *synonyms;
    const char *standard_synonyms;
    bool transforms;
    Boundary boundary;
    bool (*rule)(int index, int length, int *out);
    bool denoise;
    Extension extension;
    int copies;
};
// The table's rows (core_boundary.cpp): a new end is its row, and for the
// transforms its rule.
Rows<EndDef> ends();

// Position k (any integer) of n >= 1 values continued by their mirror image,
// the end values repeated, at any distance: a period of 2n,
//     .. 1 0 | 0 1 .. n-1 | n-1 .. 1 0 | 0 1 ..
// The one definition of reflection: the kernels' rule, the continuation of a
// signal and of an image are this mapping.
inline index_t mirror_index(index_t k, index_t n) {
    if (k >= 0 && k < n) return k;
    if (k >= n && k < 2 * n) return 2 * n - 1 - k;
    if (k < 0 && k >= -n) return -1 - k;
    index_t q = k % (2 * n);
    if (q < 0) q += 2 * n;
    return q < n ? q : 2 * n - 1 - q;
}

// The row of a name or synonym (standard synonyms when `standard`), or null.
const EndDef *find_end(const std::string &name, bool standard);
// The transforms' row of a code, or null for a code no row has.
const EndDef *end_of(Boundary b);
const EndDef &end_of(Extension e);
inline int copies_of(Extension e) { return end_of(e).copies; }
// The values a transform with ends `b` computes from per value (1 for a code
// no row has).
int copies_of(Boundary b);
const char *name_of(Boundary b);
const char *name_of(Extension e);
// A name's Boundary for the transforms (standard: of the standard transform).
bool parse_boundary(const std::string &name, Boundary *out, bool standard = false);

// What an index the boundary rule cannot map ends a call with.
extern const char *const stop_message;

// The rule's stop: what() is stop_message; diagnostics() the lines that
// name the index, for the caller's error stream (each ends in a newline).
// The core writes nothing itself: whoever called it reports both.
class BoundaryStop : public std::runtime_error {
public:
    explicit BoundaryStop(std::string diagnostics)
        : std::runtime_error(stop_message), diagnostics_(std::move(diagnostics)) {}
    const std::string &diagnostics() const { return diagnostics_; }

private:
    std::string diagnostics_;
};

// Map `index` into [0, length) by the rule of the row whose code is `code`.
// In-range indices come back unchanged whatever the code.  An index the rule
// cannot map (reflection beyond one length, an unknown code, a length below
// 1) is an impossible state: it throws BoundaryStop.  Only the registered
// kernels read a level past its ends with reflection; they stop there.
int boundary_rule(int index, int length, int code);

// Position k of a level of `len`, through the rule only when it falls
// outside: the in-range test is all the interior pays.
inline int boundary_index(int k, int len, int code) {
    return (k >= 0 && k < len) ? k : boundary_rule(k, len, code);
}

// The same for the taps near an edge: a periodic position at most one length
// outside is brought back by one subtraction or addition (what the rule's
// remainder gives), anything else goes to the rule.
inline int edge_index(int k, int len, int code) {
    if (k >= 0 && k < len) return k;
    if (code == 1 && len > 0) {
        if (k >= len && k - len < len) return k - len;
        if (k < 0 && k >= -len) return k + len;
    }
    return boundary_rule(k, len, code);
}

}  // namespace dorvix

#endif
