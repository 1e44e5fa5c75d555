# print() and summary() of every result (R/print.R).

test_that("print shows the shape, a few values and the details in a few lines", {
  set.seed(52)
  cases <- list(
    list(x = rnorm(300), lines = 12, match = c("<ti_denoise\\(\\) estimate: 300 values>", "\\.\\.\\. \\(294 more\\)")),
    list(x = ts(rnorm(300), start = c(1990, 3), frequency = 12), lines = 12,
         match = "time series from 1990\\(3\\) to 2015\\(2\\), frequency 12"),
    list(x = matrix(rnorm(64 * 200), 64), lines = 20,
         match = c("200 signals of 64 values", "\\.\\.\\. 58 more rows and 194 more signals",
                   "noise sd: estimated, median [0-9.]+, from [0-9.]+ to [0-9.]+ over the signals",
                   "median over the signals: ([0-9]+\\.[0-9]{3} )+")),
    list(x = 5, lines = 12, match = c("estimate: 1 value>", "denoising of 1 value>")))
  for (case in cases) {
    out <- suppressMessages(capture.output(print(ti_denoise(case$x))))
    label <- case$match[1]
    expect_lte(length(out), case$lines, label = label)
    for (m in case$match) expect_match(out, m, all = FALSE, label = m)
    # Thresholds in fixed notation: no exponents.
    expect_false(any(grepl("thresholds.*e[-+][0-9]", out)), label = label)
  }
  d <- attr(ti_denoise(cbind(rnorm(64), rnorm(64)), threshold = "universal"), "denoise")
  expect_output(print(d), "noise sd: [0-9.]+ [0-9.]+ \\(estimated\\)")
})

test_that("print and summary show a decomposition and an analysis", {
  wd <- wavelet_decompose(sin(1:64), wavelet_filter("d4"), levels = 3)
  out <- capture.output(print(wd))
  expect_match(out[1], "standard wavelet decomposition of 64 values")
  expect_match(out[2], "4 taps; boundary: periodic; levels: 3")
  expect_true(any(grepl("^ +1 +32 ", out)))
  expect_output(expect_invisible(print(wd)), "dorvix_wd")
  sta <- wavelet_decompose(sin(1:64), wavelet_filter("d4"), levels = 3, type = "stationary")
  expect_true(any(grepl("^ +2 +64 ", capture.output(print(sta)))))
  wd <- wavelet_decompose(sin(1:64), "d4", levels = 3)
  s <- summary(wd)
  expect_s3_class(s, "summary.dorvix_wd")
  expect_identical(s$levels$level, 1:3)
  expect_identical(s$levels$coefficients, c(32L, 16L, 8L))
  expect_equal(sum(s$levels$detail_energy) + s$smooth_energy, sum(sin(1:64)^2))
  expect_output(print(s), "standard decomposition of 64 values into 3 levels")
  expect_output(print(wd), "filter: d4 \\(4 taps\\)")
  expect_output(print(wavelet_threshold(wd, rule = "soft")), "thresholded \\(soft rule\\)")
  m <- wavelet_mra(sin(1:64), "haar", levels = 2)
  expect_output(print(m), "<dorvix_mra> stationary multiresolution analysis of 64 values, 2 levels")
  expect_output(print(summary(m)), "detail d1")
})
