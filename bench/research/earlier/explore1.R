# Exploration: threshold methods and filters on the test signals, n = 1024.
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/peers.R"); source("bench/quality/signals.R")
args <- commandArgs(TRUE)
n <- if (length(args)) as.integer(args[1]) else 1024
seeds <- 1:4
signals <- c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp")
cands <- list(
  haar_eb = list(filter = "haar", method = "eb", rule = "eb"),
  la8_eb = list(filter = "la8", method = "eb", rule = "eb"),
  d4_eb = list(filter = "d4", method = "eb", rule = "eb"),
  haar_sureg = list(filter = "haar", method = "sure", rule = "garrote"),
  la8_sureg = list(filter = "la8", method = "sure", rule = "garrote"),
  haar_univh = list(filter = "haar", method = "universal", rule = "hard"),
  la8_eb_refl = list(filter = "la8", method = "eb", rule = "eb", boundary = "reflection"),
  haar_eb_refl = list(filter = "haar", method = "eb", rule = "eb", boundary = "reflection")
)
res <- list()
for (snr in c(3, 7)) for (name in signals) {
  f <- bench_signal(name, n, snr)
  for (seed in seeds) {
    set.seed(seed); y <- f + rnorm(n)
    sigma <- ref_sigma_mad(y)
    row <- c(ws_haar = mean((waveslim_universal(y, "haar") - f)^2),
             ws_la8 = mean((waveslim_universal(y, "la8") - f)^2))
    sures <- c()
    for (cn in names(cands)) {
      r <- do.call(ref_candidate, c(list(y = y, sigma = sigma), cands[[cn]]))
      row[cn] <- mean((r$estimate - f)^2)
      sures[cn] <- r$sure / n
    }
    sel <- c("haar_eb", "la8_eb", "haar_sureg", "la8_sureg")
    row["select"] <- row[sel[which.min(sures[sel])]]
    sel2 <- c("haar_eb", "la8_eb", "haar_eb_refl", "la8_eb_refl")
    row["select_eb4"] <- row[sel2[which.min(sures[sel2])]]
    res[[length(res) + 1]] <- data.frame(snr = snr, signal = name, seed = seed, t(row),
                                         sure_err = t(sures - row[names(sures)]))
  }
}
res <- do.call(rbind, res)
agg <- aggregate(. ~ snr + signal, data = res[, !grepl("seed", names(res))], FUN = mean)
print(format(agg[, 1:(3 + length(cands) + 3)], digits = 3), row.names = FALSE)
cat("\nSURE - true error (mean per case):\n")
print(format(agg[, c(1, 2, grep("sure_err", names(agg)))], digits = 2), row.names = FALSE)
