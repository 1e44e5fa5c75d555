#include "core_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "core_counts.h"
#include "core_dwt2.h"
#include "core_eb.h"
#include "core_extension.h"
#include "core_engine.h"
#include "core_gaps.h"
#include "core_limits.h"
#include "core_memory.h"
#include "core_parallel.h"
#include "core_stages.h"

namespace dorvix {

namespace {

// How far a reflected image is continued past each edge before its
// periodic transform: the wrap-around between opposite edges
// then lies this far from the image, beyond the reach of the fine levels
// where noise is shrunk most.
const index_t edge_margin = 32;

// A subband's prior is fitted to at most this many of its coefficients (it
// has two parameters), and the candidates' risks are read from every second
// row and column (a mean over a quarter of a million terms at 512 x 512 is
// as good as one over all of them, and costs a quarter).
const index_t prior_fit_size = 4096;
const index_t risk_spacing = 2;

// ---- the transform with its levels held -------------------------------------

// The stationary periodic transform of one (continued) image, its 3J bands
// and coarse level kept; level d = 1 is the finest.
class Bands {
public:
    Bands(index_t rows, index_t cols, int J)
        : p_{rows, cols, J, Transform::stationary, Boundary::periodic}, n_(rows * cols) {
        bands_.resize(3 * J);
        for (auto &b : bands_) b.resize(n_);
        coarse_.resize(n_);
    }

    const Pyramid2 &pyramid() const { return p_; }
    int levels() const { return p_.levels; }
    index_t size() const { return n_; }
    double *band(int d, int b) { return bands_[3 * (d - 1) + b].data(); }
    const double *coarse() const { return coarse_.data(); }

    // made(l), if given, as each level l (0 the coarsest) is made.
    void forward(const Filter<double> &f, const double *x, int threads,
                 const LevelMade &made = nullptr) {
        std::vector<std::array<double *, 3>> at(p_.levels);
        for (int d = 1; d <= p_.levels; ++d)
            for (int b = 0; b < 3; ++b) at[p_.levels - d][b] = band(d, b);
        std::vector<double *> smooth(p_.levels, nullptr);
        if (p_.levels > 0) smooth[0] = coarse_.data();
        decompose2(f, p_, x, smooth.data(), reinterpret_cast<double *const(*)[3]>(at.data()),
                   threads, made);
    }

    // The inverse of the bands as each level's `shrink(d, b, band)` leaves
    // them, shrunk where they lie (the levels are used up), into out.
    template <class Shrink>
    void inverse(const Filter<double> &f, Shrink shrink, double *out, int threads) {
        if (p_.levels == 0) {
            std::copy(coarse_.begin(), coarse_.end(), out);
            return;
        }
        const BandsOf bands_of = [&](int l, const double **at) {
            const int d = p_.levels - l;
            for (int b = 0; b < 3; ++b) {
                shrink(d, b, band(d, b));
                at[b] = band(d, b);
            }
        };
        reconstruct2(f, p_, 0, coarse_.data(), nullptr, out, threads, bands_of);
    }

