# Decompositions, analyses and estimation details as the tables R users
# plot and model with: as.data.frame() in long form (one row per
# coefficient, component value or signal and level), as.matrix() in wide
# form where the levels have one length.

#' Decompositions, analyses and estimation details as tables
#'
#' `as.data.frame()` gives the long form, one row per value, with its level
#' (1 the finest, as everywhere in the package), its position in the signal
#' and, for a `ts`, its time: ready for `lm()`, `aggregate()` or plotting by
#' level. `as.matrix()` gives the wide form.
#'
#' @param x A decomposition from [wavelet_decompose()] or
#'   [complex_decompose()], an analysis from [wavelet_mra()] or
#'   [wavelet_mra2d()], packet tables from [packet_table()], the estimation
#'   details of [ti_denoise()] (`attr(est, "denoise")`), or an estimate of
#'   [ti_denoise_image()] or its details.
#' @param row.names,optional Unused (for compatibility with the generic).
#' @param ... Unused.
#' @return For a decomposition, `as.data.frame()`: the columns `kind`
#'   (`"detail"`, or `"smooth"` for the coarsest smooth level), `level`,
#'   `index` (the coefficient's number within its level), `position` (the
#'   first value of the signal it summarises; its own value for the
#'   stationary transform), `time` for a `ts`, and `value`: the details of
#'   every level and the coarsest smooth level, what [wavelet_reconstruct()]
#'   needs. `as.matrix()` of a stationary decomposition: the `n` x `(J + 1)`
#'   matrix of the detail levels `d1` to `dJ` and the coarsest smooth level
#'   `sJ` (a standard decomposition's levels differ in length: use
#'   `as.data.frame()`).
#'
#'   For an analysis, `as.data.frame()`: `component` (`"d1"` to `"dJ"`,
#'   `"sJ"`), `level`, `position`, `time` for a `ts`, and `value`;
#'   `as.matrix()`: the components side by side, `n` x `(J + 1)` (a multiple
#'   time series for a `ts`); they add up to the signal.
#'
#'   For estimation details, `as.data.frame()`: one row per signal and level,
#'   with `signal`, `level`, `threshold` (in units of the noise) and what was
#'   used for that signal (`filter`, `boundary`, `sigma`, the median noise sd
#'   where it was followed along the signal, ...); `as.matrix()`: the
#'   thresholds, one row per level and one column per signal.
#' @seealso [wavelet_decompose()], [wavelet_mra()], [ti_denoise()]
#' @examples
#' swd <- wavelet_decompose(sin(1:64 / 4), "la8", levels = 3, type = "stationary")
#' head(as.data.frame(swd))
#' dim(as.matrix(swd))
#' wd <- wavelet_decompose(sin(1:64 / 4), "haar", levels = 3)
#' aggregate(value ~ level, as.data.frame(wd), function(v) sum(v^2))
#'
#' m <- wavelet_mra(log(AirPassengers), "la8", levels = 3)
#' head(as.data.frame(m))
#' plot(as.matrix(m)[, "d3"])
#'
#' est <- ti_denoise(sapply(1:3, function(i) test_signal("doppler", 256) + rnorm(256, sd = 0.05)))
#' as.matrix(attr(est, "denoise"))
#' head(as.data.frame(attr(est, "denoise")))
#' @name dorvix_tables
NULL

#' @rdname dorvix_tables
#' @export
as.data.frame.dorvix_wd <- function(x, row.names = NULL, optional = FALSE, ...) {
  J <- x$levels
  # The details of levels 1..J, then the coarsest smooth level.
  values <- c(lapply(seq_len(J), function(j) unname(level_values(x$detail, j))),
              list(unname(coarsest_smooth(x))))
  level <- c(seq_len(J), J)
  counts <- lengths(values)
  index <- sequence(counts)
  step <- if (x$type == "stationary") 1 else rep(2^level, counts)
  out <- data.frame(kind = rep(c(rep("detail", J), "smooth"), counts),
                    level = rep(level, counts), index = index,
                    position = (index - 1) * step + 1, stringsAsFactors = FALSE)
  out$value <- unlist(values)
  with_time(out, x$tsp)
}

#' @rdname dorvix_tables
#' @export
as.matrix.dorvix_wd <- function(x, ...) {
  if (x$type != "stationary")
    refuse("`x` is a standard decomposition, whose levels differ in length: as.data.frame(x) gives them in long form")
  out <- cbind(x$detail, coarsest_smooth(x))
  colnames(out) <- c(colnames(x$detail), sprintf("s%d", x$levels))
  out
}

#' @rdname dorvix_tables
#' @export
as.data.frame.dorvix_mra <- function(x, row.names = NULL, optional = FALSE, ...) {
  parts <- as.matrix.dorvix_mra(x)
  J <- x$levels
  out <- data.frame(component = rep(colnames(parts), each = x$n),
                    level = rep(c(seq_len(J), J), each = x$n),
                    position = rep(seq_len(x$n), J + 1L), stringsAsFactors = FALSE)
  out$value <- as.vector(unclass(parts))
  with_time(out, stats::tsp(x$smooth))
}

