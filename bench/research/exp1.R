source("bench/research/signals.R"); source("bench/research/peers.R")
library(dorvix); library(parallel)
sigs <- c("blocks","bumps","heavisine","doppler","ppoly","cusp","step","wave","blip","angles","parabolas","tshsine","spikes","corner","exp2","bimodal","sine","rwcdoppler","trendjump","sawtooth","chirp","sunspots","dax","kobe")
cases <- expand.grid(sig = sigs, snr = c(3, 7), seed = 1:4, stringsAsFactors = FALSE)
n <- 1024
res <- mclapply(seq_len(nrow(cases)), function(i) {
  cs <- cases[i, ]; f <- scaled_signal(cs$sig, n, cs$snr); set.seed(cs$seed); y <- f + rnorm(n)
  out <- c(default = mean((ti_denoise(y) - f)^2))
  for (p in names(r_peers)) out[p] <- mean((r_peers[[p]](y) - f)^2)
  out
}, mc.cores = 2)
M <- do.call(rbind, res)
agg <- aggregate(M, by = list(sig = cases$sig, snr = cases$snr), FUN = mean)
agg$best_peer <- apply(agg[, names(r_peers)], 1, function(r) names(r_peers)[which.min(r)])
agg$ratio <- agg$default / apply(agg[, names(r_peers)], 1, min)
print(format(agg, digits = 3), row.names = FALSE)
cat("gm ratio", exp(mean(log(agg$ratio))), "won", sum(agg$ratio < 1), "of", nrow(agg), "\n")
saveRDS(list(cases = cases, M = M), "/tmp/exp1.rds")