    // The inverse of the bands as they are.
    void inverse(const Filter<double> &f, double *out, int threads) {
        std::vector<std::array<const double *, 3>> at(p_.levels);
        for (int d = 1; d <= p_.levels; ++d)
            for (int b = 0; b < 3; ++b) at[p_.levels - d][b] = band(d, b);
        reconstruct2(f, p_, 0, p_.levels > 0 ? coarse_.data() : nullptr,
                     reinterpret_cast<const double *const(*)[3]>(at.data()), out, threads);
        if (p_.levels == 0) std::copy(coarse_.begin(), coarse_.end(), out);
    }

private:
    Pyramid2 p_;
    index_t n_;
    std::vector<large_vector<double>> bands_;
    large_vector<double> coarse_;
};

// The weight of a level-d coefficient's risk in the mean risk of the
// decimated estimates: each is one of 4^d shifts' coefficients.
double level_weight(int d) { return std::ldexp(1.0, -2 * d); }

// ---- continuing an image past its edges ----------------------------------------

struct Domain {
    index_t rows, cols;          // the transformed image
    index_t top, left;           // where the image lies in it
};

// Periodic ends transform the image as it is; reflected ones continue it.
Domain domain_of(index_t rows, index_t cols, Boundary e) {
    if (e == Boundary::periodic) return {rows, cols, 0, 0};
    const index_t top = rows > 1 ? std::min(rows, edge_margin) : 0;
    const index_t left = cols > 1 ? std::min(cols, edge_margin) : 0;
    return {rows + 2 * top, cols + 2 * left, top, left};
}

void crop(const double *x, const Domain &g, index_t rows, index_t cols, double *out) {
    for (index_t j = 0; j < cols; ++j)
        std::copy(x + (j + g.left) * g.rows + g.top, x + (j + g.left) * g.rows + g.top + rows,
                  out + j * rows);
}

// ---- the noise ---------------------------------------------------------------------

// The finest diagonal coefficients of one decimated level of `f` over the
// image cut to even sides (all of them along a side of one value), appended.
// `observed` (rows x cols flags, or null): an image with gaps filled, whose
// coefficients that read a missing pixel are left out (those that read the
// gaps' indicator through the taps' absolute values).
void finest_diagonal(const Filter<double> &f, const double *y, index_t rows, index_t cols,
                     std::vector<double> *out, const unsigned char *observed = nullptr) {
    const index_t r = rows > 1 ? rows - rows % 2 : 1, c = cols > 1 ? cols - cols % 2 : 1;
    const Pyramid2 p{r, c, 1, Transform::standard, Boundary::periodic};
    const index_t m = p.size(0);
    // With a side of one value the other's details are the only ones.
    const int b = r == 1 ? int(Band::vertical) : c == 1 ? int(Band::horizontal) : int(Band::diagonal);
    auto finest = [&](const Filter<double> &filter, auto value, std::vector<double> &band) {
        std::vector<double> cut(r * c), bands(4 * m);
        for (index_t j = 0; j < c; ++j)
            for (index_t i = 0; i < r; ++i) cut[j * r + i] = value(j * rows + i);
        double *smooth[1] = {bands.data()};
        double *detail[1][3] = {{bands.data() + m, bands.data() + 2 * m, bands.data() + 3 * m}};
        decompose2(filter, p, cut.data(), smooth, detail);
        band.assign(detail[0][b], detail[0][b] + m);
    };
    std::vector<double> band, touched;
    finest(f, [&](index_t k) { return y[k]; }, band);
    if (!observed) {
        out->insert(out->end(), band.begin(), band.end());
        return;
    }
    Filter<double> reach = f;
    reach.haar = false;  // its closed forms would read the taps' signs
    for (double &h : reach.lo) h = std::fabs(h);
    for (double &h : reach.hi) h = std::fabs(h);
    finest(reach, [&](index_t k) { return observed[k] ? 0.0 : 1.0; }, touched);
    for (index_t k = 0; k < m; ++k)
        if (!(touched[k] > 0)) out->push_back(band[k]);
}

// ---- shrinkage ---------------------------------------------------------------------

// Stein's risk of the posterior median over a subband (rows x cols), in
// noise units: the mean over every risk_spacing-th row and column, times
// the subband's size.
double eb_risk(const double *z, index_t rows, index_t cols, double sigma,
               const eb::MedianTable &median, double t, int threads) {
    const index_t sr = rows > 1 ? risk_spacing : 1, sc = cols > 1 ? risk_spacing : 1;
    const index_t lines = (cols + sc - 1) / sc, per_line = (rows + sr - 1) / sr;
    const double unit = 1 / sigma;
    const double sum = parallel_sum(lines, threads, [&](index_t a, index_t b) {
        double part = 0.0;
        for (index_t jj = a; jj < b; ++jj) {
            const double *column = z + jj * sc * rows;
            for (index_t i = 0; i < rows; i += sr) {
                const double x = column[i] * unit;
                if (!(std::fabs(x) > t)) {
                    part += x * x - 1;
                    continue;
                }
                const eb::Shrunk s = median(x);
                part += (s.value - x) * (s.value - x) - 1 + 2 * s.slope;
            }
        }
        return part;
    });
    return sum * static_cast<double>(rows * cols) / static_cast<double>(lines * per_line);
}

void eb_shrink(const double *z, index_t m, double sigma, const eb::MedianTable &median, double t,
               double *to, int threads) {
    const double unit = 1 / sigma;
    parallel_ranges(m, threads, [&](index_t a, index_t b) {
        for (index_t i = a; i < b; ++i) {
            const double x = z[i] * unit;
            to[i] = std::fabs(x) > t ? sigma * median(x).value : 0.0;
        }
    });
}

// How many of the m coefficients z lie above t in absolute value.
index_t above(const double *z, index_t m, double t, int threads) {
    return static_cast<index_t>(parallel_sum(m, threads, [&](index_t a, index_t b) {
        index_t count = 0;
        for (index_t i = a; i < b; ++i) count += std::fabs(z[i]) > t;
        return static_cast<double>(count);
    }));
}

// Every subband's prior and threshold, and the total risk of the empirical
// Bayes estimate (squared units of the image, over the transformed domain).
struct EbFit {
    std::vector<eb::Prior> priors;     // 3 per level, finest first
    std::vector<double> thresholds;
    std::vector<std::unique_ptr<eb::MedianTable>> medians;
    double risk = 0.0;
};

// Step 2 for one candidate: every subband's prior, threshold and table, and
// the risk.  Its levels are made one at a time in three arrays (none is
// kept), or into `keep`, which then holds the candidate's transform.
EbFit fit_eb(const Filter<double> &f, const Pyramid2 &p, const double *x, double sigma, double n,
             int threads, Bands *keep = nullptr) {
    EbFit fit;
    const int J = p.levels;
    const index_t m = p.rows * p.cols;
    large_vector<double> coarse, scratch[3];
    auto level = [&](int d, int b) -> const double * {
        return keep ? keep->band(d, b) : scratch[b].data();
    };
    const LevelMade made = [&](int l) {
        const int d = J - l;  // finest first
        for (int b = 0; b < 3; ++b) {
            const double *z = level(d, b);
            const eb::Prior prior = fit_subband_prior(z, p.rows, p.cols, d, sigma, n, prior_fit_size);
            const double th = eb::threshold(prior.w, prior.a);
            fit.priors.push_back(prior);
            fit.thresholds.push_back(th);
            fit.medians.emplace_back(new eb::MedianTable(prior, th, above(z, m, th * sigma, threads)));
            fit.risk += level_weight(d) * sigma * sigma *
                        eb_risk(z, p.rows, p.cols, sigma, *fit.medians.back(), th, threads);
        }
    };
    if (keep) {
        keep->forward(f, x, threads, made);
        return fit;
    }
    coarse.resize(m);
    for (auto &band : scratch) band.resize(m);
    std::vector<std::array<double *, 3>> at(J, {scratch[0].data(), scratch[1].data(), scratch[2].data()});
    std::vector<double *> smooth(J, nullptr);
    smooth[0] = coarse.data();
    decompose2(f, p, x, smooth.data(), reinterpret_cast<double *const(*)[3]>(at.data()), threads,
               made);
    return fit;
}

// The Wiener stage on the bands of `t`, its gains from the stationary
// transform of `pilot`: each band is multiplied in place by its gains, and
// the stage's risk and mean constant are returned.
double wiener(Bands &t, const Filter<double> &f, const double *pilot, double sigma, int threads,
              double *mean_gain) {
    const Pyramid2 &p = t.pyramid();
    const int J = p.levels;
    const index_t m = t.size();
    large_vector<double> scratch[3];
    for (auto &s : scratch) s.resize(m);
    std::vector<std::array<double *, 3>> at(J, {scratch[0].data(), scratch[1].data(), scratch[2].data()});
    // The pilot's smooth levels, its coarsest too, are nobody's: decompose2
    // keeps them in its own arrays.
    std::vector<double *> smooth(J, nullptr);
    const double s2 = sigma * sigma;
    double risk = 0.0, constants = 0.0;
    const LevelMade made = [&](int l) {
        const int d = J - l;
        for (int b = 0; b < 3; ++b) {
            const double *pb = scratch[b].data();
            double *z = t.band(d, b);
            const double c = wiener_constant(parallel_sum(m, threads, [&](index_t a, index_t e) {
                double sum = 0.0;
                for (index_t i = a; i < e; ++i) sum += wiener_change(z[i], pb[i], s2);
                return sum;
            }));
            // The gains, and Stein's risk under them: (g - 1)^2 z^2 - s2 + 2 g s2.
            const double cs2 = c * s2;
            risk += level_weight(d) * parallel_sum(m, threads, [&](index_t a, index_t e) {
                double sum = 0.0;
                for (index_t i = a; i < e; ++i) {
                    const double p2 = pb[i] * pb[i], g = p2 / (p2 + cs2);
                    sum += (g - 1) * (g - 1) * (z[i] * z[i]) + (2 * g - 1) * s2;
                    z[i] *= g;
                }
                return sum;
            });
            constants += c;
        }
    };
    decompose2(f, p, pilot, smooth.data(), reinterpret_cast<double *const(*)[3]>(at.data()),
               threads, made);
    *mean_gain = J > 0 ? constants / (3 * J) : 0.0;
    return risk;
}

// The threshold of a plain method's row for one subband, in noise units:
// the image's pixels are the signal's values, over two axes.
double plain_threshold(const ImageOptions &o, int d, const double *z, index_t m, double sigma,
                       index_t pixels) {
    DenoiseOptions plain;
    plain.method = o.method;
    plain.fixed = o.fixed;
    plain.rule = o.rule;
    plain.axes = 2;
    return o.method->threshold(plain, pixels, d, z, m, sigma);
}

}  // namespace

int image_levels(index_t rows, index_t cols) {
    const int depth = full_depth2(rows, cols, Transform::stationary);
    return std::min(depth, std::max(1, std::min(5, depth - 3)));
}

Problem check_image_denoise(index_t rows, index_t cols, const ImageOptions &o) {
    if (rows < 1 || cols < 1) return Problem(Fault::no_values);
    const int J = o.levels >= 0 ? o.levels : image_levels(rows, cols);
    for (Boundary e : o.ends) {
        const Domain g = domain_of(rows, cols, e);
        const Pyramid2 p{g.rows, g.cols, J, Transform::stationary, Boundary::periodic};
        if (const Problem problem = pyramid2_problem(p, 1)) return problem;
    }
    if (o.method->engine == Engine::plain && o.method->continuous_rule &&
        !rule_def(o.rule).continuous)
        return Problem(Fault::method_needs_continuous_rule, index_of(*o.method));
    return Problem();
}

double image_noise_sd(const double *y, index_t rows, index_t cols, index_t count,
                      const ImageOptions &o, const unsigned char *observed) {
    double best = INFINITY;
    for (const Filter<double> *f : {&o.haar, &o.la8}) {
        std::vector<double> a;
        for (index_t k = 0; k < count; ++k)
            finest_diagonal(*f, y + k * rows * cols, rows, cols, &a,
                            observed ? observed + k * rows * cols : nullptr);
        // A filter whose coefficients nearly all read a gap (la8's, under
        // many isolated ones) is not read.
        if (observed && a.size() < 8) continue;
        best = std::min(best, engine::mad_sigma(a.data(), static_cast<index_t>(a.size())));
    }
    // Where both are, Haar's of every coefficient (once: unmasked, it reads
    // every value).
    if (!std::isfinite(best) && observed) return image_noise_sd(y, rows, cols, count, o);
    return best;
}

void denoise_image(const double *y, index_t rows, index_t cols, const ImageOptions &o,
                   double *out, ImageReport *report) {
    const index_t n = rows * cols;
    const double pixels = static_cast<double>(n);
    const double sigma = o.sigma > 0 ? o.sigma : image_noise_sd(y, rows, cols, 1, o);
    report->sigma = sigma;
    const int J0 = o.levels >= 0 ? o.levels : image_levels(rows, cols);
    report->levels = J0;
    if (J0 == 0 || !(sigma > 0)) {
        std::copy(y, y + n, out);
        report->unchanged = !(sigma > 0);
        return;
    }
    const bool adaptive = o.method->engine == Engine::adaptive;
    const size_t F = adaptive ? o.filters.size() : 1, E = adaptive ? o.ends.size() : 1;
    large_vector<double> continued, estimate;
    // Step 2 (or the one candidate of the fixed choices).
    EbFit best_fit;
    Domain g = domain_of(rows, cols, o.ends[0]);
    double best_risk = 0.0;
    report->risks.assign(adaptive ? F * E : 0, 0.0);
    report->end = o.ends[0];
    auto continued_image = [&](const Domain &d) -> const double * {
        if (d.rows == rows && d.cols == cols) return y;
        continued.resize(d.rows * d.cols);
        continue_image_mirrored(y, rows, cols, d.top, d.left, d.rows, d.cols, continued.data());
        return continued.data();
    };
    auto pyramid_of = [&](const Domain &d) {
        return Pyramid2{d.rows, d.cols, std::min(J0, full_depth2(d.rows, d.cols, Transform::stationary)),
                        Transform::stationary, Boundary::periodic};
    };
    // The last candidate's transform is made where the winner's is held:
    // when it wins, it is not made again.
    std::unique_ptr<Bands> last;
    if (adaptive) {
        for (size_t e = 0; e < E; ++e) {
            const Domain ge = domain_of(rows, cols, o.ends[e]);
            const Pyramid2 p = pyramid_of(ge);
            const double *x = continued_image(ge);
            for (size_t k = 0; k < F; ++k) {
                if (e + 1 == E && k + 1 == F) last.reset(new Bands(p.rows, p.cols, p.levels));
                EbFit fit = fit_eb(o.filters[k], p, x, sigma, pixels, o.threads, last.get());
                // The risk over the image's own pixels, where domains differ.
                const double risk = fit.risk * pixels / static_cast<double>(p.rows * p.cols);
                report->risks[k * E + e] = risk;
                if ((e == 0 && k == 0) || risk < best_risk) {
                    best_fit = std::move(fit);
                    best_risk = risk;
                    g = ge;
                    report->filter = static_cast<int>(k);
                    report->end = o.ends[e];
                }
            }
        }
    }
    // The winner's transform, held: the only one.
    const Pyramid2 p = pyramid_of(g);
    const int A = report->filter;
    const bool last_won = last && A + 1 == static_cast<int>(F) && report->end == o.ends[E - 1];
    if (!last_won) last.reset();
    if (!last) {
        last.reset(new Bands(p.rows, p.cols, p.levels));
        last->forward(o.filters[A], continued_image(g), o.threads);
    }
    // The continued image is made again where a transform needs it: one
    // array less beside the held levels.
    large_vector<double>().swap(continued);
    Bands &t = *last;
    estimate.resize(g.rows * g.cols);
    report->levels = t.levels();
    if (!adaptive) {
        const int J = t.levels();
        for (int d = 1; d <= J; ++d)
            for (int b = 0; b < 3; ++b)
                report->thresholds.push_back(plain_threshold(o, d, t.band(d, b), t.size(), sigma, n));
        t.inverse(o.filters[A], [&](int d, int b, double *z) {
            rule_def(o.rule).shrink_level(z, t.size(), sigma, report->thresholds[3 * (d - 1) + b]);
        }, estimate.data(), o.threads);
    } else {
        report->thresholds = best_fit.thresholds;
        // Step 3 in a basis of a shorter filter than the pilot's first, the
        // shortest first: gains whose pilot came from the same coefficients
        // look better to Stein's estimate than they are (held, yet they
        // follow the noise), and a shorter filter's basis does not repeat a
        // smoother pilot's errors; where the pilot's filter is the shortest
        // (edges and flat regions, Haar's kind of image) a smoother basis
        // would ring, so its own serves.
        std::vector<int> order;
        for (int k = 0; k < static_cast<int>(F); ++k)
            if (o.filters[k].length() < o.filters[A].length()) order.push_back(k);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return o.filters[a].length() < o.filters[b].length();
        });
        order.push_back(A);
        // The pilot's levels are shrunk where they lie; where the stage
        // starts in the pilot's own basis, that transform is made again (a
        // Haar transform, as the pilot's filter is then the shortest, costs
        // less than the three arrays it would take to keep it).
        t.inverse(o.filters[A], [&](int d, int b, double *z) {
            const int k = 3 * (d - 1) + b;
            eb_shrink(z, t.size(), sigma, *best_fit.medians[k], best_fit.thresholds[k], z,
                      o.threads);
        }, estimate.data(), o.threads);
        if (o.method->wiener) {
            for (int k : order) {
                t.forward(o.filters[k], continued_image(g), o.threads);
                large_vector<double>().swap(continued);
                double gain = 0.0;
                const double risk = wiener(t, o.filters[k], estimate.data(), sigma, o.threads,
                                           &gain) *
                                    pixels / static_cast<double>(t.size());
                if (risk < best_risk) {
                    report->wiener = true;
                    report->wiener_filter = k;
                    report->gain = gain;
                    t.inverse(o.filters[k], estimate.data(), o.threads);
                    break;
                }
            }
        }
    }
    crop(estimate.data(), g, rows, cols, out);
}

