// Real kernels: boundary rule, filtering with decimation, pyramid
// decomposition, reconstruction step, packets, rotations and average basis.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dorvix_host.h"
#include "dorvix_kernels.h"
#include "host_stub.h"

namespace {

// The worked examples are short sums of products of 1/sqrt(2): a few
// roundings away from the exact values.
const double kTol = 1e-12;
// Short name for 1/sqrt(2), which is both taps of the Haar filter. Expected values written as
// multiples of r2 follow directly from the sums, for example (1 + 2) * r2 = 3 * r2.
const double r2 = 1.0 / std::sqrt(2.0);
// Text carried by the exception when a kernel stops. It is compared as a whole string, so the
// final newline counts.
const std::string kStop = "This should not happen. Stopping.\n";

typedef std::vector<double> Vec;

// Four-tap Daubechies (extremal phase) low-pass filter, orthonormal.
Vec daub4() {
    // The taps sum to 8 / (4 sqrt(2)) = sqrt(2), so a constant signal grows by sqrt(2) at each
    // smoothing level, as it does with the Haar pair.
    const double s3 = std::sqrt(3.0);
    const double d = 4.0 * std::sqrt(2.0);
    return Vec{(1 + s3) / d, (3 + s3) / d, (3 - s3) / d, (1 - s3) / d};
}

// Fixture for all the kernel tests. The stub's console and error text is shared by the whole
// process and several tests compare it in full, so it is reset before and after each test to keep
// one test's output out of the next.
class RealKernels : public ::testing::Test {
  protected:
    void SetUp() override { host_stub::reset(); }
    void TearDown() override { host_stub::reset(); }
};

void expect_near_all(const Vec &got, const Vec &want, const std::string &what) {
    // The size check protects the indexing below. ASSERT leaves only this helper, so a calling
    // test carries on after a mismatch.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], kTol) << what << " [" << i << "]";
}

// Expect `call` to stop the host call with the boundary rule's error after
// writing exactly `errors` to the error stream.
template <class F>
void expect_stop(F call, const std::string &errors, const std::string &what) {
    // Only the error text is cleared here, so the comparison at the end sees what this call wrote
    // and nothing earlier.
    host_stub::errors.clear();
    try {
        call();
        // Reached only when the call returns normally. An exception of another type is not caught
        // here and fails the test by itself.
        ADD_FAILURE() << what << ": no stop";
    } catch (const host_stub::Stopped &e) {
        EXPECT_EQ(std::string(e.what()), kStop) << what;
    }
    EXPECT_EQ(host_stub::errors, errors) << what;
}

// ---- independent oracles ----------------------------------------------------

// Position p of a vector of n, extended periodically or symmetrically (end
// samples repeated), by plain arithmetic on the extended sequence.
int extend(int p, int n, int boundary) {
    // The remainder in C++ takes the sign of the dividend, so n is added before the second
    // remainder: for n = 4, p = -5 gives -1, then 3.
    if (boundary == 1) return ((p % n) + n) % n;
    int period = 2 * n;
    int q = ((p % period) + period) % period;  // position in x0..x(n-1) x(n-1)..x0
    // The second half of the period runs backwards: for n = 4, p = 5 gives 7 - 5 = 2 and p = -1
    // gives q = 7, then 0. This extension goes on without end, while reflect stops beyond one
    // length, so the two can be compared only within that reach.
    return q < n ? q : period - 1 - q;
}

// output n = sum_m h[m] x[s n + m spacing], logical indices, taps m ascending.
Vec naive_lowpass(const Vec &x, int first, const Vec &h, int out_first, int out_last, int s,
                  int spacing, int boundary) {
    Vec out;
    for (int n = out_first; n <= out_last; ++n) {
        double sum = 0.0;
        for (size_t m = 0; m < h.size(); ++m) {
            // Subtracting first turns a logical index into a place in x: with first = 3, logical
            // index 3 is x[0].
            int p = extend(s * n + static_cast<int>(m) * spacing - first,
                           static_cast<int>(x.size()), boundary);
            sum += x[p] * h[m];
        }
        out.push_back(sum);
    }
    return out;
}

// output n = sum_m (-1)^(m+1) h[m] x[s n + spacing (1 - m)], taps m ascending.
Vec naive_highpass(const Vec &x, int first, const Vec &h, int out_first, int out_last, int s,
                   int spacing, int boundary) {
    Vec out;
    for (int n = out_first; n <= out_last; ++n) {
        double sum = 0.0;
        for (size_t m = 0; m < h.size(); ++m) {
            // Tap 0 reads one spacing after s n, tap 1 reads s n itself and later taps go
            // backwards. With n = 0, spacing 1 and eight periodic samples, four taps read
            // positions 1, 0, 7, 6.
            int p = extend(s * n + spacing * (1 - static_cast<int>(m)) - first,
                           static_cast<int>(x.size()), boundary);
            double prod = x[p] * h[m];
            // Even taps are subtracted and odd taps added as the loop runs, not in two partial
            // sums, because the tests compare the result for exact equality and rounding depends
            // on the order.
            if (m % 2 == 0) {
                sum -= prod;
            } else {
                sum += prod;
            }
        }
        out.push_back(sum);
    }
    return out;
}

// One inverse step by brute force over k: a coarse coefficient k reaches the
// finer n through filter index n - s k (smooth) and s k + 1 - n (detail), only
// indices inside the filter count; the smooth sum starts at the halving
// ceil((n - L + 1) / 2) and the detail sum at ceil((n - 1) / 2).
Vec naive_conbar(const Vec &c, int c_first, const Vec &d, int d_first, const Vec &h,
                 int out_first, int out_last, int s) {
    const int L = static_cast<int>(h.size());
    // Goes through double because integer division rounds towards zero and would need separate
    // care for negative values: -3 must give -1 and -2 must give -1 as well.
    auto ceil_half = [](int a) { return static_cast<int>(std::ceil(a / 2.0)); };
    Vec out;
    for (int n = out_first; n <= out_last; ++n) {
        double sum_c = 0.0, sum_d = 0.0;
        // With a step of 0 the filter index would not depend on k, and each k in the range could
        // pass the test. The sums stay 0 instead.
        if (s > 0) {
            // The range only has to exceed the reach of the filter: for a step of at least 1, a
            // useful k is no further from 0 than |n| + L, which is small for the outputs tested.
            // Ascending k fixes the order of the rounding.
            for (int k = -200; k <= 200; ++k) {
                int f = n - s * k;
                // For a step of 2 the halving bound agrees with f < L. For a step of 1 it can cut
                // terms: with n = 0 and L = 4 it starts at k = -1, so the taps 2 and 3 at k = -2
                // and -3 are left out.
                if (k >= ceil_half(n - L + 1) && f >= 0 && f < L)
                    sum_c += h[f] * c[extend(k - c_first, static_cast<int>(c.size()), 1)];
            }
            for (int k = -200; k <= 200; ++k) {
                int f = s * k + 1 - n;
                // For a step of 2 this bound is the same as f >= 0. For a step of 1 it can be
                // tighter: at n = 0 it starts at k = 0, so k = -1, which would use tap 0, is left
                // out.
                if (k >= ceil_half(n - 1) && f >= 0 && f < L)
                    sum_d += h[f] * d[extend(k - d_first, static_cast<int>(d.size()), 1)];
            }
        }
        // The two sums are completed separately and joined once, which matters for exact
        // comparison. Testing for 0 also sorts negative outputs correctly, since -3 % 2 is -1.
        out.push_back(n % 2 == 0 ? sum_c + sum_d : sum_c - sum_d);
    }
    return out;
}

// Runs conbar with all first indices 0 and the periodic rule. The output starts at -99, so a
// position that conbar fails to write shows up in the comparison.
Vec conbar_periodic(const Vec &c, const Vec &d, const Vec &h, int out_count, int type = 1) {
    Vec out(out_count, -99.0);
    conbar(c.data(), static_cast<int>(c.size()), 0, d.data(), static_cast<int>(d.size()), 0,
           h.data(), static_cast<int>(h.size()), out.data(), out_count, 0, out_count - 1, type, 1);
    return out;
}

// ---- boundary rule ----------------------------------------------------------

TEST_F(RealKernels, ReflectMapsTheTableOfExamples) {
    struct Row {
        int index, periodic, symmetric;  // -1: the symmetric rule fails
    };
    // For length 4 the symmetric rule covers -4 to 7, one length beyond each end; -5 and 8 are the
    // first indices outside it. Inside, a left index i maps to -i - 1 and a right one to 2N - i -
    // 1, so -2 gives 1 and 5 gives 2.
    const Row rows[] = {{-5, 3, -1}, {-4, 0, 3}, {-2, 2, 1}, {-1, 3, 0}, {4, 0, 3},
                        {5, 1, 2},   {7, 3, 0},  {8, 0, -1}, {9, 1, -1}};
    for (const Row &row : rows) {
        EXPECT_EQ(reflect(row.index, 4, 1), row.periodic) << "periodic " << row.index;
        if (row.symmetric >= 0) {
            EXPECT_EQ(reflect(row.index, 4, 2), row.symmetric) << "symmetric " << row.index;
        } else {
            // The message reports the index after mirroring, not the one passed in: -5 is reported
            // as 4, 8 as -1 and 9 as -2.
            const int r = row.index < 0 ? -row.index - 1 : 2 * 4 - row.index - 1;
            expect_stop([&] { reflect(row.index, 4, 2); },
                        "reflect: access error (" + std::to_string(r) + ",4)\n",
                        "symmetric " + std::to_string(row.index));
        }
    }
    EXPECT_TRUE(host_stub::console.empty());
}

TEST_F(RealKernels, ReflectEdgeCases) {
    // An index already inside the vector comes back unchanged whatever the code, even an unknown
    // one: the code matters only once the index is out of range.
    for (int code : {1, 2, 3, 0, -7})
        for (int i = 0; i < 4; ++i) EXPECT_EQ(reflect(i, 4, code), i) << "code " << code;
    EXPECT_EQ(reflect(-9, 4, 1), 3);
    EXPECT_EQ(reflect(1000, 4, 1), 0);
    EXPECT_EQ(reflect(-4, 4, 1), 0);
    EXPECT_EQ(reflect(-8, 4, 1), 0);
    EXPECT_EQ(reflect(-1, 4, 2), 0);
    EXPECT_EQ(reflect(4, 4, 2), 3);
    // With a single sample each periodic index lands on 0. The symmetric rule below still accepts
    // only -1 and 1 outside the vector.
    for (int i : {-7, -1, 1, 2, 100}) EXPECT_EQ(reflect(i, 1, 1), 0) << i;
    EXPECT_EQ(reflect(-1, 1, 2), 0);
    EXPECT_EQ(reflect(1, 1, 2), 0);
    expect_stop([] { reflect(-2, 1, 2); }, "reflect: access error (1,1)\n", "N=1, -2");
    expect_stop([] { reflect(2, 1, 2); }, "reflect: access error (-1,1)\n", "N=1, 2");
    expect_stop([] { reflect(-5, 4, 2); }, "reflect: access error (4,4)\n", "-N-1");
    expect_stop([] { reflect(8, 4, 2); }, "reflect: access error (-1,4)\n", "2N");
}

TEST_F(RealKernels, ReflectUnknownCodeMessages) {
    // The wording depends on the side: a negative index reports the code's value, an index past
    // the end does not. Both texts are compared character by character.
    expect_stop([] { reflect(-1, 4, 3); }, "reflect: Unknown boundary correctionvalue of 3\n",
                "code 3 left");
    expect_stop([] { reflect(4, 4, 3); }, "reflect: Unknown boundary correction\n",
                "code 3 right");
}

TEST_F(RealKernels, ReflectLengthBelowOneStopsWithoutDividing) {
    for (int code : {1, 2, 3}) {
        // Index 0 is also refused here, because a vector of length 0 has no valid position. The
        // length is judged whatever the code is, and the index is reported as passed in, without
        // mirroring.
        expect_stop([&] { reflect(0, 0, code); },
                    "reflect: access error (0,0)\nreflect: vector length below 1\n", "N=0");
        expect_stop([&] { reflect(5, -3, code); },
                    "reflect: access error (5,-3)\nreflect: vector length below 1\n", "N=-3");
    }
    // INT_MIN % -1 is undefined in C++ because the quotient does not fit an int, so the length has
    // to be refused before any remainder is taken.
    expect_stop([] { reflect(INT_MIN, -1, 1); },
                "reflect: access error (" + std::to_string(INT_MIN) +
                    ",-1)\nreflect: vector length below 1\n",
                "INT_MIN / -1 never computed");
}

TEST_F(RealKernels, ReflectStaysInsideTheIntRangeAtItsExtremes) {
    EXPECT_EQ(reflect(INT_MIN, 4, 1), 0);
    EXPECT_EQ(reflect(INT_MAX, 4, 1), INT_MAX % 4);
    // 2N does not fit an int here although the result does, so an implementation that forms 2 * N
    // first in int would overflow.
    EXPECT_EQ(reflect(INT_MAX, INT_MAX - 1, 2), INT_MAX - 3);  // 2N - i - 1
    EXPECT_EQ(reflect(-INT_MAX, INT_MAX, 2), INT_MAX - 1);
    // Negating INT_MIN overflows, but its mirror -(i + 1) is exactly INT_MAX. That value must
    // appear in the message.
    expect_stop([] { reflect(INT_MIN, 4, 2); },
                "reflect: access error (" + std::to_string(INT_MAX) + ",4)\n", "INT_MIN");
}

// ---- filtering with decimation ----------------------------------------------

TEST_F(RealKernels, ConvolveHaarWorkedExample) {
    const Vec x{1, 2, 3, 4, 5, 6, 7, 8};
    const Vec h{r2, r2};
    Vec c(4), d(4);
    // Type 1 moves two inputs per output, so eight inputs give four outputs. Output 0 is (1 + 2) *
    // r2 for the smooth part and (-2 + 1) * r2 for the detail.
    convolveC(x.data(), 8, 0, h.data(), 2, c.data(), 0, 3, 1, 1, 1);
    convolveD(x.data(), 8, 0, h.data(), 2, d.data(), 0, 3, 1, 1, 1);
    expect_near_all(c, Vec{3 * r2, 7 * r2, 11 * r2, 15 * r2}, "smooth");
    expect_near_all(d, Vec{-r2, -r2, -r2, -r2}, "detail");
}

TEST_F(RealKernels, ConvolveFourTapsReadTheDocumentedPositions) {
    // Four different taps, so each output value tells which tap read the unit sample. Small whole
    // numbers make the exact comparison valid.
    const Vec h{1, 2, 3, 4};
    // Unit input at position p: the output is the tap (with its sign) that reads p.
    const double low_n3[8] = {3, 4, 0, 0, 0, 0, 1, 2};     // positions 6 7 0 1
    // Indexed by the position of the unit input: position 1 is read by tap 0 with a minus,
    // position 0 by tap 1 with a plus, and the wrapped positions 7 and 6 by taps 2 and 3.
    const double high_n0[8] = {2, -1, 0, 0, 0, 0, 4, -3};  // positions 1 0 7 6: - + - +
    for (int p = 0; p < 8; ++p) {
        Vec x(8, 0.0);
        x[p] = 1.0;
        Vec c(4), d(4);
        convolveC(x.data(), 8, 0, h.data(), 4, c.data(), 0, 3, 1, 1, 1);
        convolveD(x.data(), 8, 0, h.data(), 4, d.data(), 0, 3, 1, 1, 1);
        EXPECT_EQ(c[3], low_n3[p]) << "low-pass n=3, unit at " << p;
        EXPECT_EQ(d[0], high_n0[p]) << "high-pass n=0, unit at " << p;
    }
}

TEST_F(RealKernels, ConvolveMatchesTheOracleWithOffsetsSpacingsAndBoundaries) {
    Vec x;
    for (int i = 0; i < 11; ++i) x.push_back(std::sin(1.0 + 0.7 * i) + 0.1 * i);
    const Vec h{0.3, -0.2, 0.55, 0.125, -0.05};
    struct Case {
        int in_first, out_first, out_last, type, spacing, boundary;
    };
    // The symmetric cases keep their reads within -11 to 21, one length beyond either end of the
    // 11 samples, because reflect would stop otherwise. The periodic cases may go further: first
    // index 5 with spacing 4 reads down to position -17.
    const Case cases[] = {
        {0, 0, 5, 1, 1, 1},   {3, 1, 7, 1, 1, 1},   {-4, -3, 2, 1, 1, 1}, {0, 0, 10, 2, 1, 1},
        {2, -2, 12, 2, 2, 1}, {5, 0, 10, 2, 4, 1},  {0, 0, 5, 1, 1, 2},   {3, 1, 7, 1, 1, 2},
        {0, 0, 10, 2, 2, 2},  {-1, 0, 9, 2, 1, 2},
    };
    for (const Case &k : cases) {
        const std::string what = "in_first " + std::to_string(k.in_first) + " outputs " +
                                 std::to_string(k.out_first) + ".." + std::to_string(k.out_last) +
                                 " type " + std::to_string(k.type) + " spacing " +
                                 std::to_string(k.spacing) + " boundary " +
                                 std::to_string(k.boundary);
        const int count = k.out_last - k.out_first + 1;
        // Type 1 halves the rate, so its outputs are two inputs apart; type 2 keeps one output per
        // input.
        const int s = k.type == 1 ? 2 : 1;
        Vec c(count), d(count);
        convolveC(x.data(), 11, k.in_first, h.data(), 5, c.data(), k.out_first, k.out_last, k.type,
                  k.spacing, k.boundary);
        convolveD(x.data(), 11, k.in_first, h.data(), 5, d.data(), k.out_first, k.out_last, k.type,
                  k.spacing, k.boundary);
        // Same taps, same order: equal to the bit.
        EXPECT_EQ(c, naive_lowpass(x, k.in_first, h, k.out_first, k.out_last, s, k.spacing,
                                   k.boundary))
            << what;
        EXPECT_EQ(d, naive_highpass(x, k.in_first, h, k.out_first, k.out_last, s, k.spacing,
                                    k.boundary))
            << what;
    }
}

TEST_F(RealKernels, ConvolveEmptyFilterAndEmptyRange) {
    const Vec x{1, 2, 3, 4};
    const Vec h{1, 1};
    Vec c(2, 7.0), d(2, 7.0);
    // A filter count of 0 or below is an empty sum: the outputs are still written, as 0, and do
    // not keep their old 7.
    convolveC(x.data(), 4, 0, h.data(), 0, c.data(), 0, 1, 1, 1, 1);
    convolveD(x.data(), 4, 0, h.data(), -3, d.data(), 0, 1, 1, 1, 1);
    EXPECT_EQ(c, Vec(2, 0.0));
    EXPECT_EQ(d, Vec(2, 0.0));
    Vec untouched(2, 7.0);
    // With the last output below the first there is nothing to compute, so the buffer must stay as
    // it was.
    convolveC(x.data(), 4, 0, h.data(), 2, untouched.data(), 1, 0, 1, 1, 1);
    convolveD(x.data(), 4, 0, h.data(), 2, untouched.data(), 1, 0, 1, 1, 1);
    EXPECT_EQ(untouched, Vec(2, 7.0));
}

// ---- pyramid decomposition --------------------------------------------------

// Layout with levels stacked from 0 upward, first indices 0: 2^l coefficients
// per level (standard) or n at every level (stationary).
struct Pyramid {
    int J;
    // First index, last index and offset of each level, for the smooth array (sf, sl, so) and the
    // detail array (df, dl, doff). The offsets count from the start of the stacked array.
    std::vector<int> sf, sl, so, df, dl, doff;
    Vec smooth, detail;

