test_that("the Haar worked example: data 1..8, standard, periodic", {
  wd <- wavelet_decompose(1:8, c(1, 1) / sqrt(2), type = "standard", boundary = "periodic")
  r2 <- 1 / sqrt(2)
  expect_equal(wd$smooth$level2, c(3, 7, 11, 15) * r2, tolerance = real_tolerance)
  expect_equal(wd$detail$level2, rep(-r2, 4), tolerance = real_tolerance)
  expect_equal(wd$smooth$level1, c(5, 13), tolerance = real_tolerance)
  expect_equal(wd$detail$level1, c(-2, -2), tolerance = real_tolerance)
  expect_equal(wd$smooth$level0, 18 * r2, tolerance = real_tolerance)
  expect_equal(wd$detail$level0, -8 * r2, tolerance = real_tolerance)
  expect_identical(wd$smooth$level3, as.double(1:8))
  expect_identical(wd$levels, 3L)
  expect_identical(wd$n, 8L)
})

test_that("decompositions equal the formulas written out in R, to the bit", {
  # The oracle adds the taps in the same order (m = 0 upward), rounding every
  # product and every sum on its own, as the kernels must: a reordered sum or
  # a fused multiply-add shows up as a difference in the last place.
  set.seed(11)
  x32 <- rnorm(32)
  x24 <- cumsum(rnorm(24))
  cases <- list(
    list(x = x32, filter = "haar", levels = 5, type = "standard", boundary = "periodic"),
    list(x = x32, filter = "d8", levels = 5, type = "standard", boundary = "periodic"),
    list(x = x32, filter = "d6", levels = 3, type = "standard", boundary = "symmetric"),
    list(x = x24, filter = "d4", levels = 3, type = "standard", boundary = "periodic"),
    list(x = x32, filter = "d4", levels = 5, type = "stationary", boundary = "periodic"),
    list(x = x32, filter = "d20", levels = 2, type = "stationary", boundary = "periodic"),
    list(x = x24, filter = "haar", levels = 4, type = "stationary", boundary = "symmetric"),
    list(x = x32, filter = "d4", levels = 4, type = "stationary", boundary = "symmetric"),
    list(x = x32, filter = "d8", levels = 0, type = "standard", boundary = "periodic")
  )
  for (k in cases) {
    label <- sprintf("%s, %s, %s, %d levels of %d", k$filter, k$type, k$boundary, k$levels,
                     length(k$x))
    h <- wavelet_filter(k$filter)
    wd <- wavelet_decompose(k$x, h, levels = k$levels, type = k$type, boundary = k$boundary)
    want <- real_oracle_decompose(k$x, h, k$levels, k$type, k$boundary)
    expect_identical(level_list(wd$smooth), want$smooth, label = label)
    expect_identical(level_list(wd$detail), want$detail, label = label)
  }
})

test_that("the standard periodic decomposition matches PyWavelets' periodization", {
  skip_if_no_pywt()
  # Derived from the two definitions: pywt.dwt(y, 'db<p>', 'periodization')
  # gives cA[n] = sum_m h[m] y[2n + m - (p - 1)] and
  # cD[n] = sum_m (-1)^(m+1) h[m] y[2n + 1 - m + (p - 1)] (h = our taps, L = 2p,
  # indices modulo length(y)). So with y = the finer smooth level rotated
  # left by p - 1, cA is our smooth level and cD our detail level rotated
  # left by p - 1 (no sign change). Checked at every level of a 5-level
  # decomposition of 64 values.
  set.seed(3)
  x <- rnorm(64)
  lines <- character()
  expected <- list()
  for (p in 1:10) {
    name <- if (p == 1) "haar" else sprintf("d%d", 2 * p)
    wd <- wavelet_decompose(x, wavelet_filter(name), levels = 5)
    for (l in 0:4) {
      lines <- c(lines, paste(p, real_format(real_rotate_left(wd$smooth[[l + 2]], p - 1))))
      expected[[length(expected) + 1]] <- list(
        label = sprintf("%s, level %d", name, l), smooth = wd$smooth[[l + 1]],
        detail = real_rotate_left(wd$detail[[l + 1]], p - 1))
    }
  }
  got <- real_pywt_run(c(
    "for line in open(path):",
    "    v = line.split()",
    "    cA, cD = pywt.dwt(np.array([float(t) for t in v[1:]]), 'db' + v[0], mode='periodization')",
    "    print(' '.join(repr(float(t)) for t in cA))",
    "    print(' '.join(repr(float(t)) for t in cD))"), lines)
  for (i in seq_along(expected)) {
    e <- expected[[i]]
    expect_equal(got[[2 * i - 1]], e$smooth, tolerance = real_tolerance, label = e$label)
    expect_equal(got[[2 * i]], e$detail, tolerance = real_tolerance, label = e$label)
  }
})

