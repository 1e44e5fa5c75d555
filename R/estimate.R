# The estimate of ti_denoise() as R users handle fits: it keeps the class and
# attributes of the signal, so that a ts, zoo or xts stays one, between two
# classes of its own: "dorvix_estimate" in front, for the methods of a fitted
# model, and "dorvix_fitted" at the end, for arithmetic and the Math
# functions.  Arithmetic is reached last so that the signal's own Ops method
# (Ops.ts, Ops.zoo) dispatches first, as it does for the other operand: two
# different methods would make R (before 4.3) warn and drop both.  Theirs
# ends in NextMethod(), which reaches ours, and ours works on the plain
# fitted values, so that `est - truth` is a vector (or ts, ...) like `truth`.
#
# xts arithmetic never reaches ours (Ops.xts goes straight to the internal
# operators and gives its result the classes and attributes of its first
# operand), and neither does lag() on a ts nor an assignment: the methods
# read the estimate only while its values are those ti_denoise() made, on
# the data's times (is_intact), and take anything else for the plain values
# it holds.
#
# The data is kept as the attribute "data": a reference to the caller's
# object, not a copy, for residuals() and plot().  The noise level is kept
# compactly in the details (attribute "denoise"): one sd per signal and the
# curves of the signals whose noise was followed along them; sigma() spreads
# them out in the shape the call's choices give.

