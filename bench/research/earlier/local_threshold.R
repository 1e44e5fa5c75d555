# When should "auto" follow the noise level along the signal?  For each data
# set the local curve's ratio max / min and the error of noise = "local" over
# that of noise = "constant"; then, per threshold on the ratio, how often
# "auto" would switch and its mean log error ratio (negative: a gain).
# Noise: flat (sd 1), ramp4 (1 -> 4 linearly), ramp2 (1 -> 2), cos4
# (2.5 - 1.5 cos(pi t)); six functions at SNR 3 and 7, 5 seeds.
#   R_LIBS=... Rscript bench/quality/local_threshold.R    (about 3 minutes)
suppressPackageStartupMessages(library(dorvix))
source("bench/quality/signals.R")
res <- list()
for (n in c(1024, 8192)) for (s in c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp"))
  for (snr in c(3, 7)) for (noise in c("flat", "ramp4", "ramp2", "cos4")) for (seed in 1:5) {
    set.seed(seed)
    f <- bench_signal(s, n, snr)
    t <- seq(0, 1, length.out = n)
    sdv <- switch(noise, flat = rep(1, n), ramp4 = 1 + 3 * t, ramp2 = 1 + t,
                  cos4 = 2.5 - 1.5 * cos(pi * t))
    y <- f + sdv * rnorm(n)
    el <- ti_denoise(y, noise = "local")
    ec <- ti_denoise(y, noise = "constant")
    r <- range(attr(el, "sigma"))
    res[[length(res) + 1]] <- data.frame(n = n, s = s, snr = snr, noise = noise, seed = seed,
                                         ratio = r[2] / r[1],
                                         gain = mean((el - f)^2) / mean((ec - f)^2))
  }
d <- do.call(rbind, res)
for (thr in c(1.5, 1.75, 2, 2.25, 2.5)) {
  cat("threshold", thr, "\n")
  print(aggregate(cbind(local = ratio >= thr, logcost = log(ifelse(ratio >= thr, gain, 1))) ~
                    n + noise, d, mean))
}
