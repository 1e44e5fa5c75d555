# The results as tables (R/tables.R, and the 2-D decomposition's in
# R/image.R): every as.data.frame() read against the object's own values,
# and rebuilt into the object where the table holds all of it.  The
# estimates' tables are read against their other methods in test-estimate.R.

test_that("decompositions, analyses and details become long and wide tables", {
  set.seed(54)
  x <- ts(cumsum(rnorm(64)), start = 2001, frequency = 4)
  for (type in c("standard", "stationary")) {
    wd <- wavelet_decompose(x, "d4", levels = 3, type = type)
    df <- as.data.frame(wd)
    expect_named(df, c("kind", "level", "index", "position", "time", "value"))
    # The long form holds what the inverse needs: rebuild from it.
    rebuilt <- wd
    for (j in 1:3) {
      v <- df$value[df$kind == "detail" & df$level == j]
      if (type == "stationary") rebuilt$detail[, j] <- v else rebuilt$detail[[j]] <- v
    }
    expect_equal(wavelet_reconstruct(rebuilt), as.vector(x), tolerance = 1e-10, info = type)
    expect_identical(df$value[df$kind == "smooth"], unname(wavelet_level(wd, 3, "smooth")))
    expect_identical(df$time, 2001 + (df$position - 1) / 4)
    if (type == "standard") {
      expect_identical(df$position[df$level == 2 & df$kind == "detail"], c(1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 45, 49, 53, 57, 61))
      expect_error(as.matrix(wd), "as.data.frame\\(x\\) gives them in long form")
    } else {
      mat <- as.matrix(wd)
      expect_identical(colnames(mat), c("d1", "d2", "d3", "s3"))
      expect_identical(unname(mat[, "d2"]), unname(wd$detail[, "d2"]))
    }
  }
  m <- wavelet_mra(x, "la8", levels = 3)
  expect_identical(tsp(m$smooth), tsp(x))
  expect_true(is.mts(m$detail))
  wide <- as.matrix(m)
  expect_identical(tsp(wide), tsp(x))
  expect_equal(as.vector(rowSums(wide)), as.vector(x), tolerance = 1e-10)
  long <- as.data.frame(m)
  expect_identical(nrow(long), 4L * 64L)
  expect_identical(unique(long$component), c("d1", "d2", "d3", "s3"))
  expect_equal(tapply(long$value, long$position, sum), as.vector(x), tolerance = 1e-10,
               ignore_attr = TRUE)
  # Complex coefficients stay complex.
  cdf <- as.data.frame(complex_decompose(1:8 + 0i, c(1, 1) / sqrt(2), c(1, -1) / sqrt(2)))
  expect_type(cdf$value, "complex")
  # Details: one row per signal and level.
  est <- ti_denoise(matrix(rnorm(128 * 3), 128), threshold = "level")
  d <- attr(est, "denoise")
  long <- as.data.frame(d)
  expect_identical(nrow(long), 3L * 7L)
  expect_identical(long$threshold, as.vector(attr(est, "threshold")))
  expect_identical(unique(long$signal), 1:3)
  expect_identical(as.vector(tapply(long$sigma, long$signal, unique)), as.vector(sigma(est)))
  expect_identical(dim(as.matrix(d)), c(7L, 3L))
})

test_that("a 2-D decomposition's table puts each coefficient at its own row and column", {
  set.seed(64)
  # Not square, so that rows read for columns cannot line up.
  image <- matrix(rnorm(16 * 24), 16, 24)
  for (case in list(list(type = "standard", filter = "la8", boundary = "periodic"),
                    list(type = "stationary", filter = "la8", boundary = "periodic"),
                    list(type = "standard", filter = "haar", boundary = "reflection"),
                    list(type = "stationary", filter = "d4", boundary = "reflection"))) {
    label <- paste(unlist(case), collapse = "/")
    wd <- wavelet_decompose2d(image, case$filter, levels = 2, type = case$type,
                              boundary = case$boundary)
    t <- as.data.frame(wd)
    expect_named(t, c("level", "orientation", "row", "col", "coefficient"))
    expect_identical(levels(t$orientation), c("horizontal", "vertical", "diagonal", "smooth"))
    rebuilt <- wd
    for (j in 1:2) for (o in c("horizontal", "vertical", "diagonal", "smooth")) {
      if (o == "smooth" && j == 1) next
      rows <- t[t$level == j & t$orientation == o, ]
      band <- wavelet_subband(wd, j, o)
      expect_identical(nrow(rows), length(band), info = paste(label, j, o))
      expect_identical(rows$coefficient, band[cbind(rows$row, rows$col)], info = paste(label, j, o))
      # The table alone gives the subband back.
      m <- matrix(NA_real_, max(rows$row), max(rows$col))
      m[cbind(rows$row, rows$col)] <- rows$coefficient
      expect_identical(dim(m), dim(band), info = paste(label, j, o))
      if (o == "smooth") rebuilt$smooth <- m else rebuilt$detail[[j]][[o]] <- m
    }
    expect_equal(wavelet_reconstruct2d(rebuilt), image, tolerance = 1e-10, info = label)
  }
  # A 2-D analysis: its parts pixel by pixel, which add up to the image.
  mra <- wavelet_mra2d(image, "la8", levels = 2)
  t <- as.data.frame(mra)
  expect_named(t, c("component", "row", "col", "value"))
  for (part in c("d1", "d2", "s2")) {
    rows <- t[t$component == part, ]
    expect_identical(rows$value, mra$parts[cbind(rows$row, rows$col, match(part, c("d1", "d2", "s2")))],
                     info = part)
  }
  sums <- tapply(t$value, list(t$row, t$col), sum)
  expect_equal(unname(sums), image, tolerance = 1e-10)
})

