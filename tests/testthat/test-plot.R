# plot() of every result (R/plot.R).

test_that("plot() draws data, fit and noise level on the signal's own time axis", {
  set.seed(53)
  n <- 1024
  y <- ts(test_signal("bumps", n, sd = 7) + seq(1, 3, length.out = n) * rnorm(n),
          start = 1950, frequency = 12)
  path <- file.path(tempdir(), "dorvix-estimate.png")
  grDevices::png(path, width = 900, height = 600)
  est <- ti_denoise(y, noise = "local")
  expect_identical(plot(est), est)
  # The lower panel's axis is the signal's time.
  expect_equal(graphics::par("usr")[1:2], range(time(y)) + c(-1, 1) * 0.04 * diff(range(time(y))))
  grDevices::dev.off()
  expect_gt(file.size(path), 10000)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  m <- ti_denoise(matrix(rnorm(256), 64), threshold = "universal")
  expect_invisible(plot(m, signal = 4))
  expect_error(plot(m, signal = 5), "`signal` must be a column number from 1 to 4, not 5")
  expect_invisible(plot(ti_denoise(rpois(64, 5), family = "poisson")))
})

test_that("plot shows a decomposition and an analysis", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  wd <- wavelet_decompose(sin(1:64), wavelet_filter("d4"), levels = 3)
  expect_invisible(plot(wd))
  expect_invisible(plot(wd, scaling = "level"))
  expect_invisible(plot(wavelet_decompose(1:4, wavelet_filter("haar"), levels = 0)))
  expect_invisible(plot(wavelet_decompose(sin(1:64), wavelet_filter("d4"), levels = 3,
                                          type = "stationary")))
  expect_error(plot(wd, scaling = "none"), "`scaling` must be one of")
  expect_invisible(plot(wavelet_mra(sin(1:64), "haar", levels = 2)))
})
