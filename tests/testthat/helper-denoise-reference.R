# Plain-R reference versions of the adaptive denoiser: each step a small
# function, written for reading rather than speed (vectorised over the
# signal, loops over filter taps and levels only). Nothing here calls dorvix;
# the filter taps are written out.

# ---- filters ---------------------------------------------------------------

# Orthonormal scaling (low-pass) filters; the wavelet filter is the quadrature
# mirror hi[l] = (-1)^l lo[L - 1 - l] (0-based l).
ref_lowpass <- list(
  haar = c(1, 1) / sqrt(2),
  d4 = c(0.4829629131445341, 0.83651630373780772, 0.22414386804201339, -0.12940952255126029),
  la8 = c(-0.075765714789356675, -0.029635527645960391, 0.49761866763256291,
          0.80373875180538601, 0.29785779560560505, -0.099219543576956365,
          -0.012603967262263829, 0.032223100604078153)
)

ref_filter <- function(name) {
  lo <- ref_lowpass[[name]]
  if (is.null(lo)) stop("unknown filter ", name)
  L <- length(lo)
  hi <- (-1)^(0:(L - 1)) * rev(lo)
  list(name = name, lo = lo, hi = hi)
}

# ---- stationary transform --------------------------------------------------

# x[(t - k) mod n] for t = 0..n-1.
ref_lag <- function(x, k) {
  n <- length(x)
  x[(seq_len(n) - 1 - k) %% n + 1]
}

# Stationary (undecimated) transform of a periodic signal, J levels. Level j
# coefficient t is sum_l hi[l] v_{j-1}[t - 2^(j-1) l], filters divided by
# sqrt(2) per level (the maximal-overlap pyramid), then multiplied by 2^(j/2)
# so that white noise of sd sigma has sd sigma at every level. Returns the
# n x J matrix of these orthonormal-scaled details (column j = level j,
# finest first) and the coarse vector v_J (maximal-overlap scale).
ref_swt_periodic <- function(x, filter, J) {
  n <- length(x)
  f <- ref_filter(filter)
  lo <- f$lo / sqrt(2)
  hi <- f$hi / sqrt(2)
  d <- matrix(0, n, J)
  v <- x
  for (j in seq_len(J)) {
    step <- 2^(j - 1)
    w <- numeric(n)
    s <- numeric(n)
    for (l in seq_along(lo)) {
      shifted <- ref_lag(v, step * (l - 1))
      w <- w + hi[l] * shifted
      s <- s + lo[l] * shifted
    }
    d[, j] <- w * 2^(j / 2)
    v <- s
  }
  list(d = d, coarse = v, filter = filter, J = J)
}

# Inverse of ref_swt_periodic(): the average over all cyclic shifts of the
# decimated inverse, level by level from the coarsest.
ref_iswt_periodic <- function(d, coarse, filter) {
  J <- ncol(d)
  f <- ref_filter(filter)
  lo <- f$lo / sqrt(2)
  hi <- f$hi / sqrt(2)
  v <- coarse
  for (j in rev(seq_len(J))) {
    step <- 2^(j - 1)
    w <- d[, j] / 2^(j / 2)
    out <- numeric(length(v))
    for (l in seq_along(lo)) {
      out <- out + hi[l] * ref_lag(w, -step * (l - 1)) + lo[l] * ref_lag(v, -step * (l - 1))
    }
    v <- out
  }
  v
}

# ---- noise level -------------------------------------------------------------

# Median absolute finest-level Haar coefficient over all n cyclic positions,
# over 0.6745 (the median of |N(0, 1)|).
ref_sigma_mad <- function(y) {
  d1 <- (y - ref_lag(y, -1)) / sqrt(2)
  stats::median(abs(d1)) / 0.6745
}

# ---- empirical Bayes with a Laplace prior (Johnstone and Silverman) ---------
#
# Prior on a coefficient mu (units of the noise): (1 - w) point mass at 0 +
# w Laplace, density (a/2) exp(-a |mu|). For x >= 0 write
#   A(x) = Phi(x - a) + exp(2 a x) Phi~(x + a),
# then the marginal of the Laplace part over the null density is
#   G(x) = g(x) / phi(x) = (a/2) A(x) / phi(x - a),
# the posterior weight of mu != 0 is wt = w G / (w G + 1 - w), and given
# mu != 0 the posterior is a mixture of N(x - a, 1) on mu > 0 (mass
# proportional to Phi(x - a)) and N(x + a, 1) on mu < 0. So the posterior
# median is max(0, x - a - qnorm(z0)) with z0 = A / (2 wt), odd in x.

ref_eb_parts <- function(x, a) {
  ax <- abs(x)
  tail <- exp(2 * a * ax + stats::pnorm(ax + a, lower.tail = FALSE, log.p = TRUE))
  A <- stats::pnorm(ax - a) + tail
  list(ax = ax, A = A, dA = 2 * a * tail,
       logG = log(a / 2) + log(A) - stats::dnorm(ax - a, log = TRUE))
}

