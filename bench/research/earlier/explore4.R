# Exploration 4: which pilot for the Wiener stage; selection by SURE with the
# gains held fixed, against the oracle choice.
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/peers.R"); source("bench/quality/signals.R")
args <- commandArgs(TRUE)
n <- if (length(args)) as.integer(args[1]) else 1024
seeds <- if (length(args) > 1) seq_len(as.integer(args[2])) else 1:4
signals <- c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp")
mad1 <- function(y, f) median(abs(ref_swt_periodic(y, f, 1)$d[, 1])) / 0.6745
wiener <- function(y, pilot, sigma, filter, boundary = "periodic", J = floor(log2(length(y))), c = 1) {
  n <- length(y)
  ext <- function(v) if (boundary == "reflection") c(v, rev(v)) else v
  ty <- ref_swt_periodic(ext(y), filter, J)
  tp <- ref_swt_periodic(ext(pilot), filter, J)
  g <- tp$d^2 / (tp$d^2 + c * sigma^2)
  est <- ref_iswt_periodic(ty$d * g, ty$coarse, filter)[seq_len(n)]
  N <- length(ext(y))
  div <- N / 2^J + sum(colSums(g) * 2^-(seq_len(J)))
  if (boundary == "reflection") div <- div / 2
  list(estimate = est, divergence = div, sure = sum((est - y)^2) - n * sigma^2 + 2 * sigma^2 * div)
}
res <- list()
for (snr in c(3, 7)) for (name in signals) {
  f <- bench_signal(name, n, snr)
  for (seed in seeds) {
    set.seed(seed); y <- f + rnorm(n)
    sigma <- min(mad1(y, "haar"), mad1(y, "la8"))
    row <- c(ws_haar = mean((waveslim_universal(y, "haar") - f)^2),
             ws_la8 = mean((waveslim_universal(y, "la8") - f)^2))
    pil <- list(
      eb_haar = ref_candidate(y, sigma, "haar", "eba", "eb"),
      eb_la8 = ref_candidate(y, sigma, "la8", "eba", "eb"),
      eb_la8r = ref_candidate(y, sigma, "la8", "eba", "eb", boundary = "reflection"),
      uh_haar = ref_candidate(y, sigma, "haar", "universal", "hard"),
      uh_la8 = ref_candidate(y, sigma, "la8", "universal", "hard"),
      uh_la8r = ref_candidate(y, sigma, "la8", "universal", "hard", boundary = "reflection"))
    for (p in names(pil)) row[paste0("p_", p)] <- mean((pil[[p]]$estimate - f)^2)
    ebs <- sapply(pil[1:3], `[[`, "sure")
    pil$eb_sel <- pil[[names(ebs)[which.min(ebs)]]]
    sures <- c()
    for (p in names(pil)) for (fl in c("haar", "la8")) for (b in c("periodic", "reflection")) {
      w <- wiener(y, pil[[p]]$estimate, sigma, fl, b)
      key <- paste(p, fl, substr(b, 1, 1), sep = "_")
      row[key] <- mean((w$estimate - f)^2); sures[key] <- w$sure
    }
    sel <- function(keys) row[keys[which.min(sures[keys])]]
    row["S_all"] <- sel(names(sures))
    row["S_ebsel"] <- sel(grep("^eb_sel", names(sures), value = TRUE))
    row["S_eb"] <- sel(grep("^eb_(haar|la8|la8r)_", names(sures), value = TRUE))
    row["S_uh"] <- sel(grep("^uh_", names(sures), value = TRUE))
    row["S_ebsel_uh"] <- sel(grep("^(uh|eb_sel)_", names(sures), value = TRUE))
    row["oracle"] <- min(row[names(sures)])
    res[[length(res) + 1]] <- data.frame(snr = snr, signal = name, seed = seed, t(row))
  }
}
res <- do.call(rbind, res)
saveRDS(res, sprintf("/tmp/explore4_%d.rds", n))
agg <- aggregate(. ~ snr + signal, data = res[, names(res) != "seed"], FUN = mean)
agg$best_peer <- pmin(agg$ws_haar, agg$ws_la8)
rat <- agg[, -(1:2)] / agg$best_peer
options(width = 250)
keep <- c(grep("^(p_|S_|oracle)", names(rat), value = TRUE))
print(cbind(agg[, 1:2], round(rat[, keep], 3)), row.names = FALSE)
cat("geomean ratio:\n"); print(round(sort(exp(colMeans(log(rat)))), 3))
