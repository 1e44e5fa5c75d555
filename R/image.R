#' Two-dimensional wavelet decomposition of an image
#'
#' Decomposes an image (a numeric matrix) into subbands, level by level: each
#' step filters down the columns and then along the rows with the filters of
#' [wavelet_decompose()], so each level has three detail subbands and one
#' smooth one. The `"standard"` transform halves both sides at every level;
#' the `"stationary"` transform keeps every coefficient, every subband as
#' large as the image, the taps further apart at each coarser level.
#'
#' @section Subbands:
#' A subband is named by the edges it shows, as in PyWavelets:
#' \describe{
#'   \item{`"horizontal"`}{high-pass down the columns (between rows), low-pass
#'     along the rows: horizontal edges;}
#'   \item{`"vertical"`}{low-pass down the columns, high-pass along the rows:
#'     vertical edges;}
#'   \item{`"diagonal"`}{high-pass both ways;}
#'   \item{`"smooth"`}{low-pass both ways (kept for the coarsest level).}
#' }
#' Level 1 is the finest, level `J = levels` the coarsest, as in 1-D.
#' [wavelet_subband()] reads one subband by level and orientation. A side of
#' one pixel is not filtered (its smooth is the pixel, its detail 0), so a
#' 1 x n image decomposes as its row would.
#'
#' @section Ends and sizes:
#' `boundary` is `"periodic"` or `"reflection"` (also `"symmetric"`), as in
#' [wavelet_decompose()]. With reflected ends the image is continued by its
#' mirror image down the columns and along the rows, an `r` x `k` image `x`
#' becoming the `2r` x `2k` image `x[c(1:r, r:1), c(1:k, k:1)]` (a side of
#' one pixel stays one pixel), which is transformed with periodic
#' ends: every subband has twice as many rows and columns as with periodic
#' ends, any filter reaches any depth, and [wavelet_reconstruct2d()] folds
#' the continued image back (each pixel the mean of its own value and its
#' mirror images').
#'
#' Any size is taken by the stationary transform, at most `floor(log2(m))`
#' levels for the shorter side `m` of the image transformed (sides of one
#' pixel aside; `m` is twice the image's side with reflected ends); the
#' standard transform halves both sides of it, so with periodic ends each
#' side must be divisible by `2^levels` (with reflected ends, twice each
#' side). `levels = NULL` is that full depth, whatever the
#' filter; a standard transform with periodic ends of an image with a side
#' of odd length has none, and is refused, as in 1-D.
#'
#' @section Other software:
#' The same coefficients from PyWavelets and waveslim, with periodic ends;
#' `rollr(m, a, b)` rolls the rows of `m` by `a` places and its columns by
#' `b` (row `a + 1` and column `b + 1` to the front; `np.roll(m, (-a, -b),
#' axis = (0, 1))` in Python), `L` is the number of taps, `k = L/2 - 1`, and
#' level `j` is the `j`-th from the finest of PyWavelets' lists (which run
#' coarsest first). An axis is rolled by `-k` where the subband is
#' high-pass along it and by `(2^j - 1) k` where it is low-pass. The
#' package's tests apply every row to random images.
#'
#' PyWavelets' wavelet `w` (`"db2"`, `"sym4"`, ...) with
#' `wd <- wavelet_decompose2d(x, w, J, "stationary")` and
#' `swt2(x, w, J, norm = False)`:
#' \tabular{ll}{
#'   `wavelet_subband(wd, j, "horizontal")` \tab `rollr(cH, -k, (2^j - 1) k)` \cr
#'   `wavelet_subband(wd, j, "vertical")` \tab `rollr(cV, (2^j - 1) k, -k)` \cr
#'   `wavelet_subband(wd, j, "diagonal")` \tab `rollr(cD, -k, -k)` \cr
#'   `wavelet_subband(wd, J, "smooth")` \tab `rollr(cA, (2^J - 1) k, (2^J - 1) k)` of level `J`
#' }
#' and, one standard level, `wd <- wavelet_decompose2d(x, w, 1)` with
#' `cA, (cH, cV, cD) = dwt2(rollr(x, k, k), w, "periodization")`:
#' \tabular{ll}{
#'   `wavelet_subband(wd, 1, "smooth")` \tab `cA` \cr
#'   `wavelet_subband(wd, 1, "horizontal")` \tab `rollr(cH, -k, 0)` \cr
#'   `wavelet_subband(wd, 1, "vertical")` \tab `rollr(cV, 0, -k)` \cr
#'   `wavelet_subband(wd, 1, "diagonal")` \tab `rollr(cD, -k, -k)`
#' }
#' waveslim's filter `wf` (`"haar"`, `"d4"`, `"la8"`, ...): `modwt.2d()`
#' filters backward in time and scales level `j` by `2^(-j)`; with
#' `wd <- wavelet_decompose2d(x, rev(wavelet_filter(wf)), J, "stationary")`,
#' `m <- modwt.2d(x, wf, J)`, `h = (2^j - 1) + (2^(j-1) - 1) (L - 2)` and
#' `s = (2^j - 1) (L - 1)`:
#' \tabular{ll}{
#'   `wavelet_subband(wd, j, "horizontal")` \tab `-2^j * rollr(m$HLj, h, s)` \cr
#'   `wavelet_subband(wd, j, "vertical")` \tab `-2^j * rollr(m$LHj, s, h)` \cr
#'   `wavelet_subband(wd, j, "diagonal")` \tab `2^j * rollr(m$HHj, h, h)` \cr
#'   `wavelet_subband(wd, J, "smooth")` \tab `2^J * rollr(m$LLJ, s, s)` (`j = J`)
#' }
#' and `dwt.2d()` with `wd <- wavelet_decompose2d(x, rev(wavelet_filter(wf)), 1)`,
#' `d <- dwt.2d(x, wf, 1)`:
#' \tabular{ll}{
#'   `wavelet_subband(wd, 1, "horizontal")` \tab `-rollr(d$LH1, 0, L/2 - 1)` \cr
#'   `wavelet_subband(wd, 1, "vertical")` \tab `-rollr(d$HL1, L/2 - 1, 0)` \cr
#'   `wavelet_subband(wd, 1, "diagonal")` \tab `d$HH1` \cr
#'   `wavelet_subband(wd, 1, "smooth")` \tab `rollr(d$LL1, L/2 - 1, L/2 - 1)`
#' }
#'
#' @param x The image: a numeric matrix without missing or infinite values,
#'   at least two pixels.
#' @param filter The low-pass filter: a name of [wavelet_filter()] or a
#'   numeric vector of taps.
#' @param levels Number of levels, a whole number `>= 0`; `NULL` (the
#'   default) for the full depth of the image transformed (see Ends and
#'   sizes).
#' @param type `"standard"` (decimated) or `"stationary"` (undecimated).
#' @param boundary `"periodic"` or `"reflection"` (synonym `"symmetric"`).
#' @param threads How many threads may share out the lines of each step; by
#'   default `getOption("dorvix.threads", 1)`. The result is the same for any
#'   number.
#' @return An object of class `"dorvix_wd2d"`: a list with `detail` (levels
#'   `d1` (finest) to `dJ`, each a list of the matrices `horizontal`,
#'   `vertical` and `diagonal`), `smooth` (the coarsest smooth level, a
#'   matrix), `filter` (the taps), `filter_name`, `type`, `boundary`,
#'   `levels` and `dim` (the image's). `print()`, `plot()` and
#'   `as.data.frame()` (one row per coefficient) show it;
#'   [wavelet_reconstruct2d()] inverts it and [wavelet_mra2d()] splits the
#'   image into the parts each level contributes.
#' @seealso [wavelet_decompose()] for signals, [ti_denoise_image()] to denoise
#'   an image.
#' @examples
#' x <- outer(1:16, 1:12, function(i, j) sin(i / 3) + (j > 6))
#' wd <- wavelet_decompose2d(x, "haar", levels = 2, type = "stationary")
#' wd
#' dim(wavelet_subband(wd, 1, "vertical"))  # 16 x 12, as the image
#' max(abs(wavelet_reconstruct2d(wd) - x))  # the inverse
#' head(as.data.frame(wd))
#' @export
wavelet_decompose2d <- function(x, filter = "d4", levels = NULL,
                                type = c("standard", "stationary"),
                                boundary = c("periodic", "reflection"),
                                threads = getOption("dorvix.threads", 1L)) {
  type <- match_option(type, c("standard", "stationary"), "type")
  boundary <- boundary_arg(boundary)
  check_image(x, "x")
  f <- filter_arg(filter)
  check_levels_arg(levels)
  threads <- threads_to_use(threads)
  out <- with_native_call(glue_decompose2(as_double_matrix(x), f$taps,
                                          if (is.null(levels)) -1L else as.integer(levels),
                                          type, boundary, threads, "x"))
  # The full depth is none only where a periodic standard step cannot halve
  # a side (sides of one pixel are not filtered).
  if (is.null(levels) && out$levels == 0L)
    refuse(sprintf("`x` is %d x %d, a side of odd length: the standard transform with periodic ends halves both sides at every level, so it has no level to compute; use boundary = \"reflection\" or type = \"stationary\" (any size), or give `levels` = 0 to keep the image as it is",
                   nrow(x), ncol(x)))
  structure(list(detail = out$detail, smooth = out$smooth, filter = f$taps,
                 filter_name = f$name, type = type, boundary = boundary, levels = out$levels,
                 dim = dim(x)),
            class = "dorvix_wd2d")
}