#' @rdname dorvix_tables
#' @export
as.matrix.dorvix_mra <- function(x, ...) {
  out <- cbind(unclass(x$detail), as.vector(x$smooth))
  colnames(out) <- c(colnames(x$detail), sprintf("s%d", x$levels))
  if (stats::is.ts(x$smooth))
    out <- stats::ts(out, start = stats::start(x$smooth), frequency = stats::frequency(x$smooth))
  out
}

# The time of every row's position, for a signal with a time base.
with_time <- function(out, tsp) {
  if (is.null(tsp)) return(out)
  time <- tsp[1L] + (out$position - 1) / tsp[3L]
  cbind(out[setdiff(names(out), "value")], time = time, value = out$value)
}

#' @rdname dorvix_tables
#' @export
as.data.frame.dorvix_denoise <- function(x, row.names = NULL, optional = FALSE, ...) {
  thresholds <- as.matrix.dorvix_denoise(x)
  k <- x$signals
  J <- nrow(thresholds)
  levels <- if (J > 0) seq_len(J) else NA_integer_
  out <- data.frame(signal = rep(seq_len(k), each = length(levels)),
                    level = rep(levels, times = k),
                    threshold = if (J > 0) as.vector(thresholds) else NA_real_)
  # What was used for each signal: the fields with one value, or one per
  # signal; the noise sd summarised by its median where it varies along
  # the signal.
  per_signal <- list(family = x$family, choice = as.character(x$threshold), rule = x$rule,
                     filter = x$filter, boundary = x$boundary, noise = x$noise,
                     sigma = x$sigma, gain = x$gain)
  for (field in names(per_signal)) {
    v <- per_signal[[field]]
    if (is.atomic(v) && length(v) %in% c(1L, k))
      out[[field]] <- rep(rep_len(v, k), each = length(levels))
  }
  out
}

#' @rdname dorvix_tables
#' @export
as.matrix.dorvix_denoise <- function(x, ...) {
  t <- x$thresholds
  out <- matrix(as.double(t), nrow = if (is.matrix(t)) nrow(t) else length(t) %/% max(x$signals, 1L),
                ncol = x$signals)
  dimnames(out) <- list(if (nrow(out)) sprintf("d%d", seq_len(nrow(out))), NULL)
  out
}

#' @rdname dorvix_tables
#' @details A 2-D analysis ([wavelet_mra2d()]) gives `component` (its
#'   parts, `"d1"` to `"dJ"` and `"sJ"`), `row`, `col` and `value`, one row
#'   per pixel of each part.  Packet tables ([packet_table()]) give `table`
#'   (`"detail"` or `"smooth"`), `level` (1 the finest, 0 the signal),
#'   `packet` (0-based, as [average_basis()] walks them), `time` (the
#'   position in the stationary decomposition's level that the entry holds)
#'   and `value`.
#' @export
as.data.frame.dorvix_mra2d <- function(x, row.names = NULL, optional = FALSE, ...) {
  d <- dim(x$parts)
  data.frame(component = rep(dimnames(x$parts)[[3L]], each = d[1L] * d[2L]),
             row = rep(seq_len(d[1L]), d[2L] * d[3L]),
             col = rep(rep(seq_len(d[2L]), each = d[1L]), d[3L]),
             value = as.vector(x$parts), stringsAsFactors = FALSE)
}

#' @rdname dorvix_tables
#' @export
as.data.frame.dorvix_packets <- function(x, row.names = NULL, optional = FALSE, ...) {
  top <- x$top_level
  n <- x$n
  # Row l + 1 of a table holds level top + 1 - l in packets of 2^l entries;
  # the smooth table's last row is the signal.
  one <- function(table, l) {
    if (l > top) return(data.frame(table = table, level = 0L, packet = 0, time = seq_len(n),
                                   value = x$smooth[l + 1L, ], stringsAsFactors = FALSE))
    data.frame(table = table, level = top + 1L - l, packet = (seq_len(n) - 1) %/% 2^l,
               time = packet_times(l, top) + 1, value = x[[table]][l + 1L, ],
               stringsAsFactors = FALSE)
  }
  do.call(rbind, c(lapply(0:top, function(l) one("detail", l)),
                   lapply(0:(top + 1L), function(l) one("smooth", l))))
}

#' @export
as.data.frame.dorvix_cpackets <- function(x, row.names = NULL, optional = FALSE, ...)
  as.data.frame.dorvix_packets(x, row.names, optional, ...)

