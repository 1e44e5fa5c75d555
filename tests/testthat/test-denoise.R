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
  expect_equal(sigma(est), median(abs(d1)) / 0.6745)
  expect_equal(as.vector(est), cycle_spin_gaussian(x, sigma(est), sqrt(2 * log(64)), "hard"),
               tolerance = oracle_tol)
  expect_equal(sigma(ti_denoise(x, sigma = 0.5)), 0.5)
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
  expect_equal(as.vector(ti_denoise(counts, "poisson", threshold = 0)), counts, tolerance = 1e-12)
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

test_that("SURE picks every level's threshold with the least estimated risk", {
  # Each level on its own: the grid value whose Stein risk, averaged over
  # the decimated estimates of every cyclic shift, is least, the first of
  # equal risks.  A smooth signal under a generous sigma leaves every fine
  # coefficient below most of the grid, where the risks tie exactly; the
  # blocks and the alternation put signal in the coarse and finest levels.
  # n = 32 with la8 wraps the filter round the coarse levels.  The continued
  # signals (reflection, antireflection less its end line) are 2n values, the
  # grid still that of n.
  cases <- expand.grid(rule = c("garrote", "soft"), filter = c("haar", "d4", "la8"),
                       boundary = c("periodic", "reflection", "antireflection"), n = c(32, 64),
                       stringsAsFactors = FALSE)
  for (k in seq_len(nrow(cases))) {
    case <- cases[k, ]
    n <- case$n
    set.seed(40 + k)
    t <- seq_len(n)
    y <- 0.8 * (-1)^t + rep(c(0, 3, 1, -2), each = n / 4) + 2 * sin(2 * pi * t / n) +
      0.4 * rnorm(n)
    x <- ref_extend(y, case$boundary, ref_end_line(y))
    J <- floor(log2(n))
    label <- sprintf("%s, %s, %s, n = %d", case$rule, case$filter, case$boundary, n)
    est <- ti_denoise(y, threshold = "sure", rule = case$rule, sigma = 1.1, filter = case$filter,
                      boundary = case$boundary)
    expect_identical(attr(est, "threshold"),
                     sure_by_shifts(x, n, rev(wavelet_filter(case$filter)), J, 1.1, case$rule),
                     info = label)
  }
})

test_that("the SURE thresholds are those ti_denoise reports and uses", {
  set.seed(5)
  y <- test_signal("doppler", 64, sd = 7) + rnorm(64)
  est <- ti_denoise(y, threshold = "sure", sigma = 1)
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
      expect_equal(as.vector(ti_denoise(counts, "poisson", threshold = lambda, rule = rule)),
                   cycle_spin_poisson(counts, lambda, rule), tolerance = oracle_tol,
                   info = sprintf("rule %s, threshold %g", rule, lambda))
    }
  }
})

test_that("the level thresholds are the universal ones of a single basis, level by level", {
  # for counts and for Gaussian noise
  set.seed(9)
  counts <- rpois(64, rep(c(3, 12), each = 32))
  lambda <- sqrt(2 * log(64 / 2^(1:6)))   # 0 at the coarsest level
  est <- ti_denoise(counts, "poisson", threshold = "level")
  expect_equal(as.vector(est), cycle_spin_poisson(counts, lambda, "hard"), tolerance = oracle_tol)
  expect_equal(attr(est, "threshold"), lambda)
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
  expect_equal(as.vector(ti_denoise(rep(0, 16), "poisson")), rep(0, 16))
})

# ti_denoise() runs its filters backward in time, as the maximal-overlap
# transform of waveslim does: its transform with taps h is the forward
# transform of the oracles with rev(h), up to a shift that cycle spinning
# averages out.
test_that("any filter and depth is the mean over all cyclic shifts of the decimated estimate", {
  set.seed(8)
  cases <- list(
    list(n = 32, filter = "d4", levels = 3, rule = "soft"),
    list(n = 24, filter = "haar", levels = 3, rule = "hard"),
    list(n = 16, filter = "la8", levels = 2, rule = "garrote"),
    list(n = 48, filter = "c6", levels = 4, rule = "hard"),
    list(n = 64, filter = "d8", levels = 6, rule = "soft"))
  for (k in cases) {
    y <- cumsum(rnorm(k$n)) + rnorm(k$n)
    label <- sprintf("%s, n = %d, %d levels, %s", k$filter, k$n, k$levels, k$rule)
    est <- ti_denoise(y, threshold = 1.2, rule = k$rule, sigma = 0.8, filter = k$filter,
                      levels = k$levels)
    expect_equal(as.vector(est), cycle_spin(y, rev(wavelet_filter(k$filter)), k$levels, 0.8, 1.2, k$rule),
                 tolerance = oracle_tol, info = label)
  }
})

test_that("the universal threshold with hard thresholding is waveslim's modwt pipeline", {
  skip_if_not_installed("waveslim")
  # The same noise estimate (the median absolute finest coefficient over
  # 0.6745), the same threshold and the same transform: the same estimate, up
  # to waveslim's filter taps, which it keeps to about 1e-12.
  set.seed(14)
  for (n in c(256, 300)) {
    y <- test_signal("bumps", n, sd = 7) + rnorm(n)
    J <- floor(log2(n))
    for (filter in c("haar", "d4", "la8", "la16")) {
      w <- waveslim::modwt(y, filter, n.levels = J)
      want <- waveslim::imodwt(waveslim::universal.thresh.modwt(w, max.level = J, hard = TRUE))
      expect_equal(as.vector(ti_denoise(y, threshold = "universal", filter = filter)), want,
                   tolerance = 1e-9, info = sprintf("%s, n = %d", filter, n))
    }
  }
})

test_that("every length is transformed as it is, or with its mirror image", {
  set.seed(9)
  for (n in c(13, 20, 37)) {
    y <- cumsum(rnorm(n))
    J <- floor(log2(n))
    for (filter in c("haar", "d4")) {
      h <- rev(wavelet_filter(filter))
      label <- sprintf("n = %d, %s", n, filter)
      expect_equal(as.vector(ti_denoise(y, threshold = 1.5, sigma = 1, filter = filter)),
                   stationary_estimate(y, h, J, 1, 1.5, "hard"), tolerance = oracle_tol,
                   info = paste(label, "periodic"))
      expect_equal(as.vector(ti_denoise(y, threshold = 1.5, sigma = 1, filter = filter,
                                        boundary = "reflection")),
                   stationary_estimate(c(y, rev(y)), h, J, 1, 1.5, "hard")[seq_len(n)],
                   tolerance = oracle_tol, info = paste(label, "reflection"))
    }
    counts <- rpois(n, 6)
    expect_equal(as.vector(ti_denoise(counts, "poisson", threshold = 1.5)),
                 count_estimate(counts, J, 1.5, "hard"), tolerance = oracle_tol, info = n)
    expect_equal(as.vector(ti_denoise(counts, "poisson", threshold = 1.5, boundary = "reflection")),
                 count_estimate(c(counts, rev(counts)), J, 1.5, "hard")[seq_len(n)],
                 tolerance = oracle_tol, info = paste(n, "reflection"))
  }
  # The thresholds are those of the signal's own length, whatever was transformed.
  y <- rnorm(100)
  for (boundary in c("periodic", "reflection")) {
    expect_equal(attr(ti_denoise(y, threshold = "universal", boundary = boundary), "threshold"),
                 rep(sqrt(2 * log(100)), 6), info = boundary)
    expect_equal(attr(ti_denoise(y, threshold = "level", boundary = boundary), "threshold"),
                 sqrt(2 * log(100 / 2^(1:6))), info = boundary)
    expect_equal(max(attr(ti_denoise(y, threshold = "sure", boundary = boundary), "threshold")) <=
                   sqrt(2 * log(100)), TRUE)
  }
  for (n in c(1, 2, 3, 7, 1000)) {
    y <- sin(seq_len(n)) + rnorm(n)
    expect_length(ti_denoise(y), n)
    expect_length(ti_denoise(rpois(n, 4), "poisson"), n)
  }
  expect_equal(as.vector(ti_denoise(4.5)), 4.5)
  expect_equal(as.vector(ti_denoise(3L, "poisson")), 3)
})

test_that("a signal whose noise level is estimated as zero comes back unchanged, with a warning", {
  x <- rep(c(1, 4), each = 16)
  expect_warning(est <- ti_denoise(x), "noise level estimated from `x` is 0")
  expect_equal(as.vector(est), x)
  expect_equal(as.vector(ti_denoise(x, sigma = 1, threshold = 0)), x)
})

