`%||%` <- function(a, b) if (is.null(a)) b else a

# An estimate with pointwise standard errors attached by hand, where
# ti_denoise(..., se = TRUE) keeps them: a vector of n values for one
# signal, an n x k matrix for a matrix of signals.  By default they rise
# along the signal, so that every value has its own.
with_se <- function(est, se = NULL) {
  d <- attr(est, "denoise")
  if (is.null(se)) se <- seq(0.5, 1.5, length.out = d$n * d$signals)
  d$se <- if (length(dim(est)) == 2L) matrix(se, d$n, d$signals) else se
  attr(est, "denoise") <- d
  est
}

# The calls a plot made, from the display list of a null device: each its
# graphics routine's name and arguments.
display_list <- function(expr) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  force(expr)
  lapply(grDevices::recordPlot()[[1]], function(x)
    list(name = if (is.list(x[[2]][[1]])) x[[2]][[1]]$name else "", args = x[[2]][-1]))
}

drawn_calls <- function(calls, name) Filter(function(x) x$name == name, calls)

# The values of a signal, an estimate or a method's result as an n x k
# matrix of doubles, whatever their class.
as_columns <- function(v, n) matrix(as.double(unclass(v)), n)

# Every method of an estimate made with se = TRUE, read against the
# estimate's own data, fit, noise level and standard errors, and against the
# other methods: what each reports is the same numbers, in the signal's
# shape and on its times.
expect_methods_agree <- function(est, x, label) {
  d <- attr(est, "denoise")
  n <- d$n
  k <- d$signals
  fit <- as_columns(est, n)
  data <- as_columns(x, n)
  se <- as_columns(d$se, n)
  same_times <- function(v, what) {
    expect_identical(oldClass(v), oldClass(x), info = paste(label, what))
    expect_identical(tsp(v), tsp(x), info = paste(label, what))
    if (inherits(x, "zoo")) expect_identical(zoo::index(v), zoo::index(x), info = paste(label, what))
  }
  same_times(fitted(est), "fitted")
  expect_equal(as_columns(fitted(est), n), fit, info = label)
  same_times(residuals(est), "residuals")
  expect_equal(as_columns(residuals(est), n), data - fit, info = label)
  # sigma(): one number per signal under one noise level, else curves like
  # the signal; for counts the root's level carried to the counts.
  s <- sigma(est)
  curves <- if (d$family == "poisson") sweep(sqrt(pmax(fit, 0) + 3 / 8), 2, d$sigma, `*`)
            else matrix(d$sigma, n, k, byrow = TRUE)
  for (j in which(!is.na(d$along))) curves[, j] <- d$sigma_along[, d$along[j]]
  if (d$family == "gaussian" && all(is.na(d$along))) {
    expect_equal(unname(s), d$sigma, info = label)
    expect_identical(names(s), colnames(x), info = label)
    per_value <- curves
  } else {
    same_times(s, "sigma")
    expect_equal(as_columns(s, n), curves, info = label)
    per_value <- as_columns(s, n)
  }
  # The band: fit -/+ z se, for counts on the root and mapped back.
  z <- stats::qnorm(0.975)
  band <- if (d$family == "gaussian") list(fit - z * se, fit + z * se) else {
    root <- 2 * sqrt(fit + 3 / 8)
    half <- z * se / sqrt(fit + 3 / 8)
    lapply(list(root - half, root + half), function(r) pmax((pmax(r, 0) / 2)^2 - 3 / 8, 0))
  }
  ci <- confint(est)
  parts <- if (k == 1L) list(ci) else ci
  expect_length(parts, k)
  if (k > 1L) expect_identical(names(ci), colnames(x), info = label)
  for (j in seq_len(k)) {
    expect_identical(colnames(parts[[j]]), c("2.5 %", "97.5 %"), info = label)
    expect_equal(unname(as_columns(parts[[j]], n)), cbind(band[[1]][, j], band[[2]][, j]),
                 info = paste(label, "confint, signal", j))
    if (!is.null(tsp(x))) expect_identical(tsp(parts[[j]]), tsp(x), info = label)
    if (inherits(x, "zoo")) expect_identical(zoo::index(parts[[j]]), zoo::index(x), info = label)
  }
  p <- predict(est, se.fit = TRUE)
  expect_identical(p$fit, fitted(est), info = label)
  same_times(p$se.fit, "se.fit")
  expect_equal(as_columns(p$se.fit, n), se, info = label)
  expect_identical(p$residual.scale, s, info = label)
  # One row per value: the same numbers again.
  t <- as.data.frame(est)
  expect_identical(nrow(t), n * k, info = label)
  for (column in list(list("data", data), list("fit", fit), list("residual", data - fit),
                      list("sigma", per_value), list("se", se), list("lower", band[[1]]),
                      list("upper", band[[2]])))
    expect_equal(t[[column[[1]]]], as.vector(column[[2]]), info = paste(label, column[[1]]))
  times <- if (stats::is.ts(x)) as.vector(stats::time(x))
           else if (inherits(x, "zoo")) zoo::index(x) else seq_len(n)
  expect_equal(t$time, rep(times, k), info = label)
  # summary(): the table and the printed lines hold these numbers.
  tab <- summary(est)$signals
  expect_equal(tab$sigma, d$sigma, info = label)
  expect_equal(tab$residual_sd, sqrt(colMeans((data - fit)^2)), info = label)
  expect_equal(tab$mean_se, colMeans(se), info = label)
  if (d$family == "poisson") expect_true(all(is.na(tab$risk)), info = label)
  if (k == 1L) {
    out <- capture.output(print(summary(est)))
    expect_printed(out, "residual sd: ", tab$residual_sd, label)
    expect_printed(out, "mean standard error: ", tab$mean_se, label)
    expect_printed(out, "noise: [^0-9]*sd ", d$sigma, label)
    expect_false(any(grepl("estimated error per value: 0 ", out)), info = label)
  }
}

# The number printed after `before` in the lines `out`, to the 4 digits
# printed.
expect_printed <- function(out, before, value, label) {
  line <- grep(before, out, value = TRUE)
  expect_length(line, 1)
  printed <- as.numeric(sub(sprintf(".*%s(-?[0-9.e+-]+).*", before), "\\1", line))
  expect_equal(printed, signif(value, 4), tolerance = 1e-12, info = paste(label, before))
}

sd_of_residuals <- function(e) sqrt(mean(as.double(unclass(residuals(e)))^2))
