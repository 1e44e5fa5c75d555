test_that("the Haar worked example: data 1..8, standard, periodic", {
  wd <- wavelet_decompose(1:8, c(1, 1) / sqrt(2), type = "standard", boundary = "periodic")
  r2 <- 1 / sqrt(2)
  # Level 1 the finest, as waveslim's d1; smooth level 0 the signal.
  expect_equal(wd$smooth$s1, c(3, 7, 11, 15) * r2, tolerance = real_tolerance)
  expect_equal(wd$detail$d1, rep(-r2, 4), tolerance = real_tolerance)
  expect_equal(wd$smooth$s2, c(5, 13), tolerance = real_tolerance)
  expect_equal(wd$detail$d2, c(-2, -2), tolerance = real_tolerance)
  expect_equal(wd$smooth$s3, 18 * r2, tolerance = real_tolerance)
  expect_equal(wd$detail$d3, -8 * r2, tolerance = real_tolerance)
  expect_identical(wd$smooth$s0, as.double(1:8))
  expect_identical(names(wd$detail), c("d1", "d2", "d3"))
  expect_identical(names(wd$smooth), c("s0", "s1", "s2", "s3"))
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
    for (j in 1:5) {
      lines <- c(lines, paste(p, real_format(real_rotate_left(wd$smooth[[j]], p - 1))))
      expected[[length(expected) + 1]] <- list(
        label = sprintf("%s, level %d", name, j), smooth = wd$smooth[[j + 1]],
        detail = real_rotate_left(wd$detail[[j]], p - 1))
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
  expect_identical(colnames(sta$smooth), sprintf("s%d", 0:3))
  expect_identical(colnames(sta$detail), sprintf("d%d", 1:3))
  expect_identical(sta$smooth[, "s0"], x)
  # Level 1, the finest: the Haar differences of neighbours, periodic at the end.
  expect_equal(wavelet_level(sta, 1), (x - x[c(2:8, 1)]) / sqrt(2), tolerance = real_tolerance)
  for (j in 1:3) {
    expect_identical(wavelet_level(std, j), std$detail[[j]], label = paste("standard", j))
    expect_identical(wavelet_level(sta, j), unname(sta$detail[, j]), label = paste("stationary", j))
    expect_length(wavelet_level(std, j), 8 / 2^j)
  }
  expect_identical(wavelet_level(std, 0, "smooth"), x)
  expect_identical(wavelet_level(sta, 3, "smooth"), unname(sta$smooth[, 4]))

  refusals <- list(
    list(quote(wavelet_level(x, 0)), "`wd` must be a decomposition"),
    list(quote(wavelet_level(sta, 4)), "`level` must be a whole number from 1 to 3 for detail"),
    list(quote(wavelet_level(sta, 0)), "from 1 to 3 for detail coefficients, not 0"),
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
                          "Decomposing into level: 1 2 3 "))
  out <- capture.output(invisible(wavelet_decompose(1:8, wavelet_filter("haar"),
                                                    type = "stationary", boundary = "symmetric",
                                                    levels = 2, verbose = TRUE)))
  expect_identical(out, c("Symmetric boundary method", "Stationary wavelet decomposition",
                          "Decomposing into level: 1 2 "))
  expect_silent(wavelet_decompose(1:8, wavelet_filter("haar")))
})

test_that("wavelet_decompose() names the argument it refuses", {
  h <- wavelet_filter("haar")
  cases <- list(
    list(quote(wavelet_decompose("a", h)), "`x` must be a numeric vector"),
    list(quote(wavelet_decompose(numeric(), h)), "`x` is empty"),
    list(quote(wavelet_decompose(1:8, "haar2")), '`filter` must be a filter name, not "haar2"; did you mean "haar"\\?.* \\?wavelet_filter'),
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
    list(quote(wavelet_decompose(1:24, "d8", levels = 5, boundary = "symmetric")),
         "`levels` is 5 but a standard decomposition of 24 samples with reflected ends has at most 4 levels"),
    list(quote(wavelet_decompose(1:24, "d8", levels = 6, "stationary", "reflection")),
         "`levels` is 6 but a stationary decomposition of 24 samples with reflected ends has at most 5 levels")
  )
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
  # Abbreviations work as with match.arg.
  expect_identical(wavelet_decompose(1:8, h, type = "stat")$type, "stationary")
})