test_that("bad arguments are refused with a message naming them and what was passed", {
  y <- rnorm(16)
  cases <- list(
    list(args = list(x = "a"), msg = "`x` must be a numeric vector, matrix or list of signals, not a character vector"),
    list(args = list(x = factor(c("a", "b"))), msg = "not a factor: denoise its numeric values"),
    list(args = list(x = data.frame(a = 1:4)), msg = "not a data.frame: pass a column"),
    list(args = list(x = 1:4 + 1i), msg = "not complex: denoise the real and imaginary parts"),
    list(args = list(x = list(1:8, "a")), msg = "`x[[2]]` must be a numeric vector"),
    list(args = list(x = list()), msg = "`x` is an empty list"),
    list(args = list(x = numeric(0)), msg = "`x` is empty"),
    list(args = list(x = array(0, c(2, 2, 2))), msg = "not a 2 x 2 x 2 array"),
    # Missing values are estimated unless na.action refuses them; too few
    # observed ones leave nothing to estimate them from.
    list(args = list(x = c(1, NA, 3, NA)), msg = "`x` has 2 observed values of 4 (the others NA): at least 4 are needed to estimate the missing ones"),
    list(args = list(x = c(y, NA), na.action = na.fail), msg = "`x` has 1 missing value (NA), which na.action = na.fail refuses: leave na.action at its default (na.exclude)"),
    list(args = list(x = c(y, NA), threshold = "sure", na.action = "na.fail"), msg = "`x` has 1 missing value (NA), which na.action = na.fail refuses"),
    list(args = list(x = y, na.action = na.pass), msg = "`na.action` must be na.exclude (the default: missing values are estimated from the others), na.omit (the same) or na.fail (missing values refused), not another function"),
    list(args = list(x = y, na.action = "drop"), msg = "`na.action` must be na.exclude (the default: missing values are estimated from the others), na.omit (the same) or na.fail (missing values refused), not \"drop\""),
    list(args = list(x = c(1, Inf)), msg = "`x` has 1 infinite value"),
    list(args = list(x = y, family = "binomial"), msg = "`family` must be one of \"gaussian\", \"poisson\", not \"binomial\""),
    list(args = list(x = y, threshold = "minimax"), msg = "`threshold` must be one of \"auto\", \"eb\", \"sure\", \"universal\", \"level\", not \"minimax\""),
    list(args = list(x = y, threshold = -1), msg = "`threshold` must be one of \"auto\", \"eb\", \"sure\", \"universal\", \"level\" or a single non-negative number, not -1"),
    list(args = list(x = y, rule = "soft"), msg = "`rule` does not apply to threshold = \"auto\""),
    list(args = list(x = y, threshold = "eb", rule = "hard"), msg = "`rule` does not apply to threshold = \"eb\""),
    list(args = list(x = y, threshold = "universal", noise = "local"), msg = "`noise` applies to family = \"gaussian\" with threshold = \"auto\" or \"eb\""),
    list(args = list(x = y, noise = "local", sigma = 1), msg = "with `sigma` given it is known"),
    list(args = list(x = y, noise = "wavy"), msg = "`noise` must be one of \"auto\", \"constant\", \"local\", not \"wavy\""),
    list(args = list(x = y, sigma = rep(1, 5)), msg = "`sigma` has 5 values but `x` has 16"),
    list(args = list(x = y, sigma = c(1, -1, rep(1, 14))), msg = "`sigma` must be a positive number, or one positive number per value of the signal, not 16 numbers of which 1 are not positive and finite"),
    list(args = list(x = y, threshold = "universal", sigma = rep(1, 5)), msg = "`sigma` has 5 values but `x` has 16"),
    list(args = list(x = y, threshold = "universal", filter = c("haar", "la8")), msg = "`filter` must be one filter name or a numeric vector of taps with threshold = \"universal\""),
    list(args = list(x = y, filter = c("haar", "haar")), msg = "`filter` names the candidate \"haar\" twice"),
    list(args = list(x = y, filter = c("haar", "db44")), msg = "`filter` must be a filter name, not \"db44\"; did you mean \"d44\" or \"db4\""),
    list(args = list(x = y, threshold = "universal", boundary = c("periodic", "reflection")), msg = "`boundary` must be one of \"periodic\", \"reflection\" (or \"symmetric\"), \"antireflection\", not a character of length 2 (several are tried with threshold = \"auto\" or \"eb\" only)"),
    list(args = list(x = c(1, 2), family = "poisson", noise = "local"), msg = "`noise` applies to family = \"gaussian\""),
    list(args = list(x = y, threshold = c(1, 2)), msg = "or a single non-negative number, not a double of length 2"),
    list(args = list(x = y, threshold = "universal", rule = "firm"), msg = "`rule` must be one of \"hard\", \"soft\", \"garrote\", not \"firm\""),
    list(args = list(x = y, threshold = "sure", rule = "hard"), msg = "needs rule = \"soft\" or \"garrote\""),
    list(args = list(x = y, threshold = "universal", sigma = 0), msg = "`sigma` must be a positive number, or one positive number per value of the signal, not 0"),
    list(args = list(x = y, sigma = 0), msg = "`sigma` must be a positive number, or one positive number per value of the signal, not 0"),
    list(args = list(x = y, filter = "db44"), msg = "`filter` must be a filter name, not \"db44\""),
    list(args = list(x = y, filter = c(1, 1)), msg = "`filter` must be orthonormal"),
    list(args = list(x = y, boundary = "reflect"), msg = "`boundary` must be \"periodic\" or \"reflection\" (also called \"symmetric\"), not \"reflect\""),
    list(args = list(x = y, levels = 5), msg = "`levels` is 5 but 16 values have at most 4 levels"),
    list(args = list(x = y, levels = -1), msg = "`levels` must be a single whole number >= 0"),
    list(args = list(x = c(1, 2), family = "poisson", sigma = 1), msg = "`sigma` applies to family = \"gaussian\" only"),
    list(args = list(x = c(1, 2.5), family = "poisson"), msg = "non-negative whole numbers"),
    list(args = list(x = c(1, -2), family = "poisson"), msg = "non-negative whole numbers"),
    list(args = list(x = c(1, 2), family = "poisson", threshold = "level", filter = "d4"), msg = "`filter` must be \"haar\" for family = \"poisson\" with threshold = \"level\""),
    list(args = list(x = c(1, 2), family = "poisson", threshold = "sure"), msg = "is for family = \"gaussian\"")
  )
  for (case in cases) {
    expect_error(do.call(ti_denoise, case$args), case$msg, fixed = TRUE, info = case$msg)
  }
})

test_that("the result keeps the class and attributes of the signal, with the estimation details", {
  set.seed(10)
  y <- ts(cumsum(rnorm(100)), start = c(1990, 3), frequency = 12)
  est <- ti_denoise(y, threshold = "universal")
  expect_true(is.ts(est))
  # The signal's class between the estimate's own (print, plot, fitted,
  # residuals in front; arithmetic at the end); fitted() is the signal's.
  expect_identical(class(est), c("dorvix_estimate", class(y), "dorvix_fitted"))
  expect_identical(class(fitted(est)), class(y))
  expect_identical(tsp(est), tsp(y))
  expect_identical(class(est - y), "ts")
  details <- attr(est, "denoise")
  expect_s3_class(details, "dorvix_denoise")
  expect_identical(details$filter, "haar")
  expect_identical(details$boundary, "periodic")
  expect_identical(details$levels, 6L)
  expect_identical(details$sigma, sigma(est))
  expect_length(attr(est, "threshold"), 6)
  out <- capture.output(print(details))
  expect_match(out, "<translation-invariant Gaussian denoising of 100 values>", all = FALSE)
  expect_match(out, "threshold: universal; rule: hard; levels: 6", all = FALSE)
  expect_match(out, "filter: haar; boundary: periodic", all = FALSE)
  expect_match(out, "noise sd: [0-9.]+ \\(estimated\\)", all = FALSE)
  # A plain vector's print shows the details with the values (a monthly ts
  # prints as a calendar, which R prints without attributes).
  expect_output(print(ti_denoise(rnorm(16), threshold = 1.5)),
                "threshold: 1.5 \\(given\\); rule: hard")
  named <- setNames(rnorm(8), letters[1:8])
  expect_named(ti_denoise(named, threshold = 0.5), letters[1:8])
  counts <- ti_denoise(rpois(64, 5), "poisson")
  expect_identical(attr(counts, "denoise")$family, "poisson")
  expect_length(attr(counts, "threshold"), 6)
  expect_output(print(counts), "Poisson count denoising of 64 values")
  expect_identical(class(fitted(ti_denoise(rnorm(16), threshold = 1))), "numeric")
})

test_that("a matrix is denoised column by column, a list signal by signal", {
  set.seed(12)
  m <- matrix(rnorm(64 * 3), 64, 3, dimnames = list(NULL, c("a", "b", "c")))
  est <- ti_denoise(m, threshold = "universal", filter = "d4")
  expect_identical(dim(est), dim(m))
  expect_identical(dimnames(est), dimnames(m))
  for (j in 1:3) {
    one <- ti_denoise(m[, j], threshold = "universal", filter = "d4")
    expect_equal(as.vector(est[, j]), as.vector(one), info = j)
    expect_equal(sigma(est)[[j]], sigma(one), info = j)
    expect_equal(attr(est, "threshold")[, j], attr(one, "threshold"), info = j)
  }
  mts <- ts(m, frequency = 4)
  est_ts <- ti_denoise(mts)
  expect_true(is.mts(est_ts))
  expect_identical(tsp(est_ts), tsp(mts))
  signals <- list(first = rnorm(30), second = rnorm(64))
  out <- ti_denoise(signals, threshold = 1)
  expect_named(out, c("first", "second"))
  expect_equal(as.vector(out$second), as.vector(ti_denoise(signals$second, threshold = 1)))
  expect_length(out$first, 30)
})

test_that("slow sweep: every length, rule and threshold agrees with the oracles", {
  skip_if_not(identical(Sys.getenv("DORVIX_SLOW_TESTS"), "true"), "DORVIX_SLOW_TESTS is not true")
  set.seed(99)
  for (n in 2:70) {
    J <- floor(log2(n))
    y <- cumsum(rnorm(n)) + rnorm(n)
    counts <- rpois(n, runif(1, 0.2, 15))
    for (rule in c("hard", "soft", "garrote")) {
      lambda <- runif(1, 0, 3)
      for (boundary in c("periodic", "reflection")) {
        label <- sprintf("n = %d, rule %s, threshold %.3f, %s", n, rule, lambda, boundary)
        ext <- if (boundary == "periodic") identity else function(v) c(v, rev(v))
        expect_equal(as.vector(ti_denoise(y, threshold = lambda, rule = rule, sigma = 0.7,
                                          boundary = boundary)),
                     stationary_estimate(ext(y), haar_taps, J, 0.7, lambda, rule)[seq_len(n)],
                     tolerance = oracle_tol, info = label)
        if (sum(counts) > 0) {
          expect_equal(as.vector(ti_denoise(counts, "poisson", threshold = lambda, rule = rule,
                                            boundary = boundary)),
                       count_estimate(ext(counts), J, lambda, rule)[seq_len(n)],
                       tolerance = oracle_tol, info = label)
        }
      }
      if (n == 2^J) {
        expect_equal(as.vector(ti_denoise(y, threshold = lambda, rule = rule, sigma = 0.7)),
                     cycle_spin_gaussian(y, 0.7, lambda, rule), tolerance = oracle_tol)
      }
    }
  }
})

