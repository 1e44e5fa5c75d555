#' Translation-invariant Haar denoising
#'
#' Smooths a noisy signal by thresholding its translation-invariant (TI) Haar
#' coefficients, those of every level and every cyclic shift, and walking the
#' thresholded table back to a signal. The result is the average of the Haar
#' shrinkage estimates over all cyclic shifts of the signal (cycle spinning),
#' computed in \eqn{O(n \log n)} time.
#'
#' @section Gaussian noise:
#' For `family = "gaussian"` the signal is taken as \eqn{y_i = f_i + \sigma
#' e_i} with independent standard normal \eqn{e_i}. Level \eqn{d} of the TI
#' difference table ([ti_table()]) is divided by \eqn{2^{d/2}}, which gives
#' orthonormal Haar coefficients whose noise has standard deviation
#' \eqn{\sigma} at every level. Unless `sigma` is given it is estimated as the
#' median absolute value of the finest level's coefficients divided by
#' 0.6745. Each coefficient is thresholded at \eqn{\lambda \sigma}{lambda * sigma}, the
#' thresholded differences are halved and the table is walked back with
#' [ti_reconstruct()] (parent weight one half), starting from the signal's
#' total. If the estimated \eqn{\sigma} is 0 (more than half of the
#' neighbouring differences vanish) there is nothing to calibrate a threshold
#' with: `x` comes back unchanged, with a warning.
#'
#' @section Poisson counts:
#' For `family = "poisson"` the counts follow the Haar multiscale model: for
#' every pair of neighbouring block sums \eqn{(F, G)} of the TI layout, \eqn{F}
#' given \eqn{F + G = S} is binomial with size \eqn{S} and an unknown split
#' proportion. The proportion is estimated by \eqn{F/S} and set to one half
#' when the pair's difference is not significant, that is when \eqn{|F - G|
#' \le \lambda \sqrt{S}}: the threshold \eqn{\lambda} applies to the
#' standardised difference \eqn{(F - G)/\sqrt{S}}, whose variance is 1 when
#' the proportion is one half. The log intensity is rebuilt from the
#' logarithms of the estimated proportions with unit parent weight, starting
#' from the logarithm of the total count, and the intensity is its
#' exponential. The shifts are thus averaged geometrically, which loses a
#' little of the total count where they disagree (at jumps and peaks), so the
#' intensity is finally rescaled to sum to the total count (of the extended
#' series, see below), as every single shift's estimate does.
#'
#' Zero counts need no special input: an empty pair (\eqn{S = 0}) is split
#' evenly, and a member that counted zero in a significant pair is taken as
#' (at least) half a count, so every proportion lies strictly between 0 and 1.
#' The intensity is thus finite and positive wherever the total is positive;
#' an all-zero series gives an all-zero intensity. For the same reason a zero
#' threshold gives the counts back only where none is zero.
#'
#' @section Thresholds and rules:
#' `threshold` chooses \eqn{\lambda}:
#' \describe{
#'   \item{`"sure"`}{(the default for Gaussian noise) one threshold per level,
#'     chosen to minimise Stein's unbiased estimate of the mean squared error
#'     of the final, shift-averaged estimate. The levels are visited once,
#'     from coarse to fine, each trying 21 values from 0 to the universal
#'     threshold with the others held. It needs a rule with a continuous
#'     shrinkage function (`"garrote"` or `"soft"`). The search costs about
#'     twenty times as much as the denoising itself (a tenth of a second for
#'     2048 values, a few seconds for 65536), so for very long signals the
#'     universal threshold is much faster.
#'     With the garrote it gives a lower error than the universal threshold
#'     with hard thresholding on Bumps, HeaviSine and Doppler, and a higher one
#'     on Blocks, whose Haar coefficients are exactly sparse (see
#'     `bench/denoise_compare.R` in the sources).}
#'   \item{`"universal"`}{\eqn{\lambda = \sqrt{2 \log n}} on every level:
#'     with high probability it removes all pure noise, so the estimate is
#'     smooth, at the cost of some bias.}
#'   \item{`"level"`}{(the default for counts) the universal threshold of the
#'     \eqn{n/2^d} coefficients that level \eqn{d} has in a single Haar basis,
#'     \eqn{\lambda_d = \sqrt{2 \log(n/2^d)}}: lower at coarse levels, where
#'     there are fewer coefficients to guard against (the coarsest level of a
#'     power-of-two signal is not thresholded). For counts it gives about 12
#'     percent less error than `"universal"` on the Blocks and Bumps intensities.}
#'   \item{a number}{\eqn{\lambda} itself, in units of the noise standard
#'     deviation (of \eqn{\sqrt{S}} for counts). `threshold = 0` keeps every
#'     coefficient and gives back the signal.}
#' }
#' `rule` says what happens to a coefficient \eqn{z} (in units of the noise)
#' above the threshold; those at or below it become 0:
#' \describe{
#'   \item{`"hard"`}{keep it: \eqn{z}. The default with `"universal"`,
#'     `"level"` and a numeric threshold.}
#'   \item{`"garrote"`}{the non-negative garrote, \eqn{z - \lambda^2/z}: large
#'     coefficients are barely shrunk, small ones a lot. The default with
#'     `"sure"`.}
#'   \item{`"soft"`}{shrink it towards 0 by the threshold: \eqn{z -
#'     \lambda \, \mathrm{sign}(z)}{z - lambda sign(z)}.}
#' }
#' For counts the rule acts on the standardised difference
#' \eqn{(F - G)/\sqrt{S}}, and the proportion becomes \eqn{1/2 +
#' \sqrt{S} \, \delta(z) / (2S)}{1/2 + sqrt(S) delta(z) / (2S)}, with \eqn{\delta}{delta}
#' the rule's shrinkage function.
#'
#' @section Lengths that are not a power of two:
#' The TI layout covers \eqn{2^J} samples. A signal of any other length is
#' extended to the next power of two by appending its mirror image (its last
#' samples in reverse order, \eqn{y_n, y_{n-1}, \dots}), denoised, and cut
#' back to its first \eqn{n} values. The universal threshold uses the
#' original length \eqn{n}. The transform treats the (extended) signal as
#' periodic, so the estimate near one end can borrow from the other end.
#'
#' @param x The noisy signal: a numeric vector without missing or infinite
#'   values; for `family = "poisson"` non-negative whole numbers (counts).
#' @param family `"gaussian"` for additive Gaussian noise or `"poisson"` for
#'   counts.
#' @param threshold `NULL` (the default: `"sure"` for Gaussian noise,
#'   `"level"` for counts), `"sure"`, `"universal"`, `"level"` or a single
#'   non-negative number; see Thresholds and rules.
#' @param rule `NULL` (the default: `"garrote"` with `"sure"`, `"hard"`
#'   otherwise), `"hard"`, `"soft"` or `"garrote"`.
#' @param sigma The noise standard deviation for `family = "gaussian"`, or
#'   `NULL` (the default) to estimate it from the data.
#' @return A numeric vector of the length of `x`: the estimated signal
#'   (Gaussian) or intensity (Poisson). For Gaussian noise it carries the
#'   attributes `"sigma"`, the noise standard deviation used, and
#'   `"threshold"`, the threshold of each level in units of `sigma`, finest
#'   level first.
#' @references
#' Coifman, R. R. and Donoho, D. L. (1995). Translation-invariant de-noising.
#' In \emph{Wavelets and Statistics}, Lecture Notes in Statistics 103,
#' 125--150.
#'
#' Donoho, D. L. and Johnstone, I. M. (1995). Adapting to unknown smoothness
#' via wavelet shrinkage. \emph{Journal of the American Statistical
#' Association} 90, 1200--1224.
#'
#' Gao, H.-Y. (1998). Wavelet shrinkage denoising using the non-negative
#' garrote. \emph{Journal of Computational and Graphical Statistics} 7,
#' 469--488.
#'
#' Kolaczyk, E. D. (1999). Bayesian multiscale models for Poisson processes.
#' \emph{Journal of the American Statistical Association} 94, 920--933.
#' @seealso [test_signal()] and [test_intensity()] for test data;
#'   [ti_table()] and [ti_reconstruct()] for the machinery.
#' @examples
#' set.seed(1)
#' f <- test_signal("heavisine", 1024, sd = 7)
#' y <- f + rnorm(1024)
#' est <- ti_denoise(y)
#' c(noisy = mean((y - f)^2), denoised = mean((est - f)^2))
#' attr(est, "sigma")
#'
#' # the universal threshold with hard thresholding: smoother, more biased
#' est2 <- ti_denoise(y, threshold = "universal")
#' mean((est2 - f)^2)
#'
#' # counts
#' lambda <- test_intensity("blocks", 1024, mean = 10)
#' counts <- rpois(1024, lambda)
#' rate <- ti_denoise(counts, family = "poisson")
#' c(noisy = mean((counts - lambda)^2), denoised = mean((rate - lambda)^2))
#' @export
ti_denoise <- function(x, family = c("gaussian", "poisson"), threshold = NULL, rule = NULL,
                       sigma = NULL) {
  family <- match.arg(family)
  if (!(is.numeric(x) || is.logical(x)) || length(x) == 0L) {
    stop("`x` must be a non-empty numeric vector", call. = FALSE)
  }
  # The length first: is.finite() of a long compact sequence (1:n) would
  # expand it before it could be refused.
  if (length(x) > 2^29) {
    stop("`x` is too long: at most 2^29 values are supported", call. = FALSE)
  }
  if (!all(is.finite(x))) {
    stop("`x` must not contain missing or infinite values", call. = FALSE)
  }
  if (is.null(threshold)) {
    threshold <- if (family == "gaussian") "sure" else "level"
  }
  if (is.character(threshold)) {
    threshold <- match.arg(threshold, c("sure", "universal", "level"))
  } else if (!is.numeric(threshold) || length(threshold) != 1L || !is.finite(threshold) ||
             threshold < 0) {
    stop("`threshold` must be \"sure\", \"universal\", \"level\" or a single ",
         "non-negative number", call. = FALSE)
  }
  if (is.null(rule)) {
    rule <- if (identical(threshold, "sure")) "garrote" else "hard"
  }
  rule <- match.arg(rule, c("hard", "soft", "garrote"))
  if (identical(threshold, "sure")) {
    if (family == "poisson") {
      stop("threshold = \"sure\" is for family = \"gaussian\"; use \"level\", ",
           "\"universal\" or a number", call. = FALSE)
    }
    if (rule == "hard") {
      stop("threshold = \"sure\" needs rule = \"garrote\" or \"soft\": ",
           "the risk estimate does not hold for hard thresholding", call. = FALSE)
    }
  }
  if (!is.null(sigma)) {
    if (family != "gaussian") {
      stop("`sigma` applies to family = \"gaussian\" only", call. = FALSE)
    }
    if (!is.numeric(sigma) || length(sigma) != 1L || !is.finite(sigma) || sigma <= 0) {
      stop("`sigma` must be NULL or a single positive number", call. = FALSE)
    }
  }
  if (family == "poisson" && (any(x < 0) || any(x != floor(x)))) {
    stop("`x` must hold non-negative whole numbers (counts) for family = \"poisson\"",
         call. = FALSE)
  }
  x <- as.double(x)
  if (family == "gaussian") {
    denoise_gaussian(x, threshold, rule, sigma)
  } else {
    denoise_poisson(x, threshold, rule)
  }
}

