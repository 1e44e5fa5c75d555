# Images: ti_denoise_image() against scikit-image's cycle-spun wavelet
# denoisers (BayesShrink and VisuShrink, db2, 16 shifts), TV (Chambolle) at
# its best weight, non-local means and waveslim's denoise.modwt.2d, on the
# same noisy images; the time at every size from 128 x 128 to 2048 x 2048,
# grey and colour, against the cycle-spun BayesShrink and the 2-D
# stationary transform against PyWavelets' swt2 and iswt2, one thread each,
# in alternating rounds; and the peak memory at 512 x 512 and 2048 x 2048.
#
#   R_LIBS=... Rscript bench/images.R [--quick]     writes out/bench/images/ and bench/IMAGES.md
#
# The images and their noise come from bench/images_peers.py (scikit-image's
# bundled images, two synthetic ones; Gaussian noise of sd 5 to 50 on the
# 0-255 scale, Poisson counts of peaks 5 to 100).  The method was tuned on
# five images (camera, coins, brick, shepp_logan_phantom, astronaut) with
# noise seed 1; every other row is an image and a seed not used then.
suppressPackageStartupMessages({library(dorvix); library(waveslim)})
args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args
python <- "/usr/bin/python3"
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1L])))
peers_py <- file.path(here, "images_peers.py")
out <- file.path(dirname(here), "out", "bench", "images")
dir.create(out, recursive = TRUE, showWarnings = FALSE)

read_image <- function(key, dim) array(readBin(file.path(out, paste0(key, ".bin")), "double",
                                               prod(dim)), dim)
psnr <- function(mse, peak) 10 * log10(peak^2 / mse)

# ---- quality ------------------------------------------------------------------------

if (!file.exists(file.path(out, "cases.json")) || !file.exists(file.path(out, "peers.csv"))) {
  system2(python, c(peers_py, "prepare", out))
  system2(python, c(peers_py, "peers", out))
}
cases <- jsonlite::fromJSON(file.path(out, "cases.json"), simplifyDataFrame = FALSE)
if (quick) cases <- Filter(function(k) k$tuning, cases)

ours <- do.call(rbind, lapply(cases, function(k) {
  y <- read_image(k$key, k$dim)
  truth <- read_image(if (k$family == "gaussian") paste0(k$image, ".truth")
                      else sprintf("%s_p%d.truth", k$image, k$level), k$dim)
  t <- system.time(est <- ti_denoise_image(y, family = k$family, threads = 1L))[["elapsed"]]
  d <- attr(est, "denoise")
  rows <- data.frame(key = k$key, peer = "dorvix", mse = mean((unclass(fitted(est)) - truth)^2),
                     seconds = t, note = sprintf("%s, %s%s", paste(unique(d$filter), collapse = "/"),
                                                 if (isTRUE(d$rule[1L] == "Wiener on posterior median"))
                                                   sprintf("Wiener (%s)", d$wiener_filter[1L]) else d$rule[1L],
                                                 if (k$family == "gaussian")
                                                   sprintf(", sigma %.3g", mean(d$sigma)) else ""))
  if (k$family == "gaussian" && length(k$dim) == 2L) {
    # waveslim's own defaults (la8, 4 levels, universal hard), on the image
    # cut to a multiple of 2^4 where it needs one.
    r <- k$dim %/% 16 * 16
    t <- system.time(w <- waveslim::denoise.modwt.2d(y[seq_len(r[1]), seq_len(r[2])]))[["elapsed"]]
    rows <- rbind(rows, data.frame(key = k$key, peer = "waveslim", seconds = t, note = "",
                                   mse = mean((w - truth[seq_len(r[1]), seq_len(r[2])])^2)))
  }
  rows
}))
theirs <- utils::read.csv(file.path(out, "peers.csv"), stringsAsFactors = FALSE)
all <- rbind(ours, theirs[, names(ours)])
info <- do.call(rbind, lapply(cases, function(k)
  data.frame(key = k$key, image = k$image, kind = k$kind, family = k$family, level = k$level,
             seed = k$seed, size = paste(k$dim, collapse = " x "), tuning = k$tuning)))