# ---- the adaptive choices -------------------------------------------------------
# helper-denoise-reference.R writes the procedure out step by step in plain R;
# the engine must give its estimates and make its choices.  The candidates'
# risks are sums of the same terms in another order: they agree to rounding.

test_that("the adaptive default is the reference procedure, choices and all", {
  # Smooth, oscillating, blocky and spiky signals; a trend that the
  # continuation by point reflection follows; a square wave whose Haar
  # coefficients are exactly sparse, where the hard universal estimate wins.
  n <- 200
  cases <- list(
    list(name = "doppler", seed = 21, y = function() test_signal("doppler", 256, sd = 7) + rnorm(256)),
    list(name = "blocks", seed = 1, y = function() test_signal("blocks", 300, sd = 3) + rnorm(300)),
    list(name = "heavisine", seed = 23, y = function() test_signal("heavisine", 97, sd = 7) + rnorm(97)),
    list(name = "bumps", seed = 24, y = function() test_signal("bumps", 128, sd = 3) + rnorm(128)),
    list(name = "heavisine on a trend", seed = 1,
         y = function() test_signal("heavisine", n, sd = 7) + 0.05 * seq_len(n) + rnorm(n)),
    list(name = "square wave", seed = 26,
         y = function() rep(c(0, 6), each = 32, times = 4) + rnorm(256)),
    # A smooth curve the smoothing spline fits better, a curve near a
    # quadratic that the least squares quadratic fits best, and steps that
    # Haar's hard universal estimate fits better than la8's wavelet estimate.
    list(name = "steps", seed = 14, y = function() rep(c(0, 3, 1, 4), each = 64) + rnorm(256)),
    list(name = "near a quadratic", seed = 29,
         y = function() { t <- (1:256) / 256; 50 * (t - 0.4)^2 + 2 * sin(3 * t) + rnorm(256) }),
    list(name = "smooth curve", seed = 3,
         y = function() { t <- (1:256) / 256; 3 * sin(2 * pi * t) + 2 * exp(2 * t) / 3 + rnorm(256) }))
  seen <- list()
  for (k in seq_along(cases)) {
    set.seed(cases[[k]]$seed)
    y <- cases[[k]]$y()
    label <- cases[[k]]$name
    ref <- ref_denoise(y, noise = "constant")
    est <- ti_denoise(y, noise = "constant")
    d <- attr(est, "denoise")
    expect_reference_choices(est, ref, label)
    expect_identical(d$noise, "constant")
    expect_equal(d$sigma, ref_sigma(y), tolerance = 1e-10, info = label)
    # Haar has no Wiener stage: its estimate is the empirical Bayes one or
    # the hard universal one.
    if (d$filter == "haar") {
      expect_identical(d$gain, NA_real_, info = label)
      expect_identical(d$rule, if (attr(ref, "hard")) "hard (universal)" else "Wiener on posterior median",
                       info = label)
    } else {
      expect_equal(d$gain, attr(ref, "gain"), info = label)
    }
    seen[[label]] <- c(d$filter, d$boundary, d$rule, d$estimator)
  }
  # The table reaches every branch: a long filter, antireflection, both of
  # Haar's estimates, and the estimates of each kind the choice can keep.
  seen <- do.call(rbind, seen)
  expect_true(all(c("haar", "la8", "la16") %in% seen[, 1]))
  expect_true("antireflection" %in% seen[, 2])
  expect_true(all(c("hard (universal)", "Wiener on posterior median") %in% seen[, 3]))
  expect_true(all(c("wavelet", "spline", "haar hard") %in% seen[, 4]))
  expect_true(any(c("line", "quadratic", "cubic") %in% seen[, 4]))
})

test_that("the choice finds trends, keeps the wavelet estimate where fine scales carry the signal", {
  # A straight line at lengths and signal-to-noise ratios where Stein's risk
  # with the estimated noise level kept the wavelet estimate, at 2.6 to 301
  # times the least squares line's error.
  line <- expand.grid(n = c(500, 1200, 5000), snr = c(1, 4, 7))
  ratio <- vapply(seq_len(nrow(line)), function(k) {
    set.seed(k)
    n <- line$n[k]
    t <- (1:n) / n
    f <- line$snr[k] * (t - 0.5) / stats::sd(t)
    y <- f + rnorm(n)
    mean((ti_denoise(y) - f)^2) / mean((stats::fitted(stats::lm(y ~ t)) - f)^2)
  }, 0)
  expect_true(sum(ratio <= 1.1) >= 6, info = paste(format(ratio, digits = 3), collapse = " "))
  expect_lt(max(ratio), 8)
  expect_lt(exp(mean(log(ratio))), 1.5)
  # A quadratic: the least squares quadratic leads (the cubic and the
  # spline, near ties, share the estimate), within 1.1 times its error.
  for (n in c(700, 3000)) {
    set.seed(n)
    t <- (1:n) / n
    f <- 6 * (t - 0.3)^2
    y <- f + 0.3 * rnorm(n)
    est <- ti_denoise(y)
    d <- attr(est, "denoise")
    expect_identical(d$estimator, "quadratic", info = n)
    expect_gt(d$shares["quadratic", 1], 0.5)
    expect_lt(mean((est - f)^2), 1.1 * mean((stats::fitted(stats::lm(y ~ poly(t, 2))) - f)^2))
  }
  # A chirp sweeping up to near the sampling limit, whose fine scales are
  # signal: the wavelet estimate, far below the spline's error.
  for (n in c(1024, 4096)) {
    set.seed(n)
    f <- 3 * sin(2 * pi * cumsum(seq(0.02, 0.45, length.out = n)))
    y <- f + rnorm(n)
    est <- ti_denoise(y)
    expect_identical(attr(est, "denoise")$estimator, "wavelet", info = n)
    expect_lt(mean((est - f)^2), 0.3 * mean((stats::fitted(stats::smooth.spline(seq_len(n), y)) - f)^2))
  }
  # Short smooth series (19 to 100 values), where the wavelet estimate
  # rarely wins: mostly the spline, and within a small factor of
  # smooth.spline() (the wavelet estimate's divergence, which leaves out its
  # priors' dependence on the data, runs low: at 70 values it is kept at
  # 2.35 times smooth.spline()'s error).
  short <- vapply(c(19, 30, 40, 50, 70, 100), function(n) {
    set.seed(n)
    t <- (1:n) / n
    f <- 2 * sin(2 * pi * t) + t
    y <- f + 0.5 * rnorm(n)
    est <- ti_denoise(y)
    c(ratio = mean((est - f)^2) / mean((stats::fitted(stats::smooth.spline(t, y)) - f)^2),
      spline = attr(est, "denoise")$estimator == "spline")
  }, c(0, 0))
  expect_gte(sum(short["spline", ]), 3)
  expect_lt(max(short["ratio", ]), 2.5)
  # The score reads the noise's shape, not its level: the trends' scores
  # are the same under a given curve and under three times that curve.
  set.seed(7)
  n <- 300
  s <- exp(sin(2 * pi * (1:n) / n))
  y <- 2 * (1:n) / n + s * rnorm(n)
  trends <- c("constant", "line", "quadratic", "cubic")
  one <- attr(ti_denoise(y, sigma = s), "denoise")$scores[trends, 1]
  three <- attr(ti_denoise(y, sigma = 3 * s), "denoise")$scores[trends, 1]
  expect_equal(one, three, tolerance = 1e-12)
})

test_that("the wavelet estimate's divergence follows its Monte Carlo degrees of freedom", {
  # Bumps at a signal-to-noise ratio of 1 and 2, the noise level given: over
  # 30 draws, sum_i cov(F_i, e_i) against the mean divergence the choice
  # scores the wavelet estimate by (read back from its score).  Taken at
  # each coefficient's own slope, the Wiener stage's pilot term read 11 and
  # 15 % high here (twice the truth on some bumps of the benchmark's
  # families); now within 8 %.
  n <- 2048
  for (snr in c(1, 2)) {
    f <- test_signal("bumps", n, sd = snr)
    draws <- lapply(1:30, function(r) {
      set.seed(100 + r)
      e <- rnorm(n)
      cands <- dorvix:::denoise_candidates(f + e, sigma = 1)
      wavelet <- cands[, "wavelet"]
      residual <- sum((f + e - wavelet)^2)
      list(F = wavelet, e = e, D = n * (1 - sqrt(residual / attr(cands, "scores")[["wavelet"]])))
    })
    Fs <- sapply(draws, `[[`, "F")
    es <- sapply(draws, `[[`, "e")
    covariance <- sum((Fs - rowMeans(Fs)) * es) / (length(draws) - 1)
    reported <- mean(vapply(draws, `[[`, 0, "D"))
    expect_lt(abs(reported / covariance - 1), 0.08, label = paste("snr", snr))
  }
})

test_that("the choice follows the data's scale", {
  # Monthly deaths in thousands: the spline's roughness was searched on a
  # fixed range of lambda, whose penalty is in the data's units squared, so
  # at this scale it came out a near-straight line (correlation 0.53 with
  # the data); it follows the seasons, and every candidate and the estimate
  # scale with the data.
  y <- as.numeric(datasets::ldeaths)
  cands <- dorvix:::denoise_candidates(y)
  expect_gt(stats::cor(cands[, "spline"], y), 0.99)
  est <- ti_denoise(y)
  for (scale in c(1e-3, 1e3)) {
    expect_equal(dorvix:::denoise_candidates(scale * y) / scale, cands, tolerance = 1e-10,
                 ignore_attr = TRUE, info = scale)
    expect_equal(as.vector(ti_denoise(scale * y)) / scale, as.vector(est), tolerance = 1e-10,
                 info = scale)
  }
})

