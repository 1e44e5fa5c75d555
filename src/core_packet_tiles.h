// How the average basis (core_average_basis.h) reads its packet tables:
// column-major, leading dimension `rows`, row l cut into packets of 2^l
// columns, and the one workspace a walk runs in.
#ifndef DORVIX_CORE_PACKET_TILES_H
#define DORVIX_CORE_PACKET_TILES_H

#include <cstddef>

#include "core_limits.h"
#include "core_types.h"

namespace dorvix {

// The subtree of a node at level l with packets a, a + 1 (a even) reads table
// columns a 2^l .. (a + 2) 2^l - 1 and nothing else, a contiguous stretch of
// the column-major tables.  Copying packets out one by one would read each
// level's row with a stride of `rows` values, a cache line per value, once
// per level; instead each block of columns under a node of level `tile_level`
// is read once, row by row: rows 0..tile_level into a small row-major tile
// that the nodes inside the block read in place, the rows above straight into
// the packet copies of the block's ancestors.

// Blocks of 2^(tile_level + 1) columns: small enough for the tile and its
// source columns to stay in cache while the block's subtree is built.
const int max_tile_level = 9;

// Tile level for a top node at `level` >= 1 (its children are at level - 1).
inline int tile_level_for(int level) {
    return level - 1 < max_tile_level ? level - 1 : max_tile_level;
}

// Values of workspace the tiles and packet copies of a top node at `level` take.
inline size_t tile_values(int level) {
    const int B = level >= 1 ? tile_level_for(level) : 0;
    size_t n = (size_t(2) << B) * static_cast<size_t>(B + 2);
    for (int l = B + 1; l <= level; ++l) n += size_t(2) << l;
    return n;
}

// The whole workspace of an average basis to `level`: the tiles and packet
// copies, then the child vectors left[l] and right[l] of every level l below
// it (2^(l+1) values each).
inline size_t walk_workspace(int level) {
    size_t n = tile_values(level);
    for (int l = 0; l < level; ++l) n += size_t(4) << l;
    return n;
}

template <class S, class Table>
struct PacketTiles {
    index_t rows;                 // leading dimension of the tables
    Table detail;                 // rows 0..top_level read
    Table smooth;                 // row 0 read
    int top_level;                // level of the top node
    index_t top_packets[2];       // its two packets (any two)
    int tile_level;               // level of the nodes whose blocks are tiled
    index_t tile_first;           // first column of the current block
    S *tile;                      // rows 0..tile_level of the block, 2^(tile_level+1) each
    S *tile_smooth;               // row 0 of the smooth table in the block
    S *packets[limits::max_top_level + 1][2];  // [level][left/right packet], above the tile level
};

template <class S, class Table>
inline void copy_strided(const Table &from, index_t start, index_t stride, index_t count, S *out) {
    for (index_t i = 0; i < count; ++i) out[i] = from.get(start + i * stride);
}

// Carve the tiles and packet copies of a top node at `level` from `work`
// (tile_values(level)); returns the first value after them.
template <class S, class Table>
S *place_tiles(PacketTiles<S, Table> &t, int level, S *work) {
    const int B = level >= 1 ? tile_level_for(level) : 0;
    const size_t width = size_t(2) << B;
    t.top_level = level;
    t.tile_level = B;
    t.tile_first = 0;
    t.tile = work;
    work += width * static_cast<size_t>(B + 1);
    t.tile_smooth = work;
    work += width;
    for (int l = B + 1; l <= level; ++l) {
        t.packets[l][0] = work;
        work += size_t(1) << l;
        t.packets[l][1] = work;
        work += size_t(1) << l;
    }
    return work;
}

// Read the block under the tile-level node with packets a, a + 1.
template <class S, class Table>
void load_tile(PacketTiles<S, Table> &t, index_t a) {
    const int B = t.tile_level;
    const index_t width = index_t(2) << B;
    const index_t first = a << B;
    t.tile_first = first;
    const index_t block = first * t.rows;
    copy_strided(t.smooth, block, t.rows, width, t.tile_smooth);
    for (int r = 0; r <= B; ++r) copy_strided(t.detail, block + r, t.rows, width, t.tile + r * width);
    // Above the tile level the block lies inside one packet of each row.
    for (int r = B + 1; r <= t.top_level; ++r) {
        const index_t packet = first >> r;
        const index_t at = first - (packet << r);
        if (r < t.top_level) {
            copy_strided(t.detail, block + r, t.rows, width, t.packets[r][packet & 1] + at);
        } else {
            for (int side = 0; side < 2; ++side)
                if (packet == t.top_packets[side])
                    copy_strided(t.detail, block + r, t.rows, width, t.packets[r][side] + at);
        }
    }
}

}  // namespace dorvix

#endif
