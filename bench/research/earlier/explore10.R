# Exploration 10: Wiener stage variants (gain constant c, pilot threshold
# factor) and a la16 candidate, on the EB-picked filter and boundary.
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/peers.R"); source("bench/quality/signals.R")
args <- commandArgs(TRUE)
n <- as.integer(args[1]); seeds <- seq_len(as.integer(args[2]))
wiener <- function(y, sigma, filter, boundary, c = 1, lf = 1, J = floor(log2(length(y)))) {
  n <- length(y); ext <- function(v) if (boundary == "reflection") c(v, rev(v)) else v
  pilot <- ref_candidate(y, sigma, filter, "universal", "hard", boundary = boundary)
  if (lf != 1) {
    x <- ext(y); tr <- ref_swt_periodic(x, filter, J); lam <- lf * sqrt(2 * log(n))
    d <- tr$d * (abs(tr$d) > lam * sigma)
    pilot <- list(estimate = ref_iswt_periodic(d, tr$coarse, filter)[seq_len(n)])
  }
  ty <- ref_swt_periodic(ext(y), filter, J); tp <- ref_swt_periodic(ext(pilot$estimate), filter, J)
  g <- tp$d^2 / (tp$d^2 + c * sigma^2)
  ref_iswt_periodic(ty$d * g, ty$coarse, filter)[seq_len(n)]
}
cl8 <- list(c("haar", "periodic"), c("haar", "reflection"), c("la8", "periodic"), c("la8", "reflection"),
            c("la16", "periodic"), c("la16", "reflection"))
res <- list()
for (snr in c(3, 7)) for (name in c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp")) {
  f <- bench_signal(name, n, snr)
  for (seed in seeds) {
    set.seed(seed); y <- f + rnorm(n); sigma <- ref_sigma(y)
    fits <- lapply(cl8, function(fb) ref_candidate(y, sigma, fb[1], "eba", "eb", boundary = fb[2]))
    s <- sapply(fits, `[[`, "sure")
    k4 <- which.min(s[1:4]); k6 <- which.min(s)
    e <- function(est) mean((est - f)^2)
    row <- c(ws = min(e(waveslim_universal(y, "haar")), e(waveslim_universal(y, "la8"))))
    fb <- cl8[[k4]]
    row["base"] <- e(wiener(y, sigma, fb[1], fb[2]))
    for (c in c(0.5, 2)) row[paste0("c", c)] <- e(wiener(y, sigma, fb[1], fb[2], c = c))
    for (lf in c(0.8, 0.9, 1.1)) row[paste0("lf", lf)] <- e(wiener(y, sigma, fb[1], fb[2], lf = lf))
    fb6 <- cl8[[k6]]
    row["la16cand"] <- e(wiener(y, sigma, fb6[1], fb6[2]))
    row["la16_picked"] <- k6 > 4
    res[[length(res) + 1]] <- data.frame(snr = snr, signal = name, t(row))
  }
}
res <- do.call(rbind, res)
agg <- aggregate(. ~ snr + signal, data = res, FUN = mean)
rat <- agg[, -(1:3)] / agg$ws
rat$la16_picked <- agg$la16_picked
print(cbind(agg[, 1:2], round(rat, 3)), row.names = FALSE)
print(round(exp(colMeans(log(rat[, names(rat) != "la16_picked"]))), 3))
