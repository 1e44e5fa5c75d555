# The local noise option against one noise level: error of the procedure
# with noise = "local" and with noise = "constant", on noise whose sd rises
# smoothly from 1 to 4 (2.5 - 1.5 cos(pi t)) and on constant unit noise; the
# four classic functions at sd 7. Also how often noise = "auto" turns local.
#   R_LIBS=... Rscript bench/quality/local_noise.R [n] [seeds]
suppressPackageStartupMessages(library(dorvix))
source("tests/testthat/helper-denoise-reference.R")
args <- commandArgs(TRUE)
sizes <- if (length(args)) as.integer(args[1]) else c(1024, 8192)
seeds <- seq_len(if (length(args) > 1) as.integer(args[2]) else 10)
for (n in sizes) {
  t <- seq_len(n) / n
  for (noise in c("uneven", "constant")) for (name in c("blocks", "bumps", "heavisine", "doppler")) {
    f <- test_signal(name, n, sd = 7)
    sd_t <- if (noise == "uneven") 2.5 - 1.5 * cos(pi * t) else rep(1, n)
    out <- vapply(seeds, function(seed) {
      set.seed(seed); y <- f + sd_t * rnorm(n)
      const <- ref_denoise(y, noise = "constant")
      local <- ref_local_sigma(y - const)
      est <- ref_denoise(y, sigma = local)
      c(constant = mean((const - f)^2), local = mean((est - f)^2),
        auto_local = max(local) >= 2.5 * min(local), sd_err = sqrt(mean((local / sd_t - 1)^2)))
    }, numeric(4))
    m <- rowMeans(out)
    cat(sprintf("n=%-5d %-8s %-10s constant %.4g  local %.4g  local/constant %.3f  auto picks local %d/%d  rms rel. error of sd %.3f\n",
                n, noise, name, m[1], m[2], m[2] / m[1], sum(out[3, ] == 1), length(seeds), m[4]))
  }
}
