call_comwd <- function(args) do.call(.Call, c(list("comwd"), unname(args), PACKAGE = "dorvix"))
call_comAB <- function(args) do.call(.Call, c(list("comAB_WRAP"), unname(args), PACKAGE = "dorvix"))

# Valid arguments of `comwd` for the complex signal z with the package's
# stacked layout (level 0 first, first indices 0).
comwd_args <- function(z, a, g, levels, type = 1L, boundary = 1L, status = 0L) {
  lay <- pyramid_layout(length(z), levels, type == 2L)
  list(smooth_re = pyramid_signal(Re(z), lay),
       smooth_im = pyramid_signal(Im(z), lay), smooth_len = NULL,
       detail_re = numeric(lay$detail_size), detail_im = numeric(lay$detail_size),
       detail_len = NULL, lowpass_re = Re(a), lowpass_im = Im(a), highpass_re = Re(g),
       highpass_im = Im(g), filter_len = length(a), n_levels = levels,
       smooth_first = lay$smooth_first, smooth_last = lay$smooth_last,
       smooth_offset = lay$smooth_offset, detail_first = lay$detail_first,
       detail_last = lay$detail_last, detail_offset = lay$detail_offset, transform_type = type,
       boundary = boundary, status = status)
}

# The worked average-basis tables (Haar-like pair, top level 1, N = 4) in the
# real parts; imaginary tables 0.
comAB_args <- function() {
  detail <- matrix(0, 3, 4)
  detail[1, ] <- c(-2, 2, 0, 0)
  detail[2, ] <- c(-1, -1, -1, 3) / sqrt(2)
  detail[3, ] <- 99  # never read
  smooth <- matrix(99, 3, 4)
  smooth[1, ] <- 5
  list(detail_re_table = detail, detail_im_table = matrix(0, 3, 4), smooth_re_table = smooth,
       smooth_im_table = matrix(0, 3, 4), result_len = 4L, top_level = 1L,
       lowpass_re = c(1, 1) / sqrt(2), lowpass_im = c(0, 0),
       highpass_re = c(1, -1) / sqrt(2), highpass_im = c(0, 0), filter_len = 2L,
       result_re = numeric(4), result_im = numeric(4), status = 0L)
}

# Replace arguments by name; NULL is a value here, not a deletion.
replace_args <- function(args, ...) {
  new <- list(...)
  for (name in names(new)) args[name] <- list(new[[name]])
  args
}

# A copy that shares no memory with the original.
deep_copy <- function(x) unserialize(serialize(x, NULL))

haar_low <- c(1, 1) / sqrt(2)
haar_high <- c(1, -1) / sqrt(2)

# ---- worked examples ---------------------------------------------------------

test_that("the Haar-like worked example: data 1..8, standard, periodic", {
  cwd <- complex_decompose(1:8, haar_low, haar_high)
  expect_s3_class(cwd, c("dorvix_cwd", "dorvix_wd"), exact = TRUE)
  r <- 1 / sqrt(2)
  expect_equal(cwd$smooth$s1, complex(real = c(3, 7, 11, 15) * r), tolerance = complex_tolerance)
  expect_equal(cwd$detail$d1, complex(real = rep(-r, 4)), tolerance = complex_tolerance)
  expect_equal(cwd$smooth$s2, complex(real = c(5, 13)), tolerance = complex_tolerance)
  expect_equal(cwd$detail$d2, complex(real = c(-2, -2)), tolerance = complex_tolerance)
  expect_equal(cwd$smooth$s3, complex(real = 18 * r), tolerance = complex_tolerance)
  expect_equal(cwd$detail$d3, complex(real = -8 * r), tolerance = complex_tolerance)
  expect_identical(cwd$smooth$s0, as.complex(1:8))
  expect_identical(Im(unname(unlist(cwd$detail))), rep(0, 7))
})

