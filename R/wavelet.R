#' Discrete wavelet decomposition of a signal
#'
#' Decomposes a real signal with a real low-pass filter, level by level from
#' the signal (the finest level) down to the coarsest, into smooth (low-pass)
#' and detail (high-pass) coefficients. The `"standard"` transform keeps every
#' second filter output, halving each level; the `"stationary"` transform
#' keeps every output and spreads the taps further apart at each coarser level
#' (1, 2, 4, ... places), so every level has as many coefficients as the
#' signal. The signal is extended past its ends periodically or symmetrically
#' (end samples repeated).
#'
#' Levels are numbered from 0 (coarsest) to `J = levels` (the signal). With
#' taps `h[0..L-1]` (R's `filter[1..L]`), step `s` (2 standard, 1 stationary)
#' and tap spacing `p` (1 for the standard transform; `2^(J-1-l)` at level
#' `l` for the stationary one), level `l` is computed from the smooth
#' coefficients `c` of level `l + 1`:
#' \deqn{smooth_l[n] = \sum_m h[m] c[s n + m p]}{smooth_l[n] = sum_m h[m] c[s n + m p]}
#' \deqn{detail_l[n] = \sum_m (-1)^{m+1} h[m] c[s n + p (1 - m)]}{detail_l[n] = sum_m (-1)^(m+1) h[m] c[s n + p (1 - m)]}
#' with indices outside `c` mapped by the boundary rule (`n` from 0). No
#' normalisation is applied to the filter. For an orthonormal filter and
#' periodic boundaries the standard transform is orthonormal.
#'
#' Symmetric extension reaches one level length beyond each end, so a filter
#' too long for the coarsest level asked for is refused here with a message
#' naming `levels`.
#'
#' @param x The signal: a numeric vector. For the standard transform its
#'   length must be divisible by `2^levels`.
#' @param filter The low-pass filter: a numeric vector of finite taps, such as
#'   [wavelet_filter()] returns.
#' @param levels Number of levels `J` to compute, a whole number `>= 0`.
#'   `NULL` (the default) means the full depth: the largest `J` with
#'   `length(x)` divisible by `2^J` for the standard transform,
#'   `floor(log2(length(x)))` for the stationary one.
#' @param type `"standard"` (decimated) or `"stationary"` (non-decimated).
#' @param boundary `"periodic"` or `"symmetric"`.
#' @param verbose `TRUE` to print the native routine's progress messages.
#' @return An object of class `"dorvix_wd"`, a list with
#'   \describe{
#'     \item{`detail`}{the detail coefficients of levels `0` (coarsest) to
#'       `J - 1` (finest);}
#'     \item{`smooth`}{the smooth coefficients of levels `0` to `J`; level `J`
#'       is the signal;}
#'     \item{`filter`, `type`, `boundary`}{as used;}
#'     \item{`levels`}{`J`;}
#'     \item{`n`}{the length of the signal.}
#'   }
#'   For the standard transform `detail` and `smooth` are lists of numeric
#'   vectors named `"level0"`, `"level1"`, ...: level `l` holds
#'   `n / 2^(J - l)` coefficients, `wd$detail$level2` or `wd$detail[[3]]`.
#'   For the stationary transform every level holds `n` coefficients in time
#'   order, and `detail` (`n` x `J`) and `smooth` (`n` x `(J + 1)`) are
#'   matrices with one column per level, named the same way:
#'   `wd$detail[, "level2"]`. They are the arrays the native routine filled,
#'   so a long signal's levels are not copied out one by one.
#'   [wavelet_level()] reads one level of either form.
#' @seealso [wavelet_filter()], [packet_table()] and [average_basis()] to
#'   rebuild a signal from a stationary decomposition.
#' @examples
#' wd <- wavelet_decompose(1:8, wavelet_filter("haar"))
#' wd
#' wd$detail$level2   # -1/sqrt(2) four times
#' wd$smooth$level0   # 18/sqrt(2)
#'
#' # Stationary levels are the columns of two matrices.
#' swd <- wavelet_decompose(1:8, wavelet_filter("haar"), type = "stationary")
#' swd$detail[, "level2"]
#' wavelet_level(swd, 2)
#'
#' x <- sin(seq(0, 6 * pi, length.out = 256)) + rnorm(256, sd = 0.2)
#' wd <- wavelet_decompose(x, wavelet_filter("d8"), levels = 5)
#' plot(wd)
#'
#' # The standard periodic transform with an orthonormal filter keeps energy.
#' all.equal(sum(x^2), sum(unlist(wd$detail)^2) + sum(wd$smooth$level0^2))
#' @export
wavelet_decompose <- function(x, filter = wavelet_filter("d4"), levels = NULL,
                              type = c("standard", "stationary"),
                              boundary = c("periodic", "symmetric"), verbose = FALSE) {
  type <- match_option(type, c("standard", "stationary"), "type")
  boundary <- match_option(boundary, c("periodic", "symmetric"), "boundary")
  check_signal(x)
  check_filter(filter)
  if (!isTRUE(verbose) && !isFALSE(verbose))
    stop(sprintf("`verbose` must be TRUE or FALSE, not %s", describe_type(verbose)),
         call. = FALSE)
  filter <- as.double(filter)
  n <- length(x)
  stationary <- type == "stationary"
  J <- check_levels(levels, n, stationary)
  check_symmetric_reach(length(filter), n, J, stationary, boundary)

  # Sized before the signal is converted: a layout too large is refused
  # without first copying a long integer signal to doubles.
  lay <- pyramid_layout(n, J, stationary)
  x <- as.double(x)
  # The flat arrays are made inside the call, so that nothing else refers to
  # them and the native routine fills them without copying them first.
  out <- .Call(wavedecomp, signal_array(x, lay), detail_array(lay), filter, length(filter),
               as.integer(J), lay$smooth_first, lay$smooth_last, lay$smooth_offset,
               lay$detail_first, lay$detail_last, lay$detail_offset,
               if (stationary) 2L else 1L, if (boundary == "periodic") 1L else 2L,
               if (verbose) 1L else 0L)
  if (out$status != 0L)
    stop(sprintf("the decomposition failed with status %d", out$status), call. = FALSE)

  structure(list(detail = pyramid_levels(out$detail, lay, "detail"),
                 smooth = pyramid_levels(out$smooth, lay, "smooth", x), filter = filter,
                 type = type, boundary = boundary, levels = J, n = n),
            class = "dorvix_wd")
}

