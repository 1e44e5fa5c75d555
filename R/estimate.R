# The estimate of ti_denoise() as R users handle fits: it keeps the class and
# attributes of the signal, so that a ts, zoo or xts stays one, between two
# classes of its own: "dorvix_estimate" in front, for print(), plot(),
# fitted() and residuals(), and "dorvix_fitted" at the end, for arithmetic
# and the Math functions.  Every other method is the signal's.  Arithmetic
# is reached last so that the signal's own Ops method (Ops.ts, Ops.zoo)
# dispatches first, as it does for the other operand: two different methods
# would make R (before 4.3) warn and drop both.  Theirs ends in NextMethod(),
# which reaches ours, and ours works on the plain fitted values, so that
# `est - truth` is a vector (or ts, ...) like `truth`.
#
# The data is kept as the attribute "data": a reference to the caller's
# object, not a copy, for residuals() and plot().

#' Methods for the estimate of ti_denoise()
#'
#' The estimate keeps the class and attributes of the signal (a `ts`, `zoo`
#' or `xts` stays one) with the class `"dorvix_estimate"` in front (and
#' `"dorvix_fitted"` at the end), the estimation details (attributes
#' `"denoise"`, `"sigma"`, `"threshold"`) and the data (attribute `"data"`).
#' Arithmetic and the `Math` functions (`log`, `sqrt`, ...) work on the
#' fitted values and give an object of the signal's own class; so does
#' `fitted()`. Every other method is the signal's. An `xts` estimate keeps
#' the classes of the `xts` alone, since `xts` arithmetic gives its result
#' the classes of its first operand: its details are the same attributes.
#'
#' @param x,object An estimate from [ti_denoise()].
#' @param n How many values `print()` shows (rows for many signals).
#' @param signal For a matrix of signals, which column `plot()` draws.
#' @param main Title of the plot.
#' @param ... Ignored by `print()`, `fitted()` and `residuals()`; passed to
#'   [graphics::plot.default()] by `plot()`.
#' @return `fitted()`: the estimate with the class and attributes of the
#'   signal alone. `residuals()`: the data less the estimate, likewise.
#'   `print()` and `plot()` return `x` invisibly.
#' @details `print()` shows the shape, the first values and the estimation
#'   details. `plot()` draws, on the signal's own time axis (the time of a
#'   `ts`, `zoo` or `xts`, else the position), the data as grey points and the
#'   estimate as a line, and below it the noise standard deviation used along
#'   the signal (constant unless it was followed along the signal; nothing for
#'   counts).
#' @seealso [ti_denoise()]
#' @examples
#' set.seed(1)
#' y <- ts(test_signal("bumps", 512, sd = 7) + rnorm(512) * seq(1, 3, length.out = 512),
#'         start = 2000, frequency = 52)
#' est <- ti_denoise(y)
#' est
#' plot(est)
#' class(est - y)                 # "ts": arithmetic gives the signal's class
#' sd(residuals(est))
#' head(as.data.frame(attr(est, "denoise")))
#' @name dorvix_estimate
NULL

# The estimate of the signal `x`: its data kept beside it, a noise level
# given per value on x's time base when x is a ts, and the class in front.
as_estimate <- function(est, x) {
  attr(est, "data") <- x
  sigma <- attr(est, "sigma")
  if (stats::is.ts(x) && length(sigma) == length(x) && is.numeric(sigma))
    attr(est, "sigma") <- stats::ts(sigma, start = stats::start(x),
                                    frequency = stats::frequency(x))
  # xts arithmetic gives its result the classes of its first operand,
  # whatever they are: an xts estimate stays a plain xts.
  if (!inherits(x, "xts"))
    oldClass(est) <- c("dorvix_estimate", oldClass(est), "dorvix_fitted")
  est
}

estimate_attributes <- c("data", "denoise", "sigma", "threshold")