#' Inverse of a two-dimensional wavelet decomposition
#'
#' Rebuilds the image from a [wavelet_decompose2d()] result, whose subbands
#' may have been changed (thresholded, set to zero). With an orthonormal
#' filter every step is the exact inverse; with reflected ends the continued
#' image it rebuilds is folded back, each pixel the mean of its own value and
#' its mirror images' (see [wavelet_decompose2d()]), which gives an unchanged
#' decomposition's image back to rounding.
#' @param wd A `"dorvix_wd2d"` object.
#' @param threads As for [wavelet_decompose2d()].
#' @return The image, a matrix of `wd$dim`.
#' @examples
#' x <- matrix(rnorm(15 * 20), 15, 20)
#' wd <- wavelet_decompose2d(x, "la8", type = "stationary", boundary = "reflection")
#' max(abs(wavelet_reconstruct2d(wd) - x))
#' @export
wavelet_reconstruct2d <- function(wd, threads = getOption("dorvix.threads", 1L)) {
  check_wd2d(wd, "wd")
  threads <- threads_to_use(threads)
  with_native_call(glue_reconstruct2(wd$smooth, unname(lapply(wd$detail, unname)), wd$filter,
                                     as.integer(wd$dim[1:2]), wd$levels, wd$type, wd$boundary,
                                     threads))
}