test_that("the degrees of freedom are the divergence of the estimate returned", {
  # The spline's fit is linear in the data at its smoothing parameter, which
  # the grid's steps hold fixed under a small change, and so are the
  # polynomials: the sum of the derivatives of each fitted value by its
  # datum, by differences.  Here the spline leads and Haar's hard estimate
  # and the cubic take a few per cent: the weights' own dependence on the
  # data is counted to first order (within 3 %; 4 % below without it).
  set.seed(6)
  t <- (1:64) / 64
  y <- 5 * sin(2 * pi * t) + 3 * t + rnorm(64)
  est <- ti_denoise(y, sigma = 1)
  d <- attr(est, "denoise")
  expect_identical(d$estimator, "spline")
  expect_gt(d$shares["spline", 1], 0.9)
  derivative <- function(fit) {
    h <- 1e-6
    base <- fit(y)
    sum(vapply(seq_along(y), function(i) {
      z <- y
      z[i] <- z[i] + h
      (fit(z)[i] - base[i]) / h
    }, 0))
  }
  expect_equal(d$df, derivative(function(z) as.vector(ti_denoise(z, sigma = 1))), tolerance = 0.03)
  expect_true(d$df > 2 && d$df < 64)
  shown <- capture.output(print(summary(est)))
  expect_true(any(grepl(sprintf("degrees of freedom: %s", format(d$df, digits = 4)), shown,
                        fixed = TRUE)))
  # The estimated error is Stein's risk of the mix returned, with that
  # divergence.
  risk <- sum((y - est)^2) - 64 + 2 * d$df
  expect_equal(d$risk, risk, tolerance = 1e-10)
  expect_true(any(grepl(sprintf("estimated error per value: %s", format(risk / 64, digits = 4)),
                        shown, fixed = TRUE)))
  # The mix is named with each share of 0.5 % or more.
  mix <- sort(d$shares[d$shares[, 1] >= 0.005, 1], decreasing = TRUE)
  expect_true(any(grepl(paste(sprintf("%s %.2f", names(mix), mix), collapse = ", "), shown,
                        fixed = TRUE)))
  # Under a noise curve the divergence is weighted by the variances: no
  # degrees of freedom are given, and none are printed.
  local <- attr(ti_denoise(y, sigma = seq(0.5, 2, length.out = 64)), "denoise")
  expect_identical(local$df, NA_real_)
  expect_false(any(grepl("degrees of freedom", capture.output(print(summary(
    ti_denoise(y, sigma = seq(0.5, 2, length.out = 64))))))))
})

test_that("the adaptive choices follow the reference at a shallower depth and on long levels", {
  set.seed(28)
  y <- test_signal("heavisine", 300, sd = 7) + 0.02 * seq_len(300) + rnorm(300)
  for (levels in c(2, 5)) {
    est <- ti_denoise(y, levels = levels, noise = "constant")
    expect_identical(attr(est, "denoise")$levels, as.integer(levels))
    expect_reference_choices(est, ref_denoise(y, levels = levels, noise = "constant"),
                             paste(levels, "levels"))
  }
  # Past 16384 coefficients at every 2^j-th position a level's prior is
  # fitted on a wider stride (here every 4th, then every 8th coefficient of
  # the finest level, periodic and continued).
  y <- test_signal("bumps", 40000, sd = 5) + rnorm(40000)
  for (case in list(c("la8", "periodic"), c("haar", "antireflection"))) {
    est <- ti_denoise(y, threshold = "eb", filter = case[1], boundary = case[2], sigma = 1)
    expect_reference_choices(est, ref_denoise(y, sigma = 1, filters = case[1],
                                              boundaries = case[2], wiener = FALSE),
                             paste(case, collapse = "/"))
  }
})

test_that("the noise level along the signal is the reference's, used where it varies", {
  set.seed(22)
  n <- 1024
  sd_along <- 2.5 - 1.5 * cos(pi * seq(0, 1, length.out = n))
  y <- test_signal("heavisine", n, sd = 7) + sd_along * rnorm(n)
  ref <- ref_denoise(y)  # "auto" finds the noise uneven
  est <- ti_denoise(y)
  d <- attr(est, "denoise")
  expect_identical(attr(ref, "noise"), "local")
  expect_identical(d$noise, "local")
  expect_reference_choices(est, ref, "uneven noise")
  expect_equal(sigma(est), attr(ref, "sigma"), tolerance = 1e-9)
  expect_gt(cor(sigma(est), sd_along), 0.9)
  # Forced either way, and given per value.
  expect_identical(attr(ti_denoise(y, noise = "constant"), "denoise")$noise, "constant")
  flat <- test_signal("doppler", 512, sd = 5) + rnorm(512)
  forced <- ti_denoise(flat, noise = "local")
  expect_identical(attr(forced, "denoise")$noise, "local")
  ref_forced <- ref_denoise(flat, noise = "local")
  expect_reference_choices(forced, ref_forced, "noise = \"local\"")
  expect_equal(sigma(forced), attr(ref_forced, "sigma"), tolerance = 1e-9)
  # Even noise under "auto": the curve comes out flat, one level is kept.
  flat <- test_signal("heavisine", 512, sd = 5) + rnorm(512)
  kept <- ti_denoise(flat)
  expect_identical(attr(kept, "denoise")$noise, "constant")
  expect_reference_choices(kept, ref_denoise(flat), "even noise")
  # Fewer than 128 values: one level.
  short <- y[1:127]
  expect_identical(attr(ti_denoise(short), "denoise")$noise, "constant")
  expect_reference_choices(ti_denoise(short), ref_denoise(short), "127 values")
  given <- ti_denoise(y, sigma = sd_along)
  expect_identical(attr(given, "denoise")$noise, "local")
  expect_reference_choices(given, ref_denoise(y, sigma = sd_along), "sigma given per value")
})

test_that("threshold = \"eb\" is one candidate of the reference without the Wiener stage", {
  set.seed(23)
  y <- test_signal("doppler", 200, sd = 3) + 0.05 * seq_len(200) + 0.5 * rnorm(200)
  for (case in list(c("haar", "periodic"), c("la8", "reflection"), c("d4", "antireflection"))) {
    est <- ti_denoise(y, threshold = "eb", filter = case[1], boundary = case[2], sigma = 0.5)
    ref <- ref_denoise(y, sigma = 0.5, filters = case[1], boundaries = case[2], wiener = FALSE)
    expect_reference_choices(est, ref, paste(case, collapse = "/"))
    expect_null(attr(est, "denoise")$gain)
    expect_identical(attr(est, "denoise")$rule, "posterior median")
  }
  # Candidates of one's own choosing, ranked as "auto" ranks them.
  est <- ti_denoise(y, threshold = "eb", filter = c("haar", "la8"),
                    boundary = c("periodic", "antireflection"))
  expect_identical(rownames(attr(est, "denoise")$risks),
                   c("haar/periodic", "haar/antireflection", "la8/periodic", "la8/antireflection"))
  expect_reference_choices(est, ref_denoise(y, filters = c("haar", "la8"), noise = "constant",
                                            wiener = FALSE), "eb, four candidates")
  est <- ti_denoise(y, filter = c("haar", "la8"), boundary = "periodic")
  expect_identical(rownames(attr(est, "denoise")$risks), c("haar/periodic", "la8/periodic"))
})

test_that("counts go through the root transform, with the multiscale model when sparse", {
  set.seed(24)
  for (mean in c(1, 10)) {
    lambda <- test_intensity("bumps", 256, mean = mean)
    counts <- rpois(256, lambda)
    est <- ti_denoise(counts, "poisson")
    ref <- ref_denoise_counts(counts)
    expect_equal(as.vector(est), as.vector(ref), tolerance = 1e-9, info = mean)
    expect_identical(c(attr(est, "denoise")$filter, attr(est, "denoise")$boundary),
                     c(attr(ref, "filter"), attr(ref, "boundary")), info = mean)
    expect_identical(attr(est, "denoise")$multiscale, mean < 2)
    expect_true(all(est >= 0))
  }
  # Mostly zeros: the root's noise estimate would vanish; it is kept no lower
  # than the sd of the root of a count at the mean.
  sparse <- rpois(256, rep(c(0.02, 3), c(224, 32)))
  expect_silent(est <- ti_denoise(sparse, "poisson"))
  ref <- ref_denoise_counts(sparse)
  expect_equal(attr(ref, "sigma_root"), ref_anscombe_sd(mean(sparse)))
  expect_equal(as.vector(est), as.vector(ref), tolerance = 1e-9)
  expect_equal(as.vector(ti_denoise(rep(0, 16), "poisson")), rep(0, 16))
  expect_equal(as.vector(ti_denoise(c(a = 4), "poisson")), 4)
})

test_that("the count model works at the depth asked for", {
  # Below a mean of 2 the multiscale model is averaged in; its coarsest
  # blocks are 2^levels counts long, and a shallower depth changes it.  An
  # odd length makes the coarse block sums differ from one start to the next.
  set.seed(27)
  for (n in c(256, 300)) {
    counts <- rpois(n, test_intensity("blocks", n, mean = 1))
    full <- ti_denoise(counts, "poisson")
    for (levels in c(3, 5)) {
      est <- ti_denoise(counts, "poisson", levels = levels)
      label <- sprintf("n = %d, %d levels", n, levels)
      expect_identical(attr(est, "denoise")$levels, as.integer(levels), info = label)
      expect_gt(max(abs(est - full)), 1e-3, label = label)
      expect_equal(as.vector(est), as.vector(ref_denoise_counts(counts, levels = levels)),
                   tolerance = 1e-9, info = label)
    }
  }
  # The multiscale model alone at that depth, against its definition.
  counts <- rpois(48, 3)
  expect_equal(ref_poisson_multiscale(counts, levels = 3),
               count_estimate(counts, 3, sqrt(2 * log(pmax(48 / 2^(1:3), 1))), "hard"),
               tolerance = 1e-12)
})

