#!/usr/bin/python3
"""Recompute the low-pass taps of R/filters.R from their constructions.

    /usr/bin/python3 tools/filter-taps.py                  print every filter as R code
    /usr/bin/python3 tools/filter-taps.py la8 c12          print only these
    /usr/bin/python3 tools/filter-taps.py --check R/filters.R
        recompute every filter the file holds and compare bit for bit

Needs mpmath, numpy and scipy (Debian: python3-mpmath, python3-numpy,
python3-scipy).  Everything that ends up in a tap is computed in mpmath at
DIGITS significant digits and rounded once to double; numpy/scipy in double
precision only decide between candidate filters (root sets, solutions of the
coiflet equations), where the candidates differ by far more than rounding.
Each filter is computed at two precisions and the doubles must agree, which
shows that the one rounding is the only one.

Convention: h[0..L-1] with smooth[n] = sum_m h[m] x[2n + m].  In terms of
Daubechies' m0(xi) = 2^(-1/2) sum_n h_n exp(-i n xi) the taps are h_n in
increasing n (for the coiflets, n = -2K .. 4K-1).

Families:
  haar, d<L>   extremal phase: Daubechies' polynomial factored with every
               root inside the unit circle (largest taps first).
  la<L>        least asymmetric, N = L/2 vanishing moments: of all the
               factorisations, the one whose phase is closest to linear
               (smallest max |theta(f) - 2 pi f a| over the best real slope
               a), turned so that its phase is closest to 2 pi f nu with
               Percival & Walden's advance nu (their LA(L) tables).
  c<L>         coiflets of order K = L/6, m0 = cos^2K(xi/2) [P_K(sin^2(xi/2))
               + sin^2K(xi/2) f(xi)] with f of degree 2K - 1 (Daubechies
               1993): of the real solutions of the orthonormality equations,
               the one whose m0 is closest in L2 to the symmetric
               cos^2K P_K it corrects.
"""

import itertools
import re
import sys

import mpmath as mp
import numpy as np
import scipy.optimize

DIGITS = 80
CHECK_DIGITS = 120
COIFLET_STARTS_PER_ORDER = 400

NAMES = (["haar"] + ["d%d" % L for L in range(4, 77, 2)] +
         ["la%d" % L for L in range(8, 21, 2)] + ["c%d" % L for L in range(6, 37, 6)])


def to_double(x):
    """x rounded once to the nearest double (ties to even)."""
    return mp.libmp.to_float(mp.mpf(x)._mpf_, rnd=mp.libmp.round_nearest)


def poly_mul(p, q):
    out = [mp.mpf(0)] * (len(p) + len(q) - 1)
    for i, a in enumerate(p):
        for j, b in enumerate(q):
            out[i + j] += a * b
    return out


def scaled_to_root_two(taps):
    total = mp.fsum(taps)
    return [t * mp.sqrt(2) / total for t in taps]


# ---- Daubechies' polynomial and its factorisations ----------------------

