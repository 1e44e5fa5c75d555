# Rows and columns rolled separately: row a + 1 and column b + 1 to the front.
rollr <- function(m, a, b) {
  m[(seq_len(nrow(m)) + a - 1) %% nrow(m) + 1, (seq_len(ncol(m)) + b - 1) %% ncol(m) + 1,
    drop = FALSE]
}

test_that("every transform inverts to 1e-10 at every shape", {
  set.seed(21)
  shapes <- list(c(1, 24), c(24, 1), c(13, 17), c(31, 8), c(16, 40), c(7, 7))
  for (type in c("standard", "stationary")) for (boundary in c("periodic", "reflection"))
    for (filter in c("haar", "d4", "la8", "c6")) for (shape in shapes) {
      # Reflected ends transform twice as many rows and columns.
      sides <- shape[shape > 1] * if (boundary == "reflection") 2 else 1
      J <- if (type == "standard") {
        min(2, vapply(sides, function(n) sum(n %% 2^(1:5) == 0), 0))
      } else 2L
      if (J == 0L) next
      x <- matrix(rnorm(prod(shape)), shape[1], shape[2])
      wd <- wavelet_decompose2d(x, filter, J, type, boundary)
      expect_lt(max(abs(wavelet_reconstruct2d(wd) - x)), 1e-10,
                label = sprintf("%s %s %s %s", type, boundary, filter, paste(shape, collapse = "x")))
    }
})

test_that("a 2-D step is the 1-D transform down the columns, then along the rows, to the bit", {
  set.seed(22)
  x <- matrix(rnorm(12 * 20), 12, 20)
  one <- function(v, type, boundary, part)
    wavelet_decompose(v, "la8", 1, type, boundary)[[part]][[if (part == "smooth") 2 else 1]]
  for (type in c("standard", "stationary")) for (boundary in c("periodic", "reflection")) {
    one_level <- function(v, part) {
      wd <- wavelet_decompose(v, "la8", 1, type, boundary)
      if (type == "standard") wd[[part]][[if (part == "smooth") 2 else 1]]
      else wd[[part]][, if (part == "smooth") 2 else 1]
    }
    lo <- apply(x, 2, one_level, part = "smooth")
    hi <- apply(x, 2, one_level, part = "detail")
    wd <- wavelet_decompose2d(x, "la8", 1, type, boundary)
    # 12 rows: one block of eight rows read together, four one at a time.
    expect_identical(wavelet_subband(wd, 1, "smooth"), t(apply(lo, 1, one_level, part = "smooth")))
    expect_identical(wavelet_subband(wd, 1, "vertical"), t(apply(lo, 1, one_level, part = "detail")))
    expect_identical(wavelet_subband(wd, 1, "horizontal"), t(apply(hi, 1, one_level, part = "smooth")))
    expect_identical(wavelet_subband(wd, 1, "diagonal"), t(apply(hi, 1, one_level, part = "detail")))
  }
  # A 1 x n image is its row.
  v <- rnorm(32)
  wd <- wavelet_decompose2d(matrix(v, 1), "d4", 3, "stationary")
  w1 <- wavelet_decompose(v, "d4", 3, "stationary")
  expect_identical(as.vector(wavelet_subband(wd, 2, "vertical")), w1$detail[, 2])
  expect_identical(as.vector(wavelet_subband(wd, 3, "smooth")), w1$smooth[, 4])
  expect_identical(max(abs(wavelet_subband(wd, 1, "horizontal"))), 0)
})

test_that("Haar on a 2 x 2 image gives the sums and differences in closed form", {
  x <- matrix(c(1, 3, 2, 7), 2)  # rows (1, 2) and (3, 7)
  wd <- wavelet_decompose2d(x, "haar", 1)
  expect_equal(as.vector(wavelet_subband(wd, 1, "smooth")), (1 + 3 + 2 + 7) / 2)
  # Detail taps are (1, -1) / sqrt(2): the earlier value less the later.
  expect_equal(as.vector(wavelet_subband(wd, 1, "horizontal")), ((1 + 2) - (3 + 7)) / 2)
  expect_equal(as.vector(wavelet_subband(wd, 1, "vertical")), ((1 + 3) - (2 + 7)) / 2)
  expect_equal(as.vector(wavelet_subband(wd, 1, "diagonal")), (1 - 3 - 2 + 7) / 2)
})

