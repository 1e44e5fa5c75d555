# Exploration 5: neighbour-block shrinkage with SURE-chosen threshold and
# block size, against EB; selection by SURE among valid candidates.
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/peers.R"); source("bench/quality/signals.R")
args <- commandArgs(TRUE)
n <- if (length(args)) as.integer(args[1]) else 1024
seeds <- if (length(args) > 1) seq_len(as.integer(args[2])) else 1:4
signals <- c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp")
mad1 <- function(y, f) median(abs(ref_swt_periodic(y, f, 1)$d[, 1])) / 0.6745
cands <- list()
for (fl in c("haar", "la8")) for (m in c("eba", "block")) for (b in c("periodic", "reflection"))
  cands[[paste(fl, m, substr(b, 1, 1), sep = "_")]] <- list(filter = fl, method = m, rule = m, boundary = b)
res <- list()
for (snr in c(3, 7)) for (name in signals) {
  f <- bench_signal(name, n, snr)
  for (seed in seeds) {
    set.seed(seed); y <- f + rnorm(n)
    sigma <- min(mad1(y, "haar"), mad1(y, "la8"))
    row <- c(ws_haar = mean((waveslim_universal(y, "haar") - f)^2),
             ws_la8 = mean((waveslim_universal(y, "la8") - f)^2))
    fits <- lapply(cands, function(cn) do.call(ref_candidate, c(list(y = y, sigma = sigma), cn)))
    sures <- sapply(fits, `[[`, "sure")
    for (cn in names(cands)) row[cn] <- mean((fits[[cn]]$estimate - f)^2)
    sel <- function(keys) row[keys[which.min(sures[keys])]]
    row["S_all"] <- sel(names(sures))
    row["S_eba"] <- sel(grep("eba", names(sures), value = TRUE))
    row["S_block"] <- sel(grep("block", names(sures), value = TRUE))
    row["oracle"] <- min(row[names(sures)])
    res[[length(res) + 1]] <- data.frame(snr = snr, signal = name, seed = seed, t(row))
  }
}
res <- do.call(rbind, res)
saveRDS(res, sprintf("/tmp/explore5_%d.rds", n))
agg <- aggregate(. ~ snr + signal, data = res[, names(res) != "seed"], FUN = mean)
agg$best_peer <- pmin(agg$ws_haar, agg$ws_la8)
rat <- agg[, -(1:2)] / agg$best_peer
options(width = 250)
print(cbind(agg[, 1:2], round(rat, 3)), row.names = FALSE)
cat("geomean ratio:\n"); print(round(sort(exp(colMeans(log(rat)))), 3))
