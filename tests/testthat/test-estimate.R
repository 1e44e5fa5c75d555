# The estimate of ti_denoise() as R users handle fits, the tables of
# decompositions, analyses and details, and what ti_denoise() says about
# inputs it cannot smooth as asked.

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

test_that("decompositions, analyses and details become long and wide tables", {
  set.seed(54)
  x <- ts(cumsum(rnorm(64)), start = 2001, frequency = 4)
  for (type in c("standard", "stationary")) {
    wd <- wavelet_decompose(x, "d4", levels = 3, type = type)
    df <- as.data.frame(wd)
    expect_named(df, c("kind", "level", "index", "position", "time", "value"))
    # The long form holds what the inverse needs: rebuild from it.
    rebuilt <- wd
    for (j in 1:3) {
      v <- df$value[df$kind == "detail" & df$level == j]
      if (type == "stationary") rebuilt$detail[, j] <- v else rebuilt$detail[[j]] <- v
    }
    expect_equal(wavelet_reconstruct(rebuilt), as.vector(x), tolerance = 1e-10, info = type)
    expect_identical(df$value[df$kind == "smooth"], unname(wavelet_level(wd, 3, "smooth")))
    expect_identical(df$time, 2001 + (df$position - 1) / 4)
    if (type == "standard") {
      expect_identical(df$position[df$level == 2 & df$kind == "detail"], c(1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 45, 49, 53, 57, 61))
      expect_error(as.matrix(wd), "as.data.frame\\(x\\) gives them in long form")
    } else {
      mat <- as.matrix(wd)
      expect_identical(colnames(mat), c("d1", "d2", "d3", "s3"))
      expect_identical(unname(mat[, "d2"]), unname(wd$detail[, "d2"]))
    }
  }
  m <- wavelet_mra(x, "la8", levels = 3)
  expect_identical(tsp(m$smooth), tsp(x))
  expect_true(is.mts(m$detail))
  wide <- as.matrix(m)
  expect_identical(tsp(wide), tsp(x))
  expect_equal(as.vector(rowSums(wide)), as.vector(x), tolerance = 1e-10)
  long <- as.data.frame(m)
  expect_identical(nrow(long), 4L * 64L)
  expect_identical(unique(long$component), c("d1", "d2", "d3", "s3"))
  expect_equal(tapply(long$value, long$position, sum), as.vector(x), tolerance = 1e-10,
               ignore_attr = TRUE)
  # Complex coefficients stay complex.
  cdf <- as.data.frame(complex_decompose(1:8 + 0i, c(1, 1) / sqrt(2), c(1, -1) / sqrt(2)))
  expect_type(cdf$value, "complex")
  # Details: one row per signal and level.
  est <- ti_denoise(matrix(rnorm(128 * 3), 128), threshold = "level")
  d <- attr(est, "denoise")
  long <- as.data.frame(d)
  expect_identical(nrow(long), 3L * 7L)
  expect_identical(long$threshold, as.vector(attr(est, "threshold")))
  expect_identical(unique(long$signal), 1:3)
  expect_identical(as.vector(tapply(long$sigma, long$signal, unique)), as.vector(sigma(est)))
  expect_identical(dim(as.matrix(d)), c(7L, 3L))
})

`%||%` <- function(a, b) if (is.null(a)) b else a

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

test_that("sigma() has the call's shape, from a store no larger than the curves followed", {
  set.seed(55)
  n <- 1024
  m <- matrix(rnorm(n * 60), n)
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
  expect_identical(dim(s), dim(m))
  expect_identical(which(apply(s, 2, function(v) length(unique(v)) > 1)), followed)
  expect_equal(s[, -followed], matrix(d$sigma[-followed], n, ncol(m) - length(followed), byrow = TRUE))
  expect_equal(apply(s, 2, median), d$sigma)
  # The same call on a signal of even noise still gives a curve; the
  # constant choices give one number per signal.
  flat <- rnorm(n)
  expect_length(sigma(ti_denoise(flat)), n)
  expect_identical(attr(ti_denoise(flat), "denoise")$noise, "constant")
  for (args in list(list(noise = "constant"), list(threshold = "eb"), list(threshold = "sure"),
                    list(sigma = 2), list(threshold = 1.5)))
    expect_length(do.call(sigma, list(do.call(ti_denoise, c(list(m[, 1:3]), args)))), 3)
  along <- seq(1, 2, length.out = n)
  given <- ti_denoise(m[, 1:2], sigma = along)
  expect_equal(sigma(given), cbind(along, along), ignore_attr = TRUE)
  expect_identical(dim(attr(given, "denoise")$sigma_along), c(1024L, 1L))
  # Counts: the Poisson sd of each value, the root of the intensity.
  counts <- ti_denoise(rpois(256, 5), family = "poisson")
  expect_equal(sigma(counts), sqrt(as.vector(counts)))
  # A too short signal has no estimated level.
  expect_identical(suppressMessages(sigma(ti_denoise(c(1, 4, 2), threshold = "universal"))), NA_real_)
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
  # The check's risk of the estimate it kept.
  expect_equal(t$risk, unname(d$check_risks[d$estimator, 1]) / n)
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
