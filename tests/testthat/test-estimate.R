# The estimate of ti_denoise() as R users handle fits, and what
# ti_denoise() says about inputs it cannot smooth as asked.

test_that("fitted() and residuals() split the data; arithmetic sees the fitted values", {
  set.seed(50)
  y <- ts(cumsum(rnorm(128)), start = c(1990, 3), frequency = 12)
  est <- ti_denoise(y, threshold = "universal")
  fit <- fitted(est)
  expect_identical(as.vector(fit), as.vector(unclass(est)))
  expect_null(attr(fit, "denoise"))
  expect_null(attr(fit, "data"))
  expect_identical(residuals(est), y - fit)
  expect_identical(resid(est), residuals(est))
  # Every operator and Math function gives the signal's class, whichever
  # side the estimate is on; the estimate's details do not travel.
  results <- list(est - y, y - est, est * 2, -est, est / est, log(abs(est) + 1), sqrt(abs(est)),
                  round(est, 1), est > 0)
  for (r in results) {
    expect_identical(class(r), "ts")
    expect_null(attr(r, "denoise"))
    expect_identical(tsp(r), tsp(y))
  }
  expect_identical(as.vector(est - y), as.vector(fit) - as.vector(y))
  # Plain vectors: plain numbers come out.
  x <- as.vector(y)
  e <- ti_denoise(x, threshold = "universal")
  for (r in list(e - x, x - e, e^2, exp(e / 100), e - e))
    expect_identical(attributes(r), NULL)
  expect_equal(mean((e - x)^2), mean(residuals(e)^2))
  expect_identical(sum(e), sum(as.vector(e)))
})

test_that("inputs ti_denoise() returns as they are are spoken about", {
  cases <- list(
    list(x = c(1, 5, 2), msg = "`x` has 3 values, too few to estimate the noise level from (at least 4 are needed): it is returned unchanged; give `sigma` to smooth it"),
    list(x = 7, msg = "`x` has 1 value, nothing to smooth: it is returned unchanged"),
    list(x = list(a = rnorm(32), b = c(2, 3)), msg = "`x[[2]]` has 2 values, too few"),
    list(x = rnorm(64), levels = 0, msg = "levels = 0 leaves no level to shrink: `x` is returned unchanged"),
    # Counts too, by every choice: the root's inverse is no exact inverse of
    # whole counts, so they must not go through it.
    list(x = c(0, 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9), levels = 0, family = "poisson",
         msg = "levels = 0 leaves no level to shrink: `x` is returned unchanged"),
    list(x = c(0, 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9), levels = 0, family = "poisson",
         threshold = "eb", msg = "levels = 0 leaves no level to shrink: `x` is returned unchanged"),
    list(x = c(0, 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9), levels = 0, family = "poisson",
         threshold = "level", msg = "levels = 0 leaves no level to shrink: `x` is returned unchanged"))
  for (case in cases) {
    out <- NULL
    expect_message(out <- ti_denoise(case$x, family = case$family %||% "gaussian",
                                     threshold = case$threshold, levels = case$levels),
                   case$msg, fixed = TRUE)
    signal <- if (is.list(case$x)) case$x[[2]] else case$x
    got <- if (is.list(out)) out[[2]] else out
    expect_identical(as.vector(got), signal, info = case$msg)
  }
  expect_silent(ti_denoise(rnorm(4), threshold = "universal"))
  # With the noise level given, or for counts, three values are smoothed.
  expect_silent(short <- ti_denoise(c(1, 5, 2), threshold = 1, sigma = 1))
  expect_identical(attr(short, "denoise")$levels, 1L)
  expect_silent(ti_denoise(c(1, 5, 2), family = "poisson", threshold = 1))
})

test_that("a matrix shaped like an image is said once to be taken as signals in columns", {
  dorvix:::reset_notes()
  on.exit(dorvix:::reset_notes())
  # (volcano's flat columns have no noise to estimate: warnings about those.)
  expect_message(suppressWarnings(ti_denoise(volcano, threshold = "universal")),
                 "`x` is a 87 x 61 matrix: its 61 columns are denoised as 61 signals of 87 values each, not as an image (t(x) takes its rows instead; this note is shown once per session)",
                 fixed = TRUE)
  expect_message(suppressWarnings(ti_denoise(volcano, threshold = "universal")), NA)
  dorvix:::reset_notes()
  # Signals in columns as usual: many more values than signals; series.
  expect_silent(ti_denoise(matrix(rnorm(256 * 4), 256), threshold = "universal"))
  expect_silent(ti_denoise(ts(matrix(rnorm(64 * 40), 64)), threshold = "universal"))
  expect_message(ti_denoise(matrix(rnorm(64 * 32), 64), threshold = "universal"), "32 columns")
})

