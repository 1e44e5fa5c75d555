# Plain-R oracles for the TI tables and the reconstructions.

# Closed form of the TI sum and difference tables: element t of block k in
# level d adds (S) or subtracts (D) the sums of the two halves of the 2^d
# cyclic samples starting at 2^d t - rev_d(k), rev_d the d-bit reversal.
bit_reverse <- function(k, d) {
  r <- 0
  for (b in seq_len(d)) {
    r <- 2 * r + (k %% 2)
    k <- k %/% 2
  }
  r
}

ti_closed_form <- function(x) {
  n <- length(x)
  J <- floor(log2(n))
  N <- 2^J
  S <- D <- matrix(0, J + 1, n)
  S[1, ] <- D[1, ] <- x
  for (d in seq_len(J)) {
    m <- 2^(J - d)
    h <- 2^(d - 1)
    for (k in 0:(2^d - 1)) {
      for (t in 0:(m - 1)) {
        a <- 2^d * t - bit_reverse(k, d)
        F <- sum(x[((a + 0:(h - 1)) %% N) + 1])
        G <- sum(x[((a + h + 0:(h - 1)) %% N) + 1])
        S[d + 1, k * m + t + 1] <- F + G
        D[d + 1, k * m + t + 1] <- F - G
      }
    }
  }
  list(sumtable = S, difftable = D)
}

# The pairs of each level, straight from the recursive definition: first and
# second members of the pair summed into each column of level d (0-based
# columns below 2^J), taken from the given row of the level above.
ti_pairs <- function(prev, J, d) {
  m <- 2^(J - d)
  col <- 0:(2^J - 1)
  k <- col %/% m
  t <- col %% m
  parent <- (k %/% 2) * 2 * m
  odd <- k %% 2 == 1
  a <- parent + ifelse(odd, (2 * t - 1) %% (2 * m), 2 * t)
  b <- parent + ifelse(odd, 2 * t, 2 * t + 1)
  list(first = prev[a + 1], second = prev[b + 1])
}

# Members of every pair of levels 1..J as J x 2^J matrices, with the sum table.
ti_members <- function(x) {
  J <- floor(log2(length(x)))
  N <- 2^J
  first <- second <- S <- matrix(0, J, N)
  prev <- x[seq_len(N)]
  for (d in seq_len(J)) {
    p <- ti_pairs(prev, J, d)
    first[d, ] <- p$first
    second[d, ] <- p$second
    S[d, ] <- prev <- p$first + p$second
  }
  list(first = first, second = second, sum = S)
}

# The reconstruction walk in plain R, with the same order of operations as
# the library (member = weight * node + offset; average = (U + V) * 0.5), so
# results can be compared bit for bit.
reconstruct_oracle <- function(top, left, right, weight) {
  J <- nrow(left)
  n <- ncol(left)
  z <- rep(top[1], n)
  if (J == 0) return(z)
  for (r in (J - 1):0) {
    L <- 2^(J - r); h <- L / 2
    for (k in 0:(2^r - 1)) {
      b <- k * L
      even <- b + 0:(h - 1) + 1
      odd <- b + h + 0:(h - 1) + 1
      U <- V <- numeric(L)
      U[seq(1, L, 2)] <- weight * z[even] + left[r + 1, even]
      U[seq(2, L, 2)] <- weight * z[even] + right[r + 1, even]
      f <- weight * z[odd] + left[r + 1, odd]
      V[c(L, 2 * seq_len(h - 1))] <- f
      V[seq(1, L, 2)] <- weight * z[odd] + right[r + 1, odd]
      z[b + seq_len(L)] <- (U + V) * 0.5
    }
  }
  z
}

# Round trips lose a few ulps per level; relative to the signal's scale.
round_trip_tolerance <- 1e-12

expect_native_error <- function(object, class, message) {
  err <- tryCatch(object, error = identity)
  expect_s3_class(err, "error")
  expect_identical(class(err), c(class, "C++Error", "error", "condition"))
  expect_identical(conditionMessage(err), message)
  invisible(err)
}