test_that("the adaptive choices keep data that has no noise and flatten pure noise", {
  set.seed(25)
  f <- test_signal("heavisine", 256, sd = 7)
  for (threshold in c("auto", "eb")) {
    # A negligible noise level: every level's prior weight is 1, every
    # coefficient kept but for a shift of order sigma.
    expect_equal(as.vector(ti_denoise(f, threshold = threshold, sigma = 1e-8)), f,
                 tolerance = 1e-6, info = threshold)
    noise <- rnorm(4096)
    est <- ti_denoise(noise, threshold = threshold)
    expect_lt(mean(est^2), 0.01)
  }
  # Too short to smooth, or no noise to calibrate with.
  expect_equal(as.vector(ti_denoise(4.5)), 4.5)
  expect_warning(est <- ti_denoise(rep(c(1, 4), each = 16)), "noise level estimated from `x` is 0")
  expect_equal(as.vector(est), rep(c(1, 4), each = 16))
})

test_that("many signals with the adaptive default are the signals one by one", {
  set.seed(26)
  m <- sapply(c("blocks", "doppler", "heavisine"), function(s) test_signal(s, 128, sd = 5) + rnorm(128))
  est <- ti_denoise(m)
  d <- attr(est, "denoise")
  expect_identical(dim(est), dim(m))
  for (j in 1:3) {
    one <- ti_denoise(m[, j])
    expect_equal(unname(est[, j]), as.vector(one), tolerance = 1e-12)
    expect_identical(d$filter[j], attr(one, "denoise")$filter)
    expect_equal(d$risks[, j], attr(one, "denoise")$risks[, 1])
  }
  expect_output(print(d), "3 signals of 128 values")
  expect_identical(ti_denoise(list(a = m[, 1], b = m[1:100, 2]))$a, ti_denoise(m[, 1]))
})

test_that("the noise level is the MAD of the finest level of what is transformed", {
  # The fixed thresholds read it from their own filter's finest level of the
  # continued signal (all of its values); "auto" and "eb" from the signal as
  # it is, the smaller of Haar's and la8's, whatever the candidates.
  set.seed(30)
  n <- 100
  y <- test_signal("heavisine", n, sd = 5) + 0.03 * seq_len(n) + rnorm(n)
  line <- ref_end_line(y)
  cases <- expand.grid(filter = c("haar", "d4", "la8"),
                       boundary = c("periodic", "reflection", "antireflection"),
                       threshold = c("universal", "sure", "eb"), stringsAsFactors = FALSE)
  for (k in seq_len(nrow(cases))) {
    case <- cases[k, ]
    label <- paste(case, collapse = ", ")
    est <- ti_denoise(y, threshold = case$threshold, filter = case$filter, boundary = case$boundary)
    want <- if (case$threshold == "eb") {
      min(vapply(c("haar", "la8"), function(f)
        median(abs(ref_swt_periodic(y, f, 1)$d[, 1])) / 0.6745, 0))
    } else {
      x <- ref_extend(y, case$boundary, line)
      median(abs(ref_swt_periodic(x, case$filter, 1)$d[, 1])) / 0.6745
    }
    expect_equal(sigma(est), want, tolerance = 1e-12, info = label)
  }
})

test_that("\"eb\" keeps one noise level unless asked, \"auto\" looks for more", {
  set.seed(31)
  n <- 2048
  sd_along <- rep(c(0.5, 2.5), each = n / 2)
  y <- test_signal("heavisine", n, sd = 5) + sd_along * rnorm(n)
  cases <- list(
    list(args = list(), noise = "local"),
    list(args = list(threshold = "eb"), noise = "constant"),
    list(args = list(threshold = "eb", noise = "auto"), noise = "local"),
    list(args = list(threshold = "eb", noise = "local"), noise = "local"),
    list(args = list(noise = "constant"), noise = "constant"))
  for (case in cases) {
    label <- deparse(case$args)
    est <- do.call(ti_denoise, c(list(y), case$args))
    d <- attr(est, "denoise")
    expect_identical(d$noise, case$noise, info = label)
    expect_length(sigma(est), if (case$noise == "local") n else 1)
  }
  # Counts: one level on the root, whatever their spread.
  counts <- rpois(n, rep(c(1, 40), each = n / 2))
  expect_identical(attr(ti_denoise(counts, "poisson"), "denoise")$noise, "constant")
})

test_that("the prior of a level is the marginal likelihood's best over the grid of scales", {
  # One level (levels = 1) of Haar: its coefficients at even positions are
  # (y[2k] - y[2k - 1]) / sqrt(2), here the values z themselves.  For each
  # scale a the weight maximises sum log((1 - w) phi(z) + w g_a(z)), g_a the
  # Laplace(a) prior convolved with the normal, over w from the weight whose
  # threshold is sqrt(2 log n) to 1; the scale is the grid's best.
  scales <- c(0.1, 0.2, 0.4, 0.7, 1.5, 3)
  g <- function(z, a) a / 2 * exp(a^2 / 2) * (exp(-a * z) * pnorm(z - a) + exp(a * z) * pnorm(-z - a))
  laplace <- function(k, a) sample(c(-1, 1), k, TRUE) * rexp(k, a)
  set.seed(32)
  levels <- list(
    # a few large effects among zeros: a small weight, a wide prior
    sparse = c(laplace(20, 0.3), rep(0, 492)) + rnorm(512),
    # small effects everywhere: all weight on a narrow prior, the grid's last
    dense = laplace(512, 3) + rnorm(512),
    # middling effects on half the coefficients
    mixed = c(laplace(256, 0.7), rep(0, 256)) + rnorm(512))
  for (name in names(levels)) {
    z <- levels[[name]]
    n <- 2 * length(z)
    y <- as.vector(rbind(0, sqrt(2) * z))[c(2:n, 1)]
    fits <- vapply(scales, function(a) {
      loglik <- function(w) sum(log((1 - w) * dnorm(z) + w * g(abs(z), a)))
      best <- optimize(loglik, c(ref_eb_weight_at(sqrt(2 * log(n)), a), 1), maximum = TRUE,
                       tol = 1e-10)
      c(best$maximum, best$objective)
    }, numeric(2))
    k <- which.max(fits[2, ])
    prior <- attr(ti_denoise(y, threshold = "eb", sigma = 1, levels = 1), "denoise")$prior
    expect_identical(as.vector(prior$scale), scales[k], info = name)
    expect_equal(as.vector(prior$weight), fits[1, k], tolerance = 1e-6, info = name)
  }
})

test_that("constant noise comes out flat, and where it does not the curve costs little", {
  # Pure noise and smooth or blocky signals (the jumps a step explains):
  # one level.  Under a Doppler's fast start or spikes the differences read
  # some signal as noise; the curve switches on for a few signals, whose
  # error is then within 1.6 times that of the same procedure under one
  # level, and over all the signals within 5 % of it on average.
  set.seed(9)
  pure <- matrix(rnorm(1024 * 100), 1024)
  expect_true(all(attr(ti_denoise(pure), "denoise")$noise == "constant"))
  for (f in c("heavisine", "blocks", "doppler", "bumps")) {
    set.seed(8)
    truth <- test_signal(f, 1024, sd = 5)
    m <- truth + matrix(rnorm(1024 * 50), 1024, 50)
    est <- ti_denoise(m)
    local <- attr(est, "denoise")$noise == "local"
    if (f %in% c("heavisine", "blocks")) expect_false(any(local), label = f)
    expect_lte(mean(local), 0.25, label = f)
    one <- ti_denoise(m, noise = "constant")
    ratio <- colMeans((est - truth)^2) / colMeans((one - truth)^2)
    expect_lt(max(ratio), 1.6, label = f)
    expect_lt(exp(mean(log(ratio))), 1.05, label = f)
  }
})

