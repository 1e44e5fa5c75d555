# Plain-R oracles for the real wavelet transform, and the way to ask
# PyWavelets. Nothing here calls the package except the entry helpers at the
# end, which build valid arguments for its two .Call entries.

# Every value compared is a sum of at most a few hundred products of numbers
# of order one (a few thousand steps for the average basis of 2^16 values):
# rounding differences stay many orders of magnitude below this.
real_tolerance <- 1e-12

# The largest absolute difference of two vectors is below `tolerance`.
expect_close <- function(object, expected, tolerance, label = NULL) {
  expect_identical(length(object), length(expected), label = label)
  expect_lte(max(abs(as.vector(object) - as.vector(expected)), 0), tolerance, label = label)
}

# Position p (0-based, any integer) of a vector of n, extended periodically or
# symmetrically with the end samples repeated (x0..x(n-1) x(n-1)..x0, period
# 2n), returned 1-based. Symmetric extension is only meaningful one length
# beyond each end; callers keep to that.
real_extend <- function(p, n, boundary) {
  if (boundary == "periodic") return(p %% n + 1)
  q <- p %% (2 * n)
  ifelse(q < n, q, 2 * n - 1 - q) + 1
}

# One level of the decomposition, written from the formulas:
#   smooth[n] = sum_m h[m] c[s n + m p],  detail[n] = sum_m (-1)^(m+1) h[m] c[s n + p (1 - m)]
real_oracle_step <- function(c, h, step, spacing, boundary) {
  count <- length(c) / step
  n <- seq_len(count) - 1
  smooth <- detail <- numeric(count)
  for (m in seq_along(h) - 1) {
    smooth <- smooth + h[m + 1] * c[real_extend(step * n + m * spacing, length(c), boundary)]
    detail <- detail + (-1)^(m + 1) * h[m + 1] *
      c[real_extend(step * n + spacing * (1 - m), length(c), boundary)]
  }
  list(smooth = smooth, detail = detail)
}

# Every level, coarsest first: smooth[[1]] the coarsest, smooth[[levels + 1]]
# the signal (decompositions hold them the other way round; see level_list()),
# each level extended past its ends by `boundary`: the registered routines'
# pyramid (wavedecomp).
real_oracle_levels <- function(x, h, levels, type, boundary) {
  smooth <- vector("list", levels + 1)
  detail <- vector("list", levels)
  smooth[[levels + 1]] <- as.double(x)
  step <- if (type == "standard") 2 else 1
  spacing <- 1
  for (l in rev(seq_len(levels) - 1)) {
    out <- real_oracle_step(smooth[[l + 2]], h, step, spacing, boundary)
    smooth[[l + 1]] <- out$smooth
    detail[[l + 1]] <- out$detail
    if (type == "stationary") spacing <- 2 * spacing
  }
  list(smooth = smooth, detail = detail)
}

# The decomposition of the R functions: with reflected ends that of the
# signal followed by its mirror image, with periodic ends. Its signal level is
# the signal for the standard transform (a list of levels), the continued
# signal for the stationary one (a column as long as the others).
real_oracle_decompose <- function(x, h, levels, type, boundary) {
  if (boundary == "periodic") return(real_oracle_levels(x, h, levels, type, "periodic"))
  out <- real_oracle_levels(c(x, rev(x)), h, levels, type, "periodic")
  if (type == "standard" || levels == 0) out$smooth[[levels + 1]] <- as.double(x)
  out
}

# The inverse of one standard periodic step: coarse c[k] adds h[n - 2k] c[k]
# to every finer n with 0 <= n - 2k < L, and d[k] adds (-1)^n h[2k + 1 - n] d[k]
# to every n with 0 <= 2k + 1 - n < L (positions modulo the finer length).
real_oracle_inverse_step <- function(c, d, h) {
  M <- 2 * length(c)
  out <- numeric(M)
  for (k in seq_along(c) - 1) {
    for (f in seq_along(h) - 1) {
      n <- 2 * k + f
      out[n %% M + 1] <- out[n %% M + 1] + h[f + 1] * c[k + 1]
      n <- 2 * k + 1 - f
      out[n %% M + 1] <- out[n %% M + 1] + (-1)^n * h[f + 1] * d[k + 1]
    }
  }
  out
}

# The levels of a decomposition's detail or smooth coefficients as an unnamed
# list in the oracles' order, coarsest first (the signal last), from either
# form (standard list, stationary matrix); decompositions hold them finest
# first.
level_list <- function(levels) {
  if (!is.matrix(levels)) return(rev(unname(levels)))
  rev(lapply(seq_len(ncol(levels)), function(j) levels[, j]))
}

# Numbers written so that Python reads back the same doubles.

real_format <- function(x) paste(sprintf("%.17g", x), collapse = " ")

real_rotate_left <- function(x, by) {
  by <- by %% length(x)
  if (by == 0) x else c(x[-seq_len(by)], x[seq_len(by)])
}

