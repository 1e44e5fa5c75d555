#!/usr/bin/env python3
"""Write the committed seed corpus of the kernel fuzzers (tests/fuzz/corpus).

Each seed is the fuzzer's input format: int32 arguments, then doubles, all
little-endian (see fuzz_common.h).  The seeds are the worked examples and the
edges that matter: both boundary codes, an invalid one, both transform types,
negative first indices, spacings above 1, filters longer than the level.
Run from anywhere:  python3 tests/fuzz/make_seeds.py
"""
import math
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
r2 = 1 / math.sqrt(2)
d4 = [0.48296291314453416, 0.8365163037378079, 0.2241438680420134, -0.12940952255126037]


def seed(target, name, ints, doubles=()):
    path = os.path.join(here, "corpus", target)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(struct.pack("<%di" % len(ints), *ints))
        f.write(struct.pack("<%dd" % len(doubles), *doubles))


# reflect: index, length, boundary
for i, (index, length, code) in enumerate([(-5, 4, 1), (-4, 4, 2), (7, 4, 2), (8, 4, 2),
                                           (-1, 4, 3), (4, 4, 3), (-2, 1, 2), (3, 0, 1),
                                           (-2147483647, 4, 1), (2147483647, 5, 2)]):
    seed("reflect", "seed%02d" % i, [index, length, code])

signal = [1, 2, 3, 4, 5, 6, 7, 8]
# convolve: detail?, input_len, input_first, filter_len, output_first, count,
#           type, spacing, boundary; then input, filter
for i, (detail, first, L, ofirst, count, typ, spacing, code, taps) in enumerate([
        (0, 0, 2, 0, 4, 1, 1, 1, [r2, r2]),
        (1, 0, 2, 0, 4, 1, 1, 1, [r2, r2]),
        (0, 0, 4, 0, 4, 1, 1, 1, d4),
        (1, 0, 4, 0, 4, 1, 1, 2, d4),
        (0, -3, 4, -2, 8, 2, 2, 1, d4),
        (1, 5, 4, 3, 8, 2, 4, 2, d4),
        (0, 0, 4, 0, 4, 3, 1, 1, d4),
        (1, 0, 12, 0, 4, 1, 1, 2, d4 * 3),
        (0, 0, 0, 0, 4, 1, 1, 1, []),
        (1, 0, 4, 0, 4, 1, -1, 7, d4)]):
    seed("convolve", "seed%02d" % i, [detail, len(signal), first, L, ofirst, count, typ, spacing,
                                      code], signal + taps)

# conbar: c_len, c_first, d_len, d_first, L, out_len, first, count, type,
#         boundary; then smooth, detail, filter
for i, (c, cf, d, df, taps, out_len, first, count, typ, code) in enumerate([
        ([5, 13], 0, [-2, -2], 0, [r2, r2], 4, 0, 4, 1, 1),
        ([3], 0, [1], 0, [r2, r2], 2, 0, 2, 1, 1),
        ([1, 0], 0, [0, 0], 0, d4, 4, 0, 4, 1, 1),
        ([1, 2, 3, 4], -2, [4, 3, 2, 1], 3, d4, 8, -3, 8, 1, 2),
        ([1, 2, 3, 4], 0, [1, 2, 3, 4], 0, d4, 3, 0, 8, 1, 1),
        ([1, 2, 3, 4], 0, [1, 2, 3, 4], 0, d4, 8, 0, 8, 2, 1),
        ([1, 2, 3, 4], 0, [1, 2, 3, 4], 0, d4, 8, 0, 8, 0, 1),
        ([1, 2], 0, [1, 2], 0, d4 * 2, 4, 0, 4, 1, 2)]):
    seed("conbar", "seed%02d" % i, [len(c), cf, len(d), df, len(taps), out_len, first, count, typ,
                                    code], c + d + taps)

# comconC: second name?, input_len, input_first, L, output_len, output_first,
#          count, type, spacing, boundary; then input re, im, filter re, im
im = [0.5, -1, 0, 2, 0, 0, 1, -3]
for i, (second, first, taps_re, taps_im, ofirst, count, typ, spacing, code) in enumerate([
        (0, 0, [r2, r2], [0, 0], 0, 4, 1, 1, 1),
        (1, 0, [r2, -r2], [0, 0], 0, 4, 1, 1, 1),
        (0, 0, [0], [1], 0, 4, 1, 1, 1),
        (0, -2, d4, [0.1, -0.2, 0.3, 0], -1, 8, 2, 2, 2),
        (1, 3, d4, d4, 2, 8, 2, 4, 1),
        (0, 0, d4, d4, 0, 4, 5, 1, 1)]):
    seed("comconC", "seed%02d" % i, [second, len(signal), first, len(taps_re), 1, ofirst, count,
                                     typ, spacing, code], signal + im + taps_re + taps_im)

# comcbr: c_len, c_first, c_last, d_len, d_first, d_last, L, out_len, first,
#         count, type, boundary; then c re, c im, d re, d im, a re, a im, g re, g im
for i, (c, cf, d, df, a, g, out_len, first, count, typ, code) in enumerate([
        ([5, 13], 0, [-2, -2], 0, [r2, r2], [r2, -r2], 4, 0, 4, 1, 1),
        ([3], 0, [1], 0, [r2, r2], [r2, -r2], 2, 0, 2, 1, 1),
        ([1, 2, 3, 4], -1, [4, 3, 2, 1], 2, d4, d4[::-1], 8, -2, 8, 1, 2),
        ([1, 2, 3, 4], 0, [1, 2, 3, 4], 0, d4, d4, 3, 0, 8, 1, 1),
        ([1, 2, 3, 4], 0, [1, 2, 3, 4], 0, d4, d4, 8, 0, 8, 2, 1),
        ([1, 2], 0, [1, 2], 0, d4 * 2, d4 * 2, 4, 0, 4, 1, 2)]):
    n = len(a)
    seed("comcbr", "seed%02d" % i,
         [len(c), cf, cf + len(c) - 1, len(d), df, df + len(d) - 1, n, out_len, first, count, typ,
          code],
         c + [0.25] * len(c) + d + [-0.5] * len(d) + a + [0.1] * n + g + [-0.1] * n)
