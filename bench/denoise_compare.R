# Denoising quality of ti_denoise()'s default against what a user would pick
# instead, on the same noisy data for every method.
#
#   R_LIBS=.lib Rscript bench/denoise_compare.R [--quick] [gaussian] [uneven] [counts]
#       [generative] [heldout] [--seeds=tune|report] [--from=2000] [--per-family=N]
#       [--parts=constant,uneven,counts,mean,bursts] [--families=...] [--heldout-cases=N]
#       [--cores=N]
#
# (no part named: the three fixed parts, the generative one and the held-out
# one).  Needs dorvix, waveslim, mgcv (ships with R),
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
# - counts: the four test intensities at mean 1, 10 and 100;
# - generative: cases drawn by seed from the families of bench/families.R
#   (seven kinds of signals; constant noise, uneven noise of three shapes
#   and ranges up to 100:1, noise whose sd follows the signal, narrow bursts
#   up to 1000:1, counts), N per family and part (60 by default), on the
#   report seeds from --from + 1 (2001.. by default; --seeds=tune: the
#   tuning seeds 1..N); under uneven noise also against the same engine and
#   TI thresholding given the true sd;
# - heldout: real records (bench/families.R) fitted on their odd-indexed
#   values and scored on predicting the even-indexed ones.  The
#   peers' errors are kept in out/bench/peers/ (they do not change when
#   dorvix does).
# Regret (Gaussian parts): the default's error over the least error of its
# own candidates at step 5 (dorvix:::denoise_candidates(): the wavelet
# estimate, the spline, Haar's hard estimate, the polynomials of degree 0-3),
# on the same noisy data; its share within 1.1 x and its largest are printed.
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
source("bench/families.R")

args <- commandArgs(TRUE)
quick <- "--quick" %in% args
parts <- intersect(args, c("gaussian", "uneven", "counts", "generative", "heldout"))
if (!length(parts)) parts <- c("gaussian", "uneven", "counts", "generative", "heldout")
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit)) sub(sprintf("^--%s=", name), "", hit[1]) else default
}
seed_set <- option("seeds", "report")
per_family <- as.integer(option("per-family", if (quick) 3 else 60))
cores <- as.integer(option("cores", if (quick) 1L else 2L))
dir.create("out/bench/peers", showWarnings = FALSE, recursive = TRUE)
options(width = 180)

gaussian_functions <- c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp", "step", "wave",
                        "blip", "angles", "parabolas", "tshsine", "spikes", "corner", "exp2",
                        "bimodal", "sine", "rwcdoppler", "trendjump", "sawtooth", "chirp",
                        "sunspots", "dax", "kobe")
sizes <- if (quick) 1024 else c(1024, 1500, 4096)
seeds_for <- function(n) if (quick) 1:2 else if (n > 2048) 1:5 else 1:10

mse <- function(est, truth) mean((est - truth)^2)

# The least error among the default's own candidates of step 5.
own_best <- function(y, truth) {
  cands <- dorvix:::denoise_candidates(y)
  if (is.null(cands)) return(NA_real_)
  min(colMeans((cands - truth)^2), na.rm = TRUE)
}
regret_line <- function(regret) {
  regret <- regret[is.finite(regret)]
  sprintf("regret of the choice (default / best of its own candidates): within 1.1 x in %.1f %% of %d cases, above 1.5 x in %d, worst %.3f",
          100 * mean(regret <= 1.1), length(regret), sum(regret > 1.5), max(regret))
}

gaussian_peers <- c(r_peers)  # spline, mgcv_ad, waveslim_haar, waveslim_la8

# What the default chose, in a word per signal: the wavelet candidate, and
# what its check kept instead ("=spline", "=haar-hard").
choice_of <- function(est) {
  d <- attr(est, "denoise")
  kept <- if (identical(d$estimator, "spline")) "=spline"
          else if (identical(d$estimator, "haar hard")) "=haar-hard" else ""
  paste0(d$filter, "/", substr(d$boundary, 1, 4), if (grepl("hard", d$rule)) "/hard" else "",
         if (identical(d$noise, "local")) "/local" else "", if (isTRUE(d$multiscale)) "+ms" else "",
         kept)
}