test_that("the worked average basis: real tables give 1..4, imaginary tables i..4i", {
  args <- comAB_args()
  out <- call_comAB(args)
  expect_identical(out$status, 0L)
  expect_equal(out$result_re, 1:4, tolerance = complex_tolerance)
  expect_identical(out$result_im, rep(0, 4))

  swapped <- replace_args(args, detail_re_table = args$detail_im_table,
                          detail_im_table = args$detail_re_table,
                          smooth_re_table = args$smooth_im_table,
                          smooth_im_table = args$smooth_re_table)
  out_im <- call_comAB(swapped)
  expect_identical(out_im$result_re, rep(0, 4))
  expect_identical(out_im$result_im, out$result_re)

  # Detail (row 0, column 1) set to 0.
  args$detail_re_table[1, 2] <- 0
  expect_equal(call_comAB(args)$result_re, c(1.25, 2.25, 2.75, 3.75),
               tolerance = complex_tolerance)

  # A shorter result_len copies only the leading values.
  args$result_len <- 2L
  args$result_re <- rep(-1, 4)
  expect_equal(call_comAB(args)$result_re, c(1.25, 2.25, -1, -1), tolerance = complex_tolerance)
})

# ---- agreement with the real transform ----------------------------------------

# The real detail branch derives its high-pass from the low-pass h: taps
# (-1)^(m+1) h[m] reaching backward from one place ahead.  Written as a
# forward filter that is g[j] = (-1)^(L-j) h[L-1-j] (0-based), starting
# (L-2)/2 outputs earlier (standard) or (L-2) * spacing earlier (stationary).
# For two taps h = (a, b) the shift vanishes, g = (b, -a), and both the terms
# and their order agree, so the numbers are identical.
forward_highpass <- function(h) {
  L <- length(h)
  j <- seq_len(L) - 1
  (-1)^(L - j) * h[L - j]
}

test_that("with zero imaginary parts a two-tap pair reproduces the real transform exactly", {
  set.seed(11)
  x <- rnorm(16)
  h <- runif(2, -1, 1)
  g <- forward_highpass(h)
  expect_identical(g, c(h[2], -h[1]))
  for (type in c("standard", "stationary")) {
    for (boundary in c("periodic", "symmetric")) {
      label <- paste(type, boundary)
      wd <- wavelet_decompose(x, h, type = type, boundary = boundary)
      cwd <- complex_decompose(x, h, g, type = type, boundary = boundary)
      expect_identical(lapply(level_list(cwd$smooth), Re), level_list(wd$smooth), label = label)
      expect_identical(lapply(level_list(cwd$detail), Re), level_list(wd$detail), label = label)
      expect_true(all(Im(unlist(cwd$smooth)) == 0), label = label)
      expect_true(all(Im(unlist(cwd$detail)) == 0), label = label)

      # The same signal in the imaginary parts comes out in the imaginary parts.
      cwd_im <- complex_decompose(x * 1i, h, g, type = type, boundary = boundary)
      expect_identical(lapply(level_list(cwd_im$detail), Im), level_list(wd$detail),
                       label = label)
      expect_true(all(Re(unlist(cwd_im$detail)) == 0), label = label)
    }
  }

  wd <- wavelet_decompose(x, h, type = "stationary")
  cwd <- complex_decompose(x, h, g, type = "stationary")
  pk <- packet_table(wd)
  expect_s3_class(packet_table(cwd), "dorvix_cpackets")
  rebuilt <- average_basis(pk, h)
  expect_identical(complex_average_basis(packet_table(cwd)), complex(real = rebuilt))
  # Real packet tables are taken as complex with zero imaginary parts ...
  expect_identical(complex_average_basis(pk, h, g), complex(real = rebuilt))
  # ... and tables placed in the imaginary parts rebuild in the imaginary parts.
  pk_im <- packet_table(complex_decompose(x * 1i, h, g, type = "stationary"))
  expect_identical(complex_average_basis(pk_im), complex(imaginary = rebuilt))
  # A modified detail table still agrees: the same steps, the same roundings.
  pk$detail[pk$top_level + 1, ] <- 0
  cpk <- packet_table(cwd)
  cpk$detail[cpk$top_level + 1, ] <- 0
  expect_identical(complex_average_basis(cpk), complex(real = average_basis(pk, h)))
})

