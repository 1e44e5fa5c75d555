# Peers of the benchmark that run in this R process.
suppressPackageStartupMessages({library(mgcv); library(waveslim)})
peer_spline <- function(y) { t <- seq_along(y) / length(y); stats::fitted(stats::smooth.spline(t, y)) }
peer_mgcv_ad <- function(y) {
  t <- seq_along(y) / length(y)
  as.vector(stats::fitted(mgcv::gam(y ~ s(t, bs = "ad"), method = "REML")))
}
peer_waveslim <- function(y, wf) {
  J <- floor(log2(length(y)))
  wc <- waveslim::modwt(y, wf, n.levels = J)
  waveslim::imodwt(waveslim::universal.thresh.modwt(wc, max.level = J, hard = TRUE))
}
r_peers <- list(spline = peer_spline, mgcv_ad = peer_mgcv_ad,
                waveslim_haar = function(y) peer_waveslim(y, "haar"),
                waveslim_la8 = function(y) peer_waveslim(y, "la8"))

# scikit-image's BayesShrink and VisuShrink (soft) with cycle spinning over
# 32 shifts, run in one Python child per batch of signals.
# ys: a matrix with one noisy signal per column. Returns a list of matrices
# (same shape), one per scikit-image method.
skimage_batch <- function(ys, methods = c("bayes_db1", "visu_db1", "bayes_sym4", "visu_sym4")) {
  dir <- tempfile("skimage")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  inp <- file.path(dir, "in.bin")
  writeBin(as.double(ys), inp)
  script <- sprintf('
import numpy as np, warnings
warnings.simplefilter("ignore")
from skimage.restoration import denoise_wavelet, cycle_spin
ys = np.fromfile("%s", dtype=np.float64).reshape(%d, %d)
for m in %s:
    meth, wav = m.split("_")
    method = "BayesShrink" if meth == "bayes" else "VisuShrink"
    out = np.empty_like(ys)
    for i in range(ys.shape[0]):
        out[i] = cycle_spin(ys[i], denoise_wavelet, max_shifts=31,
                            func_kw=dict(method=method, wavelet=wav, mode="soft",
                                         rescale_sigma=True))
    out.tofile("%s/" + m + ".bin")
', inp, ncol(ys), nrow(ys), paste0("[", paste0('"', methods, '"', collapse = ", "), "]"), dir)
  py <- file.path(dir, "run.py")
  writeLines(script, py)
  status <- system2("/usr/bin/python3", py)
  if (status != 0) stop("scikit-image child failed")
  out <- lapply(methods, function(m) {
    matrix(readBin(file.path(dir, paste0(m, ".bin")), "double", length(ys)), nrow(ys))
  })
  names(out) <- paste0("skimage_", methods)
  out
}

# The same for signals of different lengths (a list): one matrix per
# signal, a column per method.
skimage_each <- function(ys, methods = c("bayes_db1", "visu_db1", "bayes_sym4", "visu_sym4")) {
  dir <- tempfile("skimage")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  writeBin(as.double(unlist(ys)), file.path(dir, "in.bin"))
  writeBin(as.integer(lengths(ys)), file.path(dir, "lengths.bin"), size = 4)
  script <- sprintf('
import numpy as np, warnings
warnings.simplefilter("ignore")
from skimage.restoration import denoise_wavelet, cycle_spin
ys = np.fromfile("%1$s/in.bin", dtype=np.float64)
lengths = np.fromfile("%1$s/lengths.bin", dtype=np.int32)
out, at = [], 0
for n in lengths:
    y = ys[at:at + n]
    at += n
    for m in %2$s:
        meth, wav = m.split("_")
        method = "BayesShrink" if meth == "bayes" else "VisuShrink"
        out.append(cycle_spin(y, denoise_wavelet, max_shifts=31,
                              func_kw=dict(method=method, wavelet=wav, mode="soft",
                                           rescale_sigma=True)))
np.concatenate(out).tofile("%1$s/out.bin")
', dir, paste0("[", paste0('"', methods, '"', collapse = ", "), "]"))
  writeLines(script, file.path(dir, "run.py"))
  if (system2("/usr/bin/python3", file.path(dir, "run.py")) != 0) stop("scikit-image child failed")
  flat <- readBin(file.path(dir, "out.bin"), "double", length(methods) * sum(lengths(ys)))
  at <- 0
  lapply(ys, function(y) {
    n <- length(y)
    m <- matrix(flat[at + seq_len(length(methods) * n)], n,
                dimnames = list(NULL, paste0("skimage_", methods)))
    at <<- at + length(methods) * n
    m
  })
}
