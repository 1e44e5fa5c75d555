# The noise level of the count procedure on Anscombe's root: the median-based
# estimate alone ("mad", with sd 1 where it vanishes), or kept no lower than
# the sd of the root of one Poisson count at the mean ("floor"), or that sd
# alone ("implied"); the multiscale model with level and universal
# thresholds for scale.  Error ratios to "mad", mean over 4 seeds.
#   R_LIBS=... Rscript bench/quality/count_noise_floor.R    (about 5 minutes)
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
variant <- function(x, mode) {
  root <- ref_anscombe(x)
  s_mad <- ref_sigma(root)
  s <- switch(mode, mad = if (s_mad == 0) 1 else s_mad,
              floor = max(s_mad, ref_anscombe_sd(mean(x))), implied = ref_anscombe_sd(mean(x)))
  est <- ref_anscombe_inverse(as.vector(ti_denoise(root, sigma = s)))
  if (mean(x) < 2) est <- (est + as.vector(ti_denoise(x, "poisson", threshold = "level"))) / 2
  est
}
res <- NULL
for (n in c(1024, 8192)) for (mu in c(0.25, 0.5, 1, 2, 5, 10, 100))
  for (s in c("blocks", "bumps", "heavisine", "doppler")) {
    lam <- test_intensity(s, n, mean = mu)
    e <- sapply(1:4, function(seed) {
      set.seed(seed)
      x <- rpois(n, lam)
      err <- function(est) mean((est - lam)^2)
      c(mad = err(variant(x, "mad")), floor = err(variant(x, "floor")),
        implied = err(variant(x, "implied")),
        level = err(ti_denoise(x, "poisson", threshold = "level")),
        universal = err(ti_denoise(x, "poisson", threshold = "universal")))
    })
    r <- rowMeans(e)
    res <- rbind(res, data.frame(n = n, mean = mu, intensity = s, t(round(r / r["mad"], 3))))
  }
print(res, row.names = FALSE)
gm <- function(v) exp(mean(log(v)))
cat("\ngeometric mean over the cases of floor / mad:", round(gm(res$floor), 3),
    "; below a mean of 2:", round(gm(res$floor[res$mean < 2]), 3), "\n")
