# Images: ti_denoise_image() against scikit-image's cycle-spun wavelet
# denoisers (BayesShrink and VisuShrink, db2, 16 shifts), TV (Chambolle) at
# its best weight, non-local means and waveslim's denoise.modwt.2d, on the
# same noisy images; the time per 512 x 512 image against the cycle-spun
# BayesShrink and the 2-D stationary transform against PyWavelets' swt2 and
# iswt2, one thread each, in alternating rounds; and the peak memory.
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

# ---- memory ---------------------------------------------------------------------------------

peak_kb <- function(code) {
  f <- tempfile(fileext = ".R")
  writeLines(c("suppressPackageStartupMessages(library(dorvix))", "set.seed(1)",
               "y <- matrix(rnorm(512 * 512, 128, 25), 512)", "invisible(gc())", code), f)
  log <- tempfile()
  system2("/usr/bin/time", c("-v", file.path(R.home("bin"), "Rscript"), f), stdout = FALSE,
          stderr = log)
  kb <- as.numeric(sub(".*: ", "", grep("Maximum resident", readLines(log), value = TRUE)))
  unlink(c(f, log))
  kb
}
base_kb <- peak_kb("z <- y + 0")
denoise_kb <- peak_kb("z <- ti_denoise_image(y, threads = 1L)")
image_mb <- 512 * 512 * 8 / 2^20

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
  "## Time per 512 x 512 image, one thread each",
  "",
  sprintf("Camera with Gaussian noise of sd 25, %d alternating rounds (a Python child for the peers, then", rounds),
  "this R process), medians:",
  "",
  sprintf("- `ti_denoise_image(y, threads = 1)`: %.3f s; scikit-image `cycle_spin(denoise_wavelet, max_shifts = 3, num_workers = 1)` (BayesShrink, db2): %.3f s; ratio %.2f.",
          stats::median(ours_t), stats::median(theirs_t), stats::median(ours_t) / stats::median(theirs_t)),
  sprintf("- 2-D stationary transform and its inverse (sym4, 4 levels): `wavelet_reconstruct2d(wavelet_decompose2d(...))` %.3f s; PyWavelets `iswt2(swt2(...))` %.3f s; ratio %.2f.",
          stats::median(swt_t), stats::median(pywt_t), stats::median(swt_t) / stats::median(pywt_t)),
  "",
  "## Peak memory",
  "",
  sprintf("Maximum resident size of an R process denoising a 512 x 512 image less that of one that only copies it: %.0f MB, %.1f times the image (%.1f MB); the bound of `?ti_denoise_image` is 3J + 9 arrays of the continued image (J = 5: 24 arrays of 576 x 576, %.0f MB).",
          (denoise_kb - base_kb) / 1024, (denoise_kb - base_kb) / 1024 / image_mb, image_mb,
          24 * 576^2 * 8 / 2^20))
if (!quick) writeLines(lines, file.path(here, "IMAGES.md"))
writeLines(lines)