#' Methods for the estimate of ti_denoise()
#'
#' The estimate keeps the class and attributes of the signal (a `ts`, `zoo`
#' or `xts` stays one) with the class `"dorvix_estimate"` in front (and
#' `"dorvix_fitted"` at the end), the estimation details (attributes
#' `"denoise"` and `"threshold"`) and the data (attribute `"data"`), and has
#' the methods of a fitted model.  Arithmetic and the `Math` functions
#' (`log`, `sqrt`, ...) work on the fitted values and give an object of the
#' signal's own class; so does `fitted()`.  A list of signals gives a list of
#' estimates (class `"dorvix_estimates"`) whose methods give a list of their
#' results, one table (`as.data.frame()`, `summary()`) or one plot.
#'
#' @param x,object An estimate from [ti_denoise()] (or a list of them).
#' @param n How many values `print()` shows (rows for many signals).
#' @param parm Which values `confint()` gives: positions, or names of a named
#'   signal (row names of a matrix); all of them by default.
#' @param level The confidence level of the band.
#' @param type The band `confint()` gives: `"pointwise"` (the default), which
#'   holds the truth at each value with probability `level`, or
#'   `"simultaneous"`, made to hold the whole true curve at once with
#'   probability `level` (see Bands).
#' @param newdata Not taken: the estimate is made at the signal's own values.
#' @param se.fit Whether `predict()` also gives the standard errors.
#' @param ... Ignored.
#' @return
#'   \describe{
#'     \item{`fitted()`, `predict()`}{the estimate with the class and
#'       attributes of the signal alone; `predict(se.fit = TRUE)` a list of
#'       `fit`, `se.fit` (the pointwise standard errors, in the same shape)
#'       and `residual.scale` (`sigma()`), as [stats::predict.lm()] gives.}
#'     \item{`residuals()`}{the data less the estimate, likewise.}
#'     \item{`sigma()`}{the noise standard deviation: one number per signal
#'       (a named vector for a matrix) where the signal's noise is one
#'       level, as R's `sigma()` of a model is; a curve, one value per
#'       value of the signal with the signal's class and time base (a `ts`,
#'       `zoo` or `xts` like it, a matrix like a matrix), where it was
#'       followed along the signal: found changing by `noise = "auto"` (the
#'       default of `threshold = "auto"`), asked for by `noise = "local"`,
#'       or given per value (`sigma`).  For a matrix of which some signals
#'       were followed, the curves of all, flat for the others.  For counts,
#'       the noise sd of each count under the noise level the band was made
#'       under: \eqn{s \sqrt{\hat\lambda + 3/8}}{s sqrt(fit + 3/8)}, `s`
#'       the noise sd of Anscombe's root (`attr(est, "denoise")$sigma`:
#'       estimated by the adaptive choices, near 1 for Poisson counts and
#'       above 1 for overdispersed ones; 1 for the multiscale model), carried
#'       to the counts as the standard errors are.}
#'     \item{`confint()`}{the bounds `fitted -/+ c` times the standard
#'       error, `c = qnorm((1 + level) / 2)` for the pointwise band and the
#'       larger multiplier of the band over the whole curve for
#'       `type = "simultaneous"` (see Bands): an `n` x 2 matrix with columns
#'       named as R names them (`"2.5 %"`, `"97.5 %"`), a `ts`, `zoo` or
#'       `xts` on the signal's times; for a matrix of several signals, a list
#'       of such matrices, one per signal, named by its columns.}
#'     \item{`summary()`}{an object printing what was chosen for each
#'       signal (filter, boundary, rule, noise model, and the estimate the
#'       check kept where it kept another), its noise sd (for
#'       counts that of Anscombe's root, `s` above), the sd
#'       of the residuals and, where the procedure estimated it, the error
#'       (Stein's estimate of the risk of the estimate kept, per value, in
#'       squared units of the signal) and its degrees of freedom (the sum of
#'       the derivatives of each fitted value by its datum; given under one
#'       noise level); its `signals` element is that table.}
#'     \item{`print()`, `plot()`}{`x`, invisibly.}
#'   }
#' @details The standard errors are kept by `ti_denoise(..., se = TRUE)`
#'   (element `se` of the `"denoise"` attribute: `NULL` when not asked for, a
#'   vector of `n` values or an `n` x `k` matrix for `k` signals);
#'   `confint()` and `predict(se.fit = TRUE)` refuse an estimate made
#'   without them.  For counts the bounds are taken on the scale of
#'   Anscombe's root, where the estimate is made, and mapped back: they are
#'   never negative.
#'
#'   The standard error holds the estimate's bias where the data show it
#'   (`?ti_denoise`, "Standard errors and bands"), so the pointwise band
#'   covers the truth near jumps and peaks as well as on smooth stretches.
#'
#'   An estimate whose values or times have changed since ti_denoise() made
#'   them (xts arithmetic, `lag()` and assignments keep the attributes of an
#'   object, but not its meaning) prints, plots and summarises as the plain
#'   values it holds, and `residuals()`, `sigma()`, `confint()` and
#'   `predict()` refuse it.
#' @section Bands:
#'   A pointwise band answers "where is the curve at this value?": at each
#'   value on its own it holds the truth with probability `level`, so about
#'   one value in twenty of a 95 % band lies outside it somewhere along a
#'   long signal, and a bump that rises out of it at a few values may be
#'   noise.  The simultaneous band (`type = "simultaneous"`) answers "is
#'   this bump real?": it is made to hold the whole true curve at once with
#'   probability `level`, so a feature that no curve inside it can do
#'   without (a bump whose lower bound clears the level around it, a jump
#'   between bands that do not overlap) is in the data beyond what the
#'   noise makes.  It is the pointwise band widened by one multiplier per
#'   signal, the `c` at which the tube formula (Sun and Loader 1994)
#'   \deqn{P(\max_i |Z_i| > c) \approx 2 (1 - \Phi(c)) + \frac{\kappa}{\pi}
#'   e^{-c^2/2}}{P(max |Z| > c) ~ 2 (1 - Phi(c)) + kappa / pi exp(-c^2 / 2)}
#'   equals `1 - level`, \eqn{Z_i} the standardised error of value i and
#'   \eqn{\kappa = \sum_i \arccos \rho_i}{kappa = sum arccos(rho_i)} the
#'   length of its path, \eqn{\rho_i} the correlation of neighbouring
#'   values' errors; for errors that change from value to value, the bound
#'   of the chance that they pass `c` between two values,
#'   \eqn{2 (1 - \Phi(c)) + \sum_i 4 T(c, \tan(\theta_i / 2))}{2 (1 -
#'   Phi(c)) + sum 4 T(c, tan(theta_i / 2))}, \eqn{\theta_i = \arccos
#'   \rho_i}{theta_i = arccos(rho_i)} and T Owen's function, of which the
#'   tube formula is the smooth limit (`attr(est, "denoise")$band_angles`
#'   keeps the angles, binned); never wider than the Bonferroni band of the
#'   `n` values.  Smooth
#'   errors (a long, strongly correlated path) give a multiplier little
#'   above the pointwise one; errors that change from value to value give
#'   one near Bonferroni's.  It holds the whole curve as often as the
#'   standard errors are right everywhere: where the estimate's bias sits
#'   at a few values the band does not widen enough (the fast start of a
#'   Doppler signal), it holds the curve less often than
#'   `level`.  Its measured coverage is in `bench/BANDS.md` of the sources.
#' @references Sun, J. and Loader, C. R. (1994). Simultaneous confidence
#'   bands for linear regression and smoothing. \emph{The Annals of
#'   Statistics} 22, 1328-1345.
#' @seealso [ti_denoise()], [plot.dorvix_estimate()],
#'   [as.data.frame.dorvix_estimate()]
#' @examples
#' set.seed(1)
#' y <- ts(test_signal("bumps", 512, sd = 7) + rnorm(512) * seq(1, 3, length.out = 512),
#'         start = 2000, frequency = 52)
#' est <- ti_denoise(y)
#' est
#' summary(est)
#' plot(est)
#' class(est - y)                 # "ts": arithmetic gives the signal's class
#' sd(residuals(est))
#' range(sigma(est))              # the noise level along the signal, a ts
#' head(as.data.frame(est))
#' # Is a bump real?  The band over the whole curve at 95 %.
#' b <- ti_denoise(y, se = TRUE)
#' whole <- confint(b, type = "simultaneous")
#' mean(whole[, 2] - whole[, 1]) / mean(confint(b)[, 2] - confint(b)[, 1])
#' @importFrom stats confint fitted predict residuals sigma
#' @name dorvix_estimate
NULL

