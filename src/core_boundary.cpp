#include "core_boundary.h"

#include <string>

namespace dorvix {

const char *const stop_message = "This should not happen. Stopping.\n";

namespace {

// The diagnostics the rule has always written before stopping.
std::string access_error(int index, int length) {
    return "reflect: access error (" + std::to_string(index) + "," + std::to_string(length) +
           ")\n";
}

[[noreturn]] void stop(const std::string &diagnostics) { throw BoundaryStop(diagnostics); }

}  // namespace

int boundary_rule(int index, int length, int code) {
    if (index >= 0 && index < length) return index;

    // No index maps into an empty vector; the periodic rule would also divide
    // by the length.
    if (length < 1) stop(access_error(index, length) + "reflect: vector length below 1\n");

    switch (code) {
    case 1: {
        // Truncating remainder: in [0, N) to the right, in (-N, 0] to the left.
        const int r = index % length;
        return r < 0 ? r + length : r;
    }
    case 2: {
        if (index < 0) {
            const int r = -(index + 1);  // -1 -> 0, -2 -> 1, ...
            if (r >= length) stop(access_error(r, length));
            return r;
        }
        // 2N - i - 1, grouped so that no intermediate leaves the int range.
        const int r = (length - 1) - (index - length);
        if (r < 0) stop(access_error(r, length));
        return r;
    }
    default:
        if (index >= length) stop("reflect: Unknown boundary correction\n");
        stop("reflect: Unknown boundary correctionvalue of " + std::to_string(code) + "\n");
    }
}

}  // namespace dorvix