test_that("longer real filters give the real details shifted, to rounding", {
  set.seed(12)
  x <- rnorm(32)
  h <- wavelet_filter("d6")
  L <- length(h)
  g <- forward_highpass(h)
  wd <- wavelet_decompose(x, h, levels = 3)
  cwd <- complex_decompose(x, h, g, levels = 3)
  expect_identical(lapply(cwd$smooth, Re), wd$smooth)
  for (j in 1:3) {
    real <- wd$detail[[j]]
    shifted <- real[(seq_along(real) - 1 + (L - 2) / 2) %% length(real) + 1]
    expect_equal(Re(cwd$detail[[j]]), shifted, tolerance = complex_tolerance,
                 label = paste("standard level", j))
  }
  wd <- wavelet_decompose(x, h, levels = 3, type = "stationary")
  cwd <- complex_decompose(x, h, g, levels = 3, type = "stationary")
  for (j in 1:3) {
    spacing <- 2^(j - 1)
    real <- wavelet_level(wd, j)
    shifted <- real[(seq_along(real) - 1 + (L - 2) * spacing) %% length(real) + 1]
    expect_equal(Re(wavelet_level(cwd, j)), shifted, tolerance = complex_tolerance,
                 label = paste("stationary level", j))
  }
})

# ---- independent oracle and round trips ----------------------------------------

test_that("the decomposition equals direct complex convolution with explicit extension", {
  set.seed(13)
  cases <- expand.grid(type = c("standard", "stationary"), boundary = c("periodic", "symmetric"),
                       taps = c(1, 2, 4, 6), stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    type <- cases$type[i]
    boundary <- cases$boundary[i]
    taps <- cases$taps[i]
    label <- sprintf("%s %s, %d taps", type, boundary, taps)
    z <- random_complex(32)
    a <- random_complex(taps)
    g <- random_complex(taps)
    cwd <- complex_decompose(z, a, g, levels = 3, type = type, boundary = boundary)
    want <- oracle_complex_decompose(z, a, g, 3, type, boundary)
    expect_equal(level_list(cwd$smooth), want$smooth, tolerance = complex_tolerance, label = label)
    expect_equal(level_list(cwd$detail), want$detail, tolerance = complex_tolerance, label = label)
  }
})

test_that("the average basis inverts a stationary decomposition with complex orthogonal filters", {
  set.seed(14)
  pairs <- list(
    two_taps = list(lowpass = c(cos(0.3 + 0.2i), sin(0.3 + 0.2i)),
                    highpass = c(-sin(0.3 + 0.2i), cos(0.3 + 0.2i))),
    four_taps = complex_orthogonal_pair())
  for (name in names(pairs)) {
    p <- pairs[[name]]
    for (n in c(2, 16, 64)) {
      z <- random_complex(n)
      pk <- packet_table(complex_decompose(z, p$lowpass, p$highpass, type = "stationary"))
      expect_equal(complex_average_basis(pk), z, tolerance = complex_tolerance,
                   label = paste(name, "n =", n))
    }
  }
})

