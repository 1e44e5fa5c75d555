/*
 * Splits an image into smooth and detail bands, level by level, and rebuilds it, by running
 * one-dimensional filters over its columns and its rows. Images lie column after column, so a
 * column is a contiguous line while neighbours in a row are a whole column apart. A decomposition
 * level filters down the columns, then along the rows, and its smooth band feeds the next coarser
 * level; the inverse undoes the two axes in the opposite order. Reflected ends become periodic
 * ones on a mirrored, larger image, folded back after the inverse. The transforms do not check
 * their arguments: pyramid2_problem must accept the pyramid first, since lengths and positions are
 * cast to int.
 */
#include "core_dwt2.h"

#include <algorithm>

#include "core_extension.h"
#include "core_filter.h"
#include "core_limits.h"
#include "core_memory.h"
#include "core_parallel.h"

namespace dorvix {

namespace {

// Lines per piece of work shared out over threads.
index_t lines_per_piece(index_t line_len) {
    // At least 1, because callers divide by this to count their pieces: a line longer than
    // parallel_grain would give 0. The inner maximum keeps an empty line from dividing by zero.
    return std::max<index_t>(1, parallel_grain / std::max<index_t>(line_len, 1));
}

}  // namespace

// The depth both axes can reach, so the shorter or less divisible axis decides. A standard 8 x 12
// image gets min(3, 2) = 2, since 12 halves evenly only twice; a stationary one gets min(3, 3) =
// 3.
int full_depth2(index_t rows, index_t cols, Transform t) {
    int depth = -1;
    // An axis of one value is left out, as its depth of 0 would otherwise hold the other axis at
    // 0. With no axis longer than one value, depth stays -1 and the result is 0.
    for (index_t n : {rows, cols})
        if (n > 1) depth = depth < 0 ? full_depth(n, t) : std::min(depth, full_depth(n, t));
    return depth < 0 ? 0 : depth;
}

int deepest_levels2(index_t rows, index_t cols, Transform t, Boundary b, int filter_length) {
    (void)filter_length;  // periodic taps reach any distance
    // The pyramid is built with 0 levels only to learn the size after continuation by the ends;
    // the depth is then that of the continued image.
    const Pyramid2 continued = Pyramid2{rows, cols, 0, t, b}.transformed();
    return full_depth2(continued.rows, continued.cols, t);
}

// Tests the image as a whole first, then each axis through the 1-D check. `axis` may be null; it
// is written only when the fault belongs to one axis, so a caller must set it beforehand to tell
// the whole-image faults apart.
Problem pyramid2_problem(const Pyramid2 &p, int filter_length, int *axis) {
    if (p.rows < 1 || p.cols < 1) {
        if (axis) *axis = p.rows < 1 ? 0 : 1;
        return Problem(Fault::no_values);
    }
    // Multiplied as doubles, so that the sizes being tested cannot overflow an integer before the
    // limit is compared.
    const double pixels = static_cast<double>(p.rows) * static_cast<double>(p.cols);
    if (pixels > static_cast<double>(limits::max_signal_length))
        return Problem(Fault::too_many_values, pixels,
                       static_cast<double>(limits::max_signal_length));
    // Every level of a stationary transform is as large as the image it
    // transforms.
    const Pyramid2 t = p.transformed();
    // Three detail bands per level and one smooth image: 3 levels keep 3 * 3 + 1 = 10 arrays of
    // the transformed size.
    const double coefficients = static_cast<double>(t.rows) * static_cast<double>(t.cols) *
                                (3.0 * p.levels + 1);
    // A negative depth passes by here, so that the axis check below reports it as negative levels.
    if (p.type == Transform::stationary && p.levels >= 0 &&
        coefficients > static_cast<double>(limits::max_int_elements))
        return Problem(Fault::too_many_coefficients, pixels, p.levels, coefficients,
                       static_cast<double>(limits::max_int_elements));
    for (int a = 0; a < 2; ++a) {
        // An unfiltered axis puts no limit on the depth, but it is skipped only when depth and
        // filter length are themselves valid. Otherwise an image with no filtered axis would hide
        // a negative depth or a filter without taps.
        if (!p.filtered(a) && p.levels >= 0 && filter_length >= 1) continue;
        const Problem problem = pyramid_problem(p.axis(a), filter_length);
        if (problem) {
            if (axis) *axis = a;
            return problem;
        }
    }
    return Problem();
}

// Filters a rows x cols array along one axis into an output with out_len values on that axis and
// the other size unchanged. `out` must not overlap `in`, which is still being read while results
// are written. Each piece of work writes its own output columns, so threads share no output value.
template <class T>
void filter_axis(const double *in, index_t rows, index_t cols, int axis, const Taps<T> &taps,
                 double *out, index_t out_len, int step, int spacing, int code, int threads) {
    if (axis == 0) {
        // Down the columns: each one a contiguous line, filtered as the 1-D
        // transform filters a level (periodic stationary taps, which may lie
        // lengths apart, at fixed rotations).
        const bool rotations = code == static_cast<int>(Boundary::periodic) && step == 1;
        const index_t per = lines_per_piece(rows);
        // The count rounds up and the last piece is cut short: 10 columns at 4 per piece make 3
        // pieces, columns 0-3, 4-7 and 8-9.
        parallel_pieces((cols + per - 1) / per, threads, [&](index_t piece) {
            const index_t last = std::min(cols, (piece + 1) * per);
            for (index_t j = piece * per; j < last; ++j) {
                if (rotations) {
                    correlate_periodic(in + j * rows, rows, taps, out + j * out_len, out_len, step,
                                       spacing);
                } else {
                    correlate<false>(Read<double>{in + j * rows}, static_cast<int>(rows), 0, taps,
                                     Write<double>{out + j * out_len}, 0,
                                     static_cast<int>(out_len) - 1, step, spacing, code);
                }
            }
        });
        return;
    }
    // Along the rows: output column n of every row sums the taps' whole
    // input columns, each column's position mapped once by the boundary rule
    // (the positions correlate reads, the taps added in the same order), four
    // columns in one pass.
    const int L = taps.length;
    const index_t per = std::max<index_t>(1, lines_per_piece(rows));
    parallel_pieces((out_len + per - 1) / per, threads, [&](index_t piece) {
        // Weights and offsets belong to the piece, because `at` is refilled for each output column
        // and threads must not share it.
        std::vector<double> h(std::max(L, 1));
        std::vector<index_t> at(std::max(L, 1));
        for (int m = 0; m < L; ++m) h[m] = taps.taps.get(m);
        const index_t last = std::min(out_len, (piece + 1) * per);
        for (index_t n = piece * per; n < last; ++n) {
            double *to = out + n * rows;
            // Without taps no pass below would write the column, so its zeros are stored here.
            if (L <= 0) {
                std::fill(to, to + rows, 0.0);
                continue;
            }
            for (int m = 0; m < L; ++m) {
                // The position is formed in 64 bits and then narrowed; pyramid_problem's bound on
                // the filter's reach is what keeps the cast to int valid.
                const long long pos = static_cast<long long>(step) * n +
                                      static_cast<long long>(taps.start + m * taps.stride) * spacing;
                // The offset of a whole input column. With 4 rows, 8 periodic columns, step 2,
                // start 0, and stride and spacing 1, output column 3 reads position 7 at offset 28
                // for m = 1, and position 8, wrapped to column 0, at offset 0 for m = 2.
                at[m] = rows * edge_index(static_cast<int>(pos), static_cast<int>(cols), code);
            }
            for (int m = 0; m < L; m += 4) {
                const int k = std::min(4, L - m);
                // The first group has to store its sum, since `to` still holds whatever was there
                // before; later groups add to it.
                const bool fresh = m == 0;
                // Group size and store-or-add are template arguments, so the run-time pair is
                // mapped to a case, with 4 added for storing. Six taps run as k = 4 fresh (8, the
                // default case), then k = 2 adding (case 2).
                switch (k + (fresh ? 4 : 0)) {
                case 1: add_taps<1, false>(in, &h[m], &at[m], to, 0, rows); break;
                case 2: add_taps<2, false>(in, &h[m], &at[m], to, 0, rows); break;
                case 3: add_taps<3, false>(in, &h[m], &at[m], to, 0, rows); break;
                case 4: add_taps<4, false>(in, &h[m], &at[m], to, 0, rows); break;
                case 5: add_taps<1, true>(in, &h[m], &at[m], to, 0, rows); break;
                case 6: add_taps<2, true>(in, &h[m], &at[m], to, 0, rows); break;
                case 7: add_taps<3, true>(in, &h[m], &at[m], to, 0, rows); break;
                default: add_taps<4, true>(in, &h[m], &at[m], to, 0, rows); break;
                }
            }
        }
    });
}

// The template's body is in this source file, so another tap type used elsewhere needs its own
// instantiation here.
template void filter_axis<Read<double>>(const double *, index_t, index_t, int,
                                        const Taps<Read<double>> &, double *, index_t, int, int,
                                        int, int);

namespace {

// One branch along an axis of one value: the value itself (low-pass) or 0.
void copy_axis(const double *in, index_t count, bool low, double *out) {
    if (low) {
        std::copy(in, in + count, out);
    } else {
        std::fill(out, out + count, 0.0);
    }
}

// Both branches of level `level` along axis `a` of `in` (rows x cols).
void analyse_axis(const Filter<double> &f, const Pyramid2 &p, int level, int a, const double *in,
                  index_t rows, index_t cols, double *lo, double *hi, int threads) {
    // The low branch is a plain copy without the filter's gain, which is why the inverse can copy
    // it back unscaled and ignore the zero detail.
    if (!p.filtered(a)) {
        copy_axis(in, rows * cols, true, lo);
        copy_axis(in, rows * cols, false, hi);
        return;
    }
    const Pyramid axis = p.axis(a);
    const index_t out_len = axis.length(level);
    const int step = step_of(p.type), spacing = static_cast<int>(axis.spacing(level));
    const int code = static_cast<int>(p.boundary);
    filter_axis(in, rows, cols, a, f.analysis_lo(), lo, out_len, step, spacing, code, threads);
    filter_axis(in, rows, cols, a, f.analysis_hi(), hi, out_len, step, spacing, code, threads);
}

// A tap list read the other way round: the transpose of a stationary
// periodic branch is the branch with every tap's position negated.
Taps<Read<double>> transposed(const Taps<Read<double>> &t) {
    // Negating start and stride negates every position start + m * stride while the weights keep
    // their order: taps reading n, n + 1, n + 2 then read n, n - 1, n - 2. This is the transpose
    // only at step 1 with periodic ends.
    return {t.taps, t.length, -t.start, -t.stride};
}

// The finer level of axis `a` (fine_len values along it, `other` lines)
// from smooth s and detail d (coarse_len along it; either null: zeros).
class AxisInverse {
public:
    // The filter and the pyramid are held by reference and must outlive the object; the axis
    // pyramid passed to the 1-D step is a temporary, which that step copies. One object serves all
    // levels of its axis, reusing its work arrays, so its runs must not overlap in time.
    AxisInverse(const Filter<double> &f, const Pyramid2 &p, int a, int threads)
        : f_(f), p_(p), a_(a), threads_(threads), step_(f, p.axis(a)) {}

