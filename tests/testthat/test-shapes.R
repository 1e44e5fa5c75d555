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
  if (requireNamespace("xts", quietly = TRUE))
    cases$xts <- list(x = xts::xts(m3[, 1:2], as.Date("2024-01-01") + 0:63), columns = 2,
                      matrix = TRUE)
  cases
}

test_that("the estimate of every shape keeps its class, attributes and dimensions", {
  skip_if_not_installed("zoo")
  skip_if_not_installed("xts")
  cases <- shape_cases()
  for (threshold in list("universal", "auto")) for (name in names(cases)) {
    k <- cases[[name]]
    info <- sprintf("%s, threshold %s", name, threshold)
    est <- suppressMessages(ti_denoise(k$x, threshold = threshold))
    # An xts estimate is a plain xts (xts arithmetic gives its result the
    # classes of its first operand, so it could not lose the estimate's).
    expect_identical(inherits(est, "dorvix_estimate"), !inherits(k$x, "xts"), info = info)
    fit <- if (inherits(k$x, "xts")) dorvix:::fitted_values(est) else fitted(est)
    residual <- if (inherits(k$x, "xts")) attr(est, "data") - fit else residuals(est)
    expect_identical(oldClass(residual), oldClass(k$x), info = info)
    # The signal's own class and attributes, nothing else, once fitted.
    expect_identical(oldClass(fit), oldClass(k$x), info = info)
    expect_identical(names(attributes(fit)), names(attributes(k$x)), info = info)
    for (a in setdiff(names(attributes(k$x)), "class"))
      expect_identical(attr(fit, a), attr(k$x, a), info = paste(info, a))
    expect_identical(dim(est), dim(k$x), info = info)
    expect_equal(as.vector(unclass(residual + fit)), as.vector(unclass(k$x)), tolerance = 1e-12,
                 info = info)
    # The details: one entry per signal, thresholds one row per level.
    d <- attr(est, "denoise")
    expect_identical(d$signals, as.integer(k$columns), info = info)
    J <- d$levels
    thresholds <- attr(est, "threshold")
    if (k$matrix) {
      expect_identical(dim(thresholds), c(J, as.integer(k$columns)), info = info)
      expect_length(attr(est, "sigma"), k$columns)
    } else {
      expect_null(dim(thresholds), info = info)
      expect_length(thresholds, J)
      expect_length(attr(est, "sigma"), 1)
    }
    expect_identical(dim(as.matrix(d)), c(J, as.integer(k$columns)), info = info)
    expect_identical(nrow(as.data.frame(d)), J * as.integer(k$columns), info = info)
    # Each column of a matrix is the signal alone.
    if (k$matrix)
      expect_equal(as.vector(unclass(est)[, k$columns]),
                   as.vector(ti_denoise(as.vector(unclass(k$x)[, k$columns]),
                                        threshold = threshold)),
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
  }
})
