# Plain, slow oracles for ti_denoise(): cycle spinning done the long way,
# shift by shift, with an orthonormal Haar transform written out level by
# level. They share no code with the package beyond the shrinkage rules,
# which are restated here.

shrink_rule <- function(z, lambda, rule) {
  keep <- abs(z) > lambda
  switch(rule,
    hard = ifelse(keep, z, 0),
    soft = ifelse(keep, sign(z) * (abs(z) - lambda), 0),
    garrote = ifelse(keep, z - lambda^2 / z, 0)
  )
}

shift_left <- function(x, s) {
  n <- length(x)
  x[(seq_len(n) + s - 1) %% n + 1]
}

# Haar shrinkage of one (power-of-two) signal: orthonormal pyramid down to
# one scaling coefficient, details of level d shrunk at lambda[d] * sigma
# (finest level first), pyramid back up.
haar_shrink_once <- function(x, sigma, lambda, rule) {
  smooth <- x
  details <- list()
  while (length(smooth) > 1) {
    odd <- smooth[c(TRUE, FALSE)]
    even <- smooth[c(FALSE, TRUE)]
    details[[length(details) + 1]] <- (odd - even) / sqrt(2)
    smooth <- (odd + even) / sqrt(2)
  }
  for (d in rev(seq_along(details))) {
    det <- sigma * shrink_rule(details[[d]] / sigma, lambda[d], rule)
    up <- numeric(2 * length(smooth))
    up[c(TRUE, FALSE)] <- (smooth + det) / sqrt(2)
    up[c(FALSE, TRUE)] <- (smooth - det) / sqrt(2)
    smooth <- up
  }
  smooth
}

# The average over all cyclic shifts of the Haar shrinkage estimate; lambda
# is one threshold or one per level.
cycle_spin_gaussian <- function(x, sigma, lambda, rule) {
  n <- length(x)
  lambda <- rep_len(lambda, log2(n))
  est <- vapply(0:(n - 1), function(s) {
    shift_left(haar_shrink_once(shift_left(x, s), sigma, lambda, rule), n - s)
  }, numeric(n))
  rowMeans(est)
}

# Multiscale Poisson estimate of one (power-of-two) count series, in logs:
# log total plus the log split proportions down the tree; lambda[d] is the
# threshold of the pairs of level d (finest first).
poisson_log_once <- function(x, lambda, rule) {
  sums <- list(x)
  while (length(sums[[1]]) > 1) {
    s <- sums[[1]]
    sums <- c(list(s[c(TRUE, FALSE)] + s[c(FALSE, TRUE)]), sums)
  }
  logint <- log(sums[[1]])
  for (d in seq_along(sums)[-1]) {
    fine <- sums[[d]]
    f <- fine[c(TRUE, FALSE)]
    g <- fine[c(FALSE, TRUE)]
    s <- f + g
    p <- rep(0.5, length(s))
    full <- s > 0
    z <- (f[full] - g[full]) / sqrt(s[full])
    level <- length(sums) - d + 1
    p[full] <- 0.5 + sqrt(s[full]) * shrink_rule(z, lambda[level], rule) / (2 * s[full])
    p[full] <- pmin(pmax(p[full], 0.5 / s[full]), 1 - 0.5 / s[full])
    logint <- as.vector(rbind(logint + log(p), logint + log(1 - p)))
  }
  logint
}

# Geometric mean over all cyclic shifts, rescaled to the total count;
# lambda is one threshold or one per level.
cycle_spin_poisson <- function(x, lambda, rule) {
  n <- length(x)
  lambda <- rep_len(lambda, log2(n))
  logs <- vapply(0:(n - 1), function(s) {
    shift_left(poisson_log_once(shift_left(x, s), lambda, rule), n - s)
  }, numeric(n))
  rate <- exp(rowMeans(logs))
  rate * sum(x) / sum(rate)
}

