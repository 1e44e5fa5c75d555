source("bench/research/candidates.R"); source("bench/research/signals.R"); source("bench/research/peers.R")
library(parallel)
sigs <- c("blocks","bumps","heavisine","doppler","ppoly","cusp","step","wave","blip","angles","parabolas","tshsine","spikes","corner","exp2","bimodal","sine","rwcdoppler","trendjump","sawtooth","chirp","sunspots","dax","kobe")
n <- as.integer(commandArgs(TRUE)[1]); nseed <- as.integer(commandArgs(TRUE)[2])
cases <- expand.grid(sig = sigs, snr = c(3, 7), seed = seq_len(nseed), stringsAsFactors = FALSE)
locpoly_end <- function(y, k, deg) { i <- seq_len(k); X <- outer(i - 1, 0:deg, `^`); c(qr.solve(X, y[i])[1], qr.solve(X, rev(y)[i])[1]) }
res <- mclapply(seq_len(nrow(cases)), function(i) {
  cs <- cases[i, ]; f <- scaled_signal(cs$sig, n, cs$snr); set.seed(cs$seed); y <- f + rnorm(n); s <- rs_sigma(y)
  err <- c(); sure <- c(); add <- function(nm, r) { err[nm] <<- mean((r$estimate - f)^2); sure[nm] <<- if (is.null(r$sure)) NA else r$sure }
  for (p in names(r_peers)) { err[p] <- mean((r_peers[[p]](y) - f)^2); sure[p] <- NA }
  wU <- function(v, fl, b, c = 1) { hd <- cand_hard(v, s, fl, b); cand_wiener(v, s, fl, b, hd$estimate, c) }
  oddfit <- function(ends, fl, c = 1) { ex <- antisym_extend(y, ends[1], ends[2]); x <- ex$x; hd <- cand_hard(x, s, fl, "periodic", lambda = univ(n)); r <- cand_wiener(x, s, fl, "periodic", hd$estimate, c)
    est <- r$estimate[1:n] + ex$line; list(estimate = est, sure = sum((est - y)^2) - n * s^2 + 2 * s^2 * (r$div / 2 + 2)) }
  for (fl in c("haar","la8","la16")) {
    rp <- wU(y, fl, "periodic"); add(paste0(fl, "_p"), rp)
    rr <- wU(y, fl, "reflection"); add(paste0(fl, "_r"), rr)
    E <- list(true = c(f[1], f[n]), ll32 = locpoly_end(y, n %/% 32, 1), ll16 = locpoly_end(y, n %/% 16, 1), lq8 = locpoly_end(y, n %/% 8, 2), refl = rr$estimate[c(1, n)])
    for (e in names(E)) add(paste0(fl, "_a", e), oddfit(E[[e]], fl))
  }
  list(err = err, sure = sure)
}, mc.cores = 2)
saveRDS(list(cases = cases, err = do.call(rbind, lapply(res, `[[`, "err")), sure = do.call(rbind, lapply(res, `[[`, "sure"))), sprintf("/tmp/exp7_%d.rds", n))
