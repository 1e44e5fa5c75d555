# Monte Carlo check of the Wiener stage's divergence with the gains held fixed:
# the expected divergence from 30 Rademacher probes (central differences).
#   R_LIBS=... Rscript bench/quality/divergence_mc.R
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R"); source("bench/quality/signals.R")
wiener <- function(y, sigma, filter, boundary = "periodic", J = floor(log2(length(y)))) {
  n <- length(y); ext <- function(v) if (boundary == "reflection") c(v, rev(v)) else v
  pilot <- ref_candidate(y, sigma, filter, "universal", "hard", boundary = boundary)$estimate
  ty <- ref_swt_periodic(ext(y), filter, J); tp <- ref_swt_periodic(ext(pilot), filter, J)
  g <- tp$d^2 / (tp$d^2 + sigma^2)
  est <- ref_iswt_periodic(ty$d * g, ty$coarse, filter)[seq_len(n)]
  N <- length(ext(y)); div <- N / 2^J + sum(colSums(g) * 2^-(seq_len(J)))
  list(estimate = est, div = div)
}
n <- 1024
for (case in list(c("blocks", 7, "haar"), c("doppler", 7, "la8"), c("ppoly", 3, "la8"), c("ppoly", 3, "haar"))) {
  f <- bench_signal(case[1], n, as.numeric(case[2])); set.seed(1); y <- f + rnorm(n)
  w0 <- wiener(y, 1, case[3])
  # expected divergence: average over noise draws near y of the probe estimate
  eps <- 0.05
  mc <- sapply(1:30, function(i) { b <- sample(c(-1, 1), n, TRUE)
    sum(b * (wiener(y + eps * b, 1, case[3])$estimate - wiener(y - eps * b, 1, case[3])$estimate)) / (2 * eps) })
  cat(case, "fixed-gain div", round(w0$div, 1), "MC div", round(mean(mc), 1), "+-", round(sd(mc)/sqrt(30), 1), "\n")
}
