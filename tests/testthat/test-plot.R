# plot() of every result (R/plot.R).

test_that("plot() draws data, fit and noise level on the signal's own time axis", {
  set.seed(53)
  n <- 1024
  y <- ts(test_signal("bumps", n, sd = 7) + seq(1, 3, length.out = n) * rnorm(n),
          start = 1950, frequency = 12)
  path <- file.path(tempdir(), "dorvix-estimate.png")
  grDevices::png(path, width = 900, height = 600)
  est <- ti_denoise(y, noise = "local")
  expect_identical(plot(est), est)
  # The panels' axis is the signal's time.
  expect_equal(graphics::par("usr")[1:2], range(time(y)) + c(-1, 1) * 0.04 * diff(range(time(y))))
  grDevices::dev.off()
  expect_gt(file.size(path), 10000)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  m <- ti_denoise(matrix(rnorm(256), 64), threshold = "universal")
  expect_invisible(plot(m, signal = 4))
  expect_error(plot(m, signal = 5), "`signal` must be a column number from 1 to 4, not 5")
  expect_invisible(plot(ti_denoise(rpois(64, 5), family = "poisson")))
})

test_that("plot shows a decomposition and an analysis", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  wd <- wavelet_decompose(sin(1:64), wavelet_filter("d4"), levels = 3)
  expect_invisible(plot(wd))
  expect_invisible(plot(wd, scaling = "level"))
  expect_invisible(plot(wavelet_decompose(1:4, wavelet_filter("haar"), levels = 0)))
  expect_invisible(plot(wavelet_decompose(sin(1:64), wavelet_filter("d4"), levels = 3,
                                          type = "stationary")))
  expect_error(plot(wd, scaling = "none"), "`scaling` must be one of")
  expect_invisible(plot(wavelet_mra(sin(1:64), "haar", levels = 2)))
})

test_that("plot() of an estimate takes R's usual arguments, panels and a signal by name", {
  est <- ti_denoise(Nile)
  # The faults as found: xlab, ylab, ylim and type were "matched by
  # multiple actual arguments".
  calls <- display_list(plot(est, which = c("fit", "noise"), xlab = "year", ylab = c("flow", "sd"),
                             ylim = c(0, 2000), main = "Nile", type = "l", col = c("navy", "orange")))
  titles <- drawn_calls(calls, "C_title")
  expect_identical(titles[[1]]$args[[1]], "Nile")
  expect_identical(vapply(titles, function(t) t$args[[4]], ""), c("flow", "sd"))
  expect_identical(titles[[2]]$args[[3]], "year")
  windows <- drawn_calls(calls, "C_plot_window")
  expect_identical(windows[[1]]$args[[2]], c(0, 2000))
  expect_identical(windows[[1]]$args[[1]], range(time(Nile)))
  lines <- drawn_calls(calls, "C_plotXY")
  # The data as a line in the second colour, the estimate in the first.
  data_line <- Filter(function(l) identical(l$args[[1]]$y, as.vector(Nile)), lines)[[1]]
  expect_identical(data_line$args[[2]], "l")
  expect_identical(data_line$args[[5]], "orange")
  fit_line <- Filter(function(l) isTRUE(all.equal(l$args[[1]]$y, as.vector(est))), lines)[[1]]
  expect_identical(fit_line$args[[5]], "navy")
  # The data points of a short series are visible: solid and near full size.
  points <- Filter(function(l) l$args[[2]] == "p", drawn_calls(display_list(plot(est)), "C_plotXY"))
  expect_identical(points[[1]]$args[[3]], 16)
  expect_gt(points[[1]]$args[[7]], 0.9)
  # Panels by name (any case, abbreviated) or number; a signal by name.
  panels <- function(...) length(drawn_calls(display_list(plot(...)), "C_plot_window"))
  # Nile's noise is one level: no flat noise panel.
  expect_identical(panels(est), 1L)
  expect_identical(panels(est, which = c("fit", "noise")), 2L)
  expect_identical(panels(est, which = "fit"), 1L)
  expect_identical(panels(est, which = c("Fit", "res")), 2L)
  expect_identical(panels(est, which = 1:3), 3L)
  expect_identical(panels(ti_denoise(Nile, threshold = "universal")), 1L)
  expect_identical(panels(ti_denoise(rnorm(512) * seq(0.5, 3, length.out = 512), noise = "local")),
                   2L)
  m <- ti_denoise(cbind(up = as.vector(Nile), down = rev(as.vector(Nile))))
  by_name <- drawn_calls(display_list(plot(m, signal = "down", which = "fit")), "C_plotXY")
  expect_true(any(vapply(by_name, function(l) identical(l$args[[1]]$y, rev(as.vector(Nile))), NA)))
  expect_identical(drawn_calls(display_list(plot(m, signal = "down")), "C_title")[[1]]$args[[1]],
                   "ti_denoise() estimate, signal down")
  # Refusals name plot() and the argument.
  cases <- list(list(quote(plot(m, signal = "sideways")), "`signal` must be a column number from 1 to 2 or a column name, not \"sideways\""),
                list(quote(plot(m, signal = 3)), "`signal` must be a column number from 1 to 2"),
                list(quote(plot(est, which = "spectrum")), "`which` must be one of \"fit\", \"noise\", \"residuals\", not \"spectrum\""),
                list(quote(plot(est, which = 4)), "`which` must name panels among"),
                list(quote(plot(est, type = "h")), "`type` must be one of \"p\", \"l\", \"b\", \"o\", \"n\", not \"h\""),
                list(quote(plot(est, level = 2)), "`level` must be a single number between 0 and 1"),
                list(quote(plot(est, xlim = c(0, 10))), "`xlim` holds none of the signal's times"))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (case in cases) {
    err <- tryCatch(eval(case[[1]]), error = identity)
    expect_match(conditionMessage(err), case[[2]], fixed = TRUE, label = deparse(case[[1]]))
    expect_identical(deparse(conditionCall(err)), deparse(case[[1]]))
  }
})