# Posterior weight of mu != 0, from log G (no overflow for large |x|).
ref_eb_wtilde <- function(logG, w) {
  1 / (1 + (1 - w) / w * exp(-logG))
}

# The posterior median and its derivative in x.
ref_eb_median <- function(x, w, a) {
  p <- ref_eb_parts(x, a)
  wt <- ref_eb_wtilde(p$logG, w)
  z0 <- p$A / (2 * wt)
  m <- ifelse(z0 < 1, p$ax - a - stats::qnorm(pmin(z0, 1)), -Inf)
  keep <- m > 0
  dz0 <- (wt * p$dA - (1 - wt) * p$A * (p$ax - a)) / (2 * wt)
  slope <- ifelse(keep, 1 - dz0 / stats::dnorm(stats::qnorm(pmin(z0, 1))), 0)
  list(value = sign(x) * ifelse(keep, m, 0), slope = slope)
}

# The x at which the posterior median leaves 0 for weight w ...
ref_eb_threshold <- function(w, a) {
  stats::uniroot(function(t) {
    p <- ref_eb_parts(t, a)
    ref_eb_wtilde(p$logG, w) * stats::pnorm(t - a) / p$A - 0.5
  }, c(0, 60), tol = 1e-12)$root
}

# ... and the weight whose threshold is t (solving wt(t) Phi(t - a) / A(t) = 1/2).
ref_eb_weight_at <- function(t, a) {
  p <- ref_eb_parts(t, a)
  q <- p$A / (2 * stats::pnorm(t - a))
  G <- exp(p$logG)
  q / (G * (1 - q) + q)
}

# Marginal maximum likelihood weight: the root of the score
# sum (G - 1) / (1 + w (G - 1)), which falls in w, kept within [wlo, 1] where
# wlo is the weight whose threshold is the universal sqrt(2 log n).
ref_eb_mml_weight <- function(x, a, n) {
  p <- ref_eb_parts(x, a)
  beta <- pmin(exp(p$logG), 1e200) - 1
  score <- function(w) sum(beta / (1 + w * beta))
  wlo <- ref_eb_weight_at(sqrt(2 * log(n)), a)
  if (score(1) >= 0) return(1)
  if (score(wlo) <= 0) return(wlo)
  # bisection on log w: 60 halvings of the bracket
  lo <- log(wlo)
  hi <- 0
  for (i in 1:60) {
    mid <- (lo + hi) / 2
    if (score(exp(mid)) > 0) lo <- mid else hi <- mid
  }
  exp((lo + hi) / 2)
}

ref_eb_loglik <- function(x, w, a) {
  p <- ref_eb_parts(x, a)
  # log(1 - w + w G) without overflow
  lg <- p$logG
  sum(ifelse(lg > 0, lg + log(w + (1 - w) * exp(-lg)), log(1 - w + w * exp(lg))))
}

# ---- shrinkage of one level ------------------------------------------------

# Rule applied to coefficients x in units of the noise at threshold lambda:
# value and derivative in x.
ref_shrink <- function(x, lambda, rule) {
  keep <- abs(x) > lambda
  switch(rule,
    hard = list(value = x * keep, slope = as.numeric(keep)),
    soft = list(value = sign(x) * pmax(abs(x) - lambda, 0), slope = as.numeric(keep)),
    garrote = list(value = ifelse(keep, x - lambda^2 / ifelse(keep, x, 1), 0),
                   slope = ifelse(keep, 1 + lambda^2 / ifelse(keep, x, 1)^2, 0)))
}

# Stein's unbiased risk of a rule on one level, per threshold on a grid,
# treating the level's coefficients as independent N(mu, 1).
ref_level_sure <- function(x, grid, rule) {
  vapply(grid, function(l) {
    s <- ref_shrink(x, l, rule)
    sum((s$value - x)^2) - length(x) + 2 * sum(s$slope)
  }, numeric(1))
}

# Neighbour-block shrinkage of one level: x_t (1 - lambda^2 / S_t)+ with S_t
# the sum of squares of x at t + k 2^j, |k| <= m (the coefficients of the
# same decimated lattice, whose noise is independent). Slope is the partial
# derivative in x_t alone.
ref_block_sums <- function(x, j, m) {
  N <- length(x)
  m <- min(m, floor((N / 2^j - 1) / 2))
  S <- x^2
  for (k in seq_len(max(m, 0))) S <- S + ref_lag(x^2, k * 2^j) + ref_lag(x^2, -k * 2^j)
  S
}
ref_block_shrink <- function(x, S, lambda) {
  keep <- S > lambda^2
  Sk <- ifelse(keep, S, 1)
  list(value = ifelse(keep, x * (1 - lambda^2 / Sk), 0),
       slope = ifelse(keep, 1 - lambda^2 / Sk + 2 * lambda^2 * x^2 / Sk^2, 0))
}