test_that("sigma() is one number under one noise level, the curve where it was followed", {
  set.seed(56)
  n <- 1024
  # One level: one number, the plain-R reference's noise level, whatever
  # the choices that took it as one.
  flat <- rnorm(n)
  est <- ti_denoise(flat)
  expect_identical(attr(est, "denoise")$noise, "constant")
  expect_equal(sigma(est), attr(ref_denoise(flat), "sigma"), tolerance = 1e-10)
  expect_length(sigma(est), 1)
  for (args in list(list(noise = "constant"), list(threshold = "eb"), list(threshold = "sure"),
                    list(threshold = 1.5)))
    expect_length(do.call(sigma, list(do.call(ti_denoise, c(list(flat), args)))), 1)
  expect_identical(sigma(ti_denoise(flat, sigma = 2)), 2)
  # Noise followed along the signal: the reference's curve, on the
  # signal's times.
  uneven <- ts(rnorm(n) * seq(0.5, 4, length.out = n), start = 1900, frequency = 4)
  est <- ti_denoise(uneven)
  expect_identical(attr(est, "denoise")$noise, "local")
  expect_equal(as.vector(sigma(est)), attr(ref_denoise(as.vector(uneven)), "sigma"),
               tolerance = 1e-9)
  expect_identical(tsp(sigma(est)), tsp(uneven))
  along <- seq(1, 2, length.out = n)
  expect_equal(as.vector(sigma(ti_denoise(flat, sigma = along))), along)
  # A too short signal has no estimated level.
  expect_identical(suppressMessages(sigma(ti_denoise(c(1, 4, 2), threshold = "universal"))), NA_real_)
})

test_that("a matrix's sigma() is one number per signal, or every curve where one was followed", {
  set.seed(55)
  n <- 1024
  m <- matrix(rnorm(n * 60), n, dimnames = list(NULL, sprintf("s%02d", 1:60)))
  uneven <- c(3, 30, 57)
  m[, uneven] <- m[, uneven] * seq(0.5, 4, length.out = n)
  est <- ti_denoise(m)
  d <- attr(est, "denoise")
  followed <- which(d$noise == "local")
  expect_true(all(uneven %in% followed))
  # Only the followed signals' curves are kept: the estimate with its data
  # is little more than the two matrices.
  expect_identical(dim(d$sigma_along), c(1024L, length(followed)))
  expect_lt(length(serialize(est, NULL)) / length(serialize(list(unclass(fitted(est)), m), NULL)),
            1 + 1.5 * length(followed) / ncol(m))
  # sigma() spreads them out: a curve for every signal, flat where the
  # noise was found constant, the signal's own curve where followed.
  s <- sigma(est)
  expect_identical(dimnames(s), dimnames(m))
  expect_identical(unname(which(apply(s, 2, function(v) length(unique(v)) > 1))), followed)
  expect_equal(unname(s[, -followed]),
               matrix(d$sigma[-followed], n, ncol(m) - length(followed), byrow = TRUE))
  for (j in followed[1:2])
    expect_equal(s[, j], attr(ref_denoise(m[, j]), "sigma"), tolerance = 1e-9, ignore_attr = TRUE)
  constant <- setdiff(seq_len(ncol(m)), followed)[1:4]
  for (j in constant[1:2]) expect_equal(s[1, j], attr(ref_denoise(m[, j]), "sigma"),
                                        tolerance = 1e-10, ignore_attr = TRUE)
  # No signal followed: one number per signal, named by its column.
  even <- ti_denoise(m[, constant])
  expect_identical(names(sigma(even)), colnames(m)[constant])
  expect_equal(unname(sigma(even)), d$sigma[constant], tolerance = 1e-12)
  given <- ti_denoise(m[, 1:2], sigma = seq(1, 2, length.out = n))
  expect_identical(dim(sigma(given)), dim(m[, 1:2]))
  expect_identical(dim(attr(given, "denoise")$sigma_along), c(1024L, 1L))
})