# One case: the truth f and a matrix of noisy signals ys; the error of every
# method on every seed.
run_case <- function(f, ys, peers, default, extra = list(), python = TRUE, regret = TRUE) {
  per_seed <- mclapply(seq_len(ncol(ys)), function(i) {
    y <- ys[, i]
    est <- default(y)
    errs <- c(default = mse(est, f), own_best = if (regret) own_best(y, f) else NA,
              vapply(extra, function(g) mse(g(y), f), 0),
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
             regret = m[["default"]] / m[["own_best"]],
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
                   if (part == "uneven") "vs_given", if (part != "counts") "regret",
                   if (part == "counts") "total",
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
  if (part != "counts") cat(regret_line(res$regret), "\n")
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
                                          setdiff(colnames(r$errs), c("default", "own_best")))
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
                                          setdiff(colnames(r$errs), c("default", "own_best", "given_sd")),
                                          reference = TRUE)
    cat(sprintf("%-9s %-24s n=%-5d ratio %.3f  vs given sd %.3f\n", "uneven", rows[[length(rows)]]$case,
                n, rows[[length(rows)]]$ratio, rows[[length(rows)]]$vs_given))
  }
  report("uneven", rows)
}

# Count peers: Anscombe's root denoised by waveslim or by this package's
# Gaussian default, and the Haar multiscale count model.
anscombe <- function(x) 2 * sqrt(x + 3 / 8)
anscombe_back <- function(D) pmax((D / 2)^2 - 1 / 8, 0)
count_peers <- list(
  anscombe_waveslim_la8 = function(x) anscombe_back(peer_waveslim(anscombe(x), "la8")),
  anscombe_dorvix = function(x) anscombe_back(ti_denoise(anscombe(x))),
  multiscale = function(x) ti_denoise(x, family = "poisson", threshold = "level"))

