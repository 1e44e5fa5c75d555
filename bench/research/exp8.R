source("bench/research/candidates.R"); source("bench/research/signals.R"); source("bench/research/peers.R")
library(parallel)
sigs <- c("blocks","bumps","heavisine","doppler","ppoly","cusp","step","wave","blip","angles","parabolas","tshsine","spikes","corner","exp2","bimodal","sine","rwcdoppler","trendjump","sawtooth","chirp","sunspots","dax","kobe")
n <- as.integer(commandArgs(TRUE)[1]); nseed <- as.integer(commandArgs(TRUE)[2])
cases <- expand.grid(sig = sigs, snr = c(3, 7), seed = seq_len(nseed), stringsAsFactors = FALSE)
locpoly_end <- function(y, k, deg) { i <- seq_len(k); X <- outer(i - 1, 0:deg, `^`); c(qr.solve(X, y[i])[1], qr.solve(X, rev(y)[i])[1]) }
res <- mclapply(seq_len(nrow(cases)), function(i) {
  cs <- cases[i, ]; f <- scaled_signal(cs$sig, n, cs$snr); set.seed(cs$seed); y <- f + rnorm(n); s <- rs_sigma(y); D <- floor(log2(n))
  out <- list()
  ends <- locpoly_end(y, n %/% 16, 1); ex <- antisym_extend(y, ends[1], ends[2])
  for (fl in c("haar","la8","la16")) for (b in c("p", "a")) {
    x <- if (b == "p") y else ex$x; add <- if (b == "p") 0 else ex$line
    hd <- cand_hard(x, s, fl, "periodic", lambda = univ(n)); w <- cand_wiener(x, s, fl, "periodic", hd$estimate, 1); eb <- cand_eb(x, s, fl, "periodic")
    h <- if (b == "p") 1 else 2
    wi <- w$estimate[1:n] + add; he <- hd$estimate[1:n] + add; ebe <- eb$estimate[1:n] + add
    pr <- eb_proxies(x, s, fl, D, n)
    out[[paste0(fl, "_", b)]] <- c(err_w = mean((wi - f)^2), err_h = mean((he - f)^2), err_eb = mean((ebe - f)^2),
      sure_w = (sum((wi - y)^2) - n * s^2 + 2 * s^2 * w$div / h) / n, sure_h = (sum((he - y)^2) - n * s^2 + 2 * s^2 * hd$div / h) / n,
      sure_eb = (sum((ebe - y)^2) - n * s^2 + 2 * s^2 * eb$div / h) / n, p_one = pr[["one"]], p_all = pr[["all"]])
  }
  pe <- sapply(r_peers, function(p) mean((p(y) - f)^2))
  list(c = do.call(rbind, out), peers = pe)
}, mc.cores = 2)
saveRDS(list(cases = cases, res = res), sprintf("/tmp/exp8_%d.rds", n))