# The estimate of the signal `x`: its data kept beside it, and the classes
# around the signal's.
as_estimate <- function(est, x) {
  attr(est, "data") <- x
  oldClass(est) <- c("dorvix_estimate", oldClass(est), "dorvix_fitted")
  est
}

estimate_attributes <- c("data", "denoise", "threshold")

# The attributes of the fitted values: the signal's alone.
fit_attributes <- function(x) {
  a <- attributes(x)
  a[estimate_attributes] <- NULL
  kept <- setdiff(oldClass(x), c("dorvix_estimate", "dorvix_fitted"))
  a$class <- if (length(kept)) kept
  a
}

# The fitted values with the class and attributes of the signal alone (in
# their order).
fitted_values <- function(x) {
  for (a in estimate_attributes) attr(x, a) <- NULL
  kept <- setdiff(oldClass(x), c("dorvix_estimate", "dorvix_fitted"))
  oldClass(x) <- if (length(kept)) kept
  x
}

# Values as doubles with their dimensions alone: n values, or n x k.
plain_values <- function(x) {
  v <- as.double(unclass(x))
  if (length(dim(x)) == 2L) dim(v) <- dim(x)
  v
}

# n values (or n x k) with the fitted values' class and attributes: the
# signal's shape and time base.
like_fit <- function(values, object) {
  attributes(values) <- fit_attributes(object)
  values
}

# An n x c matrix of values on the signal's times: a ts, zoo or xts like
# the signal (the attributes of a zoo or xts are its index and class), else
# a matrix with the signal's names as row names.
as_series <- function(m, object) {
  a <- fit_attributes(object)
  if (!is.null(a$tsp)) return(stats::ts(m, start = a$tsp[1L], frequency = a$tsp[3L]))
  if (!is.null(a$index)) {
    a$dim <- dim(m)
    a$dimnames <- list(NULL, colnames(m))
    a$names <- NULL
    attributes(m) <- a
    return(m)
  }
  rownames(m) <- if (!is.null(a$names)) a$names else a$dimnames[[1L]]
  m
}

# The signals' names: the columns of a matrix, else NULL.
signal_names <- function(x) if (length(dim(x)) == 2L) colnames(x)