# Mirror x onto its end up to the next power of two, so that the TI layout
# covers every sample.
extend_to_power_of_two <- function(x) {
  n <- length(x)
  big <- 2^ceiling(log2(n))
  if (big == n) {
    return(x)
  }
  c(x, x[n:(2 * n - big + 1)])
}

# Thresholds per level (finest first) that do not look at the data; n is
# the length before any mirroring.
fixed_thresholds <- function(threshold, n, levels) {
  if (is.numeric(threshold)) {
    return(rep(threshold, levels))
  }
  switch(threshold,
    universal = rep(sqrt(2 * log(n)), levels),
    level = sqrt(2 * log(pmax(n / 2^seq_len(levels), 1)))
  )
}

# The shrinkage functions on coefficients z in units of the noise; lambda is
# one value, or one per row of the matrix z (it recycles down the columns).
shrink <- function(z, lambda, rule) {
  lambda <- rep_len(lambda, length(z))
  keep <- abs(z) > lambda
  out <- switch(rule,
    hard = z * keep,
    soft = sign(z) * (abs(z) - lambda) * keep,
    # keep guards the division: a kept z is never 0
    garrote = ifelse(keep, z - lambda^2 / ifelse(keep, z, 1), 0)
  )
  dim(out) <- dim(z)
  out
}