# Pyramid layout of a decomposition of n samples into J levels, shared by the
# real and the complex transform: level l (0 coarsest .. J the signal)
# stacked from level 0 upward in one smooth and one detail array, first
# logical index 0.  The int vectors are the layout arguments of the native
# decompositions.
pyramid_layout <- function(n, J, stationary) {
  counts <- if (stationary) rep(n, J + 1) else n / 2^(J - 0:J)
  if (sum(counts) > .Machine$integer.max)
    stop(sprintf("`x` has %d samples: %d stationary levels would need %.0f coefficients, more than %d",
                 n, J, sum(counts), .Machine$integer.max), call. = FALSE)
  detail_counts <- counts[seq_len(J)]
  list(J = J, n = n, stationary = stationary, smooth_counts = counts, detail_counts = detail_counts,
       smooth_size = sum(counts), detail_size = sum(detail_counts),
       smooth_first = integer(J + 1), smooth_last = as.integer(counts - 1),
       smooth_offset = as.integer(c(0, cumsum(counts))[seq_len(J + 1)]),
       detail_first = integer(J), detail_last = as.integer(detail_counts - 1),
       detail_offset = as.integer(c(0, cumsum(detail_counts))[seq_len(J)]))
}

# A flat smooth array laid out by pyramid_layout() with the signal in its
# last level, the other levels zero.  A stationary layout is an n x (J + 1)
# matrix already (every level n long, stacked), and is given its dimensions
# here, while nothing else refers to it, so that the filled array becomes the
# result without a copy.  c() places the short prefix of a standard layout
# faster than an assignment into a zeroed array does.
signal_array <- function(x, lay) {
  if (!lay$stationary) return(c(numeric(lay$smooth_offset[lay$J + 1]), x))
  smooth <- level_matrix(lay$n, lay$J + 1)
  smooth[, lay$J + 1] <- x
  smooth
}

