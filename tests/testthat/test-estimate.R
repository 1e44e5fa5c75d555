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
