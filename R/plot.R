# plot() of every result, on the signal's own time axis.

#' @rdname wavelet_decompose
#' @param y Unused (for compatibility with the generic).
#' @param scaling `"global"` scales every level by the largest detail
#'   coefficient overall; `"level"` scales each level by its own largest one.
#' @param main Title of the plot.
#' @details `plot()` draws the detail coefficients of every level as vertical
#'   bars around a base line, the coarsest level at the bottom, each
#'   coefficient at the position (or time, for a `ts`) of the signal it
#'   summarises (for the stationary transform, at its own time); with
#'   reflected ends, those of the signal's own positions (the others are of
#'   its mirror image).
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
  # Positions in the values transformed (with reflected ends the signal and
  # its mirror image, of which the signal's own are drawn): as many as a
  # stationary level holds, twice a finest standard level.
  span <- if (is.matrix(x$detail)) nrow(x$detail) else 2 * length(x$detail[[1]])
  own <- function(d) {
    at <- (seq_along(d) - 0.5) * span / length(d)
    list(at = at[at <= x$n], d = d[at <= x$n])
  }
  peak <- vapply(seq_len(J), function(i) max(abs(own(level_values(x$detail, i))$d)), numeric(1))
  scale <- if (scaling == "global") rep(max(peak), J) else peak
  scale[!is.finite(scale) | scale == 0] <- 1
  # Level j drawn at height J - j: the coarsest at the bottom.
  graphics::plot(axis_of$at(c(0, x$n)), c(-0.5, J - 0.5), type = "n", xlab = axis_of$label,
                 ylab = "level", yaxt = "n", main = main, ...)
  graphics::axis(2, at = J - seq_len(J), labels = seq_len(J), las = 1)
  for (j in seq_len(J)) {
    level <- own(level_values(x$detail, j))
    at <- axis_of$at(level$at)
    graphics::abline(h = J - j, col = "grey80")
    graphics::segments(at, J - j, at, J - j + 0.45 * level$d / scale[j])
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

#' Plot of the estimate of ti_denoise()
#'
#' Draws, on the signal's own time axis (the time of a `ts`, the index of a
#' `zoo` or `xts`, else the position), panels one above the other: the data
#' as points and the estimate as a line, with its pointwise band where
#' standard errors were kept (`ti_denoise(..., se = TRUE)`); the noise
#' standard deviation along the signal; the residuals with -/+ 2 noise sd.
#' A long signal is drawn in bounded time and size: past 3000 values each
#' panel draws, for each of 1500 stretches of the signal, the range of the
#' data as a vertical line and the estimate through its least and largest
#' value, which at any resolution a page holds looks as every value would.
#'
#' @param x An estimate from [ti_denoise()], or a list of them.
#' @param y Unused (for compatibility with the generic).
#' @param which The panels, top to bottom: `"fit"` (data and estimate),
#'   `"noise"` (the noise sd, [sigma()][dorvix_estimate]: for counts the sd
#'   of each count), `"residuals"`; names in any case, abbreviated, or the
#'   numbers 1 to 3.  By default the estimate, and the noise sd below it
#'   where the noise of the signal shown was followed along it (a noise
#'   level taken as one number gets no panel).
#' @param signal Which signal of a matrix (its column number or name), or
#'   of a list of estimates (its element's number or name).
#' @param xlab,ylab Axis labels: `xlab` of the bottom panel, `ylab` one for
#'   each panel in order (one: the top panel's; the others keep theirs).
#' @param ylim The range of the top panel's axis, or a list of ranges, one
#'   for each panel.
#' @param main The title above the panels.
#' @param type How the data are drawn: `"p"` (points), `"l"` (a line),
#'   `"b"` or `"o"` (both) or `"n"` (not at all).
#' @param col,pch,cex,lwd,lty Colours of the estimate, the data and the
#'   noise curve (in that order; those not given keep their defaults), the
#'   symbol and size of the data's points (by default larger the fewer they
#'   are), and the width and type of the estimate's line.
#' @param level The confidence level of the band.
#' @param band Its kind: `"pointwise"` (the default) or `"simultaneous"`, the
#'   band over the whole curve (see [confint()][dorvix_estimate]).
#' @param ... Further graphical parameters for every panel (`xlim`, `las`,
#'   `cex.axis`, ...); `xlim` also zooms a long signal before it is drawn.
#' @return `x`, invisibly.
#' @details One panel is drawn as an ordinary plot, in the figure and with
#'   the margins of the device as they are (the next cell of a
#'   `par(mfrow = ...)` grid).  Several are laid out on a page of their
#'   own; afterwards your graphical parameters are as they were and the
#'   estimate's panel (else the top one) is the active one:
#'   `lines(truth)`, `points()` and `abline()` add to it, on its axes (for
#'   an `xts`, whose `lines()` draws on its own plots only, give
#'   `zoo::as.zoo(truth)`), and the next plot starts a new page with your
#'   margins.
#' @seealso [dorvix_estimate]
#' @examples
#' est <- ti_denoise(Nile)
#' plot(est, xlab = "year", ylab = "flow", which = c("fit", "residuals"))
#' m <- ti_denoise(cbind(a = Nile, b = rev(Nile)))
#' plot(m, signal = "b", col = "black", type = "l")
#' @export
plot.dorvix_estimate <- function(x, y, which = NULL, signal = 1L, xlab = NULL, ylab = NULL,
                                 ylim = NULL, main = NULL, type = "p", col = NULL, pch = 16,
                                 cex = NULL, lwd = 1.5, lty = 1, level = 0.95,
                                 band = "pointwise", ...) {
  if (!is_intact(x)) {
    graphics::plot(fitted_values(x), ...)
    return(invisible(x))
  }
  d <- attr(x, "denoise")
  j <- signal_column(signal, x)
  panels <- plot_panels(which, d, j)
  type <- match_option(type, c("p", "l", "b", "o", "n"), "type", exact = TRUE)
  check_level(level)
  band_type <- match_option(band, band_types, "band")
  pick <- function(v) if (length(dim(v)) == 2L) v[, j] else v
  n <- d$n
  at <- signal_times(fitted_values(x), n)
  fit <- pick(plain_values(x))
  data <- pick(plain_values(attr(x, "data")))
  noise <- pick(noise_sd(x))
  if (!sigma_is_curve(d)) noise <- rep(noise[j], n)
  band <- if (!is.null(d$se)) lapply(confidence_band(x, level, band_type), pick)
  shown <- visible_range(at$time, list(...)$xlim)
  if (!length(shown)) refuse("`xlim` holds none of the signal's times")
  colours <- filled(col, c("firebrick", "grey55", "steelblue"))
  if (is.null(cex)) cex <- max(0.3, min(1, 2 / log10(n + 10)))
  names <- signal_names(x)
  if (is.null(main))
    main <- paste0("ti_denoise() estimate",
                   if (length(dim(x)) == 2L && ncol(x) > 1L)
                     sprintf(", signal %s", if (is.null(names)) j else names[j]) else "")
  labels <- filled(ylab, c(fit = "data and estimate",
                           noise = if (d$family == "poisson") "count sd" else "noise sd",
                           residuals = "residuals")[panels])
  limits <- if (is.list(ylim)) ylim else list(ylim)
  k <- length(panels)
  # One panel is an ordinary plot in the user's figure and margins.  Several
  # are laid out in a figure of their own, and at the end the user's
  # parameters come back with the estimate's panel (else the top one) left
  # active, so that lines(), points() and abline() add to it.
  old <- graphics::par(c("mfrow", "mar", "las", "cex"))
  active <- NULL
  on.exit({
    graphics::par(if (k > 1L) old else old[c("las", "cex")])
    if (!is.null(active)) keep_panel_active(active)
  })
  if (k > 1L) {
    graphics::layout(matrix(seq_len(k)), heights = c(3, rep(1.3, k - 1L)))
    # (layout() shrinks the text of three panels or more.)
    graphics::par(cex = old$cex)
  }
  graphics::par(las = 1)
  keep <- if ("fit" %in% panels) "fit" else panels[1L]
  for (p in seq_len(k)) {
    bottom <- p == k
    if (k > 1L) graphics::par(mar = c(if (bottom) 4 else 0.5, 4.2, if (p == 1L) 3 else 0.5, 1))
    drawn <- switch(panels[p],
      fit = list(points = if (type != "n") data, curve = fit, band = band),
      noise = list(curve = noise),
      residuals = list(points = data - fit, bounds = list(2 * noise, -2 * noise), zero = TRUE))
    range_of <- if (p <= length(limits)) limits[[p]]
    if (is.null(range_of))
      range_of <- range(drawn_range(c(list(drawn$points, drawn$curve), drawn$band, drawn$bounds),
                                    shown), if (panels[p] == "noise") 0)
    empty_panel(at$time[shown], range_of, xlab = if (bottom) filled(xlab, at$label) else "",
                ylab = labels[p], main = if (p == 1L) main else "", axes_x = bottom, ...)
    line_colour <- if (panels[p] == "noise") colours[3L] else colours[1L]
    if (!is.null(drawn$band))
      draw_band(at$time, drawn$band$lower, drawn$band$upper, shown,
                grDevices::adjustcolor(colours[1L], alpha.f = 0.25))
    if (isTRUE(drawn$zero)) graphics::abline(h = 0, col = "grey70")
    if (!is.null(drawn$points))
      draw_points(at$time, drawn$points, shown, if (panels[p] == "fit") type else "p",
                  colours[2L], pch, cex)
    for (v in drawn$bounds) draw_line(at$time, v, shown, colours[3L], 1, 2)
    if (!is.null(drawn$curve))
      draw_line(at$time, drawn$curve, shown, line_colour, lwd, if (panels[p] == "fit") lty else 1)
    if (k > 1L && panels[p] == keep) active <- panel_region()
  }
  invisible(x)
}

#' @rdname plot.dorvix_estimate
#' @export
plot.dorvix_estimates <- function(x, y, signal = 1L, main = NULL, ...) {
  check_estimates(x, "x")
  names <- names(x)
  if (!(is.numeric(signal) || is.character(signal)) || length(signal) != 1L || is.na(signal) ||
      is.numeric(signal) && (signal < 1 || signal > length(x) || signal != floor(signal)) ||
      is.character(signal) && !signal %in% names)
    refuse(sprintf("`signal` must be an element's number from 1 to %d%s, not %s", length(x),
                   if (is.null(names)) "" else " or its name", describe_value(signal)))
  if (is.null(main))
    main <- sprintf("ti_denoise() estimate, %s", if (is.character(signal)) signal
                    else if (!is.null(names) && nzchar(names[signal])) names[signal] else
                      sprintf("signal %d", as.integer(signal)))
  plot.dorvix_estimate(x[[signal]], main = main, ...)
  invisible(x)
}

# The column of a matrix of signals that `signal` names (a number or a
# column name); 1 for one signal.
signal_column <- function(signal, x) {
  columns <- if (length(dim(x)) == 2L) ncol(x) else 1L
  names <- signal_names(x)
  at <- if (is.character(signal) && length(signal) == 1L) match(signal, names)
        else if (is.numeric(signal) && length(signal) == 1L && !is.na(signal) &&
                 signal == floor(signal) && signal >= 1 && signal <= columns) signal
  if (is.null(at) || is.na(at))
    refuse(sprintf("`signal` must be a column number from 1 to %d%s, not %s", columns,
                   if (is.null(names)) "" else " or a column name", describe_value(signal)))
  as.integer(at)
}

plot_panel_names <- c("fit", "noise", "residuals")

# The panels to draw: names in any case or numbers; by default the estimate
# and, where the noise of signal j was followed along it, the noise sd.
plot_panels <- function(which, details, j) {
  if (is.null(which))
    return(if (details$family == "gaussian" && !is.na(details$along[j])) c("fit", "noise") else "fit")
  if (is.numeric(which) && length(which) && all(which %in% seq_along(plot_panel_names)))
    return(plot_panel_names[unique(which)])
  if (!is.character(which) || !length(which))
    refuse(sprintf("`which` must name panels among %s (or be numbers 1 to 3), not %s",
                   paste0('"', plot_panel_names, '"', collapse = ", "), describe_value(which)))
  unique(vapply(which, match_option, "", plot_panel_names, "which", USE.NAMES = FALSE))
}

# The panel just drawn: its plot region on the device and its coordinates.
panel_region <- function() {
  usr <- graphics::par("usr")
  list(x = graphics::grconvertX(usr[1:2], "user", "ndc"),
       y = graphics::grconvertY(usr[3:4], "user", "ndc"), usr = usr)
}

# After the user's parameters are back, the panel `region` active again:
# its plot region and coordinates, for lines(), points() and abline().  The
# region is set as a fraction of the figure (par("plt")), which a new plot
# would keep, so the next plot.new() puts the user's margins back first
# (unless the user changed the region, or the device, in between).
keep_panel_active <- function(region) {
  plt <- c(graphics::grconvertX(region$x, "ndc", "nfc"), graphics::grconvertY(region$y, "ndc", "nfc"))
  # Inside a grid of the user's, the figure that their parameters bring back
  # is one cell, which need not hold the panel: the last panel drawn stays
  # active then.
  if (any(plt < -1e-9 | plt > 1 + 1e-9)) return(invisible())
  graphics::par(plt = pmin(pmax(plt, 0), 1))
  graphics::par(usr = region$usr)
  # The device still clips to the panel drawn last.
  graphics::clip(region$usr[1L], region$usr[2L], region$usr[3L], region$usr[4L])
  device <- grDevices::dev.cur()
  plt <- graphics::par("plt")
  margins_back <- function() {
    setHook("before.plot.new", Filter(function(f) !identical(f, margins_back),
                                      getHook("before.plot.new")), "replace")
    if (grDevices::dev.cur() == device && isTRUE(all.equal(graphics::par("plt"), plt)))
      graphics::par(mar = graphics::par("mar"))
  }
  setHook("before.plot.new", margins_back)
  invisible()
}

# `given` with the defaults past its length (named like the defaults).
filled <- function(given, defaults) {
  if (is.null(given)) return(defaults)
  if (length(given) >= length(defaults)) return(given)
  c(given, defaults[-seq_along(given)])
}

# The range of the values drawn at the positions shown.
drawn_range <- function(values, shown) {
  values <- Filter(length, values)
  range(vapply(values, function(v) range(v[shown], finite = TRUE), numeric(2)))
}

# The positions inside `xlim` (all without one).
visible_range <- function(time, xlim) {
  if (is.null(xlim)) return(seq_along(time))
  t <- as.numeric(time)
  which(t >= min(as.numeric(xlim)) & t <= max(as.numeric(xlim)))
}

# An empty panel with its axes: the x axis (the signal's time, a date axis
# for dates) on the bottom panel only.  The user's graphical parameters go
# over the panel's own.
empty_panel <- function(time, ylim, xlab, ylab, main, axes_x, ...) {
  args <- utils::modifyList(list(x = range(time), y = ylim, type = "n", xlab = xlab,
                                 ylab = ylab, main = main, xaxt = if (axes_x) "s" else "n"),
                            list(...))
  do.call(graphics::plot, args)
}

# Past this many values a panel draws each of `stretches` stretches of the
# signal by its least and largest value.
long_signal <- 3000L
stretches <- 1500L

# The values of v at the positions `shown` in rows of one stretch each, the
# last filled out with its own last value (which moves neither extreme),
# and the position in `shown` before each row's first.
stretch_rows <- function(v, shown) {
  m <- length(shown)
  size <- ceiling(m / stretches)
  count <- ceiling(m / size)
  list(values = matrix(c(v[shown], rep(v[shown[m]], count * size - m)), count, size, byrow = TRUE),
       before = (seq_len(count) - 1L) * size, size = size, m = m)
}

# The positions of each stretch's least and largest value, in the order they
# come: a line through them looks as the line through every value would.
extremes <- function(v, shown) {
  s <- stretch_rows(v, shown)
  low <- s$before + max.col(-s$values, "first")
  high <- s$before + max.col(s$values, "first")
  shown[pmin(as.vector(rbind(pmin(low, high), pmax(low, high))), s$m)]
}

# Each stretch's middle position and its least and largest value.
stretch_ranges <- function(v, shown) {
  s <- stretch_rows(v, shown)
  rows <- seq_len(nrow(s$values))
  list(middle = shown[pmin(s$before + ceiling(s$size / 2), s$m)],
       low = s$values[cbind(rows, max.col(-s$values, "first"))],
       high = s$values[cbind(rows, max.col(s$values, "first"))])
}

draw_line <- function(time, v, shown, col, lwd, lty) {
  at <- if (length(shown) > long_signal) extremes(v, shown) else shown
  graphics::lines(time[at], v[at], col = col, lwd = lwd, lty = lty)
}

draw_points <- function(time, v, shown, type, col, pch, cex) {
  if (type == "n") return(invisible())
  if (length(shown) <= long_signal)
    return(graphics::points(time[shown], v[shown], type = type, col = col, pch = pch, cex = cex))
  if (type != "p") draw_line(time, v, shown, col, 1, 1)
  if (type != "l") {
    r <- stretch_ranges(v, shown)
    graphics::segments(time[r$middle], r$low, time[r$middle], r$high, col = col)
  }
}

draw_band <- function(time, lower, upper, shown, col) {
  if (length(shown) > long_signal) {
    low <- stretch_ranges(lower, shown)
    at <- low$middle
    lower <- low$low
    upper <- stretch_ranges(upper, shown)$high
  } else {
    at <- shown
    lower <- lower[shown]
    upper <- upper[shown]
  }
  graphics::polygon(c(time[at], rev(time[at])), c(upper, rev(lower)), col = col, border = NA)
}

# The times of a signal's values on its own axis: a ts's time, a zoo or
# xts index, else the positions 1..n.
signal_times <- function(fit, n) {
  if (stats::is.ts(fit)) return(list(time = as.vector(stats::time(fit))[seq_len(n)], label = "time"))
  if (inherits(fit, "zoo") && requireNamespace("zoo", quietly = TRUE))
    return(list(time = zoo::index(fit), label = "time"))
  list(time = seq_len(n), label = "position")
}
