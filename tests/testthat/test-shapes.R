# Every shape a signal comes in, and what ti_denoise() gives back for it: the
# same class, attributes and dimensions, and estimation details shaped by the
# number of signals (a one-column matrix is one signal *in a column*: its
# thresholds are a levels x 1 matrix, like those of any matrix).

shape_cases <- function() {
  set.seed(40)
  v <- cumsum(rnorm(64))
  m3 <- matrix(rnorm(64 * 3), 64, 3, dimnames = list(NULL, c("a", "b", "c")))
  cases <- list(
    vector = list(x = v, columns = 1, matrix = FALSE),
    named = list(x = setNames(v, paste0("t", 1:64)), columns = 1, matrix = FALSE),
    ts = list(x = ts(v, start = c(2000, 2), frequency = 12), columns = 1, matrix = FALSE),
    integer = list(x = as.integer(round(v * 10)), columns = 1, matrix = FALSE),
    "one-column matrix" = list(x = m3[, 1, drop = FALSE], columns = 1, matrix = TRUE),
    matrix = list(x = m3, columns = 3, matrix = TRUE),
    "one-column mts" = list(x = ts(m3[, 2, drop = FALSE], frequency = 4), columns = 1, matrix = TRUE),
    mts = list(x = ts(m3, start = 1990, frequency = 4), columns = 3, matrix = TRUE))
  if (requireNamespace("zoo", quietly = TRUE))
    cases$zoo <- list(x = zoo::zoo(v, as.Date("2024-01-01") + 0:63), columns = 1, matrix = FALSE)
  if (requireNamespace("xts", quietly = TRUE)) {
    cases$xts <- list(x = xts::xts(m3[, 1:2], as.Date("2024-01-01") + 0:63), columns = 2,
                      matrix = TRUE)
    cases$"one-column xts" <- list(x = xts::xts(v, as.POSIXct("2024-01-01", tz = "UTC") + 3600 * 0:63),
                                   columns = 1, matrix = TRUE)
  }
  cases
}

# The time of each value as as.data.frame() gives it.
times_of <- function(x, n) {
  if (is.ts(x)) return(as.vector(time(x)))
  if (inherits(x, "zoo")) return(zoo::index(x))
  seq_len(n)
}

