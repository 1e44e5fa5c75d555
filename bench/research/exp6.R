source("bench/research/candidates.R"); source("bench/research/signals.R"); source("bench/research/peers.R")
library(parallel)
sigs <- c("exp2","bimodal","tshsine","wave","sine","rwcdoppler","blip","trendjump","blocks","bumps","doppler","heavisine","dax")
n <- as.integer(commandArgs(TRUE)[1])
cases <- expand.grid(sig = sigs, snr = c(3, 7), seed = 1:2, stringsAsFactors = FALSE)
res <- mclapply(seq_len(nrow(cases)), function(i) {
  cs <- cases[i, ]; f <- scaled_signal(cs$sig, n, cs$snr); set.seed(cs$seed); y <- f + rnorm(n); s <- rs_sigma(y); J <- floor(log2(n))
  err <- c(); add <- function(nm, r) err[nm] <<- mean((r$estimate - f)^2)
  err["spline"] <- mean((peer_spline(y) - f)^2); err["mgcv"] <- mean((peer_mgcv_ad(y) - f)^2)
  err["ws_haar"] <- mean((peer_waveslim(y, "haar") - f)^2); err["ws_la8"] <- mean((peer_waveslim(y, "la8") - f)^2)
  wU <- function(fl, b) function(v) { hd <- cand_hard(v, s, fl, b); cand_wiener(v, s, fl, b, hd$estimate, 1) }
  odd <- function(fl) function(v) { x <- c(v, -rev(v)); hd <- cand_hard(x, s, fl, "periodic", lambda = univ(n)); r <- cand_wiener(x, s, fl, "periodic", hd$estimate, 1); list(estimate = r$estimate[1:n], div = r$div / 2) }
  for (fl in c("haar", "la8","la16")) {
    add(paste0("wU1_", fl, "_r"), wU(fl, "reflection")(y))
    add(paste0("wU1_", fl, "_aTrue"), { ends <- c(f[1], f[n]); ex <- antisym_extend(y, ends[1], ends[2]); r <- odd(fl)(ex$x[1:n]); list(estimate = r$estimate + ex$line) })
    for (deg in c(1, 3)) {
      add(sprintf("wU1_%s_p%d_r", fl, deg), with_trend(y, s, deg, wU(fl, "reflection")))
      add(sprintf("wU1_%s_p%d_odd", fl, deg), with_trend(y, s, deg, odd(fl)))
    }
  }
  err
}, mc.cores = 2)
E <- do.call(rbind, res); key <- paste(cases$sig, cases$snr)
meanE <- apply(E, 2, function(v) tapply(v, key, mean)); bp <- apply(meanE[, c("spline","mgcv","ws_haar","ws_la8")], 1, min)
R <- meanE / bp
options(width = 250); print(round(t(R), 2))
print(round(sort(apply(R, 2, function(v) exp(mean(log(v))))), 3))
saveRDS(list(cases = cases, E = E), sprintf("/tmp/exp6_%d.rds", n))