# Packet tables built the long way, packet by packet: packet b of level l is
# one standard step of its parent's smooth vector, rotated left by one place
# when b is odd; the top parent is the signal. Rows as packet_table() (level
# l in row l + 1), the last rows left 0 / the signal.
real_oracle_packets <- function(x, h) {
  N <- length(x)
  top <- log2(N) - 1
  detail <- smooth <- matrix(0, top + 2, N)
  smooth[top + 2, ] <- x
  grow <- function(parent, l, b) {
    out <- real_oracle_step(real_rotate_left(parent, b %% 2), h, 2, 1, "periodic")
    columns <- b * 2^l + seq_len(2^l)
    detail[l + 1, columns] <<- out$detail
    smooth[l + 1, columns] <<- out$smooth
    if (l > 0) for (child in 2 * b + 0:1) grow(out$smooth, l - 1, child)
  }
  for (b in 0:1) grow(x, top, b)
  list(detail = detail, smooth = smooth)
}

# What the average basis computes, spelled out: for every cyclic shift of the
# signal, a full standard decomposition (whose details are taken from the
# tables' packets), the standard reconstruction, the shift undone; then the
# mean over shifts. `modify(detail_levels)` may change the details.
real_oracle_shift_average <- function(x, h, modify = identity) {
  N <- length(x)
  J <- log2(N)
  rebuilt <- matrix(0, N, N)
  for (s in seq_len(N) - 1) {
    wd <- real_oracle_decompose(real_rotate_left(x, s), h, J, "standard", "periodic")
    detail <- modify(wd$detail)
    y <- wd$smooth[[1]]
    for (l in seq_len(J) - 1) y <- real_oracle_inverse_step(y, detail[[l + 1]], h)
    rebuilt[s + 1, ] <- real_rotate_left(y, -s)
  }
  colMeans(rebuilt)
}

# ---- PyWavelets -----------------------------------------------------------

real_python <- "/usr/bin/python3"

# Asked once per test run: starting Python with pywt takes a second or two.
real_pywt_state <- new.env()
real_pywt_available <- function() {
  if (is.null(real_pywt_state$available))
    real_pywt_state$available <- file.exists(real_python) &&
      identical(suppressWarnings(system2(real_python, c("-c", shQuote("import pywt")),
                                         stdout = FALSE, stderr = FALSE)), 0L)
  real_pywt_state$available
}

skip_if_no_pywt <- function() {
  if (!real_pywt_available()) skip("PyWavelets (/usr/bin/python3 with pywt) is not available")
}

# Run a Python program that finds the text `lines` in the file named by its
# variable `path`; returns the numbers it prints, one vector per line.
real_pywt_run <- function(program, lines = character()) {
  input <- tempfile(fileext = ".txt")
  script <- tempfile(fileext = ".py")
  on.exit(unlink(c(input, script)))
  writeLines(lines, input)
  writeLines(c("import pywt", "import numpy as np", sprintf("path = '%s'", input), program),
             script)
  out <- system2(real_python, script, stdout = TRUE)
  lapply(strsplit(out, " ", fixed = TRUE), as.numeric)
}

# ---- the .Call entries -----------------------------------------------------

call_wavedecomp <- function(args) do.call(.Call, c(list("wavedecomp"), unname(args), PACKAGE = "dorvix"))
call_av_basis <- function(args) do.call(.Call, c(list("av_basisWRAP"), unname(args), PACKAGE = "dorvix"))

# Valid arguments of `wavedecomp` for the signal x with the stacked layout
# the package uses for the registered decompositions (level 0 first, first
# indices 0).
real_wavedecomp_args <- function(x, h, levels, type = 1L, boundary = 1L, status = 0L) {
  lay <- pyramid_layout(length(x), levels, type == 2L)
  list(smooth = pyramid_signal(as.double(x), lay), detail = numeric(lay$detail_size),
       filter = h, filter_len = length(h), n_levels = levels, smooth_first = lay$smooth_first,
       smooth_last = lay$smooth_last, smooth_offset = lay$smooth_offset,
       detail_first = lay$detail_first, detail_last = lay$detail_last,
       detail_offset = lay$detail_offset, transform_type = type, boundary = boundary,
       status = status)
}

# The worked example of the average basis: Haar, top level 1, N = 4.
real_av_basis_args <- function() {
  detail <- matrix(0, 3, 4)
  detail[1, ] <- c(-2, 2, 0, 0)
  detail[2, ] <- c(-1, -1, -1, 3) / sqrt(2)
  detail[3, ] <- 99  # never read
  smooth <- matrix(99, 3, 4)
  smooth[1, ] <- 5
  list(detail_table = detail, smooth_table = smooth, result_len = 4L, top_level = 1L,
       filter = c(1, 1) / sqrt(2), filter_len = 2L, result = numeric(4), status = 0L)
}
