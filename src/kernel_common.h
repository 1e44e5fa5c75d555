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

// Copy `count` values of a table row, `stride` apart, to contiguous `out`.
inline void copy_strided(const double *from, std::ptrdiff_t stride, std::ptrdiff_t count,
                         double *out) {
    for (std::ptrdiff_t i = 0; i < count; ++i) out[i] = from[i * stride];
}

// The packets an average basis reads, taken from its packet tables in one
// ordered pass.  The subtree of a node at level l with packets a, a + 1
// (a even) reads table columns a 2^l .. (a + 2) 2^l - 1 and nothing else, a
// contiguous stretch of the column-major tables.  Copying packets out one by
// one would read each level's row with a stride of `rows` doubles, a cache
// line per value, once per level; instead each block of columns under a node
// of level `tile_level` is read once, row by row (after the first row the
// others come from cache): rows 0..tile_level into a small row-major tile
// that the nodes inside the block read in place, the rows above straight
// into the packet copies of the block's ancestors.  A complex average basis
// reads two tables of each kind (real and imaginary parts): `parts` = 2.
struct PacketTiles {
    std::ptrdiff_t rows;            // leading dimension of the tables
    int parts;                      // 1 real, 2 complex
    const double *detail[2];        // detail tables, rows 0..top_level read
    const double *smooth[2];        // smooth tables, row 0 read
    int top_level;                  // level of the top node
    std::ptrdiff_t top_packets[2];  // its two packets (any two)
    int tile_level;                 // level of the nodes whose blocks are tiled
    std::ptrdiff_t tile_first;      // first column of the current block
    double *tile[2];                // rows 0..tile_level of the block, 2^(tile_level+1) each
    double *tile_smooth[2];         // row 0 of the smooth tables in the block
    double *packets[30][2][2];      // [level][left/right packet][part], above the tile level
};

// Blocks of 2^(tile_level + 1) columns: small enough for the tile and its
// source columns to stay in cache while the block's subtree is built.
const int max_tile_level = 9;

// Tile level for a top node at `level` >= 1 (its children are at level - 1).
inline int tile_level_for(int level) {
    return level - 1 < max_tile_level ? level - 1 : max_tile_level;
}

// Doubles of workspace the tiles and packet copies of a top node at `level`
// take per part.
inline size_t tile_doubles(int level) {
    const int B = level >= 1 ? tile_level_for(level) : 0;
    size_t n = (size_t(2) << B) * static_cast<size_t>(B + 2);
    for (int l = B + 1; l <= level; ++l) n += size_t(2) << l;
    return n;
}

// The whole workspace of an average basis to `level`, per part: the tiles
// and packet copies, then the child vectors left[l] and right[l] of every
// level l below it (2^(l+1) doubles each).
inline size_t walk_workspace_doubles(int level) {
    size_t n = tile_doubles(level);
    for (int l = 0; l < level; ++l) n += size_t(4) << l;
    return n;
}

// Carve the tiles and packet copies of a top node at `level` from `work`
// (tile_doubles(level) per part); returns the first double after them.
inline double *place_tiles(PacketTiles &t, int level, double *work) {
    const int B = level >= 1 ? tile_level_for(level) : 0;
    const size_t width = size_t(2) << B;
    t.top_level = level;
    t.tile_level = B;
    t.tile_first = 0;
    for (int part = 0; part < t.parts; ++part) {
        t.tile[part] = work;
        work += width * static_cast<size_t>(B + 1);
        t.tile_smooth[part] = work;
        work += width;
        for (int l = B + 1; l <= level; ++l) {
            t.packets[l][0][part] = work;
            work += size_t(1) << l;
            t.packets[l][1][part] = work;
            work += size_t(1) << l;
        }
    }
    return work;
}

// Read the block under the tile-level node with packets a, a + 1.
inline void load_tile(PacketTiles &t, int a) {
    const int B = t.tile_level;
    const std::ptrdiff_t width = std::ptrdiff_t(2) << B;
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(a) << B;
    t.tile_first = first;
    for (int part = 0; part < t.parts; ++part) {
        const double *block = t.detail[part] + first * t.rows;
        copy_strided(t.smooth[part] + first * t.rows, t.rows, width, t.tile_smooth[part]);
        for (int r = 0; r <= B; ++r) copy_strided(block + r, t.rows, width, t.tile[part] + r * width);
        // Above the tile level the block lies inside one packet of each row.
        for (int r = B + 1; r <= t.top_level; ++r) {
            const std::ptrdiff_t packet = first >> r;
            const std::ptrdiff_t at = first - (packet << r);
            if (r < t.top_level) {
                copy_strided(block + r, t.rows, width, t.packets[r][packet & 1][part] + at);
            } else {
                if (packet == t.top_packets[0])
                    copy_strided(block + r, t.rows, width, t.packets[r][0][part] + at);
                if (packet == t.top_packets[1])
                    copy_strided(block + r, t.rows, width, t.packets[r][1][part] + at);
            }
        }
    }
}

// Detail packet `a` of a node at `level` <= tile_level, inside the tile of `part`.
inline const double *tile_packet(const PacketTiles &t, int part, int level, int a) {
    const std::ptrdiff_t width = std::ptrdiff_t(2) << t.tile_level;
    return t.tile[part] + level * width + ((static_cast<std::ptrdiff_t>(a) << level) - t.tile_first);
}

// Smooth value of leaf packet `a` inside the tile of `part`.
inline const double *tile_smooth_value(const PacketTiles &t, int part, int a) {
    return t.tile_smooth[part] + (a - t.tile_first);
}

// The same mapping for the filters' taps near an edge: a periodic position
// at most one length outside is brought back by one subtraction or addition
// (what the rule's remainder gives), anything else goes to the rule.
inline int edge_index(int k, int len, int boundary) {
    if (k >= 0 && k < len) return k;
    if (boundary == 1 && len > 0) {
        if (k >= len && k - len < len) return k - len;
        if (k < 0 && k >= -len) return k + len;
    }
    return reflect(k, len, boundary);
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

// The filter lengths of the filter family get an unrolled average-basis
// step; any other length runs the general one (class 0).
inline int filter_class_of(int filter_len) {
    switch (filter_len) {
    case 2: case 4: case 6: case 8: case 10: case 12: case 14: case 16: case 18: case 20:
        return filter_len;
    default:
        return 0;
    }
}

// Dispatch `call(FL)` on a filter class, FL a compile-time length (0: general).
#define DORVIX_BY_FILTER_CLASS(fc, call)                                              \
    switch (fc) {                                                                     \
    case 2: call(2); break;   case 4: call(4); break;   case 6: call(6); break;       \
    case 8: call(8); break;   case 10: call(10); break; case 12: call(12); break;     \
    case 14: call(14); break; case 16: call(16); break; case 18: call(18); break;     \
    case 20: call(20); break; default: call(0); break;                                \
    }

}  // namespace dorvix

#endif
