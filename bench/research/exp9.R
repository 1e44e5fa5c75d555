source("bench/research/candidates.R"); source("bench/research/signals.R"); source("bench/research/peers.R")
library(parallel)
sigs <- c("blocks","bumps","heavisine","doppler","ppoly","cusp","step","wave","blip","angles","parabolas","tshsine","spikes","corner","exp2","bimodal","sine","rwcdoppler","trendjump","sawtooth","chirp","sunspots","dax","kobe")
n <- as.integer(commandArgs(TRUE)[1]); nseed <- as.integer(commandArgs(TRUE)[2])
cases <- expand.grid(sig = sigs, snr = c(3, 7), seed = seq_len(nseed), stringsAsFactors = FALSE)
locpoly_end <- function(y, k, deg) { i <- seq_len(k); X <- outer(i - 1, 0:deg, `^`); c(qr.solve(X, y[i])[1], qr.solve(X, rev(y)[i])[1]) }
res <- mclapply(seq_len(nrow(cases)), function(i) {
  cs <- cases[i, ]; f <- scaled_signal(cs$sig, n, cs$snr); set.seed(cs$seed); y <- f + rnorm(n); s <- rs_sigma(y); D <- floor(log2(n)); lam <- univ(n)
  ends <- locpoly_end(y, n %/% 16, 1); ex <- antisym_extend(y, ends[1], ends[2])
  out <- c()
  for (fl in c("haar","la8","la16")) for (b in c("p","a")) {
    x <- if (b == "p") y else ex$x; add <- if (b == "p") 0 else ex$line
    fw <- rs_forward(x, rs_filter(fl), D); z <- fw$z / s
    zh <- z * (abs(z) > lam); pilot <- rs_inverse(fw, zh * s); fp <- rs_forward(pilot, rs_filter(fl), D); p <- fp$z / s
    A <- rs_inverse(fw, z * p^2 / (p^2 + 1) * s)
    B <- rs_inverse(fw, zh * zh^2 / (zh^2 + 1) * s)
    M <- z; for (j in seq_len(D)) { fit <- ref_eb_mml_both(z[seq(1, length(x), by = 2^j), j], n); M[, j] <- ref_eb_median(z[, j], fit$w, fit$a)$value }
    C <- rs_inverse(fw, z * M^2 / (M^2 + 1) * s)
    Dd <- rs_inverse(fw, M * s)
    # C with the EB estimate projected as pilot
    fpe <- rs_forward(Dd, rs_filter(fl), D); pe <- fpe$z / s; E <- rs_inverse(fw, z * pe^2 / (pe^2 + 1) * s)
    for (nm in c("A","B","C","Dd","E")) out[sprintf("%s_%s_%s", nm, fl, b)] <- mean((get(nm)[1:n] + add - f)^2)
  }
  c(out, sapply(r_peers, function(p) mean((p(y) - f)^2)))
}, mc.cores = 2)
E <- do.call(rbind, res); key <- paste(cases$sig, cases$snr)
meanE <- apply(E, 2, function(v) tapply(v, key, mean)); bp <- apply(meanE[, names(r_peers)], 1, min)
g <- apply(meanE / bp, 2, function(v) exp(mean(log(v))))
M <- matrix(g[1:30], 5, dimnames = list(c("A proj hard","B unproj hard","C unproj EB","D EB","E proj EB"), sprintf("%s_%s", rep(c("haar","la8","la16"), each = 2), c("p","a"))))
print(round(M, 3))
