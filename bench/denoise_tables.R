# The per-case tables of bench/DENOISE.md, in Markdown, from the results that
# bench/denoise_compare.R left in out/bench/:
#
#   Rscript bench/denoise_tables.R [DIR]      # DIR: out/bench by default
dir <- if (length(commandArgs(TRUE))) commandArgs(TRUE)[1] else file.path("out", "bench")
fmt <- function(x, d = 3) vapply(x, function(v) if (is.na(v)) "" else format(signif(v, d)), "")
pct <- function(x) sprintf("%.0f %%", 100 * x)
gm <- function(x) exp(mean(log(x)))
md <- function(df) {
  cat("| ", paste(names(df), collapse = " | "), " |\n|", strrep("---|", ncol(df)), "\n", sep = "")
  for (i in seq_len(nrow(df))) cat("| ", paste(df[i, ], collapse = " | "), " |\n", sep = "")
  cat("\n")
}
read <- function(name) {
  f <- file.path(dir, sprintf("denoise_%s.rds", name))
  if (!file.exists(f)) return(NULL)
  r <- readRDS(f)
  if (!is.null(r$estimator)) r$estimator <- trimws(r$estimator)
  r
}

# Generative parts: by family, by signal-to-noise ratio and by noise shape.
by <- function(r, key, uneven) {
  groups <- split(r, r[[key]])
  do.call(rbind, lapply(names(groups), function(k) {
    g <- groups[[k]]
    row <- data.frame(group = k, cases = nrow(g), ratio = fmt(gm(g$ratio)),
                      lowest = pct(mean(g$ratio < 1)), above_1.25 = pct(mean(g$ratio > 1.25)),
                      worst = fmt(max(g$ratio)), spline = pct(mean(g$estimator == "spline")),
                      haar_hard = pct(mean(g$estimator == "haar hard")))
    if (uneven) {
      v <- g$default / g$given_sd
      row$vs_given <- fmt(gm(v))
      row$within_1.25 <- pct(mean(v <= 1.25))
      row$above_2 <- pct(mean(v > 2))
    } else {
      row$local <- pct(mean(g$local))
    }
    row
  }))
}
for (part in c("constant", "uneven", "counts")) {
  r <- read(paste0("generative_", part))
  if (is.null(r)) next
  uneven <- part == "uneven"
  if (part != "counts")
    r$snr_band <- cut(r$snr, c(1, 3, 6, 10), c("SNR 1-3", "SNR 3-6", "SNR 6-10"),
                      include.lowest = TRUE)
  r$length <- cut(r$n, c(0, 1500, 4000, Inf), c("n < 1500", "1500-4000", "> 4000"))
  cat(sprintf("### Generative, %s: %d cases (seeds %d-%d)\n\n", part, nrow(r), min(r$seed),
              max(r$seed)))
  md(by(r, "family", uneven))
  md(rbind(by(r, "length", uneven), if (part != "counts") by(r, "snr_band", uneven),
           if (uneven) by(r, "noise", uneven)))
  worst <- head(r[order(-r$ratio), ], 8)
  cat("Largest ratios:\n\n")
  md(data.frame(family = worst$family, seed = worst$seed, n = worst$n, snr = fmt(worst$snr, 2),
                noise = worst$noise, ratio_sd = fmt(worst$ratio_sd, 2), default = fmt(worst$default),
                best_peer = worst$best_peer, best_peer_mse = fmt(worst$best_peer_mse),
                ratio = fmt(worst$ratio), kept = ifelse(nzchar(worst$estimator), worst$estimator,
                                                        paste(worst$filter, worst$boundary))))
}

# Fixed parts: one row per case.
g <- read("gaussian")
if (!is.null(g)) {
  cat("### Gaussian, constant noise\n\n")
  md(data.frame(case = g$case, n = g$n, default = fmt(g$default), best_peer = g$best_peer,
                best_peer_mse = fmt(g$best_peer_mse), ratio = fmt(g$ratio), wins = g$wins,
                local = fmt(g$local, 2), choice = g$choice))
}
u <- read("uneven")
if (!is.null(u)) {
  cat("### Uneven noise\n\n`vs_given` is the default's error over the same engine's given the true sd curve.\n\n")
  md(data.frame(case = u$case, n = u$n, default = fmt(u$default), best_peer = u$best_peer,
                best_peer_mse = fmt(u$best_peer_mse), ratio = fmt(u$ratio), wins = u$wins,
                vs_given = fmt(u$vs_given), choice = u$choice))
}
k <- read("counts")
if (!is.null(k)) {
  cat("### Counts\n\n`total` is the largest |sum of the estimate / sum of the counts - 1| over the seeds.\n\n")
  md(data.frame(case = k$case, n = k$n, default = fmt(k$default), best_peer = k$best_peer,
                best_peer_mse = fmt(k$best_peer_mse), ratio = fmt(k$ratio), wins = k$wins,
                total = fmt(k$total, 2), choice = k$choice))
}