# Shrink one level (coefficients x in units of the noise) by a threshold
# method; n is the signal length (for the universal threshold).
ref_level_shrink <- function(x, n, method, rule, a = 0.5, j = 1) {
  univ <- sqrt(2 * log(n))
  switch(method,
    universal = c(ref_shrink(x, univ, rule), list(param = univ)),
    sure = {
      grid <- seq(0, univ, length.out = 51)
      l <- grid[which.min(ref_level_sure(x, grid, rule))]
      c(ref_shrink(x, l, rule), list(param = l))
    },
    eb = {
      w <- ref_eb_mml_weight(x, a, n)
      c(if (rule == "ebmean") ref_eb_mean(x, w, a) else ref_eb_median(x, w, a), list(param = w))
    },
    block = {
      best <- list(risk = Inf)
      for (m in 0:2) {
        S <- ref_block_sums(x, j, m)
        for (tau in seq(0, univ, length.out = 51)) {
          l <- tau * sqrt(2 * m + 1)
          b <- ref_block_shrink(x, S, l)
          risk <- sum((b$value - x)^2) - length(x) + 2 * sum(b$slope)
          if (risk < best$risk) best <- c(b, list(risk = risk, param = 10 * m + tau))
        }
      }
      best[c("value", "slope", "param")]
    },
    eba = {
      fit <- ref_eb_mml_both(x, n)
      c(if (rule == "ebmean") ref_eb_mean(x, fit$w, fit$a) else ref_eb_median(x, fit$w, fit$a),
        list(param = fit$a))
    },
    stop("unknown threshold method ", method))
}

# ---- one candidate: transform, shrink, inverse, risk --------------------------

# Denoise y (noise sd sigma, a number or a vector along the signal) with one
# candidate; returns the estimate, Stein's divergence and the risk estimate
# SURE = ||fhat - y||^2 - sum sigma^2 + 2 sum sigma^2 dfhat_i/dy_i.
ref_candidate <- function(y, sigma, filter = "haar", method = "eb", rule = "eb",
                          J = floor(log2(length(y))), boundary = "periodic", a = 0.5) {
  n <- length(y)
  x <- if (boundary == "reflection") c(y, rev(y)) else y
  N <- length(x)
  sig <- if (length(sigma) == 1) rep(sigma, N) else if (boundary == "reflection") c(sigma, rev(sigma)) else sigma
  tr <- ref_swt_periodic(x, filter, J)
  L <- length(ref_lowpass[[filter]])
  d <- tr$d
  div <- N / 2^J
  params <- numeric(J)
  for (j in seq_len(J)) {
    # coefficient t of level j covers samples t - Lj + 1 .. t: its noise sd
    # is taken at the middle of that span
    Lj <- (2^j - 1) * (L - 1) + 1
    sj <- if (length(sigma) == 1) sig else ref_lag(sig, -floor((Lj - 1) / 2))
    z <- d[, j] / sj
    s <- ref_level_shrink(z, n, method, rule, a, j)
    params[j] <- s$param
    d[, j] <- s$value * sj
    div <- div + 2^-j * sum(s$slope)
  }
  est <- ref_iswt_periodic(d, tr$coarse, filter)[seq_len(n)]
  # with reflection the mirrored half repeats the same risk
  if (boundary == "reflection") div <- div / 2
  s2 <- if (length(sigma) == 1) rep(sigma^2, n) else sigma^2
  sure <- sum((est - y)^2) - sum(s2) + 2 * mean(s2) * div
  list(estimate = est, divergence = div, sure = sure, params = params)
}

# Posterior mean under the same prior: wt * (x - a (Phi(x - a) - T) / A) with
# T = exp(2 a x) Phi~(x + a), odd in x; its slope by a central difference.
ref_eb_mean <- function(x, w, a) {
  value <- function(x) {
    p <- ref_eb_parts(x, a)
    wt <- ref_eb_wtilde(p$logG, w)
    tail <- p$dA / (2 * a)
    sign(x) * wt * (p$ax - a * (stats::pnorm(p$ax - a) - tail) / p$A)
  }
  h <- 1e-5
  list(value = value(x), slope = (value(x + h) - value(x - h)) / (2 * h))
}

# Weight and scale of the Laplace prior by marginal maximum likelihood: for
# each a on the grid the weight's score root, then the a of the largest
# marginal likelihood.
ref_eb_mml_both <- function(x, n, agrid = c(0.1, 0.15, 0.2, 0.3, 0.4, 0.5, 0.7, 1, 1.5, 2, 3)) {
  fits <- vapply(agrid, function(a) {
    w <- ref_eb_mml_weight(x, a, n)
    c(w, ref_eb_loglik(x, w, a))
  }, numeric(2))
  k <- which.max(fits[2, ])
  list(w = fits[1, k], a = agrid[k])
}
