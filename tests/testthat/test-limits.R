# Size limits of the 32-bit layouts: signals, parent tables, pyramids and
# packet tables too large to index give a clear R error before anything is
# allocated.  The oversized inputs are compact sequences (1:2^31 and
# seq_len(n) are not materialised by length()), so a guard that reads,
# converts or copies its argument before refusing it would allocate
# gigabytes; `growth_mb()` measures that.

# Megabytes of R vector heap allocated at the peak of `expr`, above what was
# in use before it.  A refusal must cost next to nothing.
growth_mb <- function(expr) {
  before <- gc(reset = TRUE)[2L, 2L]
  force(expr)
  gc()[2L, 6L] - before
}
small_mb <- 64

native <- function(name) getNativeSymbolInfo(name, "dorvix")

test_that("TI tables refuse signals of 2^30 samples and more before reading them", {
  cases <- list(
    list(x = 1:2^31, n = "2147483648"),          # double compact sequence
    list(x = seq_len(2^30), n = "1073741824"))   # integer: would be converted
  for (case in cases) {
    for (f in list(ti_table, ti_logratio, ti_parents)) {
      expect_lt(growth_mb(expect_error(f(case$x), sprintf(
        "`x` has %s samples; at most 1073741823 are supported", case$n))), small_mb)
    }
    for (entry in c("_dorvix_cxxtitable", "_dorvix_cxxtirtable", "_dorvix_cxxSParentTItable")) {
      expect_lt(growth_mb(expect_error(.Call(native(entry), case$x), sprintf(
        "signal has %s samples; TI tables support at most 1073741823", case$n))), small_mb,
        label = entry)
    }
  }
})

test_that("the parent table refuses 2nJ above 2147483647 before reading the signal", {
  # 2nJ for n = 42949672 (J = 25) is 2147483600; one more sample passes the
  # limit.  (Signals of 2^26 samples and more are all beyond it.)
  expect_equal(2 * 42949672 * floor(log2(42949672)), 2147483600)
  too_long <- seq_len(42949673)
  expect_lt(growth_mb(expect_error(ti_parents(too_long), "would need 2147483650 elements")),
            small_mb)
  expect_lt(growth_mb(expect_error(.Call(native("_dorvix_cxxSParentTItable"), too_long),
                                   "parent table would need 2147483650 elements")), small_mb)
  # The longest signal of the TI layout has a parent table far beyond the limit.
  expect_error(ti_parents(seq_len(2^30 - 1)), "would need 62277025734 elements")
})

test_that("decompositions refuse signals beyond the layout before converting them", {
  for (x in list(1:2^31, seq_len(2^30))) {
    expect_lt(growth_mb(expect_error(wavelet_decompose(x), "at most 1073741823 are supported")),
              small_mb)
    expect_lt(growth_mb(expect_error(complex_decompose(x, c(1, 1), c(1, -1)),
                                     "at most 1073741823 are supported")), small_mb)
  }
  # Stationary levels of 2^29 samples: 30 levels of 2^29 coefficients each,
  # refused before an integer signal is converted.
  for (x in list(seq_len(2^29), (2^31):(2^31 + 2^29 - 1))) {
    expect_lt(growth_mb(expect_error(wavelet_decompose(x, type = "stationary"),
      "would need 16106127360 coefficients, more than 2147483647")), small_mb)
    expect_lt(growth_mb(expect_error(complex_decompose(x, c(1, 1), c(1, -1), type = "stationary"),
      "would need 16106127360 coefficients, more than 2147483647")), small_mb)
  }
})

test_that("ti_denoise() refuses signals beyond 2^29 samples before scanning them", {
  for (x in list(1:2^31, seq_len(2^29 + 1)))
    expect_lt(growth_mb(expect_error(ti_denoise(x), "at most 2\\^29 values are supported")),
              small_mb)
})