#' One subband of a two-dimensional decomposition
#'
#' @param wd A `"dorvix_wd2d"` object.
#' @param level The level, `1` (finest) to `wd$levels`.
#' @param orientation `"horizontal"`, `"vertical"`, `"diagonal"` or
#'   `"smooth"` (the coarsest level's only); see [wavelet_decompose2d()].
#' @return The subband, a matrix.
#' @examples
#' wd <- wavelet_decompose2d(matrix(1:64, 8), "haar", 2)
#' wavelet_subband(wd, 2, "smooth")
#' wavelet_subband(wd, 1, "diagonal")
#' @export
wavelet_subband <- function(wd, level, orientation = c("horizontal", "vertical", "diagonal",
                                                        "smooth")) {
  check_wd2d(wd, "wd")
  orientation <- match_option(orientation, subband_names, "orientation")
  J <- wd$levels
  if (!is.numeric(level) || length(level) != 1L || is.na(level) || level != round(level) ||
      level < 1 || level > J)
    refuse(sprintf("`level` must be a whole number from 1 to %d (the levels of `wd`), not %s",
                       J, describe_value(level)))
  if (orientation == "smooth") {
    if (level != J)
      refuse(sprintf("`level` is %d: only the coarsest level (%d) keeps its smooth subband; wavelet_mra2d() gives the smooth part at every level",
                         as.integer(level), J))
    return(wd$smooth)
  }
  wd$detail[[level]][[orientation]]
}