    void run(int level, const double *s, const double *d, index_t other, double *fine) {
        const index_t coarse_len = p_.length(a_, level), fine_len = p_.length(a_, level + 1);
        const index_t rows = a_ == 0 ? coarse_len : other, cols = a_ == 0 ? other : coarse_len;
        // The axis holds a single value, so there are `other` values in all, and `d` is not read.
        if (!p_.filtered(a_)) {
            if (s) {
                std::copy(s, s + other, fine);
            } else {
                std::fill(fine, fine + other, 0.0);
            }
            return;
        }
        if (p_.type == Transform::stationary && p_.boundary == Boundary::periodic) {
            periodic(level, s, d, rows, cols, fine);
            return;
        }
        // The standard step line by line through the 1-D step, rows gathered
        // into one line.
        const index_t stride = a_ == 0 ? 1 : other;     // along the axis
        // Along the rows, with 4 of them, value i of row k lies at k + 4 * i: lines start 1 apart
        // and their values are 4 apart. Down the columns it is the reverse, with lines a full
        // column length apart.
        const index_t next_c = a_ == 0 ? coarse_len : 1;  // from one line to the next
        const index_t next_f = a_ == 0 ? fine_len : 1;
        line_s_.resize(coarse_len);
        line_d_.resize(coarse_len);
        line_f_.resize(fine_len);
        for (index_t k = 0; k < other; ++k) {
            const double *ls = s ? gather(s + k * next_c, coarse_len, stride, line_s_) : nullptr;
            const double *ld = d ? gather(d + k * next_c, coarse_len, stride, line_d_) : nullptr;
            // A contiguous line is written straight to its place in `fine`; a strided one is
            // computed in line_f_ and spread out afterwards.
            double *target = stride == 1 ? fine + k * next_f : line_f_.data();
            step_.run(level, ls, ld, target);
            if (stride != 1)
                for (index_t i = 0; i < fine_len; ++i) fine[k * next_f + i * stride] = target[i];
        }
    }

private:
    static const double *gather(const double *from, index_t len, index_t stride,
                                std::vector<double> &line) {
        // A contiguous line is used where it lies, without a copy. Otherwise `line` must already
        // have room for `len` values, which run() sees to before its loop.
        if (stride == 1) return from;
        for (index_t i = 0; i < len; ++i) line[i] = from[i * stride];
        return line.data();
    }