test_that("the average basis averages the standard reconstructions over every shift", {
  # With the finest details dropped, the result is the mean over the n cyclic
  # shifts of: decompose the shifted signal one standard step, drop its
  # details, rebuild with the transpose, shift back.
  set.seed(15)
  p <- complex_orthogonal_pair()
  n <- 16
  z <- random_complex(n)
  pk <- packet_table(complex_decompose(z, p$lowpass, p$highpass, type = "stationary"))
  pk$detail[pk$top_level + 1, ] <- 0
  got <- complex_average_basis(pk)

  rebuild <- function(s) {
    c <- oracle_complex_decompose(s, p$lowpass, p$highpass, 1, "standard", "periodic")$smooth[[1]]
    out <- complex(n)
    for (k in seq_along(c) - 1) {
      at <- (2 * k + seq_along(p$lowpass) - 1) %% n + 1
      out[at] <- out[at] + p$lowpass * c[k + 1]
    }
    out
  }
  want <- complex(n)
  for (shift in 0:(n - 1)) {
    moved <- z[(seq_len(n) - 1 + shift) %% n + 1]
    back <- rebuild(moved)
    want <- want + back[(seq_len(n) - 1 - shift) %% n + 1]
  }
  expect_equal(got, want / n, tolerance = complex_tolerance)
})

# ---- R functions: messages, printing, arguments ---------------------------------

test_that("a verbose decomposition prints the native progress messages", {
  expect_output(complex_decompose(rnorm(8), haar_low, haar_high, type = "stationary",
                                  boundary = "symmetric", levels = 2, verbose = TRUE),
                "^Symmetric boundary method\nStationary wavelet decomposition\nDecomposing into level: 1 2 $")
  expect_output(complex_decompose(1:4, haar_low, haar_high, levels = 0, verbose = TRUE),
                "Decomposing into level: $")
  expect_silent(complex_decompose(1:4, haar_low, haar_high))
})

test_that("print and plot show a complex decomposition", {
  cwd <- complex_decompose(random_complex(16), haar_low * 1i, haar_high, levels = 2)
  expect_output(print(cwd), "<dorvix_cwd> standard complex wavelet decomposition of 16 values")
  expect_output(print(packet_table(complex_decompose(1:8, haar_low, haar_high,
                                                     type = "stationary"))),
                "<dorvix_cpackets> complex packet tables of 8 values, top level 2")
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit({ grDevices::dev.off(); unlink(path) })
  expect_identical(plot(cwd), cwd)
  expect_identical(plot(cwd, scaling = "level"), cwd)
  scwd <- complex_decompose(random_complex(16), haar_low * 1i, haar_high, levels = 2,
                            type = "stationary")
  expect_true(is.complex(scwd$detail) && identical(dim(scwd$detail), c(16L, 2L)))
  expect_output(print(scwd), "stationary complex wavelet decomposition of 16 values")
  expect_identical(plot(scwd), scwd)
})

test_that("complex_decompose() names the argument it refuses", {
  z <- as.complex(1:8)
  cases <- list(
    list(quote(complex_decompose("a", haar_low, haar_high)), "`x` must be a numeric vector"),
    list(quote(complex_decompose(complex(0), haar_low, haar_high)), "`x` is empty"),
    list(quote(complex_decompose(matrix(z, 2), haar_low, haar_high)), "`x` must be a plain complex"),
    list(quote(complex_decompose(z, "a", haar_high)), "`lowpass` must be a complex or numeric vector"),
    list(quote(complex_decompose(z, haar_low, NULL)), "`highpass` must be a complex or numeric vector of filter taps, not NULL"),
    list(quote(complex_decompose(z, complex(0), complex(0))), "`lowpass` is empty"),
    list(quote(complex_decompose(z, c(1, NA), haar_high)), "`lowpass` must hold finite taps \\(tap 2"),
    list(quote(complex_decompose(z, haar_low, c(1, complex(real = Inf)))), "`highpass` must hold finite taps"),
    list(quote(complex_decompose(z, haar_low, c(1, 2, 3))), "same number of taps, not 2 and 3"),
    list(quote(complex_decompose(z, haar_low, haar_high, levels = 4)), "`levels` is 4 but a standard"),
    list(quote(complex_decompose(z, haar_low, haar_high, levels = -1)), "`levels` must be a single whole number"),
    list(quote(complex_decompose(z, haar_low, haar_high, type = "packet")), "`type` must be one of"),
    list(quote(complex_decompose(z, haar_low, haar_high, boundary = 2)), "`boundary` must be one of"),
    list(quote(complex_decompose(z, haar_low, haar_high, verbose = NA)), "`verbose` must be TRUE or FALSE"),
    list(quote(complex_decompose(z, rep(0.1, 6), rep(0.1, 6), levels = 5, boundary = "symmetric")),
         "`levels` is 5 but a standard decomposition of 8 samples with reflected ends has at most 4")
  )
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
})