namespace {

const double r3 = 1 / std::sqrt(3.0), r2 = 1 / std::sqrt(2.0), r6 = 1 / std::sqrt(6.0);

// The opponent channels of three (k = 0, 1, 2 of the orthonormal rows), and
// back by the transpose.
void to_opponent(const double *rgb, index_t n, double *out) {
    const double *r = rgb, *g = rgb + n, *b = rgb + 2 * n;
    for (index_t i = 0; i < n; ++i) {
        out[i] = (r[i] + g[i] + b[i]) * r3;
        out[n + i] = (r[i] - b[i]) * r2;
        out[2 * n + i] = (r[i] - 2 * g[i] + b[i]) * r6;
    }
}

void from_opponent(const double *c, index_t n, double *rgb) {
    const double *y = c, *u = c + n, *v = c + 2 * n;
    for (index_t i = 0; i < n; ++i) {
        rgb[i] = y[i] * r3 + u[i] * r2 + v[i] * r6;
        rgb[n + i] = y[i] * r3 - 2 * v[i] * r6;
        rgb[2 * n + i] = y[i] * r3 - u[i] * r2 + v[i] * r6;
    }
}

}  // namespace

namespace {

// denoise_stack() of an image without gaps; `sigmas` (one per image, or
// empty): the noise sds given.
void stack_once(const double *y, index_t rows, index_t cols, index_t count, bool colour,
                bool counts, const ImageOptions &o, const std::vector<double> &sigmas, double *out,
                std::vector<ImageReport> *reports) {
    const index_t n = rows * cols;
    reports->assign(count, ImageReport());
    std::vector<double> input;
    const double *x = y;
    if (counts || colour) {
        input.resize(n * count);
        for (index_t i = 0; i < n * count; ++i) input[i] = counts ? anscombe_root(y[i]) : y[i];
        if (colour) {
            std::vector<double> rgb(input.begin(), input.begin() + 3 * n);
            to_opponent(rgb.data(), n, input.data());
        }
        x = input.data();
    }
    ImageOptions each = o;
    if (counts) each.sigma = 1.0;
    if (colour && each.sigma <= 0 && sigmas.empty()) each.sigma = image_noise_sd(x, rows, cols, 3, o);
    // Frames share out the threads, one each; a single image uses them all.
    const int outer = count > 1 ? std::max(o.threads, 1) : 1;
    if (outer > 1) each.threads = 1;
    parallel_pieces(count, outer, [&](index_t k) {
        ImageOptions one = each;
        if (!sigmas.empty()) one.sigma = sigmas[k];
        denoise_image(x + k * n, rows, cols, one, out + k * n, &(*reports)[k]);
    });
    if (colour) {
        std::vector<double> c(out, out + 3 * n);
        from_opponent(c.data(), n, out);
    }
    if (counts)
        for (index_t i = 0; i < n * count; ++i) out[i] = anscombe_inverse(out[i]);
}

// One image (rows x cols) with its gaps filled: a missing pixel by the
// straight lines down its column and along its row between the observed
// pixels on either side (the nearest past an edge), the mean of the two
// (where a whole row or column is missing, the other alone; where both, the
// observed pixels' mean).
void fill_image_gaps(const double *y, const unsigned char *observed, index_t rows, index_t cols,
                     double *out) {
    const index_t n = rows * cols;
    double sum = 0.0, count = 0.0;
    for (index_t i = 0; i < n; ++i)
        if (observed[i]) {
            sum += y[i];
            count += 1;
        }
    std::vector<double> along(n, 0.0), weight(n, 0.0), line;
    // Line k of `length` pixels `step` apart from `first`.
    auto fill_line = [&](index_t first, index_t step, index_t length) {
        line.resize(length);
        bool any = false;
        for (index_t k = 0; k < length; ++k) {
            line[k] = observed[first + k * step] ? y[first + k * step] : NAN;
            any = any || observed[first + k * step];
        }
        if (!any) return;
        const Gaps g = find_gaps(line.data(), length);
        std::vector<double> filled(length);
        fill_gaps(line.data(), g, filled.data());
        for (index_t t : g.missing) {
            along[first + t * step] += filled[t];
            weight[first + t * step] += 1;
        }
    };
    for (index_t j = 0; j < cols; ++j) fill_line(j * rows, 1, rows);
    for (index_t i = 0; i < rows; ++i) fill_line(i, rows, cols);
    for (index_t i = 0; i < n; ++i)
        out[i] = observed[i] ? y[i] : weight[i] > 0 ? along[i] / weight[i] : sum / count;
}

}  // namespace

