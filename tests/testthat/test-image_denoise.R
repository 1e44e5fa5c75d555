# ---- a plain-R reference: cycle spinning of the decimated estimate --------------

# One periodic standard level of an orthonormal low-pass h as matrices:
# smooth[n] = sum_m h[m] c[2n + m], detail[n] = sum_m (-1)^(m+1) h[m] c[2n + 1 - m].
level_matrices <- function(h, n) {
  A <- D <- matrix(0, n / 2, n)
  for (k in seq_len(n / 2)) for (m in seq_along(h)) {
    i <- (2 * (k - 1) + (m - 1)) %% n + 1
    A[k, i] <- A[k, i] + h[m]
    j <- (2 * (k - 1) + 1 - (m - 1)) %% n + 1
    D[k, j] <- D[k, j] + (-1)^m * h[m]
  }
  list(A = A, D = D)
}

# The decimated J-level estimate of y, every detail shrunk by `shrink`.
decimated_estimate <- function(y, h, J, shrink) {
  if (J == 0) return(y)
  r <- level_matrices(h, nrow(y)); c <- level_matrices(h, ncol(y))
  S <- r$A %*% y %*% t(c$A)
  H <- shrink(r$D %*% y %*% t(c$A)); V <- shrink(r$A %*% y %*% t(c$D))
  G <- shrink(r$D %*% y %*% t(c$D))
  S <- decimated_estimate(S, h, J - 1, shrink)
  t(r$A) %*% S %*% c$A + t(r$D) %*% H %*% c$A + t(r$A) %*% V %*% c$D + t(r$D) %*% G %*% c$D
}

shift <- function(m, a, b)
  m[(seq_len(nrow(m)) + a - 1) %% nrow(m) + 1, (seq_len(ncol(m)) + b - 1) %% ncol(m) + 1]

# The translation-invariant estimate: the mean over every cyclic shift of
# 2^J rows and columns of the decimated estimate.
cycle_spun <- function(y, h, J, shrink) {
  out <- 0 * y
  s <- 2^J
  for (a in 0:(s - 1)) for (b in 0:(s - 1))
    out <- out + shift(decimated_estimate(shift(y, a, b), h, J, shrink), -a, -b)
  out / s^2
}

test_that("the fixed thresholds equal cycle spinning of the decimated estimate (8 x 8)", {
  set.seed(31)
  truth <- outer(1:8, 1:8, function(i, j) 3 * (i > 4) + (j > 2))
  y <- truth + rnorm(64, sd = 0.5)
  rules <- list(hard = function(x, t) x * (abs(x) > t), soft = function(x, t) sign(x) * pmax(abs(x) - t, 0),
                garrote = function(x, t) ifelse(abs(x) > t, x - t^2 / x, 0))
  for (filter in c("haar", "d4")) for (rule in names(rules)) for (t in list("universal", 1.3)) {
    sigma <- 0.5
    thr <- if (identical(t, "universal")) sqrt(2 * log(64)) else t
    want <- cycle_spun(y, wavelet_filter(filter), 2, function(x) rules[[rule]](x, thr * sigma))
    est <- ti_denoise_image(y, threshold = t, rule = rule, filter = filter, levels = 2,
                            boundary = "periodic", sigma = sigma)
    expect_equal(unclass(fitted(est)), want, tolerance = 1e-12,
                 label = sprintf("%s %s %s", filter, rule, format(t)))
    expect_equal(attr(est, "threshold")[, "d2"], c(horizontal = thr, vertical = thr, diagonal = thr))
  }
})

test_that("the level-wise threshold is the universal one of a subband's N / 4^j coefficients", {
  set.seed(30)
  y <- matrix(rnorm(40 * 24), 40)
  est <- ti_denoise_image(y, threshold = "level", levels = 3, sigma = 1, boundary = "periodic")
  want <- sqrt(2 * log(pmax(40 * 24 / 4^(1:3), 1)))
  expect_equal(attr(est, "threshold"),
               matrix(rep(want, each = 3), 3, dimnames = list(c("horizontal", "vertical", "diagonal"),
                                                              sprintf("d%d", 1:3))))
})