test_that("the standard periodic transform keeps energy and its multiresolution parts add up", {
  set.seed(23)
  x <- matrix(rnorm(32 * 16), 32, 16)
  wd <- wavelet_decompose2d(x, "d6", 3)
  energy <- sum(unlist(wd$detail)^2) + sum(wd$smooth^2)
  expect_equal(energy, sum(x^2), tolerance = 1e-12)
  expect_identical(dim(wavelet_subband(wd, 3, "diagonal")), c(4L, 2L))
  for (type in c("standard", "stationary")) for (boundary in c("periodic", "reflection")) {
    m <- wavelet_mra2d(x, "d4", 2, type, boundary)
    expect_identical(dimnames(m$parts)[[3]], c("d1", "d2", "s2"))
    expect_lt(max(abs(apply(m$parts, c(1, 2), sum) - x)), 1e-10)
  }
  # A part is the inverse of its level alone.
  wd <- wavelet_decompose2d(x, "d4", 2, "stationary")
  only <- wd
  only$smooth[] <- 0
  only$detail$d2 <- lapply(only$detail$d2, function(m) m * 0)
  expect_equal(wavelet_mra2d(x, "d4", 2, "stationary")$parts[, , "d1"], wavelet_reconstruct2d(only),
               tolerance = 1e-12)
})

test_that("the translation table to PyWavelets' swt2 and dwt2 holds", {
  skip_if_no_pywt()
  set.seed(24)
  # PyWavelets' taps differ from the package's in the last digits.
  tol <- 1e-9
  x <- matrix(rnorm(16 * 24), 16, 24)
  program <- c(
    "import sys",
    "x = np.loadtxt(path)",
    "for w, J in [('haar', 2), ('db2', 3), ('sym4', 2), ('coif1', 2)]:",
    "    for cA, (cH, cV, cD) in pywt.swt2(x, w, J, norm=False):",
    "        for m in (cA, cH, cV, cD): print(' '.join(repr(v) for v in m.flatten(order='F')))",
    "    r = pywt.Wavelet(w).dec_len // 2 - 1",
    "    cA, (cH, cV, cD) = pywt.dwt2(np.roll(x, (-r, -r), axis=(0, 1)), w, 'periodization')",
    "    for m in (cA, cH, cV, cD): print(' '.join(repr(v) for v in m.flatten(order='F')))")
  out <- real_pywt_run(program, apply(x, 1, paste, collapse = " "))
  k <- 0
  take <- function(rows) { k <<- k + 1; matrix(out[[k]], rows) }
  for (case in list(list("haar", 2), list("db2", 3), list("sym4", 2), list("coif1", 2))) {
    w <- case[[1]]; J <- case[[2]]
    r <- length(wavelet_filter(w)) / 2 - 1
    wd <- wavelet_decompose2d(x, w, J, "stationary")
    for (j in J:1) {  # PyWavelets' list runs coarsest first
      s <- (2^j - 1) * r
      cA <- take(16); cH <- take(16); cV <- take(16); cD <- take(16)
      if (j == J) expect_equal(wavelet_subband(wd, J, "smooth"), rollr(cA, s, s), tolerance = tol)
      expect_equal(wavelet_subband(wd, j, "horizontal"), rollr(cH, -r, s), tolerance = tol, label = w)
      expect_equal(wavelet_subband(wd, j, "vertical"), rollr(cV, s, -r), tolerance = tol, label = w)
      expect_equal(wavelet_subband(wd, j, "diagonal"), rollr(cD, -r, -r), tolerance = tol, label = w)
    }
    wd <- wavelet_decompose2d(x, w, 1)
    cA <- take(8); cH <- take(8); cV <- take(8); cD <- take(8)
    expect_equal(wavelet_subband(wd, 1, "smooth"), cA, tolerance = tol)
    expect_equal(wavelet_subband(wd, 1, "horizontal"), rollr(cH, -r, 0), tolerance = tol)
    expect_equal(wavelet_subband(wd, 1, "vertical"), rollr(cV, 0, -r), tolerance = tol)
    expect_equal(wavelet_subband(wd, 1, "diagonal"), rollr(cD, -r, -r), tolerance = tol)
  }
})