# The zero detail array of a layout, shaped like signal_array()'s.
detail_array <- function(lay) {
  if (lay$stationary) level_matrix(lay$n, lay$J) else numeric(lay$detail_size)
}

level_matrix <- function(n, count) {
  matrix(0, n, count, dimnames = list(NULL, sprintf("level%d", seq_len(count) - 1L)))
}

# The levels of a flat smooth or detail array laid out by pyramid_layout():
# a stationary array is its own n x levels matrix already; a standard one is
# cut into a list named "level0", "level1", ...  A smooth array's last level
# is the signal, which the decomposition only reads: given as `signal`, it is
# used as it is instead of being copied out again.
pyramid_levels <- function(flat, lay, kind = c("smooth", "detail"), signal = NULL) {
  if (lay$stationary) return(flat)
  if (kind == "smooth") {
    counts <- lay$smooth_counts
    offsets <- lay$smooth_offset
  } else {
    counts <- lay$detail_counts
    offsets <- lay$detail_offset
  }
  # Ranges a:b are compact sequences: no index vector is built.
  last <- if (is.null(signal)) 0L else length(counts)
  levels <- lapply(seq_along(counts), function(i)
    if (i == last) signal
    else if (counts[i] > 0) flat[(offsets[i] + 1L):(offsets[i] + counts[i])] else flat[0])
  names(levels) <- sprintf("level%d", seq_along(counts) - 1L)
  levels
}

#' @rdname wavelet_decompose
#' @param ... Further arguments: ignored by `print()`; passed to
#'   [graphics::plot.default()] by `plot()`.
#' @export
print.dorvix_wd <- function(x, ...) {
  print_decomposition(x, "<dorvix_wd> %s wavelet decomposition of %d values\n",
                      sprintf("filter: %d taps", length(x$filter)), "max_abs_detail", 6L)
}

# The summary both decompositions print: one row per detail level (abs() is
# the modulus for complex coefficients), then the coarsest smooth level.
print_decomposition <- function(x, title, filters, max_name, show_smooth) {
  cat(sprintf(title, x$type, x$n))
  cat(sprintf("  %s; boundary: %s; levels: %d (0 coarsest, %d the signal)\n",
              filters, x$boundary, x$levels, x$levels))
  if (x$levels > 0) {
    l <- rev(seq_len(x$levels) - 1)
    per_level <- function(f, type) vapply(l + 1, function(i) f(level_values(x$detail, i)), type)
    tab <- data.frame(
      level = l,
      coefficients = per_level(length, integer(1)),
      detail_energy = per_level(function(d) sum(abs(d)^2), numeric(1)),
      max_detail = per_level(function(d) max(abs(d)), numeric(1)),
      row.names = NULL)
    names(tab)[4] <- max_name
    print(tab, digits = 4, row.names = FALSE)
  }
  s0 <- level_values(x$smooth, 1)
  cat(sprintf("  smooth level 0: %s\n",
              if (length(s0) <= show_smooth) paste(format(s0, digits = 4), collapse = " ")
              else sprintf("%d coefficients", length(s0))))
  invisible(x)
}

