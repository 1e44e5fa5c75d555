# How exactly every transform gives its signal back: the worst RMS error of
# the inverse of the decomposition, per filter family, end and transform, over
# every filter of the family, every depth the ends allow and a few lengths
# (1-D) or one image (2-D).  PyWavelets' bar for every mode is RMS < 5e-11.
#
#   Rscript bench/roundtrip.R            # the regression cases, 1-D and 2-D
#   Rscript bench/roundtrip.R 1d         # 1-D only (also: cases, 2d)
#
# Prints Markdown tables (bench/ROUNDTRIP.md holds them).  A depth the
# package refuses is counted, not measured.
suppressPackageStartupMessages(library(dorvix))
options(width = 200)

args <- commandArgs(trailingOnly = TRUE)

# The work of one call, for instruction counts (bench/ROUNDTRIP.md says how):
#   Rscript bench/roundtrip.R cost standard|stationary none|dec|rec|per
# runs nothing, 5 reflected decompositions, 5 inverses or 5 periodic
# decompositions of a random walk of 2^16 values, la8, 6 levels.
if (length(args) == 3 && args[1] == "cost") {
  set.seed(1)
  x <- cumsum(rnorm(2^16))
  wd <- wavelet_decompose(x, "la8", 6, args[2], "reflection")
  for (i in seq_len(5)) switch(args[3],
    dec = wavelet_decompose(x, "la8", 6, args[2], "reflection"),
    rec = wavelet_reconstruct(wd),
    per = wavelet_decompose(x, "la8", 6, args[2], "periodic"),
    NULL)
  quit(save = "no")
}
dims <- if (length(args)) args else c("cases", "1d", "2d")
names_all <- names(dorvix:::wavelet_taps)
family <- sub("[0-9]+$", "", names_all)
rms <- function(a, b) sqrt(mean((a - b)^2))

# The depths to try: every one the ends give a side of n values (those of the
# 2n values of the signal and its mirror image with reflected ends).
full_depth <- function(n, type, boundary) {
  m <- if (boundary == "periodic") n else 2 * n
  if (type == "stationary") return(floor(log2(m)))
  J <- 0
  while (m %% 2^(J + 1) == 0) J <- J + 1
  J
}
depths <- function(sides, type, boundary)
  seq_len(min(vapply(sides, full_depth, 0, type = type, boundary = boundary)))

sweep_1d <- function() {
  rows <- list()
  for (f in names_all) for (type in c("standard", "stationary"))
    for (boundary in c("periodic", "reflection")) for (n in c(100, 128, 1000)) {
      set.seed(n)
      x <- runif(n)
      for (J in depths(n, type, boundary)) {
        r <- tryCatch(rms(wavelet_reconstruct(wavelet_decompose(x, f, J, type, boundary)), x),
                      error = function(e) NA_real_)
        rows[[length(rows) + 1L]] <- data.frame(filter = f, type = type, boundary = boundary,
                                                n = n, J = J, rms = r)
      }
    }
  do.call(rbind, rows)
}

sweep_2d <- function() {
  rows <- list()
  set.seed(2)
  x <- matrix(runif(64 * 96), 64, 96)
  for (f in names_all) for (type in c("standard", "stationary"))
    for (boundary in c("periodic", "reflection")) for (J in depths(dim(x), type, boundary)) {
      r <- tryCatch(rms(wavelet_reconstruct2d(wavelet_decompose2d(x, f, J, type, boundary)), x),
                    error = function(e) NA_real_)
      rows[[length(rows) + 1L]] <- data.frame(filter = f, type = type, boundary = boundary,
                                              n = length(x), J = J, rms = r)
    }
  do.call(rbind, rows)
}

summarise <- function(tab, title) {
  tab$family <- sub("[0-9]+$", "", tab$filter)
  keys <- unique(tab[c("family", "type", "boundary")])
  out <- do.call(rbind, lapply(seq_len(nrow(keys)), function(i) {
    k <- keys[i, ]
    s <- tab[tab$family == k$family & tab$type == k$type & tab$boundary == k$boundary, ]
    ok <- !is.na(s$rms)
    worst <- if (any(ok)) s[ok, ][which.max(s$rms[ok]), ] else s[1, ]
    data.frame(k, cases = nrow(s), refused = sum(!ok), over_5e_11 = sum(s$rms[ok] >= 5e-11),
               worst_rms = if (any(ok)) signif(max(s$rms[ok]), 3) else NA,
               worst_case = if (any(ok)) sprintf("%s n=%d J=%d", worst$filter, worst$n, worst$J)
                            else "", row.names = NULL)
  }))
  cat("\n", title, "\n\n", sep = "")
  cat("| ", paste(names(out), collapse = " | "), " |\n", sep = "")
  cat("|", paste(rep("---", ncol(out)), collapse = "|"), "|\n", sep = "")
  for (i in seq_len(nrow(out)))
    cat("| ", paste(vapply(out[i, ], function(v) format(v), ""), collapse = " | "), " |\n", sep = "")
}

# The cases that showed reflected round trips off by far more than rounding.
cases <- function() {
  set.seed(5)
  x <- runif(100)
  set.seed(1)
  w <- cumsum(rnorm(1024))
  set.seed(2)
  im <- matrix(runif(64 * 96), 64)
  wd <- wavelet_decompose(w, "d76", boundary = "reflection")
  two <- function(type) {
    wd <- wavelet_decompose2d(im, "c30", type = type, boundary = "reflection")
    rms(wavelet_reconstruct2d(wd), im)
  }
  rows <- c(
    "d76, 1 standard level, `runif(100)` (seed 5), RMS" =
      rms(wavelet_reconstruct(wavelet_decompose(x, "d76", 1, boundary = "reflection")), x),
    "la20, 3 stationary levels, random walk of 1024 (seed 1), max" =
      max(abs(wavelet_reconstruct(wavelet_decompose(w, "la20", 3, "stationary", "reflection")) - w)),
    "la20, 6 stationary levels, the same walk, max" =
      max(abs(wavelet_reconstruct(wavelet_decompose(w, "la20", 6, "stationary", "reflection")) - w)),
    "d76, default depth, the same walk, max / max abs(x)" =
      max(abs(wavelet_reconstruct(wd) - w)) / max(abs(w)),
    "c30, 64 x 96 `runif` image (seed 2), default depth, standard, RMS" = two("standard"),
    "c30, the same image, stationary, RMS" = two("stationary"))
  cat(sprintf("\nThe cases (d76's default depth: %d levels)\n\n| case | error |\n|---|---|\n",
              wd$levels))
  cat(sprintf("| %s | %.2g |\n", names(rows), rows), sep = "")
}

if ("cases" %in% dims) cases()
if ("1d" %in% dims) summarise(sweep_1d(), "1-D, lengths 100, 128, 1000 (runif)")
if ("2d" %in% dims) summarise(sweep_2d(), "2-D, a 64 x 96 image (runif)")