# The fitted values with the class and attributes of the signal alone.
fitted_values <- function(x) {
  for (a in estimate_attributes) attr(x, a) <- NULL
  kept <- setdiff(oldClass(x), c("dorvix_estimate", "dorvix_fitted"))
  oldClass(x) <- if (length(kept)) kept
  x
}

#' @rdname dorvix_estimate
#' @export
fitted.dorvix_estimate <- function(object, ...) fitted_values(object)

#' @rdname dorvix_estimate
#' @export
residuals.dorvix_estimate <- function(object, ...) {
  data <- attr(object, "data")
  if (is.null(data))
    refuse("`object` has lost its data (attribute \"data\"): compute data - fitted(object)")
  data - fitted_values(object)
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

# ---- what ti_denoise() says about its input ------------------------------

# A noise level cannot be estimated from fewer than 4 values: unless it is
# given (or the values are counts), no level is shrunk and the signal comes
# back as it is, with a message (see finish_estimate).
short_signal_options <- function(x, opts) {
  n <- if (length(dim(x)) == 2L) nrow(x) else length(x)
  if (n < 4L && opts$family == "gaussian" && opts$sigma[1L] <= 0) opts$levels <- 0L
  opts
}

# The estimate of `x` as users get it, with a word when it is `x` itself.
finish_estimate <- function(est, x, arg) {
  details <- attr(est, "denoise")
  if (identical(details$levels, 0L))
    message(if (details$n == 1)
              sprintf("`%s` has 1 value, nothing to smooth: it is returned unchanged", arg)
            else if (details$n < 4 && !isTRUE(details$sigma_given) && details$family == "gaussian")
              sprintf("`%s` has %s, too few to estimate the noise level from (at least 4 are needed): it is returned unchanged; give `sigma` to smooth it",
                      arg, plural(details$n, "value"))
            else sprintf("levels = 0 leaves no level to shrink: `%s` is returned unchanged", arg))
  as_estimate(est, x)
}

# A matrix is taken as signals in columns.  One shaped like an image (as
# many columns as rows, or nearly) may not be meant that way: say so, once
# per session.  A multiple time series is plainly series in columns.
matrix_note <- new.env()
note_matrix_shape <- function(x, arg) {
  if (!is.matrix(x) || stats::is.ts(x) || inherits(x, "zoo") || isTRUE(matrix_note$shown))
    return(invisible())
  if (ncol(x) > 1L && 2 * ncol(x) >= nrow(x)) {
    matrix_note$shown <- TRUE
    message(sprintf("`%s` is a %d x %d matrix: its %d columns are denoised as %s of %s each, not as an image (t(%s) takes its rows instead; this note is shown once per session)",
                    arg, nrow(x), ncol(x), ncol(x), plural(ncol(x), "signal"),
                    plural(nrow(x), "value"), arg))
  }
  invisible()
}

# The noise level of the details, in a line however many signals: one
# number, a range along the signal, or a summary over the signals.
describe_sigma <- function(x) {
  given <- if (isTRUE(x$sigma_given)) "given" else "estimated"
  along <- !is.null(x$noise) && any(x$noise == "local")
  s <- as.vector(x$sigma)
  if (length(s) == 1L) return(sprintf("%s (%s)", format(s, digits = 4), given))
  if (x$signals == 1L)
    return(sprintf("along the signal, %s to %s (%s)", format(min(s), digits = 4),
                   format(max(s), digits = 4), given))
  if (!along && x$signals <= 6L)
    return(sprintf("%s (%s)", paste(format(s, digits = 4), collapse = " "), given))
  per <- signal_sigma(x)
  sprintf("%s, median %s, from %s to %s over the signals%s", given,
          format(stats::median(per), digits = 4), format(min(per), digits = 4),
          format(max(per), digits = 4),
          if (along) sprintf(" (followed along %s)", plural(sum(x$noise == "local"), "signal"))
          else "")
}

# For tests: the once-per-session notes shown again.
reset_notes <- function() matrix_note$shown <- NULL
