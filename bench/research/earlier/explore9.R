# Exploration 9: choose between the empirical Bayes estimate and its Wiener
# second stage by their risk estimates, the Wiener divergence inflated by a
# factor (the gains move with y through the pilot).
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/peers.R"); source("bench/quality/signals.R")
args <- commandArgs(TRUE)
n <- as.integer(args[1]); seeds <- seq_len(as.integer(args[2]))
res <- list()
for (snr in c(3, 7)) for (name in c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp")) {
  f <- bench_signal(name, n, snr)
  for (seed in seeds) {
    set.seed(seed); y <- f + rnorm(n); sigma <- ref_sigma(y)
    fits <- lapply(ref_candidates, function(fb) ref_candidate(y, sigma, fb[1], "eba", "eb", boundary = fb[2]))
    k <- which.min(sapply(fits, `[[`, "sure")); fb <- ref_candidates[[k]]
    w <- ref_wiener_stage(y, sigma, fb[1], fb[2])
    eb <- fits[[k]]
    rss <- sum((w$estimate - y)^2) - n * sigma^2
    row <- c(ws = min(mean((waveslim_universal(y, "haar") - f)^2), mean((waveslim_universal(y, "la8") - f)^2)),
             eb = mean((eb$estimate - f)^2), wiener = mean((w$estimate - f)^2))
    for (c in c(1, 1.1, 1.2, 1.3, 1.5)) {
      sw <- rss + 2 * c * w$wdiv
      row[paste0("pick", c)] <- if (sw < eb$sure) row[["wiener"]] else row[["eb"]]
    }
    res[[length(res) + 1]] <- data.frame(snr = snr, signal = name, t(row))
  }
}
res <- do.call(rbind, res)
agg <- aggregate(. ~ snr + signal, data = res, FUN = mean)
rat <- agg[, -(1:3)] / agg$ws
print(cbind(agg[, 1:2], round(rat, 3)), row.names = FALSE)
print(round(exp(colMeans(log(rat))), 3))
