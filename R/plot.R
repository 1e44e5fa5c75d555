# plot() of every result, on the signal's own time axis.

#' @rdname wavelet_decompose
#' @param y Unused (for compatibility with the generic).
#' @param scaling `"global"` scales every level by the largest detail
#'   coefficient overall; `"level"` scales each level by its own largest one.
#' @param main Title of the plot.
#' @details `plot()` draws the detail coefficients of every level as vertical
#'   bars around a base line, the coarsest level at the bottom, each
#'   coefficient at the position (or time, for a `ts`) of the signal it
#'   summarises (for the stationary transform, at its own time).
#' @export
plot.dorvix_wd <- function(x, y, scaling = c("global", "level"),
                           main = sprintf("%s wavelet decomposition", x$type), ...) {
  scaling <- match_option(scaling, c("global", "level"), "scaling")
  J <- x$levels
  axis_of <- time_axis(x$n, x$tsp)
  if (J == 0) {
    graphics::plot(axis_of$at(seq_len(x$n) - 0.5), level_values(x$smooth, 1), type = "l",
                   xlab = axis_of$label, ylab = "signal", main = main, ...)
    return(invisible(x))
  }
  peak <- vapply(seq_len(J), function(i) max(abs(level_values(x$detail, i))), numeric(1))
  scale <- if (scaling == "global") rep(max(peak), J) else peak
  scale[!is.finite(scale) | scale == 0] <- 1
  # Level j drawn at height J - j: the coarsest at the bottom.
  graphics::plot(axis_of$at(c(0, x$n)), c(-0.5, J - 0.5), type = "n", xlab = axis_of$label,
                 ylab = "level", yaxt = "n", main = main, ...)
  graphics::axis(2, at = J - seq_len(J), labels = seq_len(J), las = 1)
  for (j in seq_len(J)) {
    d <- level_values(x$detail, j)
    at <- axis_of$at((seq_along(d) - 0.5) * x$n / length(d))
    graphics::abline(h = J - j, col = "grey80")
    graphics::segments(at, J - j, at, J - j + 0.45 * d / scale[j])
  }
  invisible(x)
}

#' @rdname wavelet_mra
#' @param y Unused (for compatibility with the generic).
#' @param main Title of the plot.
#' @details `plot()` draws the signal and its components in panels one above
#'   the other, each with its own amplitude axis: the signal at the top, then
#'   the details from the finest level to the coarsest and the smooth
#'   component at the bottom, over the signal's position (its time, for a
#'   `ts`).
#' @export
plot.dorvix_mra <- function(x, y, main = "multiresolution analysis", ...) {
  J <- x$levels
  parts <- cbind(rowSums(x$detail) + as.vector(x$smooth), unclass(x$detail),
                 as.vector(x$smooth))
  names <- c("signal", colnames(x$detail), sprintf("s%d", J))
  axis_of <- time_axis(x$n, stats::tsp(x$smooth))
  at <- axis_of$at(seq_len(x$n) - 0.5)
  old <- graphics::par(mfrow = c(J + 2, 1), mar = c(0.3, 4.2, 0.3, 1), oma = c(3.5, 0, 2.5, 0),
                       mgp = c(2.6, 0.6, 0), las = 1, cex.axis = 0.75)
  on.exit(graphics::par(old))
  for (k in seq_len(J + 2)) {
    graphics::plot(at, parts[, k], type = "l", xaxt = "n", xlab = "", ylab = names[k],
                   col = if (k == 1) "black" else "grey20", ...)
  }
  graphics::axis(1)
  graphics::mtext(axis_of$label, side = 1, line = 2.2, cex = 0.8)
  graphics::mtext(main, side = 3, line = 0.8, outer = TRUE, font = 2)
  invisible(x)
}

# Where the samples of a signal of n values lie on its own axis: position
# p (sample i spans i - 1 to i) is p + 0.5 for a plain signal and the
# matching time for a ts (tsp, its time base).
time_axis <- function(n, tsp) {
  if (is.null(tsp)) return(list(at = function(p) p + 0.5, label = "position"))
  list(at = function(p) tsp[1L] + (p - 0.5) / tsp[3L], label = "time")
}

#' @rdname dorvix_estimate
#' @export
plot.dorvix_estimate <- function(x, signal = 1L, main = "ti_denoise() estimate", ...) {
  data <- attr(x, "data")
  fit <- fitted_values(x)
  sigma <- attr(x, "sigma")
  columns <- if (length(dim(fit)) == 2L) ncol(fit) else 1L
  if (!is.numeric(signal) || length(signal) != 1L || is.na(signal) || signal != floor(signal) ||
      signal < 1 || signal > columns)
    refuse(sprintf("`signal` must be a column number from 1 to %d, not %s", columns,
                   describe_value(signal)))
  pick <- function(v) {
    v <- unclass(v)
    if (length(dim(v)) == 2L) v[, signal] else as.vector(v)
  }
  y <- pick(fit)
  n <- length(y)
  at <- signal_times(fit, n)
  observed <- if (!is.null(data)) pick(data)
  noise <- if (is.numeric(sigma) && !all(is.na(sigma))) {
    s <- unclass(sigma)
    if (length(s) == columns) rep(s[signal], n)
    else if (length(dim(s)) == 2L) s[, signal] else as.vector(s)
  }
  old <- graphics::par(mfrow = c(if (is.null(noise)) 1L else 2L, 1L), las = 1)
  on.exit(graphics::par(old))
  if (!is.null(noise)) graphics::layout(matrix(1:2), heights = c(3, 1.2))
  graphics::par(mar = c(if (is.null(noise)) 4 else 0.5, 4.2, 3, 1))
  graphics::plot(at$time, if (is.null(observed)) y else observed, type = "n",
                 xaxt = if (is.null(noise)) "s" else "n", xlab = if (is.null(noise)) at$label else "",
                 ylab = "data and estimate", main = main,
                 ylim = range(y, observed, finite = TRUE), ...)
  if (!is.null(observed))
    graphics::points(at$time, observed, pch = 16, cex = 0.4, col = "grey60")
  graphics::lines(at$time, y, col = "firebrick", lwd = 1.5)
  if (!is.null(noise)) {
    graphics::par(mar = c(4, 4.2, 0.5, 1))
    graphics::plot(at$time, noise, type = "l", xlab = at$label, ylab = "noise sd",
                   ylim = c(0, max(noise, na.rm = TRUE) * 1.1), col = "steelblue", lwd = 1.5)
  }
  invisible(x)
}

# The times of a signal's values on its own axis: a ts's time, a zoo or
# xts index, else the positions 1..n.
signal_times <- function(fit, n) {
  if (stats::is.ts(fit)) return(list(time = as.vector(stats::time(fit))[seq_len(n)], label = "time"))
  if (inherits(fit, "zoo") && requireNamespace("zoo", quietly = TRUE))
    return(list(time = zoo::index(fit), label = "time"))
  list(time = seq_len(n), label = "position")
}