test_that("the standard errors and the band over the whole curve are the reference's", {
  set.seed(31)
  n <- 200
  J <- floor(log2(n))
  y <- test_signal("doppler", n, sd = 5) + 0.05 * seq_len(n) + rnorm(n)
  details <- function(est) attr(est, "denoise")
  # The neighbours' angles as the reference bins them, and the multiplier of
  # the band over the whole curve they give.
  same_angles <- function(est, angles, info) {
    d <- details(est)
    bins <- seq_len(length(angles) / 2)
    expect_equal(sum(d$band_angles[bins]), sum(angles[bins]), info = info)
    expect_equal(sum(d$band_angles[-bins]), sum(angles[-bins]), tolerance = 1e-7, info = info)
    fake <- d
    fake$band_angles <- angles
    expect_equal(dorvix:::band_multiplier(d, 0.9, "simultaneous"),
                 dorvix:::band_multiplier(fake, 0.9, "simultaneous"), tolerance = 1e-7, info = info)
  }
  # One transform: the posterior error about the posterior medians under the
  # band's prior.
  for (case in list(c("la8", "antireflection"), c("haar", "periodic"), c("d4", "reflection"))) {
    est <- ti_denoise(y, threshold = "eb", filter = case[1], boundary = case[2], sigma = 1, se = TRUE)
    band <- ref_band(y, 1, case[1], case[2], J, "median")
    info <- paste(case, collapse = "/")
    expect_equal(details(est)$se, sqrt(band$variance), tolerance = 1e-7, info = info)
    same_angles(est, band$angles, info)
  }
  # A fixed choice: the posterior sd under the band's prior in its transform
  # at the noise level used.
  est <- ti_denoise(y, threshold = "universal", filter = "la8", se = TRUE)
  band <- ref_band(y, details(est)$sigma, "la8", "periodic", J, "mean")
  expect_equal(details(est)$se, sqrt(band$variance), tolerance = 1e-7)
  same_angles(est, band$angles, "universal")
  # The default: the band of the estimate its choice returned (in the
  # wavelet estimate's transform; the smoothing spline's Bayesian band and a
  # polynomial's least squares band, each with its bias where it leaves the
  # wavelet estimate's band; Haar's hard estimate's); of a weighted mean the
  # candidates' by their shares, sum_k w_k v_k, and their angles so.
  cases <- list(list(seed = 21, y = function() test_signal("doppler", 256, sd = 7) + rnorm(256)),
                list(seed = 29, y = function() { t <- (1:256) / 256; 50 * (t - 0.4)^2 + 2 * sin(3 * t) + rnorm(256) }),
                list(seed = 3, y = function() { t <- (1:256) / 256; 3 * sin(2 * pi * t) + 2 * exp(2 * t) / 3 + rnorm(256) }),
                list(seed = 14, y = function() rep(c(0, 3, 1, 4), each = 64) + rnorm(256)))
  kept <- c()
  mixes <- 0
  for (case in cases) {
    set.seed(case$seed)
    y <- case$y()
    est <- ti_denoise(y, noise = "constant", se = TRUE)
    ref <- ref_denoise(y, noise = "constant")
    sigma <- attr(ref, "sigma")
    wavelet <- ref_band(y, sigma, attr(ref, "filter"), attr(ref, "boundary"), 8,
                        if (attr(ref, "hard")) "hard" else "median")
    smoother <- function(fit) list(variance = ref_smoother_bias(fit$variance, fit$estimate,
                                                                attr(ref, "stage")$estimate,
                                                                wavelet$variance),
                                   angles = fit$angles)
    band_of <- function(e) switch(e,
      wavelet = wavelet,
      spline = smoother(ref_spline_at(y, sigma, ref_spline(y, sigma)$log_lambda, variance = TRUE)),
      "haar hard" = ref_band(y, sigma, "haar", "periodic", 8, "hard"),
      smoother(ref_trend(y, sigma, match(e, c("constant", "line", "quadratic", "cubic")) - 1)))
    w <- attr(ref, "shares")
    w <- w[!is.na(w) & w > 0]
    bands <- lapply(names(w), band_of)
    variance <- Reduce(`+`, Map(function(b, wk) wk * b$variance, bands, w))
    angles <- Reduce(`+`, Map(function(b, wk) wk * b$angles, bands, w))
    info <- paste(names(w), collapse = "+")
    expect_equal(details(est)$se, sqrt(variance), tolerance = 1e-7, info = info)
    same_angles(est, angles, info)
    mixes <- mixes + (length(w) > 1)
    # The estimate itself is unchanged by asking for its band.
    expect_identical(as.vector(est), as.vector(ti_denoise(y, noise = "constant")))
    kept <- c(kept, attr(ref, "estimator"))
  }
  expect_setequal(kept, c("wavelet", "quadratic", "spline", "haar hard"))
  expect_gt(mixes, 0)
  # A noise level given along the signal: every coefficient at its exact sd,
  # the coarse level's carried by the squared filter.
  s <- 0.5 + 1.5 * (seq_len(n) > 120)
  y <- test_signal("heavisine", n, sd = 5) + s * rnorm(n)
  est <- ti_denoise(y, threshold = "eb", filter = "la8", boundary = "periodic", sigma = s, se = TRUE)
  expect_equal(details(est)$se, sqrt(ref_band(y, s, "la8", "periodic", J, "median")$variance),
               tolerance = 1e-7)
  # Counts: the root's band, on the scale of the counts.
  set.seed(32)
  counts <- rpois(256, test_intensity("bumps", 256, mean = 10))
  est <- ti_denoise(counts, "poisson", se = TRUE)
  ref <- ref_denoise_counts(counts)
  root <- 2 * sqrt(counts + 3 / 8)
  stage <- ref_denoise(root, sigma = attr(ref, "sigma_root"), check = FALSE)
  band <- ref_band(root, attr(ref, "sigma_root"), attr(stage, "filter"), attr(stage, "boundary"), 8,
                   if (attr(stage, "hard")) "hard" else "median")
  expect_equal(details(est)$se, sqrt(band$variance * (as.vector(est) + 3 / 8)), tolerance = 1e-7)
  same_angles(est, band$angles, "counts")
  expect_true(all(confint(est)[, 1] >= 0))
})

test_that("a band over coefficients that are not numbers reads no table out of range", {
  # Found by the fuzzer (under the sanitizers a signed overflow): values near
  # the largest double overflow in the transform, and the band's table was
  # read at the integer part of NaN.
  x <- c(4.940656e-324, 1e308, 9.007199e15, 2.147484e9, 1e-300, 1e308, NaN)
  for (threshold in c("universal", "sure")) {
    band <- confint(ti_denoise(x, threshold = threshold, se = TRUE))
    expect_identical(dim(band), c(7L, 2L))
  }
})

test_that("slow sweep: the 95 % bands cover about 95 % of the truth, near jumps and peaks too", {
  skip_if_not(identical(Sys.getenv("DORVIX_SLOW_TESTS"), "true"), "DORVIX_SLOW_TESTS is not true")
  # A fixed small table of smooth, oscillating, blocky and spiky signals,
  # constant and changing noise, seeded: the average pointwise coverage of
  # each case's signals; within 5 values of a jump or a peak for the signals
  # made of them; and how often the band over the whole curve holds all of it.
  n <- 1024
  t <- seq_len(n)
  # Values within 5 of a jump of the truth or of a peak (a local extreme
  # whose second difference is past the noise sd).
  near_features <- function(f) {
    jump <- which(abs(diff(f)) > pmax(1, 5 * median(abs(diff(f)))))
    d2 <- c(0, abs(diff(f, differences = 2)), 0)
    extreme <- c(FALSE, diff(sign(diff(f))) != 0, FALSE)
    peak <- which(extreme & d2 > pmax(1, 5 * median(d2)))
    near <- rep(FALSE, n)
    for (j in jump) near[max(1, j - 4):min(n, j + 5)] <- TRUE
    for (j in peak) near[max(1, j - 5):min(n, j + 5)] <- TRUE
    near
  }
  cases <- list(
    "heavisine" = list(f = test_signal("heavisine", n, sd = 5), s = 1),
    "doppler" = list(f = test_signal("doppler", n, sd = 7), s = 1),
    "blocks" = list(f = test_signal("blocks", n, sd = 5), s = 1, near = 0.9, whole = 0.85),
    "bumps" = list(f = test_signal("bumps", n, sd = 7), s = 1, near = 0.9, whole = 0.7),
    "wave" = list(f = 3 * sin(6 * pi * t / n) + 2 * t / n, s = 1),
    "doppler, rising noise" = list(f = test_signal("doppler", n, sd = 7), s = 0.5 + 1.5 * t / n))
  for (name in names(cases)) {
    case <- cases[[name]]
    f <- case$f
    s <- rep_len(case$s, n)
    near <- near_features(f)
    runs <- vapply(1:20, function(seed) {
      set.seed(seed)
      est <- ti_denoise(f + s * rnorm(n), se = TRUE)
      band <- confint(est)
      whole <- confint(est, type = "simultaneous")
      inside <- f >= band[, 1] & f <= band[, 2]
      c(all = mean(inside), near = mean(inside[near]), whole = all(f >= whole[, 1] & f <= whole[, 2]))
    }, numeric(3))
    coverage <- rowMeans(runs)
    expect_gt(coverage[["all"]], 0.92, label = name)
    expect_lt(coverage[["all"]], 0.99, label = name)
    if (!is.null(case$near)) expect_gte(coverage[["near"]], case$near, label = name)
    if (!is.null(case$whole)) expect_gte(coverage[["whole"]], case$whole, label = name)
  }
})

test_that("a chirp up to near the sampling limit is not taken for noise", {
  # Its finest levels hold mostly signal: read from them, the noise sd is
  # several times the truth, the level seems to change along the signal, and
  # the signal is smoothed away (the universal threshold's estimate is worse
  # than the data).  Read where the signal is not (the differences' curve no
  # higher than the spectral estimate where the spectrum is peaked, the
  # pilot following the chirp), the noise stays near its sd everywhere.
  for (n in c(1000, 2048)) {
    set.seed(3)
    t <- seq_len(n)
    f <- 7 * sqrt(2) * sin(2 * pi * cumsum(0.02 + 0.43 * (t - 1) / (n - 1)))
    y <- f + rnorm(n)
    est <- ti_denoise(y)
    d <- attr(est, "denoise")
    label <- paste(n, "values")
    expect_gt(min(sigma(est)), 0.7, label = label)
    expect_lt(max(sigma(est)), 1.5, label = label)
    expect_lt(mean((est - f)^2), 0.1 * mean((ti_denoise(y, threshold = "universal", filter = "la8") - f)^2),
              label = label)
    expect_lt(mean((est - f)^2), 1, label = label)
  }
})

test_that("sharp peaks of the signal in low constant noise are not read as bursts", {
  # Bumps (sd 5) in noise of sd 0.05: the second differences and what a
  # pilot given them leaves read every peak as a burst of noise, and a
  # pilot given that curve flattens the peaks.  The mean given one level
  # follows them and predicts the held-out half of the values better, so
  # one level is kept, in every one of 20 draws, at the error of
  # noise = "constant" (a curve there costs several times that).
  set.seed(8)
  truth <- test_signal("bumps", 2048, sd = 5)
  m <- truth + 0.05 * matrix(rnorm(2048 * 20), 2048, 20)
  est <- ti_denoise(m)
  expect_true(all(attr(est, "denoise")$noise == "constant"))
  one <- ti_denoise(m, noise = "constant")
  expect_lt(max(colMeans((est - truth)^2) / colMeans((one - truth)^2)), 1.05)
})