test_that("stationary levels are matrix columns, and wavelet_level() reads either form", {
  x <- c(2, 4, 6, 8, 9, 7, 5, 3)
  h <- wavelet_filter("haar")
  std <- wavelet_decompose(x, h)
  sta <- wavelet_decompose(x, h, type = "stationary")
  expect_identical(dim(sta$detail), c(8L, 3L))
  expect_identical(dim(sta$smooth), c(8L, 4L))
  expect_identical(colnames(sta$smooth), sprintf("level%d", 0:3))
  expect_identical(sta$smooth[, "level3"], x)
  # Level 2, the finest: the Haar differences of neighbours, periodic at the end.
  expect_equal(wavelet_level(sta, 2), (x - x[c(2:8, 1)]) / sqrt(2), tolerance = real_tolerance)
  for (l in 0:2) {
    expect_identical(wavelet_level(std, l), std$detail[[l + 1]], label = paste("standard", l))
    expect_identical(wavelet_level(sta, l), unname(sta$detail[, l + 1]), label = paste("stationary", l))
  }
  expect_identical(wavelet_level(std, 3, "smooth"), x)
  expect_identical(wavelet_level(sta, 0, "smooth"), unname(sta$smooth[, 1]))

  refusals <- list(
    list(quote(wavelet_level(x, 0)), "`wd` must be a decomposition"),
    list(quote(wavelet_level(sta, 3)), "`level` must be a whole number from 0 to 2 for detail"),
    list(quote(wavelet_level(sta, 4, "smooth")), "from 0 to 3 for smooth coefficients, not 4"),
    list(quote(wavelet_level(sta, 0.5)), "not 0.5"),
    list(quote(wavelet_level(sta, "1")), "not a character of length 1"),
    list(quote(wavelet_level(sta, 0, "both")), "`kind` must be one of"),
    list(quote(wavelet_level(wavelet_decompose(x, h, levels = 0), 0)), "no detail levels"))
  for (r in refusals) expect_error(eval(r[[1]]), r[[2]], label = deparse(r[[1]]))
})

test_that("verbose decompositions print the native progress messages", {
  out <- capture.output(invisible(wavelet_decompose(1:8, wavelet_filter("haar"), verbose = TRUE)))
  expect_identical(out, c("Periodic boundary method", "Standard wavelet decomposition",
                          "Decomposing into level: 2 1 0 "))
  out <- capture.output(invisible(wavelet_decompose(1:8, wavelet_filter("haar"),
                                                    type = "stationary", boundary = "symmetric",
                                                    levels = 2, verbose = TRUE)))
  expect_identical(out, c("Symmetric boundary method", "Stationary wavelet decomposition",
                          "Decomposing into level: 1 0 "))
  expect_silent(wavelet_decompose(1:8, wavelet_filter("haar")))
})

test_that("print and plot show a decomposition", {
  wd <- wavelet_decompose(sin(1:64), wavelet_filter("d4"), levels = 3)
  out <- capture.output(print(wd))
  expect_match(out[1], "standard wavelet decomposition of 64 values")
  expect_match(out[2], "4 taps; boundary: periodic; levels: 3")
  expect_true(any(grepl("^ +2 +32 ", out)))
  expect_output(expect_invisible(print(wd)), "dorvix_wd")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_invisible(plot(wd))
  expect_invisible(plot(wd, scaling = "level"))
  expect_invisible(plot(wavelet_decompose(1:4, wavelet_filter("haar"), levels = 0)))
  sta <- wavelet_decompose(sin(1:64), wavelet_filter("d4"), levels = 3, type = "stationary")
  expect_true(any(grepl("^ +2 +64 ", capture.output(print(sta)))))
  expect_invisible(plot(sta))
  expect_error(plot(wd, scaling = "none"), "`scaling` must be one of")
})