test_that("a band is drawn where standard errors were kept; a long signal in bounded size", {
  set.seed(60)
  est <- with_se(ti_denoise(Nile))
  polygons <- drawn_calls(display_list(plot(est)), "C_polygon")
  expect_length(polygons, 1)
  band <- confint(est)
  expect_equal(polygons[[1]]$args[[2]], c(band[, 2], rev(band[, 1])), ignore_attr = TRUE)
  expect_length(drawn_calls(display_list(plot(ti_denoise(Nile))), "C_polygon"), 0)
  # 2^20 values: every panel draws a few thousand points, and the whole
  # figure is a small file.
  n <- 2^20
  long <- with_se(ti_denoise(test_signal("doppler", n, sd = 5) + rnorm(n), threshold = "universal",
                             filter = "la8"), rep(0.2, n))
  calls <- display_list(plot(long, which = 1:3))
  sizes <- unlist(lapply(calls, function(x) {
    if (x$name == "C_plotXY") length(x$args[[1]]$x)
    else if (x$name %in% c("C_segments", "C_polygon")) length(x$args[[1]])
  }))
  expect_gt(length(sizes), 5)
  expect_lte(max(sizes), 4000)
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  plot(long, which = 1:3)
  grDevices::dev.off()
  expect_lt(file.size(path), 300e3)
  # Each stretch's least and largest value are drawn: the extremes of the
  # data and of the estimate show as they are.
  segments <- drawn_calls(calls, "C_segments")[[1]]
  data <- attr(long, "data")
  expect_identical(range(segments$args[[2]], segments$args[[4]]), range(data))
  drawn_xy <- function(calls) Filter(function(l) l$args[[2]] != "n", drawn_calls(calls, "C_plotXY"))
  fit_line <- drawn_xy(calls)[[1]]
  expect_identical(range(fit_line$args[[1]]$y), range(as.vector(long)))
  # xlim zooms before drawing: a short stretch is drawn value by value.
  zoomed <- drawn_xy(display_list(plot(long, xlim = c(1001, 2000))))
  expect_identical(length(zoomed[[1]]$args[[1]]$x), 1000L)
})