test_that("complex_average_basis() names the argument it refuses", {
  pk <- packet_table(complex_decompose(as.complex(1:8), haar_low, haar_high, type = "stationary"))
  bad_detail <- pk
  bad_detail$detail <- pk$detail[-1, ]
  bad_top <- pk
  bad_top$top_level <- 40
  cases <- list(
    list(quote(complex_average_basis(list())), "`packets` must be a \"dorvix_cpackets\""),
    list(quote(complex_average_basis(bad_detail)), "`packets\\$detail` must be a 4 x 8"),
    list(quote(complex_average_basis(bad_top)), "`packets\\$top_level` must be a whole number"),
    list(quote(complex_average_basis(pk, haar_low, 1)), "same number of taps"),
    list(quote(complex_average_basis(pk, "a")), "`lowpass` must be a complex or numeric vector"),
    list(quote(complex_average_basis(packet_table(wavelet_decompose(1:8, haar_low, type = "stationary")))),
         "`lowpass` must be a complex or numeric vector .*, not NULL"),
    list(quote(average_basis(pk)), "`packets` must be a \"dorvix_packets\"")
  )
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
})

# ---- the comwd and comAB_WRAP entries -------------------------------------------

test_that("the comwd entry returns every argument, named, and leaves the caller's alone", {
  args <- comwd_args(complex(real = 1:8, imaginary = 8:1), haar_low * 1i, haar_high, 3L)
  before <- deep_copy(args)
  out <- call_comwd(args)
  expect_named(out, c("smooth_re", "smooth_im", "smooth_len", "detail_re", "detail_im",
                      "detail_len", "lowpass_re", "lowpass_im", "highpass_re", "highpass_im",
                      "filter_len", "n_levels", "smooth_first", "smooth_last", "smooth_offset",
                      "detail_first", "detail_last", "detail_offset", "transform_type",
                      "boundary", "status"))
  expect_identical(args, before)
  expect_identical(out$status, 0L)
  # The smooth branch multiplies by i/sqrt(2) per level: level 0 is
  # i^3 (sum of 1..8 + i sum of 8..1) / 2^(3/2).
  expect_equal(complex(real = out$smooth_re[1], imaginary = out$smooth_im[1]),
               (1i)^3 * (36 + 36i) / 2^1.5, tolerance = complex_tolerance)
  for (name in c("lowpass_re", "filter_len", "n_levels", "smooth_first", "detail_offset"))
    expect_identical(out[[name]], args[[name]], label = name)
})

test_that("the comwd entry keeps its status codes and messages", {
  z <- as.complex(1:8)
  args <- comwd_args(z, haar_low, haar_high, 3L, boundary = 0L)
  expect_output(out <- call_comwd(args), "^Unknown boundary correction method$")
  expect_identical(out$status, 1L)
  expect_identical(out$smooth_re, args$smooth_re)
  expect_identical(out$detail_im, args$detail_im)

  args <- comwd_args(z, haar_low, haar_high, 3L, type = 3L)
  expect_silent(out <- call_comwd(args))
  expect_identical(out$status, 2L)
  args$status <- 1L
  expect_output(out <- call_comwd(args), "Periodic boundary method\nUnknown decomposition type")
  expect_identical(out$status, 2L)
  expect_identical(out$smooth_re, args$smooth_re)

  # No level for J <= 0: an empty level list, status 0, nothing read or written.
  for (J in c(0L, -1L, -.Machine$integer.max)) {
    args <- comwd_args(z, haar_low, haar_high, 3L, status = 1L)
    args$n_levels <- J
    if (J < 0) args$smooth_first <- args$detail_offset <- integer()
    expect_output(out <- call_comwd(args),
                  "^Periodic boundary method\nStandard wavelet decomposition\nDecomposing into level: $",
                  label = J)
    expect_identical(out$status, 0L, label = J)
    expect_identical(out[c("smooth_re", "smooth_im", "detail_re", "detail_im")],
                     args[c("smooth_re", "smooth_im", "detail_re", "detail_im")], label = J)
  }
})