test_that("wavelet_decompose() names the argument it refuses", {
  h <- wavelet_filter("haar")
  cases <- list(
    list(quote(wavelet_decompose("a", h)), "`x` must be a numeric vector"),
    list(quote(wavelet_decompose(numeric(), h)), "`x` is empty"),
    list(quote(wavelet_decompose(1:8, "haar2")), '`filter` must be one of "haar", .*"d20".*, not "haar2"'),
    list(quote(wavelet_decompose(1:8, "d2")), 'not "d2"'),
    list(quote(wavelet_decompose(1:8, c("haar", "d4"))), "`filter` must be one filter name or a numeric vector of taps"),
    list(quote(wavelet_decompose(1:8, list(1, 1))), "`filter` must be a numeric vector"),
    list(quote(wavelet_decompose(1:8, numeric())), "`filter` is empty"),
    list(quote(wavelet_decompose(1:8, c(1, NA))), "`filter` must hold finite taps \\(tap 2"),
    list(quote(wavelet_decompose(1:8, h, levels = -1)), "`levels` must be a single whole number"),
    list(quote(wavelet_decompose(1:8, h, levels = 1.5)), "`levels` must be a single whole number"),
    list(quote(wavelet_decompose(1:8, h, levels = NA)), "`levels` must be a single whole number"),
    list(quote(wavelet_decompose(1:8, h, levels = 1:2)), "`levels` must be a single whole number"),
    list(quote(wavelet_decompose(1:12, h, levels = 3)), "`levels` is 3 but .* at most 2"),
    list(quote(wavelet_decompose(1:8, h, levels = 4, type = "stationary")),
         "`levels` is 4 but a stationary .* at most 3"),
    list(quote(wavelet_decompose(1:8, h, type = "decimated")), "`type` must be one of"),
    list(quote(wavelet_decompose(1:8, h, boundary = 2)), "`boundary` must be one of"),
    list(quote(wavelet_decompose(1:8, h, verbose = NA)), "`verbose` must be TRUE or FALSE"),
    list(quote(wavelet_decompose(1:16, wavelet_filter("d8"), boundary = "symmetric")),
         "`filter` has 8 taps, too many for symmetric boundaries")
  )
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
  # Abbreviations work as with match.arg.
  expect_identical(wavelet_decompose(1:8, h, type = "stat")$type, "stationary")
})

test_that("the symmetric reach check refuses exactly what the boundary rule cannot map", {
  # For every filter length and level count, either wavelet_decompose() runs
  # or the .Call entry itself stops in the boundary rule: never both, never
  # neither.  A refusal must be the reach check's own message, naming the
  # filter and `levels`, never the boundary rule's stop reaching the user.
  x <- rnorm(16)
  for (type in 1:2) for (levels in 1:4) for (L in 1:12) {
    h <- rep(0.3, L)
    label <- sprintf("type %d, %d levels, %d taps", type, levels, L)
    ok_r <- tryCatch({
      wavelet_decompose(x, h, levels = levels, boundary = "symmetric",
                        type = c("standard", "stationary")[type])
      TRUE
    }, error = function(e) {
      expect_match(conditionMessage(e),
                   sprintf("^`filter` has %d taps, too many for symmetric boundaries at level 0 of %d `levels`",
                           L, levels), label = label)
      FALSE
    })
    ok_native <- tryCatch({
      capture.output(invisible(call_wavedecomp(real_wavedecomp_args(x, h, levels, type, 2L))),
                     type = "message")
      TRUE
    }, error = function(e) FALSE)
    expect_identical(ok_r, ok_native, label = label)
  }
})

# ---- the wavedecomp entry --------------------------------------------------

