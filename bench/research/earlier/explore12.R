# Exploration 12: count procedure variants against the count peers.
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/peers.R")
args <- commandArgs(TRUE); n <- as.integer(args[1]); seeds <- seq_len(as.integer(args[2]))
back <- function(D) pmax((D / 2)^2 - 1 / 8, 0)
for (mu in c(1, 10, 100)) for (name in c("blocks", "bumps", "heavisine", "doppler")) {
  lam <- test_intensity(name, n, mu)
  out <- sapply(seeds, function(seed) {
    set.seed(seed); x <- rpois(n, lam); D <- ref_anscombe(x)
    auto <- ref_denoise(D); const <- ref_denoise(D, noise = "constant"); one <- ref_denoise(D, sigma = 1)
    ms <- ref_poisson_multiscale(x)
    e <- function(v) mean((v - lam)^2)
    c(peer_auto = e(back(auto)), peer_ms = e(ms), peer_ws = e(back(waveslim_universal(D, "la8"))),
      const = e(ref_anscombe_inverse(const)), one = e(ref_anscombe_inverse(one)),
      avg_const = e((ref_anscombe_inverse(const) + ms) / 2), avg_one = e((ref_anscombe_inverse(one) + ms) / 2))
  })
  m <- rowMeans(out)
  cat(sprintf("mean %3d %-10s", mu, name), sprintf("%s %.4g", names(m), m), " best peer", round(min(m[1:3]), 4), "\n")
}
