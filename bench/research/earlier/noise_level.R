# How much signal leaks into the finest-level noise estimate, per filter:
# mean of MAD/0.6745 over 10 seeds (the truth is 1).
#   R_LIBS=... Rscript bench/quality/noise_level.R
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/signals.R")
mad1 <- function(y, f) median(abs(ref_swt_periodic(y, f, 1)$d[,1]))/0.6745
for (n in c(1024, 8192)) for (snr in c(3,7)) for (name in c("blocks","bumps","heavisine","doppler","ppoly","cusp")) {
  f <- bench_signal(name, n, snr)
  s <- sapply(1:10, function(seed) {set.seed(seed); y <- f + rnorm(n); c(haar=mad1(y,"haar"), d4=mad1(y,"d4"), la8=mad1(y,"la8"))})
  cat(n, snr, name, round(rowMeans(s), 3), "\n")
}
