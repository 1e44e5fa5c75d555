# Exploration 11: the Wiener gain constant c chosen per signal by the
# (fixed-gain) risk of the Wiener stage, all c sharing one pilot; la16 as a
# third filter.
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/peers.R"); source("bench/quality/signals.R")
args <- commandArgs(TRUE)
n <- as.integer(args[1]); seeds <- seq_len(as.integer(args[2]))
wiener_cs <- function(y, sigma, filter, boundary, cs, J = floor(log2(length(y)))) {
  n <- length(y); ext <- function(v) if (boundary == "reflection") c(v, rev(v)) else v
  pilot <- ref_candidate(y, sigma, filter, "universal", "hard", boundary = boundary)$estimate
  ty <- ref_swt_periodic(ext(y), filter, J); tp <- ref_swt_periodic(ext(pilot), filter, J)
  lapply(cs, function(c) {
    g <- tp$d^2 / (tp$d^2 + c * sigma^2)
    est <- ref_iswt_periodic(ty$d * g, ty$coarse, filter)[seq_len(n)]
    div <- length(ext(y)) / 2^J + sum(colSums(g) * 2^-(seq_len(J)))
    if (boundary == "reflection") div <- div / 2
    list(estimate = est, sure = sum((est - y)^2) - n * sigma^2 + 2 * sigma^2 * div)
  })
}
cl <- list(c("haar", "periodic"), c("haar", "reflection"), c("la8", "periodic"), c("la8", "reflection"),
           c("la16", "periodic"), c("la16", "reflection"))
cs <- c(0.5, 1, 2, 4)
res <- list()
for (snr in c(3, 7)) for (name in c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp")) {
  f <- bench_signal(name, n, snr)
  for (seed in seeds) {
    set.seed(seed); y <- f + rnorm(n); sigma <- ref_sigma(y)
    fits <- lapply(cl, function(fb) ref_candidate(y, sigma, fb[1], "eba", "eb", boundary = fb[2]))
    s <- sapply(fits, `[[`, "sure")
    e <- function(est) mean((est - f)^2)
    row <- c(ws = min(e(waveslim_universal(y, "haar")), e(waveslim_universal(y, "la8"))))
    for (k in c(4, 6)) {
      fb <- cl[[which.min(s[1:k])]]
      w <- wiener_cs(y, sigma, fb[1], fb[2], cs)
      ws <- sapply(w, `[[`, "sure"); er <- sapply(w, function(r) e(r$estimate))
      row[paste0("f", k, "_c1")] <- er[2]
      row[paste0("f", k, "_c12")] <- er[2:3][which.min(ws[2:3])]
      row[paste0("f", k, "_call")] <- er[which.min(ws)]
      row[paste0("f", k, "_c2")] <- er[3]
    }
    res[[length(res) + 1]] <- data.frame(snr = snr, signal = name, t(row))
  }
}
res <- do.call(rbind, res)
agg <- aggregate(. ~ snr + signal, data = res, FUN = mean)
rat <- agg[, -(1:3)] / agg$ws
print(cbind(agg[, 1:2], round(rat, 3)), row.names = FALSE)
print(round(exp(colMeans(log(rat))), 3))