test_that("after plot() the estimate's panel is the active one, and the next plot is the user's", {
  set.seed(63)
  n <- 512
  wave <- test_signal("doppler", n, sd = 6)
  growing <- seq(0.5, 3, length.out = n)
  dates <- as.Date("2020-01-01") + seq_len(n) - 1L
  # Where the noise is one level, the test says so: whether the default reads
  # it as one is the noise stage's business (test-denoise.R), not the plot's.
  cases <- list(
    numeric = list(x = wave + rnorm(n), truth = wave, noise = "constant", panels = 1),
    followed = list(x = wave + growing * rnorm(n), truth = wave, noise = "local", panels = 2),
    ts = list(x = ts(wave + growing * rnorm(n), start = 1900, frequency = 12),
              truth = ts(wave, start = 1900, frequency = 12), noise = "local", panels = 2),
    zoo = list(x = zoo::zoo(wave + rnorm(n), dates), truth = zoo::zoo(wave, dates), noise = "constant",
               panels = 1),
    # (lines() of an xts draws on xts's own plots only: a zoo here.)
    xts = list(x = xts::xts(wave + growing * rnorm(n), dates), truth = zoo::zoo(wave, dates),
               noise = "local", panels = 2),
    matrix = list(x = cbind(a = wave + rnorm(n), b = -wave + growing * rnorm(n)), truth = -wave,
                  signal = "b", noise = "local", panels = 2),
    counts = list(x = rpois(n, 5 + 4 * wave / max(abs(wave))), truth = 5 + 4 * wave / max(abs(wave)),
                  family = "poisson", panels = 1),
    # No estimate's panel: the top one (the noise sd) is left active.
    residuals = list(x = wave + growing * rnorm(n), which = c("noise", "residuals"),
                     noise = "local", panels = 2))
  path <- tempfile(fileext = ".png")
  grDevices::png(path, width = 800, height = 600)
  on.exit(grDevices::dev.off())
  fresh <- function() {
    graphics::plot(1:10)
    graphics::par(c("plt", "mar", "mfrow"))
  }
  user <- fresh()
  for (name in names(cases)) {
    case <- cases[[name]]
    est <- ti_denoise(case$x, family = case$family %||% "gaussian", noise = case$noise, se = TRUE)
    calls <- display_list(plot(est, signal = case$signal %||% 1L, which = case$which))
    expect_length(drawn_calls(calls, "C_plot_window"), case$panels)
    plot(est, signal = case$signal %||% 1L, which = case$which)
    # The window left active is the top panel's (the estimate's where it is
    # drawn): the signal's times, and the range of what that panel shows.
    j <- if (is.null(case$signal)) 1L else match(case$signal, colnames(case$x))
    pick <- function(v) if (length(dim(v)) == 2L) v[, j] else v
    times <- if (stats::is.ts(case$x)) as.vector(time(case$x))
             else if (inherits(case$x, "zoo")) as.numeric(zoo::index(case$x)) else seq_len(n)
    shown <- if (is.null(case$which)) {
      band <- confint(est)
      band <- if (is.list(band)) band[[j]] else band
      range(pick(as_columns(case$x, n)), pick(as_columns(est, n)), as_columns(band, n))
    } else range(0, sigma(est))
    usr <- graphics::par("usr")
    expect_equal(usr, c(range(times), shown) + c(-1, 1, -1, 1) * 0.04 * rep(c(diff(range(times)), diff(shown)), each = 2),
                 info = name)
    # It is the top panel on the page, and lines() there land inside it.
    top <- graphics::grconvertY(usr[3:4], "user", "ndc")
    expect_gt(top[1], if (case$panels > 1) 0.3 else 0.05, label = name)
    expect_lt(top[2], 1)
    truth <- case$truth %||% sigma(est)
    graphics::lines(truth, col = "green3", lwd = 2)
    drawn <- graphics::grconvertY(range(as.numeric(truth)), "user", "ndc")
    expect_true(all(drawn >= top[1] & drawn <= top[2]), info = name)
    # The user's parameters are as they were, and the next plot has the
    # user's margins on a page of its own.
    expect_identical(graphics::par("mar"), user$mar, info = name)
    expect_identical(graphics::par("mfrow"), user$mfrow, info = name)
    expect_identical(fresh(), user, info = name)
  }
  # One panel is an ordinary plot: in a grid of the user's, it takes the
  # next cell.
  old <- graphics::par(mfrow = c(1, 2))
  est <- ti_denoise(cases$numeric$x, noise = "constant")
  plot(est)
  expect_identical(graphics::par("mfg"), c(1L, 1L, 1L, 2L))
  plot(est)
  expect_identical(graphics::par("mfg"), c(1L, 2L, 1L, 2L))
  graphics::par(old)
  # Several panels inside a grid of the user's are drawn (the last one left
  # active where the grid's cell cannot hold the estimate's panel).
  old <- graphics::par(mfrow = c(1, 2))
  expect_silent(plot(ti_denoise(cases$followed$x, noise = "local")))
  graphics::par(old)
  # A change of the user's in between is theirs to keep.
  plot(ti_denoise(cases$followed$x, noise = "local"))
  graphics::par(mar = c(2, 2, 1, 1))
  graphics::plot(1:3)
  expect_identical(graphics::par("mar"), c(2, 2, 1, 1))
  graphics::par(mar = user$mar)
})
