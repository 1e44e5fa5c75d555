# Exploration 8: counts.
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
source("bench/quality/peers.R")
args <- commandArgs(TRUE)
n <- if (length(args)) as.integer(args[1]) else 1024
seeds <- if (length(args) > 1) seq_len(as.integer(args[2])) else 1:3
gauss <- function(y, sigma) {
  fbs <- list(c("haar", "periodic"), c("haar", "reflection"), c("la8", "periodic"), c("la8", "reflection"))
  eb <- lapply(fbs, function(fb) ref_candidate(y, sigma, fb[1], "eba", "eb", boundary = fb[2]))
  k <- which.min(sapply(eb, `[[`, "sure"))
  list(eb = eb[[k]]$estimate, w = ref_wiener_stage(y, sigma, fbs[[k]][1], fbs[[k]][2])$estimate)
}
simple_inv <- function(D) pmax((D / 2)^2 - 1 / 8, 0)
for (mu in c(1, 10, 100)) for (name in c("blocks", "bumps", "heavisine", "doppler")) {
  lam <- test_intensity(name, n, mu)
  out <- sapply(seeds, function(seed) {
    set.seed(seed); x <- rpois(n, lam)
    D <- ref_anscombe(x)
    g1 <- gauss(D, 1); ge <- gauss(D, ref_sigma(D))
    c(ms = mean((ref_poisson_multiscale(x) - lam)^2),
      ws_la8 = mean((simple_inv(waveslim_universal(D, "la8")) - lam)^2),
      a_w1_mf = mean((ref_anscombe_inverse(g1$w) - lam)^2),
      a_w1_si = mean((simple_inv(g1$w) - lam)^2),
      a_we_mf = mean((ref_anscombe_inverse(ge$w) - lam)^2),
      a_eb1_mf = mean((ref_anscombe_inverse(g1$eb) - lam)^2))
  })
  m <- rowMeans(out)
  cat(sprintf("mean %3d %-10s", mu, name), sprintf("%s %.4g", names(m), m), "| ratio best-ours/best-peer",
      round(min(m[3:6]) / min(m[1:2]), 3), "\n")
}