test_that("SURE's thresholds are each subband's least Stein risk on the grid", {
  set.seed(32)
  y <- outer(1:16, 1:16, function(i, j) 2 * sin(i / 3) * (j > 8)) + rnorm(256)
  est <- ti_denoise_image(y, threshold = "sure", rule = "soft", filter = "haar", levels = 1,
                          boundary = "periodic", sigma = 1)
  wd <- wavelet_decompose2d(y, "haar", 1, "stationary")
  cap <- sqrt(2 * log(256))
  grid <- (0:20) * cap / 20
  for (o in c("horizontal", "vertical", "diagonal")) {
    z <- as.vector(wavelet_subband(wd, 1, o))
    risk <- vapply(grid, function(t) sum(ifelse(abs(z) <= t, z^2 - 1, t^2 + 1)), 0)
    expect_equal(attr(est, "threshold")[o, "d1"], grid[which.min(risk)], label = o)
  }
})

# ---- the adaptive default ------------------------------------------------------------

disc <- function(n, m = n) outer(seq_len(n), seq_len(m), function(i, j)
  100 * ((i - n / 2)^2 + (j - m / 2)^2 < (n / 4)^2) + 40 * sin(j / 5))

test_that("the adaptive default estimates the noise, chooses by risk and beats the fixed choices", {
  set.seed(33)
  truth <- disc(96, 80)
  y <- truth + rnorm(length(truth), sd = 15)
  est <- ti_denoise_image(y)
  d <- attr(est, "denoise")
  expect_equal(attr(est, "sigma"), 15, tolerance = 0.05)
  expect_identical(rownames(d$risks), c("haar/reflection", "la8/reflection"))
  expect_identical(d$filter, c("haar", "la8")[which.min(d$risks)])
  expect_identical(d$rule, "Wiener on posterior median")
  rmse <- function(e) sqrt(mean((unclass(fitted(e)) - truth)^2))
  auto <- rmse(est)
  expect_lt(auto, 15 / 2.5)
  expect_lt(auto, rmse(ti_denoise_image(y, threshold = "universal")))
  expect_lt(auto, rmse(ti_denoise_image(y, threshold = "eb")))
  # Pure noise: the level within a few per cent, the estimate near flat.
  noise <- matrix(rnorm(128 * 128, sd = 3), 128)
  flat <- ti_denoise_image(noise + 50)
  expect_equal(attr(flat, "sigma"), 3, tolerance = 0.04)
  expect_lt(sd(unclass(fitted(flat))), 0.5)
})

# The adaptive path against its plain-R reference (helper-image-reference.R):
# a disc on a slope, stripes (where Haar's and la8's noise estimates part),
# and a wide image whose subbands are thinned for their priors (rows and
# columns apart); several candidates and both ends, so that the risks'
# labels and order show.
test_that("the adaptive path equals its plain-R reference: noise, depth, priors, risks and labels, estimate", {
  set.seed(37)
  stripes <- outer(1:36, 1:48, function(i, j) 30 * sin(i / 1.7) + 20 * (j > 20))
  cases <- list(
    list(y = disc(40, 56) + rnorm(40 * 56, sd = 15), threshold = "auto"),
    list(y = stripes + rnorm(36 * 48, sd = 6), threshold = "eb", filter = c("haar", "d4", "la8"),
         boundary = c("reflection", "periodic")),
    list(y = disc(120, 72) + rnorm(120 * 72, sd = 10), threshold = "auto", filter = c("la8", "haar")))
  for (k in cases) {
    est <- ti_denoise_image(k$y, threshold = k$threshold, filter = k$filter, boundary = k$boundary)
    ref <- ref_image_denoise(k$y, k$threshold, filters = if (is.null(k$filter)) c("haar", "la8") else k$filter,
                             ends = if (is.null(k$boundary)) "reflection" else k$boundary)
    d <- attr(est, "denoise")
    label <- sprintf("%d x %d, %s", nrow(k$y), ncol(k$y), k$threshold)
    expect_equal(attr(est, "sigma"), ref$sigma, tolerance = 1e-10, label = label)
    expect_identical(d$levels, as.integer(ref$levels), label = label)
    expect_identical(rownames(d$risks), names(ref$risks), label = label)
    # Risks are sums of many terms near -1 each, and the posterior median's
    # slope is read from its table where a subband is large: compared on the
    # scale of the image's noise energy.
    expect_lt(max(abs(d$risks[, 1] - ref$risks)), 2e-6 * ref$sigma^2 * length(k$y), label = label)
    expect_equal(as.vector(attr(est, "threshold")), ref$thresholds, tolerance = 1e-9, label = label)
    expect_identical(c(d$filter, d$boundary), c(ref$filter, ref$boundary), label = label)
    if (k$threshold == "auto") {
      expect_identical(d$wiener_filter, if (ref$wiener) ref$wiener_filter else NA_character_, label = label)
      expect_identical(d$gain, if (ref$wiener) ref$gain else NA_real_, label = label)
    }
    expect_equal(unclass(fitted(est)), ref$estimate, tolerance = 1e-9, label = label)
  }
})

