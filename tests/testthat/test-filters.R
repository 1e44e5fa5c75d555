filter_names <- c("haar", sprintf("d%d", seq(4, 20, by = 2)))

test_that("every filter is orthonormal with the vanishing moments of its order", {
  for (name in filter_names) {
    h <- wavelet_filter(name)
    L <- length(h)
    expect_equal(L, if (name == "haar") 2 else as.numeric(sub("d", "", name)), label = name)
    expect_equal(sum(h), sqrt(2), tolerance = real_tolerance, label = name)
    for (shift in seq(0, L - 2, by = 2)) {
      inner <- sum(h[seq_len(L - shift)] * h[shift + seq_len(L - shift)])
      expect_equal(inner, as.numeric(shift == 0), tolerance = real_tolerance,
                   label = sprintf("%s, shift %d", name, shift))
    }
    # The derived high-pass (-1)^(m+1) h[m] annihilates polynomials of
    # degree below L/2; moments taken about the filter's middle keep the
    # numbers small.
    m <- seq_len(L) - 1
    g <- (-1)^(m + 1) * h
    for (q in seq_len(L / 2) - 1)
      expect_lt(abs(sum(g * ((m - (L - 1) / 2) / L)^q)), 1e-12,
                label = sprintf("%s, moment %d", name, q))
  }
})

test_that("the taps are PyWavelets' Daubechies reconstruction low-pass", {
  skip_if_no_pywt()
  # pywt applies dec_lo by convolution; rec_lo (dec_lo reversed) is the
  # same filter in our correlation order.
  got <- real_pywt_run(c(
    "for p in range(1, 11):",
    "    print(' '.join(repr(v) for v in pywt.Wavelet('db%d' % p).rec_lo))"))
  for (p in 1:10) {
    name <- filter_names[p]
    expect_equal(wavelet_filter(name), got[[p]], tolerance = 1e-15, label = name)
  }
})

test_that("the taps are waveslim's low-pass filters", {
  skip_if_not_installed("waveslim")
  # waveslim tabulates Haar and the Daubechies filters of length 4, 6, 8, 16,
  # some of them (d8) to about 11 digits only; PyWavelets is the tight check.
  for (name in c("haar", "d4", "d6", "d8", "d16"))
    expect_equal(wavelet_filter(name), waveslim::wave.filter(name)$lpf, tolerance = 1e-10,
                 label = name)
})

test_that("wavelet_filter() names its argument when the name is wrong", {
  expect_error(wavelet_filter("d5"), "`name` must be one of \"haar\", \"d4\"")
  expect_error(wavelet_filter(4), "`name` must be one of .* not a double of length 1")
  expect_error(wavelet_filter(c("d4", "d6")), "`name` must be one of")
  expect_error(wavelet_filter(NA_character_), "`name` must be one of")
  # No abbreviations: "d2" is not a short form of "d20".
  expect_error(wavelet_filter("d2"), "`name` must be one of .* not \"d2\"")
})
