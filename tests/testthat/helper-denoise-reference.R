# Plain-R reference versions of the adaptive denoiser: each step a small
# function, written for reading rather than speed (vectorised over the
# signal, loops over filter taps and levels only). Nothing here calls dorvix;
# the filter taps are written out.
#
# The procedure, ref_denoise(y) (constants in the functions named):
#   sigma          ref_sigma(): min of the Haar and la8 finest-level MADs / 0.6745
#   candidates     ref_candidates: haar, la8, la16 x periodic, reflection (this
#                  order breaks ties); J = floor(log2 n) levels, all shrunk
#   per level      ref_eb_mml_both(): Laplace prior, a on an 11-value grid,
#                  w by marginal likelihood within [w(sqrt(2 log n)), 1];
#                  ref_eb_median(): posterior median and its slope
#   choice         least ref_candidate()$sure (Stein's risk of the final,
#                  shift-averaged estimate)
#   second stage   ref_wiener_stage(): universal hard pilot, gains
#                  p^2 / (p^2 + c sigma^2), c in {1, 2} by its own risk
#   noise "auto"   n >= 1024: ref_local_sigma() of the residuals; local when
#                  max >= 2 min, then the whole pass again
#   counts         ref_denoise_counts(): Anscombe root, the procedure with
#                  one noise level, no lower than the root's sd at the mean,
#                  ref_anscombe_inverse(); below a mean of
#                  2 averaged with ref_poisson_multiscale()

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
ref_sigma <- function(y) min(ref_sigma_mad(y, "haar"), ref_sigma_mad(y, "la8"))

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
  # bisection on log w: 40 halvings of the bracket
  lo <- log(wlo)
  hi <- 0
  for (i in 1:40) {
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

# ---- second stage: empirical Wiener gains from a pilot --------------------------

# The universal-threshold hard estimate is the pilot; in the same transform
# each coefficient z of y is multiplied by p^2 / (p^2 + c sigma_jt^2), p the
# pilot's coefficient (Ghael, Sayeed and Baraniuk 1997). The gain constant c
# is 1 (the Wiener gain if p were the truth) or 2 (a pilot that still holds
# noise: shrink harder), whichever has the smaller risk estimate; the first
# on a tie. The risk holds the gains fixed, which undercounts the divergence
# by some 10-15 % (the pilot moves with y); both c share the pilot, so the
# comparison between them is fair, but this risk is not compared with other
# candidates'.
ref_wiener_stage <- function(y, sigma, filter, boundary = "periodic",
                             J = floor(log2(length(y))), cs = c(1, 2)) {
  n <- length(y)
  ext <- function(v) if (boundary == "reflection") c(v, rev(v)) else v
  pilot <- ref_candidate(y, sigma, filter, "universal", "hard", J = J,
                         boundary = boundary)$estimate
  sig <- ext(rep_len(sigma, n))
  ty <- ref_swt_periodic(ext(y), filter, J)
  tp <- ref_swt_periodic(ext(pilot), filter, J)
  L <- length(ref_lowpass[[filter]])
  s2 <- sapply(seq_len(J), function(j) ref_lag(sig, floor(((2^j - 1) * (L - 1)) / 2))^2)
  fits <- lapply(cs, function(c) {
    g <- tp$d^2 / (tp$d^2 + c * s2)
    est <- ref_iswt_periodic(ty$d * g, ty$coarse, filter)[seq_len(n)]
    wdiv <- sum(sig^2) / 2^J + sum(colSums(g * s2) * 2^-seq_len(J))
    if (boundary == "reflection") wdiv <- wdiv / 2
    list(estimate = est, c = c, sure = sum((est - y)^2) - sum(sig[seq_len(n)]^2) + 2 * wdiv)
  })
  best <- fits[[which.min(vapply(fits, `[[`, numeric(1), "sure"))]]
  c(best, list(pilot = pilot))
}

# ---- noise level along the signal ---------------------------------------------

# Finest-level coefficients of the mirrored signal c(y, rev(y)) at every
# fourth position, paired with the one two positions on (coefficients at
# even distance are independent: they belong to one orthonormal basis), give
# e_k = log((w_a^2 + w_b^2) / 2) + Euler's gamma: independent, unbiased for
# log sigma^2 where sigma is locally constant (E log(chi2_2 / 2) = -gamma)
# and of known sd pi / sqrt(6). The e_k are clipped at 3 sd around their
# median (a jump or peak of the signal leaks into single coefficients; the
# log has a long lower tail), smoothed by the universal-threshold hard
# estimate with la8 and reflection at that known sd, and interpolated
# linearly back to every sample (constant beyond the first and last centre).
ref_local_sigma_one <- function(y, filter) {
  n <- length(y)
  K <- n %/% 4
  L <- length(ref_lowpass[[filter]])
  w <- ref_swt_periodic(c(y, rev(y)), filter, 1)$d[, 1]
  i <- 4 * (seq_len(K) - 1) + 1
  e <- log((w[i]^2 + w[i + 2]^2) / 2) - digamma(1)
  se <- pi / sqrt(6)
  m <- stats::median(e)
  e <- pmin(pmax(e, m - 3 * se), m + 3 * se)
  sm <- ref_candidate(e, se, "la8", "universal", "hard", boundary = "reflection")$estimate
  # coefficient i covers samples i - L + 1 .. i (cyclically): the pair's
  # centre is sample i + 1 - L / 2
  exp(stats::approx(i + 1 - L / 2, sm, xout = seq_len(n), rule = 2)$y / 2)
}

# As for the constant level, Haar's finest level takes in smooth oscillations
# and la8's takes in jumps over 8 samples: the smaller of the two curves at
# each sample.
ref_local_sigma <- function(y) {
  if (length(y) < 16) return(rep(ref_sigma(y), length(y)))
  pmin(ref_local_sigma_one(y, "haar"), ref_local_sigma_one(y, "la8"))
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
ref_eb_mml_both <- function(x, n, agrid = c(0.1, 0.15, 0.2, 0.3, 0.4, 0.5, 0.7, 1, 1.5, 2, 3)) {
  fits <- vapply(agrid, function(a) {
    parts <- ref_eb_parts(x, a)
    w <- ref_eb_mml_weight(x, a, n, parts)
    c(w, ref_eb_loglik(x, w, a, parts))
  }, numeric(2))
  k <- which.max(fits[2, ])
  list(w = fits[1, k], a = agrid[k])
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
# log p and log(1 - p) over them (weight 2^-d per level), and the result is
# rescaled to the total count (so the constant needs no care).
ref_poisson_multiscale <- function(x, lambda = NULL, rule = "hard") {
  N <- length(x)
  J <- floor(log2(N))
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
  rate <- exp(logint)
  rate * (sum(x) / sum(rate))
}

# ---- the adaptive procedure ------------------------------------------------------

# The six first-stage candidates, in tie-break order (the first of equal
# risks wins).
ref_candidates <- list(c("haar", "periodic"), c("haar", "reflection"),
                       c("la8", "periodic"), c("la8", "reflection"),
                       c("la16", "periodic"), c("la16", "reflection"))

# One pass at a given noise sd (a number or one per sample):
# 1. each candidate filter x boundary: all floor(log2 n) levels, level by
#    level the Laplace empirical Bayes posterior median with weight and scale
#    by marginal maximum likelihood, and Stein's risk of the shift-averaged
#    estimate;
# 2. the candidate of least risk gives the filter and boundary;
# 3. in that transform the empirical Wiener stage on the universal-threshold
#    hard pilot gives the estimate (gain constant 1 or 2 by its risk).
ref_denoise_pass <- function(y, sigma) {
  fits <- lapply(ref_candidates, function(fb) {
    ref_candidate(y, sigma, fb[1], "eba", "eb", boundary = fb[2])
  })
  risks <- vapply(fits, `[[`, numeric(1), "sure")
  k <- which.min(risks)
  fb <- ref_candidates[[k]]
  w <- ref_wiener_stage(y, sigma, fb[1], fb[2])
  list(estimate = w$estimate, filter = fb[1], boundary = fb[2], gain = w$c,
       risks = stats::setNames(risks, vapply(ref_candidates, paste, "", collapse = "/")))
}

# The Gaussian procedure. sigma: NULL (estimated), a number, or one per
# sample. noise (when sigma is NULL): "constant" (one sd), "local" (the sd
# along the signal, from the residuals of a first constant pass), or
# "auto": for n >= 1024, local when the local curve's largest value is at
# least 2 times its smallest; else constant.
ref_denoise <- function(y, sigma = NULL, noise = c("auto", "constant", "local")) {
  noise <- match.arg(noise)
  n <- length(y)
  if (n < 2) return(structure(y, sigma = NA_real_, noise = "constant"))
  given <- !is.null(sigma)
  if (!given) sigma <- ref_sigma(y)
  # Half the neighbouring differences vanish: no noise level to calibrate
  # with, so the data come back unchanged.
  if (all(sigma == 0)) return(structure(y, sigma = 0, noise = "constant"))
  out <- ref_denoise_pass(y, sigma)
  used <- if (given && length(sigma) > 1) "local" else "constant"
  # Below 1024 samples the local curve of pure noise spans a wide factor
  # too often (2.5: 5 of 20 seeds at n = 64, 2 of 20 at 512): "auto" keeps
  # one level there.  From 1024 on, the factor 2 catches a noise sd rising
  # from 1 to 4 every time; on constant noise it switches in a quarter of
  # the data sets at 1024 and costs nothing on average
  # (bench/quality/local_threshold.R).
  if (!given && (noise == "local" || (noise == "auto" && n >= 1024))) {
    local <- ref_local_sigma(y - out$estimate)
    if (noise == "local" || max(local) >= 2 * min(local)) {
      sigma <- local
      out <- ref_denoise_pass(y, sigma)
      used <- "local"
    }
  }
  structure(out$estimate, sigma = sigma, noise = used, filter = out$filter,
            boundary = out$boundary, gain = out$gain, risks = out$risks)
}

# The Gaussian pass on the root with one noise level: the median-based
# estimate runs low on counts, whose neighbours tie often (sparse counts), so
# it is kept no lower than the sd of the root of one Poisson count at the
# mean (bench/quality/count_noise_floor.R).
ref_denoise_root <- function(root, mean_count) {
  ref_denoise(root, sigma = max(ref_sigma(root), ref_anscombe_sd(mean_count)))
}

# Counts: the Gaussian procedure with one estimated noise sd on Anscombe's
# root 2 sqrt(x + 3/8), mapped back by the unbiased inverse. Below a mean of
# 2 counts per sample the root is far from Gaussian and the result is
# averaged with the Haar multiscale model, which models the counts exactly;
# the two err in different places. (A local noise level on the root, and the
# root's nominal sd 1, were each better on some intensities and worse on
# others.)
ref_denoise_counts <- function(x, gaussian = ref_denoise_root(ref_anscombe(x), mean(x))) {
  if (sum(x) == 0 || length(x) < 2) return(as.numeric(x))
  ans <- ref_anscombe_inverse(as.numeric(gaussian))
  low <- mean(x) < 2
  est <- if (low) (ans + ref_poisson_multiscale(x)) / 2 else ans
  attributes(est) <- attributes(gaussian)[c("filter", "boundary", "gain", "noise")]
  structure(est, route = if (low) "anscombe+multiscale" else "anscombe")
}
