source("bench/research/candidates.R"); source("bench/research/signals.R"); source("bench/research/peers.R")
library(parallel)
sigs <- c("blocks","bumps","heavisine","doppler","ppoly","cusp","step","wave","blip","angles","parabolas","tshsine","spikes","corner","exp2","bimodal","sine","rwcdoppler","trendjump","sawtooth","chirp","sunspots","dax","kobe")
n <- as.integer(commandArgs(TRUE)[1]); nseed <- as.integer(commandArgs(TRUE)[2])
cases <- expand.grid(sig = sigs, snr = c(3, 7), seed = seq_len(nseed), stringsAsFactors = FALSE)
locpoly_end <- function(y, k, deg) { i <- seq_len(k); X <- outer(i - 1, 0:deg, `^`); c(qr.solve(X, y[i])[1], qr.solve(X, rev(y)[i])[1]) }
# SureShrink risk of a level (soft, the SURE-optimal threshold in [0, univ]), noise units
sureshrink <- function(x, univ) {
  a <- sort(abs(x)); m <- length(a); k <- seq_len(m)
  cs <- cumsum(a^2)
  # threshold at a[k]: risk = m - 2 k + cs[k] + (m - k) a[k]^2
  r <- m - 2 * k + cs + (m - k) * a^2
  r <- r[a <= univ]
  min(c(m, r))  # t = 0 gives risk m (keep all: sum of (-1 + 2) = m)
}
res <- mclapply(seq_len(nrow(cases)), function(i) {
  cs <- cases[i, ]; f <- scaled_signal(cs$sig, n, cs$snr); set.seed(cs$seed); y <- f + rnorm(n); s <- rs_sigma(y); D <- floor(log2(n)); lam <- univ(n)
  ends <- locpoly_end(y, n %/% 16, 1); ex <- antisym_extend(y, ends[1], ends[2])
  out <- list()
  for (fl in c("haar","la8","la16")) for (b in c("p","a")) {
    x <- if (b == "p") y else ex$x; add <- if (b == "p") 0 else ex$line; N <- length(x)
    fw <- rs_forward(x, rs_filter(fl), D); z <- fw$z / s
    M <- z; S <- z
    for (j in seq_len(D)) { fit <- ref_eb_mml_both(z[seq(1, N, by = 2^j), j], n); m <- ref_eb_median(z[, j], fit$w, fit$a); M[, j] <- m$value; S[, j] <- m$slope }
    Tm <- (M - z)^2 - 1 + 2 * S
    p1 <- N / 2^D; ss1 <- N / 2^D; ss4 <- 0
    for (j in seq_len(D)) { p1 <- p1 + sum(Tm[seq(1, N, by = 2^j), j]); ss1 <- ss1 + sureshrink(z[seq(1, N, by = 2^j), j], lam) }
    for (sh in 0:3) { ss4 <- ss4 + N / 2^D / 4; for (j in seq_len(D)) ss4 <- ss4 + sureshrink(z[seq(1 + sh %% 2^j, N, by = 2^j), j], lam) / 4 }
    Dd <- rs_inverse(fw, M * s)
    fpe <- rs_forward(Dd, rs_filter(fl), D); pe <- fpe$z / s; E <- rs_inverse(fw, z * pe^2 / (pe^2 + 1) * s)
    E2 <- rs_inverse(fw, z * pe^2 / (pe^2 + 2) * s)
    h <- N / n
    out[[paste(fl, b)]] <- c(p1 = p1 / h, ss1 = ss1 / h, ss4 = ss4 / h, E = mean((E[1:n] + add - f)^2), E2 = mean((E2[1:n] + add - f)^2))
  }
  list(c = do.call(rbind, out), peers = sapply(r_peers, function(p) mean((p(y) - f)^2)))
}, mc.cores = 2)
saveRDS(list(cases = cases, res = res), sprintf("/tmp/exp11_%d.rds", n))
key <- paste(cases$sig, cases$snr)
P <- do.call(rbind, lapply(res, `[[`, "peers")); bp <- apply(apply(P, 2, function(v) tapply(v, key, mean)), 1, min)
gm <- function(v) exp(mean(log(v)))
tab <- outer(c("p1","ss1","ss4"), c("E","E2"), Vectorize(function(by, est) { e <- sapply(res, function(x) x$c[which.min(x$c[, by]), est]); gm(tapply(e, key, mean) / bp) }))
dimnames(tab) <- list(c("p1","ss1","ss4"), c("E","E2")); print(round(tab, 3))
