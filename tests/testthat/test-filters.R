# Every named filter with what the other libraries call it.
#
# PyWavelets applies dec_lo by convolution, and dec_lo is rec_lo reversed, so
# "rec_lo" means the same taps in the same order as ours and "dec_lo" means
# our taps are its taps reversed (the mirror-image wavelet). The least
# asymmetric filters follow Percival & Walden's LA(L), which is sym<L/2>'s
# dec_lo for L = 8, 12, 16, 20 and its rec_lo for L = 10, 14, 18.
#
# pywt_tol and waveslim_tol bound the largest difference of a tap. Ours agree
# with the high-precision construction to the last bit; the bounds are how
# precisely the other library tabulates the filter. PyWavelets' sym4 to sym8
# hold about 12 digits (their own shifts are orthogonal only to 1e-13 to
# 8e-13); waveslim's d8 and la20 hold about 11 and 10 digits.
# waveslim_tol is NA where waveslim has no filter of that name.
filter_table <- data.frame(
  name = c("haar", sprintf("d%d", seq(4, 76, by = 2)), sprintf("la%d", seq(8, 20, by = 2)),
           sprintf("c%d", seq(6, 36, by = 6))),
  pywt = c("db1", sprintf("db%d", 2:38), sprintf("sym%d", 4:10), sprintf("coif%d", 1:6)),
  pywt_taps = c(rep("rec_lo", 38), rep(c("dec_lo", "rec_lo"), length.out = 7), rep("rec_lo", 6)),
  pywt_tol = c(rep(1e-15, 38), rep(5e-12, 5), 1e-13, 1e-13, rep(1e-15, 6)),
  waveslim_tol = c(1e-12, 1e-12, 1e-12, 2e-11, NA, NA, NA, 1e-12, NA, NA, rep(NA, 28),
                   1e-12, NA, NA, NA, 5e-12, NA, 5e-10, rep(NA, 6)),
  stringsAsFactors = FALSE
)

# Percival & Walden's advance nu: the phase of their LA(L) filter is close
# to 2 pi f nu.
la_advance <- c(la8 = -3, la10 = -5, la12 = -5, la14 = -5, la16 = -7, la18 = -9, la20 = -9)

# Every tap is the double nearest to its exact value, so sums of a few
# dozen products of them are exact to a few units of rounding (at most 2.2e-16
# for these filters): a tap off in its 13th digit is 40 times more.
orthonormal_tolerance <- 1e-14

expect_taps <- function(h, reference, tol, label) {
  expect_identical(length(h), length(reference), label = label)
  if (length(h) == length(reference))
    expect_lt(max(abs(h - reference)), tol, label = label)
}

test_that("every filter is orthonormal with the vanishing moments of its family", {
  for (name in filter_table$name) {
    h <- wavelet_filter(name)
    L <- length(h)
    expect_true(is.double(h) && is.null(attributes(h)), label = name)
    expect_equal(L, if (name == "haar") 2 else as.numeric(gsub("[a-z]", "", name)), label = name)
    expect_lt(abs(sum(h) - sqrt(2)), orthonormal_tolerance, label = name)
    for (shift in seq(0, L - 2, by = 2)) {
      inner <- sum(h[seq_len(L - shift)] * h[shift + seq_len(L - shift)])
      expect_lt(abs(inner - (shift == 0)), orthonormal_tolerance,
                label = sprintf("%s, shift %d", name, shift))
    }
    # The derived high-pass (-1)^(m+1) h[m] annihilates polynomials of degree
    # below L/2 (Daubechies' filters) or L/3 (coiflets of order L/6); moments
    # taken about the filter's middle, in units of its length, keep the
    # numbers small.
    m <- seq_len(L) - 1
    g <- (-1)^(m + 1) * h
    coiflet <- startsWith(name, "c")
    moments <- if (coiflet) L / 3 else L / 2
    for (q in seq_len(moments) - 1)
      expect_lt(abs(sum(g * ((m - (L - 1) / 2) / L)^q)), 1e-12,
                label = sprintf("%s, high-pass moment %d", name, q))
    # A coiflet's scaling function has vanishing moments 1 .. L/3 - 1 too,
    # about Daubechies' h_0, which is tap L/3 + 1 (so the orientation counts).
    if (coiflet)
      for (q in seq_len(moments - 1))
        expect_lt(abs(sum(h * ((m - L / 3) / L)^q)), 1e-12,
                  label = sprintf("%s, scaling moment %d", name, q))
  }
})

test_that("every filter equals PyWavelets'", {
  skip_if_no_pywt()
  got <- real_pywt_run(c(
    sprintf("for name in %s:", paste0("['", paste(filter_table$pywt, collapse = "', '"), "']")),
    "    print(' '.join(repr(v) for v in pywt.Wavelet(name).rec_lo))"))
  names(got) <- filter_table$name
  for (i in seq_len(nrow(filter_table))) {
    case <- filter_table[i, ]
    reference <- got[[case$name]]
    if (case$pywt_taps == "dec_lo") reference <- rev(reference)
    expect_taps(wavelet_filter(case$name), reference, case$pywt_tol,
                label = sprintf("%s against %s %s", case$name, case$pywt, case$pywt_taps))
  }
})

test_that("every filter waveslim has equals its low-pass filter", {
  skip_if_not_installed("waveslim")
  for (i in which(!is.na(filter_table$waveslim_tol))) {
    case <- filter_table[i, ]
    expect_taps(wavelet_filter(case$name), waveslim::wave.filter(case$name)$lpf,
                case$waveslim_tol, label = sprintf("%s against waveslim", case$name))
  }
})