test_that("the estimate of every shape keeps its class and has every method in that shape", {
  skip_if_not_installed("zoo")
  skip_if_not_installed("xts")
  cases <- shape_cases()
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  # "universal" takes the noise as constant, "auto" follows it along the
  # signal: sigma() is one number per signal, or a curve like the signal.
  for (threshold in list("universal", "auto")) for (name in names(cases)) {
    k <- cases[[name]]
    x <- k$x
    info <- sprintf("%s, threshold %s", name, threshold)
    est <- suppressMessages(ti_denoise(x, threshold = threshold))
    n <- if (k$matrix) nrow(x) else length(x)
    columns <- as.integer(k$columns)
    expect_s3_class(est, "dorvix_estimate")
    expect_identical(oldClass(est), c("dorvix_estimate", oldClass(x), "dorvix_fitted"), info = info)
    # fitted(), predict() and residuals(): the signal's own class and
    # attributes, nothing else.
    fit <- fitted(est)
    residual <- residuals(est)
    for (r in list(fit, residual, predict(est))) {
      expect_identical(oldClass(r), oldClass(x), info = info)
      expect_true(setequal(names(attributes(r)), names(attributes(x))), info = info)
      for (a in setdiff(names(attributes(x)), "class"))
        expect_identical(attr(r, a), attr(x, a), info = paste(info, a))
    }
    expect_identical(names(attributes(fit)), names(attributes(x)), info = info)
    expect_identical(predict(est), fit, info = info)
    expect_equal(as.vector(unclass(residual + fit)), as.vector(unclass(x)), tolerance = 1e-12,
                 info = info)
    # sigma(): one number per signal under one noise level, else curves.
    d <- attr(est, "denoise")
    s <- sigma(est)
    one_level <- all(is.na(d$along))
    if (one_level) {
      expect_identical(attributes(s), if (k$matrix && !is.null(colnames(x))) list(names = colnames(x)),
                       info = info)
      expect_length(s, columns)
      expect_equal(unname(s), d$sigma, info = info)
    } else {
      expect_identical(oldClass(s), oldClass(x), info = info)
      expect_identical(dim(s), dim(x), info = info)
      for (a in intersect(c("tsp", "index", "names", "dimnames"), names(attributes(x))))
        expect_identical(attr(s, a), attr(x, a), info = paste(info, a))
      per_signal <- matrix(as.vector(unclass(s)), n)
      expect_equal(apply(per_signal, 2, median), d$sigma, info = info)
    }
    labels <- if (is.null(dim(x))) names(x) else rownames(x)
    # The details: one entry per signal, thresholds one row per level.
    expect_identical(d$signals, columns, info = info)
    J <- d$levels
    thresholds <- attr(est, "threshold")
    if (k$matrix) expect_identical(dim(thresholds), c(J, columns), info = info)
    else expect_length(thresholds, J)
    expect_identical(dim(as.matrix(d)), c(J, columns), info = info)
    expect_identical(nrow(as.data.frame(d)), J * columns, info = info)
    # Bands need standard errors; with them (attached by hand here) they
    # are n x 2 on the signal's times, one matrix per signal for several.
    expect_error(confint(est), "ti_denoise(..., se = TRUE)", fixed = TRUE, info = info)
    expect_error(predict(est, se.fit = TRUE), "ti_denoise(..., se = TRUE)", fixed = TRUE, info = info)
    banded <- with_se(est)
    band <- confint(banded)
    bands <- if (columns > 1L) band else list(band)
    expect_length(bands, columns)
    if (columns > 1L) expect_identical(names(band), colnames(x), info = info)
    se <- matrix(attr(banded, "denoise")$se, n)
    for (j in seq_len(columns)) {
      b <- bands[[j]]
      expect_identical(colnames(b), c("2.5 %", "97.5 %"), info = info)
      expect_identical(dim(b), c(n, 2L), info = info)
      if (is.ts(x)) expect_identical(tsp(b), tsp(x), info = info)
      if (inherits(x, "zoo")) {
        expect_s3_class(b, class(x)[1])
        expect_identical(zoo::index(b), zoo::index(x), info = info)
      }
      if (!is.null(labels)) expect_identical(rownames(b), labels, info = info)
      f <- matrix(as.vector(unclass(est)), n)[, j]
      expect_equal(unname(as.matrix(unclass(b))[, 1:2]), cbind(f - qnorm(0.975) * se[, j],
                                                           f + qnorm(0.975) * se[, j]),
                   tolerance = 1e-12, info = info)
    }
    p <- predict(banded, se.fit = TRUE)
    expect_named(p, c("fit", "se.fit", "residual.scale"))
    expect_identical(p$fit, fit, info = info)
    expect_identical(attributes(p$se.fit), attributes(fit), info = info)
    expect_identical(as.vector(unclass(p$se.fit)), as.vector(se), info = info)
    expect_identical(p$residual.scale, s, info = info)
    # One row per value: the data, the fit, the residual, the noise sd and
    # the band, on the signal's times.
    df <- as.data.frame(banded)
    expect_identical(nrow(df), n * columns, info = info)
    expect_identical(names(df), c(if (columns > 1L) "signal", "time", if (!is.null(labels)) "name",
                                  "data", "fit", "residual", "sigma", "se", "lower", "upper"),
                     info = info)
    expect_identical(df$time, rep(times_of(x, n), columns), info = info)
    expect_identical(df$data, as.double(unclass(x)), info = info)
    expect_identical(df$fit, as.vector(unclass(est)), info = info)
    expect_equal(df$residual, df$data - df$fit, info = info)
    expect_equal(df$sigma, if (one_level) rep(unname(s), each = n) else as.vector(unclass(s)),
                 info = info)
    expect_equal(df$lower, df$fit - qnorm(0.975) * df$se, info = info)
    if (columns > 1L)
      expect_identical(df$signal, rep(if (is.null(colnames(x))) seq_len(columns) else colnames(x),
                                      each = n), info = info)
    # summary(), print() and plot() show the estimate.
    table <- summary(est)$signals
    expect_identical(nrow(table), columns, info = info)
    expect_equal(table$residual_sd,
                 sqrt(colMeans(matrix(as.vector(unclass(residual)), n)^2)), info = info)
    expect_match(capture.output(print(est))[1], "<ti_denoise() estimate: ", fixed = TRUE)
    expect_match(capture.output(print(summary(est)))[1], "ti_denoise() estimate: Gaussian noise",
                 fixed = TRUE)
    expect_identical(plot(banded, which = 1:3, signal = columns), banded)
    # Each column of a matrix is the signal alone.
    if (k$matrix)
      expect_equal(as.vector(unclass(est)[, columns]),
                   as.vector(ti_denoise(as.vector(unclass(x)[, columns]), threshold = threshold)),
                   tolerance = 1e-12, info = info)
  }
})

