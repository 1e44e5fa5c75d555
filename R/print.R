# print() and summary() of every result: decompositions, multiresolution
# analyses, estimates and their estimation details, compact for many signals.

#' @rdname wavelet_decompose
#' @param ... Further arguments: ignored by `print()` and `summary()`; passed
#'   to [graphics::plot.default()] by `plot()`.
#' @export
print.dorvix_wd <- function(x, ...) {
  filter <- if (!is.null(x$filter_name) && !is.na(x$filter_name))
    sprintf("filter: %s (%d taps)", x$filter_name, length(x$filter))
  else sprintf("filter: %d taps", length(x$filter))
  print_decomposition(x, "<dorvix_wd> %s wavelet decomposition of %d values\n", filter,
                      "max_abs_detail", 6L)
}

# The summary both decompositions print: one row per detail level (abs() is
# the modulus for complex coefficients), then the coarsest smooth level.
print_decomposition <- function(x, title, filters, max_name, show_smooth) {
  cat(sprintf(title, x$type, x$n))
  cat(sprintf("  %s; boundary: %s; levels: %d (1 finest, %d coarsest)\n",
              filters, x$boundary, x$levels, x$levels))
  if (!is.null(x$threshold))
    cat(sprintf("  thresholded (%s rule) at %s x the noise sd %s, finest level first\n", x$rule,
                paste(fixed_notation(x$threshold), collapse = " "), format(x$sigma, digits = 4)))
  if (x$levels > 0) {
    tab <- level_table(x)
    names(tab)[4] <- max_name
    print(tab, digits = 4, row.names = FALSE)
  }
  s0 <- coarsest_smooth(x)
  cat(sprintf("  smooth level %d: %s\n", x$levels,
              if (length(s0) <= show_smooth) paste(format(s0, digits = 4), collapse = " ")
              else sprintf("%d coefficients", length(s0))))
  invisible(x)
}

# Numbers in fixed notation, so that thresholds of very different sizes
# read alike (4.26e-13 is 0.000).
fixed_notation <- function(x, digits = 3) formatC(x, format = "f", digits = digits)

# One row per detail level, finest first: count, energy and largest modulus.
level_table <- function(x) {
  l <- seq_len(x$levels)
  per_level <- function(f, type) vapply(l, function(i) f(level_values(x$detail, i)), type)
  data.frame(level = l, coefficients = per_level(length, integer(1)),
             detail_energy = per_level(function(d) sum(abs(d)^2), numeric(1)),
             max_detail = per_level(function(d) max(abs(d)), numeric(1)), row.names = NULL)
}

#' @rdname wavelet_decompose
#' @param object A `"dorvix_wd"` object.
#' @details `summary()` returns, per detail level (finest first), the number
#'   of coefficients, their energy (sum of squared moduli), its share of the
#'   total energy, and the largest modulus.
#' @export
summary.dorvix_wd <- function(object, ...) {
  tab <- if (object$levels > 0) level_table(object) else
    data.frame(level = integer(), coefficients = integer(), detail_energy = numeric(),
               max_detail = numeric())
  smooth_energy <- sum(abs(coarsest_smooth(object))^2)
  tab$share <- tab$detail_energy / (sum(tab$detail_energy) + smooth_energy)
  structure(list(levels = tab, smooth_energy = smooth_energy, type = object$type,
                 boundary = object$boundary, n = object$n, J = object$levels),
            class = "summary.dorvix_wd")
}

#' @export
print.summary.dorvix_wd <- function(x, ...) {
  cat(sprintf("%s decomposition of %d values into %d levels (%s boundaries)\n", x$type, x$n,
              x$J, x$boundary))
  if (nrow(x$levels) > 0) print(x$levels, digits = 4, row.names = FALSE)
  cat(sprintf("coarsest smooth level: energy %s\n", format(x$smooth_energy, digits = 4)))
  invisible(x)
}

