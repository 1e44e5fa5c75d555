# Agreement with the shift-by-shift oracles is up to rounding of sums over
# a few dozen samples, far below any modelling difference.
oracle_tol <- 1e-10

test_that("Gaussian denoising is cycle spinning of Haar shrinkage", {
  set.seed(11)
  x <- c(rep(0, 10), rep(5, 12), rep(-2, 10)) + rnorm(32)
  for (rule in c("hard", "soft", "garrote")) {
    for (lambda in c(0.8, 2)) {
      expect_equal(as.vector(ti_denoise(x, threshold = lambda, rule = rule, sigma = 1.3)),
                   cycle_spin_gaussian(x, 1.3, lambda, rule), tolerance = oracle_tol,
                   info = sprintf("rule %s, threshold %g", rule, lambda))
    }
  }
})

test_that("the estimated noise level is the MAD of the finest normalised details", {
  set.seed(2)
  x <- cumsum(rnorm(64))
  d1 <- (x - x[c(2:64, 1)]) / sqrt(2)   # every neighbouring pair, cyclically
  est <- ti_denoise(x, threshold = "universal")
  expect_equal(attr(est, "sigma"), median(abs(d1)) / 0.6745)
  expect_equal(as.vector(est), cycle_spin_gaussian(x, attr(est, "sigma"), sqrt(2 * log(64)), "hard"),
               tolerance = oracle_tol)
  expect_equal(attr(ti_denoise(x, sigma = 0.5), "sigma"), 0.5)
})

test_that("a zero threshold gives the signal back", {
  set.seed(3)
  for (n in c(2, 5, 64, 100)) {
    x <- rnorm(n) * 10
    for (rule in c("hard", "soft", "garrote")) {
      expect_equal(as.vector(ti_denoise(x, threshold = 0, rule = rule)), x, tolerance = 1e-12,
                   info = sprintf("n = %d, rule %s", n, rule))
    }
  }
  counts <- c(3, 1, 4, 1, 5, 9, 2, 6)
  expect_equal(ti_denoise(counts, "poisson", threshold = 0), counts, tolerance = 1e-12)
})

test_that("pure noise comes back nearly constant", {
  for (seed in 1:3) {
    set.seed(seed)
    noise <- rnorm(1024, sd = 2)
    for (threshold in c("sure", "universal")) {
      est <- ti_denoise(5 + noise, threshold = threshold)
      expect_lt(sd(est), sd(noise) / 10, label = sprintf("sd of estimate (seed %d, %s)", seed, threshold))
    }
  }
})

test_that("SURE picks the level threshold with the least estimated risk", {
  # With one sweep the finest level is chosen last, the others held, so its
  # threshold must minimise the risk estimate computed from scratch.
  cap <- sqrt(2 * log(32))
  grid <- seq(0, cap, length.out = 21)
  for (seed in 1:2) {
    set.seed(seed)
    # alternating and blocky, so that the finest level holds signal as well
    y <- 1.2 * (-1)^(1:32) + rep(c(0, 3, 1, -2), each = 8) + rnorm(32)
    z <- ti_table(y)$difftable[-1, ] / 2^(1:5 / 2)
    for (rule in c("garrote", "soft")) {
      lambda <- dorvix:::sure_levels(z, rule, cap, sweeps = 1L)
      risk <- vapply(grid, function(l) sure_direct(y, 1, c(l, lambda[-1]), rule), numeric(1))
      expect_equal(lambda[1], grid[which.min(risk)], info = sprintf("seed %d, rule %s", seed, rule))
    }
  }
})

test_that("the default SURE thresholds are those ti_denoise reports and uses", {
  set.seed(5)
  y <- test_signal("doppler", 64, sd = 7) + rnorm(64)
  est <- ti_denoise(y, sigma = 1)
  lambda <- attr(est, "threshold")
  expect_length(lambda, 6)
  expect_true(all(lambda >= 0 & lambda <= sqrt(2 * log(64))))
  expect_equal(as.vector(est), cycle_spin_gaussian(y, 1, lambda, "garrote"), tolerance = oracle_tol)
})

test_that("Poisson denoising is the cycle-spun multiscale binomial estimate", {
  set.seed(7)
  counts <- rpois(32, rep(c(2, 20, 0.5, 8), each = 8))
  counts[1:3] <- 0
  for (rule in c("hard", "soft", "garrote")) {
    for (lambda in c(1, 2.5)) {
      expect_equal(ti_denoise(counts, "poisson", threshold = lambda, rule = rule),
                   cycle_spin_poisson(counts, lambda, rule), tolerance = oracle_tol,
                   info = sprintf("rule %s, threshold %g", rule, lambda))
    }
  }
})

test_that("the level thresholds are the universal ones of a single basis, level by level", {
  # the default for counts; available for Gaussian noise too
  set.seed(9)
  counts <- rpois(64, rep(c(3, 12), each = 32))
  lambda <- sqrt(2 * log(64 / 2^(1:6)))   # 0 at the coarsest level
  expect_equal(ti_denoise(counts, "poisson"), cycle_spin_poisson(counts, lambda, "hard"),
               tolerance = oracle_tol)
  y <- rep(c(0, 4), each = 32) + rnorm(64)
  est <- ti_denoise(y, threshold = "level", sigma = 1)
  expect_equal(attr(est, "threshold"), lambda)
  expect_equal(as.vector(est), cycle_spin_gaussian(y, 1, lambda, "hard"), tolerance = oracle_tol)
})