test_that("a count estimate's sigma() and summary() are the noise level its band is made under", {
  set.seed(61)
  n <- 1024
  lambda <- test_intensity("heavisine", n, mean = 20)
  # The root's noise level: the plain-R reference's, near 1 for Poisson
  # counts and near the root of the dispersion for overdispersed ones
  # (negative binomial counts of variance 4 lambda).
  cases <- list(poisson = list(x = rpois(n, lambda), sd = sqrt(lambda), root = 1),
                overdispersed = list(x = rnbinom(n, mu = lambda, size = lambda / 3),
                                     sd = 2 * sqrt(lambda), root = 2))
  for (name in names(cases)) {
    case <- cases[[name]]
    est <- ti_denoise(case$x, family = "poisson", se = TRUE)
    d <- attr(est, "denoise")
    ref <- ref_denoise_counts(case$x)
    expect_equal(d$sigma, attr(ref, "sigma_root"), tolerance = 1e-12, info = name)
    expect_equal(d$sigma, case$root, tolerance = 0.1, info = name)
    # sigma() is that level carried to the counts as the standard errors
    # are, and so the sd of the counts themselves.
    expect_equal(sigma(est), d$sigma * sqrt(as.vector(est) + 3 / 8))
    expect_equal(median(sigma(est) / case$sd), 1, tolerance = 0.1, info = name)
    expect_equal(sd(residuals(est)), sqrt(mean(sigma(est)^2)), tolerance = 0.1, info = name)
    out <- capture.output(print(summary(est)))
    expect_printed(out, "noise: sd ", d$sigma, name)
    expect_match(out, sprintf("sigma() is %s sqrt(fit + 3/8)", format(d$sigma, digits = 4)),
                 fixed = TRUE, all = FALSE, info = name)
    expect_match(capture.output(print(d)), sprintf("noise: sd %s on Anscombe's root", format(d$sigma, digits = 4)),
                 fixed = TRUE, all = FALSE, info = name)
    # The root's risks are no error of the counts: none is printed (the
    # fault: "estimated error per value: 0 (... here below 0: a small error)").
    expect_false(any(grepl("estimated error", out)), info = name)
    expect_true(is.na(summary(est)$signals$risk))
  }
  # The multiscale model takes the noise as Poisson's: 1 on the root.
  fixed <- ti_denoise(cases$poisson$x, family = "poisson", threshold = "universal", se = TRUE)
  expect_identical(attr(fixed, "denoise")$sigma, 1)
  expect_equal(sigma(fixed), sqrt(as.vector(fixed) + 3 / 8))
  expect_match(capture.output(print(summary(fixed))), "noise: Poisson (the multiscale model), sd 1",
               fixed = TRUE, all = FALSE)
  # Nothing to smooth: no level estimated.
  zero <- ti_denoise(numeric(64), family = "poisson")
  expect_identical(attr(zero, "denoise")$sigma, NA_real_)
  expect_match(capture.output(print(summary(zero))), "noise: not estimated", all = FALSE)
})