#' @rdname wavelet_decompose
#' @param y Unused (for compatibility with the generic).
#' @param scaling `"global"` scales every level by the largest detail
#'   coefficient overall; `"level"` scales each level by its own largest one.
#' @param main Title of the plot.
#' @details `plot()` draws the detail coefficients of every level as vertical
#'   bars around a base line, the coarsest level at the bottom, each
#'   coefficient at the position of the signal it summarises (for the
#'   stationary transform, at its own time).
#' @export
plot.dorvix_wd <- function(x, y, scaling = c("global", "level"),
                           main = sprintf("%s wavelet decomposition", x$type), ...) {
  scaling <- match_option(scaling, c("global", "level"), "scaling")
  J <- x$levels
  if (J == 0) {
    graphics::plot(seq_len(x$n), level_values(x$smooth, 1), type = "l", xlab = "position",
                   ylab = "signal", main = main, ...)
    return(invisible(x))
  }
  peak <- vapply(seq_len(J), function(i) max(abs(level_values(x$detail, i))), numeric(1))
  scale <- if (scaling == "global") rep(max(peak), J) else peak
  scale[!is.finite(scale) | scale == 0] <- 1
  graphics::plot(c(0, x$n), c(-0.5, J - 0.5), type = "n", xlab = "position",
                 ylab = "level", yaxt = "n", main = main, ...)
  graphics::axis(2, at = seq_len(J) - 1, labels = seq_len(J) - 1, las = 1)
  for (l in seq_len(J) - 1) {
    d <- level_values(x$detail, l + 1)
    at <- (seq_along(d) - 0.5) * x$n / length(d)
    graphics::abline(h = l, col = "grey80")
    graphics::segments(at, l, at, l + 0.45 * d / scale[l + 1])
  }
  invisible(x)
}

#' One level of a wavelet decomposition
#'
#' Reads the detail or smooth coefficients of one level of a decomposition,
#' whichever form it stores them in (a list of levels for the standard
#' transform, one matrix column per level for the stationary one).
#'
#' @param wd A decomposition from [wavelet_decompose()] or
#'   [complex_decompose()].
#' @param level The level `l`: `0` (coarsest) to `J - 1` for details, `0` to
#'   `J` (the signal) for smooth coefficients, where `J = wd$levels`.
#' @param kind `"detail"` or `"smooth"`.
#' @return The coefficients of level `l`: a numeric vector, or a complex one
#'   for a complex decomposition; `n / 2^(J - l)` of them for the standard
#'   transform, `n` for the stationary one.
#' @seealso [wavelet_decompose()]
#' @examples
#' x <- c(2, 4, 6, 8, 9, 7, 5, 3)
#' wd <- wavelet_decompose(x, wavelet_filter("haar"), type = "stationary")
#' wavelet_level(wd, 2)              # the finest details, one per sample
#' wavelet_level(wd, 0, "smooth")    # the coarsest smooth level
#' @export
wavelet_level <- function(wd, level, kind = c("detail", "smooth")) {
  if (!inherits(wd, "dorvix_wd"))
    stop(sprintf("`wd` must be a decomposition from wavelet_decompose() or complex_decompose(), not %s",
                 describe_type(wd)), call. = FALSE)
  kind <- match_option(kind, c("detail", "smooth"), "kind")
  top <- if (kind == "detail") wd$levels - 1 else wd$levels
  if (top < 0)
    stop("`wd` has no detail levels: it was decomposed into 0 levels", call. = FALSE)
  if (!is.numeric(level) || length(level) != 1L || is.na(level) || level != floor(level) ||
      level < 0 || level > top)
    stop(sprintf("`level` must be a whole number from 0 to %d for %s coefficients, not %s",
                 top, kind, if (is.numeric(level) && length(level) == 1L) format(level)
                            else describe_type(level)),
         call. = FALSE)
  level_values(wd[[kind]], level + 1)
}

# Level i (from 1) of a decomposition's detail or smooth coefficients: a
# column of the stationary matrices, an element of the standard lists.
level_values <- function(levels, i) if (is.matrix(levels)) levels[, i] else levels[[i]]

# ---- argument checks shared by the wavelet functions ------------------------