void denoise_stack(const double *y, index_t rows, index_t cols, index_t count, bool colour,
                   bool counts, const ImageOptions &o, double *out,
                   std::vector<ImageReport> *reports) {
    const index_t n = rows * cols;
    const Gaps gaps = find_gaps(y, n * count);
    if (gaps.none()) {
        stack_once(y, rows, cols, count, colour, counts, o, {}, out, reports);
        return;
    }
    // Missing pixels (core_gaps.h): the noise read from the coefficients
    // that read no gap, then rounds of the estimate, each on the stack with
    // its gaps filled by the last.  A colour pixel missing in one channel is
    // missing in all three opponent channels, whose noise is read at once.
    std::vector<double> fill(n * count);
    const unsigned char *seen = gaps.observed.data();
    for (index_t k = 0; k < count; ++k)
        fill_image_gaps(y + k * n, seen + k * n, rows, cols, fill.data() + k * n);
    // A line carried past an edge can go below zero, which no count does
    // (nor Anscombe's root take).
    if (counts)
        for (double &v : fill) v = std::max(v, 0.0);
    std::vector<double> sigmas(count, o.sigma);
    if (counts) {
        std::fill(sigmas.begin(), sigmas.end(), 1.0);
    } else if (!(o.sigma > 0)) {
        const index_t first = colour ? 3 : 0;
        if (colour) {
            std::vector<double> c(3 * n);
            std::vector<unsigned char> all(3 * n);
            to_opponent(fill.data(), n, c.data());
            for (index_t i = 0; i < n; ++i)
                all[i] = all[n + i] = all[2 * n + i] = seen[i] && seen[n + i] && seen[2 * n + i];
            sigmas[0] = sigmas[1] = sigmas[2] = image_noise_sd(c.data(), rows, cols, 3, o, all.data());
        }
        for (index_t k = first; k < count; ++k)
            sigmas[k] = image_noise_sd(fill.data() + k * n, rows, cols, 1, o, seen + k * n);
    }
    for (int round = 0; round < gap_rounds; ++round) {
        stack_once(fill.data(), rows, cols, count, colour, counts, o, sigmas, out, reports);
        refill(gaps, out, fill.data());
    }
}

}  // namespace dorvix