test_that("every method of every kind of estimate reports the same numbers, in the signal's shape", {
  set.seed(62)
  n <- 256
  wave <- test_signal("heavisine", n, sd = 5)
  noisy <- function(scale = 1) wave + scale * rnorm(n)
  growing <- seq(0.5, 4, length.out = n)
  counts <- function() rpois(n, test_intensity("bumps", n, mean = 6))
  dates <- as.Date("2024-01-01") + seq_len(n) - 1L
  cases <- list(
    numeric = list(x = noisy()),
    followed = list(x = noisy(growing)),
    named = list(x = stats::setNames(noisy(), sprintf("v%03d", seq_len(n)))),
    ts = list(x = ts(noisy(growing), start = c(1990, 2), frequency = 12)),
    zoo = list(x = zoo::zoo(noisy(), dates)),
    xts = list(x = xts::xts(noisy(growing), dates)),
    matrix = list(x = cbind(a = noisy(), b = noisy(growing), c = -noisy())),
    matrix_even = list(x = cbind(a = noisy(), b = noisy())),
    one_column = list(x = cbind(only = noisy())),
    mts = list(x = ts(cbind(a = noisy(), b = noisy()), start = 2000, frequency = 4)),
    fixed = list(x = noisy(), threshold = "sure"),
    counts = list(x = counts(), family = "poisson"),
    counts_ts = list(x = ts(counts(), start = 1800), family = "poisson"),
    counts_matrix = list(x = cbind(a = counts(), b = counts()), family = "poisson"),
    counts_multiscale = list(x = counts(), family = "poisson", threshold = "level"))
  for (name in names(cases)) {
    case <- cases[[name]]
    est <- ti_denoise(case$x, family = case$family %||% "gaussian", threshold = case$threshold,
                      se = TRUE)
    expect_methods_agree(est, case$x, name)
  }
  # A list of signals: each method maps over it (confint() failed with
  # "'missing' can only be used for arguments"), or gives one table.
  signals <- list(first = noisy(), second = ts(noisy(growing), start = 1950), third = noisy()[1:100])
  all <- ti_denoise(signals, se = TRUE)
  for (i in seq_along(signals)) expect_methods_agree(all[[i]], signals[[i]], names(signals)[i])
  each <- lapply(unclass(all), function(e) list(confint(e), confint(e, 2:3, level = 0.9),
                                               sigma(e), fitted(e), residuals(e),
                                               predict(e, se.fit = TRUE)))
  mapped <- lapply(seq_along(all), function(i)
    list(confint(all)[[i]], confint(all, 2:3, level = 0.9)[[i]], sigma(all)[[i]], fitted(all)[[i]],
         residuals(all)[[i]], predict(all, se.fit = TRUE)[[i]]))
  expect_identical(unname(mapped), unname(each))
  t <- as.data.frame(all)
  expect_identical(unique(t$signal), names(signals))
  expect_identical(t$fit, unlist(lapply(unclass(all), function(e) as.data.frame(e)$fit), use.names = FALSE))
  s <- summary(all)$signals
  expect_identical(s$signal, names(signals))
  expect_equal(s$sigma, vapply(unclass(all), function(e) summary(e)$signals$sigma, 0), ignore_attr = TRUE)
  expect_equal(s$residual_sd, vapply(unclass(all), function(e) sd_of_residuals(e), 0), ignore_attr = TRUE)
})

test_that("confint() and predict() read the standard errors: the formula, levels, counts", {
  set.seed(56)
  y <- ts(test_signal("doppler", 200, sd = 3) + rnorm(200), start = 1900)
  est <- with_se(ti_denoise(y))
  se <- attr(est, "denoise")$se
  for (level in c(0.95, 0.9, 0.5, 0.999)) {
    b <- confint(est, level = level)
    z <- qnorm((1 + level) / 2)
    expect_equal(unclass(b)[, 1], as.vector(est) - z * se, ignore_attr = TRUE)
    expect_equal(unclass(b)[, 2], as.vector(est) + z * se, ignore_attr = TRUE)
    # R's names, as confint.lm gives them.
    expect_identical(colnames(b), colnames(confint(lm(dist ~ speed, cars), level = level)))
  }
  expect_identical(colnames(confint(est, level = 0.9)), c("5 %", "95 %"))
  expect_identical(tsp(confint(est)), tsp(y))
  # A few values, by position or by name.
  expect_equal(unname(confint(est, 3:5)), unname(unclass(confint(est))[3:5, ]))
  named <- with_se(ti_denoise(setNames(as.vector(y), sprintf("t%03d", 1:200))))
  expect_identical(rownames(confint(named, c("t010", "t002"))), c("t010", "t002"))
  expect_identical(rownames(confint(named)), names(named))
  for (bad in list(0, 201, 2.5, "t999", NA, character()))
    expect_error(confint(named, bad), "`parm` must be positions from 1 to 200 or names",
                 info = format(bad))
  for (bad in list(0, 1, 95, NA, "0.9", c(0.9, 0.95)))
    expect_error(confint(est, level = bad), "`level` must be a single number between 0 and 1",
                 info = format(bad))
  # predict() as predict.lm: the fit, and with se.fit the standard errors.
  p <- predict(est, se.fit = TRUE)
  expect_identical(p$se.fit, ts(se, start = 1900))
  expect_identical(p$residual.scale, sigma(est))
  expect_error(predict(est, newdata = 1:3), "`newdata` is not taken")
  expect_error(predict(est, se.fit = "yes"), "`se.fit` must be TRUE or FALSE")
  # Counts: bounds symmetric on the root scale, mapped back; never negative.
  lambda <- test_intensity("bumps", 256, mean = 2)
  counts <- ti_denoise(rpois(256, lambda), family = "poisson")
  se <- 0.5 * sqrt(as.vector(counts) + 0.1)
  b <- confint(with_se(counts, se))
  root <- 2 * sqrt(as.vector(counts) + 3 / 8)
  half <- qnorm(0.975) * se / sqrt(as.vector(counts) + 3 / 8)
  expect_equal(b[, 2], (root + half)^2 / 4 - 3 / 8)
  expect_equal(b[, 1], pmax((pmax(root - half, 0) / 2)^2 - 3 / 8, 0))
  expect_true(all(b[, 1] >= 0 & b[, 1] <= as.vector(counts) & b[, 2] >= as.vector(counts)))
  expect_true(any(b[, 1] == 0))
})