# SURE's choice from its definition: for every cyclic shift of x (2^J must
# divide its length) the decimated transform (decimated_matrix(), low-pass
# h), and for every level Stein's unbiased risk of shrinking that shift's
# coefficients z (noise units) at each grid value t,
#     sum_i (delta(z_i) - z_i)^2 - 1 + 2 delta'(z_i),
# averaged over the shifts; each level takes the first grid value of least
# mean risk.  The grid is 0, cap / 20, ..., cap with cap = sqrt(2 log n), n
# the signal's own length (x may be its mirrored 2n values).
sure_by_shifts <- function(x, n, h, J, sigma, rule) {
  m <- length(x)
  cap <- sqrt(2 * log(n))
  grid <- c((0:19) * (cap / 20), cap)
  slope <- function(z, l) {
    keep <- abs(z) > l
    switch(rule, soft = as.numeric(keep), garrote = ifelse(keep, 1 + l^2 / z^2, 0))
  }
  stein <- function(z) vapply(grid, function(l)
    sum((shrink_rule(z, l, rule) - z)^2 - 1 + 2 * slope(z, l)), 0)
  mats <- lapply(seq_len(J), function(d) decimated_matrix(m / 2^(d - 1), h))
  risk <- matrix(0, length(grid), J)
  for (s in 0:(m - 1)) {
    smooth <- shift_left(x, s)
    for (d in seq_len(J)) {
      w <- as.vector(mats[[d]] %*% smooth)
      half <- length(smooth) / 2
      risk[, d] <- risk[, d] + stein(w[half + seq_len(half)] / sigma) / m
      smooth <- w[seq_len(half)]
    }
  }
  grid[apply(risk, 2, which.min)]
}

# ---- any filter, any depth, any length ----------------------------------------

haar_taps <- c(1, 1) / sqrt(2)

# One level of the periodic decimated transform with low-pass h (the
# package's orientation: smooth[k] = sum_m h[m] x[2k + m], detail[k] =
# sum_m (-1)^(m+1) h[m] x[2k + 1 - m], indices modulo the length) and its
# inverse, by plain matrices.
decimated_matrix <- function(m, h) {
  A <- matrix(0, m, m)
  for (k in seq_len(m / 2) - 1) for (j in seq_along(h) - 1) {
    A[k + 1, (2 * k + j) %% m + 1] <- A[k + 1, (2 * k + j) %% m + 1] + h[j + 1]
    A[m / 2 + k + 1, (2 * k + 1 - j) %% m + 1] <- A[m / 2 + k + 1, (2 * k + 1 - j) %% m + 1] +
      (-1)^(j + 1) * h[j + 1]
  }
  A
}

# J levels of the decimated transform of one signal, details shrunk at
# sigma * lambda[d] (finest d = 1), inverted (the transpose: the filter is
# orthonormal).  Needs 2^J to divide the length.
shrink_once <- function(x, h, J, sigma, lambda, rule) {
  smooth <- x
  mats <- list()
  details <- list()
  for (d in seq_len(J)) {
    A <- decimated_matrix(length(smooth), h)
    mats[[d]] <- A
    y <- A %*% smooth
    half <- length(smooth) / 2
    details[[d]] <- sigma * shrink_rule(y[half + seq_len(half)] / sigma, lambda[d], rule)
    smooth <- y[seq_len(half)]
  }
  for (d in rev(seq_len(J))) smooth <- as.vector(t(mats[[d]]) %*% c(smooth, details[[d]]))
  smooth
}

# The mean over all cyclic shifts of shrink_once().
cycle_spin <- function(x, h, J, sigma, lambda, rule) {
  n <- length(x)
  lambda <- rep_len(lambda, J)
  rowMeans(vapply(0:(n - 1), function(s)
    shift_left(shrink_once(shift_left(x, s), h, J, sigma, lambda, rule), n - s), numeric(n)))
}

