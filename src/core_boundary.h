// The boundary rule: how the kernels read past the ends of a level.
//   periodic   .. 2 3 | 0 1 2 3 | 0 1 ..   (any distance)
//   symmetric  .. 1 0 | 0 1 2 3 | 3 2 ..   (one length beyond each end only)
#ifndef DORVIX_CORE_BOUNDARY_H
#define DORVIX_CORE_BOUNDARY_H

#include <stdexcept>
#include <string>

#include "core_types.h"

namespace dorvix {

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

// Map `index` into [0, length) for the boundary code `code` (1 periodic, 2
// symmetric).  In-range indices come back unchanged whatever the code.  An
// index the rule cannot map (symmetric beyond one length, an unknown code, a
// length below 1) is an impossible state: it throws BoundaryStop.  Callers
// that must not stop prove their indices first (see symmetric_reach_ok).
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

// Whether symmetric extension covers every position a level of `len`
// coefficients is read at when its outputs reach `before` places before
// position 0 and `after` places past its last position: the rule reaches one
// length beyond each end.
inline bool symmetric_reach_ok(long long before, long long after, long long len) {
    return before <= len && after <= len;
}

}  // namespace dorvix

#endif