test_that("the band over the whole curve: one multiplier per signal, between the pointwise and Bonferroni's", {
  set.seed(57)
  n <- 300
  t <- seq_len(n) / n
  m <- cbind(smooth = 3 * sin(2 * pi * t) + rnorm(n), bumpy = test_signal("bumps", n, sd = 7) + rnorm(n))
  est <- ti_denoise(m, se = TRUE)
  se <- attr(est, "denoise")$se
  for (level in c(0.95, 0.8)) {
    whole <- confint(est, level = level, type = "simultaneous")
    each <- confint(est, level = level)
    c <- vapply(1:2, function(j) unique(round((whole[[j]][, 2] - est[, j]) / se[, j], 8)), 0)
    expect_length(c, 2)
    expect_true(all(c > qnorm((1 + level) / 2) & c <= qnorm(1 - (1 - level) / (2 * n)) + 1e-8))
    expect_equal(unname(whole[[1]][, 1]), unname(est[, 1] - c[1] * se[, 1]))
    # Errors that keep their sign along the signal (a smoother's) need less
    # widening than errors that change from value to value (bumps').
    expect_lt(c[1], c[2])
    for (j in 1:2) expect_true(all(whole[[j]][, 1] <= each[[j]][, 1] & whole[[j]][, 2] >= each[[j]][, 2]))
  }
  # The pointwise band is the default and "pointwise" names it; the table and
  # the plot draw either.
  expect_identical(confint(est, type = "pointwise"), confint(est))
  expect_identical(confint(est, type = "simul"), confint(est, type = "simultaneous"))
  one <- ti_denoise(m[, 2], se = TRUE)
  tab <- as.data.frame(one, type = "simultaneous")
  expect_equal(tab$lower, as.vector(confint(one, type = "simultaneous")[, 1]))
  expect_error(confint(one, type = "both"), '`type` must be one of "pointwise", "simultaneous", not "both"')
  expect_error(as.data.frame(one, type = 1), "`type` must be one of")
  expect_error(plot(one, band = "all"), '`band` must be one of "pointwise", "simultaneous"')
})

test_that("the band over the whole curve holds the Gaussian error a brute-force simulation draws", {
  # The spline's and a polynomial's errors are Gaussian with the covariance
  # of the reference's dense matrices: the multiplier bounds the 95 %
  # quantile of the maximum of their standardised values from above, and
  # little above it.
  set.seed(58)
  n <- 150
  t <- seq_len(n) / n
  y <- 2 * sin(2 * pi * t) + 2 * t + rnorm(n)
  sigma <- 1
  X <- outer(t, 0:2, `^`)
  A <- solve(crossprod(X))
  spline <- ref_spline_at(y, sigma, 9, variance = TRUE)
  D <- diff(diag(n), differences = 2)
  covariances <- list(spline = solve(diag(n) + exp(9) * crossprod(D)), quadratic = X %*% A %*% t(X))
  angles <- list(spline = spline$angles, quadratic = ref_trend(y, sigma, 2)$angles)
  for (name in names(covariances)) {
    C <- covariances[[name]]
    details <- list(n = n, signals = 1L, band_angles = angles[[name]])
    c <- dorvix:::band_multiplier(details, 0.95, "simultaneous")
    Z <- matrix(rnorm(20000 * n), 20000) %*% chol(C + diag(1e-12, n))
    q <- quantile(apply(abs(sweep(Z, 2, sqrt(diag(C)), "/")), 1, max), 0.95)
    expect_gte(c, q - 0.02, label = name)
    expect_lte(c, q * 1.03, label = name)
  }
  # The bound itself, for independent errors: below Bonferroni's, by the
  # chance of passing c between two values being below that of being past it.
  # (All n - 1 pairs at tan(theta / 2) just below 1, rho = 0.)
  details <- list(n = n, signals = 1L, band_angles = c(c(rep(0, 63), n - 1, rep(0, 16)),
                                                       c(rep(0, 63), (n - 1) * 0.999999, rep(0, 16))))
  expect_lt(dorvix:::band_multiplier(details, 0.95, "simultaneous"), qnorm(1 - 0.025 / n))
  expect_gt(dorvix:::band_multiplier(details, 0.95, "simultaneous"), qnorm(1 - 0.025 / n) - 0.05)
})

