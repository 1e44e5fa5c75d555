test_that("the worked examples of the av_basisWRAP entry", {
  args <- real_av_basis_args()
  before <- unserialize(serialize(args, NULL))  # a deep copy
  out <- call_av_basis(args)
  expect_named(out, c("detail_table", "smooth_table", "result_len", "top_level", "filter",
                      "filter_len", "result", "status"))
  expect_equal(out$result, c(1, 2, 3, 4), tolerance = real_tolerance)
  expect_identical(out$status, 0L)
  expect_identical(args, before)
  for (name in c("detail_table", "smooth_table", "result_len", "top_level", "filter"))
    expect_identical(out[[name]], args[[name]], label = name)

  changed <- args
  changed$detail_table[1, 2] <- 0
  expect_equal(call_av_basis(changed)$result, c(1.25, 2.25, 2.75, 3.75),
               tolerance = real_tolerance)

  short <- args
  short$result_len <- 2L
  short$result <- c(-7, -7, -7, -7)
  expect_equal(call_av_basis(short)$result, c(1, 2, -7, -7), tolerance = real_tolerance)
  for (len in c(0L, -3L)) {
    short$result_len <- len
    expect_identical(call_av_basis(short)$result, c(-7, -7, -7, -7), label = len)
  }
})

test_that("hostile arguments to the av_basisWRAP entry give R errors, never a crash", {
  base <- real_av_basis_args()
  with_arg <- function(...) {
    args <- base
    change <- list(...)
    args[names(change)] <- change
    args
  }
  cases <- list(
    list(with_arg(detail_table = numeric(10)),
         "'detail_table' has 10 elements but a packet table of top level 1 .* needs 11"),
    list(with_arg(smooth_table = numeric(9)), "'smooth_table' has 9 elements .* needs 10"),
    list(with_arg(detail_table = "a"), "'detail_table' must be a double vector"),
    list(with_arg(smooth_table = 1:12), "'smooth_table' must be a double vector, not integer"),
    list(with_arg(smooth_table = NULL), "'smooth_table' must be a double vector, not NULL"),
    list(with_arg(top_level = -1L), "'top_level' must lie in 0..29, not -1"),
    list(with_arg(top_level = 30L), "'top_level' must lie in 0..29, not 30"),
    list(with_arg(top_level = 2L), "'detail_table' has 12 elements .* top level 2 .* needs 31"),
    list(with_arg(top_level = NA_integer_), "'top_level' must not be NA"),
    list(with_arg(top_level = 1e12), "'top_level' must be a whole number within the int range"),
    list(with_arg(result_len = 5L), "'result_len' is 5 but top level 1 rebuilds only 4 values"),
    list(with_arg(result = numeric(3)), "'result_len' is 4 but 'result' has only 3 elements"),
    list(with_arg(result = 1:4), "'result' must be a double vector, not integer"),
    list(with_arg(result_len = "4"), "'result_len' must be an integer or double vector"),
    list(with_arg(filter_len = 3L), "'filter_len' is 3 but 'filter' has only 2 elements"),
    list(with_arg(filter = list(1, 1)), "'filter' must be a double vector, not list"),
    list(with_arg(status = NA), "'status' must be an integer or double vector, not logical")
  )
  for (i in seq_along(cases))
    expect_error(call_av_basis(cases[[i]][[1]]), cases[[i]][[2]],
                 label = sprintf("case %d (%s)", i, cases[[i]][[2]]))
  # Doubles holding whole numbers serve as ints.
  expect_equal(call_av_basis(with_arg(result_len = 4, top_level = 1, filter_len = 2))$result,
               1:4, tolerance = real_tolerance)
})

test_that("packet tables match the packets built one shift at a time", {
  set.seed(5)
  for (name in c("haar", "d4", "d8")) {
    h <- wavelet_filter(name)
    for (N in c(2, 8, 32)) {
      x <- rnorm(N)
      pk <- packet_table(wavelet_decompose(x, h, type = "stationary"))
      want <- real_oracle_packets(x, h)
      label <- sprintf("%s, N = %d", name, N)
      expect_equal(pk$detail, want$detail, tolerance = real_tolerance, label = label)
      expect_equal(pk$smooth, want$smooth, tolerance = real_tolerance, label = label)
      expect_identical(pk$top_level, as.integer(log2(N)) - 1L, label = label)
    }
  }
})