# Whether `x` still holds the values ti_denoise() made, on the data's
# times (see the top of this file).
is_intact <- function(x) {
  details <- attr(x, "denoise")
  data <- attr(x, "data")
  is.list(details) && !is.null(details$fit_sum) && !is.null(data) &&
    length(x) == length(data) && identical(attr(x, "tsp"), attr(data, "tsp")) &&
    identical(attr(x, "index"), attr(data, "index")) &&
    identical(sum(unclass(x)), details$fit_sum)
}

# `object` as the estimate ti_denoise() made, or a refusal.
estimate_of <- function(object) {
  if (!is_intact(object))
    refuse(if (is.null(attr(object, "data")))
             "`object` has lost its data (attribute \"data\"): compute data - fitted(object)"
           else "`object` is no longer the estimate ti_denoise() made: its values or times have changed (xts arithmetic, lag() and assignments keep an estimate's attributes on other values); fitted(object) gives the values it holds")
  object
}

#' @rdname dorvix_estimate
#' @export
fitted.dorvix_estimate <- function(object, ...) fitted_values(object)

#' @rdname dorvix_estimate
#' @export
residuals.dorvix_estimate <- function(object, ...) {
  object <- estimate_of(object)
  like_fit(plain_values(attr(object, "data")) - plain_values(object), object)
}

#' @rdname dorvix_estimate
#' @export
sigma.dorvix_estimate <- function(object, ...) {
  object <- estimate_of(object)
  s <- noise_sd(object)
  if (sigma_is_curve(attr(object, "denoise"))) like_fit(s, object)
  else stats::setNames(s, signal_names(object))
}

# Whether sigma() is a curve: for counts (whose sd follows the intensity)
# and wherever a signal's noise was followed along it; one level is one
# number, as R's sigma() of a model.
sigma_is_curve <- function(details) details$family == "poisson" || any(!is.na(details$along))

# The noise sd as plain values: one per signal, or the curves (n, or n x k)
# where a signal's noise was followed along it.
noise_sd <- function(object) {
  d <- attr(object, "denoise")
  if (d$family == "poisson") return(count_sd(plain_values(object), d$sigma))
  if (!sigma_is_curve(d)) return(d$sigma)
  curves <- matrix(rep(d$sigma, each = d$n), d$n, d$signals)
  for (j in which(!is.na(d$along))) curves[, j] <- d$sigma_along[, d$along[j]]
  if (length(dim(object)) < 2L) dim(curves) <- NULL
  curves
}

# The sd of counts whose root 2 sqrt(x + 3/8) has noise sd `s` (one per
# signal): the root moves with the count by 1 / sqrt(x + 3/8), which is how
# the band's standard errors are carried to the counts too.
count_sd <- function(fit, s) {
  per_value <- if (length(dim(fit)) == 2L) rep(s, each = nrow(fit)) else s
  out <- per_value * sqrt(pmax(fit, 0) + 3 / 8)
  dim(out) <- dim(fit)
  out
}

# The pointwise standard errors as plain values (n, or n x k), or a refusal
# saying how to get them.
standard_errors <- function(object) {
  se <- attr(object, "denoise")$se
  if (is.null(se))
    refuse("the estimate has no standard errors: make it with ti_denoise(..., se = TRUE), which keeps them")
  se
}

# The pointwise band of each family: lower and upper bounds (plain, the
# shape of `fit`) from the fit, its standard errors and the normal quantile.
# Counts are estimated on the scale of Anscombe's root 2 sqrt(x + 3/8),
# where the band is symmetric and the standard error is se / sqrt(fit +
# 3/8); mapped back it stays above 0.
band_rules <- list(
  gaussian = function(fit, se, z) list(lower = fit - z * se, upper = fit + z * se),
  poisson = function(fit, se, z) {
    root <- 2 * sqrt(fit + 3 / 8)
    half <- z * se / sqrt(fit + 3 / 8)
    back <- function(r) pmax((pmax(r, 0) / 2)^2 - 3 / 8, 0)
    list(lower = back(root - half), upper = back(root + half))
  })