test_that("packet tables' rows are the stationary decomposition's levels at their times", {
  set.seed(65)
  x <- rnorm(32)
  wd <- wavelet_decompose(x, "d4", type = "stationary")
  cwd <- complex_decompose(complex(real = x, imaginary = rev(x)), c(1, 1) / sqrt(2),
                           c(1, -1) / sqrt(2), type = "stationary")
  for (w in list(real = wd, complex = cwd)) {
    t <- as.data.frame(packet_table(w))
    expect_named(t, c("table", "level", "packet", "time", "value"))
    J <- w$levels
    expect_identical(nrow(t), 32L * (2L * J + 1L))
    details <- t[t$table == "detail", ]
    expect_identical(sort(unique(details$level)), seq_len(J))
    expect_identical(details$value, w$detail[cbind(details$time, details$level)])
    smooths <- t[t$table == "smooth", ]
    expect_identical(smooths$value, w$smooth[cbind(smooths$time, smooths$level + 1L)])
    expect_identical(smooths$value[smooths$level == 0], w$smooth[, 1])
    # Every time of a level once; level j in packets of 2^(J - j) entries.
    for (j in seq_len(J)) {
      at <- details[details$level == j, ]
      expect_identical(sort(at$time), as.double(1:32))
      expect_identical(as.vector(table(at$packet)), rep(as.integer(2^(J - j)), 2^j))
    }
  }
})

test_that("an image estimate's table holds each pixel's data, fit, residual and noise level", {
  set.seed(66)
  truth <- outer(sin(1:24 / 4), cos(1:20 / 5))
  cases <- list(grey = list(x = truth + matrix(rnorm(24 * 20, sd = 0.2), 24)),
                colour = list(x = array(runif(24 * 20 * 3), c(24, 20, 3)), what = "channel"),
                stack = list(x = array(rnorm(24 * 20 * 2, sd = 0.3), c(24, 20, 2)) + as.vector(truth),
                             what = "frame", colour = FALSE),
                counts = list(x = matrix(rpois(24 * 20, 5 + 3 * truth), 24), family = "poisson"))
  for (name in names(cases)) {
    case <- cases[[name]]
    est <- ti_denoise_image(case$x, family = case$family %||% "gaussian")
    if (isFALSE(case$colour) && isTRUE(attr(est, "denoise")$colour)) next
    t <- as.data.frame(est)
    d <- dim(case$x)
    at <- if (length(d) == 3L) cbind(t$row, t$col, t[[case$what]]) else cbind(t$row, t$col)
    expect_identical(nrow(t), length(case$x), info = name)
    expect_identical(t$data, as.double(case$x[at]), info = name)
    expect_identical(t$fit, unclass(fitted(est))[at], info = name)
    expect_identical(t$residual, unclass(residuals(est))[at], info = name)
    s <- sigma(est)
    image <- if (length(d) == 3L) t[[case$what]] else rep(1L, nrow(t))
    expect_identical(t$sigma, rep_len(s, max(image))[image], info = name)
    details <- as.data.frame(attr(est, "denoise"))
    k <- attr(attr(est, "denoise"), "images") %||% attr(est, "denoise")$images
    expect_identical(nrow(details), k, info = name)
    expect_identical(details$filter, rep_len(attr(est, "denoise")$filter, k), info = name)
    expect_identical(details$sigma, rep_len(attr(est, "denoise")$sigma, k), info = name)
  }
})
