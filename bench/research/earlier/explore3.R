# Exploration 3: reflection, combination of two estimates, empirical Wiener
# second stage; scikit-image peers included.
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/peers.R"); source("bench/quality/signals.R")
args <- commandArgs(TRUE)
n <- if (length(args)) as.integer(args[1]) else 1024
seeds <- 1:4
signals <- c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp")
mad1 <- function(y, f) median(abs(ref_swt_periodic(y, f, 1)$d[, 1])) / 0.6745
cands <- list(
  haar = list(filter = "haar", method = "eba", rule = "eb"),
  la8 = list(filter = "la8", method = "eba", rule = "eb"),
  haar_r = list(filter = "haar", method = "eba", rule = "eb", boundary = "reflection"),
  la8_r = list(filter = "la8", method = "eba", rule = "eb", boundary = "reflection")
)
# Wiener stage: gains p^2 / (p^2 + sigma^2) from the pilot's coefficients.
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
ys_all <- list(); fs <- list(); keys <- c()
for (snr in c(3, 7)) for (name in signals) {
  f <- bench_signal(name, n, snr)
  for (seed in seeds) { set.seed(seed); ys_all[[length(ys_all) + 1]] <- f + rnorm(n)
    fs[[length(fs) + 1]] <- f; keys <- rbind(keys, data.frame(snr = snr, signal = name, seed = seed)) }
}
sk <- skimage_batch(do.call(cbind, ys_all))
res <- list()
for (i in seq_along(ys_all)) {
  y <- ys_all[[i]]; f <- fs[[i]]
  sigma <- min(mad1(y, "haar"), mad1(y, "la8"))
  row <- c(ws_haar = mean((waveslim_universal(y, "haar") - f)^2),
           ws_la8 = mean((waveslim_universal(y, "la8") - f)^2))
  for (m in names(sk)) row[m] <- mean((sk[[m]][, i] - f)^2)
  fits <- lapply(cands, function(cn) do.call(ref_candidate, c(list(y = y, sigma = sigma), cn)))
  sures <- sapply(fits, `[[`, "sure")
  for (cn in names(cands)) row[cn] <- mean((fits[[cn]]$estimate - f)^2)
  pick <- function(sel) sel[which.min(sures[sel])]
  b2 <- pick(c("haar", "la8")); b4 <- pick(names(cands))
  row["sel2"] <- row[b2]; row["sel4"] <- row[b4]
  # combination of the Haar and la8 estimates (the better boundary of each)
  h <- fits[[pick(c("haar", "haar_r"))]]; l <- fits[[pick(c("la8", "la8_r"))]]
  r1 <- h$estimate - y; r2 <- l$estimate - y
  # SURE(al) = ||r2 + al (r1 - r2)||^2 + 2 s^2 (d2 + al (d1 - d2)) + const
  dd <- r1 - r2
  al <- -(sum(r2 * dd) + (h$wdiv - l$wdiv)) / sum(dd^2)
  al <- min(max(al, 0), 1)
  comb <- al * h$estimate + (1 - al) * l$estimate
  row["combo"] <- mean((comb - f)^2)
  # Wiener second stage on the selected pilot, each filter, periodic
  pilot <- fits[[b4]]$estimate
  wf <- lapply(c(haar = "haar", la8 = "la8"), function(fl) wiener(y, pilot, sigma, fl))
  wfr <- lapply(c(haar = "haar", la8 = "la8"), function(fl) wiener(y, pilot, sigma, fl, "reflection"))
  row["w_haar"] <- mean((wf$haar$estimate - f)^2); row["w_la8"] <- mean((wf$la8$estimate - f)^2)
  row["w_haar_r"] <- mean((wfr$haar$estimate - f)^2); row["w_la8_r"] <- mean((wfr$la8$estimate - f)^2)
  ws <- c(w_haar = wf$haar$sure, w_la8 = wf$la8$sure, w_haar_r = wfr$haar$sure, w_la8_r = wfr$la8$sure)
  row["w_sel"] <- row[names(ws)[which.min(ws)]]
  # pilot from the combination
  wc <- lapply(c("haar", "la8"), function(fl) wiener(y, comb, sigma, fl))
  wcr <- lapply(c("haar", "la8"), function(fl) wiener(y, comb, sigma, fl, "reflection"))
  allw <- c(wc, wcr)
  row["wc_sel"] <- mean((allw[[which.min(sapply(allw, `[[`, "sure"))]]$estimate - f)^2)
  res[[i]] <- cbind(keys[i, ], t(row))
}
res <- do.call(rbind, res)
saveRDS(res, sprintf("/tmp/explore3_%d.rds", n))
agg <- aggregate(. ~ snr + signal, data = res[, names(res) != "seed"], FUN = mean)
peers <- c("ws_haar", "ws_la8", grep("^skimage", names(agg), value = TRUE))
agg$best_peer <- do.call(pmin, agg[peers])
rat <- agg[, -(1:2)] / agg$best_peer
options(width = 250)
print(cbind(agg[, 1:2], round(rat, 3)), row.names = FALSE)
cat("geomean ratio:\n"); print(round(exp(colMeans(log(rat))), 3))
