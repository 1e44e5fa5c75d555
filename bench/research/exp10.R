source("bench/research/candidates.R"); source("bench/research/signals.R"); source("bench/research/peers.R")
library(parallel)
sigs <- c("blocks","bumps","heavisine","doppler","ppoly","cusp","step","wave","blip","angles","parabolas","tshsine","spikes","corner","exp2","bimodal","sine","rwcdoppler","trendjump","sawtooth","chirp","sunspots","dax","kobe")
n <- as.integer(commandArgs(TRUE)[1]); nseed <- as.integer(commandArgs(TRUE)[2])
cases <- expand.grid(sig = sigs, snr = c(3, 7), seed = seq_len(nseed), stringsAsFactors = FALSE)
locpoly_end <- function(y, k, deg) { i <- seq_len(k); X <- outer(i - 1, 0:deg, `^`); c(qr.solve(X, y[i])[1], qr.solve(X, rev(y)[i])[1]) }
res <- mclapply(seq_len(nrow(cases)), function(i) {
  cs <- cases[i, ]; f <- scaled_signal(cs$sig, n, cs$snr); set.seed(cs$seed); y <- f + rnorm(n); s <- rs_sigma(y); D <- floor(log2(n)); lam <- univ(n)
  ends <- locpoly_end(y, n %/% 16, 1); ex <- antisym_extend(y, ends[1], ends[2])
  out <- list()
  for (fl in c("haar","la8","la16")) for (b in c("p","a")) {
    x <- if (b == "p") y else ex$x; add <- if (b == "p") 0 else ex$line; N <- length(x)
    fw <- rs_forward(x, rs_filter(fl), D); z <- fw$z / s
    M <- z; S <- z; Tm <- z
    for (j in seq_len(D)) { fit <- ref_eb_mml_both(z[seq(1, N, by = 2^j), j], n); m <- ref_eb_median(z[, j], fit$w, fit$a); M[, j] <- m$value; S[, j] <- m$slope }
    Tm <- (M - z)^2 - 1 + 2 * S
    p4 <- 0; for (sh in 0:3) for (j in seq_len(D)) p4 <- p4 + sum(Tm[seq(1 + (sh %% 2^j), N, by = 2^j), j]) / 4
    p1 <- 0; for (j in seq_len(D)) p1 <- p1 + sum(Tm[seq(1, N, by = 2^j), j])
    pall <- sum(colSums(Tm) * 2^-seq_len(D))
    Dd <- rs_inverse(fw, M * s)
    fpe <- rs_forward(Dd, rs_filter(fl), D); pe <- fpe$z / s; E <- rs_inverse(fw, z * pe^2 / (pe^2 + 1) * s)
    C <- rs_inverse(fw, z * M^2 / (M^2 + 1) * s)
    zh <- z * (abs(z) > lam); pilot <- rs_inverse(fw, zh * s); p <- rs_forward(pilot, rs_filter(fl), D)$z / s
    A <- rs_inverse(fw, z * p^2 / (p^2 + 1) * s)
    h <- N / n
    out[[paste(fl, b)]] <- c(p1 = p1 / h, p4 = p4 / h, pall = pall / h, A = mean((A[1:n] + add - f)^2), C = mean((C[1:n] + add - f)^2), E = mean((E[1:n] + add - f)^2), D = mean((Dd[1:n] + add - f)^2))
  }
  list(c = do.call(rbind, out), peers = sapply(r_peers, function(p) mean((p(y) - f)^2)))
}, mc.cores = 2)
saveRDS(list(cases = cases, res = res), sprintf("/tmp/exp10_%d.rds", n))
key <- paste(cases$sig, cases$snr)
P <- do.call(rbind, lapply(res, `[[`, "peers")); bp <- apply(apply(P, 2, function(v) tapply(v, key, mean)), 1, min)
gm <- function(v) exp(mean(log(v)))
tab <- outer(c("p1","p4","pall"), c("A","C","E","D"), Vectorize(function(by, est) { e <- sapply(res, function(x) x$c[which.min(x$c[, by]), est]); gm(tapply(e, key, mean) / bp) }))
dimnames(tab) <- list(c("p1","p4","pall"), c("A","C","E","D")); print(round(tab, 3))
orc <- sapply(c("A","C","E","D"), function(est) gm(tapply(sapply(res, function(x) min(x$c[, est])), key, mean) / bp)); print(round(orc, 3))