test_that("the wavedecomp entry returns every argument, named, and leaves the caller's alone", {
  args <- real_wavedecomp_args(as.double(1:8), c(1, 1) / sqrt(2), 3L)
  before <- unserialize(serialize(args, NULL))  # a deep copy
  out <- call_wavedecomp(args)
  expect_named(out, c("smooth", "detail", "filter", "filter_len", "n_levels", "smooth_first",
                      "smooth_last", "smooth_offset", "detail_first", "detail_last",
                      "detail_offset", "transform_type", "boundary", "status"))
  expect_identical(args, before)
  expect_identical(out$status, 0L)
  expect_equal(out$smooth, c(18 / sqrt(2), 5, 13, c(3, 7, 11, 15) / sqrt(2), 1:8),
               tolerance = real_tolerance)
  expect_equal(out$detail, c(-8 / sqrt(2), -2, -2, rep(-1 / sqrt(2), 4)),
               tolerance = real_tolerance)
  for (name in c("filter", "filter_len", "n_levels", "smooth_first", "smooth_last"))
    expect_identical(out[[name]], args[[name]], label = name)
})

test_that("the wavedecomp entry keeps its status codes and messages", {
  x <- as.double(1:8)
  h <- c(1, 1) / sqrt(2)
  args <- real_wavedecomp_args(x, h, 3L, boundary = 3L)
  expect_output(out <- call_wavedecomp(args), "^Unknown boundary correction method$")
  expect_identical(out$status, 1L)
  expect_identical(out$smooth, args$smooth)
  expect_identical(out$detail, args$detail)

  args <- real_wavedecomp_args(x, h, 3L, type = 3L)
  expect_silent(out <- call_wavedecomp(args))
  expect_identical(out$status, 2L)
  args$status <- 1L
  expect_output(out <- call_wavedecomp(args),
                "Periodic boundary method\nUnknown decomposition type")
  expect_identical(out$status, 2L)

  # Nothing is computed or checked for invalid codes, whatever the layout.
  args$smooth_last <- c(1e6, 1e6)
  args$status <- 0L
  expect_identical(call_wavedecomp(args)$status, 2L)

  # No level for J <= 0: an empty level list, status 0, nothing of the layout
  # read and no array written, whatever the layout arrays hold.
  for (J in c(0L, -1L, -.Machine$integer.max)) {
    args <- real_wavedecomp_args(x, h, 3L, status = 1L)
    args$n_levels <- J
    if (J < 0) args$smooth_first <- args$smooth_last <- args$smooth_offset <- integer()
    expect_output(out <- call_wavedecomp(args),
                  "Periodic boundary method\nStandard wavelet decomposition\nDecomposing into level: $",
                  label = J)
    expect_identical(out$status, 0L, label = J)
    expect_identical(out$smooth, args$smooth, label = J)
    expect_identical(out$detail, args$detail, label = J)
    expect_identical(out$n_levels, J, label = J)
  }
})

test_that("a filter length of 0 or less computes coefficients of exactly 0", {
  for (len in c(0L, -4L)) {
    args <- real_wavedecomp_args(as.double(1:8), c(1, 1), 3L, type = 2L)
    args$filter_len <- len
    out <- call_wavedecomp(args)
    expect_identical(out$smooth, c(numeric(24), 1:8), label = len)
    expect_identical(out$detail, numeric(24), label = len)
  }
})

test_that("symmetric boundaries with a filter longer than a level stop with the boundary rule's messages", {
  args <- real_wavedecomp_args(as.double(1:8), rep(0.25, 6), 3L, boundary = 2L)
  err <- NULL
  messages <- capture.output(
    err <- tryCatch(call_wavedecomp(args), error = function(e) e), type = "message")
  expect_s3_class(err, "error")
  expect_identical(conditionMessage(err), "This should not happen. Stopping.\n")
  expect_identical(messages, "reflect: access error (-1,2)")
  # The next call works normally.
  expect_identical(call_wavedecomp(real_wavedecomp_args(as.double(1:8), c(0.5, 0.5), 3L))$status,
                   0L)
})