all <- merge(all, info, by = "key")
all$psnr <- psnr(all$mse, ifelse(all$family == "gaussian", 255, all$level))
utils::write.csv(all, file.path(out, "results.csv"), row.names = FALSE)

peer_names <- c("skimage_bayes", "skimage_visu", "tv_best", "nl_means", "waveslim")
table_rows <- lapply(split(all, all$key), function(r) {
  mine <- r$psnr[r$peer == "dorvix"]
  others <- r[r$peer %in% peer_names, ]
  best <- others[which.max(others$psnr), ]
  data.frame(image = r$image[1], kind = r$kind[1], size = r$size[1], family = r$family[1],
             level = r$level[1], seed = r$seed[1], tuning = r$tuning[1], dorvix = mine,
             bayes = r$psnr[r$peer == "skimage_bayes"], visu = r$psnr[r$peer == "skimage_visu"],
             tv = r$psnr[r$peer == "tv_best"], nlm = r$psnr[r$peer == "nl_means"],
             waveslim = if (any(r$peer == "waveslim")) r$psnr[r$peer == "waveslim"] else NA,
             best_peer = best$peer, margin = mine - best$psnr, choice = r$note[r$peer == "dorvix"])
})
tab <- do.call(rbind, table_rows)
tab <- tab[order(tab$tuning, tab$family, tab$image, tab$level), ]

# ---- speed: alternating rounds, one thread each ------------------------------------------

rounds <- if (quick) 3L else 7L
set.seed(11)
camera <- read_image("camera.truth", c(512, 512))
y <- camera + rnorm(length(camera), sd = 25)
x4 <- y / 255
ours_t <- theirs_t <- swt_t <- pywt_t <- numeric(rounds)
invisible(ti_denoise_image(y, threads = 1L))
for (i in seq_len(rounds)) {
  p <- as.numeric(strsplit(system2(python, c(peers_py, "time", out), stdout = TRUE), " ")[[1]])
  theirs_t[i] <- p[1]
  pywt_t[i] <- p[2] + p[3]
  ours_t[i] <- system.time(ti_denoise_image(y, threads = 1L))[["elapsed"]]
  swt_t[i] <- system.time(wavelet_reconstruct2d(wavelet_decompose2d(x4, "sym4", 4, "stationary",
                                                                     threads = 1L)))[["elapsed"]]
}

# Every size from 128 x 128 to 2048 x 2048, grey (camera) and colour
# (astronaut), tiled from the 512 x 512 images, Gaussian noise of sd 25 on
# the 0-255 scale, on the 0-1 scale scikit-image takes: in each round the
# Python child times scikit-image's cycle-spun BayesShrink once per image,
# then this process times ti_denoise_image() (the mean of 10 calls up to
# 256 x 256, where one call takes milliseconds).
sides <- if (quick) c(128L, 512L) else c(128L, 256L, 512L, 1024L, 2048L)
astronaut <- read_image("astronaut.truth", c(512, 512, 3))
speed <- list()
for (colour in c(FALSE, TRUE)) for (n in sides) {
  set.seed(11)
  at <- (seq_len(n) - 1) %% 512 + 1
  v <- if (colour) astronaut[at, at, , drop = FALSE] else camera[at, at]
  v <- (v + rnorm(length(v), sd = 25)) / 255
  key <- sprintf("speed_%s_%d", if (colour) "colour" else "grey", n)
  writeBin(as.vector(v), file.path(out, paste0(key, ".bin")))
  speed[[key]] <- list(key = key, dim = dim(v), image = v, side = n, colour = colour,
                       calls = if (n <= 256) 10L else 1L)
}
writeLines(jsonlite::toJSON(unname(lapply(speed, `[`, c("key", "dim"))), auto_unbox = TRUE),
           file.path(out, "speed.json"))
