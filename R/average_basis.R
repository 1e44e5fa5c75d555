#' Packet tables of a stationary wavelet decomposition
#'
#' Rearranges a full-depth stationary decomposition of a signal of length
#' `N = 2^(T + 1)` into the packet-ordered tables that [average_basis()]
#' reads.
#'
#' A stationary level holds, side by side in time order, the coefficients of
#' the standard (decimated) decompositions of every cyclic shift of the
#' signal. The packet tables sort them by shift, the coarsest level first (the
#' layout [average_basis()] walks): with `J = T + 1` levels, R's row `r` holds
#' level `j = J + 1 - r` (row 1 the coarsest level `J`, row `T + 1` the finest
#' level 1). With `l = r - 1`, row `r` is cut into `N / 2^l` packets of `2^l`
#' columns, and packet `b` holds the `2^l` coefficients of level `j` of one
#' shift, every `N / 2^l`-th one in time starting at time `rev(b)`, the bit
#' reversal of `b` over `T + 1 - l` bits:
#' \deqn{table[r, b 2^l + i] = level_j[i N / 2^l + rev(b)]}{table[r, b 2^l + i] = level_j[i N / 2^l + rev(b)]}
#' (0-based `b`, `i` and times). The last bit of `b` says whether the
#' coarsest step shifted its input by one place, the first bit whether the
#' signal was shifted; the children of packet `b` in the next row up are
#' packets `2b` and `2b + 1`. Each row is therefore a permutation of its
#' level.
#'
#' @param wd A `"dorvix_wd"` object from [wavelet_decompose()] (or a
#'   complex `"dorvix_cwd"` one from [complex_decompose()]) with
#'   `type = "stationary"`, `boundary = "periodic"` and full depth, of a
#'   signal whose length is a power of two (at least 2).
#' @return An object of class `"dorvix_packets"`, a list with
#'   \describe{
#'     \item{`detail`}{the detail table, a `(T + 2) x N` matrix; rows 1 to
#'       `T + 1` hold levels `J = T + 1` (coarsest) down to 1 (finest), the
#'       last row is 0;}
#'     \item{`smooth`}{the smooth table, a `(T + 2) x N` matrix; rows 1 to
#'       `T + 1` hold the smooth levels `J` down to 1, the last row the
#'       signal;}
#'     \item{`top_level`}{`T`;}
#'     \item{`filter`}{the decomposition's filter;}
#'     \item{`n`}{`N`.}
#'   }
#'   For a complex decomposition the tables are complex and the result is of
#'   class `"dorvix_cpackets"`, with `lowpass` and `highpass` in place of
#'   `filter`, for [complex_average_basis()].
#' @seealso [average_basis()]
#' @examples
#' x <- c(1, 4, 2, 8, 5, 7, 3, 6)
#' wd <- wavelet_decompose(x, wavelet_filter("haar"), type = "stationary")
#' pk <- packet_table(wd)
#' pk$detail
#' # Every row is a permutation of its level.
#' all(sort(pk$detail[2, ]) == sort(wd$detail[, "d2"]))
#' @export
packet_table <- function(wd) {
  if (!inherits(wd, "dorvix_wd"))
    refuse(sprintf("`wd` must be a \"dorvix_wd\" decomposition from wavelet_decompose(), not %s",
                   describe_type(wd)))
  if (wd$type != "stationary")
    refuse("`wd` must be a stationary decomposition (type = \"stationary\"), not a standard one")
  if (boundary_arg(wd$boundary, "wd$boundary") != "periodic")
    refuse("`wd` must use periodic boundaries: the average basis rebuilds with periodic steps")
  n <- wd$n
  if (n < 2 || 2^round(log2(n)) != n)
    refuse(sprintf("`wd` must decompose a signal whose length is a power of two (at least 2), not %d",
                   n))
  top <- as.integer(round(log2(n))) - 1L
  if (wd$levels != top + 1L)
    refuse(sprintf("`wd` must be a full-depth decomposition: %d levels for %d samples, not %d",
                   top + 1L, n, wd$levels))

  # Row l + 1 holds level J - l = top + 1 - l: detail column top + 1 - l,
  # smooth column top + 2 - l (smooth column 1 is the signal).
  detail <- smooth <- matrix(0, top + 2L, n)
  for (l in 0:top) {
    at <- packet_times(l, top) + 1
    detail[l + 1L, ] <- wd$detail[at, top + 1L - l]
    smooth[l + 1L, ] <- wd$smooth[at, top + 2L - l]
  }
  smooth[top + 2L, ] <- wd$smooth[, 1L]
  packets <- structure(list(detail = detail, smooth = smooth, top_level = top,
                            filter = wd$filter, n = n),
                       class = "dorvix_packets")
  # A complex decomposition has made the tables complex by the assignments
  # above; it carries its two filters instead of one.
  if (inherits(wd, "dorvix_cwd")) packets <- complex_packets(packets, wd)
  packets
}