def root_groups(N):
    """The zeros z (|z| < 1) of the factors of Daubechies' polynomial of
    order N, grouped so that each group or its reciprocal is one choice:
    a real zero alone, a complex zero with its conjugate (real taps)."""
    # P_N(y) = sum_k C(N-1+k, k) y^k with y = sin^2(xi/2) = (2 - z - 1/z)/4.
    coefficients = [mp.binomial(N - 1 + k, k) for k in range(N)]
    if N == 1:
        return []
    ys = mp.polyroots(coefficients[::-1], maxsteps=500, extraprec=4 * mp.mp.prec)
    tiny = mp.mpf(10) ** (-mp.mp.dps // 2)
    groups, pending = [], list(ys)
    while pending:
        y = pending.pop(0)
        b = 2 - 4 * y                       # z + 1/z = b
        z = (b - mp.sqrt(b * b - 4)) / 2
        if abs(z) > 1:
            z = 1 / z
        if abs(mp.im(y)) < tiny:
            groups.append([mp.re(z)])
        else:
            partner = min(range(len(pending)), key=lambda k: abs(pending[k] - mp.conj(y)))
            pending.pop(partner)
            groups.append([z, mp.conj(z)])
    return groups


def taps_from_zeros(N, zeros):
    """(1 + z^-1)^N prod (1 - s z^-1), real, scaled to sum sqrt(2)."""
    p = [mp.mpf(1)]
    for s in [mp.mpf(-1)] * N + list(zeros):
        p = poly_mul(p, [mp.mpf(1), -s])
    return scaled_to_root_two([mp.re(c) for c in p])


def phase(N, zeros, w):
    """Continuous phase of sum_n h_n exp(-i n w) on 0 <= w <= pi, 0 at w = 0.
    The factor (1 + e^{-iw})^N = e^{-iNw/2} (2 cos(w/2))^N contributes the
    exactly linear -N w / 2; each zero adds a continuous term."""
    theta = -N * w / 2
    for s in zeros:
        s = complex(s)
        if abs(s) < 1:
            theta = theta + np.angle(1 - s * np.exp(-1j * w)) - np.angle(1 - s)
        else:   # 1 - s e^{-iw} = -s e^{-iw} (1 - e^{iw} / s)
            theta = theta - w + np.angle(1 - np.exp(1j * w) / s) - np.angle(1 - 1 / s)
    return theta


PHASE_GRID = np.linspace(0, np.pi, 20001)


def linear_fit(theta):
    """(max deviation, slope) of the best uniform fit theta ~ a w; the max of
    |theta - a w| is convex in a, so a bounded scalar search finds it."""
    def deviation(a):
        return np.max(np.abs(theta - a * PHASE_GRID))
    fit = scipy.optimize.minimize_scalar(deviation, bounds=(-50, 50), method="bounded",
                                         options={"xatol": 1e-12})
    return deviation(fit.x), fit.x


def la_advance(L):
    """Percival & Walden's nu: the LA(L) scaling filter's phase is close to
    2 pi f nu (their section 4.8)."""
    if L in (10, 18):
        return -L // 2
    if L == 14:
        return -L // 2 + 2
    return -L // 2 + 1


def extremal_phase(N):
    return taps_from_zeros(N, [z for g in root_groups(N) for z in g])


def least_asymmetric(N, report=None):
    # Percival & Walden measure max |theta(f) - 2 pi f nu| with their integer
    # nu.  For odd N that is at least pi/2 for every root set (theta(1/2) is
    # -N pi/2 modulo pi), so it cannot rank them; the distance to the best
    # line of any slope can, and for even N it picks the same root sets.
    groups = root_groups(N)
    candidates = []
    for flips in itertools.product((False, True), repeat=len(groups)):
        zeros = [1 / z if flip else z for g, flip in zip(groups, flips) for z in g]
        deviation, slope = linear_fit(phase(N, zeros, PHASE_GRID))
        candidates.append((deviation, slope, zeros))
    candidates.sort(key=lambda c: c[0])
    # A filter and its mirror image (every zero replaced by its reciprocal)
    # are equally far from linear phase, with slopes a and -(2N - 1) - a:
    # the two best candidates are such a pair.  Percival & Walden's nu picks
    # the orientation.
    best, mirror = candidates[0], candidates[1]
    assert abs(best[1] + mirror[1] + 2 * N - 1) < 1e-6, "the two best are not mirror images"
    runner_up = candidates[2][0]
    assert runner_up > best[0] * 1.02, "no clear least-asymmetric root set"
    nu = la_advance(2 * N)
    chosen = min((best, mirror), key=lambda c: abs(c[1] - nu))
    if report is not None:
        report.append("la%d: %d root sets, phase deviation %.4f (next set %.4f), "
                      "slope %.4f, nu %d" % (2 * N, len(candidates), best[0], runner_up,
                                            chosen[1], nu))
    return taps_from_zeros(N, chosen[2])


# ---- coiflets ------------------------------------------------------------

def laurent_power(p, e):
    out = [mp.mpf(1)]
    for _ in range(e):
        out = poly_mul(out, p)
    return out


def coiflet_parts(K):
    """h = base + C f on the indices -2K .. 4K-1: base holds
    sqrt2 cos^2K(xi/2) P_K(sin^2(xi/2)), column j of C the taps of
    sqrt2 cos^2K sin^2K(xi/2) e^{-i j xi}."""
    L = 6 * K
    quarter = mp.mpf(1) / 4
    cos2 = [quarter, 2 * quarter, quarter]          # indices -1..1
    sin2 = [-quarter, 2 * quarter, -quarter]
    base = [mp.mpf(0)] * L
    for k in range(K):
        term = poly_mul(laurent_power(cos2, K), laurent_power(sin2, k))
        first = -(K + k)                            # lowest index of the term
        for i, c in enumerate(term):
            base[first + i + 2 * K] += mp.binomial(K - 1 + k, k) * c
    both = poly_mul(laurent_power(cos2, K), laurent_power(sin2, K))   # indices -2K..2K
    C = mp.zeros(L, 2 * K)
    for j in range(2 * K):
        for i, c in enumerate(both):
            C[i + j, j] = mp.sqrt(2) * c
    return [mp.sqrt(2) * b for b in base], C


def orthonormality(h, K):
    L = len(h)
    return [mp.fsum(h[i] * h[i + 2 * k] for i in range(L - 2 * k)) - (1 if k == 0 else 0)
            for k in range(3 * K)]


def coiflet_solutions(K, starts):
    """Distinct real solutions (h, f) in double, found by Levenberg-Marquardt
    from random starts; seeded, so the list is reproducible.  The search runs
    in an orthonormal basis of the columns of C: f itself is badly scaled
    (C is of order 16^-K), which lets the solver stop in flat valleys."""
    base, C = coiflet_parts(K)
    b = np.array([float(x) for x in base])
    c = np.array(C.tolist(), dtype=float)
    B, _ = np.linalg.qr(c)
    L = 6 * K

    def residual(t):
        h = b + B @ t
        return np.array([h[:L - 2 * k] @ h[2 * k:] - (k == 0) for k in range(3 * K)])

    def jacobian(t):
        h = b + B @ t
        J = np.zeros((3 * K, L))
        for k in range(3 * K):
            J[k, :L - 2 * k] += h[2 * k:]
            J[k, 2 * k:] += h[:L - 2 * k]
        return J @ B

    rng = np.random.default_rng(20260101 + K)
    found = []
    for _ in range(starts):
        t = rng.normal(size=2 * K) * rng.choice([0.1, 0.3, 1.0])
        t = scipy.optimize.least_squares(residual, t, jac=jacobian, method="lm",
                                         xtol=1e-15, ftol=1e-15, gtol=1e-15).x
        for _ in range(5):            # Gauss-Newton polish; keeps only true roots
            t = t - np.linalg.lstsq(jacobian(t), residual(t), rcond=None)[0]
        singular = np.linalg.svd(jacobian(t), compute_uv=False)
        if np.max(np.abs(residual(t))) > 1e-14 or singular[-1] < 1e-12 * singular[0]:
            continue
        h = b + B @ t
        # For K = 5 the Jacobian is poorly conditioned and one root comes
        # back from different starts a few 1e-8 apart; distinct roots are
        # more than 0.01 apart.
        if all(np.max(np.abs(h - g)) > 1e-4 for g, _ in found):
            found.append((h, np.linalg.lstsq(c, h - b, rcond=None)[0]))
    return found


def refine_coiflet(K, f_start):
    """Gauss-Newton on the (consistent, overdetermined) orthonormality
    equations in mpmath, from a double-precision solution."""
    base, C = coiflet_parts(K)
    L = 6 * K
    f = mp.matrix([mp.mpf(x) for x in f_start])
    for _ in range(60):
        h = [base[i] + mp.fsum(C[i, j] * f[j] for j in range(2 * K)) for i in range(L)]
        r = mp.matrix(orthonormality(h, K))
        J = mp.zeros(3 * K, 2 * K)
        for k in range(3 * K):
            for j in range(2 * K):
                J[k, j] = mp.fsum((h[i + 2 * k] if i + 2 * k < L else 0) * C[i, j] +
                                  (h[i - 2 * k] if i - 2 * k >= 0 else 0) * C[i, j]
                                  for i in range(L))
        step = mp.lu_solve(J.T * J, -(J.T * r))
        f += step
        if mp.norm(step) < mp.mpf(10) ** (-mp.mp.dps + 5):
            break
    h = [base[i] + mp.fsum(C[i, j] * f[j] for j in range(2 * K)) for i in range(L)]
    return h


# The search in double precision is the slow part: once per order, shared by
# the two working precisions.
coiflet_roots = {}


def coiflet(K, report=None):
    if K not in coiflet_roots:
        coiflet_roots[K] = coiflet_solutions(K, COIFLET_STARTS_PER_ORDER * K)
    found = coiflet_roots[K]
    base, _ = coiflet_parts(K)
    b = np.array([float(x) for x in base])
    ranked = sorted(found, key=lambda s: np.sum((s[0] - b) ** 2))
    distance = [np.sum((s[0] - b) ** 2) for s in ranked]
    assert len(ranked) >= 2 and distance[1] > 1.5 * distance[0], "no clear coiflet"
    if report is not None:
        report.append("c%d: %d real solutions found, squared distance to the symmetric "
                      "filter %.5f (next %.5f)" % (6 * K, len(ranked), distance[0], distance[1]))
    return refine_coiflet(K, ranked[0][1])


# ---- checks ----------------------------------------------------------------

def moments_vanish(h, name):
    """The conditions each family promises, at working precision."""
    L = len(h)
    tol = mp.mpf(10) ** (-mp.mp.dps + 15)
    assert abs(mp.fsum(h) - mp.sqrt(2)) < tol, name
    for k in range(L // 2):
        assert abs(mp.fsum(h[i] * h[i + 2 * k] for i in range(L - 2 * k)) - (k == 0)) < tol, name
    if name.startswith("c"):
        K = L // 6
        n = range(-2 * K, 4 * K)
        for q in range(2 * K):
            wavelet = mp.fsum((-1) ** (m % 2) * mp.mpf(m) ** q * x for m, x in zip(n, h))
            assert abs(wavelet) < tol * 10 ** (2 * q), (name, q)
            if q > 0:
                scaling = mp.fsum(mp.mpf(m) ** q * x for m, x in zip(n, h))
                assert abs(scaling) < tol * 10 ** (2 * q), (name, q)
    else:
        N = L // 2
        for q in range(N):
            wavelet = mp.fsum((-1) ** m * mp.mpf(m) ** q * x for m, x in enumerate(h))
            assert abs(wavelet) < tol * 10 ** (2 * q), (name, q)


def compute(name, report=None):
    if name == "haar":
        h = extremal_phase(1)
    elif name.startswith("d"):
        h = extremal_phase(int(name[1:]) // 2)
    elif name.startswith("la"):
        h = least_asymmetric(int(name[2:]) // 2, report)
    elif name.startswith("c"):
        h = coiflet(int(name[1:]) // 6, report)
    else:
        raise SystemExit("unknown filter %r" % name)
    moments_vanish(h, name)
    return [to_double(x) for x in h]


def taps(name, report=None):
    """Doubles at DIGITS, confirmed at CHECK_DIGITS."""
    with mp.workdps(DIGITS):
        first = compute(name, report)
    with mp.workdps(CHECK_DIGITS):
        second = compute(name)
    assert first == second, "%s: the doubles depend on the working precision" % name
    return first


def r_code(name, values):
    if name == "haar":
        return "  haar = c(%s)," % ", ".join(repr(v) for v in values)
    lines, line = [], "   "
    for v in values:
        item = " " + repr(v) + ","
        if len(line) + len(item) > 80:
            lines.append(line)
            line = "   "
        line += item
    lines.append(line[:-1])
    return "\n".join(["  %s = c(" % name] + lines + ["  ),"])


def r_file_taps(path):
    text = open(path).read()
    out = {}
    for name, body in re.findall(r"^\s*(\w+) = c\(([^)]*)\)", text, flags=re.M):
        if name in NAMES:
            out[name] = [float(v) for v in body.replace("\n", " ").split(",") if v.strip()]
    return out


def main(args):
    if args[:1] == ["--check"]:
        stored = r_file_taps(args[1])
        report, bad = [], 0
        for name in NAMES:
            if name not in stored:
                print("%-5s MISSING from %s" % (name, args[1]))
                bad += 1
                continue
            ours = taps(name, report)
            same = ours == stored[name]
            bad += not same
            print("%-5s %s" % (name, "identical" if same else "DIFFERS: %r" % ours))
        print("\n".join(report))
        return 1 if bad else 0
    report = []
    for name in args or NAMES:
        print(r_code(name, taps(name, report)))
    print("\n".join("# " + line for line in report), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