test_that("the default depth is three short of the deepest, within 1 to 5", {
  sizes <- list(c(2, 7), c(8, 8), c(31, 97), c(4, 100), c(64, 64), c(33, 300), c(1, 300), c(256, 600))
  for (s in sizes) {
    y <- matrix(seq_len(prod(s)) %% 7, s[1])
    est <- ti_denoise_image(y, threshold = "universal", sigma = 1)
    expect_identical(attr(est, "denoise")$levels, as.integer(ref_image_levels(s[1], s[2])),
                     label = paste(s, collapse = " x "))
  }
})

test_that("a colour image's noise level is read from its three opponent channels together", {
  set.seed(38)
  grey <- disc(48, 40)
  rgb <- array(c(grey, 0.7 * grey + 20, 255 - grey), c(48, 40, 3)) + rnorm(48 * 40 * 3, sd = 12)
  opponent <- list((rgb[, , 1] + rgb[, , 2] + rgb[, , 3]) / sqrt(3), (rgb[, , 1] - rgb[, , 3]) / sqrt(2),
                   (rgb[, , 1] - 2 * rgb[, , 2] + rgb[, , 3]) / sqrt(6))
  mad <- function(name) stats::median(abs(unlist(lapply(opponent, ref_image_finest, ref_lowpass[[name]])))) / 0.6745
  expect_equal(attr(ti_denoise_image(rgb), "sigma"), rep(min(mad("haar"), mad("la8")), 3), tolerance = 1e-10)
})

test_that("colour is denoised jointly, frames alone, counts on Anscombe's root", {
  set.seed(34)
  grey <- disc(64) / 255
  truth <- array(c(grey, grey * 0.8, grey * 0.6), c(64, 64, 3))
  y <- truth + rnorm(length(truth), sd = 0.08)
  colour <- ti_denoise_image(y)
  apart <- ti_denoise_image(y, stack = "frames")
  expect_identical(attr(colour, "denoise")$colour, TRUE)
  expect_identical(dim(colour), dim(y))
  rmse <- function(e) sqrt(mean((unclass(fitted(e)) - truth)^2))
  # The channels share their edges: the opponent channels' two chroma
  # bands hold little but noise.
  expect_lt(rmse(colour), 0.9 * rmse(apart))
  expect_length(attr(colour, "sigma"), 3L)
  expect_equal(attr(colour, "sigma")[1], 0.08, tolerance = 0.1)
  # Frames: each as if alone, for any number of threads.
  for (k in 1:3)
    expect_identical(unclass(fitted(apart))[, , k], unclass(fitted(ti_denoise_image(y[, , k]))))
  expect_identical(unclass(fitted(ti_denoise_image(y, stack = "frames", threads = 2))),
                   unclass(fitted(apart)))
  expect_identical(unclass(fitted(ti_denoise_image(y[, , 1], threads = 2))),
                   unclass(fitted(ti_denoise_image(y[, , 1]))))
  # Counts.
  rate <- (disc(64) + 50) / 10
  counts <- matrix(rpois(length(rate), rate), 64)
  est <- ti_denoise_image(counts, family = "poisson")
  expect_true(all(est >= 0))
  expect_lt(sqrt(mean((unclass(fitted(est)) - rate)^2)), 0.5 * sqrt(mean((counts - rate)^2)))
  expect_identical(attr(est, "sigma"), NA_real_)
  expect_output(print(est), "Poisson count denoising of a 64 x 64 image")
})

