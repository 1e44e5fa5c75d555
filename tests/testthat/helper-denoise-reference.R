# Plain-R reference versions of the adaptive denoiser: each step a small
# function, written for reading rather than speed (vectorised over the
# signal, loops over filter taps, levels and shifts only). Nothing here calls
# dorvix; the filter taps are written out.
#
# The procedure, ref_denoise(y) (constants in the functions named):
#   sigma          ref_sigma(): min of the Haar and la8 finest-level MADs / 0.6745
#                  and the spectral estimate ref_sigma_spectral()
#   noise "auto"   ref_difference_curve(): the multiscale variance model
#                  ref_variance_curve() on squared second differences of
#                  disjoint triples (ref_triples(): a lone triple a step
#                  explains is not noise), capped where the local spectrum is
#                  peaked; where it is not flat, a pilot (the procedure given
#                  that curve, unchecked) and ref_residual_curve() on its
#                  residuals over 1 - leverage (ref_leverage()), kept unless
#                  its mean predicts held-out values clearly worse than one
#                  level's (ref_curve_costs()); every
#                  coefficient's exact noise sd under the curve,
#                  ref_coefficient_sd()
#   candidates     haar, la8, la16 x periodic, antireflection (filter-major,
#                  the first of equal risks wins), ranked by
#                  ref_candidate_risk(): decimated SureShrink (soft) risk over
#                  a few shifts
#   per level      ref_eb_stage(): Laplace prior, a on ref_eb_scales, w by
#                  marginal likelihood within [w(sqrt(2 log n)), 1] on the
#                  level's coefficients at every 2^j-th position;
#                  ref_eb_median(): posterior median and its slope
#   second stage   Haar: the empirical Bayes or the hard universal estimate,
#                  the smaller Stein risk; other filters: the empirical
#                  Wiener stage on the posterior-median pilot, c in {1, 2}
#                  per level
#   choice         the estimate, ref_spline() (a smoothing spline, lambda of
#                  least score), ref_haar_hard() and ref_trend() (least
#                  squares polynomials of degree 0-3), scored by ref_score():
#                  generalized cross-validation with each one's divergence
#                  (the wavelet estimate's with half a degree of freedom per
#                  level for its priors); their mean weighted by
#                  exp(-(score - least) / (2 v)), v the noise variance the
#                  least score reads
#   bands          ref_band(): each coefficient's posterior mean squared error
#                  about the estimate's coefficient under the band's prior
#                  (ref_fit_band_prior(), each level's weight following its
#                  parents'), carried to the values by the inverse's steps
#                  with squared taps; ref_spline_at()'s and ref_trend()'s
#                  variances; ref_smoother_bias(); a mix's, the candidates'
#                  by their shares; the neighbours' angles (ref_band_angles())
#   counts         ref_denoise_counts(): Anscombe root, the procedure with
#                  one noise level, no lower than the root's sd at the mean,
#                  ref_anscombe_inverse(); below a mean of 2 averaged with
#                  ref_poisson_multiscale(); scaled to the total
#   gaps           ref_denoise_gaps(): missing values (NA) of a signal of
#                  fewer than 128 values (one noise level) or given sigma:
#                  the signal with its gaps filled (ref_fill_gaps()), the
#                  noise from the finest coefficients that read no gap
#                  (ref_sigma_gaps()) and the spectral windows with gaps
#                  cleaned of their peaks (ref_window_power_gaps()); the
#                  ranking on the filled signal; three rounds of the wavelet
#                  estimate, each on the gaps filled by the last; the choice
#                  on the observed values (the spline and the polynomials
#                  weighing a missing value nothing, the wavelet's and Haar's
#                  divergences times the square root of the observed share)

# ---- filters ---------------------------------------------------------------