test_that("the least asymmetric filters factor the same polynomial as the extremal-phase ones", {
  # Same magnitude response |H(f)|^2, i.e. the same autocorrelation at every
  # lag, odd lags included.
  autocorrelation <- function(h) {
    L <- length(h)
    vapply(seq_len(L) - 1, function(k) sum(h[seq_len(L - k)] * h[k + seq_len(L - k)]), 0)
  }
  for (L in seq(8, 20, by = 2)) {
    la <- sprintf("la%d", L)
    expect_equal(autocorrelation(wavelet_filter(la)),
                 autocorrelation(wavelet_filter(sprintf("d%d", L))),
                 tolerance = real_tolerance, label = la)
  }
})

test_that("the least asymmetric filters are turned as Percival & Walden's", {
  # Checked without the other libraries: an LA(L) filter delays by about -nu
  # samples, its reverse by about L - 1 + nu. For L = 10 and 18 the two
  # differ by a tenth of a sample only, but the side of the middle still
  # tells them apart. The centre of the taps' energy measures the delay.
  for (la in names(la_advance)) {
    h <- wavelet_filter(la)
    L <- length(h)
    centre <- sum((seq_len(L) - 1) * h^2)
    nu <- la_advance[[la]]
    expect_lt(abs(centre + nu), abs(L - 1 - centre + nu), label = la)
  }
})

test_that("wavelet_filter() names its argument when the name is wrong, with the closest names", {
  pointer <- "are listed in ?wavelet_filter"
  expect_error(wavelet_filter(4), "`name` must be a filter name, not a double of length 1")
  expect_error(wavelet_filter(c("d4", "d6")), "`name` must be a filter name, not a character of length 2")
  expect_error(wavelet_filter(NA_character_), "`name` must be a filter name, not \"NA\"", fixed = TRUE)
  # No abbreviations and no neighbours: "d2" is not a short form of "d20",
  # nor "la1" of "la10" .. "la18", nor "c3" of "c30"; each gets the closest
  # names and the pointer to the list.
  closest <- list(d5 = c("d4", "d6", "d8", "db5"), d2 = c("d20", "d4", "d6", "d8", "db2"),
                  la1 = c("la10", "la12"), la9 = "la8", c7 = "c6",
                  db44 = "db4", sym21 = "sym2", coif7 = c("coif1", "coif2"), "la8 " = "la8",
                  hair = "haar", la = NULL, c = NULL)
  for (wrong in names(closest)) {
    err <- tryCatch(wavelet_filter(wrong), error = conditionMessage)
    expect_match(err, sprintf("`name` must be a filter name, not \"%s\"", wrong), fixed = TRUE,
                 info = wrong)
    expect_match(err, pointer, fixed = TRUE, info = wrong)
    for (name in closest[[wrong]])
      expect_match(err, sprintf("\"%s\"", name), fixed = TRUE, info = paste(wrong, name))
  }
})

# The names PyWavelets and MATLAB give our filters, and which way their taps
# run (PyWavelets' symN for even N are the least asymmetric taps reversed).
alias_table <- data.frame(
  alias = c("db1", sprintf("db%d", 2:38), "sym2", "sym3", sprintf("sym%d", 4:10), sprintf("coif%d", 1:6)),
  name = c("haar", sprintf("d%d", seq(4, 76, 2)), "d4", "d6", sprintf("la%d", seq(8, 20, 2)),
           sprintf("c%d", seq(6, 36, 6))),
  reversed = c(rep(FALSE, 40), rep(c(TRUE, FALSE), length.out = 7), rep(FALSE, 6)),
  pywt_tol = c(rep(1e-15, 38), 1e-12, 5e-12, rep(5e-12, 5), 1e-13, 1e-13, rep(1e-15, 6)),
  stringsAsFactors = FALSE)

test_that("other software's filter names give the same taps, in any case", {
  for (i in seq_len(nrow(alias_table))) {
    a <- alias_table[i, ]
    want <- wavelet_filter(a$name)
    if (a$reversed) want <- rev(want)
    for (spelling in c(a$alias, toupper(a$alias)))
      expect_identical(wavelet_filter(spelling), want, info = spelling)
    wd <- wavelet_decompose(1:32, a$alias, levels = 1)
    expect_identical(wd$filter, want, info = a$alias)
    # Printed as the user named it.
    expect_identical(wd$filter_name, a$alias, info = a$alias)
  }
  # Our own names in any case: waveslim's and Percival and Walden's LA8.
  expect_identical(wavelet_filter("LA8"), wavelet_filter("la8"))
  expect_identical(wavelet_filter("Haar"), wavelet_filter("haar"))
  y <- sin(1:64 / 5) + rnorm(64)
  est <- ti_denoise(y, threshold = "universal", filter = "DB4")
  expect_identical(attr(est, "denoise")$filter, "db4")
  expect_identical(as.vector(est), as.vector(ti_denoise(y, threshold = "universal", filter = "d8")))
})

test_that("other software's filter names equal PyWavelets' filters of those names", {
  skip_if_no_pywt()
  got <- real_pywt_run(c(
    sprintf("for name in %s:", paste0("['", paste(alias_table$alias, collapse = "', '"), "']")),
    "    print(' '.join(repr(v) for v in pywt.Wavelet(name).rec_lo))"))
  for (i in seq_len(nrow(alias_table)))
    expect_taps(wavelet_filter(alias_table$alias[i]), got[[i]], alias_table$pywt_tol[i],
                label = alias_table$alias[i])
})

test_that("PyWavelets' symlets past sym10 are refused with the reason", {
  for (name in c("sym11", "SYM20"))
    expect_error(wavelet_filter(name), "is not the least asymmetric factorisation of its length",
                 fixed = TRUE, info = name)
  expect_error(wavelet_filter("sym21"), "did you mean", fixed = TRUE)
})
