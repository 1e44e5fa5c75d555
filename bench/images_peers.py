# The Python side of bench/images.R: the test images and their noise, and
# the peers from scikit-image and PyWavelets.  Run by bench/images.R:
#   python3 images_peers.py prepare DIR     images, noisy copies, DIR/cases.json
#   python3 images_peers.py peers DIR       every peer on every case: DIR/peers.csv
#   python3 images_peers.py time DIR        one timing round (seconds per call)
import json
import sys
import time
import warnings

import numpy as np
import pywt
import skimage.data as data
from skimage.restoration import (cycle_spin, denoise_nl_means, denoise_tv_chambolle,
                                 denoise_wavelet, estimate_sigma)

warnings.simplefilter("ignore")

# Images of several kinds; `tuning` were looked at while the method was
# tuned (seed 1), the rest are reported on seeds never used then.
IMAGES = {
    "camera": "natural", "coins": "natural", "brick": "texture",
    "shepp_logan_phantom": "piecewise constant", "astronaut": "colour",
    "moon": "natural", "clock": "natural", "horse": "binary", "text": "text", "page": "text",
    "grass": "texture", "gravel": "texture", "checkerboard": "piecewise constant",
    "binary_blobs": "piecewise constant", "coffee": "colour", "chelsea": "colour",
    "rocket": "colour", "immunohistochemistry": "colour (microscopy)",
}
TUNING = ["camera", "coins", "brick", "shepp_logan_phantom", "astronaut"]
SDS = [5, 10, 25, 50]
PEAKS = [5, 20, 100]
COUNT_IMAGES = ["camera", "moon", "shepp_logan_phantom", "text", "brick", "cell_synthetic"]


def synthetic(name):
    i, j = np.mgrid[0:300, 0:357].astype(float)
    if name == "shapes":  # odd sizes: discs, a square and a ramp
        out = 40 + 0.3 * j
        out[(i - 90) ** 2 + (j - 100) ** 2 < 60 ** 2] = 200
        out[(i > 170) & (i < 260) & (j > 180) & (j < 320)] = 90
        return out
    if name == "field":  # a smooth random field, as in spatial statistics
        rng = np.random.default_rng(99)
        f = np.fft.fft2(rng.standard_normal(i.shape))
        ky, kx = np.meshgrid(np.fft.fftfreq(i.shape[0]), np.fft.fftfreq(i.shape[1]), indexing="ij")
        f *= np.exp(-(kx ** 2 + ky ** 2) / (2 * 0.02 ** 2))
        g = np.real(np.fft.ifft2(f))
        return 30 + 190 * (g - g.min()) / (g.max() - g.min())
    if name == "cell_synthetic":  # blobs of light on a dark field: photon counts
        rng = np.random.default_rng(7)
        out = np.full(i.shape, 8.0)
        for _ in range(25):
            cy, cx, r = rng.uniform(0, 300), rng.uniform(0, 357), rng.uniform(6, 25)
            out += 240 * np.exp(-((i - cy) ** 2 + (j - cx) ** 2) / (2 * r ** 2))
        return np.minimum(out, 255)
    raise KeyError(name)


def load(name):
    if name in ("shapes", "field", "cell_synthetic"):
        return synthetic(name)
    a = np.asarray(getattr(data, name)(), dtype=float)
    if a.ndim == 3:
        a = a[:, :, :3]
    if a.max() <= 1.0:
        a = a * 255
    return a


def save(a, path):
    np.asarray(a, dtype=float).flatten(order="F").tofile(path)


def prepare(out):
    cases = []
    names = list(IMAGES) + ["shapes", "field"]
    for name in names:
        x = load(name)
        save(x, "%s/%s.truth.bin" % (out, name))
        seeds = [1] if name in TUNING else [2]
        for sd in SDS:
            for seed in seeds:
                rng = np.random.default_rng(1000 * seed + sd)
                y = x + sd * rng.standard_normal(x.shape)
                key = "%s_g%d_s%d" % (name, sd, seed)
                save(y, "%s/%s.bin" % (out, key))
                cases.append(dict(key=key, image=name, kind=IMAGES.get(name, "synthetic"),
                                  family="gaussian", level=sd, seed=seed, dim=list(x.shape),
                                  tuning=name in TUNING))
    for name in COUNT_IMAGES:
        x = load(name)
        if x.ndim == 3:
            continue
        for peak in PEAKS:
            seed = 1 if name in TUNING else 2
            rng = np.random.default_rng(5000 * seed + peak)
            lam = x / 255.0 * peak
            save(lam, "%s/%s_p%d.truth.bin" % (out, name, peak))
            y = rng.poisson(lam).astype(float)
            key = "%s_p%d_s%d" % (name, peak, seed)
            save(y, "%s/%s.bin" % (out, key))
            cases.append(dict(key=key, image=name, kind=IMAGES.get(name, "synthetic"),
                              family="poisson", level=peak, seed=seed, dim=list(x.shape),
                              tuning=name in TUNING))
    json.dump(cases, open("%s/cases.json" % out, "w"))


def anscombe(c):
    return 2 * np.sqrt(c + 3.0 / 8)


def anscombe_inverse(d):
    s = np.sqrt(1.5)
    d = np.maximum(d, 1e-3)
    v = 0.25 * d ** 2 + 0.25 * s / d - 1.375 / d ** 2 + 0.625 * s / d ** 3 - 0.125
    return np.where(d > 2 * np.sqrt(3.0 / 8), np.maximum(v, 0), 0)