bit_reverse <- function(k, bits) {
  r <- integer(length(k))
  for (b in seq_len(bits)) {
    r <- r * 2L + k %% 2L
    k <- k %/% 2L
  }
  r
}

# 0-based first sample of the 2^d samples behind each column of TI level d:
# element t of shift block k starts at 2^d t - reverse_d(k) (mod N).
level_starts <- function(d, N) {
  width <- N %/% 2^d
  k <- rep(0:(2^d - 1), each = width)
  t <- rep(0:(width - 1), times = 2^d)
  (2^d * t - bit_reverse(k, d)) %% N
}

# The level-d part of the shift-averaged Haar synthesis: the signal
# 2^-d sum_a u[a] psi_a, where psi_a is the orthonormal Haar wavelet of
# scale 2^d starting at sample a (u indexed by start: u[a + 1]). A sample is
# covered by the first half of h = 2^(d-1) of these wavelets and by the
# second half of the h before them, so with cyclic prefix sums cs each
# output is (cs[i + 2h] - cs[i + h]) - (cs[i + h] - cs[i]): O(N) per level.
level_synthesis <- function(u, d) {
  N <- length(u)
  h <- 2^(d - 1)
  cs <- cumsum(c(u[(N - 2 * h + 1):N], u))
  2^(-1.5 * d) * (cs[(2 * h + 1):(2 * h + N)] - 2 * cs[(h + 1):(h + N)] + cs[1:N])
}

