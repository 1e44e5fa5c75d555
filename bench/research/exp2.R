source("bench/research/candidates.R"); source("bench/research/signals.R"); source("bench/research/peers.R")
suppressPackageStartupMessages(library(dorvix)); library(parallel)
sigs <- c("blocks","bumps","heavisine","doppler","ppoly","cusp","step","wave","blip","angles","parabolas","tshsine","spikes","corner","exp2","bimodal","sine","rwcdoppler","trendjump","sawtooth","chirp","sunspots","dax","kobe")
args <- commandArgs(TRUE); n <- as.integer(args[1]); seeds <- seq_len(as.integer(args[2]))
cases <- expand.grid(sig = sigs, snr = c(3, 7), seed = seeds, stringsAsFactors = FALSE)
one <- function(i) {
  cs <- cases[i, ]; f <- scaled_signal(cs$sig, n, cs$snr); set.seed(cs$seed); y <- f + rnorm(n)
  J <- floor(log2(n)); s <- rs_sigma(y)
  err <- c(); sure <- c()
  EST <- list(); add <- function(name, r) { err[name] <<- mean((r$estimate - f)^2); sure[name] <<- r$sure; EST[[name]] <<- r$estimate }
  err["default"] <- mean((ti_denoise(y) - f)^2); sure["default"] <- NA
  for (p in names(r_peers)) { err[p] <- mean((r_peers[[p]](y) - f)^2); sure[p] <- NA }
  for (fl in c("haar", "la8", "la16")) for (b in c("periodic", "reflection")) {
    tag <- paste0(fl, substr(b, 1, 1))
    eb <- cand_eb(y, s, fl, b); add(paste0("eb_", tag), eb)
    hd <- cand_hard(y, s, fl, b); add(paste0("hard_", tag), hd)
    for (c in c(1, 2)) {
      add(sprintf("wienU%d_%s", c, tag), cand_wiener(y, s, fl, b, hd$estimate, c))
      add(sprintf("wienE%d_%s", c, tag), cand_wiener(y, s, fl, b, eb$estimate, c))
    }
    for (D in c(J - 3, J - 5)) add(sprintf("ebD%d_%s", J - D, tag), cand_eb(y, s, fl, b, D))
  }
  # odd extension with estimated ends, la8 EB and Wiener
  ends <- end_values(y)
  for (fl in c("haar", "la8", "la16")) {
    ebA <- with_antisym(y, s, ends, function(x) { r <- cand_eb(x, s, fl, "periodic"); list(full = r$estimate, div = r$div) })
    add(paste0("eb_", fl, "a"), ebA)
    hdA <- with_antisym(y, s, ends, function(x) { r <- cand_hard(x, s, fl, "periodic", lambda = univ(n)); list(full = r$estimate, div = r$div) })
    add(paste0("hard_", fl, "a"), hdA)
    ex <- antisym_extend(y, ends[1], ends[2])
    for (c in c(1, 2)) {
      r <- cand_wiener(ex$x, s, fl, "periodic", c(hdA$estimate, -rev(hdA$estimate)) - c(ex$line, -rev(ex$line)), c)
      est <- r$estimate[seq_len(n)] + ex$line
      add(sprintf("wienU%d_%sa", c, fl), list(estimate = est, sure = sum((est - y)^2) - n * s^2 + 2 * s^2 * (r$div / 2 + 2)))
    }
  }
  list(err = err, sure = sure, est = do.call(cbind, EST), f = f, y = y, s = s)
}
res <- mclapply(seq_len(nrow(cases)), one, mc.cores = 2)
saveRDS(list(cases = cases, err = do.call(rbind, lapply(res, `[[`, "err")), sure = do.call(rbind, lapply(res, `[[`, "sure")), res = res), sprintf("/tmp/exp2_%d.rds", n))
