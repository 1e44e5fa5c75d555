# Plain-R oracles for the complex transform: R's own complex arithmetic and
# the boundary extension written out sample by sample.  Nothing here calls
# the package.

# The results are sums of at most a few dozen complex products of order-one
# numbers; R sums in extended precision where the kernels round every step,
# so the two differ by a few units in the last place, far below this.
complex_tolerance <- 1e-12

# `x` followed by its periodic extension far enough that positions 0 ..
# reach - 1 exist.  The complex filters only reach forward, so only the right
# end is extended.
extend_right <- function(x, reach) {
  ext <- x
  while (length(ext) < reach) ext <- c(ext, x)
  ext
}

# Smooth and detail coefficients of every level (lists indexed by level + 1,
# level 0 coarsest, smooth[[levels + 1]] the signal):
#   smooth level l at n = sum_m lowpass[m]  * c[step n + m spacing]
#   detail level l at n = sum_m highpass[m] * c[step n + m spacing]
# with c the smooth coefficients of level l + 1, step 2 and spacing 1 for the
# standard transform, step 1 and spacing 1, 2, 4, ... (finest level first)
# for the stationary one.
# With reflected ends the signal is first continued by its mirror image, the
# end sample repeated (x1 .. xN, xN .. x1), and the 2N values transformed
# with periodic ends; the signal level holds the signal itself (standard) or
# the continued signal, as long as the other levels (stationary).
oracle_complex_decompose <- function(x, lowpass, highpass, levels, type, boundary) {
  if (boundary != "periodic") {
    out <- oracle_complex_decompose(c(x, rev(x)), lowpass, highpass, levels, type, "periodic")
    if (type == "standard" || levels == 0) out$smooth[[levels + 1]] <- as.complex(x)
    return(out)
  }
  x <- as.complex(x)
  lowpass <- as.complex(lowpass)
  highpass <- as.complex(highpass)
  taps <- length(lowpass)
  smooth <- vector("list", levels + 1)
  detail <- vector("list", levels)
  smooth[[levels + 1]] <- x
  step <- if (type == "standard") 2 else 1
  spacing <- 1
  for (l in rev(seq_len(levels) - 1)) {
    above <- smooth[[l + 2]]
    count <- length(above) / step
    ext <- extend_right(above, step * (count - 1) + (taps - 1) * spacing + 1)
    s <- d <- complex(count)
    for (n in seq_len(count) - 1) {
      window <- ext[step * n + (seq_len(taps) - 1) * spacing + 1]
      s[n + 1] <- sum(lowpass * window)
      d[n + 1] <- sum(highpass * window)
    }
    smooth[[l + 1]] <- s
    detail[[l + 1]] <- d
    if (type == "stationary") spacing <- 2 * spacing
  }
  list(smooth = smooth, detail = detail)
}

# A complex low-pass / high-pass pair of four taps whose standard step is
# inverted by its plain transpose (no conjugation): a rotation by a complex
# angle keeps cos^2 + sin^2 = 1, so the analysis rows stay orthonormal under
# the bilinear product sum(u * v).  A two-tap pair (c0, s0), (-s0, c0) is
# rotated once more against its own shift by two places.
complex_orthogonal_pair <- function(angle0 = 0.7 + 0.3i, angle1 = -0.4 + 0.25i) {
  c0 <- cos(angle0); s0 <- sin(angle0)
  c1 <- cos(angle1); s1 <- sin(angle1)
  a0 <- c(c0, s0, 0, 0)
  g0 <- c(0, 0, -s0, c0)
  list(lowpass = c1 * a0 + s1 * g0, highpass = -s1 * a0 + c1 * g0)
}

# Random complex vector with parts in (-1, 1).
random_complex <- function(n) complex(real = runif(n, -1, 1), imaginary = runif(n, -1, 1))