# The band's two kinds: at each value, or over the whole curve.
band_types <- c("pointwise", "simultaneous")

# The band at `level` of each signal (type "pointwise" or "simultaneous").
confidence_band <- function(object, level, type = "pointwise") {
  d <- attr(object, "denoise")
  se <- standard_errors(object)
  z <- rep(band_multiplier(d, level, type), each = d$n)
  band_rules[[d$family]](plain_values(object), se, z)
}

# The multiplier of the standard errors, one per signal: the normal quantile
# at each value; over the whole curve the c at which the chance that the
# standardised error leaves the band anywhere along the signal is at most
# 1 - level by the bound of its passes through c,
#     2 (1 - Phi(c)) + sum_i 4 T(c, tan(theta_i / 2)),
# theta_i the angle between neighbouring values' errors (core_bands.h: the
# native code reports them binned, `band_angles`, each bin's count and sum of
# tangents) and T Owen's function; the tube formula for smooth errors (Sun
# and Loader 1994), never above Bonferroni's qnorm(1 - (1 - level) / (2 n)).
band_multiplier <- function(details, level, type) {
  alpha <- 1 - level
  pointwise <- stats::qnorm(1 - alpha / 2)
  if (type == "pointwise") return(rep(pointwise, details$signals))
  bonferroni <- stats::qnorm(1 - alpha / (2 * details$n))
  if (is.null(details$band_angles)) return(rep(bonferroni, details$signals))
  angles <- matrix(details$band_angles, ncol = details$signals)
  bins <- nrow(angles) / 2
  vapply(seq_len(details$signals), function(j) {
    count <- angles[seq_len(bins), j]
    held <- count > 0
    tangent <- angles[bins + seq_len(bins), j][held] / count[held]
    count <- count[held]
    miss <- function(c) 2 * stats::pnorm(-c) + 4 * sum(count * owen_t(c, tangent)) - alpha
    if (miss(bonferroni) >= 0) return(bonferroni)
    stats::uniroot(miss, c(pointwise, bonferroni), tol = 1e-10)$root
  }, 0)
}

# Owen's T(h, a) = (1 / 2 pi) int_0^a exp(-h^2 (1 + x^2) / 2) / (1 + x^2) dx
# for h >= 0 and a > 0 (a vector): Gauss-Legendre quadrature of 32 points
# for a <= 1; above, T(h, a) = (Phi(h) + Phi(a h)) / 2 - Phi(h) Phi(a h) -
# T(a h, 1 / a).
owen_t <- function(h, a) {
  rule <- gauss_legendre()
  inner <- function(h, a) {
    x <- outer(a, (rule$nodes + 1) / 2)
    a / 2 * as.vector((exp(-h^2 * (1 + x^2) / 2) / (1 + x^2)) %*% rule$weights) / (2 * pi)
  }
  out <- numeric(length(a))
  small <- a <= 1
  out[small] <- inner(h, a[small])
  for (k in which(!small)) {
    ah <- a[k] * h
    out[k] <- (stats::pnorm(h) + stats::pnorm(ah)) / 2 - stats::pnorm(h) * stats::pnorm(ah) -
      inner(ah, 1 / a[k])
  }
  out
}

# The nodes and weights of the 32-point Gauss-Legendre rule on [-1, 1]
# (Golub and Welsch), made once per session.
gauss_legendre <- function() {
  if (is.null(notes$gauss_legendre)) {
    k <- seq_len(31)
    jacobi <- matrix(0, 32, 32)
    jacobi[cbind(k, k + 1)] <- jacobi[cbind(k + 1, k)] <- k / sqrt(4 * k^2 - 1)
    e <- eigen(jacobi, symmetric = TRUE)
    notes$gauss_legendre <- list(nodes = e$values, weights = 2 * e$vectors[1, ]^2)
  }
  notes$gauss_legendre
}

# R's names of a band's columns ("2.5 %", "97.5 %"), as confint.lm gives them.
percent_names <- function(level) {
  a <- c(1 - level, 1 + level) / 2
  paste(format(100 * a, trim = TRUE, scientific = FALSE, digits = 3), "%")
}