def peers_of(y, colour, sigma=None):
    """Each peer on y scaled into [0, 1] (scikit-image clips its wavelet
    output to that range): name -> (estimate on y's scale, seconds)."""
    lo, hi = y.min(), y.max()
    span = hi - lo if hi > lo else 1.0
    u = (y - lo) / span
    s = None if sigma is None else sigma / span
    ch = -1 if colour else None
    out = {}

    def run(name, f):
        t = time.perf_counter()
        est = f()
        out[name] = (lo + span * est, time.perf_counter() - t)

    for method in ("BayesShrink", "VisuShrink"):
        kw = dict(method=method, wavelet="db2", mode="soft", rescale_sigma=True, sigma=s)
        if colour:
            kw.update(channel_axis=-1, convert2ycbcr=True)
        run("skimage_" + method.lower().replace("shrink", ""),
            lambda: cycle_spin(u, denoise_wavelet, max_shifts=3, func_kw=kw, num_workers=1,
                               channel_axis=ch))
    est_sigma = s if s is not None else float(np.mean(estimate_sigma(u, channel_axis=ch)))
    run("nl_means", lambda: denoise_nl_means(u, h=0.8 * est_sigma, sigma=est_sigma, fast_mode=True,
                                             patch_size=5, patch_distance=6, channel_axis=ch))
    return out


def tv_best(y, truth_of, colour):
    """TV (Chambolle) at the weight of least error against the truth."""
    lo, hi = y.min(), y.max()
    span = hi - lo if hi > lo else 1.0
    u = (y - lo) / span
    best = None
    for w in np.geomspace(0.005, 0.6, 14):
        est = lo + span * denoise_tv_chambolle(u, weight=w, channel_axis=-1 if colour else None)
        err = truth_of(est)
        if best is None or err < best[0]:
            best = (err, est, w)
    return best[1], best[2]


def peers(out):
    cases = json.load(open("%s/cases.json" % out))
    rows = ["key,peer,mse,seconds,note"]
    for case in cases:
        dim = case["dim"]
        y = np.fromfile("%s/%s.bin" % (out, case["key"])).reshape(dim, order="F")
        tname = case["image"] if case["family"] == "gaussian" else "%s_p%d" % (case["image"], case["level"])
        x = np.fromfile("%s/%s.truth.bin" % (out, tname)).reshape(dim, order="F")
        colour = len(dim) == 3
        if case["family"] == "gaussian":
            found = peers_of(y, colour)
            back = lambda e: e
            z = y
        else:
            z = anscombe(y)
            found = peers_of(z, colour, sigma=1.0)
            back = anscombe_inverse
        for name, (est, sec) in found.items():
            rows.append("%s,%s,%.10g,%.4f," % (case["key"], name, np.mean((back(est) - x) ** 2), sec))
        est, w = tv_best(z, lambda e: np.mean((back(e) - x) ** 2), colour)
        rows.append("%s,tv_best,%.10g,,weight %.4g" % (case["key"], np.mean((back(est) - x) ** 2), w))
        print(case["key"], flush=True, file=sys.stderr)
    open("%s/peers.csv" % out, "w").write("\n".join(rows) + "\n")


def timing(out):
    """One round: the cycle-spun BayesShrink of a 512 x 512 image (one
    worker), and swt2 / iswt2 of it (4 levels, sym4)."""
    x = load("camera")
    rng = np.random.default_rng(11)
    y = (x + 25 * rng.standard_normal(x.shape)) / 255
    kw = dict(method="BayesShrink", wavelet="db2", mode="soft", rescale_sigma=True)
    t = time.perf_counter()
    cycle_spin(y, denoise_wavelet, max_shifts=3, func_kw=kw, num_workers=1)
    spin = time.perf_counter() - t
    t = time.perf_counter()
    c = pywt.swt2(y, "sym4", 4, norm=False)
    fwd = time.perf_counter() - t
    t = time.perf_counter()
    pywt.iswt2(c, "sym4", norm=False)
    inv = time.perf_counter() - t
    print("%.6f %.6f %.6f" % (spin, fwd, inv))


def timing_sizes(out):
    """One round over the images DIR/speed_*.bin that bench/images.R wrote
    (grey and colour, 128 to 2048 pixels a side, on the 0-1 scale): the
    cycle-spun BayesShrink of each, one worker; one line each, "key
    seconds"."""
    for key in json.load(open("%s/speed.json" % out)):
        dim = key["dim"]
        y = np.fromfile("%s/%s.bin" % (out, key["key"])).reshape(dim, order="F")
        colour = len(dim) == 3
        kw = dict(method="BayesShrink", wavelet="db2", mode="soft", rescale_sigma=True)
        if colour:
            kw.update(channel_axis=-1, convert2ycbcr=True)
        t = time.perf_counter()
        cycle_spin(y, denoise_wavelet, max_shifts=3, func_kw=kw, num_workers=1,
                   channel_axis=-1 if colour else None)
        print("%s %.6f" % (key["key"], time.perf_counter() - t), flush=True)


if __name__ == "__main__":
    {"prepare": prepare, "peers": peers, "time": timing, "sizes": timing_sizes}[sys.argv[1]](sys.argv[2])
