# Exploration 13: counts with the root's noise sd taken from the intensity
# (the sd of Anscombe's root is a known function of lambda), lambda from a
# first pass at one estimated sd.
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/peers.R")
args <- commandArgs(TRUE); n <- as.integer(args[1]); seeds <- seq_len(as.integer(args[2]))
back <- function(D) pmax((D / 2)^2 - 1 / 8, 0)
for (mu in c(1, 10, 100)) for (name in c("blocks", "bumps", "heavisine", "doppler")) {
  lam <- test_intensity(name, n, mu)
  out <- sapply(seeds, function(seed) {
    set.seed(seed); x <- rpois(n, lam); D <- ref_anscombe(x)
    const <- ref_denoise(D, noise = "constant"); ms <- ref_poisson_multiscale(x)
    l0 <- ref_anscombe_inverse(const)
    e <- function(v) mean((v - lam)^2)
    r <- c(peer_auto = e(back(ref_denoise(D))), peer_ms = e(ms), peer_ws = e(back(waveslim_universal(D, "la8"))),
           const = e(ref_anscombe_inverse(const)))
    for (fl in c(0.25, 0.5)) {
      sdm <- ref_anscombe_sd(pmax(l0, fl))
      m1 <- ref_anscombe_inverse(ref_denoise(D, sigma = sdm))
      r[paste0("model", fl)] <- e(m1)
      r[paste0("model", fl, "_avg")] <- e((m1 + ms) / 2)
    }
    r
  })
  m <- rowMeans(out)
  cat(sprintf("mean %3d %-10s", mu, name), sprintf("%s %.4g", names(m), m), " best peer", signif(min(m[1:3]), 4), "\n")
}
