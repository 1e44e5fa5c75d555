# Denoise the classic test signals and a Poisson count series with dorvix,
# print the errors and draw truth, noisy and denoised signals to a PNG.
#
#   Rscript tools/demo.R [figure.png]      (default: demo-denoise.png here)
suppressPackageStartupMessages(library(dorvix))

args <- commandArgs(trailingOnly = TRUE)
png_path <- if (length(args) >= 1) args[[1]] else "demo-denoise.png"

set.seed(2026)
n <- 2048
mse <- function(est, truth) mean((est - truth)^2)

cases <- lapply(c("blocks", "bumps", "heavisine", "doppler"), function(name) {
  truth <- test_signal(name, n, sd = 7)            # signal-to-noise ratio 7
  noisy <- truth + rnorm(n)
  list(name = name, truth = truth, noisy = noisy, denoised = ti_denoise(noisy))
})
# Noise whose sd rises from 1 to 4 along the signal.
truth <- test_signal("heavisine", n, sd = 7)
noisy <- truth + seq(1, 4, length.out = n) * rnorm(n)
cases[[5]] <- list(name = "heavisine, rising noise", truth = truth, noisy = noisy,
                   denoised = ti_denoise(noisy))
rate <- test_intensity("bumps", n, mean = 10)
counts <- rpois(n, rate)
cases[[6]] <- list(name = "bumps counts (Poisson)", truth = rate, noisy = counts,
                   denoised = ti_denoise(counts, family = "poisson"))

cat(sprintf("dorvix %s: translation-invariant wavelet denoising, n = %d\n\n",
            utils::packageVersion("dorvix"), n))
cat("Gaussian noise, SNR 7: ti_denoise(y); Poisson counts, mean 10: ti_denoise(counts, \"poisson\")\n")
cat("The default chooses the filter and the ends per signal, and follows the noise level where it varies.\n\n")
cat(sprintf("%-24s %10s %12s %7s  %s\n", "signal", "MSE noisy", "MSE denoised", "ratio", "chosen"))
for (case in cases) {
  before <- mse(case$noisy, case$truth)
  after <- mse(case$denoised, case$truth)
  d <- attr(case$denoised, "denoise")
  chosen <- sprintf("%s, %s ends, %s noise", d$filter, d$boundary, d$noise)
  cat(sprintf("%-24s %10.4f %12.4f %6.1fx  %s\n", case$name, before, after, before / after, chosen))
}

grDevices::png(png_path, width = 1600, height = 2040, res = 120)
graphics::par(mfrow = c(6, 2), mar = c(2.2, 3.2, 2, 0.8), mgp = c(2, 0.6, 0), cex.main = 1)
t <- seq_len(n) / n
for (case in cases) {
  lim <- range(case$noisy, case$truth)
  graphics::plot(t, case$noisy, pch = 16, cex = 0.25, col = "grey55", ylim = lim,
                 xlab = "", ylab = "", main = paste(case$name, "- noisy and truth"))
  graphics::lines(t, case$truth, col = "black", lwd = 1.2)
  graphics::plot(t, case$truth, type = "l", col = "grey40", lwd = 2.5, ylim = lim,
                 xlab = "", ylab = "",
                 main = sprintf("%s - denoised (MSE %.3f)", case$name,
                                mse(case$denoised, case$truth)))
  graphics::lines(t, case$denoised, col = "firebrick", lwd = 1.2)
}
invisible(grDevices::dev.off())
cat(sprintf("\nfigure: %s (left: noisy, grey, and truth, black; right: truth, grey, and denoised, red)\n",
            normalizePath(png_path)))