if ("counts" %in% parts) {
  rows <- list()
  for (n in if (quick) 1024 else c(1024, 4096)) for (mu in c(1, 10, 100))
    for (name in c("blocks", "bumps", "heavisine", "doppler")) {
      lam <- test_intensity(name, n, mean = mu)
      xs <- vapply(seeds_for(n), function(s) { set.seed(s); as.numeric(rpois(n, lam)) }, numeric(n))
      r <- run_case(lam, xs, count_peers, function(x) ti_denoise(x, family = "poisson"),
                    python = FALSE, regret = FALSE)
      rows[[length(rows) + 1]] <- summarise("counts", sprintf("%s mean%d", name, mu), n, r,
                                            names(count_peers))
      rows[[length(rows)]]$regret <- NA
      cat(sprintf("%-9s %-16s n=%-5d ratio %.3f\n", "counts", rows[[length(rows)]]$case, n,
                  rows[[length(rows)]]$ratio))
    }
  report("counts", rows)
}
if ("generative" %in% parts) {
  from <- as.integer(option("from", "2000"))
  seeds <- if (seed_set == "tune") tuning_seeds[seq_len(per_family)] else report_seeds(per_family, from)
  gen_parts <- strsplit(option("parts", "constant,uneven,counts,mean,bursts"), ",")[[1]]
  families <- strsplit(option("families", paste(signal_families, collapse = ",")), ",")[[1]]
  uneven_part <- function(part) part %in% c("uneven", "mean", "bursts")
  # The peers' errors of one case, computed once (scikit-image in one child
  # for all the cases of a part and family).
  peer_errors <- function(part, family, seeds) {
    files <- sprintf("out/bench/peers/%s_%s_%d.rds", part, family, seeds)
    todo <- seeds[!file.exists(files)]
    if (length(todo)) {
      cases <- lapply(todo, function(s) draw_case(part, family, s))
      ys <- lapply(cases, noisy)
      errs <- mclapply(seq_along(cases), function(i) {
        cs <- cases[[i]]
        peers <- if (part == "counts") count_peers else r_peers
        vapply(peers, function(p) mean((p(ys[[i]]) - cs$f)^2), 0)
      }, mc.cores = cores)
      if (part != "counts") {
        sk <- skimage_each(ys)
        errs <- lapply(seq_along(errs), function(i) c(errs[[i]], colMeans((sk[[i]] - cases[[i]]$f)^2)))
      }
      for (i in seq_along(todo))
        saveRDS(errs[[i]], sprintf("out/bench/peers/%s_%s_%d.rds", part, family, todo[i]))
    }
    lapply(files, readRDS)
  }
  # Under uneven noise, translation-invariant thresholding given the true sd
  # curve (universal threshold, hard rule, Haar and la8): NA where the
  # package refuses a curve for a fixed threshold.
  given_peers <- list(
    given_universal_haar = function(y, s) ti_denoise(y, sigma = s, threshold = "universal", rule = "hard", filter = "haar"),
    given_universal_la8 = function(y, s) ti_denoise(y, sigma = s, threshold = "universal", rule = "hard", filter = "la8"))
  gm <- function(x) exp(mean(log(x)))
  for (part in gen_parts) {
    rows <- list()
    for (family in families) {
      peers <- peer_errors(part, family, seeds)
      per_case <- mclapply(seq_along(seeds), function(i) {
        cs <- draw_case(part, family, seeds[i])
        y <- noisy(cs)
        est <- if (part == "counts") ti_denoise(y, family = "poisson") else ti_denoise(y)
        d <- attr(est, "denoise")
        given <- if (uneven_part(part)) mean((ti_denoise(y, sigma = cs$s) - cs$f)^2) else NA
        given_fixed <- vapply(given_peers, function(g) {
          if (!uneven_part(part)) return(NA_real_)
          tryCatch(mean((g(y, cs$s) - cs$f)^2), error = function(e) NA_real_)
        }, 0)
        pe <- peers[[i]]
        data.frame(part = part, family = family, seed = seeds[i], label = cs$label, n = cs$n,
                   snr = cs$snr, noise = cs$noise, ratio_sd = cs$ratio,
                   default = mean((est - cs$f)^2),
                   own_best = if (part == "counts") NA else own_best(y, cs$f),
                   best_peer = names(which.min(pe)),
                   best_peer_mse = min(pe), given_sd = given,
                   given_fixed = if (all(is.na(given_fixed))) NA else min(given_fixed, na.rm = TRUE),
                   smoother_mse = if (part == "counts") NA else min(pe[c("spline", "mgcv_ad")]),
                   local = identical(d$noise, "local"), estimator = if (is.null(d$estimator)) "" else d$estimator,
                   filter = d$filter, boundary = d$boundary,
                   total = if (part == "counts") sum(est) / sum(y) - 1 else NA,
                   stringsAsFactors = FALSE)
      }, mc.cores = cores)
      rows[[family]] <- do.call(rbind, per_case)
      cat(sprintf("generative %-8s %-11s %d cases\n", part, family, length(seeds)))
    }
    res <- do.call(rbind, rows)
    res$ratio <- res$default / res$best_peer_mse
    res$regret <- res$default / res$own_best
    saveRDS(res, sprintf("out/bench/denoise_generative_%s.rds", part))
    by <- function(v, f) tapply(v, res$family, f)[families]
    tab <- data.frame(family = families, cases = as.vector(by(res$ratio, length)),
                      ratio = as.vector(by(res$ratio, gm)),
                      lowest = as.vector(by(res$ratio < 1, mean)),
                      above_1.25 = as.vector(by(res$ratio > 1.25, mean)),
                      worst = as.vector(by(res$ratio, max)))
    if (part != "counts") {
      tab$regret <- as.vector(by(res$regret, gm))
      tab$regret_1.1 <- as.vector(by(res$regret <= 1.1, mean))
      tab$regret_worst <- as.vector(by(res$regret, max))
      v <- res$default / res$smoother_mse
      tab$vs_smoothers <- as.vector(by(v, gm))
      tab$vs_smoothers_worst <- as.vector(tapply(v, res$family, max)[families])
    }
    if (uneven_part(part)) {
      v <- res$default / res$given_sd
      tab$vs_given <- as.vector(by(v, gm))
      tab$within_1.25 <- as.vector(tapply(v <= 1.25, res$family, mean)[families])
      tab$vs_given_worst <- as.vector(tapply(v, res$family, max)[families])
      tab$below_given_fixed <- as.vector(tapply(res$default < res$given_fixed, res$family, mean)[families])
    }
    if (part == "constant") tab$local <- as.vector(by(res$local, mean))
    cat(sprintf("\n== generative, %s noise: %d cases (seeds %s)\n", part, nrow(res),
                paste(range(seeds), collapse = "-")))
    print(format(tab, digits = 3), row.names = FALSE)
    cat(sprintf("all: default / best peer %.3f (geometric mean), lowest in %.1f %%, above 1.25 x in %.1f %%, worst %.2f\n",
                gm(res$ratio), 100 * mean(res$ratio < 1), 100 * mean(res$ratio > 1.25), max(res$ratio)))
    if (uneven_part(part)) {
      v <- res$default / res$given_sd
      cat(sprintf("against the same engine given the true sd: %.3f, within 1.25 x in %.1f %%, above 2 x in %.1f %%, worst %.2f; by noise shape: %s\n",
                  gm(v), 100 * mean(v <= 1.25), 100 * mean(v > 2), max(v),
                  paste(sprintf("%s %.3f", names(tapply(v, res$noise, gm)), tapply(v, res$noise, gm)), collapse = ", ")))
      cat(sprintf("below TI thresholding given the true sd (the better of Haar and la8): %.1f %% (%d cases with it)\n",
                  100 * mean(res$default < res$given_fixed, na.rm = TRUE), sum(is.finite(res$given_fixed))))
    }
    if (part != "counts") cat(regret_line(res$regret), "\n")
    if (part == "constant")
      cat(sprintf("noise taken along the signal on %d of %d signals (%.1f %%)\n", sum(res$local), nrow(res),
                  100 * mean(res$local)))
    if (part == "counts")
      cat(sprintf("largest |total of the estimate / total of the counts - 1|: %.2g\n", max(abs(res$total))))
  }
}