subband_names <- c("horizontal", "vertical", "diagonal", "smooth")

#' Multiresolution analysis of an image
#'
#' Splits an image into the parts each level's details contribute and the
#' part of the coarsest smooth level: the parts add up to the image.
#' @inheritParams wavelet_decompose2d
#' @return An object of class `"dorvix_mra2d"`: a list with `parts`, a
#'   rows x cols x (J + 1) array (`d1` ... `dJ`, then `sJ`), and the
#'   decomposition's settings; `print()` and `plot()` show it.
#' @examples
#' x <- outer(1:32, 1:32, function(i, j) cos(i / 4) * (j > 10))
#' m <- wavelet_mra2d(x, "la8", levels = 3, type = "stationary")
#' max(abs(apply(m$parts, c(1, 2), sum) - x))
#' @export
wavelet_mra2d <- function(x, filter = "d4", levels = NULL, type = c("standard", "stationary"),
                          boundary = c("periodic", "reflection"),
                          threads = getOption("dorvix.threads", 1L)) {
  type <- match_option(type, c("standard", "stationary"), "type")
  boundary <- boundary_arg(boundary)
  check_image(x, "x")
  wd <- wavelet_decompose2d(as_double_matrix(x), filter, levels, type, boundary, threads)
  threads <- threads_to_use(threads)
  J <- wd$levels
  parts <- array(0, c(dim(x), J + 1L),
                 dimnames = list(NULL, NULL, c(sprintf("d%d", seq_len(J)), sprintf("s%d", J))))
  empty <- rep(list(NULL), J)
  part <- function(smooth, detail)
    glue_reconstruct2(smooth, detail, wd$filter, as.integer(wd$dim[1:2]), J, type, boundary,
                      threads)
  for (j in seq_len(J)) {
    only <- empty
    only[j] <- list(unname(wd$detail[[j]]))
    parts[, , j] <- part(NULL, only)
  }
  parts[, , J + 1L] <- if (J > 0) part(wd$smooth, empty) else as_double_matrix(x)
  structure(list(parts = parts, filter = wd$filter, filter_name = wd$filter_name, type = type,
                 boundary = boundary, levels = J, dim = dim(x)), class = "dorvix_mra2d")
}

# ---- methods -------------------------------------------------------------------

#' @export
print.dorvix_wd2d <- function(x, ...) {
  cat(sprintf("%s 2-D wavelet decomposition of a %d x %d image: %s, %s ends, %d level%s\n",
              x$type, x$dim[1L], x$dim[2L], filter_label(x), x$boundary, x$levels,
              if (x$levels == 1L) "" else "s"))
  tab <- subband_table(x)
  tab$energy <- formatC(tab$energy, format = "g", digits = 4)
  tab$max_abs <- formatC(tab$max_abs, format = "g", digits = 4)
  print(tab, row.names = FALSE)
  invisible(x)
}

filter_label <- function(x)
  if (is.na(x$filter_name)) sprintf("%d-tap filter", length(x$filter)) else x$filter_name

