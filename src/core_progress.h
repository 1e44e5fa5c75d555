// What a verbose decomposition prints, in one place: the registered
// decompositions report as they walk a caller's layout, levels numbered as
// the layout numbers them (J - 1 down to 0), and wavelet_decompose(verbose =
// TRUE) prints the same lines with its levels numbered as R users see them
// (1 finest).  The core writes nothing itself: `print` receives each piece
// of text in turn.
#ifndef DORVIX_CORE_PROGRESS_H
#define DORVIX_CORE_PROGRESS_H

#include <string>

namespace dorvix {
namespace progress {

// The two codes' lines, and how the registered decompositions have always
// judged the codes: 0 when both are known (then the level line begins), 1
// for an unknown boundary code (reported even when silent), 2 for an unknown
// transform type (reported when verbose).  The boundary is judged first.
template <class Print>
int begin(int boundary, int type, bool verbose, Print print) {
    if (boundary == 1) {
        if (verbose) print("Periodic boundary method\n");
    } else if (boundary == 2) {
        if (verbose) print("Symmetric boundary method\n");
    } else {
        print("Unknown boundary correction method\n");
        return 1;
    }
    if (type == 1) {
        if (verbose) print("Standard wavelet decomposition\n");
    } else if (type == 2) {
        if (verbose) print("Stationary wavelet decomposition\n");
    } else {
        if (verbose) print("Unknown decomposition type\n");
        return 2;
    }
    if (verbose) print("Decomposing into level: ");
    return 0;
}

// One level of the level line, printed before it is computed.
template <class Print>
void level(int label, Print print) {
    print((std::to_string(label) + " ").c_str());
}

// The end of the level line.
template <class Print>
void end(Print print) {
    print("\n");
}

}  // namespace progress
}  // namespace dorvix

#endif