for (k in speed) invisible(ti_denoise_image(k$image, threads = 1L))
ours_s <- theirs_s <- matrix(NA_real_, rounds, length(speed), dimnames = list(NULL, names(speed)))
for (i in seq_len(rounds)) {
  p <- utils::read.table(text = system2(python, c(peers_py, "sizes", out), stdout = TRUE),
                         col.names = c("key", "seconds"))
  theirs_s[i, p$key] <- p$seconds
  for (k in speed)
    ours_s[i, k$key] <- system.time(for (j in seq_len(k$calls))
      ti_denoise_image(k$image, threads = 1L))[["elapsed"]] / k$calls
}
speed_ratio <- ours_s / theirs_s

# ---- memory ---------------------------------------------------------------------------------

peak_kb <- function(code) {
  f <- tempfile(fileext = ".R")
  writeLines(c("suppressPackageStartupMessages(library(dorvix))", "set.seed(1)",
               code[-length(code)], "invisible(gc())", code[length(code)]), f)
  log <- tempfile()
  system2("/usr/bin/time", c("-v", file.path(R.home("bin"), "Rscript"), f), stdout = FALSE,
          stderr = log)
  kb <- as.numeric(sub(".*: ", "", grep("Maximum resident", readLines(log), value = TRUE)))
  unlink(c(f, log))
  kb
}
peak_mb <- function(side) {
  code <- sprintf("y <- matrix(rnorm(%d^2, 128, 25), %d)", side, side)
  (peak_kb(c(code, "z <- ti_denoise_image(y, threads = 1L)")) - peak_kb(c(code, "z <- y + 0"))) / 1024
}
# The bound: 3J + 9 arrays of the continued image (J the default depth, the
# image continued 32 pixels past each edge).
bound_mb <- function(side) {
  J <- min(5, floor(log2(side)) - 3)
  (3 * J + 9) * (side + 64)^2 * 8 / 2^20
}
memory <- data.frame(side = c(512L, 2048L))
memory$peak <- vapply(memory$side, peak_mb, 0)
memory$bound <- vapply(memory$side, bound_mb, 0)

# ---- the write-up ---------------------------------------------------------------------------

fmt <- function(v, d = 2) ifelse(is.na(v), "", formatC(v, format = "f", digits = d))
md_rows <- with(tab, sprintf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |",
  image, kind, size, ifelse(family == "gaussian", sprintf("sd %d", level), sprintf("peak %d", level)),
  ifelse(tuning, "tuning (1)", sprintf("held out (%d)", seed)), fmt(dorvix), fmt(bayes), fmt(visu),
  fmt(tv), fmt(nlm), fmt(waveslim), best_peer, fmt(margin), choice))
held <- tab[!tab$tuning, ]
summary_line <- function(t) sprintf(
  "%d of %d rows above the best peer; margin median %.2f dB, from %.2f to %.2f dB",
  sum(t$margin > 0), nrow(t), stats::median(t$margin), min(t$margin), max(t$margin))