#' @rdname dorvix_tables
#' @details An image's estimate ([ti_denoise_image()]) gives one row per
#'   pixel (of every channel of a colour image, or frame of a stack): `row`,
#'   `col`, `channel` or `frame`, `data`, `fit`, `residual` and `sigma` (its
#'   image's noise sd, [sigma()][stats::sigma]); its details one row per
#'   image with what was used for it.
#' @export
as.data.frame.dorvix_image_estimate <- function(x, row.names = NULL, optional = FALSE, ...) {
  fit <- unclass(stats::fitted(x))
  d <- dim(fit)
  pixels <- d[1L] * d[2L]
  images <- length(fit) %/% pixels
  out <- data.frame(row = rep(seq_len(d[1L]), d[2L] * images),
                    col = rep(rep(seq_len(d[2L]), each = d[1L]), images))
  if (length(d) == 3L)
    out[[if (isTRUE(attr(x, "denoise")$colour)) "channel" else "frame"]] <- rep(seq_len(images), each = pixels)
  data <- attr(x, "data")
  if (!is.null(data)) out$data <- as.double(data)
  out$fit <- as.vector(fit)
  if (!is.null(data)) out$residual <- as.vector(data) - out$fit
  s <- as.vector(stats::sigma(x))
  if (length(s) %in% c(1L, images)) out$sigma <- rep(rep_len(s, images), each = pixels)
  out
}

#' @rdname dorvix_tables
#' @export
as.data.frame.dorvix_image_denoise <- function(x, row.names = NULL, optional = FALSE, ...) {
  k <- x$images
  out <- data.frame(image = seq_len(k))
  for (field in c("family", "threshold", "rule", "filter", "boundary", "levels", "sigma", "gain",
                  "wiener_filter")) {
    v <- x[[field]]
    if (field == "threshold") v <- as.character(v)
    if (is.atomic(v) && length(v) %in% c(1L, k)) out[[field]] <- rep_len(v, k)
  }
  out
}

#' The estimate of ti_denoise() as a table
#'
#' One row per value of every signal, ready for `lm()`, `aggregate()` or
#' ggplot2.
#'
#' @param x An estimate from [ti_denoise()] (or a list of them).
#' @param row.names,optional Unused (for compatibility with the generic).
#' @param level The confidence level of the band's columns.
#' @param type Their band: `"pointwise"` (the default) or `"simultaneous"`,
#'   the band over the whole curve (see [confint()][dorvix_estimate]).
#' @param ... Unused.
#' @return A data frame with the columns `signal` (for several signals: the
#'   column's name, else its number; for a list, the element's name or
#'   number, and `"name:column"` for an element of several signals), `time`
#'   (the time of a `ts`, the index of a `zoo` or `xts`, else the position),
#'   `name` (for a signal with names or row names), `data`, `fit`, `residual`
#'   (data less fit), `sigma` (the noise sd at that value, see
#'   [sigma()][dorvix_estimate]) and, for an estimate with standard errors
#'   (`ti_denoise(..., se = TRUE)`), `se`, `lower` and `upper` (the
#'   band of [confint()][dorvix_estimate] at `level` of that `type`).
#' @seealso [dorvix_estimate]
#' @examples
#' est <- ti_denoise(log(AirPassengers))
#' head(as.data.frame(est))
#' @export
as.data.frame.dorvix_estimate <- function(x, row.names = NULL, optional = FALSE, level = 0.95,
                                          type = "pointwise", ...) {
  if (!is_intact(x))
    return(as.data.frame(fitted_values(x), row.names = row.names, optional = optional, ...))
  check_level(level)
  type <- match_option(type, band_types, "type")
  d <- attr(x, "denoise")
  n <- d$n
  k <- d$signals
  fit <- plain_values(x)
  data <- plain_values(attr(x, "data"))
  sigma <- noise_sd(x)
  if (!sigma_is_curve(d)) sigma <- rep(sigma, each = n)
  out <- data.frame(time = rep(signal_times(fitted_values(x), n)$time, k))
  if (k > 1L) {
    names <- signal_names(x)
    out <- cbind(data.frame(signal = rep(if (is.null(names)) seq_len(k) else names, each = n),
                            stringsAsFactors = FALSE), out)
  }
  labels <- if (length(dim(x)) == 2L) rownames(x) else names(x)
  if (!is.null(labels)) out$name <- rep(labels, k)
  out$data <- as.vector(data)
  out$fit <- as.vector(fit)
  out$residual <- out$data - out$fit
  out$sigma <- as.vector(sigma)
  if (!is.null(d$se)) {
    band <- confidence_band(x, level, type)
    out$se <- as.vector(d$se)
    out$lower <- as.vector(band$lower)
    out$upper <- as.vector(band$upper)
  }
  out
}

#' @rdname as.data.frame.dorvix_estimate
#' @export
as.data.frame.dorvix_estimates <- function(x, row.names = NULL, optional = FALSE, level = 0.95,
                                           type = "pointwise", ...) {
  check_estimates(x, "x")
  names <- names(x)
  parts <- lapply(seq_along(x), function(i) {
    t <- as.data.frame.dorvix_estimate(x[[i]], level = level, type = type)
    element <- if (is.null(names) || !nzchar(names[i])) as.character(i) else names[i]
    signal <- if (is.null(t$signal)) element else paste(element, t$signal, sep = ":")
    cbind(data.frame(signal = signal, stringsAsFactors = FALSE), t[setdiff(names(t), "signal")])
  })
  do.call(rbind_filled, parts)
}