# One row per subband: its level, orientation, size, energy and largest
# coefficient.
subband_table <- function(x) {
  rows <- lapply(seq_len(x$levels), function(j) {
    d <- x$detail[[j]]
    data.frame(level = j, orientation = names(d),
               size = vapply(d, function(m) paste(dim(m), collapse = " x "), ""),
               energy = vapply(d, function(m) sum(m^2), 0),
               max_abs = vapply(d, function(m) max(abs(m)), 0), stringsAsFactors = FALSE)
  })
  s <- x$smooth
  rows[[length(rows) + 1L]] <- data.frame(level = x$levels, orientation = "smooth",
                                          size = paste(dim(s), collapse = " x "),
                                          energy = sum(s^2), max_abs = max(abs(s)),
                                          stringsAsFactors = FALSE)
  out <- do.call(rbind, rows)
  rownames(out) <- NULL
  out
}

#' @export
as.data.frame.dorvix_wd2d <- function(x, row.names = NULL, optional = FALSE, ...) {
  one <- function(m, level, orientation)
    data.frame(level = level, orientation = orientation, row = as.vector(row(m)),
               col = as.vector(col(m)), coefficient = as.vector(m), stringsAsFactors = FALSE)
  parts <- unlist(lapply(seq_len(x$levels), function(j)
    lapply(names(x$detail[[j]]), function(o) one(x$detail[[j]][[o]], j, o))), recursive = FALSE)
  parts[[length(parts) + 1L]] <- one(x$smooth, x$levels, "smooth")
  out <- do.call(rbind, parts)
  out$orientation <- factor(out$orientation, levels = subband_names)
  rownames(out) <- row.names
  out
}

#' @export
plot.dorvix_wd2d <- function(x, y, main = sprintf("%s 2-D decomposition (%s)", x$type,
                                                  filter_label(x)), ...) {
  J <- x$levels
  old <- graphics::par(mfrow = c(max(J, 1L), 4L), mar = c(0.5, 0.5, 1.5, 0.5), oma = c(0, 0, 2, 0))
  on.exit(graphics::par(old))
  for (j in seq_len(J)) {
    for (o in c("horizontal", "vertical", "diagonal")) show_image(x$detail[[j]][[o]], sprintf("d%d %s", j, o))
    if (j == J) show_image(x$smooth, sprintf("s%d", J)) else graphics::plot.new()
  }
  if (J == 0L) show_image(x$smooth, "s0")
  graphics::mtext(main, outer = TRUE, cex = 1.1)
  invisible(x)
}

#' @export
print.dorvix_mra2d <- function(x, ...) {
  cat(sprintf("%s 2-D multiresolution analysis of a %d x %d image: %s, %s ends, %d level%s\n",
              x$type, x$dim[1L], x$dim[2L], filter_label(x), x$boundary, x$levels,
              if (x$levels == 1L) "" else "s"))
  parts <- dimnames(x$parts)[[3L]]
  energy <- apply(x$parts, 3L, function(m) sum(m^2))
  print(data.frame(part = parts, energy = formatC(energy, format = "g", digits = 4)),
        row.names = FALSE)
  invisible(x)
}

#' @export
plot.dorvix_mra2d <- function(x, y, main = "2-D multiresolution analysis", ...) {
  k <- dim(x$parts)[3L]
  old <- graphics::par(mfrow = grDevices::n2mfrow(k), mar = c(0.5, 0.5, 1.5, 0.5),
                       oma = c(0, 0, 2, 0))
  on.exit(graphics::par(old))
  for (i in seq_len(k)) show_image(x$parts[, , i], dimnames(x$parts)[[3L]][i])
  graphics::mtext(main, outer = TRUE, cex = 1.1)
  invisible(x)
}

# An image as it is seen: row 1 at the top, grey levels over its range.
show_image <- function(m, main, zlim = range(m, finite = TRUE)) {
  if (diff(zlim) == 0) zlim <- zlim + c(-0.5, 0.5)
  graphics::image(t(m[nrow(m):1L, , drop = FALSE]), col = grDevices::grey.colors(256, 0, 1),
                  zlim = zlim, axes = FALSE, main = main, useRaster = TRUE, asp = nrow(m) / ncol(m))
}