#' @rdname wavelet_mra
#' @param ... Ignored by `print()` and `summary()`; passed to
#'   [graphics::plot.default()] by `plot()`.
#' @export
print.dorvix_mra <- function(x, ...) {
  cat(sprintf("<dorvix_mra> %s multiresolution analysis of %d values, %d levels\n", x$type, x$n,
              x$levels))
  cat(sprintf("  filter: %s; boundary: %s\n",
              if (is.na(x$filter_name)) sprintf("%d taps", length(x$filter)) else x$filter_name,
              x$boundary))
  print(summary(x)$parts, digits = 4, row.names = FALSE)
  invisible(x)
}

#' @rdname wavelet_mra
#' @param object A `"dorvix_mra"` object.
#' @details `summary()` gives every component's energy (sum of squares) and
#'   share of the signal's energy.
#' @export
summary.dorvix_mra <- function(object, ...) {
  energy <- c(colSums(object$detail^2), smooth = sum(object$smooth^2))
  parts <- data.frame(component = c(paste("detail", colnames(object$detail)),
                                    sprintf("smooth s%d", object$levels)),
                      energy = unname(energy), share = unname(energy / sum(energy)))
  structure(list(parts = parts, n = object$n, levels = object$levels), class = "summary.dorvix_mra")
}

#' @export
print.summary.dorvix_mra <- function(x, ...) {
  cat(sprintf("multiresolution analysis of %d values into %d levels\n", x$n, x$levels))
  print(x$parts, digits = 4, row.names = FALSE)
  invisible(x)
}

#' @rdname dorvix_estimate
#' @export
print.dorvix_estimate <- function(x, n = 6L, ...) {
  if (!is_intact(x)) {
    print(fitted_values(x), ...)
    return(invisible(x))
  }
  fit <- fitted_values(x)
  values <- unclass(fit)
  attributes(values) <- list(dim = dim(fit))
  many <- length(dim(values)) == 2L
  count <- if (many) nrow(values) else length(values)
  cat(sprintf("<ti_denoise() estimate: %s%s>\n",
              if (many) sprintf("%s of ", plural(ncol(values), "signal")) else "",
              plural(count, "value")))
  time <- time_span(fit)
  if (!is.null(time)) cat(sprintf("  %s\n", time))
  if (many) {
    k <- ncol(values)
    shown <- values[seq_len(min(n, count)), seq_len(min(n, k)), drop = FALSE]
    dimnames(shown) <- list(row_labels(fit, min(n, count)), colnames(fit)[seq_len(min(n, k))])
    print(shown, digits = 4)
    more <- c(if (count > n) plural(count - n, "more row"), if (k > n) plural(k - n, "more signal"))
    if (length(more)) cat(sprintf("  ... %s\n", paste(more, collapse = " and ")))
  } else {
    cat(sprintf("  %s%s\n", paste(format(values[seq_len(min(n, count))], digits = 4),
                                 collapse = " "),
                if (count > n) sprintf(" ... (%d more)", count - n) else ""))
  }
  details <- attr(x, "denoise")
  print(details)
  cat(sprintf("  fitted(), residuals(), sigma(), %ssummary(), plot(); attr(x, \"denoise\") for the details\n",
              if (is.null(details$se)) "" else "confint(), predict(se.fit = TRUE), "))
  invisible(x)
}