test_that("with reflected ends no filter is too long for any depth: the registered routine alone reflects each level", {
  # The R functions transform the signal continued once by its mirror image,
  # with periodic ends, so a filter longer than a level (which would read a
  # position reflected more than once) is no different from a short one. The
  # registered routine reflects every level within one length and stops
  # beyond, as its contract says; where it does not stop it follows its own
  # formulas, to the bit.
  set.seed(12)
  x <- rnorm(16)
  for (type in c("standard", "stationary")) for (L in c(1, 2, 5, 12, 40)) {
    h <- runif(L, -1, 1)
    for (levels in 1:5) {  # 32 values transformed: 5 levels of either type
      label <- sprintf("%s, %d levels, %d taps", type, levels, L)
      wd <- wavelet_decompose(x, h, levels, type, "reflection")
      periodic <- wavelet_decompose(c(x, rev(x)), h, levels, type, "periodic")
      expect_identical(wd$detail, periodic$detail, label = label)
      expect_identical(level_list(wd$smooth)[-(levels + 1)],
                       level_list(periodic$smooth)[-(levels + 1)], label = label)
      if (levels > 4) next  # the registered layout of 16 values has at most 4 levels
      code <- if (type == "standard") 1L else 2L
      out <- tryCatch({
        capture.output(o <- call_wavedecomp(real_wavedecomp_args(x, h, levels, code, 2L)),
                       type = "message")
        o
      }, error = function(e) NULL)
      # One length of the coarsest step's input: c + 2 taps for a standard
      # level of c coefficients, n / p + 1 for a stationary one at spacing p.
      reach <- if (type == "standard") 16 / 2^(levels - 1) + 2 else 16 / 2^(levels - 1) + 1
      expect_identical(is.null(out), L > reach, label = label)
      if (is.null(out)) next
      want <- real_oracle_levels(x, h, levels, type, "symmetric")
      lay <- pyramid_layout(16, levels, type == "stationary")
      for (l in seq_len(levels) - 1) {
        expect_identical(out$smooth[lay$smooth_offset[l + 1] + seq_len(lay$smooth_counts[l + 1])],
                         want$smooth[[l + 1]], label = paste(label, "level", l))
        expect_identical(out$detail[lay$detail_offset[l + 1] + seq_len(lay$detail_counts[l + 1])],
                         want$detail[[l + 1]], label = paste(label, "level", l))
      }
    }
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

# ---- inverses, multiresolution analysis, thresholding -------------------------

# Reconstructions are sums of a few hundred products per level of numbers as
# large as the signal (random walks of a few dozen units here): 1e-10 leaves
# room for the longest filters.
inverse_tolerance <- 1e-10

# PyWavelets' bar for the round trip of every mode: RMS < 5e-11 on signals of
# order one.
pywt_rms_bar <- 5e-11
rms <- function(a, b) sqrt(mean((a - b)^2))

# The slow sweeps run every case; the others a lean table.
slow_tests <- identical(Sys.getenv("DORVIX_SLOW_TESTS"), "true")

# The depths a decomposition of n values takes: those of the n values with
# periodic ends, of the 2n values of the signal and its mirror image with
# reflected ends.
depth_of <- function(n, type, boundary) {
  m <- if (boundary == "periodic") n else 2 * n
  if (type == "stationary") floor(log2(m)) else halvings(m)
}

# A decomposition whose levels are replaced by `detail` (list or matrix) and
# whose coarsest smooth level is `smooth0`.
with_levels <- function(wd, detail, smooth0) {
  wd$detail <- detail
  coarsest <- wd$levels + 1
  if (is.matrix(wd$smooth)) wd$smooth[, coarsest] <- smooth0 else wd$smooth[[coarsest]] <- smooth0
  wd
}

halvings <- function(n) if (n %% 2 == 0) 1 + halvings(n / 2) else 0

random_levels <- function(wd) {
  if (is.matrix(wd$detail)) {
    wd$detail[] <- rnorm(length(wd$detail))
    return(wd$detail)
  }
  lapply(wd$detail, function(d) rnorm(length(d)))
}

test_that("wavelet_reconstruct() inverts every decomposition: filters, depths, lengths, boundaries", {
  set.seed(21)
  cases <- expand.grid(filter = c("haar", "d4", "d8", "d20"), type = c("standard", "stationary"),
                       boundary = c("periodic", "symmetric"), n = c(1, 2, 48, 64, 97, 1000),
                       stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    k <- cases[i, ]
    x <- cumsum(rnorm(k$n))
    depth <- depth_of(k$n, k$type, k$boundary)
    for (J in unique(pmin(c(0, 1, depth %/% 2, depth), depth))) {
      label <- sprintf("%s %s %s, n = %d, %d levels", k$filter, k$type, k$boundary, k$n, J)
      wd <- wavelet_decompose(x, k$filter, levels = J, type = k$type, boundary = k$boundary)
      expect_close(wavelet_reconstruct(wd), x, inverse_tolerance, label = label)
    }
  }
})

test_that("every filter's round trip meets PyWavelets' bar at every depth, with either end", {
  # Every filter by its own name (PyWavelets' names are the same taps), every
  # depth the ends give, lengths odd and even.
  lengths <- if (slow_tests) c(37, 100, 128, 1000, 1023) else c(37, 128)
  worst <- list()
  for (f in names(dorvix:::wavelet_taps)) for (type in c("standard", "stationary"))
    for (boundary in c("periodic", "reflection")) for (n in lengths) {
      set.seed(n)
      x <- runif(n)
      for (J in seq_len(depth_of(n, type, boundary))) {
        label <- sprintf("%s %s %s, n = %d, %d levels", f, type, boundary, n, J)
        r <- rms(wavelet_reconstruct(wavelet_decompose(x, f, J, type, boundary)), x)
        expect_lt(r, pywt_rms_bar, label = label)
      }
      # The multiresolution analysis of the deepest level adds up to it too
      # (an odd length has none of the standard transform with periodic ends).
      if (n == 37 && (type == "stationary" || boundary == "reflection")) {
        m <- wavelet_mra(x, f, type = type, boundary = boundary)
        expect_lt(rms(rowSums(m$detail) + m$smooth, x), pywt_rms_bar,
                  label = paste(f, type, boundary, "mra"))
      }
    }
})

test_that("reflected decompositions are PyWavelets' of the signal and its mirror image, and invert as PyWavelets does", {
  skip_if_no_pywt()
  # The one-line equivalences of the help page (k = L/2 - 1, roll(v, r) =
  # np.roll(v, -r)), applied to xe = c(x, rev(x)):
  # - standard: wavedec(np.roll(xe, k), w, 'periodization', J) gives our
  #   details d1..dJ as cD_1..cD_J and our coarsest smooth as np.roll(cA_J, -k);
  # - stationary: swt(xe, w, J, norm=False) gives our detail j as
  #   np.roll(cD_j, k) and our coarsest smooth as np.roll(cA_J, -(2^J - 1) k).
  # PyWavelets' inverses (waverec, iswt) of changed coefficients, mapped back
  # the same way, rebuild 2n values; ours is their fold, (y[t] + y[2n+1-t]) / 2.
  aliases <- dorvix:::filter_aliases$alias
  if (!slow_tests) aliases <- c("db1", "db2", "db10", "db38", "sym2", "sym4", "sym10", "coif1",
                                "coif6")
  lengths <- if (slow_tests) c(37, 64, 100, 128) else c(37, 64)
  set.seed(31)
  cases <- list()
  lines <- character()
  for (w in aliases) for (type in c("standard", "stationary")) for (n in lengths) {
    # Every depth of the standard transform; PyWavelets' swt needs 2^J to
    # divide the length it is given, so as many of the stationary one.
    for (J in seq_len(halvings(2 * n))) {
      x <- runif(n)
      wd <- wavelet_decompose(x, w, J, type, "reflection")
      changed <- with_levels(wd, random_levels(wd), rnorm(length(wavelet_level(wd, J, "smooth"))))
      cases[[length(cases) + 1]] <- list(label = sprintf("%s %s, n = %d, %d levels", w, type, n, J),
                                         wd = wd, changed = changed)
      lines <- c(lines, paste(w, type, J), real_format(c(x, rev(x))),
                 real_format(wavelet_level(changed, J, "smooth")),
                 vapply(J:1, function(j) real_format(wavelet_level(changed, j)), ""))
    }
  }
  got <- real_pywt_run(c(
    "import warnings; warnings.simplefilter('ignore')",
    "rows = open(path).read().splitlines()",
    "out = lambda v: print(' '.join(repr(float(t)) for t in v))",
    "i = 0",
    "while i < len(rows):",
    "    w, kind, J = rows[i].split(); J = int(J)",
    "    xe = np.array(rows[i + 1].split(), dtype=float)",
    "    a = np.array(rows[i + 2].split(), dtype=float)",
    "    ds = [np.array(r.split(), dtype=float) for r in rows[i + 3:i + 3 + J]]",
    "    k = pywt.Wavelet(w).dec_len // 2 - 1",
    "    if kind == 'standard':",
    "        c = pywt.wavedec(np.roll(xe, k), w, mode='periodization', level=J)",
    "        out(np.roll(c[0], -k))",
    "        for d in reversed(c[1:]): out(d)",
    "        out(np.roll(pywt.waverec([np.roll(a, k)] + ds, w, mode='periodization'), -k))",
    "    else:",
    "        c = pywt.swt(xe, w, level=J, norm=False)",
    "        out(np.roll(c[0][0], -(2**J - 1) * k))",
    "        for cA, cD in reversed(c): out(np.roll(cD, k))",
    "        out(pywt.iswt([np.roll(a, (2**J - 1) * k)] + [np.roll(d, -k) for d in ds], w, norm=False))",
    "    i += 3 + J"), lines)
  at <- 0L
  next_row <- function() { at <<- at + 1L; got[[at]] }
  for (case in cases) {
    wd <- case$wd
    J <- wd$levels
    # PyWavelets tabulates its symlets to about 12 digits, the others to 16.
    tolerance <- if (startsWith(wd$filter_name, "sym")) 1e-10 else real_tolerance
    expect_close(next_row(), wavelet_level(wd, J, "smooth"), tolerance, label = case$label)
    for (j in 1:J)
      expect_close(next_row(), wavelet_level(wd, j), tolerance, label = paste(case$label, "d", j))
    rebuilt <- next_row()
    n <- wd$n
    expect_close(wavelet_reconstruct(case$changed), (rebuilt[1:n] + rev(rebuilt[n + 1:n])) / 2,
                 100 * tolerance, label = paste(case$label, "inverse"))
  }
  expect_identical(at, length(got))
})

test_that("inverses of arbitrary coefficients agree with PyWavelets' idwt and iswt", {
  skip_if_no_pywt()
  # Conventions, our taps h = pywt's rec_lo of db<p>, k = p - 1:
  # - one standard periodic level: pywt.idwt(c, roll(d, -k), 'periodization')
  #   is our inverse of (c, d) rolled left by k (the existing decomposition
  #   test shows the same relation forward), so a chain of idwt calls that
  #   undoes the roll after each level is our multi-level inverse;
  # - stationary levels: our detail of every level is pywt.swt's cD rolled
  #   right by k (np.roll(cD, k)), our coarsest smooth level (J levels) its cA
  #   rolled left by (2^J - 1) k; pywt.iswt inverts any coefficients by the
  #   average over shifts, as ours does.
  set.seed(22)
  n <- 64
  J <- 3
  lines <- character()
  want <- list()
  for (p in c(1, 2, 4, 10)) {
    name <- if (p == 1) "haar" else sprintf("d%d", 2 * p)
    k <- p - 1
    for (type in c("standard", "stationary")) {
      wd <- wavelet_decompose(numeric(n), name, levels = J, type = type)
      wd <- with_levels(wd, random_levels(wd), rnorm(length(wavelet_level(wd, J, "smooth"))))
      want[[length(want) + 1]] <- wavelet_reconstruct(wd)
      # Coarsest first, as PyWavelets lists them.
      levels <- lapply(rev(seq_len(J)), function(j) wavelet_level(wd, j))
      lines <- c(lines, paste(p, type), real_format(wavelet_level(wd, J, "smooth")),
                 vapply(levels, real_format, ""))
    }
  }
  got <- real_pywt_run(c(
    "rows = [l.split() for l in open(path).read().splitlines()]",
    "roll = np.roll",
    "i = 0",
    "while i < len(rows):",
    "    p, kind = int(rows[i][0]), rows[i][1]",
    "    a = np.array(rows[i + 1], dtype=float)",
    "    ds = [np.array(r, dtype=float) for r in rows[i + 2:i + 5]]",
    "    w = 'haar' if p == 1 else 'db%d' % p",
    "    k = p - 1",
    "    if kind == 'standard':",
    "        for d in ds:",
    "            a = roll(pywt.idwt(a, roll(d, -k), w, 'periodization'), k)",
    "    else:",
    "        J = len(ds)",
    "        coeffs = [roll(a, (2**J - 1) * k)] + [roll(d, -k) for d in ds]",
    "        a = pywt.iswt(coeffs, w, norm=False)",
    "    print(' '.join('%.17g' % v for v in a))",
    "    i += 5"), lines)
  expect_length(got, length(want))
  for (i in seq_along(want))
    expect_close(got[[i]], want[[i]], 1e-12, label = lines[5 * i - 4])
})

test_that("inverses agree with waveslim's idwt and imodwt, and the analysis with waveslim's mra", {
  skip_if_not_installed("waveslim")
  # waveslim filters backward in time: its transform with taps h is ours with
  # rev(h).  Its level j (1 finest) is our level J - j; with L taps, and
  # roll(v, r) moving element r + 1 to the front:
  # - one standard level: our detail is -W1, our smooth roll(V1, L/2 - 1);
  # - stationary levels: our detail is -2^(j/2) roll(W_j, r_j) with
  #   r_j = (2^j - 1) + (2^(j-1) - 1) (L - 2), our coarsest smooth
  #   2^(J/2) roll(V_J, (2^J - 1) (L - 1)).
  # waveslim keeps its longer filters' taps to about 1e-12, which sums of a
  # few dozen products of unit coefficients carry into the 1e-11 range.
  waveslim_tolerance <- 1e-10
  set.seed(23)
  n <- 64
  roll <- function(v, r) { r <- r %% length(v); if (r == 0) v else c(v[-seq_len(r)], v[seq_len(r)]) }
  for (name in c("haar", "d4", "d8", "d16")) {
    h <- rev(wavelet_filter(name))
    L <- length(h)
    # One standard level: waveslim's idwt of random coefficients.
    wd <- wavelet_decompose(numeric(n), h, levels = 1)
    w1 <- rnorm(n / 2)
    v1 <- rnorm(n / 2)
    ws <- waveslim::dwt(rnorm(n), wf = name, n.levels = 1)
    ws$d1 <- w1
    ws$s1 <- v1
    expect_close(wavelet_reconstruct(with_levels(wd, list(d1 = -w1), roll(v1, L / 2 - 1))),
                 waveslim::idwt(ws), waveslim_tolerance, label = paste(name, "idwt"))
    # Stationary levels: waveslim's imodwt.
    J <- 3
    wm <- waveslim::modwt(rnorm(n), wf = name, n.levels = J)
    for (j in seq_len(J)) wm[[j]] <- rnorm(n)
    wm[[J + 1]] <- rnorm(n)
    detail <- sapply(seq_len(J), function(j)
      -2^(j / 2) * roll(wm[[j]], (2^j - 1) + (2^(j - 1) - 1) * (L - 2)))
    smooth0 <- 2^(J / 2) * roll(wm[[J + 1]], (2^J - 1) * (L - 1))
    swd <- wavelet_decompose(numeric(n), h, levels = J, type = "stationary")
    dimnames(detail) <- dimnames(swd$detail)
    expect_close(wavelet_reconstruct(with_levels(swd, detail, smooth0)), waveslim::imodwt(wm),
                 waveslim_tolerance, label = paste(name, "imodwt"))
    # The stationary analysis is zero-phase: the same components whichever
    # way the filter runs.
    x <- cumsum(rnorm(n))
    m <- wavelet_mra(x, name, levels = J)
    want <- waveslim::mra(x, wf = name, J = J, method = "modwt", boundary = "periodic")
    for (j in seq_len(J))
      expect_close(m$detail[, j], want[[j]], waveslim_tolerance,
                   label = sprintf("%s mra D%d", name, j))
    expect_close(m$smooth, want[[J + 1]], waveslim_tolerance, label = paste(name, "S"))
  }
})

test_that("reflected transforms are waveslim's with boundary = \"reflection\", and so is the analysis", {
  skip_if_not_installed("waveslim")
  # waveslim continues the signal by its mirror image and transforms the 2n
  # values periodically, as the help says of ours: the periodic relations of
  # the test above, over 2n values.
  waveslim_tolerance <- 1e-10
  set.seed(28)
  n <- 50
  roll <- function(v, r) { r <- r %% length(v); if (r == 0) v else c(v[-seq_len(r)], v[seq_len(r)]) }
  x <- cumsum(rnorm(n))
  for (name in c("haar", "d4", "la8")) {
    h <- rev(wavelet_filter(name))
    L <- length(h)
    d <- waveslim::dwt(x, wf = name, n.levels = 1, boundary = "reflection")
    wd <- wavelet_decompose(x, h, 1, boundary = "reflection")
    expect_close(wd$detail$d1, -d$d1, waveslim_tolerance, label = paste(name, "dwt"))
    expect_close(wd$smooth$s1, roll(d$s1, L / 2 - 1), waveslim_tolerance, label = name)
    J <- 3
    m <- waveslim::modwt(x, wf = name, n.levels = J, boundary = "reflection")
    swd <- wavelet_decompose(x, h, J, "stationary", "reflection")
    for (j in seq_len(J))
      expect_close(swd$detail[, j], -2^(j / 2) * roll(m[[j]], (2^j - 1) + (2^(j - 1) - 1) * (L - 2)),
                   waveslim_tolerance, label = sprintf("%s modwt d%d", name, j))
    mra <- wavelet_mra(x, name, J, boundary = "reflection")
    want <- waveslim::mra(x, wf = name, J = J, method = "modwt", boundary = "reflection")
    for (j in seq_len(J))
      expect_close(mra$detail[, j], want[[j]], waveslim_tolerance, label = sprintf("%s mra D%d", name, j))
    expect_close(mra$smooth, want[[J + 1]], waveslim_tolerance, label = paste(name, "mra S"))
  }
})

test_that("a multiresolution analysis adds up to the signal and is made of inverses", {
  set.seed(24)
  for (k in list(list("d8", "stationary", "periodic", 100), list("haar", "standard", "periodic", 64),
                 list("d4", "stationary", "symmetric", 77), list("d6", "standard", "symmetric", 96))) {
    x <- rnorm(k[[4]])
    m <- wavelet_mra(x, k[[1]], levels = 3, type = k[[2]], boundary = k[[3]])
    label <- paste(unlist(k), collapse = " ")
    expect_close(rowSums(m$detail) + m$smooth, x, inverse_tolerance,
                 label = label)
    # Level 2's component: the inverse of level 2's details alone.
    wd <- wavelet_decompose(x, k[[1]], levels = 3, type = k[[2]], boundary = k[[3]])
    zero <- function(v) v * 0
    only1 <- if (is.matrix(wd$detail)) {
      d <- zero(wd$detail)
      d[, 2] <- wd$detail[, 2]
      d
    } else lapply(seq_along(wd$detail), function(i) if (i == 2) wd$detail[[i]] else zero(wd$detail[[i]]))
    expect_close(m$detail[, "d2"],
                 wavelet_reconstruct(with_levels(wd, only1, zero(wavelet_level(wd, 3, "smooth")))),
                 inverse_tolerance, label = label)
  }
  expect_identical(dim(wavelet_mra(1:8, "haar", levels = 0)$detail), c(8L, 0L))
  expect_identical(wavelet_mra(1:8, "haar", levels = 0)$smooth, as.double(1:8))
})

test_that("wavelet_threshold() applies the rules level by level", {
  set.seed(25)
  x <- rnorm(256)
  shrink <- list(hard = function(z, t) z * (abs(z) > t),
                 soft = function(z, t) sign(z) * pmax(abs(z) - t, 0),
                 garrote = function(z, t) ifelse(abs(z) > t, z - t^2 / z, 0))
  for (type in c("standard", "stationary")) for (rule in names(shrink)) {
    wd <- wavelet_decompose(x, "d4", levels = 4, type = type)
    # Thresholds finest first, in units of the noise: with sigma = 1 those
    # of the coefficients.
    t <- c(0.1, 0.5, 1, 2)
    th <- wavelet_threshold(wd, t, rule = rule, sigma = 1)
    for (j in 1:4)
      expect_identical(wavelet_level(th, j), shrink[[rule]](wavelet_level(wd, j), t[j]),
                       label = paste(type, rule, j))
    expect_identical(th$smooth, wd$smooth)
    expect_identical(th$threshold, setNames(t, c("d1", "d2", "d3", "d4")))
    # The universal threshold: sigma from the finest level, the same on every level.
    u <- wavelet_threshold(wd, rule = rule)
    sigma <- median(abs(wavelet_level(wd, 1))) / 0.6745
    expect_equal(u$sigma, sigma)
    expect_equal(unname(u$threshold), rep(sqrt(2 * log(256)), 4))
    for (j in 1:4)
      expect_identical(wavelet_level(u, j),
                       shrink[[rule]](wavelet_level(wd, j), sigma * sqrt(2 * log(256))),
                       label = paste(type, rule, j, "universal"))
    # Given thresholds are in units of the estimated noise sd too.
    expect_identical(wavelet_threshold(wd, t, rule = rule)$detail,
                     wavelet_threshold(wd, t * sigma, rule = rule, sigma = 1)$detail)
  }
  # A threshold of zero keeps every coefficient; pure noise is removed.
  wd <- wavelet_decompose(x, "d8", levels = 4)
  expect_identical(wavelet_reconstruct(wavelet_threshold(wd, 0)), wavelet_reconstruct(wd))
  noise <- wavelet_decompose(rnorm(256, sd = 0.5), "d8", levels = 4)
  expect_true(all(unlist(wavelet_threshold(noise, sigma = 1)$detail) == 0))

  refusals <- list(
    list(quote(wavelet_threshold(1:8)), "`wd` must be a decomposition"),
    list(quote(wavelet_threshold(wd, "auto")), sprintf('`threshold` must be one of %s, not "auto"', quoted(level_methods()))),
    list(quote(wavelet_threshold(wd, c(1, 2))), sprintf("`threshold` must be one of %s or 1 or 4 non-negative numbers", quoted(level_methods()))),
    list(quote(wavelet_threshold(wd, "sure", rule = "hard")), "threshold = \"sure\" needs rule = \"soft\" or \"garrote\""),
    list(quote(wavelet_threshold(wd, "eb", rule = "soft")), "`rule` does not apply to threshold = \"eb\""),
    list(quote(wavelet_threshold(wd, -1)), "non-negative numbers"),
    list(quote(wavelet_threshold(wd, rule = "firm")), "`rule` must be one of"),
    list(quote(wavelet_threshold(wd, sigma = 0)), "`sigma` must be a single positive number, not 0"),
    list(quote(wavelet_threshold(wavelet_decompose(1:8, "haar", levels = 0))), "no detail levels"))
  for (r in refusals) expect_error(eval(r[[1]]), r[[2]], label = deparse(r[[1]]))
})

test_that("odd and unusable lengths get an error or a documented result, never an empty one", {
  x <- as.numeric(sunspot.month)
  expect_error(wavelet_decompose(x),
               "`x` has 3177 values, an odd length: the standard transform with periodic ends halves every level, so it has no level to compute; use boundary = \"reflection\"",
               fixed = TRUE)
  expect_error(wavelet_mra(x, type = "standard"), "`x` has 3177 values, an odd length")
  expect_identical(wavelet_decompose(x, levels = 0)$levels, 0L)
  # Reflected ends transform 2 x 3177 values: one level of 3177 coefficients.
  ref <- wavelet_decompose(x, "d4", boundary = "reflection")
  expect_identical(ref$levels, 1L)
  expect_identical(lengths(ref$detail), c(d1 = 3177L))
  expect_close(wavelet_reconstruct(ref), x, inverse_tolerance)
  sta <- wavelet_decompose(x, "d4", type = "stationary")
  expect_identical(sta$levels, as.integer(floor(log2(length(x)))))
  expect_close(wavelet_reconstruct(sta), x, inverse_tolerance)
  # A ts loses its attributes to the transform, not its values.
  expect_identical(wavelet_level(wavelet_decompose(sunspot.month, levels = 0), 0, "smooth"), x)
  expect_error(wavelet_reconstruct(wavelet_decompose(1:8, c(1, 1))), "`wd\\$filter` must be orthonormal")
  expect_error(wavelet_mra(1:8, c(1, 1)), "`filter` must be orthonormal")
  expect_error(wavelet_reconstruct(complex_decompose(1:8, c(1, 1), c(1, -1))), "complex decomposition")
  wd <- wavelet_decompose(1:8, "haar")
  wd$detail$d2 <- 1:3
  expect_error(wavelet_reconstruct(wd), "level 2 of `wd\\$detail` must hold 2 numbers")
})

test_that("the one-line PyWavelets equivalence of the help page holds at every level", {
  skip_if_no_pywt()
  set.seed(27)
  x <- rnorm(128)
  names <- c("haar", "db2", "db4", "db10", "coif1", "coif3", "sym4", "sym7")
  J <- 4
  got <- real_pywt_run(c(
    "import warnings; warnings.simplefilter('ignore')",
    "x = np.loadtxt(path)",
    sprintf("for w in %s:", paste0("['", paste(names, collapse = "', '"), "']")),
    "    L = pywt.Wavelet(w).dec_len",
    sprintf("    c = pywt.wavedec(np.roll(x, L // 2 - 1), w, mode='periodization', level=%d)", J),
    "    print(' '.join(repr(float(t)) for t in np.roll(c[0], -(L // 2 - 1))))",
    "    for d in reversed(c[1:]): print(' '.join(repr(float(t)) for t in d))"),
    real_format(x))
  for (k in seq_along(names)) {
    wd <- wavelet_decompose(x, names[k], J, boundary = "periodization")
    # PyWavelets tabulates its symlets to about 12 digits.
    tolerance <- if (startsWith(names[k], "sym")) 1e-10 else real_tolerance
    rows <- got[(k - 1) * (J + 1) + seq_len(J + 1)]
    expect_equal(rows[[1]], wd$smooth[[J + 1]], tolerance = tolerance, label = names[k])
    for (j in 1:J)
      expect_equal(rows[[j + 1]], wd$detail[[j]], tolerance = tolerance,
                   label = paste(names[k], "level", j))
  }
})

test_that("levels = NULL is the full depth of the values transformed, whatever the filter", {
  set.seed(5)
  for (case in list(list(n = 1024, filter = "d4", type = "standard"),
                    list(n = 1024, filter = "d76", type = "standard"),
                    list(n = 96, filter = "la16", type = "standard"),
                    list(n = 37, filter = "d4", type = "stationary"),
                    list(n = 1024, filter = "c36", type = "stationary"))) {
    x <- rnorm(case$n)
    label <- paste(case$filter, case$type, case$n)
    for (boundary in c("periodic", "reflection")) {
      wd <- wavelet_decompose(x, case$filter, type = case$type, boundary = boundary)
      expect_identical(wd$levels, as.integer(depth_of(case$n, case$type, boundary)),
                       label = paste(label, boundary))
      # One level more is refused, naming `levels`.
      expect_error(wavelet_decompose(x, case$filter, levels = wd$levels + 1, type = case$type,
                                     boundary = boundary), "`levels` is", label = label)
    }
    expect_lt(rms(wavelet_reconstruct(wd), x), pywt_rms_bar, label = label)
  }
})

test_that("the reflected round trips of the report that found them are exact", {
  # Each was off by far more than rounding: a filter longer than a level,
  # or errors of the level-by-level solves growing from level to level.
  set.seed(5)
  x <- runif(100)
  wd <- wavelet_decompose(x, "d76", 1, boundary = "reflection")
  expect_lt(rms(wavelet_reconstruct(wd), x), pywt_rms_bar)  # was 0.10, max 0.65
  for (f in c("la16", "c24", "d34")) {
    wd <- wavelet_decompose(x, f, 1, boundary = "reflection")
    expect_lt(rms(wavelet_reconstruct(wd), x), pywt_rms_bar, label = f)
  }
  set.seed(1)
  walk <- cumsum(rnorm(1024))
  for (J in c(3, 6)) {  # max errors 4.4e-5 and 14.8
    wd <- wavelet_decompose(walk, "la20", J, "stationary", "reflection")
    expect_lt(max(abs(wavelet_reconstruct(wd) - walk)), 1e-11, label = J)
  }
  wd <- wavelet_decompose(walk, "d76", boundary = "reflection")  # 10^5 times the signal
  expect_lt(max(abs(wavelet_reconstruct(wd) - walk)), 1e-11)
  # A length once too short for one level of a long filter, refused with a
  # message about `levels`: now the full depth of its 16 values.
  x8 <- runif(8)
  wd <- wavelet_decompose(x8, "d16", boundary = "reflection")
  expect_identical(wd$levels, 4L)
  expect_lt(rms(wavelet_reconstruct(wd), x8), pywt_rms_bar)
})

test_that("wavelet_threshold() takes the data-driven thresholds of ti_denoise() level by level", {
  set.seed(26)
  n <- 1024
  f <- test_signal("bumps", n, sd = 6)
  y <- f + rnorm(n)
  for (type in c("standard", "stationary")) {
    wd <- wavelet_decompose(y, "la8", levels = 5, type = type)
    sigma <- median(abs(wavelet_level(wd, 1))) / 0.6745
    # "level": the universal threshold of the n / 2^j coefficients of level j.
    lv <- wavelet_threshold(wd, "level")
    expect_equal(unname(lv$threshold), sqrt(2 * log(n / 2^(1:5))))
    expect_identical(lv$detail, wavelet_threshold(wd, unname(lv$threshold))$detail)
    # "sure": of the 21 grid values from 0 to sqrt(2 log n), the one of least
    # Stein risk over the level's coefficients (garrote by default).
    su <- wavelet_threshold(wd, "sure")
    expect_identical(su$rule, "garrote")
    grid <- seq(0, sqrt(2 * log(n)), length.out = 21)
    for (j in 1:5) {
      risk <- ref_level_sure(wavelet_level(wd, j) / sigma, grid, "garrote")
      expect_equal(su$threshold[[j]], grid[which.min(risk)], label = paste(type, "sure", j))
    }
    # "eb": each level's coefficients replaced by their posterior median
    # under the prior fitted to one basis of the level.
    eb <- wavelet_threshold(wd, "eb")
    expect_identical(eb$rule, "posterior median")
    for (j in c(1, 4)) {
      z <- wavelet_level(wd, j) / sigma
      basis <- if (type == "stationary") z[seq(1, n, by = 2^j)] else z
      prior <- ref_eb_mml_both(basis, n)
      expect_equal(eb$threshold[[j]], ref_eb_threshold(prior$w, prior$a), tolerance = 1e-6,
                   label = paste(type, "eb", j))
      expect_equal(wavelet_level(eb, j), ref_eb_median(z, prior$w, prior$a)$value * sigma,
                   tolerance = 1e-6, label = paste(type, "eb", j))
    }
    # Each smooths: the error is well below the noise's (1).
    for (th in list(lv, su, eb))
      expect_lt(mean((wavelet_reconstruct(th) - f)^2), 0.5, label = paste(type, th$rule))
  }
})
