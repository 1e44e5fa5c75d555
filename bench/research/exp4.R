source("bench/research/candidates.R"); source("bench/research/signals.R"); source("bench/research/peers.R")
suppressPackageStartupMessages(library(dorvix)); library(parallel)
sigs <- c("blocks","bumps","heavisine","doppler","ppoly","cusp","step","wave","blip","angles","parabolas","tshsine","spikes","corner","exp2","bimodal","sine","rwcdoppler","trendjump","sawtooth","chirp")
n <- 1024
cases <- expand.grid(sig = sigs, snr = c(3, 7), seed = 1:3, stringsAsFactors = FALSE)
res <- mclapply(seq_len(nrow(cases)), function(i) {
  cs <- cases[i, ]; f <- scaled_signal(cs$sig, n, cs$snr); set.seed(cs$seed); y <- f + rnorm(n); s <- rs_sigma(y)
  err <- c(); sure <- c(); add <- function(nm, r) { err[nm] <<- mean((r$estimate - f)^2); sure[nm] <<- r$sure }
  for (p in names(r_peers)) { err[p] <- mean((r_peers[[p]](y) - f)^2); sure[p] <- NA }
  err["default"] <- mean((ti_denoise(y) - f)^2); sure["default"] <- NA
  b <- "reflection"
  P <- list()
  for (fl in c("haar","la8","la16")) { P[[paste0("hard_", fl)]] <- cand_hard(y, s, fl, b); P[[paste0("eb_", fl)]] <- cand_eb(y, s, fl, b) }
  for (nm in names(P)) add(nm, P[[nm]])
  for (fl in c("haar","la8","la16")) for (pn in names(P)) {
    w <- cand_wiener(y, s, fl, b, P[[pn]]$estimate, 1); add(sprintf("w1_%s<-%s", fl, pn), w)
    # iterate: the Wiener estimate as the next pilot
    w2 <- cand_wiener(y, s, fl, b, w$estimate, 1); add(sprintf("ww1_%s<-%s", fl, pn), w2)
  }
  list(err = err, sure = sure)
}, mc.cores = 2)
saveRDS(list(cases = cases, err = do.call(rbind, lapply(res, `[[`, "err")), sure = do.call(rbind, lapply(res, `[[`, "sure"))), "/tmp/exp4.rds")
