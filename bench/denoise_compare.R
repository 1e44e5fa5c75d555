# Denoising quality of ti_denoise() on the classic test functions.
#
#   Rscript bench/denoise_compare.R        (dorvix and waveslim installed)
#
# 1. Gaussian noise, n = 2048, signal-to-noise ratio 7, 20 seeds: mean
#    squared error of the noisy signal, of ti_denoise() with the universal
#    threshold and hard thresholding, of waveslim's translation-invariant
#    universal thresholding with the Haar filter (modwt, all 11 levels,
#    universal.thresh.modwt, imodwt), which is the same method and must agree
#    within 2%, and of ti_denoise()'s default (SURE level by level, garrote).
# 2. Poisson counts from the Blocks and Bumps intensities scaled to a mean of
#    10, n = 2048, 20 seeds: mean squared error on the intensity of the
#    Poisson denoiser (default level thresholds, and the universal one) and
#    of the Gaussian denoiser (default SURE, universal, level) applied to the
#    Anscombe-transformed counts, 2 sqrt(x + 3/8), mapped back with the
#    asymptotically unbiased inverse (y/2)^2 - 1/8 (floored at 0).
suppressPackageStartupMessages({
  library(dorvix)
  library(waveslim)
})

options(width = 120)
n <- 2048
levels <- log2(n)
seeds <- 1:20
signals <- c("blocks", "bumps", "heavisine", "doppler")

waveslim_universal <- function(y) {
  wc <- modwt(y, "haar", n.levels = levels)
  imodwt(universal.thresh.modwt(wc, max.level = levels, hard = TRUE))
}

mse <- function(est, truth) mean((est - truth)^2)

cat(sprintf("Gaussian noise: n = %d, SNR 7 (signal sd 7, noise sd 1), %d seeds; mean MSE\n\n",
            n, length(seeds)))
gauss <- do.call(rbind, lapply(signals, function(name) {
  f <- test_signal(name, n, sd = 7)
  runs <- vapply(seeds, function(seed) {
    set.seed(seed)
    y <- f + rnorm(n)
    c(noisy = mse(y, f),
      universal = mse(ti_denoise(y, threshold = "universal", rule = "hard"), f),
      waveslim = mse(waveslim_universal(y), f),
      sure = mse(ti_denoise(y), f))
  }, numeric(4))
  m <- rowMeans(runs)
  data.frame(signal = name, noisy = m[["noisy"]], dorvix_universal = m[["universal"]],
             waveslim_universal = m[["waveslim"]],
             gap_pct = 100 * (m[["universal"]] - m[["waveslim"]]) / m[["waveslim"]],
             dorvix_sure = m[["sure"]],
             sure_wins = sprintf("%d/%d", sum(runs["sure", ] < runs["universal", ]), length(seeds)))
}))
print(format(gauss, digits = 4), row.names = FALSE)
agree <- all(abs(gauss$gap_pct) <= 2)
better <- sum(gauss$dorvix_sure < gauss$dorvix_universal)
cat(sprintf("\nuniversal threshold, dorvix vs waveslim: largest gap %.4f%% -> %s (limit 2%%)\n",
            max(abs(gauss$gap_pct)), if (agree) "agree" else "DISAGREE"))
cat(sprintf("SURE (the default) beats the universal threshold on %d of %d functions\n",
            better, length(signals)))

anscombe_denoise <- function(counts, ...) {
  est <- ti_denoise(2 * sqrt(counts + 3 / 8), ...)
  pmax((est / 2)^2 - 1 / 8, 0)
}

cat(sprintf("\nPoisson counts: n = %d, intensity mean 10, %d seeds; mean MSE on the intensity\n\n",
            n, length(seeds)))
pois <- do.call(rbind, lapply(c("blocks", "bumps"), function(name) {
  lambda <- test_intensity(name, n, mean = 10)
  runs <- vapply(seeds, function(seed) {
    set.seed(seed)
    counts <- rpois(n, lambda)
    c(counts = mse(counts, lambda),
      poisson = mse(ti_denoise(counts, family = "poisson"), lambda),
      poisson_universal = mse(ti_denoise(counts, family = "poisson", threshold = "universal"),
                              lambda),
      anscombe_sure = mse(anscombe_denoise(counts), lambda),
      anscombe_universal = mse(anscombe_denoise(counts, threshold = "universal"), lambda),
      anscombe_level = mse(anscombe_denoise(counts, threshold = "level"), lambda))
  }, numeric(6))
  m <- rowMeans(runs)
  data.frame(intensity = name, counts = m[["counts"]], poisson = m[["poisson"]],
             poisson_universal = m[["poisson_universal"]],
             anscombe_sure = m[["anscombe_sure"]],
             anscombe_universal = m[["anscombe_universal"]],
             anscombe_level = m[["anscombe_level"]],
             poisson_wins = sprintf("%d/%d", sum(runs["poisson", ] <
                                                   pmin(runs["anscombe_sure", ],
                                                        runs["anscombe_universal", ],
                                                        runs["anscombe_level", ])),
                                    length(seeds)))
}))
print(format(pois, digits = 4), row.names = FALSE)
wins <- pois$poisson < pmin(pois$anscombe_sure, pois$anscombe_universal, pois$anscombe_level)
cat(sprintf("\nPoisson denoiser beats the Gaussian denoiser on Anscombe-transformed counts: %s\n",
            if (all(wins)) "yes, on both" else paste("NO on", paste(pois$intensity[!wins], collapse = ", "))))

timing <- system.time(for (i in 1:5) ti_denoise(test_signal("doppler", n, sd = 7) + rnorm(n)))
cat(sprintf("\nti_denoise() with SURE, n = %d: %.3f s per call\n", n, timing[["elapsed"]] / 5))
