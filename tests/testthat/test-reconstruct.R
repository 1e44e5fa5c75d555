call_entry <- function(entry, ...) .Call(getNativeSymbolInfo(entry, "dorvix"), ...)
entries <- c(half = "_dorvix_cxxreverse_gwave", quarter = "_dorvix_cxxreverse_gvwave",
             unit = "_dorvix_cxxreverse_pwave")
weights <- c(half = 0.5, quarter = 0.25, unit = 1)

test_that("worked examples hold exactly", {
  l1 <- matrix(c(1, -1), 1); r1 <- matrix(c(-1, 1), 1)
  expect_identical(ti_reconstruct(10, l1, r1, "half"), c(6, 4))
  expect_identical(ti_reconstruct(10, l1, r1, "quarter"), c(3.5, 1.5))
  expect_identical(ti_reconstruct(10, l1, r1, "unit"), c(11, 9))
  left <- rbind(c(-0.5, -0.5, 1.5, -0.5), c(-2, 2, 0, 0))
  expect_identical(ti_reconstruct(10, left, -left, "half"), c(1, 2, 3, 4))
  expect_identical(ti_reconstruct(8, matrix(0, 3, 8), matrix(0, 3, 8), "half"), rep(1, 8))
  expect_identical(ti_reconstruct(16, matrix(0, 2, 4), matrix(0, 2, 4), "quarter"), rep(1, 4))
  expect_identical(ti_reconstruct(7, matrix(0, 3, 8), matrix(0, 3, 8), "unit"), rep(7, 8))
  for (w in names(entries)) {
    expect_identical(call_entry(entries[[w]], 10, l1, r1), ti_reconstruct(10, l1, r1, w), info = w)
  }
})

test_that("all three weights follow the walk bit for bit on random offsets", {
  set.seed(10)
  # J = 11, 12 go past the column tiles of the depth-first walk.
  for (J in c(0:6, 11, 12)) for (extra in c(0, 3)) {
    n <- 2^J + if (J > 0) extra else 0
    left <- matrix(rnorm(J * n), J, n)
    right <- matrix(rnorm(J * n), J, n)
    top <- rnorm(1)
    for (w in names(weights)) {
      expect_identical(ti_reconstruct(top, left, right, w),
                       reconstruct_oracle(top, left, right, weights[[w]]),
                       info = sprintf("J = %d, n = %d, weight %s", J, n, w))
    }
  }
})

test_that("the three round trips give the signal back", {
  set.seed(11)
  J_max <- if (identical(Sys.getenv("DORVIX_SLOW_TESTS"), "true")) 14 else 10
  for (J in 0:J_max) {
    x <- runif(2^J, 0.5, 2)
    tab <- ti_table(x)
    rows <- seq_len(J) + 1
    d <- tab$difftable[rows, , drop = FALSE] / 2
    expect_equal(ti_reconstruct(sum(x), d, -d, "half"), x,
                 tolerance = round_trip_tolerance, info = paste("half, J =", J))

    # Weight one quarter, from the whole-number pairs of a scaled signal.
    xs <- trunc(x * 1e6)
    s <- ti_table(xs)$sumtable[rows, , drop = FALSE]
    P <- matrix(ti_parents(xs), nrow = 2)
    first <- matrix(P[1, ], nrow = J, ncol = 2^J, byrow = TRUE)
    second <- matrix(P[2, ], nrow = J, ncol = 2^J, byrow = TRUE)
    expect_equal(ti_reconstruct(sum(xs), first - s / 4, second - s / 4, "quarter"), xs,
                 tolerance = round_trip_tolerance, info = paste("quarter, J =", J))

    m <- ti_members(x)
    expect_equal(ti_reconstruct(log(sum(x)), log(m$first) - log(m$sum), log(m$second) - log(m$sum),
                                "unit"),
                 log(x), tolerance = round_trip_tolerance, info = paste("unit, J =", J))
  }
})

test_that("shapes the walk does not read, and the edges of the native entries", {
  # No levels: n copies of the first top value; the right table is not read.
  for (e in entries) {
    expect_identical(call_entry(e, c(4, 5), matrix(0, 0, 3), matrix(0, 0, 0)), c(4, 4, 4))
    expect_identical(call_entry(e, 2, matrix(0, 0, 1), matrix(0, 0, 1)), 2)
    # Columns beyond 2^J keep the top value.
    expect_identical(call_entry(e, 6, matrix(0, 1, 3), matrix(0, 1, 3))[3], 6, info = e)
    # n < 2^J: the index error of the walk, before any work.
    expect_native_error(call_entry(e, 1, matrix(0, 1, 1), matrix(0, 1, 1)),
                        "Rcpp::index_out_of_bounds", "Index out of bounds: [index=1; extent=1].")
    expect_native_error(call_entry(e, 1, matrix(0, 3, 5), matrix(0, 3, 5)),
                        "Rcpp::index_out_of_bounds", "Index out of bounds: [index=5; extent=5].")
    expect_native_error(call_entry(e, 1, matrix(0, 40, 2), matrix(0, 40, 2)),
                        "Rcpp::index_out_of_bounds", "Index out of bounds: [index=2; extent=2].")
    # Empty top value, whatever the tables hold.
    expect_native_error(call_entry(e, numeric(0), matrix(0, 1, 2), matrix(0, 1, 2)),
                        "Rcpp::index_out_of_bounds", "Index out of bounds: [index=0; extent=0].")
    # Conversion order: left, right, top.
    expect_native_error(call_entry(e, "a", 1:2, "b"), "Rcpp::not_a_matrix", "Not a matrix.")
    expect_native_error(call_entry(e, "a", matrix(0, 1, 2), "b"), "Rcpp::not_compatible",
                        "Not compatible with requested type: [type=character; target=double].")
    expect_native_error(call_entry(e, "a", matrix(0, 1, 2), matrix(0, 1, 2)), "Rcpp::not_compatible",
                        "Not compatible with requested type: [type=character; target=double].")
    # A right table too small to be read safely is refused, naming both shapes.
    err <- tryCatch(call_entry(e, 1, matrix(0, 2, 4), matrix(0, 1, 4)), error = identity)
    expect_match(conditionMessage(err), "righttable is 1 x 4 but lefttable is 2 x 4", fixed = TRUE)
    expect_error(call_entry(e, 1, matrix(0, 2, 4), matrix(0, 2, 3)), "righttable is 2 x 3")
  }
  # Only the first top value matters; a larger right table is read with its own rows.
  expect_identical(ti_reconstruct(c(10, 99), matrix(c(1, -1), 1), matrix(c(-1, 1), 1)), c(6, 4))
  right <- rbind(c(-1, 1), c(100, 100))
  expect_identical(call_entry(entries[["half"]], 10, matrix(c(1, -1), 1), right), c(6, 4))
  # Integer and logical tables are converted; the caller's objects are unchanged.
  left <- matrix(c(1L, -1L), 1); right <- matrix(c(-1L, 1L), 1)
  expect_identical(ti_reconstruct(10L, left, right), c(6, 4))
  expect_identical(left, matrix(c(1L, -1L), 1))
})

