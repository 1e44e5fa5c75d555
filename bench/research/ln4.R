suppressPackageStartupMessages(library(dorvix)); source("bench/research/signals.R"); library(parallel)
shapes <- list(rise = function(t, r) 1 + (r - 1) * (1 - cos(pi * t)) / 2, step = function(t, r) ifelse(t < 0.5, 1, r),
               burst = function(t, r) ifelse(abs(t - 0.6) < 0.05, r, 1), ramp = function(t, r) 1 + (r - 1) * t)
cs <- expand.grid(sig = c("blocks","bumps","heavisine","doppler","spikes","exp2"), shape = names(shapes), r = c(2, 3, 10), seed = 1:3, n = c(1024, 4096), stringsAsFactors = FALSE)
st <- unlist(mclapply(seq_len(nrow(cs)), function(i) { c <- cs[i,]; n <- c$n; t <- (1:n)/n; s <- shapes[[c$shape]](t, c$r); s <- s/sqrt(mean(s^2)); f <- scaled_signal(c$sig, n, 7); set.seed(c$seed); y <- f + s*rnorm(n); attr(ti_denoise(y, noise = "local"), "denoise")$noise_test[1] }, mc.cores = 2))
cs$stat <- st
print(aggregate(stat ~ shape + r + n, data = cs, FUN = function(v) round(c(min = min(v), med = median(v)), 1)))