# match.arg, with a message that names the argument; `exact` refuses
# abbreviations where one would silently pick a neighbour ("d2" for "d20").
match_option <- function(value, choices, arg, exact = FALSE) {
  if (identical(value, choices)) return(choices[1L])
  if (is.character(value) && length(value) == 1L && !is.na(value)) {
    hit <- if (exact) match(value, choices) else pmatch(value, choices)
    if (!is.na(hit)) return(match.arg(choices[hit], choices))
  }
  shown <- if (is.character(value) && length(value) == 1L) sprintf('"%s"', value)
           else describe_type(value)
  stop(sprintf("`%s` must be one of %s, not %s", arg,
               paste0('"', choices, '"', collapse = ", "), shown), call. = FALSE)
}

# Filter taps: numeric, or complex as well when `complex_ok` (the complex
# transform takes real filters as complex ones with zero imaginary parts).
check_filter <- function(filter, arg = "filter", complex_ok = FALSE) {
  if (!(is.numeric(filter) || complex_ok && is.complex(filter)) || is.object(filter) ||
      length(dim(filter)) > 1L)
    stop(sprintf("`%s` must be a %s vector of filter taps, not %s", arg,
                 if (complex_ok) "complex or numeric" else "numeric", describe_type(filter)),
         call. = FALSE)
  if (length(filter) == 0L)
    stop(sprintf("`%s` is empty: at least one tap is needed", arg), call. = FALSE)
  if (length(filter) > .Machine$integer.max)
    stop(sprintf("`%s` has more taps than an int can count", arg), call. = FALSE)
  if (!all(is.finite(filter)))
    stop(sprintf("`%s` must hold finite taps (tap %d is %s)", arg,
                 which(!is.finite(filter))[1L], format(filter[!is.finite(filter)][1L])),
         call. = FALSE)
  invisible(filter)
}

# Number of levels: NULL for the full depth, else a whole number the signal
# length allows.
check_levels <- function(levels, n, stationary) {
  depth <- if (stationary) floor(log2(n)) else full_halvings(n)
  if (is.null(levels)) return(depth)
  if (!is.numeric(levels) || length(levels) != 1L || is.na(levels) || levels < 0 ||
      levels != floor(levels))
    stop(sprintf("`levels` must be a single whole number >= 0, not %s",
                 if (is.numeric(levels) && length(levels) == 1L) format(levels)
                 else describe_type(levels)), call. = FALSE)
  if (levels > depth) {
    if (stationary)
      stop(sprintf("`levels` is %.0f but a stationary decomposition of %d samples has at most %d levels (2^levels <= length(x))",
                   levels, n, depth), call. = FALSE)
    stop(sprintf("`levels` is %.0f but a standard decomposition of %d samples has at most %d levels (length(x) divisible by 2^levels)",
                 levels, n, depth), call. = FALSE)
  }
  as.integer(levels)
}

full_halvings <- function(n) {
  J <- 0L
  while (n %% 2 == 0) {
    n <- n / 2
    J <- J + 1L
  }
  J
}

# Symmetric extension reaches one level length beyond each end. The coarsest
# step reaches furthest: for the standard transform the taps of its outputs
# span filter length - 2 places beyond a finer level of `c` coefficients
# (so L <= c + 2); for the stationary one (L - 1) * spacing places beyond a
# level of n, and the high-pass's first tap one spacing ahead.  The complex
# transform's two filters both reach forward, (L - 1) * spacing places, which
# the same bounds cover; `arg` names its filter in the message.
check_symmetric_reach <- function(L, n, J, stationary, boundary, arg = "filter") {
  if (boundary != "symmetric" || J == 0) return(invisible())
  if (stationary) {
    spacing <- 2^(J - 1)
    ok <- max(L - 1, 1) * spacing <= n
    finest <- n
  } else {
    finest <- n / 2^(J - 1)
    ok <- L <= finest + 2
  }
  if (!ok)
    stop(sprintf("`%s` has %d taps, too many for symmetric boundaries at level 0 of %d `levels` (computed from %d coefficients%s): use fewer `levels` or boundary = \"periodic\"",
                 arg, L, J, finest, if (stationary) sprintf(", taps %.0f apart", 2^(J - 1)) else ""),
         call. = FALSE)
  invisible()
}
