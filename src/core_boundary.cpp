#include "core_boundary.h"

#include "dorvix_host.h"

namespace dorvix {

namespace {
const char *const stop_message = "This should not happen. Stopping.\n";
}

int boundary_rule(int index, int length, int code) {
    if (index >= 0 && index < length) return index;

    // No index maps into an empty vector; the periodic rule would also divide
    // by the length.
    if (length < 1) {
        dorvix_eprint("reflect: access error (%d,%d)\n", index, length);
        dorvix_eprint("reflect: vector length below 1\n");
        dorvix_stop(stop_message);
    }

    switch (code) {
    case 1: {
        // Truncating remainder: in [0, N) to the right, in (-N, 0] to the left.
        const int r = index % length;
        return r < 0 ? r + length : r;
    }
    case 2: {
        if (index < 0) {
            const int r = -(index + 1);  // -1 -> 0, -2 -> 1, ...
            if (r >= length) {
                dorvix_eprint("reflect: access error (%d,%d)\n", r, length);
                dorvix_stop(stop_message);
            }
            return r;
        }
        // 2N - i - 1, grouped so that no intermediate leaves the int range.
        const int r = (length - 1) - (index - length);
        if (r < 0) {
            dorvix_eprint("reflect: access error (%d,%d)\n", r, length);
            dorvix_stop(stop_message);
        }
        return r;
    }
    default:
        if (index >= length) {
            dorvix_eprint("reflect: Unknown boundary correction\n");
        } else {
            dorvix_eprint("reflect: Unknown boundary correction");
            dorvix_eprint("value of %d\n", code);
        }
        dorvix_stop(stop_message);
    }
}

}  // namespace dorvix