#' @rdname dorvix_estimate
#' @export
confint.dorvix_estimate <- function(object, parm, level = 0.95, type = "pointwise", ...) {
  object <- estimate_of(object)
  check_level(level)
  type <- match_option(type, band_types, "type")
  band <- confidence_band(object, level, type)
  rows <- if (!missing(parm)) value_positions(parm, object)
  one_signal <- function(j) {
    m <- if (is.null(j)) cbind(band$lower, band$upper) else cbind(band$lower[, j], band$upper[, j])
    colnames(m) <- percent_names(level)
    m <- as_series(m, object)
    if (is.null(rows)) m else m[rows, , drop = FALSE]
  }
  if (length(dim(object)) < 2L || ncol(object) == 1L) return(one_signal(NULL))
  out <- lapply(seq_len(ncol(object)), one_signal)
  names(out) <- signal_names(object)
  out
}

# Positions 1..n of a signal's values, given as positions or names.
value_positions <- function(parm, object) {
  n <- attr(object, "denoise")$n
  labels <- if (length(dim(object)) == 2L) rownames(object) else names(object)
  at <- if (is.character(parm)) match(parm, labels) else if (is.numeric(parm)) parm
  if (length(parm) == 0L || is.null(at) || anyNA(at) || any(at < 1 | at > n | at != floor(at)))
    refuse(sprintf("`parm` must be positions from 1 to %.0f%s, not %s", as.double(n),
                   if (is.null(labels)) "" else " or names of the signal's values",
                   describe_value(parm)))
  as.integer(at)
}

#' @rdname dorvix_estimate
#' @export
predict.dorvix_estimate <- function(object, newdata = NULL, se.fit = FALSE, ...) {
  object <- estimate_of(object)
  if (!is.null(newdata))
    refuse("`newdata` is not taken: the estimate is made at the signal's own values, which predict() gives; interpolate fitted(object) (approx()) for others")
  check_flag(se.fit, "se.fit")
  fit <- fitted_values(object)
  if (!se.fit) return(fit)
  list(fit = fit, se.fit = like_fit(standard_errors(object), object),
       residual.scale = sigma.dorvix_estimate(object))
}

#' @export
`[.dorvix_estimate` <- function(x, ...) {
  values <- fitted_values(x)
  values[...]
}

#' @export
Ops.dorvix_fitted <- function(e1, e2) {
  if (inherits(e1, "dorvix_fitted")) e1 <- fitted_values(e1)
  if (missing(e2)) return(get(.Generic)(e1))
  if (inherits(e2, "dorvix_fitted")) e2 <- fitted_values(e2)
  get(.Generic)(e1, e2)
}

#' @export
Math.dorvix_fitted <- function(x, ...) get(.Generic)(fitted_values(x), ...)

# ---- summary --------------------------------------------------------------

#' @rdname dorvix_estimate
#' @export
summary.dorvix_estimate <- function(object, ...) {
  if (!is_intact(object)) return(summary(fitted_values(object), ...))
  d <- attr(object, "denoise")
  structure(list(family = d$family, threshold = d$threshold, levels = d$levels, n = d$n,
                 sigma_given = isTRUE(d$sigma_given), candidates = nrow(d$risks),
                 adaptive = !is.null(d$risks),
                 signals = signal_table(object)),
            class = "summary.dorvix_estimate")
}

