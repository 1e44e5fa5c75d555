// Internal pieces shared by the real and the complex kernels (C++ only).
#ifndef DORVIX_KERNEL_COMMON_H
#define DORVIX_KERNEL_COMMON_H

#include <cstddef>

#include "dorvix_host.h"
#include "dorvix_kernels.h"

namespace dorvix {

// Packet (level, packet) of a column-major packet table with leading
// dimension `rows`: the 2^level values of row `level` in the packet's
// columns, copied into `out`.  Offsets in ptrdiff_t: a table's element count
// may pass the int range even when every row, packet and level is a small int.
inline void copy_packet(const double *table, int rows, int level, int packet, double *out) {
    const std::ptrdiff_t width = std::ptrdiff_t(1) << level;
    const std::ptrdiff_t stride = rows;
    const double *first = table + level + packet * width * stride;
    for (std::ptrdiff_t i = 0; i < width; ++i) out[i] = first[i * stride];
}

// Position `k` of a vector of `len` elements, mapped through the boundary rule
// only when it falls outside: the in-range test is all the interior pays.
inline int boundary_index(int k, int len, int boundary) {
    return (k >= 0 && k < len) ? k : reflect(k, len, boundary);
}

// Distance between the input positions of successive outputs.
inline int transform_step(int transform_type) {
    return transform_type == 1 ? 2 : (transform_type == 2 ? 1 : 0);
}

// The level walk of a pyramid decomposition, shared by the real and the
// complex driver: boundary and type checks with their messages and status
// codes, then levels J-1 down to 0 (each reads the level above it, so the
// order is fixed), the tap spacing doubling per level for the stationary type.
// `level_step(l, spacing)` computes smooth and detail level l from level l+1.
template <class LevelStep>
void pyramid_walk(int n_levels, int transform_type, int boundary, int *status,
                  LevelStep level_step) {
    const bool verbose = (*status == 1);

    if (boundary == 1) {
        if (verbose) dorvix_print("Periodic boundary method\n");
    } else if (boundary == 2) {
        if (verbose) dorvix_print("Symmetric boundary method\n");
    } else {
        dorvix_print("Unknown boundary correction method\n");
        *status = 1;
        return;
    }

    if (transform_type == 1) {
        if (verbose) dorvix_print("Standard wavelet decomposition\n");
    } else if (transform_type == 2) {
        if (verbose) dorvix_print("Stationary wavelet decomposition\n");
    } else {
        if (verbose) dorvix_print("Unknown decomposition type\n");
        *status = 2;
        return;
    }

    if (verbose) dorvix_print("Decomposing into level: ");
    *status = 0;
    int spacing = 1;
    for (int level = n_levels - 1; level >= 0; --level) {
        if (verbose) dorvix_print("%d ", level);
        level_step(level, spacing);
        // No doubling past the coarsest level: that spacing is never used and
        // could leave the int range.
        if (transform_type == 2 && level > 0) spacing *= 2;
    }
    if (verbose) dorvix_print("\n");
}

}  // namespace dorvix

#endif