# Orthonormal scaling (low-pass) filters; the wavelet filter is the quadrature
# mirror hi[l] = (-1)^l lo[L - 1 - l] (0-based l).
ref_lowpass <- list(
  haar = c(1, 1) / sqrt(2),
  d4 = c(0.4829629131445341, 0.83651630373780772, 0.22414386804201339, -0.12940952255126029),
  la8 = c(-0.075765714789356675, -0.029635527645960391, 0.49761866763256291,
          0.80373875180538601, 0.29785779560560505, -0.099219543576956365,
          -0.012603967262263829, 0.032223100604078153),
  la16 = c(-0.0033824159513593998, -0.00054213233163549995, 0.031695087810345197,
           0.0076074873252848004, -0.1432942383510542, -0.061273359067908803,
           0.48135965125920122, 0.7771857516997478, 0.3644418948359564,
           -0.051945838107875099, -0.0272190299168137, 0.049137179673476798,
           0.0038087520140601002, -0.0149522583367926, -0.00030292051455159998,
           0.0018899503329006999)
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

# Median absolute finest-level coefficient (Haar: (y_t - y_t+1) / sqrt(2))
# over all n cyclic positions, over 0.6745 (the median of |N(0, 1)|).
ref_sigma_mad <- function(y, filter = "haar") {
  d1 <- if (filter == "haar") (y - ref_lag(y, -1)) / sqrt(2) else ref_swt_periodic(y, filter, 1)$d[, 1]
  stats::median(abs(d1)) / 0.6745
}

# Signal leaks into the finest level of one filter more than the other: Haar
# at slopes and oscillations, la8 (8 taps) around jumps. The smaller of the
# two estimates is the less contaminated.
# Or, where it is lower by more than three sds of the difference under white
# noise, the spectral estimate.
ref_sigma <- function(y) {
  mad <- min(ref_sigma_mad(y, "haar"), ref_sigma_mad(y, "la8"))
  spectral <- ref_sigma_spectral(y)
  if (spectral < mad * exp(-3 * sqrt(2) * 1.166 / sqrt(max(1, length(y) / 2)))) spectral else mad
}

# Power spectra of windows of 64 values starting at 0, 32, ... (the least
# squares line taken out, a Blackman-Harris taper of unit energy): each
# window's median and mean power over the frequencies 4/64 .. 31/64.  White
# noise of variance v gives power v on average; a narrowband signal
# occupies a few frequencies of each window.
ref_window_power <- function(y) {
  n <- length(y)
  if (n < 64) return(matrix(numeric(0), 0, 2))
  x <- 2 * pi * (0:63 + 0.5) / 64
  taper <- 0.35875 - 0.48829 * cos(x) + 0.14128 * cos(2 * x) - 0.01168 * cos(3 * x)
  taper <- taper / sqrt(sum(taper^2))
  tt <- 0:63 - 31.5
  t(vapply(seq(0, n - 64, by = 32), function(s) {
    v <- y[s + 1:64]
    v <- v - mean(v)
    v <- v - tt * sum(tt * v) / sum(tt^2)
    P <- Mod(stats::fft(v * taper))[5:32]^2
    c(median = stats::median(P), mean = mean(P))
  }, c(0, 0)))
}

# The constants of white unit noise (core_noise.h, measured by simulation).
ref_white <- list(window_median = 0.695623, peaked = 1.25029)

# The median over windows of their median power, calibrated; infinite below
# 64 values.
ref_sigma_spectral <- function(y) {
  P <- ref_window_power(y)
  if (!nrow(P)) return(Inf)
  sqrt(stats::median(P[, 1]) / ref_white$window_median)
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

# The posterior median and its derivative in x. Where the median is positive,
# d/dx = 1 - z0' / phi(qnorm(z0)) with z0' = (wt A' - (1 - wt) A (x - a)) /
# (2 wt) and A' = 2 a exp(2 a x) Phi~(x + a) (the phi terms of A' cancel, and
# d log G / dx = A'/A + x - a). Just past the threshold the slope is steep
# (hundreds for small a): the rule is continuous but nearly a jump there.
ref_eb_median <- function(x, w, a) {
  p <- ref_eb_parts(x, a)
  wt <- ref_eb_wtilde(p$logG, w)
  z0 <- p$A / (2 * wt)
  m <- ifelse(z0 < 1, p$ax - a - stats::qnorm(pmin(z0, 1)), -Inf)
  # Without a point mass (w = 1) the median is zero at x = 0 alone, where it
  # is smooth: it keeps its slope there.
  if (w == 1) m <- pmax(m, 0)
  keep <- if (w == 1) z0 < 1 else m > 0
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
# wlo is the weight whose threshold is the universal sqrt(2 log n). parts:
# ref_eb_parts(x, a), if already at hand.
ref_eb_mml_weight <- function(x, a, n, parts = ref_eb_parts(x, a)) {
  beta <- pmin(exp(parts$logG), 1e200) - 1
  score <- function(w) sum(beta / (1 + w * beta))
  wlo <- ref_eb_weight_at(sqrt(2 * log(n)), a)
  if (score(1) >= 0) return(1)
  if (score(wlo) <= 0) return(wlo)
  # bisection on log w: 60 halvings of the bracket, to rounding
  lo <- log(wlo)
  hi <- 0
  for (i in 1:60) {
    mid <- (lo + hi) / 2
    if (score(exp(mid)) > 0) lo <- mid else hi <- mid
  }
  exp((lo + hi) / 2)
}

# Log marginal likelihood (less the part that does not depend on w and a):
# sum log(1 - w + w G), written to avoid overflow for large G.
ref_eb_loglik <- function(x, w, a, parts = ref_eb_parts(x, a)) {
  lg <- parts$logG
  big <- lg > 0
  sum(lg[big] + log(w + (1 - w) * exp(-lg[big]))) + sum(log(1 - w + w * exp(lg[!big])))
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

# Denoise y (noise sd sigma: one number, or one per sample) with one
# candidate; returns the estimate, Stein's divergence and the risk estimate
# SURE = ||fhat - y||^2 - sum sigma_i^2 + 2 sum sigma_i^2 dfhat_i/dy_i. With
# a varying sigma each coefficient is scaled by sigma at the middle of its
# span and sum sigma_i^2 dfhat_i/dy_i is taken as
# sum_j 2^-j sum_t sigma_jt^2 delta'(z_jt) (+ the coarse part's share).
ref_candidate <- function(y, sigma, filter = "haar", method = "eb", rule = "eb",
                          J = floor(log2(length(y))), boundary = "periodic", a = 0.5) {
  n <- length(y)
  ext <- function(v) if (boundary == "reflection") c(v, rev(v)) else v
  x <- ext(y)
  N <- length(x)
  sig <- ext(rep_len(sigma, n))
  tr <- ref_swt_periodic(x, filter, J)
  L <- length(ref_lowpass[[filter]])
  d <- tr$d
  wdiv <- sum(sig^2) / 2^J
  params <- numeric(J)
  for (j in seq_len(J)) {
    # coefficient t of level j covers samples t - Lj + 1 .. t: its noise sd
    # is taken at the middle of that span
    Lj <- (2^j - 1) * (L - 1) + 1
    sj <- ref_lag(sig, floor((Lj - 1) / 2))
    s <- ref_level_shrink(d[, j] / sj, n, method, rule, a, j)
    params[j] <- s$param
    d[, j] <- s$value * sj
    wdiv <- wdiv + 2^-j * sum(s$slope * sj^2)
  }
  est <- ref_iswt_periodic(d, tr$coarse, filter)[seq_len(n)]
  # with reflection the mirrored half repeats the same risk
  if (boundary == "reflection") wdiv <- wdiv / 2
  sure <- sum((est - y)^2) - sum(sig[seq_len(n)]^2) + 2 * wdiv
  list(estimate = est, wdiv = wdiv, sure = sure, params = params)
}

# ---- explored, not part of the procedure ------------------------------------
# (kept for bench/quality/explore*.R: the threshold methods "sure" and
# "block" above, the posterior mean and the "eb" method with a fixed a)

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

# ---- the prior's weight and scale (used by method "eba", the procedure's) ----

# Weight and scale of the Laplace prior by marginal maximum likelihood: for
# each a on the grid the weight's score root, then the a of the largest
# marginal likelihood (the first on a tie).
ref_eb_mml_both <- function(x, n, agrid = ref_eb_scales) {
  fits <- vapply(agrid, function(a) {
    parts <- ref_eb_parts(x, a)
    w <- ref_eb_mml_weight(x, a, n, parts)
    c(w, ref_eb_loglik(x, w, a, parts))
  }, numeric(2))
  k <- which.max(fits[2, ])
  list(w = fits[1, k], a = agrid[k])
}

# ---- bands ---------------------------------------------------------------

# The posterior mean and variance of mu given x (noise units) under the
# Laplace mixture (w, a), w one value or one per x: with weight wt the
# Laplace part's posterior, a normal N(|x| - a, 1) truncated to mu > 0 and
# N(|x| + a, 1) truncated to mu < 0 in the ratio
# Phi(|x| - a) : exp(2 a |x|) Phi~(|x| + a).
ref_eb_moments <- function(x, w, a) {
  p <- ref_eb_parts(x, a)
  wt <- ref_eb_wtilde(p$logG, w)
  up <- p$ax - a
  down <- p$ax + a
  negative <- pmin(1, p$dA / (2 * a) / p$A)
  positive <- 1 - negative
  h_up <- exp(stats::dnorm(up, log = TRUE) - stats::pnorm(up, log.p = TRUE))
  h_down <- exp(stats::dnorm(down, log = TRUE) - stats::pnorm(down, lower.tail = FALSE, log.p = TRUE))
  e1 <- positive * (up + h_up) + negative * (down - h_down)
  e2 <- positive * (up^2 + 1 + up * h_up) + negative * (down^2 + 1 - down * h_down)
  list(mean = sign(x) * wt * e1, variance = pmax(0, wt * e2 - (wt * e1)^2), weight = wt)
}

# A level's share of the shifts' average, 2^-j sum_d rho_j(d)^2, and its
# roughness, the variance of neighbouring values' difference over the
# variance, for white noise through the level alone: from the transfer
# function of its unit-norm weights (levels 1..J, then the coarse level).
ref_level_factors <- function(filter, m, J) {
  unit <- ref_swt_periodic(c(1, rep(0, m - 1)), filter, J)
  weights <- cbind(unit$d, unit$coarse * 2^(J / 2))
  omega <- 2 * pi * (seq_len(m) - 1) / m
  sapply(seq_len(J + 1), function(j) {
    P2 <- Mod(stats::fft(weights[, j]))^4
    c(share = 2^-min(j, J) * sum(P2) / m, roughness = sum(P2 * (2 - 2 * cos(omega))) / sum(P2))
  })
}

# A level's band prior: the weight w0 + (w1 - w0) p of a coefficient whose
# parent's posterior weight is p (one weight without parents), the scale a
# on the grid up to sqrt 2, by marginal likelihood: for each a, w0 and w1
# in turn at the root of their scores (the other held) until neither moves.
ref_band_scales <- c(0.1, 0.2, 0.4, 0.7)
ref_fit_band_prior <- function(x, p = NULL) {
  two <- !is.null(p) && diff(range(p)) > 1e-6
  fits <- lapply(ref_band_scales, function(a) {
    lg <- ref_eb_parts(x, a)$logG
    beta <- pmin(exp(lg), 1e200) - 1
    big <- lg >= log(1e200)
    weight <- function(w0, w1) if (two) w0 + (w1 - w0) * p else rep(w0, length(x))
    loglik <- function(w0, w1) {
      W <- weight(w0, w1)
      sum(ifelse(big, lg + log(W), log1p(W * beta)))
    }
    score <- function(w0, w1, part) {
      W <- weight(w0, w1)
      sum(ifelse(big, 1 / W, beta / (1 + W * beta)) * part)
    }
    root <- function(f) {
      if (f(1) >= 0) return(1)
      if (f(1e-12) <= 0) return(1e-12)
      exp(stats::uniroot(function(u) f(exp(u)), c(log(1e-12), 0), tol = 1e-15)$root)
    }
    if (!two) {
      w <- root(function(w) score(w, w, 1))
      return(list(w0 = w, w1 = w, a = a, loglik = loglik(w, w)))
    }
    w0 <- 0.01
    w1 <- 0.5
    for (round in 1:500) {
      n0 <- root(function(w) score(w, w1, 1 - p))
      n1 <- root(function(w) score(n0, w, p))
      done <- abs(n0 - w0) <= 1e-12 * w0 && abs(n1 - w1) <= 1e-12 * w1
      w0 <- n0
      w1 <- n1
      if (done) break
    }
    list(w0 = w0, w1 = w1, a = a, loglik = loglik(w0, w1))
  })
  fits[[which.max(vapply(fits, `[[`, 0, "loglik"))]]
}

# The band of a translation-invariant estimate in one transform: each
# coefficient's posterior mean squared error about the estimate's own
# coefficient (`centre`: "median", the posterior median under the level's
# prior fitted as in ref_eb_stage(); "hard", Haar's hard universal rule;
# "mean", the posterior mean) under the band's prior (ref_fit_band_prior(),
# level by level from the coarsest, each coefficient's parent at the same
# place one level up), times its noise variance and its level's share; the
# coarse level at its noise variance; carried to the values by the
# inverse's steps with the taps squared.  The neighbours' angles from the
# variances and their covariance (each level's difference
# variance its roughness times its variance).  Returns the variance of the n
# values and their neighbours' angles (ref_band_angles()).
ref_band <- function(y, sigma, filter, boundary, J, centre = c("median", "hard", "mean")) {
  centre <- match.arg(centre)
  n <- length(y)
  line <- if (boundary == "antireflection") ref_end_line(y) else rep(0, n)
  x <- ref_extend(y, boundary, line)
  m <- length(x)
  sd <- ref_extend_sd(sigma, boundary)
  tr <- ref_swt_periodic(x, filter, J)
  s <- if (length(sd) == 1) matrix(sd, m, J) else ref_coefficient_sd(sd, filter, J)
  f <- ref_filter(filter)
  L <- length(f$lo)
  factors <- ref_level_factors(filter, m, J)
  lo2 <- f$lo^2 / 2
  hi2 <- f$hi^2 / 2
  # The coarse level's noise variance, under a curve carried by the squared
  # low-pass filter.
  coarse <- rep_len(sd^2, m)
  if (length(sd) > 1) for (j in seq_len(J)) {
    step <- 2^(j - 1)
    coarse <- Reduce(`+`, lapply(seq_len(L), function(l) 2 * lo2[l] * ref_lag(coarse, step * (l - 1))))
  }
  # Variances on the maximal-overlap scale of ref_iswt_periodic(): the
  # smooth level j's variance is 2^-j of the unit one.
  v <- coarse * factors["share", J + 1] * 2^J * 2^-J
  dv <- v * factors["roughness", J + 1]
  parent <- NULL
  lambda <- sqrt(2 * log(n))
  for (j in rev(seq_len(J))) {
    u <- tr$d[, j] / s[, j]
    spacing <- 2^j
    stride <- spacing * ceiling(ceiling(m / spacing) / 16384)
    at <- seq(0, m - 1, by = stride) + 1
    p <- if (!is.null(parent)) ref_lag(parent, -(ref_middle_offset(j + 1, L) - ref_middle_offset(j, L)))
    prior <- ref_fit_band_prior(u[at], p[at])
    W <- if (is.null(p)) prior$w0 else prior$w0 + (prior$w1 - prior$w0) * p
    mo <- ref_eb_moments(u, W, prior$a)
    est <- switch(centre,
      median = {
        eb <- ref_eb_mml_both(u[at], n)
        ifelse(abs(u) <= ref_eb_threshold(eb$w, eb$a) * (1 - 1e-9), 0, ref_eb_median(u, eb$w, eb$a)$value)
      },
      hard = u * (abs(u) > lambda),
      mean = mo$mean)
    e <- (mo$variance + (mo$mean - est)^2) * s[, j]^2 * factors["share", j] * 2^j
    parent <- mo$weight
    step <- 2^(j - 1)
    e <- e / 2^j
    v <- Reduce(`+`, lapply(seq_len(L), function(l)
      lo2[l] * ref_lag(v, -step * (l - 1)) + hi2[l] * ref_lag(e, -step * (l - 1))))
    dv <- Reduce(`+`, lapply(seq_len(L), function(l)
      lo2[l] * ref_lag(dv, -step * (l - 1)) + factors["roughness", j] * hi2[l] * ref_lag(e, -step * (l - 1))))
  }
  d <- (dv[seq_len(n - 1)] + dv[seq_len(n - 1) + 1]) / 2
  covariance <- (v[seq_len(n - 1)] + v[seq_len(n - 1) + 1] - d) / 2
  list(variance = v[seq_len(n)], angles = ref_band_angles(v[seq_len(n)], covariance))
}

# The angles between neighbouring values' errors, theta_i = arccos(rho_i)
# (none where a variance is 0 or rho is 1), kept by their tangents
# t = tan(theta / 2) = sqrt((1 - rho) / (1 + rho)) as the band over the whole
# curve reads them: 64 bins of width 1/64 for t < 1, 16 equally wide in
# 1 - 1/t above (t at most 1e6); each bin's count, then its sum of tangents.
ref_band_angles <- function(variance, covariance) {
  k <- seq_len(length(variance) - 1)
  scale <- sqrt(variance[k] * variance[k + 1])
  rho <- pmin(1, pmax(-1, covariance / scale))
  rho <- rho[scale > 0 & rho < 1]
  t <- pmin(1e6, sqrt((1 - rho) / (1 + rho)))
  bin <- ifelse(t < 1, pmin(63, floor(64 * t)), 64 + pmin(15, floor(16 * (1 - 1 / t)))) + 1
  c(tabulate(bin, 80), vapply(1:80, function(b) sum(t[bin == b]), 0))
}

# ---- counts -------------------------------------------------------------------

# Anscombe's root transform: Poisson counts to unit variance.
ref_anscombe <- function(x) 2 * sqrt(x + 3 / 8)

# Closed-form approximation of the exact unbiased inverse of the Anscombe
# transform (Makitalo and Foi 2011, IEEE Trans. Image Process. 20, 99-109);
# below D = 2 sqrt(3/8) (the transform of 0) the intensity is 0.
ref_anscombe_inverse <- function(D) {
  Dc <- pmax(D, 2 * sqrt(3 / 8))
  out <- Dc^2 / 4 + sqrt(3 / 2) / (4 * Dc) - 11 / (8 * Dc^2) + 5 * sqrt(3 / 2) / (8 * Dc^3) - 1 / 8
  pmax(out, 0)
}

# The sd of Anscombe's root of a Poisson(lambda) count, by summing over the
# counts (to lambda + 12 sqrt(lambda) + 30): below 1 at low intensity (0.68
# at lambda = 0.5, 0.85 at 1, 0.96 at 2), within 0.001 of 1 from 4 on.
ref_anscombe_sd <- function(lambda) {
  vapply(lambda, function(l) {
    if (l <= 0) return(0)
    k <- 0:ceiling(l + 12 * sqrt(l) + 30)
    p <- stats::dpois(k, l)
    r <- 2 * sqrt(k + 3 / 8)
    m <- sum(p * r)
    sqrt(sum(p * (r - m)^2))
  }, numeric(1))
}

# Sums of x over the 2^(d-1) samples starting at each cyclic position t.
ref_block_sum <- function(x, width) {
  n <- length(x)
  cs <- c(0, cumsum(c(x, x)))
  cs[seq_len(n) + width] - cs[seq_len(n)]
}

# The Haar multiscale model for counts, shift-averaged: at level d every
# cyclic position t pairs F (the 2^(d-1) counts from t) with G (the next
# 2^(d-1)); F given S = F + G is binomial(S, p). The standardised difference
# (F - G) / sqrt(S) is shrunk at lambda_d (hard: kept or set to 0), p is
# 1/2 + kept / (2 S), clamped to [1/(2S), 1 - 1/(2S)] (a zero count counts
# as half), 1/2 for S = 0. Every sample lies in the left half of 2^(d-1) of
# the level's pairs and the right half of 2^(d-1); the log intensity sums
# log p and log(1 - p) over them (weight 2^-d per level), and the log of
# the coarsest block sums (2^J counts from t, an empty one taken as half a
# count) averaged over the 2^J blocks covering the sample; the result is
# rescaled to the total count.  levels: J, by default floor(log2 N).
ref_poisson_multiscale <- function(x, lambda = NULL, rule = "hard", levels = NULL) {
  N <- length(x)
  J <- if (is.null(levels)) floor(log2(N)) else levels
  if (sum(x) == 0) return(numeric(N))
  if (is.null(lambda)) lambda <- sqrt(2 * log(pmax(N / 2^seq_len(J), 1)))
  logint <- rep(0, N)
  for (d in seq_len(J)) {
    h <- 2^(d - 1)
    F <- ref_block_sum(x, h)
    G <- ref_lag(F, -h)
    S <- F + G
    root <- sqrt(pmax(S, 1))
    kept <- ref_shrink((F - G) / root, lambda[d], rule)$value * root
    p <- (S + kept) / (2 * pmax(S, 1))
    half <- 0.5 / pmax(S, 1)
    p <- pmin(pmax(p, half), 1 - half)
    p[S == 0] <- 0.5
    # sample i is in the left half of the pairs starting at i - h + 1 .. i,
    # in the right half of those starting at i - 2h + 1 .. i - h
    lp <- ref_block_sum(ref_lag(log(p), h - 1), h)
    lq <- ref_block_sum(ref_lag(log1p(-p), 2 * h - 1), h)
    logint <- logint + 2^-d * (lp + lq)
  }
  w <- 2^J
  coarse <- log(pmax(ref_block_sum(x, w), if (J > 0) 0.5 else 0))
  logint <- logint + ref_block_sum(ref_lag(coarse, w - 1), w) / w
  rate <- exp(logint)
  rate * (sum(x) / sum(rate))
}

# ---- the adaptive procedure ------------------------------------------------------

# The scales of the Laplace prior tried on every level.
ref_eb_scales <- c(0.1, 0.2, 0.4, 0.7, 1.5, 3)

# A level-j coefficient of a filter of L taps reads (2^j - 1)(L - 1) + 1
# values ending at its own position; its noise sd is read this far back.
ref_middle_offset <- function(j, L) floor(((2^j - 1) * (L - 1)) / 2)

# The line antireflection takes out: through the values at the ends of least
# squares lines fitted to the first and the last max(4, n %/% 16) values
# (all of them if fewer), evaluated at t = 0..n-1.
ref_end_line <- function(y) {
  n <- length(y)
  if (n < 2) return(rep(y, n))
  k <- min(n, max(4, n %/% 16))
  start <- function(v) {
    s <- 0:(k - 1)
    slope <- sum((s - mean(s)) * (v - mean(v))) / sum((s - mean(s))^2)
    mean(v) - slope * mean(s)
  }
  first <- start(y[1:k])
  last <- start(y[n:(n - k + 1)])
  first + (last - first) * (0:(n - 1)) / (n - 1)
}

# The values the transform takes (n or 2n), the line already taken out for
# antireflection, and a noise sd per value carried over alike.
ref_extend <- function(y, boundary, line = 0) {
  switch(boundary, periodic = y, reflection = c(y, rev(y)),
         antireflection = c(y - line, -rev(y - line)))
}
ref_extend_sd <- function(sd, boundary) {
  if (length(sd) == 1 || boundary == "periodic") sd else c(sd, rev(sd))
}

# The noise sd of the transformed values at positions i (0-based, cyclic).
ref_sd_at <- function(sd, m, i) if (length(sd) == 1) rep(sd, length(i)) else sd[i %% m + 1]

# ---- noise along the signal ----

# Sums over cyclic windows of a sequence v of M values: out[t] = the sum of
# v[p] for p from t - lag - len + 1 to t - lag (indices modulo M), t from 0.
ref_window_sums <- function(v, len, lag = 0) {
  M <- length(v)
  cs <- c(0, cumsum(c(v, v)))
  last <- (seq_len(M) - 1 - lag) %% M + M
  cs[last + 2] - cs[last - len + 2]
}

# The multiscale model of a variance function: q (N values, each its
# variance times a chi-square of `dof` degrees of freedom over dof), mirrored
# to a cycle of M = 2N; at level j every block of 2^j values at every
# position is split into its halves where the share of the left half in the
# block's sum, Beta(k/2, k/2) under one variance (k = dof 2^(j-1)), lies
# beyond its alpha / (2M) quantile either way.  The log variance at t: the
# mean over the blocks of 2^J holding t of their log mean, plus per level
# the mean over the blocks holding t of log(2 share of t's half) where
# split; its variance trigamma(dof 2^J / 2) plus per level the share of
# those blocks split times trigamma(k/2) - trigamma(k); raised by kappa sds.
# Values above the curve's unraised value by more than their chi-square's
# outliers / (2N) upper quantile raise it to themselves.  NULL where a root
# block is all zero.
ref_variance_curve <- function(q, dof, alpha, alpha_flat, kappa, outliers = 0) {
  N <- length(q)
  M <- 2 * N
  J <- floor(log2(N))
  S <- c(q, rev(q))
  est <- numeric(M)
  v <- numeric(M)
  splits <- 0
  strong <- 0
  for (j in seq_len(J)) {
    h <- 2^(j - 1)
    a <- dof * h / 2
    u <- stats::qbeta(alpha / (2 * M), a, a)
    u_flat <- stats::qbeta(alpha_flat / (2 * M), a, a)
    A <- S
    B <- S[(seq_len(M) - 1 + h) %% M + 1]
    total <- A + B
    U <- ifelse(total > 0, A / total, 0.5)
    kept <- total > 0 & (U < u | U > 1 - u)
    strong <- strong + sum(total > 0 & (U < u_flat | U > 1 - u_flat))
    splits <- splits + sum(kept)
    U <- pmin(pmax(U, 1e-6), 1 - 1e-6)
    if (any(kept)) {
      lL <- ifelse(kept, log(2 * U), 0)
      lR <- ifelse(kept, log(2 * (1 - U)), 0)
      est <- est + 2^-j * (ref_window_sums(lL, h) + ref_window_sums(lR, h, h))
      v <- v + 2^-j * (trigamma(a) - trigamma(2 * a)) * ref_window_sums(as.numeric(kept), 2 * h)
    }
    S <- total
  }
  if (!all(S > 0)) return(NULL)
  est <- est + ref_window_sums(log(S / 2^J), 2^J) / 2^J
  est <- est[seq_len(N)]
  lv <- est + kappa * sqrt(v[seq_len(N)] + trigamma(dof * 2^J / 2))
  if (outliers > 0) {
    bound <- stats::qnorm(outliers / (2 * N))^2 / dof
    big <- q > bound * exp(est)
    lv[big] <- pmax(lv[big], log(q[big]))
  }
  list(log_variance = lv, flat = strong == 0, splits = splits)
}

# The constants of the noise model (core_noise.h).
ref_noise_model <- list(alpha = 5, alpha_flat = 0.5, kappa_differences = 1, kappa_residuals = 1.5,
                        flat = 1.1, screen = 9, step_fit = 6, chi2_median = stats::qchisq(0.5, 1),
                        chi2_low = stats::qchisq(0.05, 1), outliers = 1, least_share = 0.2, held_out_z = 1.5,
                        shortest = 128)

# The level around each value of q: the median of its block of 64 (the
# last takes the remainder) over the median of a chi-square of one degree
# of freedom.
ref_local_levels <- function(q) {
  K <- length(q)
  block <- pmin((seq_len(K) - 1) %/% 64, max(1, K %/% 64) - 1)
  as.vector(tapply(q, block, stats::median)[as.character(block)]) / ref_noise_model$chi2_median
}

# Values lifted to the 5 % quantile of a chi-square of one degree of
# freedom times the level around them.
ref_lift_small <- function(q, level) pmax(q, ref_noise_model$chi2_low * level)

# Second differences of the disjoint triples of y, squared over 6: a triple
# above `screen` times the level around it, whose values with 3 on each
# side a step explains (two means, their residual variance below
# `step_fit` times that level), takes that level; then lifted.
ref_triples <- function(y) {
  W <- ref_noise_model
  K <- length(y) %/% 3
  i <- 3 * (seq_len(K) - 1) + 1
  q <- (y[i] - 2 * y[i + 1] + y[i + 2])^2 / 6
  level <- ref_local_levels(q)
  for (k in which(q > W$screen * level)) {
    if (k < 2 || k + 2 > K) next
    v <- y[3 * (k - 1) - 3 + 1:9]
    rss <- vapply(3:4, function(b) {
      left <- seq_len(b + 1)
      sum((v[left] - mean(v[left]))^2) + sum((v[-left] - mean(v[-left]))^2)
    }, 0)
    if (min(rss) / 7 < W$step_fit * level[k]) q[k] <- level[k]
  }
  ref_lift_small(q, level)
}

# Flat: no split past alpha_flat, or a range of sd within `flat`.
ref_flat <- function(curve, sd) curve$flat || max(sd) < ref_noise_model$flat * min(sd)

# The noise curve from the triples of each phase (starting at values 1, 2,
# 3): the geometric mean of the three phases' sds (each triple's over its
# three values, the last over the remainder, the values before a phase's
# first triple that triple's), capped by the spectral estimate of the window
# around each value where that window is peaked; flat by the first phase's
# model.  NULL below 128 values or where unreadable.
ref_difference_curve <- function(y) {
  W <- ref_noise_model
  n <- length(y)
  if (n < W$shortest) return(NULL)
  levels <- floor(log2(n))
  log_sd <- numeric(n)
  for (p in 0:2) {
    curve <- ref_variance_curve(ref_triples(y[(p + 1):n]), 1, W$alpha / levels,
                                W$alpha_flat / levels, W$kappa_differences, W$outliers)
    if (is.null(curve)) return(NULL)
    if (p == 0) first <- curve
    lv <- curve$log_variance
    piece <- pmin(pmax((seq_len(n) - 1 - p) %/% 3, 0) + 1, length(lv))
    log_sd <- log_sd + lv[piece] / 6
  }
  sd <- exp(log_sd)
  P <- ref_window_power(y)
  if (nrow(P)) {
    w <- pmin(pmax(floor(((seq_len(n) - 1) - 31.5) / 32 + 0.5), 0), nrow(P) - 1) + 1
    peaked <- log(P[w, 2] / P[w, 1]) > ref_white$peaked
    sd[peaked] <- pmin(sd[peaked], exp(0.5 * log(P[w[peaked], 1] / ref_white$window_median)))
  }
  list(sd = sd, flat = ref_flat(first, sd), splits = first$splits)
}

# The noise curve from the residuals of a fit with pointwise leverage h:
# (y - fit)^2 / max(1 - h, least_share).
ref_residual_curve <- function(y, fit, leverage) {
  W <- ref_noise_model
  n <- length(y)
  q <- (y - fit)^2 / pmax(1 - leverage, W$least_share)
  q <- ref_lift_small(q, ref_local_levels(q))
  levels <- floor(log2(n))
  curve <- ref_variance_curve(q, 1, W$alpha / levels, W$alpha_flat / levels, W$kappa_residuals)
  if (is.null(curve)) return(NULL)
  sd <- exp(0.5 * curve$log_variance)
  list(sd = sd, flat = ref_flat(curve, sd), splits = curve$splits)
}

# The leverage of a translation-invariant estimate whose level-j
# coefficients have slopes slope[, j] (m x J): per level 2^-j times the mean
# slope over the coefficients k = t .. t + span - 1 that read value t (span
# (2^j - 1)(L - 1) + 1, at most m), plus 2^-J; at most 1.
ref_leverage <- function(slope, L, n) {
  m <- nrow(slope)
  J <- ncol(slope)
  total <- rep(2^-J, m)
  for (j in seq_len(J)) {
    reach <- min((2^j - 1) * (L - 1) + 1, m)
    total <- total + 2^-j * ref_window_sums(slope[, j], reach, -(reach - 1)) / reach
  }
  pmin(total, 1)[seq_len(n)]
}

# The exact noise sd of every coefficient (m x J) of the periodic stationary
# transform of m values whose noise sd is sd (one per value): the weights of
# level j's coefficient at t on the values are its response to a unit value,
# so its variance is the circular convolution of those weights squared with
# the values' variances.
ref_coefficient_sd <- function(sd, filter, J) {
  m <- length(sd)
  w <- ref_swt_periodic(c(1, rep(0, m - 1)), filter, J)$d
  V <- stats::fft(sd^2)
  sapply(seq_len(J), function(j) sqrt(pmax(Re(stats::fft(stats::fft(w[, j]^2) * V, inverse = TRUE)) / m, 0)))
}

# ---- ranking the candidates ----

# One step of the decimated transform of a periodic level v (even length):
# lo[k] = sum_l lo_l v[(2k - l) mod len], hi likewise.
ref_decimate <- function(v, f) {
  len <- length(v)
  k <- 0:(len / 2 - 1)
  lo <- hi <- 0
  for (l in seq_along(f$lo)) {
    vi <- v[(2 * k - (l - 1)) %% len + 1]
    lo <- lo + f$lo[l] * vi
    hi <- hi + f$hi[l] * vi
  }
  list(lo = lo, hi = hi)
}

# Soft thresholding's least Stein risk over the grid 0..cap (21 values) of
# coefficients z in noise units with weights w (their noise variances).
ref_soft_least_risk <- function(z, w, cap) {
  grid <- c((0:19) * (cap / 20), cap)
  min(vapply(grid, function(t) sum(w * ifelse(abs(z) <= t, z^2 - 1, t^2 + 1)), 0))
}

# A candidate's risk: the decimated transform of the transformed values x
# rotated left by s = 0, 1, ... (4 shifts up to 16384 values, 2 up to
# 65536, then 1), each level (a level of odd length continued by its last
# value) at its least soft-threshold risk, the coarse coefficients at their
# noise variance; the mean over the shifts, times n / m.
ref_candidate_risk <- function(x, n, filter, J, sd) {
  m <- length(x)
  f <- ref_filter(filter)
  L <- length(f$lo)
  cap <- sqrt(2 * log(n))
  shifts <- if (n <= 16384) 4 else if (n <= 65536) 2 else 1
  risk <- 0
  for (s in 0:(shifts - 1)) {
    v <- x[(0:(m - 1) + s) %% m + 1]
    for (j in seq_len(J)) {
      if (length(v) %% 2 == 1) v <- c(v, v[length(v)])
      step <- ref_decimate(v, f)
      k <- seq_along(step$hi) - 1
      sk <- ref_sd_at(sd, m, s + 2^j * k - ref_middle_offset(j, L))
      risk <- risk + ref_soft_least_risk(step$hi / sk, sk^2, cap)
      v <- step$lo
    }
    k <- seq_along(v) - 1
    risk <- risk + sum(ref_sd_at(sd, m, s + 2^J * k - ref_middle_offset(J, L))^2)
  }
  risk / shifts * n / m
}

# ---- the estimate in the chosen transform ----

# Stein's risk of an estimate (the first n of the m transformed values,
# line added back) with divergence div over the m values.
ref_stein <- function(full, y, line, sd2, div) {
  n <- length(y)
  share <- n / (length(full))
  sum((full[seq_len(n)] + line - y)^2) - sd2 * share + 2 * div * share
}

# The window of coefficients about each one whose posterior median slopes
# move the Wiener stage's pilot at its place: sum_d rho_j(d)^2 over
# rho_j(0)^2, rho_j the autocorrelation of level j's weights (that of the
# filters' products; exact to level 3, then doubled per level), rounded to
# an odd count no larger than m.
ref_pilot_widths <- function(filter, J, m) {
  f <- ref_filter(filter)
  conv <- function(a, b) {
    out <- numeric(length(a) + length(b) - 1)
    for (i in seq_along(a)) out[i - 1 + seq_along(b)] <- out[i - 1 + seq_along(b)] + a[i] * b
    out
  }
  autocorrelation <- function(h, step) {
    L <- length(h)
    r <- vapply(-(L - 1):(L - 1), function(d) {
      l <- max(1, 1 - d):min(L, L - d)
      sum(h[l] * h[l + d])
    }, 0)
    up <- numeric(2 * (L - 1) * step + 1)
    up[seq(1, by = step, length.out = 2 * L - 1)] <- r
    up
  }
  lows <- 1
  total <- 0
  vapply(seq_len(J), function(j) {
    if (j <= 3) {
      rho <- conv(lows, autocorrelation(f$hi, 2^(j - 1)))
      total <<- sum(rho^2) / rho[(length(rho) + 1) / 2]^2
      lows <<- conv(lows, autocorrelation(f$lo, 2^(j - 1)))
    } else {
      total <<- 2 * total
    }
    w <- bitwOr(max(1L, as.integer(round(total))), 1L)
    min(if (m %% 2 == 1) m else m - 1, w)
  }, 0)
}

# The mean of x over the w values centred on each one, cyclically.
ref_window_mean <- function(x, w) {
  m <- length(x)
  h <- w %/% 2
  cs <- c(0, cumsum(c(x, x, x)))
  i <- seq_len(m) + m
  (cs[i - h + w] - cs[i - h]) / w
}

# Steps 3 and 4 in one candidate: every level's prior fitted by marginal
# likelihood to its coefficients at every 2^j-th position (no more than
# 16384 of them: a wider stride past that), in noise units (each
# coefficient's exact sd where the noise changes along the signal); the
# posterior medians; then (wiener) Haar keeps that estimate or the hard
# universal one, the smaller Stein risk winning (the hard rule's divergence
# with its jump term, lambda times the prior's density of |z| at lambda per
# coefficient), and other filters take the empirical Wiener stage on it,
# the gain constant c in {1, 2} of each level by the smaller risk (2 only
# when strictly smaller).  `risk`: Stein's risk of the estimate, the Wiener
# stage's divergence with the gains' dependence on the pilot (dg/dp times
# the posterior median's slope: the mean of the coefficient's own and of its
# window's, ref_pilot_widths()), under one noise level no higher than the
# pilot's own; its leverage takes the coefficient's own slope.
ref_eb_stage <- function(y, sigma, filter, boundary, J, wiener = TRUE) {
  n <- length(y)
  L <- length(ref_lowpass[[filter]])
  line <- if (boundary == "antireflection") ref_end_line(y) else rep(0, n)
  x <- ref_extend(y, boundary, line)
  m <- length(x)
  sd <- ref_extend_sd(sigma, boundary)
  sd2 <- if (length(sd) == 1) m * sd^2 else sum(sd^2)
  tr <- ref_swt_periodic(x, filter, J)
  s <- if (length(sd) == 1) matrix(sd, m, J) else ref_coefficient_sd(sd, filter, J)
  priors <- lapply(seq_len(J), function(j) {
    spacing <- 2^j
    stride <- spacing * ceiling(ceiling(m / spacing) / 16384)
    at <- seq(0, m - 1, by = stride) + 1
    ref_eb_mml_both(tr$d[at, j] / s[at, j], n)
  })
  weights <- vapply(priors, `[[`, 0, "w")
  scales <- vapply(priors, `[[`, 0, "a")
  thresholds <- mapply(ref_eb_threshold, weights, scales)
  d <- tr$d
  div <- sd2 / 2^J
  slope <- matrix(0, m, J)
  for (j in seq_len(J)) {
    u <- tr$d[, j] / s[, j]
    med <- ref_eb_median(u, weights[j], scales[j])
    zero <- abs(u) <= thresholds[j] * (1 - 1e-9)
    d[, j] <- ifelse(zero, 0, med$value * s[, j])
    slope[, j] <- ifelse(zero, 0, med$slope)
    div <- div + 2^-j * sum(slope[, j] * s[, j]^2)
  }
  full <- ref_iswt_periodic(d, tr$coarse, filter)
  # Degrees of freedom on the n values (one noise level only).
  df_of <- function(div) if (length(sd) == 1) div * n / sd2 else NA_real_
  out <- list(estimate = full[seq_len(n)] + line, thresholds = thresholds, weights = weights,
              scales = scales, gain = NULL, hard = FALSE, df = df_of(div), divergence = div * n / m,
              leverage = ref_leverage(slope, L, n))
  if (!wiener) return(out)
  if (filter == "haar") {
    eb_risk <- ref_stein(full, y, line, sd2, div)
    lambda <- sqrt(2 * log(n))
    keep <- abs(tr$d / s) > lambda
    density <- 2 * stats::dnorm(lambda) *
      ((1 - weights) + weights * exp(pmin(ref_eb_parts(lambda, scales)$logG, 700)))
    hard_div <- sd2 / 2^J + sum(2^-seq_len(J) * (colSums(keep * s^2) + lambda * density * sd2))
    hard <- ref_iswt_periodic(tr$d * keep, tr$coarse, filter)
    out$hard_risk <- ref_stein(hard, y, line, sd2, hard_div)
    out$eb_risk <- eb_risk
    if (out$hard_risk < eb_risk) {
      out$estimate <- hard[seq_len(n)] + line
      out$hard <- TRUE
      out$df <- df_of(hard_div)
      out$divergence <- hard_div * n / m
      out$leverage <- ref_leverage(keep * 1, L, n)
    }
    out$risk <- min(out$hard_risk, eb_risk)
    out$gain <- 0
    return(out)
  }
  P <- ref_swt_periodic(full, filter, J)$d
  s2 <- s^2
  g1 <- P^2 / (P^2 + s2)
  g2 <- P^2 / (P^2 + 2 * s2)
  change <- colSums(((1 - g2)^2 - (1 - g1)^2) * tr$d^2 + 2 * s2 * (g2 - g1))
  cs <- ifelse(change < 0, 2, 1)
  C <- rep(cs, each = m) * s2
  gains <- P^2 / (P^2 + C)
  dg <- ifelse(slope != 0 & P^2 + C > 0, tr$d * 2 * P * C / (P^2 + C)^2, 0)
  pilot <- dg * slope
  # The divergence's pilot term: the mean of the coefficient's own slope and
  # of the slopes in its level's window (ref_pilot_widths()).
  widths <- ref_pilot_widths(filter, J, m)
  around <- vapply(seq_len(J), function(j) ref_window_mean(slope[, j], widths[j]), numeric(m))
  wiener_div <- sd2 / 2^J + sum(2^-seq_len(J) * colSums((gains + dg * (slope + around) / 2) * s2))
  eb_risk <- ref_stein(full, y, line, sd2, div)
  full <- ref_iswt_periodic(tr$d * gains, tr$coarse, filter)
  out$estimate <- full[seq_len(n)] + line
  wiener_risk <- ref_stein(full, y, line, sd2, wiener_div)
  out$risk <- if (length(sd) == 1) min(wiener_risk, eb_risk) else wiener_risk
  out$gain <- mean(cs)
  out$constants <- cs
  out$df <- df_of(wiener_div)
  out$divergence <- wiener_div * n / m
  out$leverage <- ref_leverage(gains + pilot, L, n)
  out
}

# The smoothing spline on equally spaced values (Whittaker and Henderson):
# f minimising sum (y - f)^2 / s^2 + lambda sum (second differences of f)^2,
# by a dense solve, with its divergence (the trace of the inverse of the
# normal equations' matrix), Stein's risk and its score (ref_score()).  log
# lambda from -5 to 4 log n + 5 (at most 45) by 5 less the mean log noise
# variance of the observed values (the penalty is in the data's units
# squared), then around the least score four equally spaced points of the
# bracket at a time, the bracket shrinking to the least point's neighbours,
# until it is narrower than 0.5.
# `ok` (n flags): a value not observed takes 10^6 times the observed values'
# mean variance (its weight nothing beside theirs) and is left out of the
# residual, the divergence and the total.
ref_spline_at <- function(y, sigma, log_lambda, variance = FALSE, ok = rep(TRUE, length(y)),
                          unobserved = 1e6) {
  n <- length(y)
  v <- rep_len(sigma^2, n)
  v[!ok] <- unobserved * mean(v[ok])
  D <- diff(diag(n), differences = 2)
  # Reinsch's form, f = y - V D' g with (D V D' + I / lambda) g = D y (V the
  # variances), which stays well conditioned however large lambda grows.
  B <- D %*% (v * t(D)) + diag(exp(-log_lambda), n - 2)
  Binv <- solve(B)
  f <- as.vector(y - v * crossprod(D, Binv %*% (D %*% y)))
  # The trace of (V^-1 + lambda D'D)^-1 = V - V D' B^-1 D V over the
  # observed values.
  vo <- ifelse(ok, v, 0)
  div <- sum(vo) - sum(Binv * (D %*% (vo^2 * t(D))))
  residual <- sum(((y - f)^2)[ok])
  out <- list(estimate = f, divergence = div, risk = residual - sum(vo) + 2 * div,
              score = ref_score(residual, div, sum(vo)))
  # Its pointwise variance and its neighbours' covariance: the diagonal and
  # the next one of (V^-1 + lambda D'D)^-1 (with gaps, of the system whose
  # missing values weigh 10^-3, which keeps the digits the other would lose).
  if (variance) {
    if (!all(ok)) return(c(out["estimate"], ref_spline_at(y, sigma, log_lambda, TRUE, ok, 1e3)[c("variance", "angles")],
                           out[c("divergence", "risk", "score")]))
    M <- diag(v, n) - (v * t(D)) %*% Binv %*% (D * rep(v, each = n - 2))
    out$variance <- diag(M)
    out$angles <- ref_band_angles(out$variance, M[cbind(seq_len(n - 1), seq_len(n - 1) + 1)])
  }
  out
}

ref_spline <- function(y, sigma, ok = rep(TRUE, length(y))) {
  risk <- function(r) ref_spline_at(y, sigma, r, ok = ok)$score
  # In the data's own scale: the range moves by the mean log noise variance
  # (of the observed values); it ends at 4 log n + 5 (a straight line), at
  # most 45.
  shift <- mean(log(rep_len(sigma^2, length(y))[ok]))
  top <- min(45, 4 * log(length(y)) + 5)
  grid <- seq(-5, top, by = 5) - shift
  risks <- vapply(grid, risk, 0)
  best <- grid[which.min(risks)]
  best_risk <- min(risks)
  a <- max(-5 - shift, best - 5)
  b <- min(top - shift, best + 5)
  while (b - a > 0.5) {
    h <- (b - a) / 5
    for (p in a + (1:4) * h) {
      r <- risk(p)
      if (r < best_risk) {
        best <- p
        best_risk <- r
      }
    }
    a <- max(a, best - h)
    b <- min(b, best + h)
  }
  c(ref_spline_at(y, sigma, best, ok = ok), list(log_lambda = best))
}

# Haar's hard universal estimate (periodic, every coefficient at its exact
# noise sd) and its Stein risk: the divergence's jump term is lambda times
# the density of |z| / s at lambda, read from the level's coefficients
# within 0.3 of it, times the level's noise energy.
ref_haar_hard <- function(y, sigma, J) {
  n <- length(y)
  tr <- ref_swt_periodic(y, "haar", J)
  s <- if (length(sigma) == 1) matrix(sigma, n, J) else ref_coefficient_sd(sigma, "haar", J)
  energy <- if (length(sigma) == 1) n * sigma^2 else sum(sigma^2)
  lambda <- sqrt(2 * log(n))
  u <- abs(tr$d / s)
  keep <- u > lambda
  density <- colSums(abs(u - lambda) < 0.3) / (2 * 0.3 * n)
  div <- energy / 2^J + sum(2^-seq_len(J) * (colSums(keep * s^2) + lambda * density * energy))
  est <- ref_iswt_periodic(tr$d * keep, tr$coarse, "haar")
  list(estimate = est, risk = sum((est - y)^2) - energy + 2 * div, divergence = div,
       df = if (length(sigma) == 1) div / sigma^2 else NA_real_)
}

# The choice's score of an estimate of y: generalized cross-validation with
# its divergence D = sum s^2 dF/dy, residual / (1 - D / V)^2, V = sum s^2
# (a scale of s leaves it unchanged); infinite where D >= V.
ref_score <- function(residual, divergence, total) {
  share <- 1 - divergence / total
  if (share > 0) residual / share^2 else Inf
}

# The least squares polynomial of a degree (weights 1 / sigma^2) and its
# divergence, sum sigma^2 dF/dy: the trace of the hat matrix's variance.
# `ok` (n flags): a value not observed weighs nothing and is left out of the
# divergence.
ref_trend <- function(y, sigma, degree, ok = rep(TRUE, length(y))) {
  n <- length(y)
  w <- ifelse(ok, 1 / rep_len(sigma^2, n), 0)
  X <- outer(seq_len(n) / n, 0:degree, `^`)
  A <- solve(crossprod(X * w, X))
  y[!ok] <- 0
  variance <- rowSums((X %*% A) * X)
  list(estimate = as.vector(X %*% (A %*% crossprod(X, w * y))),
       divergence = sum(((X %*% A) * X)[ok, ]), variance = variance,
       angles = ref_band_angles(variance, rowSums((X[-n, , drop = FALSE] %*% A) * X[-1, , drop = FALSE])))
}

# Step 2: the ranking risk of every candidate (rows of `cand`: filter and
# boundary), named filter/boundary.
ref_candidate_risks <- function(y, sigma, cand, J) {
  risks <- vapply(seq_len(nrow(cand)), function(k) {
    b <- cand$boundary[k]
    line <- if (b == "antireflection") ref_end_line(y) else 0
    ref_candidate_risk(ref_extend(y, b, line), length(y), cand$filter[k], J, ref_extend_sd(sigma, b))
  }, 0)
  setNames(risks, paste(cand$filter, cand$boundary, sep = "/"))
}

# Step 5's mix of the candidates `made` (each with estimate and
# divergence) of y: their scores over the observed values `ok`, weights
# exp(-(score - least) / (2 v)) with v the noise variance per observed value
# that the least score reads from its residuals, weights below 1e-12 of
# their sum dropped; the mix's divergence holds the weights' own dependence
# on the data, 2 / (2 v) times the candidates' spread about the mix,
# sum_i s_i^2 sum_k w_k (F_ki - F_i)^2 over the observed values.
# `stage_risk`: the wavelet estimate's Stein risk, its check risk.
ref_mix <- function(y, made, sigma, rows, stage_risk, ok = rep(TRUE, length(y))) {
  n <- length(y)
  v2 <- rep_len(sigma^2, n)
  total <- sum(v2[ok])
  check <- scores <- setNames(rep(NA_real_, length(rows)), rows)
  residuals <- vapply(names(made), function(e) sum(((y - made[[e]]$estimate)^2)[ok]), 0)
  divergence <- vapply(names(made), function(e) made[[e]]$divergence, 0)
  for (e in names(made)) {
    scores[e] <- ref_score(residuals[[e]], divergence[[e]], total)
    check[e] <- if (e == "wavelet") stage_risk else residuals[[e]] - total + 2 * divergence[[e]]
  }
  sc <- scores[names(made)]
  lead <- which.min(sc)
  estimator <- names(made)[lead]
  v <- residuals[lead] / (total - divergence[lead]) * total / sum(ok)
  w <- if (v > 0 && is.finite(sc[lead])) exp(-(sc - sc[lead]) / (2 * v)) else as.numeric(seq_along(sc) == lead)
  w[lead] <- 1
  w[w < 1e-12 * sum(w)] <- 0
  w <- w / sum(w)
  shares <- setNames(rep(NA_real_, length(rows)), rows)
  shares[names(made)] <- w
  estimate <- Reduce(`+`, lapply(names(made)[w > 0], function(e) w[[e]] * made[[e]]$estimate))
  spread <- sum(vapply(names(made)[w > 0], function(e)
    w[[e]] * sum((v2 * (made[[e]]$estimate - estimate)^2)[ok]), 0))
  mixed <- sum(w * divergence) + if (sum(w > 0) > 1) spread / v else 0
  list(estimate = estimate, estimator = estimator, scores = scores, check = check, shares = shares,
       df = if (length(sigma) == 1) unname(mixed) / sigma^2 else NA_real_,
       risk = unname(if (sum(w > 0) == 1) check[[estimator]]
                     else sum(((y - estimate)^2)[ok]) - total + 2 * mixed))
}

# A linear smoother's band (the spline's, a polynomial's) with its squared
# bias where it leaves the wavelet estimate's 95 % band: its distance from
# that estimate beyond the estimate's variance.
ref_smoother_bias <- function(variance, fit, wavelet_fit, wavelet_variance) {
  d2 <- (wavelet_fit - fit)^2
  variance + ifelse(d2 > stats::qnorm(0.975)^2 * wavelet_variance, d2 - wavelet_variance, 0)
}

# The squared errors of predicting each value from the other parity's fit
# given sd (one value or n): the midpoint of its two neighbours' fitted
# values, the nearest one at the ends.
ref_held_out_errors <- function(y, sd, filters, boundaries, levels, wiener) {
  n <- length(y)
  error <- numeric(n)
  for (parity in 0:1) {
    idx <- seq(1 + parity, n, by = 2)
    m <- length(idx)
    J <- min(if (is.null(levels)) floor(log2(n)) else levels, floor(log2(m)))
    fit <- as.numeric(ref_denoise(y[idx], sigma = if (length(sd) > 1) sd[idx] else sd,
                                  filters = filters, boundaries = boundaries, levels = J,
                                  wiener = wiener, check = FALSE))
    t0 <- seq(1 - parity, n - 1, by = 2)  # 0-based positions predicted
    left <- (t0 - parity - 1) %/% 2 + 1    # the fitted neighbour before
    error[t0 + 1] <- (y[t0 + 1] - ifelse(t0 < parity, fit[1],
                                  ifelse(left < m, (fit[pmax(left, 1)] + fit[pmin(left + 1, m)]) / 2, fit[m])))^2
  }
  error
}

# Whether the curve's held-out errors exceed one level's by more than
# held_out_z standard errors of their mean difference.
ref_curve_costs <- function(y, level, curve, filters, boundaries, levels, wiener) {
  d <- ref_held_out_errors(y, curve, filters, boundaries, levels, wiener) -
    ref_held_out_errors(y, level, filters, boundaries, levels, wiener)
  se <- sqrt(max(mean(d^2) - mean(d)^2, 0) / length(d))
  mean(d) > ref_noise_model$held_out_z * se
}

# The Gaussian procedure. sigma: NULL (estimated), a number, or one per
# value.  noise (sigma estimated): "auto" (one level unless the noise curve
# comes out uneven), "constant" or "local".  The candidates: every filter
# with every boundary, filter-major, the first of equal risks winning.
# wiener = FALSE is threshold = "eb".
ref_denoise <- function(y, sigma = NULL, noise = c("auto", "constant", "local"),
                        filters = c("haar", "la8", "la16"),
                        boundaries = c("periodic", "antireflection"),
                        levels = NULL, wiener = TRUE, check = wiener) {
  noise <- match.arg(noise)
  n <- length(y)
  J <- if (is.null(levels)) floor(log2(n)) else levels
  if (n < 2 || J == 0) return(structure(y, sigma = sigma, noise = "constant"))
  given <- !is.null(sigma)
  if (!given) sigma <- ref_sigma(y)
  # Half the neighbouring differences vanish: no noise level to calibrate
  # with, so the data come back unchanged.
  if (all(sigma == 0)) return(structure(y, sigma = sigma, noise = "constant"))
  local <- given && length(sigma) > 1
  if (!given && noise != "constant") {
    # The curve from the differences; where it is not flat, a pilot given it
    # (unchecked), and the curve again from what the pilot leaves.
    force <- noise == "local"
    curve <- ref_difference_curve(y)
    if (!is.null(curve) && (force || !curve$flat)) {
      pilot <- ref_denoise(y, sigma = curve$sd, filters = filters, boundaries = boundaries,
                           levels = levels, wiener = wiener, check = FALSE)
      again <- ref_residual_curve(y, as.numeric(pilot), attr(pilot, "stage")$leverage)
      if (!is.null(again)) curve <- again
      if (!force && !curve$flat && ref_curve_costs(y, sigma, curve$sd, filters, boundaries, levels, wiener))
        curve$flat <- TRUE
      if (force || !curve$flat) {
        sigma <- curve$sd
        local <- TRUE
      }
    }
  }
  cand <- expand.grid(boundary = boundaries, filter = filters, stringsAsFactors = FALSE)
  risks <- ref_candidate_risks(y, sigma, cand, J)
  k <- which.min(risks)
  stage <- ref_eb_stage(y, sigma, cand$filter[k], cand$boundary[k], J, wiener)
  estimate <- stage$estimate
  estimator <- "wavelet"
  df <- stage$df
  checked <- check
  check <- NULL
  scores <- NULL
  shares <- NULL
  risk <- NULL
  if (wiener && checked) {
    # Step 5: the estimate, a smoothing spline, Haar's hard universal
    # estimate and the polynomials of degree 0 to 3, scored and mixed
    # (ref_mix()).
    total <- sum(rep_len(sigma^2, n))
    made <- list(wavelet = stage)
    if (n >= 4) made$spline <- ref_spline(y, sigma)
    made[["haar hard"]] <- ref_haar_hard(y, sigma, J)
    for (d in 0:3) if (d + 1 < n)
      made[[c("constant", "line", "quadratic", "cubic")[d + 1]]] <- ref_trend(y, sigma, d)
    rows <- c("wavelet", "spline", "haar hard", "constant", "line", "quadratic", "cubic")
    # The wavelet estimate's priors, fitted to the same data: half a degree
    # of freedom per level.
    made$wavelet$divergence <- stage$divergence + 0.5 * J * total / n
    mix <- ref_mix(y, made, sigma, rows, stage_risk = stage$risk)
    scores <- mix$scores
    check <- mix$check
    shares <- mix$shares
    estimate <- mix$estimate
    estimator <- mix$estimator
    df <- mix$df
    risk <- mix$risk
  }
  structure(estimate, sigma = sigma, noise = if (local) "local" else "constant",
            filter = cand$filter[k], boundary = cand$boundary[k], gain = stage$gain,
            hard = stage$hard, risks = risks, thresholds = stage$thresholds,
            weights = stage$weights, scales = stage$scales, stage = stage,
            estimator = estimator, check_risks = check, scores = scores, shares = shares,
            risk = risk, df = df, candidates = if (!is.null(scores)) lapply(made, `[[`, "estimate"))
}

# Counts: the Gaussian procedure with one noise level, unchecked (step 5
# needs Gaussian noise), on Anscombe's root
# 2 sqrt(x + 3/8), the level no lower than the sd of the root of one
# Poisson count at the mean (tied neighbouring counts make the median-based
# estimate run low), mapped back by the unbiased inverse.  Below a mean of 2
# counts per value averaged with the Haar multiscale model (level
# thresholds, hard, periodic, the same depth).  Then scaled to the total.
ref_denoise_counts <- function(x, levels = NULL, ...) {
  x <- as.numeric(x)
  n <- length(x)
  if (sum(x) == 0 || n < 2) return(x)
  root <- ref_anscombe(x)
  sigma <- max(ref_sigma(root), ref_anscombe_sd(mean(x)))
  gaussian <- ref_denoise(root, sigma = sigma, levels = levels, check = FALSE, ...)
  est <- ref_anscombe_inverse(as.numeric(gaussian))
  low <- mean(x) < 2
  if (low) est <- (est + ref_poisson_multiscale(x, levels = levels)) / 2
  est <- est * sum(x) / sum(est)
  attributes(est) <- attributes(gaussian)[c("filter", "boundary", "gain", "noise")]
  structure(est, multiscale = low, sigma_root = sigma)
}

# ---- gaps ----------------------------------------------------------------------

# y with its gaps (NA) filled: straight lines between the observed values on
# either side; a gap at an end by the least squares line of the observed
# values next to it, as many as it is long (at least 8).
ref_fill_gaps <- function(y) {
  n <- length(y)
  ok <- !is.na(y)
  o <- which(ok)
  out <- y
  out[!ok] <- stats::approx(o, y[o], which(!ok), rule = 2)$y
  runs <- rle(!ok)
  ends <- cumsum(runs$lengths)
  for (r in which(runs$values)) {
    first <- ends[r] - runs$lengths[r] + 1
    last <- ends[r]
    if (first > 1 && last < n) next
    near <- if (first == 1) utils::head(o, max(8, runs$lengths[r]))
            else utils::tail(o, max(8, runs$lengths[r]))
    if (length(near) < 2) next
    fit <- stats::lm.fit(cbind(1, near - 1), y[near])$coefficients
    out[first:last] <- fit[1] + fit[2] * (first:last - 1)
  }
  out
}

# The finest-level MAD of the filled signal x over the coefficients that
# read no missing value (a coefficient reads the values a unit value's
# response puts it on); infinite where fewer than 8 do.
ref_sigma_mad_gaps <- function(x, ok, filter) {
  n <- length(x)
  d1 <- ref_swt_periodic(x, filter, 1)$d[, 1]
  reach <- which(abs(ref_swt_periodic(c(1, rep(0, n - 1)), filter, 1)$d[, 1]) > 0) - 1
  touched <- vapply(seq_len(n) - 1, function(t) any(!ok[(t - reach) %% n + 1]), TRUE)
  if (sum(!touched) < 8) return(Inf)
  stats::median(abs(d1[!touched])) / 0.6745
}

# The windows of ref_window_power() where the signal has gaps: the observed
# values less their least squares line (the missing ones 0), tapered; over
# the observed values' share of the taper's energy.  A peak past 12 times
# the median power is first taken out, up to three times: its frequency
# refined to 1/20 of a bin (the least residual of a sinusoid fitted to the
# observed values by least squares), the sinusoid subtracted there.  The
# mean before, the median after; a window of fewer than 16 observed values
# is left out (NA).
ref_window_power_gaps <- function(y, ok) {
  n <- length(y)
  if (n < 64) return(matrix(numeric(0), 0, 2))
  x <- 2 * pi * (0:63 + 0.5) / 64
  taper <- 0.35875 - 0.48829 * cos(x) + 0.14128 * cos(2 * x) - 0.01168 * cos(3 * x)
  taper <- taper / sqrt(sum(taper^2))
  k <- 0:63
  complete <- ref_window_power(y)
  t(vapply(seq(0, n - 64, by = 32), function(s) {
    o <- ok[s + 1:64]
    if (all(o)) return(complete[s / 32 + 1, ])
    if (sum(o) < 16) return(c(median = NA, mean = NA))
    v <- y[s + 1:64]
    fit <- stats::lm.fit(cbind(1, k[o]), v[o])$coefficients
    v <- ifelse(o, v - fit[1] - fit[2] * k, 0)
    energy <- sum(taper[o]^2)
    power <- function() (Mod(stats::fft(ifelse(o, v * taper, 0)))^2)[5:32]
    P <- power()
    mean_power <- mean(P) / energy
    sinusoid <- function(g) {
      Z <- cbind(cos(2 * pi * g * k / 64), sin(2 * pi * g * k / 64))
      b <- qr.solve(Z[o, ], v[o])
      list(rss = sum((v[o] - Z[o, ] %*% b)^2), fit = as.vector(Z %*% b))
    }
    for (clean in 1:3) {
      if (!(max(P) > 12 * stats::median(P))) break
      f <- which.max(P) + 3
      grid <- f + (-20:20) / 20
      best <- grid[which.min(vapply(grid, function(g) sinusoid(g)$rss, 0))]
      v <- ifelse(o, v - sinusoid(best)$fit, 0)
      P <- power()
    }
    c(median = stats::median(P) / energy, mean = mean_power)
  }, c(median = 0, mean = 0)))
}

# ref_sigma() of a signal with gaps (x filled, ok its observed values): the
# smaller of the Haar and la8 MADs of the coefficients that read no gap (of
# every Haar coefficient where both filters' nearly all do), or the
# spectral estimate from the windows that hold enough observed values.
ref_sigma_gaps <- function(x, ok) {
  mad <- min(ref_sigma_mad_gaps(x, ok, "haar"), ref_sigma_mad_gaps(x, ok, "la8"))
  if (!is.finite(mad)) mad <- ref_sigma_mad(x, "haar")
  P <- ref_window_power_gaps(x, ok)
  medians <- P[, 1][!is.na(P[, 1])]
  spectral <- if (length(medians)) sqrt(stats::median(medians) / ref_white$window_median) else Inf
  if (spectral < mad * exp(-3 * sqrt(2) * 1.166 / sqrt(max(1, length(x) / 2)))) spectral else mad
}

# The Gaussian procedure on y with missing values (NA): one noise level
# (fewer than 128 values) unless sigma is given.  The candidates ranked on
# the filled signal; the wavelet estimate in three rounds, each on the
# signal with its gaps filled by the last; the choice on the observed
# values, the spline and the polynomials weighing the missing ones nothing,
# Haar's hard estimate on the signal filled by the wavelet estimate, the
# wavelet's and Haar's divergences times the square root of the observed
# share of the noise variance.
ref_denoise_gaps <- function(y, sigma = NULL, filters = c("haar", "la8", "la16"),
                             boundaries = c("periodic", "antireflection"), levels = NULL,
                             wiener = TRUE) {
  n <- length(y)
  ok <- !is.na(y)
  J <- if (is.null(levels)) floor(log2(n)) else levels
  x <- ref_fill_gaps(y)
  if (is.null(sigma)) sigma <- ref_sigma_gaps(x, ok)
  cand <- expand.grid(boundary = boundaries, filter = filters, stringsAsFactors = FALSE)
  k <- which.min(ref_candidate_risks(x, sigma, cand, J))
  fill <- x
  for (round in 1:3) {
    stage <- ref_eb_stage(fill, sigma, cand$filter[k], cand$boundary[k], J, wiener)
    fill[!ok] <- stage$estimate[!ok]
  }
  estimate <- stage$estimate
  estimator <- "wavelet"
  if (!wiener)
    return(structure(estimate, sigma = sigma, filter = cand$filter[k],
                     boundary = cand$boundary[k], estimator = estimator))
  v <- rep_len(sigma^2, n)
  share <- sum(v[ok]) / sum(v)
  # The wavelet estimate's priors, fitted to the same data: half a degree of
  # freedom per level.
  made <- list(wavelet = list(estimate = estimate, divergence = stage$divergence * sqrt(share) +
                                0.5 * J * sum(v[ok]) / sum(ok)))
  if (n >= 4) made$spline <- ref_spline(fill, sigma, ok)
  hard <- ref_haar_hard(fill, sigma, J)
  made[["haar hard"]] <- list(estimate = hard$estimate, divergence = hard$divergence * sqrt(share))
  for (d in 0:3) if (d + 1 < n)
    made[[c("constant", "line", "quadratic", "cubic")[d + 1]]] <- ref_trend(fill, sigma, d, ok)
  rows <- c("wavelet", "spline", "haar hard", "constant", "line", "quadratic", "cubic")
  mix <- ref_mix(fill, made, sigma, rows, stage$risk, ok)
  structure(mix$estimate, sigma = sigma, filter = cand$filter[k], boundary = cand$boundary[k],
            estimator = mix$estimator, scores = mix$scores, shares = mix$shares)
}