# Level thresholds (in units of the noise) minimising Stein's unbiased risk
# estimate of the shift-averaged estimate, by coordinate descent over the
# levels (coarse to fine) on a grid from 0 to the cap. With y in units of
# the noise and fhat = mean(y) + sum_d 2^-d sum_c delta(z_dc) psi_dc, the
# risk estimate is
#   ||fhat - y||^2 - N + 2 (1 + sum_d 2^-d sum_c delta'(z_dc)).
# fhat - y is the synthesis of delta(z) - z, kept level by level so that a
# level's candidates cost O(N) each.
sure_levels <- function(z, rule, cap, sweeps = 1L, steps = 20L) {
  levels <- nrow(z)
  N <- ncol(z)
  grid <- seq(0, cap, length.out = steps + 1L)
  zs <- z
  for (d in seq_len(levels)) {
    zs[d, level_starts(d, N) + 1L] <- z[d, ]
  }
  # For one level at threshold l: the synthesis of delta(z) - z and the
  # summed slope delta'(z). With the level sorted once by decreasing |z|,
  # the kept coefficients at any threshold are the first m of that order
  # and the slope sums are prefix sums. z = 0 is never kept, so 1/z is
  # finite wherever it is used.
  prepare <- function(zd) {
    o <- order(abs(zd), decreasing = TRUE)
    inv <- 1 / zd[o]
    list(z = zd, o = o, az = abs(zd[o]), inv = inv, inv2 = c(0, cumsum(inv^2)))
  }
  level_terms <- function(lv, d, l) {
    m <- sum(lv$az > l)                  # kept: the first m in sorted order
    u <- -lv$z
    if (m > 0) {
      kept <- lv$o[seq_len(m)]
      u[kept] <- if (rule == "garrote") -l^2 * lv$inv[seq_len(m)] else -l * sign(lv$z[kept])
    }
    slope <- if (rule == "garrote") m + l^2 * lv$inv2[m + 1L] else m
    list(v = level_synthesis(u, d), slope = slope)
  }
  lambda <- rep(cap, levels)
  prepared <- lapply(seq_len(levels), function(d) prepare(zs[d, ]))
  part <- lapply(seq_len(levels), function(d) level_terms(prepared[[d]], d, cap)$v)
  total <- Reduce(`+`, part)
  for (sweep in seq_len(sweeps)) {
    for (d in rev(seq_len(levels))) {
      rest <- total - part[[d]]
      risk <- vapply(grid, function(l) {
        terms <- level_terms(prepared[[d]], d, l)
        sum((rest + terms$v)^2) + 2 * 2^-d * terms$slope
      }, numeric(1))
      lambda[d] <- grid[which.min(risk)]
      part[[d]] <- level_terms(prepared[[d]], d, lambda[d])$v
      total <- rest + part[[d]]
    }
  }
  lambda
}