#' @rdname dorvix_estimate
#' @export
print.summary.dorvix_estimate <- function(x, n = 10L, ...) {
  t <- x$signals
  cat(sprintf("ti_denoise() estimate: %s, %s%s\n", family_words(x$family),
              if (nrow(t) > 1L) sprintf("%s of ", plural(nrow(t), "signal")) else "",
              plural(x$n, "value")))
  choice <- if (is.numeric(x$threshold)) sprintf("%g (given)", x$threshold) else x$threshold
  cat(sprintf("  threshold: %s; levels: %d%s\n", choice, x$levels,
              if (!is.null(x$candidates) && x$candidates > 1L)
                sprintf("; filter and boundary chosen among %d candidates by estimated risk",
                        x$candidates) else ""))
  if (nrow(t) == 1L) {
    cat(sprintf("  filter: %s; boundary: %s; rule: %s\n", t$filter, t$boundary, t$rule))
    # The choice may return another estimate than the wavelet one, or a
    # weighted mean of several.
    if (!is.null(t$mix) && nzchar(t$mix))
      cat(sprintf("  estimate: the mean of %s (weighted by their scores)\n", t$mix))
    else if (!is.null(t$estimator) && t$estimator != "wavelet")
      cat(sprintf("  estimate kept: %s (the wavelet estimate above was not)\n", t$estimator))
    if (x$family == "gaussian")
      cat(sprintf("  noise: %s, sd %s (%s%s)\n", t$noise, format(t$sigma, digits = 4),
                  if (x$sigma_given) "given" else "estimated",
                  if (t$noise == "local") ", the median along the signal" else ""))
    else cat(sprintf("  noise: %s\n", root_noise_words(t$sigma, x$adaptive)))
    if (!is.null(t$missing))
      cat(sprintf("  missing: %s of %s (estimated from the others)\n", plural(t$missing, "value"),
                  format(x$n, big.mark = ",")))
    cat(sprintf("  residual sd: %s%s\n", format(t$residual_sd, digits = 4),
                if (!is.null(t$missing)) " (of the observed values)" else ""))
    # (An unbiased estimate of the error may fall below 0 where the error is
    # small.)
    if (!is.na(t$risk))
      cat(sprintf("  estimated error per value: %s (mean squared error%s)\n",
                  format(t$risk, digits = 4),
                  if (t$risk > 0) sprintf("; its root %s", format(sqrt(t$risk), digits = 4))
                  else ", unbiased, here below 0: a small error"))
    if (!is.null(t$df) && !is.na(t$df))
      cat(sprintf("  degrees of freedom: %s\n", format(t$df, digits = 4)))
    if (!is.null(t$mean_se))
      cat(sprintf("  mean standard error: %s\n", format(t$mean_se, digits = 4)))
    return(invisible(x))
  }
  print_rows(t, n)
  invisible(x)
}

#' @rdname dorvix_estimate
#' @export
print.summary.dorvix_estimates <- function(x, n = 10L, ...) {
  cat(sprintf("ti_denoise() estimates of a list of %s: %s\n", plural(length(x$n), "signal"),
              family_words(x$family)))
  print_rows(x$signals, n)
  invisible(x)
}

#' @rdname dorvix_estimate
#' @export
print.dorvix_estimates <- function(x, n = 10L, ...) {
  print(summary.dorvix_estimates(check_estimates(x, "x")), n = n)
  cat("  x[[i]] for one estimate; fitted(), residuals(), sigma(), summary() and as.data.frame() of them all\n")
  invisible(x)
}

# The noise of counts as the band takes it: the sd of Anscombe's root,
# estimated by the adaptive choices, Poisson's 1 in the multiscale model;
# and what sigma() makes of it.
root_noise_words <- function(s, adaptive) {
  if (!adaptive)
    return("Poisson (the multiscale model), sd 1 on Anscombe's root: sigma() is sqrt(fit + 3/8)")
  if (all(is.na(s))) return("not estimated (nothing was smoothed)")
  level <- if (length(s) == 1L) format(s, digits = 4)
           else sprintf("median %s, from %s to %s", format(stats::median(s, na.rm = TRUE), digits = 4),
                        format(min(s, na.rm = TRUE), digits = 4), format(max(s, na.rm = TRUE), digits = 4))
  sprintf("sd %s on Anscombe's root (estimated; about 1 for Poisson counts): sigma() is %s sqrt(fit + 3/8)",
          level, if (length(s) == 1L) level else "that sd times")
}

family_words <- function(family) if (family == "gaussian") "Gaussian noise" else "Poisson counts"

# The first n rows of a table of signals, numbers to 4 digits.
print_rows <- function(t, n) {
  print(utils::head(t, n), digits = 4, row.names = FALSE)
  if (nrow(t) > n) cat(sprintf("  ... %s\n", plural(nrow(t) - n, "more signal")))
}

# The labels of the first n rows of a matrix of signals: their times (a ts,
# zoo or xts), else its row names.
row_labels <- function(fit, n) {
  if (stats::is.ts(fit)) {
    f <- stats::frequency(fit)
    t <- stats::tsp(fit)[1L] + (seq_len(n) - 1) / f
    if (f == 1) return(format(t))
    year <- floor(t + 1e-8)
    return(sprintf("%.0f(%.0f)", year, round((t - year) * f) + 1))
  }
  if (inherits(fit, "zoo")) return(format(signal_times(fit, nrow(fit))$time[seq_len(n)]))
  rownames(fit)[seq_len(n)]
}

