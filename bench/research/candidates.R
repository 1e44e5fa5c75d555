# Candidate estimators for the adaptive default, on the research engine of
# fft_engine.R.  Each returns the estimate of y (n values) and Stein's risk
# estimate of it, ||fhat - y||^2 - sum s^2 + 2 s^2 div (s the noise sd).
source("bench/research/fft_engine.R")
source("tests/testthat/helper-denoise-reference.R")  # ref_eb_*: the Laplace prior

univ <- function(n) sqrt(2 * log(n))

# The empirical Bayes prior of a level fitted on its decimated coefficients
# (every 2^j-th: one orthonormal basis, independent noise) or on all of them.
eb_level <- function(z, j, n, decimate = TRUE) {
  fitx <- if (decimate) z[seq(1, length(z), by = 2^j)] else z
  if (length(fitx) < 2) fitx <- z
  fit <- ref_eb_mml_both(fitx, n)
  m <- ref_eb_median(z, fit$w, fit$a)
  list(value = m$value, slope = m$slope, w = fit$w, a = fit$a)
}

# The coarse part's share of the divergence of the shift-averaged estimate.
coarse_div <- function(N, D) N / 2^D

finish <- function(y, est_full, sigma, div, boundary) {
  n <- length(y)
  est <- est_full[seq_len(n)]
  if (boundary == "reflection") div <- div / 2
  list(estimate = est, div = div, sure = sum((est - y)^2) - n * sigma^2 + 2 * sigma^2 * div)
}

# Empirical Bayes posterior median on every level of a depth-D transform.
cand_eb <- function(y, sigma, filter, boundary, D = floor(log2(length(y))), decimate = TRUE) {
  n <- length(y)
  x <- rs_extend(y, boundary)
  fw <- rs_forward(x, rs_filter(filter), D)
  z <- fw$z
  div <- coarse_div(length(x), D)
  slopes <- vector("list", D)
  for (j in seq_len(D)) {
    s <- eb_level(z[, j] / sigma, j, n, decimate)
    z[, j] <- s$value * sigma
    slopes[[j]] <- s$slope
    div <- div + 2^-j * sum(s$slope)
  }
  c(finish(y, rs_inverse(fw, z), sigma, div, boundary), list(slopes = slopes))
}

# Hard thresholding at lambda (noise units) on every level.  Its Stein
# divergence has, besides the kept count, a jump term: lambda times the
# density of |z| at lambda summed over the coefficients, estimated from the
# coefficients within h of the threshold.
cand_hard <- function(y, sigma, filter, boundary, lambda = univ(length(y)),
                      D = floor(log2(length(y))), h = 0.5, jump = TRUE) {
  n <- length(y)
  x <- rs_extend(y, boundary)
  fw <- rs_forward(x, rs_filter(filter), D)
  z <- fw$z / sigma
  div <- coarse_div(length(x), D)
  slopes <- vector("list", D)
  for (j in seq_len(D)) {
    a <- abs(z[, j])
    keep <- a > lambda
    slopes[[j]] <- as.numeric(keep)
    dens <- if (jump) sum(abs(a - lambda) < h) / (2 * h) else 0
    div <- div + 2^-j * (sum(keep) + lambda * dens)
    z[, j] <- z[, j] * keep
  }
  c(finish(y, rs_inverse(fw, z * sigma), sigma, div, boundary), list(slopes = slopes))
}

# The empirical Wiener stage: y's coefficients times p^2 / (p^2 + c s^2), p
# the pilot's.  `correct`: add the pilot's own dependence on y to the
# divergence, z g'(p) dp/dz with dp/dz taken as 2^-j where the pilot kept the
# coefficient (its hard estimate) -- an approximation.
cand_wiener <- function(y, sigma, filter, boundary, pilot, c = 1, D = floor(log2(length(y))),
                        pilot_keep = NULL, correct = FALSE) {
  n <- length(y)
  x <- rs_extend(y, boundary)
  f <- rs_filter(filter)
  fw <- rs_forward(x, f, D)
  fp <- rs_forward(rs_extend(pilot, boundary), f, D)
  z <- fw$z
  div <- coarse_div(length(x), D)
  for (j in seq_len(D)) {
    p2 <- fp$z[, j]^2
    g <- p2 / (p2 + c * sigma^2)
    d <- sum(g)
    if (correct && !is.null(pilot_keep)) {
      gp <- 2 * fp$z[, j] * c * sigma^2 / (p2 + c * sigma^2)^2
      d <- d + sum(z[, j] * gp * pilot_keep[[j]])
    }
    z[, j] <- z[, j] * g
    div <- div + 2^-j * d
  }
  finish(y, rs_inverse(fw, z), sigma, div, boundary)
}

