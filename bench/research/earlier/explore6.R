# Exploration 6: Wiener second stage on universal-hard and EB pilots, with the
# bias of its risk estimate (gains held fixed) next to the valid EB one.
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/peers.R"); source("bench/quality/signals.R")
args <- commandArgs(TRUE)
n <- if (length(args)) as.integer(args[1]) else 1024
seeds <- if (length(args) > 1) seq_len(as.integer(args[2])) else 1:4
signals <- c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp")
mad1 <- function(y, f) median(abs(ref_swt_periodic(y, f, 1)$d[, 1])) / 0.6745
wiener <- function(y, pilot, sigma, filter, boundary = "periodic", J = floor(log2(length(y)))) {
  n <- length(y)
  ext <- function(v) if (boundary == "reflection") c(v, rev(v)) else v
  ty <- ref_swt_periodic(ext(y), filter, J)
  tp <- ref_swt_periodic(ext(pilot), filter, J)
  g <- tp$d^2 / (tp$d^2 + sigma^2)
  est <- ref_iswt_periodic(ty$d * g, ty$coarse, filter)[seq_len(n)]
  N <- length(ext(y))
  div <- N / 2^J + sum(colSums(g) * 2^-(seq_len(J)))
  if (boundary == "reflection") div <- div / 2
  list(estimate = est, divergence = div, sure = sum((est - y)^2) - n * sigma^2 + 2 * sigma^2 * div)
}
res <- list(); bias <- list()
for (snr in c(3, 7)) for (name in signals) {
  f <- bench_signal(name, n, snr)
  for (seed in seeds) {
    set.seed(seed); y <- f + rnorm(n)
    sigma <- min(mad1(y, "haar"), mad1(y, "la8"))
    row <- c(ws_haar = mean((waveslim_universal(y, "haar") - f)^2),
             ws_la8 = mean((waveslim_universal(y, "la8") - f)^2))
    fits <- list()
    for (fl in c("haar", "la8")) for (b in c("periodic", "reflection")) {
      bb <- substr(b, 1, 1)
      fits[[paste("eb", fl, bb, sep = "_")]] <- ref_candidate(y, sigma, fl, "eba", "eb", boundary = b)
      uh <- ref_candidate(y, sigma, fl, "universal", "hard", boundary = b)
      fits[[paste("uh", fl, bb, sep = "_")]] <- uh
      for (st in c("haar", "la8")) {
        fits[[paste("Wuh", fl, st, bb, sep = "_")]] <- wiener(y, uh$estimate, sigma, st, b)
        eb <- fits[[paste("eb", fl, bb, sep = "_")]]
        fits[[paste("Web", fl, st, bb, sep = "_")]] <- wiener(y, eb$estimate, sigma, st, b)
      }
    }
    err <- sapply(fits, function(r) mean((r$estimate - f)^2))
    sures <- sapply(fits, `[[`, "sure") / n
    row <- c(row, err)
    sel <- function(keys) err[keys[which.min(sures[keys])]]
    row["S_eb"] <- sel(grep("^eb_", names(err), value = TRUE))
    row["S_Wuh"] <- sel(grep("^Wuh_", names(err), value = TRUE))
    row["S_Wuh_same"] <- sel(c("Wuh_haar_haar_p", "Wuh_haar_haar_r", "Wuh_la8_la8_p", "Wuh_la8_la8_r"))
    row["S_Wuh_cross"] <- sel(c("Wuh_haar_la8_p", "Wuh_haar_la8_r", "Wuh_la8_haar_p", "Wuh_la8_haar_r"))
    row["S_Web"] <- sel(grep("^Web_", names(err), value = TRUE))
    row["oracle_W"] <- min(err[grep("^W", names(err))])
    res[[length(res) + 1]] <- data.frame(snr = snr, signal = name, seed = seed, t(row))
    bias[[length(bias) + 1]] <- data.frame(snr = snr, signal = name, seed = seed, t(sures - err))
  }
}
res <- do.call(rbind, res); bias <- do.call(rbind, bias)
saveRDS(list(res = res, bias = bias), sprintf("/tmp/explore6_%d.rds", n))
agg <- aggregate(. ~ snr + signal, data = res[, names(res) != "seed"], FUN = mean)
agg$best_peer <- pmin(agg$ws_haar, agg$ws_la8)
rat <- agg[, -(1:2)] / agg$best_peer
options(width = 250)
keep <- grep("^(S_|oracle|Wuh_la8_la8|Wuh_haar_haar|Wuh_haar_la8|uh_)", names(rat), value = TRUE)
print(cbind(agg[, 1:2], round(rat[, keep], 3)), row.names = FALSE)
cat("geomean ratio:\n"); print(round(sort(exp(colMeans(log(rat)))), 3))
ab <- aggregate(. ~ snr + signal, data = bias[, names(bias) != "seed"], FUN = mean)
cat("SURE - error, mean per case:\n")
print(cbind(ab[, 1:2], round(ab[, grep("(eb_|Wuh_)", names(ab))], 4)), row.names = FALSE)