lines <- c(
  "# Images: ti_denoise_image() and its peers",
  "",
  sprintf("Made by `Rscript bench/images.R` on %s (%s, %d cores; load when it started: %s). PSNR in dB",
          format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"), R.version.string,
          parallel::detectCores(), paste(round(as.numeric(strsplit(sub(".*average: ", "",
            system("uptime", intern = TRUE)), ", ")[[1]]), 2), collapse = " ")),
  "(Gaussian: of the 0-255 scale; counts: of the peak intensity), the noise not clipped. Peers on the same",
  "noisy images: scikit-image 0.19's `denoise_wavelet` (db2, soft, BayesShrink and VisuShrink) cycle-spun",
  "over 16 shifts, TV (Chambolle) at the weight of least error (an oracle: it reads the truth), non-local",
  "means (fast mode, patches 5, distance 6, h = 0.8 sigma, sigma from `estimate_sigma`), waveslim's",
  "`denoise.modwt.2d` (its defaults: la8, 4 levels, universal hard; grey Gaussian images, cut to a",
  "multiple of 16). Counts: the peers on Anscombe's root with sd 1 and the same closed-form inverse.",
  "dorvix: `ti_denoise_image(y)` with every default (noise estimated).",
  "",
  "The method was tuned on camera, coins, brick, shepp_logan_phantom and astronaut with noise seed 1",
  "(the rows marked tuning); every other row is an image or a seed that was not used while tuning.",
  "",
  sprintf("- Held-out rows: %s.", summary_line(held)),
  sprintf("- Held-out Gaussian rows: %s.", summary_line(held[held$family == "gaussian", ])),
  sprintf("- Held-out count rows: %s.", summary_line(held[held$family == "poisson", ])),
  sprintf("- Tuning rows: %s.", summary_line(tab[tab$tuning, ])),
  "",
  "Held-out rows below the best peer (the noise sd dorvix estimated is in its last column):",
  "",
  with(held[held$margin <= 0, ], sprintf("- %s, %s %d: %.2f dB below %s%s.", image,
    ifelse(family == "gaussian", "sd", "peak"), level, -margin, best_peer,
    ifelse(family == "gaussian", sprintf(" (%s)", sub(".*sigma ", "noise sd estimated ", choice)), ""))),
  "",
  "| image | kind | size | noise | rows (seed) | dorvix | BayesShrink | VisuShrink | TV best | NL means | waveslim | best peer | margin | dorvix chose |",
  "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|",
  md_rows,
  "",
  "## The signal's stages over two axes",
  "",
  "The image denoiser runs the signal denoiser's stages (one method table, one table of ends, the same shrinkage rules, empirical Bayes prior and fit rule, Wiener constant, MAD noise estimate and Anscombe root). Against the code before (2027-01-04, main a3120e7), over the 98 cases above and a table of 282 small cases (every threshold, rule, end, filter, depth, colour, frames, counts, sizes from 1 x 8 to 128 x 37):",
  "",
  "- Identical to the bit wherever the stage was the same: the estimates of the fixed choices and their thresholds, the noise level, the priors and thresholds of the adaptive path, the Wiener constants.",
  "- Changed: a subband's posterior median is computed, as for signals, where the subband has fewer coefficients above its threshold than the table of the median has points (4097), and read from the table (within 1e-7 noise sds) only where that is cheaper: the largest change of an estimate is 2.5e-9 of its largest value (rocket, sd 50), of a candidate's risk 3e-5 of it; no choice changed, no PSNR moved in the second decimal.",
  "- New for images: threshold = \"level\" (the universal threshold of a subband's N / 4^j coefficients in one basis), from the same row as for signals.",
  "- Kept, by error on the tuning rows (a build of each variant, on the cases above and on centre crops of 64 x 96, 128 x 128 and 256 x 256 with seeds 1 and 2001): the images' prior fit on at most 4096 coefficients per subband (the signals' 16384: PSNR change on the tuning rows -0.003 dB mean on the whole images, -0.006 to +0.026 on the crops; held out -0.002 dB, from -0.12 to +0.10; 2.7 times the fit's work at 512 x 512), and the noise read from the decimated finest diagonal subband (the whole stationary finest level, as for signals: medians of the change 0.000 to +0.003 dB on the tuning rows, held out -0.016 dB mean, from -0.87 to +0.58; four times the noise step's work).",
  "",
  "## Time, one thread each",
  "",
  sprintf("Every size from 128 x 128 to 2048 x 2048, grey (camera) and colour (astronaut) tiled from the 512 x 512 images, noise sd 25 of 255, on the 0-1 scale; %d alternating rounds (a Python child timing scikit-image `cycle_spin(denoise_wavelet, max_shifts = 3, num_workers = 1)` (BayesShrink, db2, soft; colour through YCbCr) once per image, then this R process timing `ti_denoise_image(y, threads = 1)`, the mean of 10 calls up to 256 x 256); medians, and the ratio's range over the rounds:", rounds),
  "",
  "| image | size | dorvix (s) | scikit-image (s) | ratio | ratio's range |",
  "|---|---|---|---|---|---|",
  vapply(speed, function(k) sprintf("| %s | %d x %d%s | %.4f | %.4f | %.2f | %.2f-%.2f |",
    if (k$colour) "colour" else "grey", k$side, k$side, if (k$colour) " x 3" else "",
    stats::median(ours_s[, k$key]), stats::median(theirs_s[, k$key]), stats::median(speed_ratio[, k$key]),
    min(speed_ratio[, k$key]), max(speed_ratio[, k$key])), ""),
  "",
  "Where the time goes (valgrind's callgrind, instructions of one call on the grey image, which do not depend on the machine's load): at 128 x 128, 203 million (219 million before: the last candidate's transform held for the winner, the prior's fit reading log G alone, the posterior median computed where its table does not pay, the weight's root stopped when Newton's step is below rounding; the pilot's transform made again where the Wiener stage starts in its basis, which keeps the peak at its bound), of which the priors' fits (the marginal likelihood over six scales: log G, its exponential, the weight's root and log1p for every coefficient sampled) 29 %, the 2-D filter loops 40 %, the inverses 18 %, the Wiener stage 11 %; 256 x 256: 673 million (745 before); 512 x 512: 1.92 billion (2.08 before). A reflected image is continued 32 pixels past each edge, so a 128 x 128 image is transformed as 192 x 192 (2.25 times its pixels, 1.27 times at 512 x 512): there the fixed cost is the margin, and 128 x 128 (grey and colour) is where the target is not met. Continued 16 pixels past each edge, the 128 x 128 grey image took 0.81 of scikit-image's time (a build with that margin, 7 alternating rounds) at a PSNR change of -0.040 dB on the tuning crops of 128 x 128 (-0.006 held out; -0.99 on one held-out whole image, where the ranking changed); the margin is left as it is, as every estimate is. The fixed costs of a small call (2027-01-05, branch speed2; callgrind over 3 calls on a 128 x 128 grey image less one call): 199 million instructions per call (204 before: a subband's posterior median finds its prior's constants once and returns |x| - a far past the threshold without an exponential, the same values to the bit), of which the R side and the glue's checks and list 1.3 million (0.7 %); the tables made once per process 11 million in the first call; the 2-D filter loops 75 %. Nothing fixed is left to cut at that size but the margin.",
  "",
  sprintf("Camera at 512 x 512 with noise of sd 25, %d alternating rounds: the 2-D stationary transform and its inverse (sym4, 4 levels) `wavelet_reconstruct2d(wavelet_decompose2d(...))` %.3f s; PyWavelets `iswt2(swt2(...))` %.3f s; ratio %.2f.",
          rounds, stats::median(swt_t), stats::median(pywt_t), stats::median(swt_t) / stats::median(pywt_t)),
  "",
  "## Peak memory",
  "",
  "Maximum resident size of an R process denoising an image (Gaussian noise, every default) less that of one that only copies it, against the bound of `?ti_denoise_image`, 3J + 9 arrays of the continued image (the image and 32 pixels past each edge; J the default depth):",
  "",
  sprintf("- %d x %d: %.1f MB measured; the bound %.1f MB (J = %d: %d arrays of %d x %d).", memory$side, memory$side,
          memory$peak, memory$bound, pmin(5, floor(log2(memory$side)) - 3),
          3 * pmin(5, floor(log2(memory$side)) - 3) + 9, memory$side + 64, memory$side + 64))
if (!quick) writeLines(lines, file.path(here, "IMAGES.md"))
writeLines(lines)