# Held-out prediction on real records: each method fitted to the odd-indexed
# values and scored on the even-indexed ones (bench/families.R).
if ("heldout" %in% parts) {
  from <- as.integer(option("from", "2000"))
  count <- as.integer(option("heldout-cases", if (quick) 10 else 200))
  seeds <- if (seed_set == "tune") tuning_seeds[seq_len(min(count, 99))] else report_seeds(count, from)
  heldout_peers <- c(list(default = function(y) as.numeric(ti_denoise(y))), r_peers)
  rows <- mclapply(seeds, function(s) {
    h <- draw_heldout(s)
    errs <- vapply(heldout_peers, function(m) tryCatch(heldout_error(m, h$y), error = function(e) NA_real_), 0)
    peers <- errs[-1]
    # The default's own candidates, fitted to the same odd-indexed values.
    cands <- dorvix:::denoise_candidates(h$y[seq(1, length(h$y), by = 2)])
    own <- if (is.null(cands)) NA else
      min(apply(cands, 2, function(f) if (anyNA(f)) NA else heldout_error(function(odd) f, h$y)), na.rm = TRUE)
    data.frame(seed = s, label = h$label, record = h$record, n = h$n, default = errs[["default"]],
               own_best = own,
               best_peer = names(which.min(peers)), best_peer_err = min(peers, na.rm = TRUE),
               stringsAsFactors = FALSE)
  }, mc.cores = cores)
  res <- do.call(rbind, rows)
  res$ratio <- res$default / res$best_peer_err
  res$regret <- res$default / res$own_best
  saveRDS(res, "out/bench/denoise_heldout.rds")
  gm <- function(x) exp(mean(log(x)))
  cat(sprintf("\n== held-out prediction on real records: %d cases (seeds %s)\n", nrow(res),
              paste(range(seeds), collapse = "-")))
  print(format(res[order(-res$ratio), ][seq_len(min(15, nrow(res))), ], digits = 3), row.names = FALSE)
  cat(sprintf("default / best peer %.3f (geometric mean), lowest in %.1f %%, within 1.1 x in %.1f %%, above 1.25 x in %.1f %%, worst %.2f\n",
              gm(res$ratio), 100 * mean(res$ratio < 1), 100 * mean(res$ratio <= 1.1),
              100 * mean(res$ratio > 1.25), max(res$ratio)))
  cat(regret_line(res$regret), "\n")
}
cat(sprintf("\nelapsed %.1f min\n", as.numeric(difftime(Sys.time(), started, units = "mins"))))
