# How often the local noise curve of pure noise spans a factor 2.5 (the
# "auto" criterion), by length.
#   Rscript bench/quality/auto_false_alarms.R
source("tests/testthat/helper-denoise-reference.R")
for (n in c(64, 128, 256, 512, 1024)) {
  r <- sapply(1:20, function(s) { set.seed(s); y <- rnorm(n); l <- ref_local_sigma(y - ref_denoise(y, noise = "constant")); max(l) / min(l) })
  cat(n, "auto local:", sum(r >= 2.5), "/20  median range", round(median(r), 2), "max", round(max(r), 2), "\n")
}
