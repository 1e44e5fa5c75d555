# Test functions beyond the four of Donoho and Johnstone, from published
# closed forms, sampled at t_i = i / n like test_signal().

# Piecewise polynomial of Nason and Silverman (1994), "The discrete wavelet
# transform in S", J. Comput. Graph. Statist. 3, 163-191: a cubic, a jump,
# and a kink.
nason_ppoly <- function(t) {
  ifelse(t < 0.5, 4 * t^2 * (3 - 4 * t),
         ifelse(t < 0.75, (4 / 3) * t * (4 * t^2 - 10 * t + 7) - 1.5,
                (16 / 3) * t * (t - 1)^2))
}

# Cusp of Donoho's WaveLab test suite: sqrt(|t - 0.37|), smooth but for a
# square-root singularity, and unequal at the two ends (not periodic).
wavelab_cusp <- function(t) sqrt(abs(t - 0.37))

bench_signal <- function(name, n, sd = NULL) {
  f <- switch(name,
    ppoly = nason_ppoly(seq_len(n) / n),
    cusp = wavelab_cusp(seq_len(n) / n),
    dorvix::test_signal(name, n))
  if (!is.null(sd)) f <- f * (sd / stats::sd(f))
  f
}