test_that("symmetric taps beyond the reach of the boundary rule stop the comwd call", {
  args <- comwd_args(as.complex(1:8), rep(0.25, 6), rep(0.25, 6), 3L, boundary = 2L)
  err <- NULL
  messages <- capture.output(
    err <- tryCatch(call_comwd(args), error = function(e) e), type = "message")
  expect_s3_class(err, "error")
  expect_identical(conditionMessage(err), "This should not happen. Stopping.\n")
  expect_identical(messages, "reflect: access error (-1,2)")
  expect_identical(call_comwd(comwd_args(as.complex(1:8), haar_low, haar_high, 3L))$status, 0L)
})

test_that("hostile arguments to the comwd entry give R errors, never a crash", {
  base <- comwd_args(as.complex(1:8), haar_low, haar_high, 3L)
  with_arg <- function(...) replace_args(base, ...)
  cases <- list(
    list(with_arg(smooth_re = 1:15), "'smooth_re' must be a double vector, not integer"),
    list(with_arg(smooth_im = numeric(10)), "smooth level 3 occupies elements 7..14 .* 'smooth_im' has 10"),
    list(with_arg(detail_re = numeric(3)), "detail level 2 occupies elements 3..6 .* 'detail_re' has 3"),
    list(with_arg(detail_im = as.complex(numeric(7))), "'detail_im' must be a double vector, not complex"),
    list(with_arg(lowpass_im = 0), "'filter_len' is 2 but 'lowpass_im' has only 1"),
    list(with_arg(highpass_re = NULL), "'highpass_re' must be a double vector, not NULL"),
    list(with_arg(filter_len = NA_integer_), "'filter_len' must not be NA"),
    list(with_arg(filter_len = 1e12), "'filter_len' must be a whole number within the int range"),
    list(with_arg(n_levels = 1e6), "'smooth_first' has 4 elements but 1000001 are needed"),
    list(with_arg(smooth_offset = c(0, 1, 3, 100)), "smooth level 3 starts at offset 100"),
    list(with_arg(detail_last = c(0, NA, 3)), "'detail_last' must not contain NA"),
    list(with_arg(smooth_first = c(0, 0, 2e9, 0), smooth_last = c(0, 1, 2e9 + 3, 7)),
         "level 2 of the layout .* needs indices beyond the int range"),
    list(with_arg(transform_type = "1"), "'transform_type' must be an integer or double vector"),
    list(with_arg(boundary = c(1L, 1L)), "'boundary' must have length 1"),
    list(with_arg(status = NA), "'status' must be an integer or double vector, not logical"),
    list(comwd_args(1, 1, 1, 40L, type = 2L), "needs indices beyond the int range")
  )
  for (case in cases) {
    expect_error(call_comwd(case[[1]]), case[[2]],
                 label = paste(names(Filter(Negate(is.null), case[[1]])), collapse = ","))
  }
  # The two unread arguments are passed back untouched, whatever they are.
  out <- call_comwd(with_arg(smooth_len = "anything", detail_len = list(1)))
  expect_identical(out$smooth_len, "anything")
  expect_identical(out$status, 0L)
})

