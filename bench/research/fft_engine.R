# A research engine in plain R: the stationary (maximal-overlap) transform of
# a periodic signal computed in the Fourier domain, so that candidate
# estimators can be tried quickly at n of a few thousand.  Level j (finest 1)
# holds 2^(j/2) W_j, so white noise of sd s has sd s at every level; the
# inverse is the average over all cyclic shifts of the decimated inverse.
# Not part of the package; used by the scripts of bench/research/.

rs_filter <- function(name) {
  lo <- dorvix::wavelet_filter(name)
  L <- length(lo)
  list(name = name, lo = lo, hi = (-1)^(0:(L - 1)) * rev(lo), L = L)
}

# Transfer functions of lo / sqrt(2) and hi / sqrt(2) at the n Fourier
# frequencies.
rs_transfer <- function(f, n) {
  pad <- function(h) { v <- numeric(n); k <- seq_along(h); v[((k - 1) %% n) + 1] <- v[((k - 1) %% n) + 1] + h / sqrt(2); fft(v) }
  list(A = pad(f$lo), B = pad(f$hi))
}

rs_index <- function(n, j) ((0:(n - 1)) * 2^(j - 1)) %% n + 1

rs_forward <- function(x, f, J) {
  n <- length(x)
  tr <- rs_transfer(f, n)
  V <- fft(x)
  z <- matrix(0, n, J)
  for (j in seq_len(J)) {
    k <- rs_index(n, j)
    z[, j] <- Re(fft(tr$B[k] * V, inverse = TRUE)) / n * 2^(j / 2)
    V <- tr$A[k] * V
  }
  list(z = z, V = V, f = f, J = J, n = n, tr = tr)
}

# The inverse of (shrunk) levels z with the coarse part of a forward transform.
rs_inverse <- function(fw, z = fw$z) {
  n <- fw$n
  V <- fw$V
  for (j in rev(seq_len(fw$J))) {
    k <- rs_index(n, j)
    V <- Conj(fw$tr$A[k]) * V + Conj(fw$tr$B[k]) * fft(z[, j] * 2^(-j / 2))
  }
  Re(fft(V, inverse = TRUE)) / n
}

# The coarse part alone (every level zero).
rs_coarse <- function(fw, keep = integer(0)) {
  z <- fw$z
  z[, setdiff(seq_len(fw$J), keep)] <- 0
  rs_inverse(fw, z)
}

rs_extend <- function(y, boundary) {
  switch(boundary,
         periodic = y,
         reflection = c(y, rev(y)),
         stop("boundary ", boundary))
}

rs_mad <- function(v) stats::median(abs(v)) / 0.6745
rs_sigma <- function(y) {
  min(rs_mad(rs_forward(y, rs_filter("haar"), 1)$z[, 1]),
      rs_mad(rs_forward(y, rs_filter("la8"), 1)$z[, 1]))
}