test_that("the translation table to waveslim's modwt.2d and dwt.2d holds", {
  skip_if_not_installed("waveslim")
  set.seed(25)
  tol <- 1e-9  # waveslim's taps differ from the package's in the last digits
  x <- matrix(rnorm(16 * 32), 16, 32)
  for (wf in c("haar", "d4", "la8")) {
    L <- length(wavelet_filter(wf))
    J <- 2
    m <- waveslim::modwt.2d(x, wf, J)
    wd <- wavelet_decompose2d(x, rev(wavelet_filter(wf)), J, "stationary")
    for (j in 1:J) {
      h <- (2^j - 1) + (2^(j - 1) - 1) * (L - 2)
      s <- (2^j - 1) * (L - 1)
      expect_equal(wavelet_subband(wd, j, "horizontal"), -2^j * rollr(m[[paste0("HL", j)]], h, s),
                   tolerance = tol, label = wf)
      expect_equal(wavelet_subband(wd, j, "vertical"), -2^j * rollr(m[[paste0("LH", j)]], s, h),
                   tolerance = tol, label = wf)
      expect_equal(wavelet_subband(wd, j, "diagonal"), 2^j * rollr(m[[paste0("HH", j)]], h, h),
                   tolerance = tol, label = wf)
    }
    s <- (2^J - 1) * (L - 1)
    expect_equal(wavelet_subband(wd, J, "smooth"), 2^J * rollr(m[[paste0("LL", J)]], s, s),
                 tolerance = tol)
    d <- waveslim::dwt.2d(x, wf, 1)
    wd <- wavelet_decompose2d(x, rev(wavelet_filter(wf)), 1)
    r <- L / 2 - 1
    expect_equal(wavelet_subband(wd, 1, "horizontal"), -rollr(d$LH1, 0, r), tolerance = tol)
    expect_equal(wavelet_subband(wd, 1, "vertical"), -rollr(d$HL1, r, 0), tolerance = tol)
    expect_equal(wavelet_subband(wd, 1, "diagonal"), d$HH1, tolerance = tol, ignore_attr = TRUE)
    expect_equal(wavelet_subband(wd, 1, "smooth"), rollr(d$LL1, r, r), tolerance = tol,
                 ignore_attr = TRUE)
  }
})

test_that("a decomposition prints, tabulates and draws the numbers it holds", {
  x <- matrix(c(1, 3, 2, 7), 2)
  wd <- wavelet_decompose2d(x, "haar", 1)
  out <- capture.output(print(wd))
  expect_match(out[1], "standard 2-D wavelet decomposition of a 2 x 2 image: haar, periodic ends, 1 level")
  # horizontal -3.5, vertical -2.5, diagonal 1.5, smooth 6.5: energies their squares
  expect_match(out[3], "1 +horizontal +1 x 1 +12.25 +3.5")
  expect_match(out[6], "1 +smooth +1 x 1 +42.25 +6.5")
  df <- as.data.frame(wd)
  expect_identical(nrow(df), 4L)
  expect_equal(df$coefficient[df$orientation == "diagonal"], 1.5)
  expect_identical(levels(df$orientation), c("horizontal", "vertical", "diagonal", "smooth"))
  big <- wavelet_decompose2d(matrix(rnorm(64 * 48), 64), "d4", 2, "stationary")
  expect_identical(nrow(as.data.frame(big)), 64L * 48L * 7L)
  file <- tempfile(fileext = ".png")
  grDevices::png(file, 600, 400)
  plot(big)
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)
  m <- wavelet_mra2d(matrix(rnorm(64), 8), "haar", 2)
  out <- capture.output(print(m))
  expect_match(out[1], "multiresolution analysis of a 8 x 8 image: haar, periodic ends, 2 levels")
  expect_identical(length(out), 5L)
})

test_that("with reflected ends an image is transformed continued by its mirror image, exactly", {
  set.seed(4)
  x <- matrix(runif(13 * 20), 13, 20)
  # To the bit, the periodic transform of the image continued down the
  # columns and along the rows.
  xe <- x[c(1:13, 13:1), c(1:20, 20:1)]
  for (type in c("standard", "stationary")) for (filter in c("haar", "la8", "d20")) {
    wd <- wavelet_decompose2d(x, filter, 1, type, "reflection")
    we <- wavelet_decompose2d(xe, filter, 1, type, "periodic")
    expect_identical(wd$detail, we$detail, label = paste(type, filter))
    expect_identical(wd$smooth, we$smooth, label = paste(type, filter))
  }
  # A side of one pixel stays one pixel.
  v <- runif(24)
  wd <- wavelet_decompose2d(matrix(v, 1), "d4", 3, "stationary", "reflection")
  expect_identical(as.vector(wavelet_subband(wd, 2, "vertical")),
                   wavelet_decompose(v, "d4", 3, "stationary", "reflection")$detail[, 2])
  # The image of the report that found it off by 0.94 (standard) and 4.8e-3
  # (stationary): c30 on 64 x 96, at its full depth.
  x <- matrix(runif(64 * 96), 64, 96)
  for (type in c("standard", "stationary")) {
    wd <- wavelet_decompose2d(x, "c30", type = type, boundary = "reflection")
    expect_identical(wd$levels, if (type == "standard") 6L else 7L)
    expect_lt(sqrt(mean((wavelet_reconstruct2d(wd) - x)^2)), 5e-11, label = type)
  }
})