denoise_gaussian <- function(x, threshold, rule, sigma) {
  n <- length(x)
  xe <- extend_to_power_of_two(x)
  levels <- as.integer(round(log2(length(xe))))
  if (levels == 0L) {
    return(structure(x, sigma = if (is.null(sigma)) NA_real_ else sigma,
                     threshold = numeric(0)))
  }
  diffs <- ti_table(xe)$difftable[-1L, , drop = FALSE]
  # Level d differences sum 2^(d-1) samples on each side; dividing by
  # 2^(d/2) makes them orthonormal, so their noise is sigma at every level.
  norm <- 2^(seq_len(levels) / 2)
  w <- diffs / norm
  if (is.null(sigma)) {
    sigma <- stats::median(abs(w[1L, ])) / 0.6745
    if (sigma == 0) {
      warning("the noise level estimated from `x` is 0 (more than half of its ",
              "neighbouring differences vanish): `x` is returned unchanged; ",
              "give `sigma` to smooth it", call. = FALSE)
      return(structure(x, sigma = 0, threshold = rep(0, levels)))
    }
  }
  z <- w / sigma
  lambda <- if (identical(threshold, "sure")) {
    sure_levels(z, rule, sqrt(2 * log(n)))
  } else {
    fixed_thresholds(threshold, n, levels)
  }
  half <- shrink(z, lambda, rule) * (sigma * norm / 2)
  out <- ti_reconstruct(sum(xe), half, -half, weight = "half")[seq_len(n)]
  structure(out, sigma = sigma, threshold = lambda)
}

denoise_poisson <- function(x, threshold, rule) {
  n <- length(x)
  if (sum(x) == 0) {
    return(numeric(n))
  }
  xe <- extend_to_power_of_two(x)
  levels <- as.integer(round(log2(length(xe))))
  if (levels == 0L) {
    return(x)
  }
  tab <- ti_table(xe)
  sums <- tab$sumtable[-1L, , drop = FALSE]
  diffs <- tab$difftable[-1L, , drop = FALSE]
  # A non-empty pair has S >= 1, so the guarded root only matters for empty
  # pairs, whose difference is 0 and stays 0 under every rule.
  root <- sqrt(pmax(sums, 1))
  lambda <- fixed_thresholds(threshold, n, levels)
  kept <- shrink(diffs / root, lambda, rule) * root
  prop <- (sums + kept) / (2 * pmax(sums, 1))
  # A member that counted zero is taken as at least half a count, so that no
  # proportion is 0 or 1 and every logarithm is finite.
  half_count <- 0.5 / pmax(sums, 1)
  prop <- pmin(pmax(prop, half_count), 1 - half_count)
  prop[sums == 0] <- 0.5
  logint <- ti_reconstruct(log(sum(xe)), log(prop), log1p(-prop), weight = "unit")
  # Every shift's estimate keeps the total count, but their geometric mean
  # falls short of it where the shifts disagree (at jumps and peaks): put the
  # total back.
  rate <- exp(logint)
  rate <- rate * (sum(xe) / sum(rate))
  rate[seq_len(n)]
}