# Time (0-based) in a stationary level l of every column of its packet row:
# column b 2^l + j holds time j 2^(top+1-l) + rev(b), rev reversing the
# top+1-l bits of the packet number b. The reversals of all packet numbers
# grow one bit at a time: b = 2b' + c reverses to rev(b') + c 2^(bits-1), so
# interleaving the shorter list with itself plus the new bit gives the next.
packet_times <- function(l, top) {
  bits <- top + 1L - l
  reversed <- 0
  for (i in seq_len(bits)) reversed <- as.vector(rbind(reversed, reversed + 2^(i - 1)))
  width <- 2^l
  rep(reversed, each = width) + rep(seq_len(width) - 1, times = 2^bits) * 2^bits
}

#' @rdname packet_table
#' @param x A `"dorvix_packets"` object.
#' @param ... Ignored by `print()` and `summary()`; passed to
#'   [graphics::image()] by `plot()`.
#' @export
print.dorvix_packets <- function(x, ...) {
  cat(sprintf("<dorvix_packets> packet tables of %d values, top level %d, filter of %d taps\n",
              x$n, x$top_level, length(x$filter)))
  cat(sprintf("  detail and smooth tables: %d x %d\n", nrow(x$detail), ncol(x$detail)))
  invisible(x)
}

#' @rdname packet_table
#' @param object A `"dorvix_packets"` or `"dorvix_cpackets"` object.
#' @details `summary()` gives, per level of the detail table (finest first),
#'   the energy of its packets (sum of squared moduli) and the largest
#'   modulus; `plot()` draws the detail table as an image, one row per level,
#'   the finest at the top (moduli for complex tables).
#' @export
summary.dorvix_packets <- function(object, ...) {
  top <- object$top_level
  rows <- rev(seq_len(top + 1))
  tab <- data.frame(level = top + 2L - rows,
                    packets = as.integer(object$n / 2^(rows - 1)),
                    detail_energy = vapply(rows, function(r) sum(Mod(object$detail[r, ])^2), 0),
                    max_detail = vapply(rows, function(r) max(Mod(object$detail[r, ])), 0))
  structure(list(levels = tab, n = object$n, top_level = top), class = "summary.dorvix_packets")
}

#' @export
summary.dorvix_cpackets <- function(object, ...) summary.dorvix_packets(object, ...)

#' @export
print.summary.dorvix_packets <- function(x, ...) {
  cat(sprintf("packet tables of %d values, top level %d\n", x$n, x$top_level))
  print(x$levels, digits = 4, row.names = FALSE)
  invisible(x)
}

