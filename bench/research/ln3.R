source("bench/research/local_noise.R"); source("bench/research/signals.R"); source("bench/research/candidates.R")
suppressPackageStartupMessages(library(dorvix)); library(parallel)
null16 <- c(mean = -0.1219129, sd = 0.2827222)
shapes <- list(rise = function(t, r) 1 + (r - 1) * (1 - cos(pi * t)) / 2, step = function(t, r) ifelse(t < 0.5, 1, r),
               burst = function(t, r) ifelse(abs(t - 0.6) < 0.05, r, 1), ramp = function(t, r) 1 + (r - 1) * t)
ucases <- expand.grid(sig = c("blocks","bumps","heavisine","doppler","spikes","exp2"), shape = names(shapes), r = c(3, 10), seed = 1:2, n = c(1024, 4096), stringsAsFactors = FALSE)
dilate <- function(s, w) { n <- length(s); if (w < 1) return(s); m <- s; for (k in seq_len(w)) m <- pmax(m, c(s[-(1:k)], rep(s[n], k)), c(rep(s[1], k), s[1:(n - k)])); m }
ur <- do.call(rbind, mclapply(seq_len(nrow(ucases)), function(i) {
  cs <- ucases[i, ]; n <- cs$n; t <- seq_len(n) / n; s <- shapes[[cs$shape]](t, cs$r); s <- s / sqrt(mean(s^2))
  f <- scaled_signal(cs$sig, n, 7); set.seed(cs$seed); y <- f + s * rnorm(n)
  L <- local_sigma_data(y, 16, null16)
  se <- if (L$local) L$sigma else rep(rs_sigma(y), n)
  D <- floor(log2(n)); lam <- sqrt(2 * log(n)); x <- c(y, rev(y))
  err <- function(sv, rule) { Sg <- coef_sigma(c(sv, rev(sv)), "la8", D, rule); mean((wiener_local(x, Sg, "la8", D, lam)$estimate[1:n] - f)^2) }
  c(true_mid = err(s, "middle"), true_en = err(s, "energy"), est_mid = err(se, "middle"), est_en = err(se, "energy"), estd_en = err(dilate(se, 16), "energy"), estd_mid = err(dilate(se, 16), "middle"))
}, mc.cores = 2))
U <- cbind(ucases, ur)
U$r_mid <- U$est_mid / U$true_mid; U$r_en <- U$est_en / U$true_en; U$r_den <- U$estd_en / U$true_en; U$r_dmid <- U$estd_mid / U$true_mid; U$en_vs_mid <- U$true_en / U$true_mid
print(aggregate(cbind(r_mid, r_en, r_den, r_dmid, en_vs_mid) ~ shape + r, data = U, FUN = function(v) round(mean(v), 3)))
print(aggregate(cbind(r_mid, r_en, r_den, r_dmid) ~ shape + r, data = U, FUN = function(v) round(max(v), 3)))
U$local <- unlist(mclapply(seq_len(nrow(ucases)), function(i) { cs <- ucases[i, ]; n <- cs$n; t <- seq_len(n) / n; s <- shapes[[cs$shape]](t, cs$r); s <- s / sqrt(mean(s^2)); f <- scaled_signal(cs$sig, n, 7); set.seed(cs$seed); y <- f + s * rnorm(n); local_sigma_data(y, 16, null16)$local }, mc.cores = 2))
options(width=200); print(U[order(-U$r_dmid), c("sig","shape","r","seed","n","local","true_mid","est_mid","estd_mid","r_dmid")][1:15, ])
