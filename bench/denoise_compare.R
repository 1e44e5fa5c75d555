# Denoising quality of ti_denoise()'s default against what a user would pick
# instead, on the same noisy data for every method.
#
#   R_LIBS=.lib Rscript bench/denoise_compare.R [--quick] [gaussian] [uneven] [counts]
#
# (no part named: all three).  Needs dorvix, waveslim, mgcv (ships with R),
# and /usr/bin/python3 with scikit-image.  Writes each part's per-seed
# results to out/bench/denoise_<part>.rds and prints its table;
# bench/DENOISE.md quotes the tables.
#
# Parts (mean squared error against the truth, averaged over the seeds):
# - gaussian: 24 functions (bench/signals.R: Donoho and Johnstone's
#   four, Nason and Silverman's piecewise polynomial, WaveLab's cusp, the
#   twelve of Antoniadis, Bigot and Sapatinas less those already named, Gu
#   and Wahba's smooth functions, Ruppert, Wand and Carroll's gentle Doppler,
#   a trend with a jump, a sawtooth, a chirp, and three real records) scaled
#   to sd 3 and 7, unit noise, n = 1024, 1500 and 4096;
# - uneven: six functions at sd 7 with a noise sd that changes along the
#   signal by a factor 3 or 10: a smooth rise, a step, a burst (a tenth of
#   the signal) and a straight ramp; against the peers and against the same
#   engine given the true sd curve (ti_denoise(y, sigma = s));
# - counts: the four test intensities at mean 1, 10 and 100.
# Peers, Gaussian: waveslim's maximal-overlap transform over all levels with
# the universal threshold and hard thresholding (Haar and la8), scikit-image's
# BayesShrink and VisuShrink (soft) with cycle spinning over 32 shifts (db1
# and sym4), smooth.spline() (GCV) and mgcv's adaptive smoother
# gam(y ~ s(t, bs = "ad"), method = "REML").  Peers, counts: Anscombe's root
# followed by waveslim la8 or by dorvix's Gaussian default, mapped back with
# (D/2)^2 - 1/8; and the Haar multiscale count model.
suppressPackageStartupMessages({
  library(dorvix)
  library(parallel)
})
source("bench/signals.R")
source("bench/peers.R")

args <- commandArgs(TRUE)
quick <- "--quick" %in% args
parts <- intersect(args, c("gaussian", "uneven", "counts"))
if (!length(parts)) parts <- c("gaussian", "uneven", "counts")
dir.create("out/bench", showWarnings = FALSE, recursive = TRUE)
options(width = 180)
cores <- if (quick) 1L else 2L

gaussian_functions <- c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp", "step", "wave",
                        "blip", "angles", "parabolas", "tshsine", "spikes", "corner", "exp2",
                        "bimodal", "sine", "rwcdoppler", "trendjump", "sawtooth", "chirp",
                        "sunspots", "dax", "kobe")
sizes <- if (quick) 1024 else c(1024, 1500, 4096)
seeds_for <- function(n) if (quick) 1:2 else if (n > 2048) 1:5 else 1:10

mse <- function(est, truth) mean((est - truth)^2)

gaussian_peers <- c(r_peers)  # spline, mgcv_ad, waveslim_haar, waveslim_la8

# What the default chose, in a word per signal.
choice_of <- function(est) {
  d <- attr(est, "denoise")
  paste0(d$filter, "/", substr(d$boundary, 1, 4), if (grepl("hard", d$rule)) "/hard" else "",
         if (identical(d$noise, "local")) "/local" else "", if (isTRUE(d$multiscale)) "+ms" else "")
}

# One case: the truth f and a matrix of noisy signals ys; the error of every
# method on every seed.
run_case <- function(f, ys, peers, default, extra = list(), python = TRUE) {
  per_seed <- mclapply(seq_len(ncol(ys)), function(i) {
    y <- ys[, i]
    est <- default(y)
    errs <- c(default = mse(est, f), vapply(extra, function(g) mse(g(y), f), 0),
              vapply(peers, function(p) mse(p(y), f), 0))
    list(errs = errs, choice = choice_of(est), total = sum(est) / sum(y))
  }, mc.cores = cores)
  errs <- do.call(rbind, lapply(per_seed, `[[`, "errs"))
  if (python) {
    sk <- skimage_batch(ys)
    errs <- cbind(errs, vapply(sk, function(m) colMeans((m - f)^2), numeric(ncol(ys))))
  }
  list(errs = errs, choice = vapply(per_seed, `[[`, "", "choice"),
       total = vapply(per_seed, `[[`, 0, "total"))
}

summarise <- function(group, case, n, r, peers_in, reference = NULL) {
  m <- colMeans(r$errs)
  peer <- m[peers_in]
  best <- names(peer)[which.min(peer)]
  wins <- sum(r$errs[, "default"] < apply(r$errs[, peers_in, drop = FALSE], 1, min))
  tab <- table(r$choice)
  data.frame(group = group, case = case, n = n, default = m[["default"]], best_peer = best,
             best_peer_mse = min(peer), ratio = m[["default"]] / min(peer),
             given_sd = if (!is.null(reference)) m[["given_sd"]] else NA,
             vs_given = if (!is.null(reference)) m[["default"]] / m[["given_sd"]] else NA,
             wins = sprintf("%d/%d", wins, nrow(r$errs)),
             local = mean(grepl("/local", r$choice)),
             total = max(abs(r$total - 1)),
             choice = paste(sprintf("%s x%d", names(tab), tab), collapse = ", "),
             stringsAsFactors = FALSE)
}