test_that("frames go over the workers of a future plan with the same result", {
  skip_if_not(nzchar(Sys.getenv("DORVIX_SLOW_TESTS")))
  skip_if_not_installed("future.apply")
  set.seed(35)
  y <- array(rnorm(32 * 32 * 4), c(32, 32, 4)) + as.vector(disc(32))
  alone <- ti_denoise_image(y)
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old))
  expect_identical(unclass(fitted(ti_denoise_image(y))), unclass(fitted(alone)))
})

test_that("the estimate keeps the image's shape, class and attributes, and shows itself", {
  set.seed(36)
  truth <- disc(40, 48)
  y <- truth + rnorm(length(truth), sd = 10)
  dimnames(y) <- list(sprintf("r%d", 1:40), NULL)
  attr(y, "source") <- "camera 2"
  est <- ti_denoise_image(y)
  expect_identical(dimnames(est), dimnames(y))
  expect_identical(attr(est, "source"), "camera 2")
  expect_s3_class(est, "dorvix_image_estimate")
  expect_identical(sigma(est), attr(est, "sigma"))
  f <- fitted(est)
  expect_identical(attributes(f)[c("dim", "dimnames", "source")], attributes(y)[c("dim", "dimnames", "source")])
  expect_null(oldClass(f))
  expect_equal(residuals(est), y - f)
  expect_true(is.matrix(est - truth))
  expect_null(oldClass(est - truth))
  expect_identical(attributes(sqrt(abs(est)))[c("dim", "dimnames")], attributes(y)[c("dim", "dimnames")])
  expect_null(attr(est - truth, "sigma"))
  out <- capture.output(print(est))
  expect_match(out[1], "<ti_denoise_image\\(\\) estimate: 40 x 48>")
  expect_match(paste(out, collapse = "\n"),
               sprintf("noise sd: %s \\(estimated\\)", format(attr(est, "sigma"), digits = 4)))
  expect_match(paste(out, collapse = "\n"), sprintf("filter: %s; boundary: reflection",
                                                    attr(est, "denoise")$filter))
  file <- tempfile(fileext = ".png")
  grDevices::png(file, 700, 320)
  plot(est)
  grDevices::dev.off()
  expect_gt(file.size(file), 2000)
})

test_that("bad images and options are refused naming the function and the argument", {
  y <- matrix(rnorm(64), 8)
  expect_error(ti_denoise_image(replace(y, 5, NA), na.action = na.fail),
               "`x` has 1 missing value (NA), which na.action = na.fail refuses", fixed = TRUE)
  expect_error(ti_denoise_image(array(c(NA, NA, 1, NA, y[1:4]), c(2, 2, 2))),
               "`x[, , 1]` has 1 observed value of 4 (the others NA): at least 4 are needed", fixed = TRUE)
  expect_error(ti_denoise_image(matrix(3)), "`x` is a 1 x 1 image")
  expect_error(ti_denoise_image(as.data.frame(y)), "`x` must be a numeric matrix .*data.frame")
  expect_error(ti_denoise_image(list(y, y)), "`x` must be a numeric matrix .*list")
  expect_error(ti_denoise_image(array(0, c(2, 2, 2, 2))), "a 2 x 2 x 2 x 2 array")
  e <- tryCatch(ti_denoise_image(list(y)), error = identity)
  expect_identical(deparse(conditionCall(e)[[1]]), "ti_denoise_image")
  expect_error(ti_denoise_image(y - 10, family = "poisson"), "`x` must hold counts")
  expect_error(ti_denoise_image(abs(y), family = "poisson", sigma = 1), "`sigma` applies to family = \"gaussian\"")
  expect_error(ti_denoise_image(y, levels = 4), "`levels` is 4 but a 8 x 8 image has at most 3")
  expect_error(ti_denoise_image(y, rule = "soft"), "`rule` does not apply to threshold = \"auto\"")
  expect_error(ti_denoise_image(y, threshold = "sure", rule = "hard"), "needs rule = \"soft\" or \"garrote\"")
  expect_error(ti_denoise_image(y, threshold = -1), "`threshold` must be one of")
  expect_error(ti_denoise_image(y, boundary = "antireflection"), "`boundary`")
  expect_error(ti_denoise_image(y, threshold = "universal", boundary = c("periodic", "reflection")),
               "`boundary` must be")
  expect_error(ti_denoise_image(y, sigma = -2), "`sigma`")
  expect_error(ti_denoise_image(array(0, c(4, 4, 2)), stack = "colour"), "needs 3 channels")
  expect_error(ti_denoise_image(y, filter = c(1, 1)), "`filter` must be orthonormal")
  expect_warning(ti_denoise_image(matrix(0, 8, 8)), "noise level estimated from `x` is 0")
})