test_that("hostile arguments to the comAB_WRAP entry give R errors, never a crash", {
  base <- comAB_args()
  with_arg <- function(...) replace_args(base, ...)
  cases <- list(
    list(with_arg(detail_re_table = numeric(5)), "'detail_re_table' has 5 elements but a packet table of top level 1"),
    list(with_arg(detail_im_table = 1:12), "'detail_im_table' must be a double vector, not integer"),
    list(with_arg(smooth_im_table = numeric(9)), "'smooth_im_table' has 9 elements"),
    list(with_arg(smooth_re_table = NULL), "'smooth_re_table' must be a double vector, not NULL"),
    list(with_arg(top_level = -1L), "'top_level' must lie in 0..29, not -1"),
    list(with_arg(top_level = 30L), "'top_level' must lie in 0..29, not 30"),
    list(with_arg(top_level = NA_integer_), "'top_level' must not be NA"),
    list(with_arg(top_level = 20L), "'detail_re_table' has 12 elements but a packet table of top level 20"),
    list(with_arg(result_len = 5L), "'result_len' is 5 but top level 1 rebuilds only 4 values"),
    list(with_arg(result_im = numeric(3)), "'result_len' is 4 but 'result_im' has only 3"),
    list(with_arg(result_re = 1:4), "'result_re' must be a double vector, not integer"),
    list(with_arg(filter_len = 3L), "'filter_len' is 3 but 'lowpass_re' has only 2"),
    list(with_arg(highpass_im = 0), "'filter_len' is 2 but 'highpass_im' has only 1"),
    list(with_arg(filter_len = 2.5), "'filter_len' must be a whole number"),
    list(with_arg(status = "0"), "'status' must be an integer or double vector")
  )
  for (case in cases) {
    expect_error(call_comAB(case[[1]]), case[[2]],
                 label = paste(names(Filter(Negate(is.null), case[[1]])), collapse = ","))
  }
})

test_that("the comAB_WRAP entry returns every argument, named, and leaves the caller's alone", {
  args <- comAB_args()
  args$result_re <- rep(7, 4)
  before <- deep_copy(args)
  out <- call_comAB(args)
  expect_named(out, c("detail_re_table", "detail_im_table", "smooth_re_table", "smooth_im_table",
                      "result_len", "top_level", "lowpass_re", "lowpass_im", "highpass_re",
                      "highpass_im", "filter_len", "result_re", "result_im", "status"))
  expect_identical(args, before)
  expect_identical(out$detail_re_table, args$detail_re_table)
  expect_equal(out$result_re, 1:4, tolerance = complex_tolerance)
  # Negative or zero result_len writes nothing.
  args$result_len <- 0L
  expect_identical(call_comAB(args)$result_re, rep(7, 4))
  args$result_len <- -3L
  expect_identical(call_comAB(args)$result_re, rep(7, 4))
})

test_that("slow sweep: the oracle over lengths, depths, filter lengths, types and boundaries", {
  skip_if_not(identical(Sys.getenv("DORVIX_SLOW_TESTS"), "true"), "DORVIX_SLOW_TESTS is not true")
  set.seed(16)
  for (n in 2^(1:7)) {
    for (levels in 0:log2(n)) {
      for (taps in 1:8) {
        for (type in c("standard", "stationary")) {
          for (boundary in c("periodic", "symmetric")) {
            label <- sprintf("n %d, %d levels, %d taps, %s %s", n, levels, taps, type, boundary)
            z <- random_complex(n)
            a <- random_complex(taps)
            g <- random_complex(taps)
            cwd <- complex_decompose(z, a, g, levels, type, boundary)
            want <- oracle_complex_decompose(z, a, g, levels, type, boundary)
            expect_equal(level_list(cwd$smooth), want$smooth, tolerance = complex_tolerance,
                         label = label)
            expect_equal(level_list(cwd$detail), want$detail, tolerance = complex_tolerance,
                         label = label)
          }
        }
      }
    }
  }
  p <- complex_orthogonal_pair()
  for (n in 2^(1:10)) {
    z <- random_complex(n)
    pk <- packet_table(complex_decompose(z, p$lowpass, p$highpass, type = "stationary"))
    expect_equal(complex_average_basis(pk), z, tolerance = complex_tolerance,
                 label = paste("round trip n =", n))
  }
})
