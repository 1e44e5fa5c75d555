# The noise sd along the signal, from the data: robust scales (median
# absolute value / 0.6745) of blocks of independent finest-level
# coefficients, on the log scale, smoothed by a translation-invariant Haar
# estimate at their known sd; one level when no Haar coefficient of the log
# scales stands out.
source("bench/research/fft_engine.R")

# Finest-level coefficients at every other position (one orthonormal basis:
# independent noise) of the mirrored signal, first half.
finest_decimated <- function(y, filter) {
  n <- length(y)
  z <- rs_forward(c(y, rev(y)), rs_filter(filter), 1)$z[, 1]
  z[seq(2, n, by = 2)]
}

block_log_scale <- function(d, b) {
  K <- max(1, length(d) %/% b)
  g <- pmin(ceiling(seq_along(d) / b), K)
  log(tapply(abs(d), g, stats::median) / 0.6745)
}

# The mean and sd of the log block scale under constant unit noise, for
# block size b, by simulation (both filters, the smaller of the two).
log_scale_null <- function(b, reps = 20000) {
  set.seed(1)
  n <- 2 * b * 64
  v <- unlist(lapply(seq_len(reps / 64), function(i) {
    y <- rnorm(n)
    pmin(block_log_scale(finest_decimated(y, "haar"), b), block_log_scale(finest_decimated(y, "la8"), b))
  }))
  c(mean = mean(v), sd = stats::sd(v))
}

# Haar TI transform of v (reflected), levels in units of sd; the largest
# absolute coefficient over all levels and positions.
haar_max_z <- function(v, sd) {
  K <- length(v)
  if (K < 4) return(0)
  D <- floor(log2(K))
  fw <- rs_forward(c(v, rev(v)), rs_filter("haar"), D)
  max(abs(fw$z[seq_len(K), ])) / sd
}

haar_smooth <- function(v, sd, lambda) {
  K <- length(v)
  D <- floor(log2(K))
  x <- c(v, rev(v))
  fw <- rs_forward(x, rs_filter("haar"), D)
  z <- fw$z
  z[abs(z) <= lambda * sd] <- 0
  rs_inverse(fw, z)[seq_len(K)]
}

local_sigma_data <- function(y, b = 16, null = NULL, test_level = 0.005) {
  n <- length(y)
  v <- pmin(block_log_scale(finest_decimated(y, "haar"), b), block_log_scale(finest_decimated(y, "la8"), b))
  K <- length(v)
  if (is.null(null)) null <- log_scale_null(b)
  # Bonferroni over the K - 1 independent Haar coefficients, times the
  # number of levels for the shifts (a conservative count)
  T <- stats::qnorm(1 - test_level / (2 * K * max(1, floor(log2(K)))))
  stat <- haar_max_z(v, null[["sd"]])
  if (stat <= T) return(list(local = FALSE, stat = stat, T = T))
  sm <- haar_smooth(v, null[["sd"]], sqrt(2 * log(K))) - null[["mean"]]
  centres <- (seq_len(K) - 0.5) * 2 * b
  sig <- exp(stats::approx(centres, sm, xout = seq_len(n), rule = 2)$y)
  list(local = TRUE, stat = stat, T = T, sigma = sig)
}