# "from 1990(3) to 1998(6), frequency 12" for a ts, the index range for
# zoo and xts; NULL for a plain signal.
time_span <- function(fit) {
  if (stats::is.ts(fit))
    return(sprintf("time series from %s to %s, frequency %s", format_time(stats::start(fit)),
                   format_time(stats::end(fit)), format(stats::frequency(fit))))
  if (inherits(fit, "zoo") && requireNamespace("zoo", quietly = TRUE)) {
    index <- zoo::index(fit)
    return(sprintf("%s indexed from %s to %s", class(fit)[1L], format(index[1L]),
                   format(index[length(index)])))
  }
  NULL
}

format_time <- function(t) if (length(t) == 2L) sprintf("%s(%s)", t[1L], t[2L]) else format(t)

plural <- function(k, what) sprintf("%s %s%s", format(k, big.mark = ","), what,
                                    if (k == 1) "" else "s")

#' @rdname ti_denoise
#' @param ... Ignored.
#' @details The `"denoise"` attribute of the result prints as a short account
#'   of the estimation: family, the filter and boundary used (chosen, for
#'   `"auto"` and `"eb"`), levels, threshold choice and rule, the noise level
#'   and the thresholds.
#' @export
print.dorvix_denoise <- function(x, ...) {
  cat(sprintf("<translation-invariant %s denoising of %s%s>\n",
              if (x$family == "gaussian") "Gaussian" else "Poisson count",
              if (x$signals > 1) sprintf("%s of ", plural(x$signals, "signal")) else "",
              plural(x$n, "value")))
  choice <- if (is.numeric(x$threshold)) sprintf("%g (given)", x$threshold) else x$threshold
  adaptive <- !is.null(x$risks)
  # The choices of every signal, counted when there are many.
  tally <- function(v) {
    if (length(unique(v)) == 1L) return(format(v[1L]))
    counts <- table(factor(v, levels = unique(v)))
    paste(sprintf("%s (%d)", names(counts), as.vector(counts)), collapse = ", ")
  }
  cat(sprintf("  threshold: %s; rule: %s; levels: %d\n", choice, tally(x$rule), x$levels))
  chosen <- adaptive && nrow(x$risks) > 1L && !all(is.na(x$risks))
  cat(sprintf("  filter: %s; boundary: %s%s\n", tally(x$filter), tally(x$boundary),
              if (chosen) " (the least estimated risk)" else ""))
  if (!is.null(x$gain) && any(!is.na(x$gain) & x$gain > 0))
    cat(sprintf("  Wiener stage constant (mean over the levels): %s\n",
                tally(fixed_notation(x$gain[!is.na(x$gain) & x$gain > 0]))))
  if (x$family == "poisson" && !is.null(x$multiscale))
    cat(sprintf("  on Anscombe's root%s\n",
                if (all(x$multiscale)) ", averaged with the multiscale count model (mean below 2)"
                else if (any(x$multiscale)) ", averaged with the multiscale count model where the mean is below 2"
                else ""))
  if (x$family == "poisson") cat(sprintf("  noise: %s\n", root_noise_words(x$sigma, !is.null(x$risks))))
  if (x$family == "gaussian") cat(sprintf("  noise sd: %s\n", describe_sigma(x)))
  if (any(x$missing > 0))
    cat(sprintf("  missing values estimated: %s\n",
                if (x$signals == 1L) format(x$missing, big.mark = ",")
                else sprintf("%s in %s", format(sum(x$missing), big.mark = ","),
                             plural(sum(x$missing > 0), "signal"))))
  if (length(x$thresholds) && !all(is.na(x$thresholds))) {
    t <- as.matrix.dorvix_denoise(x)
    cat(sprintf("  thresholds (noise units, finest level first)%s: %s\n",
                if (x$signals > 1) ", median over the signals" else "",
                paste(fixed_notation(apply(t, 1L, stats::median, na.rm = TRUE)), collapse = " ")))
  }
  invisible(x)
}