# The stationary estimate from its definition, for any length: level d
# (finest first, taps 2^(d-1) apart) smooth[t] = sum_m h[m] c[t + m p] and
# detail[t] = sum_m (-1)^(m+1) h[m] c[t + p (1 - m)], indices modulo n; every
# level's details shrunk; each level undone by the transpose of its step,
# halved (each value was read twice).
stationary_estimate <- function(x, h, J, sigma, lambda, rule) {
  n <- length(x)
  lambda <- rep_len(lambda, J)
  at <- function(t) t %% n + 1
  smooth <- x
  steps <- list()
  for (d in seq_len(J)) {
    p <- 2^(d - 1)
    H <- G <- matrix(0, n, n)
    for (t in 0:(n - 1)) for (j in seq_along(h) - 1) {
      H[t + 1, at(t + j * p)] <- H[t + 1, at(t + j * p)] + h[j + 1]
      G[t + 1, at(t + p * (1 - j))] <- G[t + 1, at(t + p * (1 - j))] + (-1)^(j + 1) * h[j + 1]
    }
    steps[[d]] <- list(H = H, G = G, detail = sigma * shrink_rule(as.vector(G %*% smooth) / sigma,
                                                                  lambda[d], rule))
    smooth <- as.vector(H %*% smooth)
  }
  for (d in rev(seq_len(J)))
    smooth <- as.vector(t(steps[[d]]$H) %*% smooth + t(steps[[d]]$G) %*% steps[[d]]$detail) / 2
  smooth
}

# The count estimate from its definition, for any length and depth: block
# sums S_d[t] of 2^d counts from t (indices modulo n), the pairs
# (S_{d-1}[t], S_{d-1}[t + 2^(d-1)]) split as the method says, the log
# intensity rebuilt from log S_J with unit weight, each block the mean of its
# estimates as first and as second member, exponentiated and rescaled to the
# total.
count_estimate <- function(x, J, lambda, rule) {
  n <- length(x)
  lambda <- rep_len(lambda, J)
  at <- function(t) t %% n + 1
  S <- x
  props <- list()
  for (d in seq_len(J)) {
    h <- 2^(d - 1)
    second <- S[at(0:(n - 1) + h)]
    sum <- S + second
    p <- rep(0.5, n)
    full <- sum > 0
    z <- (S[full] - second[full]) / sqrt(sum[full])
    p[full] <- 0.5 + sqrt(sum[full]) * shrink_rule(z, lambda[d], rule) / (2 * sum[full])
    p[full] <- pmin(pmax(p[full], 0.5 / pmax(sum[full], 1)), 1 - 0.5 / pmax(sum[full], 1))
    props[[d]] <- p
    S <- sum
  }
  logint <- log(pmax(S, 0.5))
  for (d in rev(seq_len(J))) {
    h <- 2^(d - 1)
    p <- props[[d]]
    before <- at(0:(n - 1) - h)
    logint <- ((logint + log(p)) + (logint[before] + log1p(-p[before]))) / 2
  }
  rate <- exp(logint)
  rate * sum(x) / sum(rate)
}

# The details of an adaptive estimate against the reference's.
expect_reference_choices <- function(est, ref, label) {
  d <- attr(est, "denoise")
  expect_equal(as.vector(est), as.vector(ref), tolerance = 1e-9, info = label)
  expect_identical(c(d$filter, d$boundary), c(attr(ref, "filter"), attr(ref, "boundary")),
                   info = label)
  expect_equal(d$risks[, 1], attr(ref, "risks")[rownames(d$risks)], tolerance = 1e-10,
               info = label)
  expect_identical(rownames(d$risks)[which.min(d$risks[, 1])],
                   paste(d$filter, d$boundary, sep = "/"), info = label)
  expect_equal(as.vector(d$prior$weight), attr(ref, "weights"), tolerance = 1e-9, info = label)
  expect_identical(as.vector(d$prior$scale), attr(ref, "scales"), info = label)
  expect_equal(as.vector(d$thresholds), attr(ref, "thresholds"), tolerance = 1e-8, info = label)
  # What step 5 led with, the scores it weighed by, the risks beside them
  # and each one's share.
  if (!is.null(attr(ref, "check_risks"))) {
    expect_identical(d$estimator, attr(ref, "estimator"), info = label)
    expect_equal(d$scores[, 1], attr(ref, "scores"), tolerance = 1e-8, info = label)
    expect_equal(d$check_risks[, 1], attr(ref, "check_risks"), tolerance = 1e-8, info = label)
    expect_equal(d$shares[, 1], attr(ref, "shares"), tolerance = 1e-8, info = label)
    expect_equal(d$risk, attr(ref, "risk"), tolerance = 1e-8, info = label)
  }
  if (!is.null(attr(ref, "df")) && !is.null(d$df))
    expect_equal(d$df, attr(ref, "df"), tolerance = 1e-8, info = label)
}