test_that("an xts estimate has the estimate's methods, and its arithmetic is plain xts", {
  skip_if_not_installed("xts")
  set.seed(57)
  y <- rnorm(500)
  # The faults as found: residuals() and fitted() failed ("only possible for
  # zoo series with column names"), returned NULL with named columns, and
  # print and plot were the plain xts ones.
  for (x in list(xts::xts(y, as.Date("2024-01-01") + 0:499),
                 xts::xts(cbind(level = y), as.Date("2024-01-01") + 0:499))) {
    e <- ti_denoise(x)
    r <- residuals(e)
    expect_s3_class(r, "xts")
    expect_identical(zoo::index(r), zoo::index(x))
    expect_equal(as.vector(r), y - as.vector(e))
    expect_identical(colnames(r), colnames(x))
    expect_identical(class(fitted(e)), class(x))
    expect_match(capture.output(print(e))[1], "<ti_denoise() estimate: 1 signal of 500 values>",
                 fixed = TRUE)
    calls <- display_list(plot(e))
    expect_identical(drawn_calls(calls, "C_title")[[1]]$args[[1]], "ti_denoise() estimate")
    # xts arithmetic keeps the estimate's classes and attributes on other
    # values: those are the plain values they hold.
    difference <- e - x
    expect_equal(as.vector(difference), as.vector(e) - y)
    expect_false(any(grepl("ti_denoise", capture.output(print(difference)))))
    expect_error(residuals(difference), "no longer the estimate ti_denoise() made", fixed = TRUE)
    expect_identical(class(e[1:5]), class(x))
    expect_null(attr(e["2024-02"], "denoise"))
    expect_identical(class(log(abs(e))), class(x))
    expect_s3_class(summary(difference), "table")
  }
})

test_that("an estimate whose values or times changed is taken for the values it holds", {
  set.seed(58)
  y <- ts(rnorm(64), start = 2000, frequency = 4)
  est <- ti_denoise(y, threshold = "universal")
  changed <- list(lagged = stats::lag(est, 2), assigned = replace(est, 3, 99))
  for (name in names(changed)) {
    e <- changed[[name]]
    expect_error(residuals(e), "no longer the estimate", info = name)
    expect_error(sigma(e), "no longer the estimate", info = name)
    expect_error(confint(with_se(e)), "no longer the estimate", info = name)
    expect_identical(capture.output(print(e)), capture.output(print(fitted(e))), info = name)
    expect_identical(as.data.frame(e), as.data.frame(fitted(e)), info = name)
  }
  lost <- est
  attr(lost, "data") <- NULL
  expect_error(residuals(lost), "`object` has lost its data", fixed = TRUE)
  # A saved estimate is still one.
  path <- tempfile(fileext = ".rds")
  saveRDS(est, path)
  expect_identical(residuals(readRDS(path)), residuals(est))
})