#' @rdname packet_table
#' @param y Unused (for compatibility with the generic).
#' @param main Title of the plot.
#' @export
plot.dorvix_packets <- function(x, y, main = "packet table (detail)", ...) {
  z <- Mod(x$detail[seq_len(x$top_level + 1), , drop = FALSE])
  J <- x$top_level + 1
  graphics::image(seq_len(ncol(z)), seq_len(J), t(z), xlab = "column", ylab = "level",
                  yaxt = "n", main = main, col = grDevices::gray.colors(64, 1, 0), ...)
  graphics::axis(2, at = seq_len(J), labels = J + 1 - seq_len(J), las = 1)
  invisible(x)
}

#' @export
plot.dorvix_cpackets <- function(x, y, main = "complex packet table (detail moduli)", ...) {
  plot.dorvix_packets(x, main = main, ...)
  invisible(x)
}

#' Average-basis reconstruction of a signal
#'
#' Rebuilds a signal of length `N = 2^(T + 1)` from the packet tables of its
#' stationary decomposition ([packet_table()]). At every level, from the top
#' level `T` down to the single coefficients of level 0 and back, each smooth
#' vector is reconstructed twice by the inverse standard step, once from an
#' even packet and once from its odd partner; the odd reconstruction is
#' rotated right by one place and the two are averaged. For the orthonormal
#' filter that made the tables this returns the signal; for modified
#' (for example thresholded) detail tables it returns the average over all
#' shifts of the standard reconstructions.
#'
#' @param packets A `"dorvix_packets"` object from [packet_table()] (its
#'   `detail` table may have been modified).
#' @param filter The low-pass filter, by default the one that made the
#'   tables.
#' @return A numeric vector of length `N`.
#' @seealso [wavelet_decompose()], [packet_table()]
#' @examples
#' x <- rnorm(64)
#' wd <- wavelet_decompose(x, wavelet_filter("d6"), type = "stationary")
#' pk <- packet_table(wd)
#' max(abs(average_basis(pk) - x))   # rounding error only
#'
#' # Translation-invariant smoothing: drop the finest details.
#' pk$detail[pk$top_level + 1, ] <- 0
#' smooth <- average_basis(pk)
#' @export
average_basis <- function(packets, filter = packets$filter) {
  if (!inherits(packets, "dorvix_packets"))
    refuse(sprintf("`packets` must be a \"dorvix_packets\" object from packet_table(), not %s",
                   describe_type(packets)))
  check_filter(filter)
  tables <- packet_tables(packets, complex_ok = FALSE)
  # Double tables are read in place, never copied.
  with_native_call(glue_average_basis(tables$detail, tables$smooth, tables$top,
                                      as.double(filter), NULL))
}

# The packet tables of `packets`, checked against its top level T: two
# (T + 2) x 2^(T + 1) matrices, numeric (doubles, read in place) or, when
# `complex_ok`, complex or numeric (then made complex).
packet_tables <- function(packets, complex_ok) {
  top <- packets$top_level
  limit <- dorvix_limits("top_level")
  if (!is.numeric(top) || length(top) != 1L || is.na(top) || top < 0 || top > limit ||
      top != floor(top))
    refuse(sprintf("`packets$top_level` must be a whole number from 0 to %d", limit))
  n <- 2^(top + 1)
  kind <- if (complex_ok) "complex or numeric" else "numeric"
  tables <- lapply(c(detail = "detail", smooth = "smooth"), function(table) {
    tab <- packets[[table]]
    if (!is.matrix(tab) || !(is.numeric(tab) || complex_ok && is.complex(tab)) ||
        !identical(dim(tab), as.integer(c(top + 2, n))))
      refuse(sprintf("`packets$%s` must be a %d x %.0f %s matrix", table, top + 2, n, kind))
    check_finite(tab, sprintf("packets$%s", table))
  })
  # Complex filters read complex tables (real ones are made complex here).
  convert <- if (complex_ok) as_complex_matrix else as_double_matrix
  list(detail = convert(tables$detail), smooth = convert(tables$smooth), top = as.integer(top))
}

as_complex_matrix <- function(m) {
  if (!is.complex(m)) storage.mode(m) <- "complex"
  m
}