test_that("every packet row is a permutation of its stationary level", {
  x <- rnorm(64)
  wd <- wavelet_decompose(x, wavelet_filter("d6"), type = "stationary")
  pk <- packet_table(wd)
  # Row r holds level J + 1 - r: the coarsest level first.
  for (r in 1:6) {
    expect_identical(sort(pk$detail[r, ]), sort(wd$detail[, 7 - r]), label = r)
    expect_identical(sort(pk$smooth[r, ]), sort(wd$smooth[, 8 - r]), label = r)
  }
  expect_identical(pk$smooth[7, ], x)
  expect_identical(pk$detail[7, ], numeric(64))
})

test_that("signal -> packet table -> average basis returns the signal", {
  set.seed(17)
  sizes <- c(2, 4, 16, 256, 2^16)
  if (identical(Sys.getenv("DORVIX_SLOW_TESTS"), "true")) sizes <- c(sizes, 2^18, 2^20)
  for (name in c("haar", "d4", "d10", "d20")) for (N in sizes) {
    if (N == 2^16 && name == "d10") next  # three filters at this size are enough
    x <- cumsum(rnorm(N))
    h <- wavelet_filter(name)
    back <- average_basis(packet_table(wavelet_decompose(x, h, type = "stationary")), h)
    expect_lt(max(abs(back - x)), 1e-10, label = sprintf("%s, N = %.0f", name, N))
  }
})

test_that("with changed details the average basis averages the shifted reconstructions", {
  set.seed(23)
  x <- rnorm(16)
  for (name in c("haar", "d4")) {
    h <- wavelet_filter(name)
    pk <- packet_table(wavelet_decompose(x, h, type = "stationary"))
    pk$detail[4, ] <- 0       # drop the finest details (level 3) ...
    pk$detail[2, ] <- 0.5 * pk$detail[2, ]  # ... and halve those of level 1
    want <- real_oracle_shift_average(x, h, function(detail) {
      detail[[4]] <- 0 * detail[[4]]
      detail[[2]] <- 0.5 * detail[[2]]
      detail
    })
    expect_equal(average_basis(pk), want, tolerance = real_tolerance, label = name)
  }
})

test_that("packet_table() and average_basis() name what they refuse", {
  h <- wavelet_filter("haar")
  stationary <- wavelet_decompose(rnorm(8), h, type = "stationary")
  cases <- list(
    list(quote(packet_table(list())), "`wd` must be a \"dorvix_wd\" decomposition"),
    list(quote(packet_table(wavelet_decompose(rnorm(8), h))), "`wd` must be a stationary"),
    list(quote(packet_table(wavelet_decompose(rnorm(8), h, type = "stationary",
                                              boundary = "symmetric"))),
         "`wd` must use periodic boundaries"),
    list(quote(packet_table(wavelet_decompose(rnorm(12), h, type = "stationary"))),
         "power of two .* not 12"),
    list(quote(packet_table(wavelet_decompose(rnorm(1), h, type = "stationary"))),
         "power of two .* not 1"),
    list(quote(packet_table(wavelet_decompose(rnorm(8), h, type = "stationary", levels = 2))),
         "`wd` must be a full-depth decomposition: 3 levels for 8 samples, not 2"),
    list(quote(average_basis(stationary)), "`packets` must be a \"dorvix_packets\" object"),
    list(quote(average_basis(packet_table(stationary), "haar")),
         "`filter` must be a numeric vector"),
    list(quote(average_basis(packet_table(stationary), c(1, Inf))),
         "`filter` must hold finite taps"),
    list(quote(average_basis(local({ pk <- packet_table(stationary); pk$detail <- pk$detail[-1, ]; pk }))),
         "`packets\\$detail` must be a 4 x 8 numeric matrix"),
    list(quote(average_basis(local({ pk <- packet_table(stationary); pk$top_level <- 40; pk }))),
         "`packets\\$top_level` must be a whole number from 0 to 29")
  )
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]])[1])
  expect_output(print(packet_table(stationary)), "packet tables of 8 values, top level 2")
})

test_that("summary and plot of packet tables, real and complex", {
  x <- sin(1:16)
  pk <- packet_table(wavelet_decompose(x, "haar", type = "stationary"))
  s <- summary(pk)
  # Finest level first; the table holds it in row 4 (two packets of 8).
  expect_identical(s$levels$level, 1:4)
  expect_identical(s$levels$packets, c(2L, 4L, 8L, 16L))
  expect_equal(s$levels$detail_energy, unname(rowSums(pk$detail[4:1, ]^2)))
  expect_output(print(s), "packet tables of 16 values, top level 3")
  cpk <- packet_table(complex_decompose(x * 1i, c(1, 1) / sqrt(2), c(1, -1) / sqrt(2),
                                        type = "stationary"))
  expect_equal(summary(cpk)$levels$detail_energy, s$levels$detail_energy)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_invisible(plot(pk))
  expect_invisible(plot(cpk))
})