test_that("bad arguments give clear R errors at the R edge", {
  l <- matrix(0, 2, 4)
  expect_error(ti_reconstruct(1, l, l, "double"), "should be one of")
  expect_error(ti_reconstruct("a", l, l), "`top` must be a numeric value")
  expect_error(ti_reconstruct(numeric(0), l, l), "`top` must be a numeric value")
  expect_error(ti_reconstruct(1, 1:4, l), "`left` must be a numeric matrix")
  expect_error(ti_reconstruct(1, l, list()), "`right` must be a numeric matrix")
  expect_error(ti_reconstruct(1, l, matrix(0, 2, 5)), "same shape")
  expect_error(ti_reconstruct(1, matrix(0, 3, 4), matrix(0, 3, 4)), "at least 2\\^3 = 8 columns")
})

# wavelet_reconstruct() of a standard periodic decomposition reads its
# coefficients for missing and infinite values only when the result is not
# all finite (periodic steps carry every such value to the signal).
test_that("wavelet_reconstruct() refuses missing and infinite coefficients wherever they are", {
  set.seed(31)
  for (n in c(16, 1024)) {
    wd <- wavelet_decompose(cumsum(rnorm(n)), "d4", levels = 3)
    cases <- list(
      list("detail", "d1", 1, NA, "`wd$detail$d1` has 1 missing value (NA)"),
      list("detail", "d3", n / 8, NaN, "`wd$detail$d3` has 1 missing value (NA)"),
      list("detail", "d2", n / 8, Inf, "`wd$detail$d2` has 1 infinite value"),
      list("smooth", "s3", 1, -Inf, "`wd$smooth$s3` has 1 infinite value"),
      list("smooth", "s3", n / 8, NA, "`wd$smooth$s3` has 1 missing value (NA)"))
    for (k in cases) {
      bad <- wd
      bad[[k[[1]]]][[k[[2]]]][k[[3]]] <- k[[4]]
      kept <- unserialize(serialize(bad, NULL))
      label <- sprintf("n = %d, %s[%d] = %s", n, k[[2]], k[[3]], format(k[[4]]))
      expect_error(wavelet_reconstruct(bad), k[[5]], fixed = TRUE, label = label)
      expect_identical(bad, kept, label = label)
      # Before a level of the wrong length, and before the filter.
      short <- bad
      short$detail[[if (k[[2]] == "d1") "d2" else "d1"]] <- 1:3
      expect_error(wavelet_reconstruct(short), k[[5]], fixed = TRUE, label = label)
      skewed <- bad
      skewed$filter <- skewed$filter * 2
      expect_error(wavelet_reconstruct(skewed), k[[5]], fixed = TRUE, label = label)
    }
  }
})

test_that("wavelet_reconstruct() of coefficients whose inverse overflows gives the overflow", {
  # Haar's inverse of one level in closed form, as the core rounds it:
  # x[2k - 1] = h s[k] + h d[k], x[2k] = h s[k] - h d[k].
  h <- wavelet_filter("haar")[1]
  big <- .Machine$double.xmax
  for (n in c(8, 1024)) {
    for (J in 1:3) {
      wd <- wavelet_decompose(numeric(n), "haar", levels = J)
      wd$detail[[J]][] <- big
      wd$smooth[[J + 1]][] <- big
      s <- wd$smooth[[J + 1]]
      for (j in J:1) s <- as.vector(rbind(h * s + h * wd$detail[[j]], h * s - h * wd$detail[[j]]))
      label <- sprintf("n = %d, %d levels", n, J)
      expect_true(any(is.infinite(s)), label = label)
      expect_identical(wavelet_reconstruct(wd), s, label = label)
    }
  }
})

test_that("wavelet_reconstruct() takes levels of integers as their values", {
  set.seed(32)
  wd <- wavelet_decompose(cumsum(rnorm(512)), "d8", levels = 4)
  as_int <- wd
  as_int$detail <- lapply(wd$detail, function(d) as.integer(round(10 * d)))
  as_int$smooth$s4 <- as.integer(round(wd$smooth$s4))
  as_dbl <- as_int
  as_dbl$detail <- lapply(as_int$detail, as.double)
  as_dbl$smooth$s4 <- as.double(as_int$smooth$s4)
  expect_identical(wavelet_reconstruct(as_int), wavelet_reconstruct(as_dbl))
})