    // Half the sum of both branches' transposes, each a periodic filter over
    // the lines where they lie.
    void periodic(int level, const double *s, const double *d, index_t rows, index_t cols,
                  double *fine) {
        // A stationary level is as long as the next finer one, so the input's size is also the
        // size of `fine`.
        const index_t count = rows * cols, len = p_.length(a_, level);
        const int spacing = static_cast<int>(p_.axis(a_).spacing(level));
        const int code = static_cast<int>(Boundary::periodic);
        if (!s && !d) {
            std::fill(fine, fine + count, 0.0);
            return;
        }
        // Whichever branch is present is written over `fine` directly; the scratch array is needed
        // only when there are two to add.
        const double *first = s ? s : d;
        filter_axis(first, rows, cols, a_, transposed(s ? f_.analysis_lo() : f_.analysis_hi()),
                    fine, len, 1, spacing, code, threads_);
        if (s && d) {
            other_.resize(count);
            filter_axis(d, rows, cols, a_, transposed(f_.analysis_hi()), other_.data(), len, 1,
                        spacing, code, threads_);
            // For an orthonormal filter the two transposes sum to twice the finer values, hence
            // the half. It is applied once per filtered axis, so a level filtered on both axes is
            // scaled by a quarter in total.
            for (index_t i = 0; i < count; ++i) fine[i] = 0.5 * (fine[i] + other_[i]);
        } else {
            // An absent branch counts as zeros in the same sum, so the half still applies.
            for (index_t i = 0; i < count; ++i) fine[i] *= 0.5;
        }
    }

