// The registered decompositions (wavedecomp, comwd) over their caller's
// layout: levels 0 (coarsest) .. J (the data) of a smooth and a detail array,
// smooth coefficient k of level l at
//     smooth[smooth_offset[l] + k - smooth_first[l]],  k in smooth_first[l]..smooth_last[l],
// and likewise for details (levels 0..J-1).  The layout is trusted here:
// the entries prove it first (entry_checks.h).  Nothing here includes R, so
// the native tests run the same walk.
#ifndef DORVIX_ENTRY_LAYOUT_H
#define DORVIX_ENTRY_LAYOUT_H

#include "core_filter.h"
#include "core_progress.h"
#include "core_types.h"

namespace dorvix {

struct Layout {
    const int *smooth_first, *smooth_last, *smooth_offset;
    const int *detail_first, *detail_last, *detail_offset;
};

// The level walk, shared by the real and the complex decomposition: the
// codes judged and reported (core_progress.h), then levels J-1 down to 0
// (each reads the level above it, so the order is fixed), the tap spacing
// doubling per level for the stationary type.  `level_step(l, spacing)`
// computes smooth and detail level l from level l + 1.  Returns the status:
// 0, or 1 and 2 for an unknown boundary code and transform type, when no
// array is touched.
template <class Print, class LevelStep>
int walk_layout(int n_levels, int type, int boundary, bool verbose, Print print,
                LevelStep level_step) {
    const int status = progress::begin(boundary, type, verbose, print);
    if (status != 0) return status;
    int spacing = 1;
    for (int level = n_levels - 1; level >= 0; --level) {
        if (verbose) progress::level(level, print);
        level_step(level, spacing);
        // No doubling past the coarsest level: that spacing is never used and
        // could leave the int range.
        if (type == 2 && level > 0) spacing *= 2;
    }
    if (verbose) progress::end(print);
    return 0;
}

// One level of the layout from the level above it, both branches, in the
// caller's flat arrays at the layout's offsets.  DerivedHigh: the real
// high-pass derived from the low-pass (its even taps negated on the fly).
// `type` is 1 or 2.
template <bool DerivedHigh, class Data, class T>
void layout_level(Data smooth, Data detail, Taps<T> lo, Taps<T> hi, int level, int spacing,
                  const Layout &at, int type, int boundary) {
    const int finer = level + 1;
    const int in_len = at.smooth_last[finer] - at.smooth_first[finer] + 1;
    const Data in = smooth.at(at.smooth_offset[finer]);
    const int step = type == 1 ? 2 : 1;
    correlate<false>(in, in_len, at.smooth_first[finer], lo, smooth.at(at.smooth_offset[level]),
                     at.smooth_first[level], at.smooth_last[level], step, spacing, boundary);
    correlate<DerivedHigh>(in, in_len, at.smooth_first[finer], hi,
                           detail.at(at.detail_offset[level]), at.detail_first[level],
                           at.detail_last[level], step, spacing, boundary);
}

}  // namespace dorvix

#endif