test_that("narrow bursts of a hundred times the noise are followed, not read low", {
  # 23 and 5 values of sd 100 in noise of sd 1.  23 values, three draws: the
  # curve reaches the burst's sd, the estimate is no worse than twice the
  # same engine's given the true sd.  5 values, ten draws: the curve at the
  # burst is at a third of its sd or more (half the time at its sd or more),
  # the estimate's error below half that of one noise level and on average
  # no more than 1.25 times the engine's given the true sd (where the
  # burst's values happen to line up as a dip, part of it stays in the
  # estimate).  Away from the burst (ten widths) the curve reads the floor.
  n <- 1024
  t <- seq_len(n)
  f <- test_signal("heavisine", n, sd = 7)
  for (width in c(23, 5)) {
    s <- ifelse(abs(t - 600) <= (width - 1) / 2, 100, 1)
    seeds <- if (width == 23) 1:3 else 1:10
    at <- given <- numeric(length(seeds))
    for (seed in seeds) {
      set.seed(seed)
      y <- f + s * rnorm(n)
      est <- ti_denoise(y)
      label <- paste(width, "values, seed", seed)
      expect_identical(attr(est, "denoise")$noise, "local", label = label)
      at[seed] <- median(sigma(est)[s > 1])
      error <- mean((est - f)^2)
      given[seed] <- error / mean((ti_denoise(y, sigma = s) - f)^2)
      expect_lt(median(sigma(est)[abs(t - 600) > 100]), 1.5, label = label)
      expect_lt(max(sigma(est)[abs(t - 600) > 10 * width]), 2.5, label = label)
      if (width == 23) {
        expect_gt(sigma(est)[600], 50, label = label)
        expect_lt(given[seed], 2 + 0.05 / mean((ti_denoise(y, sigma = s) - f)^2), label = label)
      } else {
        expect_gt(at[seed], 33, label = label)
        expect_lt(error, 0.5 * mean((ti_denoise(y, noise = "constant") - f)^2), label = label)
      }
    }
    if (width == 5) {
      expect_gte(mean(at >= 100), 0.5)
      expect_lt(exp(mean(log(given))), 1.25)
    }
  }
})

test_that("a noise sd proportional to the signal is recovered within a stated factor", {
  # sd 0.1 + 0.3 |f - median(f)|: the middle 90 % of the curve over the
  # truth lies within 0.75 to 3 (the curve reads high where the signal is
  # fastest, the safe side), its median within 0.95 to 1.3, and the log
  # curves correlate by more than 0.85.
  n <- 2048
  for (f in c("heavisine", "blocks", "bumps", "doppler")) {
    set.seed(12)
    truth <- test_signal(f, n, sd = 5)
    s <- 0.1 + 0.3 * abs(truth - stats::median(truth))
    est <- ti_denoise(truth + s * rnorm(n))
    ratio <- as.numeric(sigma(est)) / s
    expect_identical(attr(est, "denoise")$noise, "local", label = f)
    expect_gt(stats::quantile(ratio, 0.05), 0.75, label = f)
    expect_lt(stats::quantile(ratio, 0.95), 3, label = f)
    expect_gt(stats::median(ratio), 0.95, label = f)
    expect_lt(stats::median(ratio), 1.3, label = f)
    expect_gt(cor(log(as.numeric(sigma(est))), log(s)), 0.85, label = f)
  }
})

test_that("a noise sd given per value works for the fixed thresholds", {
  # Every coefficient in units of its own noise sd (its weights squared
  # against the values' variances): one sd repeated is the single sd (at a
  # depth where no level's weights wrap around the signal, whose folded
  # weights have another norm), and the universal threshold under a curve
  # is the plain-R computation.
  set.seed(41)
  n <- 300
  y <- test_signal("doppler", n, sd = 4) + rnorm(n)
  for (threshold in list("universal", "sure", 2.5))
    for (filter in c("haar", "la8"))
      for (boundary in c("periodic", "reflection")) {
        label <- paste(threshold, filter, boundary)
        one <- ti_denoise(y, threshold = threshold, filter = filter, boundary = boundary,
                          levels = 4, sigma = 0.7)
        many <- ti_denoise(y, threshold = threshold, filter = filter, boundary = boundary,
                           levels = 4, sigma = rep(0.7, n))
        expect_equal(as.numeric(many), as.numeric(one), tolerance = 1e-12, info = label)
        expect_equal(as.numeric(sigma(many)), rep(0.7, n), info = label)
      }
  s <- ifelse(seq_len(n) > 120 & seq_len(n) <= 180, 3, 0.5)
  y <- test_signal("heavisine", n, sd = 4) + s * rnorm(n)
  J <- floor(log2(n))
  for (filter in c("haar", "la8")) {
    for (rule in c("hard", "soft")) {
      tr <- ref_swt_periodic(y, filter, J)
      sd <- ref_coefficient_sd(s, filter, J)
      d <- sd * ref_shrink(tr$d / sd, sqrt(2 * log(n)), rule)$value
      want <- ref_iswt_periodic(d, tr$coarse, filter)
      est <- ti_denoise(y, threshold = "universal", rule = rule, filter = filter,
                        boundary = "periodic", sigma = s, se = TRUE)
      expect_equal(as.numeric(est), want, tolerance = 1e-10, info = paste(filter, rule))
      expect_equal(attr(est, "denoise")$se,
                   sqrt(ref_band(y, s, filter, "periodic", J, "mean")$variance), tolerance = 1e-7,
                   info = paste(filter, rule))
    }
  }
  # The curve helps: the error given it is below that given its mean square.
  flat <- ti_denoise(y, threshold = "universal", filter = "la8", sigma = sqrt(mean(s^2)))
  curve <- ti_denoise(y, threshold = "universal", filter = "la8", sigma = s)
  f <- test_signal("heavisine", n, sd = 4)
  expect_lt(mean((curve - f)^2), mean((flat - f)^2))
})

test_that("a step and a burst in the noise level are followed", {
  # Away from the changes (more than 128 values) the reported sd is that of
  # the noise.
  n <- 2048
  t <- seq_len(n)
  cases <- list(step = list(sd = ifelse(t <= 1024, 0.5, 2.5), at = 1024),
                burst = list(sd = ifelse(t > 896 & t <= 1152, 4, 1), at = c(896, 1152)))
  for (name in names(cases)) {
    for (f in c("heavisine", "doppler", "blocks")) {
      for (seed in 1:2) {
        set.seed(seed)
        truth <- cases[[name]]$sd
        est <- ti_denoise(test_signal(f, n, sd = 5) + truth * rnorm(n))
        label <- sprintf("%s under %s, seed %d", name, f, seed)
        expect_identical(attr(est, "denoise")$noise, "local", info = label)
        away <- vapply(t, function(i) min(abs(i - cases[[name]]$at)), 0) > 128
        ratio <- sigma(est)[away] / truth[away]
        expect_gt(min(ratio), 1 / 1.5, label = label)
        expect_lt(max(ratio), 1.6, label = label)
      }
    }
  }
})

test_that("the count estimate keeps the total of the counts", {
  set.seed(33)
  cases <- list(
    "constant 5" = rep(5, 256), "constant 1" = rep(1, 256),
    "Poisson at 5" = rpois(256, 5), "Poisson at 1" = rpois(300, 1),
    "bumps at 1" = rpois(256, test_intensity("bumps", 256, mean = 1)),
    "bumps at 10" = rpois(256, test_intensity("bumps", 256, mean = 10)))
  for (name in names(cases)) {
    x <- cases[[name]]
    for (threshold in c("auto", "eb")) {
      est <- ti_denoise(x, "poisson", threshold = threshold)
      expect_equal(mean(est), mean(x), tolerance = 1e-8, info = paste(name, threshold))
    }
  }
})

# ---- missing values --------------------------------------------------------

test_that("missing values are estimated as the reference does: noise, ranking, rounds and choice", {
  # Gaps at random, in runs, at both ends and every other value; signals the
  # wavelet estimate, Haar's hard estimate and the spline each win; short
  # enough for one noise level, some long enough for the spectral windows
  # (64 values), which read a window with gaps from its observed values.
  cases <- list(
    list(name = "heavisine, at random", seed = 5, n = 100, f = function(n) test_signal("heavisine", n, sd = 7),
         miss = function(n) sample(n, 15)),
    list(name = "blocks, a run", seed = 6, n = 90, f = function(n) test_signal("blocks", n, sd = 5),
         miss = function(n) 30:45),
    list(name = "doppler, both ends", seed = 7, n = 120, f = function(n) test_signal("doppler", n, sd = 7),
         miss = function(n) c(1:9, 110:120)),
    list(name = "a sine, every other value", seed = 8, n = 48, f = function(n) 4 * sin((1:n) / 3),
         miss = function(n) seq(2, n, by = 2)),
    list(name = "a step, a third at random", seed = 9, n = 110, f = function(n) rep(c(0, 4), each = n / 2),
         miss = function(n) sample(n, 40)),
    list(name = "a tone near the sampling limit", seed = 10, n = 127,
         f = function(n) 5 * sin(2 * pi * 0.43 * (1:n)), miss = function(n) sample(n, 12)))
  seen <- character(0)
  for (case in cases) {
    set.seed(case$seed)
    y <- case$f(case$n) + rnorm(case$n)
    y[case$miss(case$n)] <- NA
    est <- ti_denoise(y)
    ref <- ref_denoise_gaps(y)
    d <- attr(est, "denoise")
    expect_false(anyNA(est), info = case$name)
    expect_equal(as.vector(est), as.vector(ref), tolerance = 1e-8, info = case$name)
    expect_equal(d$sigma, attr(ref, "sigma"), tolerance = 1e-10, info = case$name)
    expect_identical(c(d$filter, d$boundary, d$estimator),
                     c(attr(ref, "filter"), attr(ref, "boundary"), attr(ref, "estimator")), info = case$name)
    # (The spline's score is read at its least point, found by a search in
    # floating point: to a few digits.)
    expect_equal(d$scores[, 1], attr(ref, "scores")[rownames(d$scores)], tolerance = 1e-5, info = case$name)
    expect_identical(d$missing, sum(is.na(y)), info = case$name)
    seen <- c(seen, d$estimator)
  }
  expect_true(all(c("wavelet", "spline", "haar hard") %in% seen))
  # A noise curve given, and threshold = "eb" (one candidate, no choice).
  set.seed(11)
  n <- 150
  s <- seq(0.5, 2, length.out = n)
  y <- test_signal("bumps", n, sd = 4) + s * rnorm(n)
  y[c(20:31, sample(n, 20))] <- NA
  expect_equal(as.vector(ti_denoise(y, sigma = s)), as.vector(ref_denoise_gaps(y, sigma = s)),
               tolerance = 1e-8)
  expect_equal(as.vector(ti_denoise(y, threshold = "eb", filter = "la8", sigma = s)),
               as.vector(ref_denoise_gaps(y, sigma = s, filters = "la8", boundaries = "periodic",
                                          wiener = FALSE)), tolerance = 1e-8)
})