    Pyramid(const Vec &data, int levels, bool stationary) : J(levels) {
        const int n = static_cast<int>(data.size());
        int s_size = 0, d_size = 0;
        for (int l = 0; l <= J; ++l) {
            // The standard width comes from the level, not from the data, so the data must hold
            // exactly 2^levels values or the copy below would not match level J. With 3 levels the
            // smooth widths 1, 2, 4, 8 start at 0, 1, 3, 7.
            const int w = stationary ? n : (1 << l);
            sf.push_back(0);
            sl.push_back(w - 1);
            so.push_back(s_size);
            s_size += w;
            // The finest level J holds the input and has no detail of its own, so the detail array
            // stacks one level fewer.
            if (l < J) {
                df.push_back(0);
                dl.push_back(w - 1);
                doff.push_back(d_size);
                d_size += w;
            }
        }
        df.push_back(0);  // keeps the detail arrays addressable when J = 0
        dl.push_back(-1);
        doff.push_back(0);
        // The marker -99 makes levels that were never computed easy to tell from results. Only
        // level J is filled in, and the decomposition works down from there.
        smooth.assign(s_size, -99.0);
        detail.assign(d_size > 0 ? d_size : 1, -99.0);
        std::copy(data.begin(), data.end(), smooth.begin() + so[J]);
    }