# One row per signal: what was chosen, the noise sd (the median of its
# curve where it was followed; for counts that of the root), the residuals'
# sd, the estimated error per value (the risk of the estimate kept, where
# one was ranked: the adaptive choices for Gaussian noise), its degrees of
# freedom where defined and, with standard errors, their mean.
signal_table <- function(object) {
  d <- attr(object, "denoise")
  k <- d$signals
  residual <- plain_values(attr(object, "data")) - plain_values(object)
  dim(residual) <- c(d$n, k)
  # The choice's risk of the estimate it returned where there was a choice,
  # else the least ranking risk; none for counts, whose risks (on the root,
  # and no choice) are no error of the counts.  With gaps the choice's risk
  # is that of the observed values.
  observed <- d$n - if (is.null(d$missing)) 0L else rep_len(d$missing, k)
  risk <- if (d$family != "gaussian") rep(NA_real_, k)
  else if (!is.null(d$risk)) rep_len(d$risk, k) / observed
  else if (!is.null(d$risks))
    apply(d$risks, 2L, function(r) if (all(is.na(r))) NA_real_ else min(r, na.rm = TRUE)) / d$n
  else rep(NA_real_, k)
  noise <- if (d$family == "poisson") "Poisson"
           else if (!is.null(d$noise)) d$noise
           else "constant"
  names <- signal_names(object)
  out <- data.frame(signal = if (is.null(names)) seq_len(k) else names,
                    filter = rep_len(d$filter, k), boundary = rep_len(d$boundary, k),
                    rule = rep_len(d$rule, k), noise = rep_len(noise, k),
                    sigma = rep_len(d$sigma, k), residual_sd = sqrt(colMeans(residual^2, na.rm = TRUE)),
                    risk = risk, stringsAsFactors = FALSE)
  if (any(d$missing > 0)) out$missing <- d$missing
  if (!is.null(d$estimator)) {
    out$estimator <- rep_len(d$estimator, k)
    out$mix <- if (is.null(d$shares)) "" else apply(d$shares, 2L, mix_words)
  }
  if (!is.null(d$df)) out$df <- rep_len(d$df, k)
  if (!is.null(d$se)) out$mean_se <- colMeans(matrix(d$se, d$n))
  out
}

# The estimates the choice averaged, with their shares, largest first
# ("spline 0.62, cubic 0.38"), those of 0.5 % or more; "" where one took it
# all (to 0.5 %).
mix_words <- function(shares) {
  shares <- sort(shares[!is.na(shares) & shares >= 0.005], decreasing = TRUE)
  if (!length(shares) || shares[1] >= 0.995) return("")
  paste(sprintf("%s %.2f", names(shares), shares), collapse = ", ")
}

# ---- a list of estimates --------------------------------------------------

# The estimates of a list of signals: the methods give a list of their
# results, one table or one plot.
as_estimates <- function(out) structure(out, class = "dorvix_estimates")

each_estimate <- function(generic) {
  function(object, ...) lapply(unclass(check_estimates(object, "object")), generic, ...)
}

#' @rdname dorvix_estimate
#' @export
fitted.dorvix_estimates <- each_estimate(stats::fitted)

#' @rdname dorvix_estimate
#' @export
residuals.dorvix_estimates <- each_estimate(stats::residuals)

#' @rdname dorvix_estimate
#' @export
sigma.dorvix_estimates <- each_estimate(stats::sigma)

#' @rdname dorvix_estimate
#' @export
confint.dorvix_estimates <- function(object, parm, level = 0.95, type = "pointwise", ...) {
  check_estimates(object, "object")
  if (missing(parm)) lapply(unclass(object), stats::confint, level = level, type = type)
  else lapply(unclass(object), stats::confint, parm = parm, level = level, type = type)
}

#' @rdname dorvix_estimate
#' @export
predict.dorvix_estimates <- each_estimate(stats::predict)

#' @rdname dorvix_estimate
#' @export
summary.dorvix_estimates <- function(object, ...) {
  parts <- lapply(unclass(check_estimates(object, "object")), summary.dorvix_estimate)
  rows <- lapply(seq_along(parts), function(i) {
    t <- parts[[i]]$signals
    names <- names(object)
    element <- if (is.null(names) || !nzchar(names[i])) as.character(i) else names[i]
    t$signal <- if (nrow(t) == 1L) element else paste(element, t$signal, sep = ":")
    t
  })
  structure(list(signals = do.call(rbind_filled, rows),
                 n = vapply(parts, function(p) as.double(p$n), 0),
                 family = parts[[1L]]$family, threshold = parts[[1L]]$threshold),
            class = "summary.dorvix_estimates")
}

