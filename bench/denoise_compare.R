# Denoising quality of dorvix's default against what a user would pick instead.
#
#   R_LIBS=... Rscript bench/denoise_compare.R            (about 10 minutes)
#   R_LIBS=... Rscript bench/denoise_compare.R --quick    (n = 1024, 2 seeds)
#
# Needs dorvix (for test_signal() and test_intensity()), waveslim, and
# /usr/bin/python3 with scikit-image. Every method sees the same noisy data.
#
# Cases (mean squared error against the truth, averaged over the seeds):
# - Gaussian: six functions (Donoho and Johnstone's four, Nason and
#   Silverman's piecewise polynomial, WaveLab's cusp) scaled to sd 3 and 7,
#   unit noise, n = 1024 and 8192;
# - uneven noise: the four classic functions at sd 7, noise sd rising from 1
#   to 4 across the signal, smoothly (2.5 - 1.5 cos(pi t)) and linearly;
# - counts: the four test intensities at mean 1, 10 and 100.
# Peers, Gaussian: waveslim's maximal-overlap transform over all levels with
# the universal threshold and hard thresholding (Haar and la8), scikit-image's
# BayesShrink and VisuShrink (soft) with cycle spinning over 32 shifts (db1
# and sym4, the filter of la8's length). Peers, counts: Anscombe's root
# followed by waveslim la8 (as above) or by dorvix's Gaussian default, mapped
# back with (D/2)^2 - 1/8; and the Haar multiscale count model (the previous
# default for counts).
suppressPackageStartupMessages({
  library(dorvix)
  library(waveslim)
})
source("tests/testthat/helper-denoise-reference.R")  # ref_anscombe()
source("bench/quality/peers.R")
source("bench/quality/signals.R")

# dorvix's defaults.
dorvix_default <- function(y) ti_denoise(y)
dorvix_counts <- function(x) ti_denoise(x, family = "poisson")

# The Gaussian default on Anscombe's root, for the "Anscombe + dorvix" peer.
anscombe_gaussian <- function(x) ti_denoise(ref_anscombe(x))

quick <- "--quick" %in% commandArgs(TRUE)
sizes <- if (quick) 1024 else c(1024, 8192)
seeds <- if (quick) 1:2 else 1:10
options(width = 160)

gaussian_peers <- list(
  waveslim_haar = function(y) waveslim_universal(y, "haar"),
  waveslim_la8 = function(y) waveslim_universal(y, "la8")
)
anscombe_back <- function(D) pmax((D / 2)^2 - 1 / 8, 0)
count_peers <- list(
  anscombe_waveslim_la8 = function(x) anscombe_back(waveslim_universal(ref_anscombe(x), "la8")),
  anscombe_dorvix = function(x) anscombe_back(anscombe_gaussian(x)),
  multiscale = function(x) ti_denoise(x, family = "poisson", threshold = "level")
)

mse <- function(est, truth) mean((est - truth)^2)

# One case: truth f, noisy columns ys; returns mean errors per method, the
# seeds on which the default beat every peer, and what the default chose.
run_case <- function(f, ys, peers, default, python = TRUE) {
  errs <- list()
  choice <- character(ncol(ys))
  est <- lapply(seq_len(ncol(ys)), function(i) default(ys[, i]))
  errs$default <- vapply(est, mse, numeric(1), truth = f)
  choice <- vapply(est, function(e) {
    d <- attr(e, "denoise")
    if (is.null(d$risks)) "" else
      paste0(d$filter, "/", substr(d$boundary, 1, 4),
             if (identical(d$gain, 2)) "/c2" else "",
             if (identical(d$noise, "local")) "/local" else "",
             if (isTRUE(d$multiscale)) "+ms" else "")
  }, "")
  for (p in names(peers)) {
    errs[[p]] <- vapply(seq_len(ncol(ys)), function(i) mse(peers[[p]](ys[, i]), f), numeric(1))
  }
  if (python) {
    sk <- skimage_batch(ys)
    for (p in names(sk)) errs[[p]] <- colMeans((sk[[p]] - f)^2)
  }
  errs <- do.call(cbind, errs)
  best_peer <- apply(errs[, -1, drop = FALSE], 1, min)
  tab <- table(choice)
  list(mean = colMeans(errs), wins = sum(errs[, "default"] < best_peer),
       choice = paste(sprintf("%s x%d", names(tab), tab), collapse = ", "))
}