    void run(const Vec &h, int type, int boundary, int *status) {
        // wavedecomp takes each scalar by address, so the filter length needs a variable of its
        // own. The status is read on entry as the request for messages and overwritten on exit
        // with the result code.
        const int L = static_cast<int>(h.size());
        wavedecomp(smooth.data(), detail.data(), h.data(), &L, &J, sf.data(), sl.data(), so.data(),
                   df.data(), dl.data(), doff.data(), &type, &boundary, status);
    }

    Vec smooth_level(int l) const {
        return Vec(smooth.begin() + so[l], smooth.begin() + so[l] + sl[l] - sf[l] + 1);
    }
    Vec detail_level(int l) const {
        return Vec(detail.begin() + doff[l], detail.begin() + doff[l] + dl[l] - df[l] + 1);
    }
};

TEST_F(RealKernels, WavedecompHaarWorkedExampleAndMessages) {
    Pyramid p(Vec{1, 2, 3, 4, 5, 6, 7, 8}, 3, false);
    // A status of 1 on entry asks for the progress messages checked at the end; on return it must
    // have become 0.
    int status = 1;
    p.run(Vec{r2, r2}, 1, 1, &status);
    EXPECT_EQ(status, 0);
    expect_near_all(p.smooth_level(2), Vec{3 * r2, 7 * r2, 11 * r2, 15 * r2}, "smooth 2");
    expect_near_all(p.detail_level(2), Vec{-r2, -r2, -r2, -r2}, "detail 2");
    // Each level is computed from the smooth values one level up: (3 + 7) / 2 = 5 and (11 + 15) /
    // 2 = 13, with details (3 - 7) / 2 = -2 and (11 - 15) / 2 = -2.
    expect_near_all(p.smooth_level(1), Vec{5, 13}, "smooth 1");
    expect_near_all(p.detail_level(1), Vec{-2, -2}, "detail 1");
    expect_near_all(p.smooth_level(0), Vec{18 * r2}, "smooth 0");
    expect_near_all(p.detail_level(0), Vec{-8 * r2}, "detail 0");
    EXPECT_EQ(host_stub::console,
              "Periodic boundary method\nStandard wavelet decomposition\n"
              "Decomposing into level: 2 1 0 \n");
    EXPECT_TRUE(host_stub::errors.empty());
}

TEST_F(RealKernels, WavedecompStatusCodesAndSilence) {
    const Vec data{1, 2, 3, 4};
    struct Case {
        int status_in, type, boundary, status_out;
        std::string console;
    };
    // Only an entry status of exactly 1 turns on progress messages; 2 is as silent as 0. The
    // boundary is checked before the type, so a case with both unknown returns 1, not 2. The
    // unknown-boundary message appears even when silent, the unknown-type message only when
    // messages are on.
    const Case cases[] = {
        {0, 1, 1, 0, ""},
        {2, 2, 2, 0, ""},
        {1, 2, 2, 0,
         "Symmetric boundary method\nStationary wavelet decomposition\n"
         "Decomposing into level: 1 0 \n"},
        {0, 1, 3, 1, "Unknown boundary correction method\n"},
        {1, 1, 0, 1, "Unknown boundary correction method\n"},
        {0, 3, 1, 2, ""},
        {1, 3, 1, 2, "Periodic boundary method\nUnknown decomposition type\n"},
        {0, 3, 3, 1, "Unknown boundary correction method\n"},
    };
    for (const Case &k : cases) {
        // The console text accumulates, so each case needs its own reset on top of the one in the
        // fixture.
        host_stub::reset();
        Pyramid p(data, 2, k.type == 2);
        // Copies taken before the call show that a refused request leaves both arrays unchanged,
        // including the -99 markers.
        const Vec smooth_before = p.smooth, detail_before = p.detail;
        int status = k.status_in;
        p.run(Vec{r2, r2}, k.type, k.boundary, &status);
        const std::string what = "status " + std::to_string(k.status_in) + " type " +
                                 std::to_string(k.type) + " boundary " +
                                 std::to_string(k.boundary);
        EXPECT_EQ(status, k.status_out) << what;
        EXPECT_EQ(host_stub::console, k.console) << what;
        if (k.status_out != 0) {
            EXPECT_EQ(p.smooth, smooth_before) << what;
            EXPECT_EQ(p.detail, detail_before) << what;
        }
    }
}

TEST_F(RealKernels, WavedecompWithoutLevels) {
    // One value is a complete level 0, so no step runs: the call still succeeds and the list of
    // levels is printed empty.
    Pyramid p(Vec{5}, 0, false);
    int status = 1;
    p.run(Vec{r2, r2}, 1, 1, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(host_stub::console,
              "Periodic boundary method\nStandard wavelet decomposition\n"
              "Decomposing into level: \n");
}

TEST_F(RealKernels, WavedecompStationarySpreadsTheTaps) {
    Vec data;
    for (int i = 0; i < 8; ++i) data.push_back(std::cos(0.9 * i) + i);
    // Symmetric extension reaches one length only: two taps at spacing 4 fit.
    const Vec filters[2] = {daub4(), Vec{0.6, 0.8}};
    for (int boundary : {1, 2}) {
        const Vec &h = filters[boundary - 1];
        Pyramid p(data, 3, true);
        int status = 0;
        p.run(h, 2, boundary, &status);
        ASSERT_EQ(status, 0);
        Vec finer = data;
        int spacing = 1;  // level 2 adjacent taps, level 1 two apart, level 0 four
        for (int l = 2; l >= 0; --l) {
            const Vec c = naive_lowpass(finer, 0, h, 0, 7, 1, spacing, boundary);
            EXPECT_EQ(p.smooth_level(l), c) << "smooth level " << l << " boundary " << boundary;
            EXPECT_EQ(p.detail_level(l), naive_highpass(finer, 0, h, 0, 7, 1, spacing, boundary))
                << "detail level " << l << " boundary " << boundary;
            // The next coarser level filters this smooth result, not the original data, so the
            // oracle has to follow the same chain.
            finer = c;
            spacing *= 2;
        }
    }
}

TEST_F(RealKernels, WavedecompSymmetricFilterLongerThanALevelStops) {
    Pyramid p(Vec{1, 2, 3, 4, 5, 6, 7, 8}, 3, false);
    // With six taps the furthest low-pass read is 6 + 5 = 11 at level 2 (limit 15) and 2 + 5 = 7
    // at level 1 (limit 7), so level 1 just fits.
    const Vec h(6, 0.25);
    int status = 0;
    try {
        p.run(h, 1, 2, &status);
        ADD_FAILURE() << "no stop";
    } catch (const host_stub::Stopped &e) {
        EXPECT_EQ(std::string(e.what()), kStop);
    }
    // Levels 2 and 1 stay within one length of their ends; level 0 (two
    // coefficients) reads position 4, 2N - 4 - 1 = -1.
    EXPECT_EQ(host_stub::errors, "reflect: access error (-1,2)\n");
    // The levels finished before the stop remain in the caller's array; the stop does not undo
    // them.
    const Vec level2 = naive_lowpass(Vec{1, 2, 3, 4, 5, 6, 7, 8}, 0, h, 0, 3, 2, 1, 2);
    EXPECT_EQ(p.smooth_level(2), level2);
    EXPECT_EQ(p.smooth_level(1), naive_lowpass(level2, 0, h, 0, 1, 2, 1, 2));
}

// The spacing doubles once per level computed: 31 stationary levels reach a
// spacing of 2^30 at level 0, and nothing doubles it past the int range.
TEST_F(RealKernels, StationarySpacingIsNotDoubledPastTheCoarsestLevel) {
    // With one periodic sample each read lands on position 0 whatever the spacing, and the single
    // tap 0.5 halves the value at each level. Level l has seen 31 - l halvings, which doubles hold
    // exactly. The detail is the same product with the minus sign of tap 0.
    Pyramid p(Vec{3.0}, 31, true);
    int status = 0;
    p.run(Vec{0.5}, 2, 1, &status);
    EXPECT_EQ(status, 0);
    for (int l = 0; l < 31; ++l) {
        EXPECT_EQ(p.smooth_level(l), Vec{3.0 * std::pow(0.5, 31 - l)}) << l;
        EXPECT_EQ(p.detail_level(l), Vec{-3.0 * std::pow(0.5, 31 - l)}) << l;
    }
}

// ---- reconstruction step ----------------------------------------------------

TEST_F(RealKernels, ConbarWorkedExamples) {
    const Vec haar{r2, r2};
    // The first pair is (5 - 2) * r2 and (5 + 2) * r2: the detail is added at even outputs and
    // subtracted at odd ones. This undoes the step from level 2 to level 1 in the pyramid example.
    expect_near_all(conbar_periodic(Vec{5, 13}, Vec{-2, -2}, haar, 4),
                    Vec{3 * r2, 7 * r2, 11 * r2, 15 * r2}, "Haar level 2");
    expect_near_all(conbar_periodic(Vec{1.5}, Vec{-0.25}, haar, 2),
                    Vec{1.25 * r2, 1.75 * r2}, "leaf");
}

TEST_F(RealKernels, ConbarFourTapUnitResponses) {
    const Vec h{0.1, 0.2, 0.3, 0.4};
    const Vec zero{0, 0}, c0{1, 0}, c1{0, 1};
    // A single smooth coefficient lays out the taps in order, and the next coefficient shifts them
    // by two places with wrapping. A single detail coefficient swaps the taps within each pair and
    // gives the odd outputs a minus.
    EXPECT_EQ(conbar_periodic(c0, zero, h, 4), (Vec{h[0], h[1], h[2], h[3]}));
    EXPECT_EQ(conbar_periodic(c1, zero, h, 4), (Vec{h[2], h[3], h[0], h[1]}));
    EXPECT_EQ(conbar_periodic(zero, c0, h, 4), (Vec{h[1], -h[0], h[3], -h[2]}));
    EXPECT_EQ(conbar_periodic(zero, c1, h, 4), (Vec{h[3], -h[2], h[1], -h[0]}));
    const Vec c{1.5, -2.0}, d{0.75, 3.0};
    Vec out = conbar_periodic(c, d, h, 4);
    // The parentheses keep the smooth and detail sums apart until the last addition. Adding the
    // four products in one run could round differently and fail the exact comparison.
    EXPECT_EQ(out[0], h[0] * c[0] + h[2] * c[1] + (h[1] * d[0] + h[3] * d[1]));
}

TEST_F(RealKernels, ConbarMatchesTheOracleWithOffsets) {
    const Vec h{0.3, -0.2, 0.55, 0.125, -0.05, 0.4};
    const Vec c{1, -2, 3.5, 0.25, 7}, d{-1, 0.5, 2, -3, 0.125};
    struct Case {
        int c_first, d_first, out_first, out_last;
    };
    // The smooth and detail vectors start at different indices in two of the cases. The outputs
    // starting at -6 exercise halving and parity for negative positions, and the last case asks
    // for a single output.
    const Case cases[] = {{0, 0, 0, 9}, {2, -1, 3, 12}, {-3, 4, -6, 3}, {1, 1, 0, 0}};
    for (const Case &k : cases) {
        const int count = k.out_last - k.out_first + 1;
        Vec out(count);
        conbar(c.data(), 5, k.c_first, d.data(), 5, k.d_first, h.data(), 6, out.data(), count,
               k.out_first, k.out_last, 1, 1);
        EXPECT_EQ(out, naive_conbar(c, k.c_first, d, k.d_first, h, k.out_first, k.out_last, 2))
            << "c_first " << k.c_first << " d_first " << k.d_first << " outputs " << k.out_first
            << ".." << k.out_last;
    }
}

TEST_F(RealKernels, ConbarOutputPositionsFollowTheBoundaryRule) {
    // Six outputs into a vector of four: outputs 4 and 5 land on 0 and 1.
    const Vec h{r2, r2};
    Vec out(4, -99.0);
    conbar(Vec{1, 2, 3}.data(), 3, 0, Vec{0, 0, 0}.data(), 3, 0, h.data(), 2, out.data(), 4, 0, 5,
           1, 1);
    // The coefficients give the pairs r2, 2 * r2 and 3 * r2. The third pair wraps onto places 0
    // and 1 and replaces the first pair; nothing is added together.
    EXPECT_EQ(out, (Vec{3 * r2, 3 * r2, 2 * r2, 2 * r2}));
}

TEST_F(RealKernels, DecomposeThenConbarReproducesTheLevel) {
    Vec data;
    for (int i = 0; i < 16; ++i) data.push_back(std::sin(0.37 * i * i) + 0.05 * i);
    for (const Vec &h : {Vec{r2, r2}, daub4()}) {
        Pyramid p(data, 4, false);
        int status = 0;
        p.run(h, 1, 1, &status);
        ASSERT_EQ(status, 0);
        for (int l = 0; l < 4; ++l) {
            // Each level is rebuilt from the stored coefficients one level below, not from the
            // previous rebuilt result, so errors do not build up. The output has 2 << l values,
            // twice the input width.
            const Vec rebuilt = conbar_periodic(p.smooth_level(l), p.detail_level(l), h, 2 << l);
            expect_near_all(rebuilt, p.smooth_level(l + 1),
                            "level " + std::to_string(l + 1) + ", " + std::to_string(h.size()) +
                                " taps");
        }
    }
}

// Both entry points get the same arguments, by value and by address, and must agree exactly; a
// swapped length or first index in the forwarding would show up here.
TEST_F(RealKernels, ConbarLForwardsToConbar) {
    const Vec h = daub4();
    const Vec c{1, 2, 3, 4}, d{-1, 0.5, 0.25, 2};
    Vec by_value(8), by_address(8);
    conbar(c.data(), 4, 0, d.data(), 4, 0, h.data(), 4, by_value.data(), 8, 0, 7, 1, 1);
    const int c_len = 4, c_first = 0, d_len = 4, d_first = 0, L = 4, out_len = 8, out_first = 0,
              out_last = 7, type = 1, boundary = 1;
    conbarL(c.data(), &c_len, &c_first, d.data(), &d_len, &d_first, h.data(), &L,
            by_address.data(), &out_len, &out_first, &out_last, &type, &boundary);
    EXPECT_EQ(by_value, by_address);
}

// Types other than the standard one only ever use taps inside the filter, and
// a step of 0 (no finite set of taps) contributes nothing: no endless loop.
TEST_F(RealKernels, ConbarOtherTypesStayInsideTheFilter) {
    const Vec h{0.3, -0.2, 0.55, 0.125};
    const Vec c{1, -2, 3.5, 0.25}, d{-1, 0.5, 2, -3};
    // Type 2 uses a step of 1, which the oracle receives as its last argument. Types 0 and 5 give
    // a step of 0, and their outputs must be written as 0, not left at -99.
    Vec out = conbar_periodic(c, d, h, 8, 2);
    EXPECT_EQ(out, naive_conbar(c, 0, d, 0, h, 0, 7, 1));
    EXPECT_EQ(conbar_periodic(c, d, h, 8, 0), Vec(8, 0.0));
    EXPECT_EQ(conbar_periodic(c, d, h, 8, 5), Vec(8, 0.0));
}

// ---- packets, rotations, average basis ----------------------------------------

// Tables of the worked example: T = 1, N = 4, three rows.
struct Tables {
    Vec detail, smooth;
    Tables() : detail(12, 0.0), smooth(12, 0.0) {
        // The tables belong to the data 1, 2, 3, 4. Row 1 holds its Haar details followed by those
        // of the data rotated to 2, 3, 4, 1. Row 0 repeats this one level coarser: the smooth pair
        // 3 * r2, 7 * r2 gives -2, its rotation 2, and the pair 5 * r2, 5 * r2 gives 0 both ways.
        const double row0[4] = {-2, 2, 0, 0};
        const double row1[4] = {-r2, -r2, -r2, 3 * r2};
        for (int p = 0; p < 4; ++p) {
            // Row i at position p is stored at i + 3 * p, so neighbours within a row lie three
            // elements apart.
            detail[0 + 3 * p] = row0[p];
            detail[1 + 3 * p] = row1[p];
            detail[2 + 3 * p] = 1000.0 + p;  // row 2 is never read
            smooth[0 + 3 * p] = 5.0;
            // Large values that would show clearly in a result if these smooth rows were mixed in.
            smooth[1 + 3 * p] = 2000.0 + p;
            smooth[2 + 3 * p] = 3000.0 + p;
        }
    }
};

TEST_F(RealKernels, GetpacketCopiesAStridedPacket) {
    Tables t;
    int status = 0;
    // Level 1 packets hold two values, so packet 1 starts at position 2 of row 1 and covers -r2
    // and 3 * r2.
    double *packet = getpacket(t.detail.data(), 3, 1, 1, &status);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Vec(packet, packet + 2), (Vec{-r2, 3 * r2}));
    // The returned packet is a new block owned by the caller, who must release it with
    // dorvix_free; the live block count below confirms nothing is left.
    dorvix_free(packet);
    packet = getpacket(t.detail.data(), 3, 0, 3, &status);
    EXPECT_EQ(Vec(packet, packet + 1), Vec{0.0});
    dorvix_free(packet);
    EXPECT_EQ(host_stub::live_blocks(), 0);

    // Makes the next allocation fail. The function then returns null and reports status 3.
    host_stub::fail_allocation(1);
    EXPECT_EQ(getpacket(t.detail.data(), 3, 1, 1, &status), nullptr);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(host_stub::live_blocks(), 0);
}

TEST_F(RealKernels, RotationsByOnePlace) {
    Vec v{1, 2, 3, 4};
    // rotater moves the first value to the end and rotateback moves the last value to the front,
    // so each undoes the other. A single value stays as it is.
    rotater(v.data(), 4);
    EXPECT_EQ(v, (Vec{2, 3, 4, 1}));
    v = Vec{1, 2, 3, 4};
    rotateback(v.data(), 4);
    EXPECT_EQ(v, (Vec{4, 1, 2, 3}));
    Vec one{7};
    rotater(one.data(), 1);
    rotateback(one.data(), 1);
    EXPECT_EQ(one, Vec{7});
}

TEST_F(RealKernels, AverageBasisWorkedExamples) {
    const Vec haar{r2, r2};
    const int L = 2, top = 1;
    {
        Tables t;
        Vec result(4, -99.0);
        // Starting from 5 shows that success writes 0 and does not merely leave the status alone.
        int status = 5, len = 4;
        av_basisWRAP(t.detail.data(), t.smooth.data(), &len, &top, haar.data(), &L,
                     result.data(), &status);
        EXPECT_EQ(status, 0);
        expect_near_all(result, Vec{1, 2, 3, 4}, "worked example");
    }
    {
        Tables t;
        t.detail[0 + 3 * 1] = 0.0;
        Vec result(4, -99.0);
        int status = 0, len = 4;
        av_basisWRAP(t.detail.data(), t.smooth.data(), &len, &top, haar.data(), &L,
                     result.data(), &status);
        // With this detail zeroed, the coarse average becomes 4 * r2, 6 * r2 and the unshifted
        // half rebuilds 1.5, 2.5, 2.5, 3.5. The shifted half still gives 1, 2, 3, 4 once rotated
        // back, and the mean of the two is the expected vector.
        expect_near_all(result, Vec{1.25, 2.25, 2.75, 3.75}, "detail (0, 1) = 0");
    }
    {
        Tables t;
        Vec result(4, -99.0);
        // The result length limits how much is copied out: 2 writes only the first two values, and
        // 0 writes none.
        int status = 0, len = 2;
        av_basisWRAP(t.detail.data(), t.smooth.data(), &len, &top, haar.data(), &L,
                     result.data(), &status);
        expect_near_all(result, Vec{1, 2, -99, -99}, "result_len 2");
        len = 0;
        result.assign(4, -99.0);
        av_basisWRAP(t.detail.data(), t.smooth.data(), &len, &top, haar.data(), &L,
                     result.data(), &status);
        EXPECT_EQ(result, Vec(4, -99.0));
    }
    EXPECT_EQ(host_stub::live_blocks(), 0);
    EXPECT_TRUE(host_stub::console.empty());
}

// Every allocation of the recursion, failed in turn: a status code of 1 to 3,
// the result untouched and every block already obtained released.
TEST_F(RealKernels, AverageBasisAllocationFailuresLeakNothing) {
    const Vec haar{r2, r2};
    const int L = 2, top = 1, len = 4;
    bool succeeded = false;
    std::vector<int> codes;
    // Each round fails a later allocation until k exceeds the number the call makes and it
    // succeeds. The bound of 100 ends the loop if success never comes.
    for (long k = 1; k < 100 && !succeeded; ++k) {
        host_stub::reset();
        // Must follow the reset, so that the count of allocations starts afresh for this round.
        host_stub::fail_allocation(k);
        Tables t;
        Vec result(4, -99.0);
        int status = 0;
        av_basisWRAP(t.detail.data(), t.smooth.data(), &len, &top, haar.data(), &L,
                     result.data(), &status);
        EXPECT_EQ(host_stub::live_blocks(), 0) << "allocation " << k;
        if (status == 0) {
            succeeded = true;
            expect_near_all(result, Vec{1, 2, 3, 4}, "after every allocation succeeded");
        } else {
            // Collected in order of the failing allocation, so the final comparison checks both
            // how many allocations there are and which code each one reports.
            codes.push_back(status);
            EXPECT_TRUE(status >= 1 && status <= 3) << "allocation " << k << " status " << status;
            EXPECT_EQ(result, Vec(4, -99.0)) << "allocation " << k;
        }
    }
    ASSERT_TRUE(succeeded);
    // The top node's vectors A and B, then the one workspace that holds every
    // vector below the top ("any other vector").
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3}));
}

}  // namespace