report <- function(part, rows) {
  res <- do.call(rbind, rows)
  shown <- res[, c("group", "case", "n", "default", "best_peer", "best_peer_mse", "ratio", "wins",
                   if (part == "uneven") "vs_given", if (part == "counts") "total",
                   if (part == "gaussian") "local")]
  cat(sprintf("\n== %s: %d cases\n", part, nrow(res)))
  print(format(shown, digits = 3), row.names = FALSE)
  gm <- function(x) exp(mean(log(x)))
  cat(sprintf("geometric mean of default / best peer: %.3f over %d cases; lowest error in %d\n",
              gm(res$ratio), nrow(res), sum(res$ratio < 1)))
  for (n in unique(res$n))
    cat(sprintf("  n = %d: %.3f over %d cases; lowest in %d\n", n, gm(res$ratio[res$n == n]),
                sum(res$n == n), sum(res$ratio[res$n == n] < 1)))
  if (part == "uneven")
    cat(sprintf("default / same engine given the true sd: geometric mean %.3f, largest %.3f; %d of %d cases at most 1.25\n",
                gm(res$vs_given), max(res$vs_given), sum(res$vs_given <= 1.25), nrow(res)))
  if (part == "gaussian") {
    signals <- vapply(res$n, function(n) length(seeds_for(n)), 0)
    cat(sprintf("noise taken along the signal on %d of %d constant-noise signals (%.1f %%)\n",
                round(sum(res$local * signals)), sum(signals),
                100 * sum(res$local * signals) / sum(signals)))
  }
  if (part == "counts")
    cat(sprintf("largest |total of the estimate / total of the counts - 1|: %.2g\n", max(res$total)))
  saveRDS(res, sprintf("out/bench/denoise_%s.rds", part))
  invisible(res)
}

started <- Sys.time()

if ("gaussian" %in% parts) {
  rows <- list()
  functions <- if (quick) gaussian_functions[1:8] else gaussian_functions
  for (n in sizes) for (snr in c(3, 7)) for (name in functions) {
    f <- scaled_signal(name, n, snr)
    ys <- vapply(seeds_for(n), function(s) { set.seed(s); f + rnorm(n) }, numeric(n))
    r <- run_case(f, ys, gaussian_peers, function(y) ti_denoise(y))
    rows[[length(rows) + 1]] <- summarise("gaussian", sprintf("%s snr%d", name, snr), n, r,
                                          setdiff(colnames(r$errs), "default"))
    cat(sprintf("%-9s %-16s n=%-5d ratio %.3f\n", "gaussian", rows[[length(rows)]]$case, n,
                rows[[length(rows)]]$ratio))
  }
  report("gaussian", rows)
}

if ("uneven" %in% parts) {
  shapes <- list(
    rise = function(t, r) 1 + (r - 1) * (1 - cos(pi * t)) / 2,
    step = function(t, r) ifelse(t < 0.5, 1, r),
    burst = function(t, r) ifelse(abs(t - 0.6) < 0.05, r, 1),
    ramp = function(t, r) 1 + (r - 1) * t)
  rows <- list()
  functions <- c("blocks", "bumps", "heavisine", "doppler", "spikes", "exp2")
  for (n in sizes) for (shape in names(shapes)) for (ratio in c(3, 10)) for (name in functions) {
    t <- seq_len(n) / n
    s <- shapes[[shape]](t, ratio)
    s <- s / sqrt(mean(s^2))  # unit noise on average: the SNR of the signal is 7
    f <- scaled_signal(name, n, 7)
    ys <- vapply(seeds_for(n)[1:min(5, length(seeds_for(n)))], function(k) {
      set.seed(k); f + s * rnorm(n)
    }, numeric(n))
    r <- run_case(f, ys, gaussian_peers, function(y) ti_denoise(y),
                  extra = list(given_sd = function(y) ti_denoise(y, sigma = s)))
    rows[[length(rows) + 1]] <- summarise("uneven", sprintf("%s %s x%d", name, shape, ratio), n, r,
                                          setdiff(colnames(r$errs), c("default", "given_sd")),
                                          reference = TRUE)
    cat(sprintf("%-9s %-24s n=%-5d ratio %.3f  vs given sd %.3f\n", "uneven", rows[[length(rows)]]$case,
                n, rows[[length(rows)]]$ratio, rows[[length(rows)]]$vs_given))
  }
  report("uneven", rows)
}

if ("counts" %in% parts) {
  anscombe <- function(x) 2 * sqrt(x + 3 / 8)
  anscombe_back <- function(D) pmax((D / 2)^2 - 1 / 8, 0)
  count_peers <- list(
    anscombe_waveslim_la8 = function(x) anscombe_back(peer_waveslim(anscombe(x), "la8")),
    anscombe_dorvix = function(x) anscombe_back(ti_denoise(anscombe(x))),
    multiscale = function(x) ti_denoise(x, family = "poisson", threshold = "level"))
  rows <- list()
  for (n in if (quick) 1024 else c(1024, 4096)) for (mu in c(1, 10, 100))
    for (name in c("blocks", "bumps", "heavisine", "doppler")) {
      lam <- test_intensity(name, n, mean = mu)
      xs <- vapply(seeds_for(n), function(s) { set.seed(s); as.numeric(rpois(n, lam)) }, numeric(n))
      r <- run_case(lam, xs, count_peers, function(x) ti_denoise(x, family = "poisson"),
                    python = FALSE)
      rows[[length(rows) + 1]] <- summarise("counts", sprintf("%s mean%d", name, mu), n, r,
                                            names(count_peers))
      cat(sprintf("%-9s %-16s n=%-5d ratio %.3f\n", "counts", rows[[length(rows)]]$case, n,
                  rows[[length(rows)]]$ratio))
    }
  report("counts", rows)
}
cat(sprintf("\nelapsed %.1f min\n", as.numeric(difftime(Sys.time(), started, units = "mins"))))
