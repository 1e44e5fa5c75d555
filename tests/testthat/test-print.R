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
    list(x = 5, lines = 12, match = c("estimate: 1 value>", "denoising of 1 value>")),
    # Rows of series by their times.
    list(x = ts(matrix(rnorm(64 * 3), 64), start = c(1990, 3), frequency = 12), lines = 18,
         match = c("^1990\\(3\\) ", "^1990\\(8\\) ", "58 more rows")))
  if (requireNamespace("zoo", quietly = TRUE))
    cases$zoo <- list(x = zoo::zoo(cbind(a = rnorm(64), b = rnorm(64)), as.Date("2024-02-27") + 0:63),
                      lines = 18, match = c("^2024-02-29 ", "^2024-03-03 ",
                                            "zoo indexed from 2024-02-27 to 2024-04-30"))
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

test_that("the print of many signals counts their choices", {
  # A square wave (Haar, its hard universal estimate), a Doppler (a long
  # filter) and a trend (antireflection): three different choices are
  # tallied, a shared one is named once.
  set.seed(35)
  n <- 256
  m <- cbind(rep(c(0, 6), each = 32, times = 4) + rnorm(n),
             test_signal("doppler", n, sd = 7) + rnorm(n),
             test_signal("heavisine", n, sd = 7) + 0.05 * seq_len(n) + rnorm(n))
  d <- attr(ti_denoise(m, noise = "constant"), "denoise")
  expect_gt(length(unique(d$filter)), 1)
  out <- capture.output(print(d))
  tally <- function(v) {
    counts <- table(factor(v, levels = unique(v)))
    if (length(counts) == 1) names(counts) else
      paste(sprintf("%s (%d)", names(counts), as.vector(counts)), collapse = ", ")
  }
  expect_match(out, "3 signals of 256 values", fixed = TRUE, all = FALSE)
  expect_match(out, sprintf("filter: %s; boundary: %s", tally(d$filter), tally(d$boundary)),
               fixed = TRUE, all = FALSE)
  expect_match(out, sprintf("rule: %s;", tally(d$rule)), fixed = TRUE, all = FALSE)
  expect_match(out, "filter: [a-z0-9]+ \\(1\\), ", all = FALSE)
  same <- attr(ti_denoise(m, filter = "la8", boundary = "periodic", noise = "constant"), "denoise")
  expect_match(capture.output(print(same)), "filter: la8; boundary: periodic$", all = FALSE)
})