test_that("missing pixels are estimated: a flat region's value, a colour's channel, a run", {
  set.seed(30)
  flat <- matrix(5, 32, 32) + matrix(rnorm(1024, sd = 0.1), 32)
  est <- ti_denoise_image(replace(flat, c(33 * 16, 33 * 16 + 1), NA))
  expect_lt(abs(est[16, 16] - 5), 0.05)
  expect_identical(sum(is.na(residuals(est))), 2L)
  expect_false(anyNA(fitted(est)))
  # The noise read from the coefficients that read no gap, a fifth missing.
  truth <- outer(1:64, 1:64, function(i, j) 4 * ((i - 32)^2 + (j - 32)^2 < 300))
  y <- truth + matrix(rnorm(64^2), 64)
  g <- replace(y, sample(64^2, 64^2 / 5), NA)
  est <- ti_denoise_image(g)
  expect_lt(abs(attr(est, "sigma") - attr(ti_denoise_image(y), "sigma")), 0.05)
  expect_lt(mean((est - truth)[!is.na(g)]^2), 1.25 * mean((ti_denoise_image(y) - truth)[!is.na(g)]^2))
  expect_identical(attr(est, "denoise")$missing, sum(is.na(g)))
  # A colour pixel missing in one channel takes the colour around it.
  rgb <- array(rep(c(0.2, 0.5, 0.8), each = 32^2), c(32, 32, 3)) +
    array(rnorm(3 * 32^2, sd = 0.02), c(32, 32, 3))
  rgb[10, 10, 2] <- NA
  est <- ti_denoise_image(rgb)
  expect_equal(as.vector(est[10, 10, ]), c(0.2, 0.5, 0.8), tolerance = 0.02)
  # Frames each with their own gaps, as alone; counts.
  frames <- array(c(g, replace(y, 1:100, NA)), c(64, 64, 2))
  both <- ti_denoise_image(frames, stack = "frames")
  expect_equal(both[, , 1], as.matrix(fitted(est <- ti_denoise_image(g))), ignore_attr = TRUE)
  counts <- replace(matrix(rpois(64^2, 10), 64), 1:300, NA)
  rate <- ti_denoise_image(counts, family = "poisson")
  expect_false(anyNA(rate))
  expect_true(all(rate > 0))
})

test_that("an image with almost every pixel missing returns at once, and its plot shows the gaps", {
  # Four observed pixels in two corners: the columns between them once had
  # no line to fill them (a lone observed pixel left its line empty) and the
  # noise level's fallback called itself without end.  Counts: a line
  # carried past an edge went below zero, under Anscombe's root.
  set.seed(3)
  base <- sin(seq_len(64) / 5) * 3 + rnorm(64)
  corners <- replace(base, -c(1, 2, 63, 64), NA)
  e <- suppressWarnings(ti_denoise_image(matrix(corners, 8)))
  expect_true(all(is.finite(e)))
  rows <- replace(round(abs(base) * 3), seq(2, 64, 2), NA)
  e <- ti_denoise_image(matrix(rows, 8), family = "poisson")
  expect_true(all(is.finite(e) & e >= 0))
  expect_identical(attr(e, "denoise")$missing, 32L)
  # A colour pixel missing in one channel: the data panel leaves it blank.
  a <- array(runif(16 * 16 * 3), c(16, 16, 3))
  a[5, 5, 2] <- NA
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_no_error(plot(ti_denoise_image(a)))
})