test_that("a list of signals gives a list of estimates, one element or many", {
  cases <- shape_cases()
  for (signals in list(list(only = cases$vector$x), lapply(cases[c("ts", "matrix")], `[[`, "x"),
                       list(cases$"one-column matrix"$x))) {
    out <- ti_denoise(signals, threshold = "universal")
    expect_type(out, "list")
    expect_identical(names(out), names(signals))
    expect_length(out, length(signals))
    for (i in seq_along(signals)) {
      one <- ti_denoise(signals[[i]], threshold = "universal")
      expect_identical(out[[i]], one, info = i)
      expect_identical(dim(attr(out[[i]], "threshold")), dim(attr(one, "threshold")), info = i)
    }
    # The methods of the list: a list of each one's result, or one table.
    expect_s3_class(out, "dorvix_estimates")
    expect_identical(fitted(out), lapply(unclass(out), fitted))
    expect_identical(sigma(out), lapply(unclass(out), sigma))
    expect_identical(residuals(out), lapply(unclass(out), residuals))
    expect_identical(unname(lapply(predict(out), class)), unname(lapply(signals, class)))
    df <- as.data.frame(out)
    parts <- lapply(unclass(out), as.data.frame)
    expect_identical(nrow(df), sum(vapply(parts, nrow, 0L)))
    expect_identical(df$fit, unlist(lapply(parts, `[[`, "fit"), use.names = FALSE))
    labels <- if (is.null(names(signals))) as.character(seq_along(signals)) else names(signals)
    expect_identical(unique(sub(":.*", "", df$signal)), labels)
    table <- summary(out)$signals
    expect_identical(nrow(table), sum(vapply(unclass(out), function(e) attr(e, "denoise")$signals, 0L)))
    expect_equal(table$sigma, unlist(lapply(unclass(out), function(e) attr(e, "denoise")$sigma),
                                     use.names = FALSE))
    expect_output(print(out), sprintf("estimates of a list of %d signal", length(signals)))
    grDevices::pdf(NULL)
    expect_identical(plot(out, signal = length(signals)), out)
    grDevices::dev.off()
  }
  expect_error(plot(out, signal = 2), "`signal` must be an element's number from 1 to 1, not 2",
               fixed = TRUE)
})

test_that("the class of a list of estimates set by hand on anything else is refused at once", {
  # (print() of a long vector of that class walked it value by value, for
  # minutes.)
  fake <- structure(seq_len(2^25), class = "dorvix_estimates")
  one <- ti_denoise(sin(1:32) + rnorm(32))
  mixed <- structure(list(one, 1:3), class = "dorvix_estimates")
  for (x in list(fake, mixed)) {
    for (f in list(print, summary, fitted, residuals, sigma, predict, confint, plot, as.data.frame)) {
      err <- tryCatch(f(x), error = identity)
      expect_s3_class(err, "dorvix_error")
      expect_match(conditionMessage(err), "must be a list of estimates from ti_denoise()", fixed = TRUE)
    }
  }
})