test_that("the average basis refuses top levels whose packet tables cannot exist", {
  fake <- function(top, class = "dorvix_packets")
    structure(list(detail = matrix(0, 2, 2), smooth = matrix(0, 2, 2), top_level = top,
                   filter = c(1, 1), lowpass = c(1, 1), highpass = c(1, -1)), class = class)
  expect_error(average_basis(fake(30)), "`packets\\$top_level` must be a whole number from 0 to 29")
  expect_error(average_basis(fake(29)), "must be a 31 x 1073741824 numeric matrix")
  expect_error(complex_average_basis(fake(30, "dorvix_cpackets")),
               "must be a whole number from 0 to 29")
  expect_error(complex_average_basis(fake(29, "dorvix_cpackets")),
               "must be a 31 x 1073741824 complex or numeric matrix")

  # The entry points themselves: the 2^(T+1) outputs must be countable in an
  # int, and the tables must hold the rows read.
  tab <- numeric(4)
  av <- function(top) .Call(native("av_basisWRAP"), tab, tab, 4L, top, c(1, 1), 2L, numeric(4), 0L)
  expect_error(av(30L), "'top_level' must lie in 0..29, not 30")
  expect_error(av(.Machine$integer.max), "'top_level' must lie in 0..29")
  expect_error(av(29L), "'detail_table' has 4 elements but a packet table of top level 29")
  cab <- function(top) .Call(native("comAB_WRAP"), tab, tab, tab, tab, 4L, top, c(1, 1), c(0, 0),
                             c(1, -1), c(0, 0), 2L, numeric(4), numeric(4), 0L)
  expect_error(cab(30L), "'top_level' must lie in 0..29, not 30")
  expect_error(cab(29L), "'detail_re_table' has 4 elements but a packet table of top level 29")
})

test_that("the pyramid entry points refuse layouts whose indices leave the int range", {
  imax <- .Machine$integer.max
  # Arguments of wavedecomp in order; comwd takes the same layout.
  decompose <- function(J, first, last, offset, type = 2L, taps = 2L)
    .Call(native("wavedecomp"), numeric(4), numeric(4), c(1, 1), taps, J, first, last, offset,
          first[-1], last[-1], offset[-1], type, 1L, 0L)
  # Stationary with 31 levels: the coarsest taps are 2^30 apart.
  J <- 31L
  expect_error(decompose(J, integer(J + 1), integer(J + 1), integer(J + 1)),
               "needs indices beyond the int range")
  # A level whose logical range has 2^31 coefficients cannot be counted.
  expect_error(decompose(1L, c(-1L, 0L), c(imax, 0L), c(0L, 0L)),
               "spans 2147483649 coefficients")
  # n_levels at the limit: the layout arrays would need 2^31 entries.
  expect_error(decompose(imax, 0L, 0L, 0L), "'smooth_first' has 1 elements but 2147483648 are needed")
  expect_error(.Call(native("comwd"), numeric(4), numeric(4), NULL, numeric(4), numeric(4), NULL,
                     c(1, 1), c(0, 0), c(1, -1), c(0, 0), 2L, J, integer(J + 1), integer(J + 1),
                     integer(J + 1), integer(J), integer(J), integer(J), 2L, 1L, 0L),
               "needs indices beyond the int range")
})

test_that("reconstructions refuse more levels than an int-indexed signal can have", {
  left <- matrix(0, 31, 1)
  expect_error(ti_reconstruct(1, left, left), "needs at least 2\\^31 = 2147483648 columns")
  for (entry in c("_dorvix_cxxreverse_gwave", "_dorvix_cxxreverse_gvwave",
                  "_dorvix_cxxreverse_pwave"))
    expect_error(.Call(native(entry), 1, left, left), "Index out of bounds", label = entry)
})

test_that("a filter length at the negative int limit means no taps (read far past the filter)", {
  # Found by tools/fuzz-r.R: av_basisWRAP with filter_len -2147483647 made the
  # reconstruction step overflow its tap range and read outside the filter.
  tab <- numeric(4 * 8)
  for (taps in c(0L, -.Machine$integer.max)) {
    out <- .Call(native("av_basisWRAP"), tab + 1, tab + 2, 8L, 2L, c(1, 1) / sqrt(2), taps,
                 numeric(8), 0L)
    expect_identical(out$status, 0L)
    expect_identical(out$result, numeric(8), label = sprintf("av_basisWRAP, filter_len %d", taps))
    out <- .Call(native("comAB_WRAP"), tab + 1, tab, tab + 2, tab, 8L, 2L, c(1, 1), c(0, 0),
                 c(1, -1), c(0, 0), taps, numeric(8), numeric(8), 0L)
    expect_identical(out$status, 0L)
    expect_identical(out$result_re, numeric(8), label = sprintf("comAB_WRAP, filter_len %d", taps))
  }
})
