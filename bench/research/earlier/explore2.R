# Exploration 2: EB variants, noise estimate, n = 1024 by default.
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/peers.R"); source("bench/quality/signals.R")
args <- commandArgs(TRUE)
n <- if (length(args)) as.integer(args[1]) else 1024
seeds <- 1:4
signals <- c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp")
mad1 <- function(y, f) median(abs(ref_swt_periodic(y, f, 1)$d[, 1])) / 0.6745
cands <- list(
  haar_eb = list(filter = "haar", method = "eb", rule = "eb"),
  haar_eba = list(filter = "haar", method = "eba", rule = "eb"),
  haar_ebmean = list(filter = "haar", method = "eb", rule = "ebmean"),
  haar_ebamean = list(filter = "haar", method = "eba", rule = "ebmean"),
  la8_eb = list(filter = "la8", method = "eb", rule = "eb"),
  la8_eba = list(filter = "la8", method = "eba", rule = "eb"),
  la8_ebmean = list(filter = "la8", method = "eb", rule = "ebmean"),
  la8_ebamean = list(filter = "la8", method = "eba", rule = "ebmean")
)
res <- list()
for (snr in c(3, 7)) for (name in signals) {
  f <- bench_signal(name, n, snr)
  for (seed in seeds) {
    set.seed(seed); y <- f + rnorm(n)
    sigma <- min(mad1(y, "haar"), mad1(y, "la8"))
    row <- c(ws_haar = mean((waveslim_universal(y, "haar") - f)^2),
             ws_la8 = mean((waveslim_universal(y, "la8") - f)^2))
    sures <- c()
    for (cn in names(cands)) {
      r <- do.call(ref_candidate, c(list(y = y, sigma = sigma), cands[[cn]]))
      row[cn] <- mean((r$estimate - f)^2)
      sures[cn] <- r$sure / n
    }
    pick <- function(sel) row[sel[which.min(sures[sel])]]
    row["sel_eb"] <- pick(c("haar_eb", "la8_eb"))
    row["sel_all"] <- pick(names(cands))
    row["sel_mean"] <- pick(c("haar_ebamean", "la8_ebamean", "haar_ebmean", "la8_ebmean"))
    res[[length(res) + 1]] <- data.frame(snr = snr, signal = name, seed = seed, t(row))
  }
}
res <- do.call(rbind, res)
agg <- aggregate(. ~ snr + signal, data = res[, names(res) != "seed"], FUN = mean)
agg$best_peer <- pmin(agg$ws_haar, agg$ws_la8)
rat <- agg[, -(1:2)] / agg$best_peer
options(width = 200)
print(cbind(agg[, 1:2], round(rat, 3)), row.names = FALSE)
cat("geomean ratio:\n"); print(round(exp(colMeans(log(rat))), 3))
