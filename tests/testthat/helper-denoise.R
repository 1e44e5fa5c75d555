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

# Stein's unbiased risk estimate (in units of sigma^2) of the shift-averaged
# estimate with per-level thresholds, straight from its definition. The
# divergence of an average is the average of the divergences, and for one
# shift (orthonormal transform, shrinkage, inverse) it is 1 for the kept
# scaling coefficient plus the slope of the shrinkage at every detail.
sure_direct <- function(y, sigma, lambda, rule) {
  n <- length(y)
  est <- cycle_spin_gaussian(y, sigma, lambda, rule)
  slope <- function(z, l) {
    keep <- abs(z) > l
    if (rule == "soft") as.numeric(keep) else ifelse(keep, 1 + l^2 / z^2, 0)
  }
  div <- mean(vapply(0:(n - 1), function(s) {
    smooth <- shift_left(y, s)
    total <- 1
    d <- 0
    while (length(smooth) > 1) {
      d <- d + 1
      odd <- smooth[c(TRUE, FALSE)]
      even <- smooth[c(FALSE, TRUE)]
      total <- total + sum(slope((odd - even) / sqrt(2) / sigma, lambda[d]))
      smooth <- (odd + even) / sqrt(2)
    }
    total
  }, numeric(1)))
  sum((est - y)^2) / sigma^2 - n + 2 * div
}
