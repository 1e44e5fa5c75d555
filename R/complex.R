#' Complex wavelet decomposition of a signal
#'
#' Decomposes a complex signal with a complex low-pass and a complex
#' high-pass filter, level by level from the signal (the finest level) down
#' to the coarsest, into complex smooth and detail coefficients: the complex
#' counterpart of [wavelet_decompose()], with the same transform types,
#' boundaries, level numbering and result shape. A real signal or filter is
#' taken as complex with zero imaginary parts.
#'
#' Both filters are applied the same way, forward from the decimated
#' position, with the plain complex product (no conjugation). With taps
#' `a[0..L-1]` (low-pass) and `g[0..L-1]` (high-pass), step `s` (2 standard,
#' 1 stationary) and tap spacing `p` (1 for the standard transform,
#' `2^(j-1)` at level `j` for the stationary one), level `j` (1 finest) is
#' computed from the smooth coefficients `c` of level `j - 1` (level 0 the
#' signal):
#' \deqn{smooth_j[n] = \sum_m a[m] c[s n + m p]}{smooth_j[n] = sum_m a[m] c[s n + m p]}
#' \deqn{detail_j[n] = \sum_m g[m] c[s n + m p]}{detail_j[n] = sum_m g[m] c[s n + m p]}
#' with indices past the end of `c` taken modulo its length (`n` from 0);
#' with reflected ends `c` at level 0 is the signal followed by its mirror
#' image, as for [wavelet_decompose()].
#' Unlike [wavelet_decompose()], which derives its high-pass filter from the
#' low-pass one, the high-pass filter is used exactly as given. For a real
#' two-tap low-pass filter `(a, b)` the high-pass `(b, -a)` reproduces
#' [wavelet_decompose()] exactly.
#'
#' @param x The signal: a complex or numeric vector. For the standard
#'   transform its length (with reflected ends, twice its length) must be
#'   divisible by `2^levels`.
#' @param lowpass,highpass The low-pass and high-pass filters: complex or
#'   numeric vectors of finite taps, of the same length.
#' @param levels Number of levels `J` to compute, a whole number `>= 0`;
#'   `NULL` (the default) means the full depth, as for [wavelet_decompose()].
#' @param type `"standard"` (decimated) or `"stationary"` (non-decimated).
#' @param boundary `"periodic"` or `"reflection"` (synonym `"symmetric"`: the
#'   mirror image, end samples repeated).
#' @param verbose `TRUE` to print the native routine's progress messages.
#' @return An object of class `c("dorvix_cwd", "dorvix_wd")`, a list with
#'   \describe{
#'     \item{`detail`}{the complex detail coefficients of levels `1`
#'       (finest) to `J` (coarsest), named `"d1"` to `"dJ"`;}
#'     \item{`smooth`}{the complex smooth coefficients of levels `0` (the
#'       signal) to `J`, named `"s0"` to `"sJ"`;}
#'     \item{`lowpass`, `highpass`}{the filters, as complex vectors;}
#'     \item{`type`, `boundary`}{as used;}
#'     \item{`levels`}{`J`;}
#'     \item{`n`}{the length of the signal.}
#'   }
#'   As for [wavelet_decompose()], the levels are lists of vectors for the
#'   standard transform and the columns
#'   of an `n` x `J` (detail) and an `n` x `(J + 1)` (smooth) complex matrix
#'   for the stationary one (twice as long with reflected ends);
#'   [wavelet_level()] reads either.
#'   A full-depth stationary decomposition with periodic boundaries of a
#'   signal whose length is a power of two goes to [packet_table()] and then
#'   [complex_average_basis()].
#' @seealso [complex_average_basis()], [wavelet_decompose()]
#' @examples
#' # Haar-like filters on a real signal: the numbers of wavelet_decompose().
#' a <- c(1, 1) / sqrt(2)
#' g <- c(1, -1) / sqrt(2)
#' cwd <- complex_decompose(1:8, a, g)
#' cwd$smooth$s3   # 18/sqrt(2) + 0i: the coarsest level
#' cwd$detail$d1   # -1/sqrt(2) four times: the finest
#'
#' # Complex filters on a complex signal.
#' z <- complex(real = rnorm(16), imaginary = rnorm(16))
#' cwd <- complex_decompose(z, a * 1i, g, levels = 2, type = "stationary")
#' cwd
#' @export
complex_decompose <- function(x, lowpass, highpass, levels = NULL,
                              type = c("standard", "stationary"),
                              boundary = c("periodic", "reflection"), verbose = FALSE) {
  type <- match_option(type, c("standard", "stationary"), "type")
  boundary <- boundary_arg(boundary)
  check_complex_signal(x)
  check_filter_pair(lowpass, highpass)
  check_flag(verbose, "verbose")
  check_levels_arg(levels)
  lowpass <- as.complex(lowpass)
  highpass <- as.complex(highpass)
  # The native side checks the depth and the filter's reach before it
  # converts the signal to complex numbers.
  out <- with_native_call(glue_decompose(plain_signal(x), lowpass, highpass, levels, type,
                                         boundary, verbose, "`lowpass`"))
  structure(list(detail = out$detail, smooth = out$smooth, lowpass = lowpass,
                 highpass = highpass, type = type, boundary = boundary, levels = out$levels,
                 n = length(x)),
            class = c("dorvix_cwd", "dorvix_wd"))
}