# rbind() of data frames whose columns may differ: the missing ones NA.
rbind_filled <- function(...) {
  parts <- list(...)
  columns <- unique(unlist(lapply(parts, names)))
  do.call(rbind, lapply(parts, function(p) {
    for (col in setdiff(columns, names(p))) p[[col]] <- NA
    p[columns]
  }))
}

# ---- what ti_denoise() says about its input ------------------------------

# A noise level cannot be estimated from fewer than 4 values: unless it is
# given (or the values are counts), no level is shrunk and the signal comes
# back as it is, with a message (see finish_estimate).
short_signal_options <- function(x, opts) {
  n <- if (length(dim(x)) == 2L) nrow(x) else length(x)
  if (n < 4L && opts$family == "gaussian" && opts$sigma[1L] <= 0) opts$levels <- 0L
  opts
}

# The estimate of `x` as users get it, with a word when it is `x` itself,
# and once per session, when the family was left to its default, a word on
# whole non-negative numbers: counts have a family of their own, whose
# estimate is never negative.
finish_estimate <- function(est, x, arg, counts_hint = FALSE) {
  details <- attr(est, "denoise")
  if (identical(details$levels, 0L))
    message(if (details$n == 1)
              sprintf("`%s` has 1 value, nothing to smooth: it is returned unchanged", arg)
            else if (details$n < 4 && !isTRUE(details$sigma_given) && details$family == "gaussian")
              sprintf("`%s` has %s, too few to estimate the noise level from (at least 4 are needed): it is returned unchanged; give `sigma` to smooth it",
                      arg, plural(details$n, "value"))
            else sprintf("levels = 0 leaves no level to shrink: `%s` is returned unchanged", arg))
  else if (counts_hint && isTRUE(details$whole) && !isTRUE(notes$counts)) {
    notes$counts <- TRUE
    message(sprintf("`%s` holds whole non-negative numbers: if they are counts, family = \"poisson\" estimates their intensity, which is never negative (this note is shown once per session)",
                    arg))
  }
  details$whole <- NULL
  attr(est, "denoise") <- details
  as_estimate(est, x)
}

# A matrix is taken as signals in columns.  One shaped like an image (as
# many columns as rows, or nearly) may not be meant that way: say so, once
# per session.  A multiple time series is plainly series in columns.
notes <- new.env()
note_matrix_shape <- function(x, arg) {
  if (!is.matrix(x) || stats::is.ts(x) || inherits(x, "zoo") || isTRUE(notes$matrix))
    return(invisible())
  if (ncol(x) > 1L && 2 * ncol(x) >= nrow(x)) {
    notes$matrix <- TRUE
    message(sprintf("`%s` is a %d x %d matrix: its %d columns are denoised as %s of %s each, not as an image (t(%s) takes its rows instead; this note is shown once per session)",
                    arg, nrow(x), ncol(x), ncol(x), plural(ncol(x), "signal"),
                    plural(nrow(x), "value"), arg))
  }
  invisible()
}

# For tests: the once-per-session notes shown again.
reset_notes <- function() rm(list = ls(notes), envir = notes)

# The noise level of the details, in a line however many signals: one
# number, a range along the signal, or a summary over the signals.
describe_sigma <- function(x) {
  given <- if (isTRUE(x$sigma_given)) "given" else "estimated"
  followed <- which(!is.na(x$along))
  if (x$signals == 1L) {
    if (!length(followed)) return(sprintf("%s (%s)", format(x$sigma, digits = 4), given))
    return(sprintf("along the signal, %s to %s (%s)", format(min(x$sigma_along), digits = 4),
                   format(max(x$sigma_along), digits = 4), given))
  }
  if (!length(followed) && x$signals <= 6L)
    return(sprintf("%s (%s)", paste(format(x$sigma, digits = 4), collapse = " "), given))
  sprintf("%s, median %s, from %s to %s over the signals%s", given,
          format(stats::median(x$sigma), digits = 4), format(min(x$sigma), digits = 4),
          format(max(x$sigma), digits = 4),
          if (length(followed)) sprintf(" (followed along %s)", plural(length(followed), "signal"))
          else "")
}