test_that("hostile arguments to the wavedecomp entry give R errors, never a crash", {
  x <- as.double(1:8)
  h <- c(1, 1) / sqrt(2)
  base <- real_wavedecomp_args(x, h, 3L)
  with_arg <- function(...) {
    args <- base
    change <- list(...)
    args[names(change)] <- change  # keeps a NULL as an argument
    args
  }
  stationary_40 <- real_wavedecomp_args(1, 1, 40L, type = 2L)
  cases <- list(
    list(with_arg(smooth = as.character(base$smooth)), "'smooth' must be a double vector"),
    list(with_arg(smooth = 1:15), "'smooth' must be a double vector, not integer"),
    list(with_arg(smooth = numeric(10)), "smooth level 3 occupies elements 7..14 .* 'smooth' has 10"),
    list(with_arg(detail = numeric(3)), "detail level 2 occupies elements 3..6 .* 'detail' has 3"),
    list(with_arg(detail = NULL), "'detail' must be a double vector, not NULL"),
    list(with_arg(filter = 1:2), "'filter' must be a double vector"),
    list(with_arg(filter_len = 3L), "'filter_len' is 3 but 'filter' has only 2"),
    list(with_arg(filter_len = NA_integer_), "'filter_len' must not be NA"),
    list(with_arg(filter_len = c(2L, 2L)), "'filter_len' must have length 1"),
    list(with_arg(filter_len = "2"), "'filter_len' must be an integer or double vector"),
    list(with_arg(n_levels = 4L), "'smooth_first' has 4 elements but 5 are needed"),
    list(with_arg(n_levels = 1e6), "'smooth_first' has 4 elements but 1000001 are needed"),
    list(with_arg(n_levels = 1e10), "'n_levels' must be a whole number within the int range"),
    list(with_arg(n_levels = 2.5), "'n_levels' must be a whole number"),
    list(with_arg(n_levels = NaN), "'n_levels' must not be NA"),
    list(with_arg(smooth_offset = c(0, 1, 3, 100)), "smooth level 3 starts at offset 100, outside 'smooth'"),
    list(with_arg(smooth_offset = c(-1, 1, 3, 7)), "smooth level 0 starts at offset -1"),
    list(with_arg(detail_offset = c(0, 1, 5)), "detail level 2 occupies elements 5..8"),
    list(with_arg(smooth_last = c(0, 1, 3, 2^31 - 1)), "spans 2147483648 coefficients"),
    list(with_arg(smooth_first = c(0, 0, 1.5e9, 0), smooth_last = c(0, 1, 1.5e9 + 3, 7)),
         "level 2 of the layout .* needs indices beyond the int range"),
    list(with_arg(smooth_last = c(0, 1, -1, 7)), "smooth level 2 is empty"),
    list(with_arg(detail_first = c(0, NA, 0)), "'detail_first' must not contain NA \\(element 2\\)"),
    list(with_arg(detail_last = c(0, 1.5, 3)), "'detail_last' must hold whole numbers"),
    list(with_arg(detail_last = list(0, 1, 3)), "'detail_last' must be an integer or double vector, not list"),
    list(with_arg(smooth_first = c(0, 0)), "'smooth_first' has 2 elements but 4 are needed"),
    list(with_arg(transform_type = NA), "'transform_type' must be an integer or double vector, not logical"),
    list(with_arg(boundary = NA_real_), "'boundary' must not be NA"),
    list(with_arg(status = integer()), "'status' must have length 1"),
    list(stationary_40, "level 0 of the layout \\(with n_levels = 40 and filter_len = 1\\) needs indices beyond the int range")
  )
  for (i in seq_along(cases))
    expect_error(call_wavedecomp(cases[[i]][[1]]), cases[[i]][[2]],
                 label = sprintf("case %d (%s)", i, cases[[i]][[2]]))
  # Stationary levels of one coefficient each: 30 levels space the taps 2^29
  # apart at level 0, which with one tap still fits the int range.
  out <- call_wavedecomp(real_wavedecomp_args(3, 0.5, 30L, type = 2L))
  expect_identical(out$status, 0L)
  expect_equal(out$smooth[1], 3 * 0.5^30)
})
