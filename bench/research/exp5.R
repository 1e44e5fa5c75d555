source("bench/research/candidates.R"); source("bench/research/signals.R"); source("bench/research/peers.R")
library(parallel)
sigs <- c("exp2","bimodal","tshsine","wave","sine","rwcdoppler","blip","trendjump")
n <- as.integer(commandArgs(TRUE)[1])
cases <- expand.grid(sig = sigs, snr = c(3, 7), seed = 1:2, stringsAsFactors = FALSE)
res <- mclapply(seq_len(nrow(cases)), function(i) {
  cs <- cases[i, ]; f <- scaled_signal(cs$sig, n, cs$snr); set.seed(cs$seed); y <- f + rnorm(n); s <- rs_sigma(y); J <- floor(log2(n))
  err <- c(); add <- function(nm, r) err[nm] <<- mean((r$estimate - f)^2)
  err["spline"] <- mean((peer_spline(y) - f)^2); err["mgcv"] <- mean((peer_mgcv_ad(y) - f)^2)
  for (fl in c("la8","la16")) {
    for (b in c("periodic","reflection")) { hd <- cand_hard(y, s, fl, b); add(paste0("wU1_", fl, b), cand_wiener(y, s, fl, b, hd$estimate, 1)); add(paste0("eb_", fl, b), cand_eb(y, s, fl, b)) }
    for (endsname in c("est","true")) {
      ends <- if (endsname == "est") end_values(y) else c(f[1], f[n])
      for (D in c(J, J - 3, J - 6)) {
        hdA <- with_antisym(y, s, ends, function(x) { r <- cand_hard(x, s, fl, "periodic", lambda = univ(n), D = D); list(full = r$estimate, div = r$div) })
        ex <- antisym_extend(y, ends[1], ends[2]); p <- hdA$estimate - ex$line
        r <- cand_wiener(ex$x, s, fl, "periodic", c(p, -rev(p)), 1, D = D)
        add(sprintf("wU1_%s_a%s_D%d", fl, endsname, J - D), list(estimate = r$estimate[1:n] + ex$line))
        add(sprintf("eb_%s_a%s_D%d", fl, endsname, J - D), with_antisym(y, s, ends, function(x) { r <- cand_eb(x, s, fl, "periodic", D = D); list(full = r$estimate, div = r$div) }))
      }
    }
  }
  err
}, mc.cores = 2)
E <- do.call(rbind, res); key <- paste(cases$sig, cases$snr)
meanE <- apply(E, 2, function(v) tapply(v, key, mean)); bp <- pmin(meanE[, "spline"], meanE[, "mgcv"])
R <- meanE / bp
options(width = 250); print(round(t(R), 2))
print(round(sort(apply(R, 2, function(v) exp(mean(log(v))))), 3))