test_that("every filter inverts an image to PyWavelets' bar at every depth, with either end", {
  set.seed(5)
  x <- matrix(runif(24 * 20), 24, 20)
  filters <- names(dorvix:::wavelet_taps)
  if (!identical(Sys.getenv("DORVIX_SLOW_TESTS"), "true"))
    filters <- c("haar", "d4", "d20", "d76", "la8", "la20", "c6", "c36")
  for (filter in filters) for (type in c("standard", "stationary"))
    for (boundary in c("periodic", "reflection")) {
      full <- wavelet_decompose2d(x, "haar", type = type, boundary = boundary)$levels
      for (J in seq_len(full)) {
        wd <- wavelet_decompose2d(x, filter, J, type, boundary)
        expect_lt(sqrt(mean((wavelet_reconstruct2d(wd) - x)^2)), 5e-11,
                  label = sprintf("%s %s %s, %d levels", filter, type, boundary, J))
      }
    }
})

test_that("levels = NULL is the full depth of the image transformed, or refused as in 1-D", {
  set.seed(4)
  for (case in list(list(15, 20, "la8", "stationary", 3L, 4L), list(64, 40, "d6", "standard", 3L, 4L),
                    list(9, 200, "haar", "stationary", 3L, 4L), list(3, 5, "d20", "standard", NA, 1L))) {
    x <- matrix(rnorm(case[[1]] * case[[2]]), case[[1]], case[[2]])
    for (boundary in c("periodic", "reflection")) {
      want <- case[[if (boundary == "periodic") 5 else 6]]
      label <- paste(case[[1]], "x", case[[2]], case[[3]], case[[4]], boundary)
      if (is.na(want)) {
        # An odd side has no level of the periodic standard transform: as a
        # signal of odd length, refused naming the image.
        expect_error(wavelet_decompose2d(x, case[[3]], type = case[[4]], boundary = boundary),
                     sprintf("`x` is %d x %d, a side of odd length: the standard transform with periodic ends",
                             case[[1]], case[[2]]), label = label)
        expect_identical(wavelet_decompose2d(x, case[[3]], 0, case[[4]], boundary)$levels, 0L)
        next
      }
      wd <- wavelet_decompose2d(x, case[[3]], type = case[[4]], boundary = boundary)
      expect_identical(wd$levels, want, label = label)
      expect_lt(max(abs(wavelet_reconstruct2d(wd) - x)), 1e-10, label = label)
      expect_error(wavelet_decompose2d(x, case[[3]], want + 1L, case[[4]], boundary), "`levels` is",
                   label = label)
    }
  }
})

test_that("bad images and options are refused naming the function and the argument", {
  x <- matrix(rnorm(64), 8)
  expect_error(wavelet_decompose2d(replace(x, 3, NA)), "`x` has 1 missing value")
  expect_error(wavelet_decompose2d(replace(x, 3, Inf)), "`x` has 1 infinite value")
  expect_error(wavelet_decompose2d(matrix(1)), "`x` is a 1 x 1 image: at least two pixels")
  expect_error(wavelet_decompose2d(as.data.frame(x)), "`x` must be a numeric matrix .*data.frame")
  expect_error(wavelet_decompose2d(list(x, x)), "`x` must be a numeric matrix .*list")
  expect_error(wavelet_decompose2d(1:8), "a vector of 8 values")
  expect_error(wavelet_decompose2d(array(0, c(2, 2, 2))), "a 2 x 2 x 2 array")
  e <- tryCatch(wavelet_decompose2d(matrix("a", 2, 2)), error = identity)
  expect_identical(deparse(conditionCall(e)[[1]]), "wavelet_decompose2d")
  expect_error(wavelet_decompose2d(matrix(0, 12, 8), levels = 3),
               "down the columns of `x` \\(12 rows\\).*`levels` is 3")
  expect_error(wavelet_decompose2d(matrix(0, 16, 5), "haar", 3, "stationary"),
               "along the rows of `x` \\(5 columns\\)")
  expect_error(wavelet_decompose2d(matrix(0, 16, 16), "la8", 6, "stationary", "reflection"),
               "down the columns of `x` \\(16 rows\\).*with reflected ends has at most 5 levels")
  wd <- wavelet_decompose2d(x, "haar", 2)
  expect_error(wavelet_subband(wd, 3, "diagonal"), "`level` must be a whole number from 1 to 2")
  expect_error(wavelet_subband(wd, 1, "smooth"), "only the coarsest level \\(2\\)")
  expect_error(wavelet_subband(wd, 1, "up"), "`orientation`")
  expect_error(wavelet_subband(list(), 1), "`wd` must be a result of wavelet_decompose2d\\(\\)")
  # A level that lost a band, or is not a list, is refused (it was read past its end).
  lost <- wd
  lost$detail$d1 <- lost$detail$d1[1:2]
  expect_error(wavelet_reconstruct2d(lost), "level 1 of the details of `wd` must be a list of its three bands")
  lost$detail$d1 <- 1:3
  expect_error(wavelet_reconstruct2d(lost), "level 1 of the details")
  wd$detail$d1$diagonal <- 1:3
  expect_error(wavelet_reconstruct2d(wd), "diagonal details of level 1 of `wd` must hold 16 numbers")
})
