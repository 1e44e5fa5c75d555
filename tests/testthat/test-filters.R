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
  name = c("haar", sprintf("d%d", seq(4, 20, by = 2)), sprintf("la%d", seq(8, 20, by = 2)),
           sprintf("c%d", seq(6, 30, by = 6))),
  pywt = c("db1", sprintf("db%d", 2:10), sprintf("sym%d", 4:10), sprintf("coif%d", 1:5)),
  pywt_taps = c(rep("rec_lo", 10), rep(c("dec_lo", "rec_lo"), length.out = 7), rep("rec_lo", 5)),
  pywt_tol = c(rep(1e-15, 10), rep(5e-12, 5), 1e-13, 1e-13, rep(1e-15, 5)),
  waveslim_tol = c(1e-12, 1e-12, 1e-12, 2e-11, NA, NA, NA, 1e-12, NA, NA,
                   1e-12, NA, NA, NA, 5e-12, NA, 5e-10, rep(NA, 5)),
  stringsAsFactors = FALSE
)

# Percival & Walden's advance nu: the phase of their LA(L) filter is close
# to 2 pi f nu.
la_advance <- c(la8 = -3, la10 = -5, la12 = -5, la14 = -5, la16 = -7, la18 = -9, la20 = -9)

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
    expect_equal(sum(h), sqrt(2), tolerance = real_tolerance, label = name)
    for (shift in seq(0, L - 2, by = 2)) {
      inner <- sum(h[seq_len(L - shift)] * h[shift + seq_len(L - shift)])
      expect_equal(inner, as.numeric(shift == 0), tolerance = real_tolerance,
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

test_that("wavelet_filter() names its argument when the name is wrong", {
  listed <- paste0("`name` must be one of ", paste0('"', filter_table$name, '"', collapse = ", "))
  expect_error(wavelet_filter("d5"), listed, fixed = TRUE)
  expect_error(wavelet_filter(4), "`name` must be one of .* not a double of length 1")
  expect_error(wavelet_filter(c("d4", "d6")), "`name` must be one of")
  expect_error(wavelet_filter(NA_character_), "`name` must be one of")
  # No abbreviations and no neighbours: "d2" is not a short form of "d20",
  # nor "la1" of "la10" .. "la18", nor "c3" of "c30".
  for (wrong in c("d2", "la1", "la", "l", "c3", "c", "la9", "c7", "sym4", "coif1", "LA8", "la8 "))
    expect_error(wavelet_filter(wrong), sprintf("`name` must be one of .* not \"%s\"", wrong),
                 info = wrong)
})