test_that("the noise level with gaps is read from what reads no gap", {
  # The reference's pieces against the definitions they state: a finest
  # coefficient that reads a missing value is left out; a filter whose
  # coefficients nearly all do is not read.
  set.seed(12)
  y <- rnorm(200)
  ok <- rep(TRUE, 200)
  ok[seq(3, 200, by = 5)] <- FALSE
  x <- ref_fill_gaps(replace(y, !ok, NA))
  haar <- (y[-1] - y[-200]) / sqrt(2)
  clean <- ok[-1] & ok[-200]
  # Haar's coefficient t reads values t - 1 and t (the last pair wraps).
  expect_equal(ref_sigma_mad_gaps(x, ok, "haar"),
               stats::median(abs(c(haar[clean], if (ok[1] && ok[200]) (y[1] - y[200]) / sqrt(2)))) / 0.6745)
  # la8 reads 8 values: none is clean where every fifth is missing.
  expect_identical(ref_sigma_mad_gaps(x, ok, "la8"), Inf)
  est <- ti_denoise(replace(y, !ok, NA), noise = "constant")
  expect_equal(attr(est, "denoise")$sigma, ref_sigma_gaps(x, ok), tolerance = 1e-12)
  # A tone near the sampling limit with a tenth missing: its windows with
  # gaps, cleaned of the tone, read the noise, as the complete windows do.
  set.seed(13)
  n <- 4096
  tone <- 4 * sin(2 * pi * 0.41 * (1:n))
  y <- tone + rnorm(n)
  g <- replace(y, sample(n, n / 10), NA)
  expect_lt(abs(attr(ti_denoise(g), "denoise")$sigma - 1), 0.05)
  expect_gt(attr(ti_denoise(g, threshold = "universal"), "denoise")$sigma, 2)
})

test_that("gaps in a straight line stay on the line; a band over a run widens with it", {
  n <- 400
  t <- seq_len(n)
  line <- 2 + 0.01 * t
  gaps <- c(1:20, 150:190, 300, 302, 390:400)
  # Noise-free, the noise sd given: the least squares line (or the spline
  # that is one, its roughness at the grid's top), exact.
  exact <- ti_denoise(replace(line, gaps, NA), sigma = 1)
  expect_true(attr(exact, "denoise")$estimator %in% c("line", "spline"))
  expect_equal(as.vector(exact), line, tolerance = 1e-8)
  # Noisy: the estimate over the run stays near the line, inside its band.
  set.seed(14)
  y <- replace(line + 0.2 * rnorm(n), gaps, NA)
  est <- ti_denoise(y, se = TRUE)
  expect_lt(max(abs(est - line)[150:190]), 0.1)
  band <- confint(est)
  expect_true(all(band[150:190, 1] < line[150:190] & line[150:190] < band[150:190, 2]))
  # Over a run in a curve, whose middle lies furthest from what is
  # observed, the band is widest in the middle.
  curve <- test_signal("heavisine", n, sd = 7)
  y <- replace(curve + rnorm(n), 150:190, NA)
  se <- attr(ti_denoise(y, se = TRUE), "denoise")$se
  expect_gt(se[170], 1.5 * se[152])
  expect_gt(se[152], se[100])
})

test_that("every shape and kind of signal estimates its own gaps, its index kept", {
  set.seed(15)
  n <- 256
  f <- test_signal("heavisine", n, sd = 7)
  y <- f + rnorm(n)
  a <- replace(y, 50:70, NA)
  b <- replace(rev(y), c(1:5, sample(n, 30)), NA)
  one <- as.vector(ti_denoise(a))
  # A matrix and a list: each signal's own gaps, as alone.
  m <- ti_denoise(cbind(a, b))
  expect_equal(m[, 1], one)
  expect_equal(m[, 2], as.vector(ti_denoise(b)))
  expect_identical(attr(m, "denoise")$missing, c(21L, sum(is.na(b))))
  listed <- ti_denoise(list(a, b[1:200]))
  expect_equal(as.vector(listed[[1]]), one)
  # ts, zoo and xts keep their index; residuals are missing where the data
  # are, fitted values are not.
  ts_est <- ti_denoise(ts(a, start = 1990, frequency = 12))
  expect_identical(tsp(ts_est), tsp(ts(a, start = 1990, frequency = 12)))
  expect_equal(as.vector(ts_est), one)
  z <- zoo::zoo(a, as.Date("2020-01-01") + 0:(n - 1))
  x <- xts::xts(a, as.Date("2020-01-01") + 0:(n - 1))
  for (est in list(ts_est, ti_denoise(z), ti_denoise(x))) {
    expect_identical(which(is.na(as.vector(residuals(est)))), 50:70)
    expect_false(anyNA(fitted(est)))
  }
  expect_identical(zoo::index(ti_denoise(z)), zoo::index(z))
  expect_identical(zoo::index(ti_denoise(x)), zoo::index(x))
  # The fixed choices too: the noise from the finest coefficients that read
  # no gap, then rounds of the estimate.
  sure <- ti_denoise(a, threshold = "sure", se = TRUE)
  expect_false(anyNA(sure))
  expect_false(anyNA(attr(sure, "denoise")$se))
  ok <- !is.na(a)
  expect_equal(attr(sure, "denoise")$sigma, ref_sigma_mad_gaps(ref_fill_gaps(a), ok, "haar"))
})

test_that("counts with gaps keep the total of the observed counts", {
  set.seed(16)
  lambda <- test_intensity("blocks", 512, mean = 8)
  x <- replace(rpois(512, lambda), c(100:140, sample(512, 50)), NA)
  for (est in list(ti_denoise(x, family = "poisson", se = TRUE),
                   ti_denoise(x, family = "poisson", threshold = "level"))) {
    expect_false(anyNA(est))
    expect_true(all(est >= 0))
  }
  est <- ti_denoise(x, family = "poisson", se = TRUE)
  expect_equal(sum(est[!is.na(x)]), sum(x, na.rm = TRUE))
  # Sparse counts, averaged with the multiscale model, whose gaps take the
  # root's estimate.
  sparse <- replace(rpois(512, lambda / 8), 200:230, NA)
  est <- ti_denoise(sparse, family = "poisson")
  expect_true(attr(est, "denoise")$multiscale)
  expect_equal(sum(est[!is.na(sparse)]), sum(sparse, na.rm = TRUE))
})

test_that("every pattern of missing values gets an estimate or a refusal that names the call and the count", {
  # All missing, one observed, three, runs at the start, the end and both
  # (four observed between them), every other value: with each way of
  # calling the denoiser.  An estimate is finite everywhere and its methods
  # work; a refusal is the package's, from the user's call, naming `x` and
  # how many values it observed.
  set.seed(21)
  n <- 64
  base <- sin(seq_len(n) / 5) * 3 + rnorm(n)
  t <- seq_len(n)
  patterns <- list(all = t, one = t[-30], three = t[-c(5, 30, 60)], start = t[-(61:64)],
                   end = t[-(1:4)], both = t[-c(31:34)], ends = c(1:20, 45:64),
                   alternate = t[t %% 2 == 0])
  observed <- n - lengths(patterns)
  calls <- list(
    quote(ti_denoise(y, se = TRUE)),
    quote(ti_denoise(y, noise = "local", se = TRUE)),
    quote(ti_denoise(y, sigma = 1, se = TRUE)),
    quote(ti_denoise(y, threshold = "eb", se = TRUE)),
    quote(ti_denoise(y, threshold = "universal", se = TRUE)),
    quote(ti_denoise(y, threshold = 2, rule = "soft", boundary = "reflection")),
    quote(ti_denoise(round(abs(y) * 3), family = "poisson", se = TRUE)),
    quote(ti_denoise(ts(y, frequency = 4), se = TRUE)),
    quote(ti_denoise(cbind(base, y), se = TRUE)),
    quote(ti_denoise(list(a = base, b = y), se = TRUE)))
  pdf(NULL)
  on.exit(grDevices::dev.off())
  for (call in calls) for (p in names(patterns)) {
    y <- replace(base, patterns[[p]], NA)
    label <- paste(deparse(call), p)
    r <- tryCatch(eval(call), error = identity)
    if (observed[[p]] < 4) {
      expect_s3_class(r, "dorvix_error")
      expect_identical(conditionCall(r), call, label = label)
      expect_match(conditionMessage(r), sprintf("`x(\\[\\[2\\]\\]|\\[, 2\\])?` has %d observed values? of 64",
                                                observed[[p]]), label = label)
      next
    }
    expect_false(inherits(r, "error"), label = label)
    values <- if (is.list(r) && !is.data.frame(r)) unlist(lapply(r, as.vector)) else as.vector(r)
    expect_true(all(is.finite(values)), label = label)
    one <- if (is.list(r) && !is.data.frame(r)) r$b else r
    if (!is.null(attr(one, "denoise")$se)) {
      # A matrix's band is a list of the columns' bands.
      band <- unlist(confint(one))
      expect_true(all(is.finite(band)), label = label)
    }
    expect_identical(is.na(as.matrix(residuals(one))[, ncol(as.matrix(one))]), is.na(y), label = label)
    expect_no_error(plot(one))
  }
})

test_that("with gaps, the held-out test of a noise curve reads each half's own gaps", {
  # Doppler's fast start reads as a burst, so the curve is weighed against
  # one level on the halves of the values; each half once took the whole
  # signal's gaps and wrote past its end (seen under the sanitizers).
  set.seed(63)
  y <- test_signal("doppler", 512, sd = 6) + rnorm(512)
  y[c(40:60, sample(512, 50), 500:512)] <- NA
  est <- ti_denoise(y, se = TRUE)
  expect_true(all(is.finite(est)) && all(is.finite(attr(est, "denoise")$se)))
  expect_identical(attr(est, "denoise")$missing, sum(is.na(y)))
})