test_that("summary() reports the choices, the noise, the residuals and the estimated error", {
  set.seed(59)
  n <- 512
  y <- test_signal("heavisine", n, sd = 7) + rnorm(n)
  est <- ti_denoise(y)
  d <- attr(est, "denoise")
  s <- summary(est)
  t <- s$signals
  expect_identical(t$filter, d$filter)
  expect_identical(t$boundary, d$boundary)
  expect_equal(t$sigma, d$sigma)
  expect_equal(t$residual_sd, sqrt(mean((y - as.vector(est))^2)))
  # The choice's Stein risk of the estimate it returned: with the mix's
  # divergence, sum((y - est)^2) - n sigma^2 + 2 df sigma^2.
  expect_equal(t$risk, d$risk / n)
  expect_equal(d$risk, sum((y - est)^2) - n * d$sigma^2 + 2 * d$df * d$sigma^2, tolerance = 1e-10)
  out <- capture.output(print(s))
  expect_match(out[1], "ti_denoise() estimate: Gaussian noise, 512 values", fixed = TRUE)
  expect_match(out, sprintf("filter: %s; boundary: %s; rule: %s", d$filter, d$boundary, d$rule),
               fixed = TRUE, all = FALSE)
  expect_match(out, sprintf("noise: constant, sd %s (estimated)", format(d$sigma, digits = 4)),
               fixed = TRUE, all = FALSE)
  expect_match(out, sprintf("residual sd: %s", format(t$residual_sd, digits = 4)), fixed = TRUE,
               all = FALSE)
  expect_match(out, sprintf("estimated error per value: %s", format(t$risk, digits = 4)),
               fixed = TRUE, all = FALSE)
  # The fixed choices rank nothing: no error estimate; with standard errors
  # their mean.
  fixed <- summary(with_se(ti_denoise(cbind(a = y, b = -y), threshold = "universal")))
  expect_identical(fixed$signals$signal, c("a", "b"))
  expect_true(all(is.na(fixed$signals$risk)))
  expect_equal(fixed$signals$mean_se, c(mean(seq(0.5, 1.5, length.out = 2 * n)[1:n]),
                                        mean(seq(0.5, 1.5, length.out = 2 * n)[n + 1:n])))
  expect_output(print(fixed), "2 signals of 512 values")
  counts <- summary(ti_denoise(rpois(128, 4), family = "poisson"))
  expect_identical(counts$signals$noise, "Poisson")
  expect_output(print(counts), "Poisson counts, 128 values")
  # A trend: the choice leads with another estimate and shares the estimate
  # among near ties, which the summary names with their shares.
  set.seed(2)
  trend <- ti_denoise(seq(0, 5, length.out = n) + rnorm(n), noise = "constant")
  dt <- attr(trend, "denoise")
  kept <- dt$estimator
  expect_false(kept == "wavelet")
  expect_identical(summary(trend)$signals$estimator, kept)
  shares <- sort(dt$shares[dt$shares[, 1] >= 0.005, 1], decreasing = TRUE)
  expect_identical(names(shares)[1], kept)
  expect_match(capture.output(print(summary(trend))),
               sprintf("estimate: the mean of %s (weighted by their scores)",
                       paste(sprintf("%s %.2f", names(shares), shares), collapse = ", ")),
               fixed = TRUE, all = FALSE)
  expect_false(any(grepl("estimate kept|estimate: the mean", out)))
  # One that takes all but a few thousandths is named alone: the spline on
  # three periods of a sine.
  set.seed(1)
  alone <- ti_denoise(3 * sin(6 * pi * (1:n) / n) + 0.3 * rnorm(n), noise = "constant")
  da <- attr(alone, "denoise")
  expect_gt(da$shares["spline", 1], 0.995)
  shown <- capture.output(print(summary(alone)))
  expect_match(shown, "estimate kept: spline", fixed = TRUE, all = FALSE)
  expect_false(any(grepl("estimate: the mean", shown)))
})

test_that("whole non-negative numbers under the default family get a word on counts, once", {
  dorvix:::reset_notes()
  on.exit(dorvix:::reset_notes())
  expect_message(est <- ti_denoise(lynx),
                 "`x` holds whole non-negative numbers: if they are counts, family = \"poisson\" estimates their intensity, which is never negative (this note is shown once per session)",
                 fixed = TRUE)
  expect_message(ti_denoise(lynx), NA)
  dorvix:::reset_notes()
  # Not when the family or the noise level was given, nor for other values.
  expect_message(ti_denoise(lynx, family = "gaussian"), NA)
  expect_message(ti_denoise(as.vector(lynx), sigma = 100), NA)
  expect_message(ti_denoise(lynx + 0.5), NA)
  expect_message(ti_denoise(c(-1, lynx)), NA)
  expect_message(ti_denoise(list(a = rnorm(64), b = rpois(64, 3))), "`x[[2]]` holds whole", fixed = TRUE)
})