# The odd (point-symmetric) extension of y less the line through its end
# values e1, en: y - line followed by its mirror image negated, so that the
# extended signal is continuous with a continuous slope at both seams when
# the line goes through the signal's true ends.  Returns the extended
# residual and the line.
antisym_extend <- function(y, e1, en) {
  n <- length(y)
  line <- e1 + (en - e1) * (seq_len(n) - 1) / (n - 1)
  r <- y - line
  list(x = c(r, -rev(r)), line = line)
}

# End values by a local linear fit over the first and last k values.
end_values <- function(y, k = max(8, round(length(y) / 32))) {
  n <- length(y)
  i <- seq_len(k)
  a <- stats::lm.fit(cbind(1, i - 1), y[i])$coefficients[1]
  b <- stats::lm.fit(cbind(1, i - 1), rev(y)[i])$coefficients[1]
  c(a, b)
}

# A candidate on the odd extension: `fit` is a function of the extended
# residual returning list(full = estimate of 2n values, div = divergence of
# the 2n-value estimate).  The line is taken as fixed (its two degrees of
# freedom are added).
with_antisym <- function(y, sigma, ends, fit) {
  n <- length(y)
  ex <- antisym_extend(y, ends[1], ends[2])
  r <- fit(ex$x)
  est <- r$full[seq_len(n)] + ex$line
  div <- r$div / 2 + 2
  list(estimate = est, div = div, sure = sum((est - y)^2) - n * sigma^2 + 2 * sigma^2 * div)
}

# A global polynomial of degree `deg` fitted by least squares is taken out,
# the rest estimated by `fit` (a function of the residual giving list(estimate,
# div)), and the polynomial added back; its deg + 1 degrees of freedom
# are counted in place of the wavelet estimate's response to them.
with_trend <- function(y, sigma, deg, fit) {
  n <- length(y)
  t <- (seq_len(n) - 0.5) / n - 0.5
  X <- outer(t, 0:deg, `^`)
  trend <- drop(X %*% qr.solve(X, y))
  r <- fit(y - trend)
  est <- r$estimate + trend
  list(estimate = est, trend = trend, sure = sum((est - y)^2) - n * sigma^2 + 2 * sigma^2 * r$div)
}

# Risk proxies that need no inverse transform: Stein's risk of the decimated
# empirical Bayes estimate of one shift (every 2^j-th coefficient of level
# j), and the average of that risk over all shifts; in noise units, per
# transformed value.
eb_proxies <- function(x, sigma, filter, D, n) {
  fw <- rs_forward(x, rs_filter(filter), D)
  N <- length(x)
  one <- all <- N / 2^D   # the coarse coefficients, kept as they are
  for (j in seq_len(D)) {
    z <- fw$z[, j] / sigma
    dec <- seq(1, N, by = 2^j)
    fit <- ref_eb_mml_both(z[dec], n)
    m <- ref_eb_median(z, fit$w, fit$a)
    term <- (m$value - z)^2 - 1 + 2 * m$slope
    one <- one + sum(term[dec])
    all <- all + 2^-j * sum(term)
  }
  c(one = one, all = all) / N
}

# ---- noise that changes along the signal --------------------------------------
# The noise sd of every coefficient (N x D) from the sd of every sample s:
# "middle": s at the middle of the coefficient's span; "energy": the square
# root of the squared equivalent filter's weighted sum of s^2 (exact for
# independent noise).
coef_sigma <- function(s, filter, D, rule = "energy") {
  N <- length(s); f <- rs_filter(filter); L <- f$L
  out <- matrix(0, N, D)
  if (rule == "middle") {
    for (j in seq_len(D)) { Lj <- (2^j - 1) * (L - 1) + 1; out[, j] <- s[((seq_len(N) - 1 - floor((Lj - 1) / 2)) %% N) + 1] }
    return(out)
  }
  tr <- rs_transfer(f, N); S2 <- fft(s^2); V <- rep(1 + 0i, N)
  for (j in seq_len(D)) {
    k <- rs_index(N, j)
    hj <- Re(fft(tr$B[k] * V, inverse = TRUE)) / N * 2^(j / 2)   # level j's equivalent filter (orthonormal scale)
    out[, j] <- sqrt(pmax(Re(fft(fft(hj^2) * S2, inverse = TRUE)) / N, 0))
    V <- tr$A[k] * V
  }
  out
}

# Hard pilot and Wiener stage with a noise sd per coefficient; x periodic.
wiener_local <- function(x, Sg, filter, D, lambda, c = 1) {
  N <- length(x); f <- rs_filter(filter)
  fw <- rs_forward(x, f, D)
  zh <- fw$z; zh[abs(zh) <= lambda * Sg] <- 0
  pilot <- rs_inverse(fw, zh)
  fp <- rs_forward(pilot, f, D)
  g <- fp$z^2 / (fp$z^2 + c * Sg^2)
  list(estimate = rs_inverse(fw, fw$z * g), pilot = pilot, div = N / 2^D + sum(colSums(g * Sg^2) * 2^-seq_len(D)))
}
