# The previous default (commit 4ddbcd6, before the adaptive default was
# rewritten) on the same noisy data as bench/denoise_compare.R, against the
# best peer's error that run saved in bench/research/runs/denoise_<part>.rds.
#
#   git worktree add /tmp/wt-old 4ddbcd6
#   R_LIBS=.lib R CMD INSTALL --no-test-load --library=/tmp/dorvix-lib-old /tmp/wt-old
#   R_LIBS=.lib Rscript bench/research/previous_default.R gaussian|uneven|counts
#
# Writes bench/research/runs/previous_default_<part>.rds and prints the
# geometric means of both defaults over the best peer, and of new / previous.
suppressPackageStartupMessages(library(dorvix, lib.loc = "/tmp/dorvix-lib-old"))
setwd(Sys.getenv("DORVIX_ROOT", "."))
source("bench/research/signals.R")
library(parallel)
part <- commandArgs(TRUE)[1]
mse <- function(est, truth) mean((est - truth)^2)
seeds_for <- function(n) if (n > 2048) 1:5 else 1:10
res <- readRDS(sprintf("bench/research/runs/denoise_%s.rds", part))
gaussian_functions <- c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp", "step", "wave",
                        "blip", "angles", "parabolas", "tshsine", "spikes", "corner", "exp2",
                        "bimodal", "sine", "rwcdoppler", "trendjump", "sawtooth", "chirp",
                        "sunspots", "dax", "kobe")
out <- list()
if (part == "gaussian") {
  for (n in c(1024, 1500, 4096)) for (snr in c(3, 7)) for (name in gaussian_functions) {
    f <- scaled_signal(name, n, snr)
    e <- unlist(mclapply(seeds_for(n), function(s) { set.seed(s); y <- f + rnorm(n); mse(ti_denoise(y), f) }, mc.cores = 2))
    out[[length(out) + 1]] <- data.frame(case = sprintf("%s snr%d", name, snr), n = n, old = mean(e))
  }
} else if (part == "counts") {
  for (n in c(1024, 4096)) for (mu in c(1, 10, 100))
    for (name in c("blocks", "bumps", "heavisine", "doppler")) {
      lam <- test_intensity(name, n, mean = mu)
      e <- unlist(mclapply(seeds_for(n), function(s) { set.seed(s); x <- as.numeric(rpois(n, lam))
        mse(ti_denoise(x, family = "poisson"), lam) }, mc.cores = 2))
      out[[length(out) + 1]] <- data.frame(case = sprintf("%s mean%d", name, mu), n = n, old = mean(e))
    }
} else {
  shapes <- list(
    rise = function(t, r) 1 + (r - 1) * (1 - cos(pi * t)) / 2,
    step = function(t, r) ifelse(t < 0.5, 1, r),
    burst = function(t, r) ifelse(abs(t - 0.6) < 0.05, r, 1),
    ramp = function(t, r) 1 + (r - 1) * t)
  for (n in c(1024, 1500, 4096)) for (shape in names(shapes)) for (ratio in c(3, 10))
    for (name in c("blocks", "bumps", "heavisine", "doppler", "spikes", "exp2")) {
      t <- seq_len(n) / n
      s <- shapes[[shape]](t, ratio); s <- s / sqrt(mean(s^2))
      f <- scaled_signal(name, n, 7)
      e <- unlist(mclapply(seeds_for(n)[1:min(5, length(seeds_for(n)))], function(k) {
        set.seed(k); y <- f + s * rnorm(n); mse(ti_denoise(y), f) }, mc.cores = 2))
      out[[length(out) + 1]] <- data.frame(case = sprintf("%s %s x%d", name, shape, ratio), n = n, old = mean(e))
    }
}
old <- do.call(rbind, out)
m <- merge(res, old, by = c("case", "n"))
m$old_ratio <- m$old / m$best_peer_mse
gm <- function(x) exp(mean(log(x)))
cat(sprintf("%s: previous default gm %.3f (lowest in %d of %d); new default gm %.3f (lowest in %d); new / previous gm %.3f\n",
            part, gm(m$old_ratio), sum(m$old_ratio < 1), nrow(m), gm(m$ratio), sum(m$ratio < 1), gm(m$default / m$old)))
for (n in unique(m$n)) cat(sprintf("  n = %d: previous %.3f, new %.3f\n", n, gm(m$old_ratio[m$n == n]), gm(m$ratio[m$n == n])))
saveRDS(m, sprintf("bench/research/runs/previous_default_%s.rds", part))
