# Exploration 7: noise sd rising from 1 to 4; local sigma against constant.
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/signals.R")
args <- commandArgs(TRUE)
n <- if (length(args)) as.integer(args[1]) else 1024
seeds <- if (length(args) > 1) seq_len(as.integer(args[2])) else 1:3
procedure <- function(y, sigma) {
  fbs <- list(c("haar", "periodic"), c("haar", "reflection"), c("la8", "periodic"), c("la8", "reflection"))
  eb <- lapply(fbs, function(fb) ref_candidate(y, sigma, fb[1], "eba", "eb", boundary = fb[2]))
  fb <- fbs[[which.min(sapply(eb, `[[`, "sure"))]]
  ref_wiener_stage(y, sigma, fb[1], fb[2])$estimate
}
tt <- seq_len(n) / n
for (noise in c("uneven", "constant")) for (name in c("blocks", "bumps", "heavisine", "doppler")) {
  f <- bench_signal(name, n, 7)
  sd_t <- if (noise == "uneven") 2.5 - 1.5 * cos(pi * tt) else rep(1, n)
  out <- sapply(seeds, function(seed) {
    set.seed(seed); y <- f + sd_t * rnorm(n)
    f0 <- procedure(y, ref_sigma(y))
    ls <- ref_local_sigma(y)
    f1 <- procedure(y, ls)
    ls2 <- ref_local_sigma(y - f0)
    f2 <- procedure(y, ls2)
    ls3 <- ref_local_sigma(y - f2)
    f3 <- procedure(y, ls3)
    c(const = mean((f0 - f)^2), local = mean((f1 - f)^2), resid = mean((f2 - f)^2),
      resid2 = mean((f3 - f)^2), oracle_sd = mean((procedure(y, sd_t) - f)^2),
      sd_err = sqrt(mean((ls / sd_t - 1)^2)), sd_err2 = sqrt(mean((ls2 / sd_t - 1)^2)),
      range = max(ls2) / min(ls2))
  })
  m <- rowMeans(out)
  cat(sprintf("%-9s %-10s const %.4f local %.3f resid %.3f resid2 %.3f (ratios) true-sd %.3f  sd err %.3f %.3f range %.2f\n",
              noise, name, m[1], m[2] / m[1], m[3] / m[1], m[4] / m[1], m[5] / m[1], m[6], m[7], m[8]))
}
