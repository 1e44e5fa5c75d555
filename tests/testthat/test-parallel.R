# Work over many signals and over threads (R/parallel.R): the same result
# whichever way the work is shared out.

test_that("a multisession plan of two workers gives the sequential result", {
  skip_if_not_installed("future.apply")
  set.seed(13)
  m <- matrix(rnorm(256 * 12), 256, 12)
  signals <- lapply(1:5, function(i) rnorm(100 + i))
  sequential <- ti_denoise(m, filter = "la8")
  listed <- ti_denoise(signals, threshold = "universal")
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  expect_true(dorvix:::future_plan_is_parallel())
  expect_identical(ti_denoise(m, filter = "la8"), sequential)
  expect_identical(ti_denoise(signals, threshold = "universal"), listed)
  # A refusal raised in a worker names the call the user made.
  bad <- c(signals, list(c(NA, NA, 1, NA)))
  err <- tryCatch(ti_denoise(bad), error = identity)
  expect_match(conditionMessage(err), "`x[[6]]` has 1 observed value of 4", fixed = TRUE)
  expect_identical(deparse(conditionCall(err)), "ti_denoise(bad)")
})

test_that("progress is reported through progressr, one step per signal", {
  skip_if_not_installed("progressr")
  m <- matrix(rnorm(64 * 20), 64, 20)
  steps <- 0
  old <- options(progressr.enable = TRUE)  # the default is on only in interactive sessions
  on.exit(options(old))
  est <- withCallingHandlers(ti_denoise(m, threshold = 1), progression = function(p) {
    if (identical(p$type, "update")) steps <<- steps + p$amount
  })
  expect_identical(steps, 20)
  expect_identical(dim(est), dim(m))
})

test_that("threads share out the work with the same result", {
  # 2^17 values: several 32768-value pieces of every level.
  set.seed(34)
  n <- 2^17
  y <- test_signal("doppler", n, sd = 5) + rep(c(1, 2), each = n / 2) * rnorm(n)
  for (threshold in list("auto", "eb", "sure", "universal", "level", 1.5)) {
    for (filter in list(NULL, "la8")) {
      label <- paste(threshold, format(filter))
      expect_identical(ti_denoise(y, threshold = threshold, filter = filter, threads = 2),
                       ti_denoise(y, threshold = threshold, filter = filter, threads = 1),
                       info = label)
    }
  }
  counts <- rpois(n, test_intensity("bumps", n, mean = 1))
  expect_identical(ti_denoise(counts, "poisson", threads = 2), ti_denoise(counts, "poisson"))
  m <- matrix(rnorm(4096 * 6), 4096, 6) + test_signal("blocks", 4096, sd = 5)
  expect_identical(ti_denoise(m, threads = 2), ti_denoise(m, threads = 1))
  expect_identical(ti_denoise(m, threshold = "universal", filter = "d4", threads = 2),
                   ti_denoise(m, threshold = "universal", filter = "d4", threads = 1))
})

test_that("threads: a whole number >= 1, no more than the session may use, one in a worker", {
  y <- rnorm(64)
  for (bad in list(0, 1.5, -1, NA, "2", c(1, 2), Inf, factor(2)))
    expect_error(ti_denoise(y, threads = bad), "`threads` must be a single whole number >= 1, not",
                 fixed = TRUE, info = format(bad))
  available <- if (requireNamespace("parallelly", quietly = TRUE)) parallelly::availableCores()
               else parallel::detectCores()
  expect_identical(dorvix:::threads_to_use(1e6), as.integer(min(available, 1024)))
  expect_identical(dorvix:::threads_to_use(1L), 1L)
  old <- options(dorvix.threads = 1e6)
  on.exit(options(old))
  expect_identical(ti_denoise(y), ti_denoise(y, threads = 1))
  skip_if_not_installed("future.apply")
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan), add = TRUE)
  expect_identical(dorvix:::one_thread_if_shared(list(threads = 2L))$threads, 1L)
})
