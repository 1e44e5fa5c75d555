# The divergence of a reflection candidate: the halved sum over the doubled
# signal against the exact trace by finite differences (rule parameters held
# at their fitted values), and the seam term when every slope is 1.
#   R_LIBS=... Rscript bench/quality/reflection_divergence.R
source("tests/testthat/helper-denoise-reference.R")
fixed_map <- function(y, filter, params_w, params_a, J) {
  n <- length(y); x <- c(y, rev(y))
  tr <- ref_swt_periodic(x, filter, J); d <- tr$d; sl <- numeric(J)
  for (j in seq_len(J)) { m <- ref_eb_median(d[, j], params_w[j], params_a[j]); d[, j] <- m$value; sl[j] <- 2^-j * sum(m$slope) }
  list(est = ref_iswt_periodic(d, tr$coarse, filter)[seq_len(n)], half = (2 * n / 2^J + sum(sl)) / 2)
}
n <- 128; J <- 7
for (filter in c("haar", "la8")) for (sig in c("cusp", "flat")) {
  t <- seq_len(n) / n
  f <- if (sig == "cusp") 6 * sqrt(abs(t - 0.37)) else rep(0, n)
  set.seed(1); y <- f + rnorm(n)
  x <- c(y, rev(y)); tr <- ref_swt_periodic(x, filter, J)
  fits <- lapply(seq_len(J), function(j) ref_eb_mml_both(tr$d[, j], n))
  w <- sapply(fits, `[[`, "w"); a <- sapply(fits, `[[`, "a")
  base <- fixed_map(y, filter, w, a, J)
  h <- 1e-6
  exact <- sum(sapply(seq_len(n), function(i) { e <- numeric(n); e[i] <- h
    (fixed_map(y + e, filter, w, a, J)$est[i] - fixed_map(y - e, filter, w, a, J)$est[i]) / (2 * h) }))
  # all slopes 1 (keep everything): the map is the identity, divergence n
  cat(sprintf("%-5s %-5s halved %.2f  exact %.2f  gap %.2f\n", filter, sig, base$half, exact, exact - base$half))
}