rows <- list()
add_row <- function(group, case, n, r) {
  m <- r$mean
  peer <- m[-1]
  rows[[length(rows) + 1]] <<- data.frame(
    group = group, case = case, n = n, default = m[["default"]],
    best_peer = names(peer)[which.min(peer)], best_peer_mse = min(peer),
    ratio = m[["default"]] / min(peer), wins = sprintf("%d/%d", r$wins, length(seeds)),
    choice = r$choice, stringsAsFactors = FALSE)
  cat(sprintf("%-8s %-16s n=%-5d ratio %.3f  %s\n", group, case, n, m[["default"]] / min(peer),
              paste(sprintf("%s=%.4g", names(m), m), collapse = " ")))
}

started <- Sys.time()
for (n in sizes) {
  t <- seq_len(n) / n
  for (snr in c(3, 7)) for (name in c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp")) {
    f <- bench_signal(name, n, snr)
    ys <- vapply(seeds, function(s) { set.seed(s); f + rnorm(n) }, numeric(n))
    add_row("gaussian", sprintf("%s snr%d", name, snr), n,
            run_case(f, ys, gaussian_peers, dorvix_default))
  }
  # Two noise sds rising from 1 to 4: smoothly (flat at both ends), and in a
  # straight line.
  for (shape in c("cos", "ramp")) {
    noise_sd <- if (shape == "cos") 2.5 - 1.5 * cos(pi * t) else 1 + 3 * (t - t[1]) / (1 - t[1])
    for (name in c("blocks", "bumps", "heavisine", "doppler")) {
      f <- bench_signal(name, n, 7)
      ys <- vapply(seeds, function(s) { set.seed(s); f + noise_sd * rnorm(n) }, numeric(n))
      add_row("uneven", sprintf("%s %s", name, shape), n,
              run_case(f, ys, gaussian_peers, dorvix_default))
    }
  }
  for (mu in c(1, 10, 100)) for (name in c("blocks", "bumps", "heavisine", "doppler")) {
    lam <- test_intensity(name, n, mean = mu)
    xs <- vapply(seeds, function(s) { set.seed(s); as.numeric(rpois(n, lam)) }, numeric(n))
    add_row("counts", sprintf("%s mean%d", name, mu), n,
            run_case(lam, xs, count_peers, dorvix_counts, python = FALSE))
  }
}
res <- do.call(rbind, rows)
cat(sprintf("\n%d seeds; default = %s\n\n", length(seeds), deparse(body(dorvix_default))))
print(format(res[names(res) != "choice"], digits = 3), row.names = FALSE)
cat("\nwhat the default chose per seed (filter/boundary, /c2: Wiener gain constant 2,\n",
    "/local: noise level along the signal, +ms: averaged with the multiscale count model):\n", sep = "")
for (i in seq_len(nrow(res))) {
  cat(sprintf("  %-8s %-16s n=%-5d %s\n", res$group[i], res$case[i], res$n[i], res$choice[i]))
}
gm <- function(x) exp(mean(log(x)))
cat("\ngeometric mean of default / best peer:\n")
for (g in unique(res$group)) {
  cat(sprintf("  %-8s %.3f over %d cases; lowest error in %d\n", g, gm(res$ratio[res$group == g]),
              sum(res$group == g), sum(res$ratio[res$group == g] < 1)))
}
cat(sprintf("  %-8s %.3f over %d cases; lowest error in %d\n", "all", gm(res$ratio), nrow(res),
            sum(res$ratio < 1)))
cat(sprintf("\nelapsed %.1f min\n", as.numeric(difftime(Sys.time(), started, units = "mins"))))