    const Filter<double> &f_;
    const Pyramid2 &p_;
    const int a_, threads_;
    InverseStep step_;
    std::vector<double> line_s_, line_d_, line_f_, other_;
};

}  // namespace

namespace {

// Works from the finest level down to level 0. An entry of `smooth` may be null when the caller
// does not want that level, but the three detail arrays of each level are always written and must
// exist.
void decompose2_periodic(const Filter<double> &f, const Pyramid2 &p, const double *image,
                         double *const *smooth, double *const (*detail)[3], int threads,
                         const LevelMade &made) {
    const double *in = image;
    // Intermediate smooth levels nobody keeps alternate between two arrays.
    large_vector<double> lo, hi, keep[2];
    for (int l = p.levels - 1; l >= 0; --l) {
        const index_t rows_in = p.length(0, l + 1), cols_in = p.length(1, l + 1);
        const index_t rows = p.length(0, l);
        // Between the two passes the arrays have coarse rows but still fine columns: a standard 8
        // x 8 level goes through two 4 x 8 arrays to four 4 x 4 bands.
        lo.resize(rows * cols_in);
        hi.resize(rows * cols_in);
        analyse_axis(f, p, l, 0, in, rows_in, cols_in, lo.data(), hi.data(), threads);
        double *s = smooth[l];
        if (!s) {
            keep[l % 2].resize(p.size(l));
            s = keep[l % 2].data();
        }
        // Low-pass down the columns: its low half along the rows is the smooth band and its high
        // half the vertical one. The high-pass array gives the horizontal and diagonal bands in
        // the same way.
        analyse_axis(f, p, l, 1, lo.data(), rows, cols_in, s, detail[l][int(Band::vertical)],
                     threads);
        analyse_axis(f, p, l, 1, hi.data(), rows, cols_in, detail[l][int(Band::horizontal)],
                     detail[l][int(Band::diagonal)], threads);
        // Called once all bands of the level are complete. The detail bands are not read again,
        // but the smooth one is the next level's input, so changing it here changes the coarser
        // levels.
        if (made) made(l);
        in = s;
    }
}

// Climbs from level `from` to the image, undoing the rows before the columns. A null smooth or
// band pointer stands for zeros.
void reconstruct2_periodic(const Filter<double> &f, const Pyramid2 &p, int from,
                           const double *smooth_from, const double *const (*detail)[3],
                           double *out, int threads, const BandsOf &bands_of) {
    const int J = p.levels;
    AxisInverse along_rows(f, p, 1, threads), down_columns(f, p, 0, threads);
    large_vector<double> lo, hi, level[2];
    const double *s = smooth_from;
    for (int l = from; l < J; ++l) {
        const index_t rows = p.length(0, l), cols_fine = p.length(1, l + 1);
        const double *supplied[3] = {nullptr, nullptr, nullptr};
        // When given, bands_of takes the place of `detail`, and entries it leaves null are zeros.
        // Its pointers are read only during this level, so the same buffers can be refilled at the
        // next call.
        if (bands_of) bands_of(l, supplied);
        const double *const *bands = bands_of ? supplied : detail ? detail[l] : nullptr;
        auto band = [&](Band b) { return bands ? bands[int(b)] : nullptr; };
        lo.resize(rows * cols_fine);
        hi.resize(rows * cols_fine);
        along_rows.run(l, s, band(Band::vertical), rows, lo.data());
        const double *h = band(Band::horizontal), *dd = band(Band::diagonal);
        along_rows.run(l, h, dd, rows, hi.data());
        double *fine = out;
        if (l + 1 < J) {
            level[l % 2].resize(p.size(l + 1));
            fine = level[l % 2].data();
        }
        // With neither horizontal nor diagonal details `hi` is all zeros; passing null gives the
        // same result and spares filtering it.
        down_columns.run(l, lo.data(), (h || dd) ? hi.data() : nullptr, cols_fine, fine);
        s = fine;
    }
}

// The image as its transform reads it (p.transformed(), into `space`), and
// back from what its inverse rebuilt: continued by the ends along the
// filtered axes, and folded, as the 1-D transforms continue a signal.
const double *continue_signal2(const Pyramid2 &p, const double *image,
                               large_vector<double> &space) {
    const Pyramid2 t = p.transformed();
    // An end without a row in the table is treated as periodic, as in the 1-D transforms. The
    // image is then returned itself and `space` stays empty, so the result is valid only while
    // both live.
    const EndDef *row = end_of(p.boundary);
    if (!row || row->extension != Extension::reflection) return image;
    space.resize(static_cast<std::size_t>(t.rows * t.cols));
    continue_image_mirrored(image, p.rows, p.cols, 0, 0, t.rows, t.cols, space.data());
    return space.data();
}

void fold_signal2(const Pyramid2 &p, const double *continued, double *out) {
    const Pyramid2 t = p.transformed();
    const EndDef *row = end_of(p.boundary);
    if (!row || row->extension != Extension::reflection) {
        // Without reflection nothing was added to the image, so the rebuilt values are already its
        // own.
        std::copy(continued, continued + p.rows * p.cols, out);
        return;
    }
    fold_image_mirrored(continued, t.rows, t.cols, p.rows, p.cols, out);
}

}  // namespace

void decompose2(const Filter<double> &f, const Pyramid2 &p, const double *image,
                double *const *smooth, double *const (*detail)[3], int threads,
                const LevelMade &made) {
    // Holds the mirrored image, if there is one, and has to last until the whole decomposition is
    // done, since the finest level reads from it.
    large_vector<double> continued;
    decompose2_periodic(f, p.transformed(), continue_signal2(p, image, continued), smooth, detail,
                        threads, made);
}

void reconstruct2(const Filter<double> &f, const Pyramid2 &p, int from,
                  const double *smooth_from, const double *const (*detail)[3], double *out,
                  int threads, const BandsOf &bands_of) {
    // Starting at the top level leaves no step to undo: `smooth_from` is the image itself, and
    // neither `detail` nor bands_of is consulted.
    if (from >= p.levels) {
        const index_t n = p.rows * p.cols;
        if (smooth_from) {
            std::copy(smooth_from, smooth_from + n, out);
        } else {
            std::fill(out, out + n, 0.0);
        }
        return;
    }
    const Pyramid2 t = p.transformed();
    // When the ends add no values the last step writes straight into `out`. Otherwise the larger
    // image needs an array of its own, because `out` has room for rows * cols values only.
    if (t.rows == p.rows && t.cols == p.cols) {
        reconstruct2_periodic(f, t, from, smooth_from, detail, out, threads, bands_of);
        return;
    }
    large_vector<double> continued(static_cast<std::size_t>(t.rows * t.cols));
    reconstruct2_periodic(f, t, from, smooth_from, detail, continued.data(), threads, bands_of);
    fold_signal2(p, continued.data(), out);
}

}  // namespace dorvix