test_that("zero counts give a finite, non-negative intensity", {
  cases <- list(
    "all zero" = rep(0, 16),
    "one count" = c(rep(0, 15), 1),
    "long zero run" = c(rep(0, 40), rpois(24, 30)),
    "zeros, odd length" = c(0, 0, 7, 0, 0)
  )
  for (name in names(cases)) {
    x <- cases[[name]]
    for (rule in c("hard", "soft", "garrote")) {
      for (threshold in list("level", "universal", 0, 1)) {
        est <- ti_denoise(x, "poisson", threshold = threshold, rule = rule)
        label <- sprintf("%s, rule %s, threshold %s", name, rule, format(threshold))
        expect_length(est, length(x))
        expect_true(all(is.finite(est) & est >= 0), label = label)
        if (sum(x) > 0) expect_true(all(est > 0), label = label)
      }
    }
  }
  expect_equal(ti_denoise(rep(0, 16), "poisson"), rep(0, 16))
})

test_that("lengths that are not a power of two are mirrored and cut back", {
  set.seed(8)
  x <- rnorm(20)
  ext <- c(x, x[20:9])   # 32 values: x, then its last 12 in reverse
  expect_equal(as.vector(ti_denoise(x, threshold = 1.5, sigma = 1)),
               cycle_spin_gaussian(ext, 1, 1.5, "hard")[1:20], tolerance = oracle_tol)
  counts <- rpois(20, 6)
  # The rescaling to the total is that of the extended series.
  lam <- ti_denoise(counts, "poisson", threshold = 1.5)
  expect_equal(lam, cycle_spin_poisson(c(counts, counts[20:9]), 1.5, "hard")[1:20],
               tolerance = oracle_tol)
  for (n in c(1, 3, 7, 1000)) {
    y <- sin(seq_len(n)) + rnorm(n)
    expect_length(ti_denoise(y), n)
    expect_length(ti_denoise(rpois(n, 4), "poisson"), n)
  }
  expect_equal(as.vector(ti_denoise(4.5)), 4.5)
  expect_equal(ti_denoise(3L, "poisson"), 3)
})

test_that("a signal whose noise level is estimated as zero comes back unchanged, with a warning", {
  x <- rep(c(1, 4), each = 16)
  expect_warning(est <- ti_denoise(x), "noise level estimated from `x` is 0")
  expect_equal(as.vector(est), x)
  expect_equal(as.vector(ti_denoise(x, sigma = 1, threshold = 0)), x)
})

test_that("bad arguments are refused with a message naming them", {
  y <- rnorm(16)
  cases <- list(
    list(args = list(x = "a"), msg = "`x` must be a non-empty numeric vector"),
    list(args = list(x = numeric(0)), msg = "`x` must be a non-empty numeric vector"),
    list(args = list(x = c(1, NA, 3)), msg = "`x` must not contain missing or infinite values"),
    list(args = list(x = c(1, Inf)), msg = "`x` must not contain missing or infinite values"),
    list(args = list(x = y, family = "binomial"), msg = "'arg' should be one of"),
    list(args = list(x = y, threshold = "minimax"), msg = "'arg' should be one of"),
    list(args = list(x = y, threshold = -1), msg = "`threshold` must be"),
    list(args = list(x = y, threshold = c(1, 2)), msg = "`threshold` must be"),
    list(args = list(x = y, rule = "firm"), msg = "'arg' should be one of"),
    list(args = list(x = y, threshold = "sure", rule = "hard"), msg = "needs rule = \"garrote\" or \"soft\""),
    list(args = list(x = y, sigma = 0), msg = "`sigma` must be NULL or a single positive number"),
    list(args = list(x = y, sigma = c(1, 2)), msg = "`sigma` must be NULL or a single positive number"),
    list(args = list(x = c(1, 2), family = "poisson", sigma = 1), msg = "`sigma` applies to family = \"gaussian\" only"),
    list(args = list(x = c(1, 2.5), family = "poisson"), msg = "non-negative whole numbers"),
    list(args = list(x = c(1, -2), family = "poisson"), msg = "non-negative whole numbers"),
    list(args = list(x = c(1, 2), family = "poisson", threshold = "sure"), msg = "is for family = \"gaussian\"")
  )
  for (case in cases) {
    expect_error(do.call(ti_denoise, case$args), case$msg, fixed = !grepl("^'arg'", case$msg),
                 info = case$msg)
  }
})

test_that("slow sweep: every length, rule and threshold agrees with the shift-by-shift oracles", {
  skip_if_not(identical(Sys.getenv("DORVIX_SLOW_TESTS"), "true"), "DORVIX_SLOW_TESTS is not true")
  set.seed(99)
  for (n in 2:70) {
    big <- 2^ceiling(log2(n))
    mirror <- function(v) if (big == n) v else c(v, v[n:(2 * n - big + 1)])
    y <- cumsum(rnorm(n)) + rnorm(n)
    counts <- rpois(n, runif(1, 0.2, 15))
    for (rule in c("hard", "soft", "garrote")) {
      lambda <- runif(1, 0, 3)
      label <- sprintf("n = %d, rule %s, threshold %.3f", n, rule, lambda)
      expect_equal(as.vector(ti_denoise(y, threshold = lambda, rule = rule, sigma = 0.7)),
                   cycle_spin_gaussian(mirror(y), 0.7, lambda, rule)[seq_len(n)],
                   tolerance = oracle_tol, info = label)
      if (sum(counts) > 0) {
        expect_equal(ti_denoise(counts, "poisson", threshold = lambda, rule = rule),
                     cycle_spin_poisson(mirror(counts), lambda, rule)[seq_len(n)],
                     tolerance = oracle_tol, info = label)
      }
    }
  }
})
