source("bench/research/candidates.R"); source("bench/research/signals.R")
library(parallel)
sigs <- c("blocks","bumps","heavisine","doppler","ppoly","cusp","step","wave","blip","angles","parabolas","tshsine","spikes","corner","exp2","bimodal","sine","rwcdoppler","trendjump","sawtooth","chirp")
cases <- expand.grid(sig = sigs, snr = c(3, 7), seed = 1:3, stringsAsFactors = FALSE); n <- 1024
res <- mclapply(seq_len(nrow(cases)), function(i) {
  cs <- cases[i, ]; f <- scaled_signal(cs$sig, n, cs$snr); set.seed(cs$seed); y <- f + rnorm(n); s <- 1
  out <- list()
  for (fl in c("haar", "la8")) { b <- "reflection"
    eb <- cand_eb(y, s, fl, b); hd <- cand_hard(y, s, fl, b)
    out[[paste0("eb_", fl)]] <- c(sum((eb$estimate - f)^2), eb$sure)
    out[[paste0("hard_", fl)]] <- c(sum((hd$estimate - f)^2), hd$sure)
    for (corr in c(FALSE, TRUE)) {
      w <- cand_wiener(y, s, fl, b, hd$estimate, 1, pilot_keep = hd$slopes, correct = corr)
      out[[sprintf("wienU_%s_%s", fl, corr)]] <- c(sum((w$estimate - f)^2), w$sure)
      w <- cand_wiener(y, s, fl, b, eb$estimate, 1, pilot_keep = eb$slopes, correct = corr)
      out[[sprintf("wienE_%s_%s", fl, corr)]] <- c(sum((w$estimate - f)^2), w$sure)
    }
  }
  do.call(rbind, out)
}, mc.cores = 2)
nm <- rownames(res[[1]])
E <- sapply(res, function(r) r[, 1]); S <- sapply(res, function(r) r[, 2])
print(round(data.frame(err = rowMeans(E), bias = rowMeans(S - E), sd = apply(S - E, 1, sd), row.names = nm), 1))