#' @rdname complex_decompose
#' @param ... Further arguments: ignored by `print()`; passed to
#'   [graphics::plot.default()] by `plot()`.
#' @export
print.dorvix_cwd <- function(x, ...) {
  print_decomposition(x, "<dorvix_cwd> %s complex wavelet decomposition of %d values\n",
                      sprintf("filters: %d taps", length(x$lowpass)), "max_mod_detail", 4L)
}

#' @rdname complex_decompose
#' @param y Unused (for compatibility with the generic).
#' @param main Title of the plot.
#' @details `plot()` draws the moduli of the detail coefficients the way
#'   [plot.dorvix_wd()] draws real ones (further arguments such as `scaling`
#'   are passed on).
#' @export
plot.dorvix_cwd <- function(x, y, main = sprintf("%s complex wavelet decomposition (moduli)",
                                                  x$type), ...) {
  moduli <- x
  # Mod() keeps a stationary matrix's dimensions.
  moduli$detail <- if (is.matrix(x$detail)) Mod(x$detail) else lapply(x$detail, Mod)
  moduli$smooth <- if (is.matrix(x$smooth)) Mod(x$smooth) else lapply(x$smooth, Mod)
  plot.dorvix_wd(moduli, main = main, ...)
  invisible(x)
}

#' Complex average-basis reconstruction of a signal
#'
#' Rebuilds a complex signal of length `N = 2^(T + 1)` from the complex
#' packet tables of its stationary decomposition ([complex_decompose()], then
#' [packet_table()]), by the averaging over shifts of [average_basis()]: at
#' every level each smooth vector is rebuilt twice by the inverse standard
#' step, from an even packet and from its odd partner, the odd one is rotated
#' right by one place and the two are averaged.
#'
#' The inverse step is the transpose of the decomposition step without
#' conjugation: output `n` collects `a[n - 2k] c[k] + g[n - 2k] d[k]` over
#' the coarser smooth `c` and detail `d` coefficients, filter indices in
#' `0..L-1`. It inverts the decomposition when the filters' analysis rows are
#' orthonormal under the plain product `sum(u * v)`, as for real orthonormal
#' filters. Real tables (`"dorvix_packets"` from a real decomposition) are
#' taken as complex with zero imaginary parts: with the real two-tap filter
#' `(a, b)` and the high-pass `(b, -a)` the real parts are those of
#' [average_basis()] exactly.
#'
#' @param packets A `"dorvix_cpackets"` object from [packet_table()] of a
#'   complex decomposition (its detail table may have been modified), or a
#'   real `"dorvix_packets"` one.
#' @param lowpass,highpass The complex (or real) filters, of the same length;
#'   by default those that made the tables.
#' @return A complex vector of length `N`.
#' @seealso [complex_decompose()], [packet_table()], [average_basis()]
#' @examples
#' # A complex pair whose plain transpose inverts it: a rotation by a
#' # complex angle.
#' t <- 0.3 + 0.2i
#' a <- c(cos(t), sin(t))
#' g <- c(-sin(t), cos(t))
#' z <- complex(real = rnorm(16), imaginary = rnorm(16))
#' pk <- packet_table(complex_decompose(z, a, g, type = "stationary"))
#' max(Mod(complex_average_basis(pk) - z))   # rounding error only
#' @export
complex_average_basis <- function(packets, lowpass = packets$lowpass,
                                  highpass = packets$highpass) {
  if (!inherits(packets, "dorvix_cpackets") && !inherits(packets, "dorvix_packets"))
    refuse(sprintf("`packets` must be a \"dorvix_cpackets\" or \"dorvix_packets\" object from packet_table(), not %s",
                   describe_type(packets)))
  check_filter_pair(lowpass, highpass)
  tables <- packet_tables(packets, complex_ok = TRUE)
  with_native_call(glue_average_basis(tables$detail, tables$smooth, tables$top,
                                      as.complex(lowpass), as.complex(highpass)))
}

#' @rdname complex_average_basis
#' @param x A `"dorvix_cpackets"` object.
#' @param ... Ignored.
#' @export
print.dorvix_cpackets <- function(x, ...) {
  cat(sprintf("<dorvix_cpackets> complex packet tables of %d values, top level %d, filters of %d taps\n",
              x$n, x$top_level, length(x$lowpass)))
  cat(sprintf("  detail and smooth tables: %d x %d\n", nrow(x$detail), ncol(x$detail)))
  invisible(x)
}

# packet_table() of a complex decomposition: the same (now complex) tables,
# with the decomposition's two filters.
complex_packets <- function(packets, wd) {
  structure(list(detail = packets$detail, smooth = packets$smooth,
                 top_level = packets$top_level, lowpass = wd$lowpass, highpass = wd$highpass,
                 n = packets$n),
            class = "dorvix_cpackets")
}

# A signal for the complex transform: complex, or anything check_signal()
# accepts for the real one.
check_complex_signal <- function(x, arg = "x") {
  if (!is.complex(x)) return(check_signal(x, arg))
  if (is.object(x) || length(dim(x)) > 1L)
    refuse(sprintf("`%s` must be a plain complex or numeric vector, not %s", arg,
                   describe_type(x)))
  if (length(x) == 0L)
    refuse(sprintf("`%s` is empty: at least one sample is needed", arg))
  limit <- dorvix_limits("signal_length")
  if (length(x) > limit)
    refuse(sprintf("`%s` has %.0f samples; at most %.0f are supported", arg, as.double(length(x)),
                   limit))
  check_finite(x, arg)
}

