# Pointwise bands of ti_denoise(se = TRUE): how often the 95 % band covers
# the truth, near discontinuities and elsewhere, how wide it is against
# mgcv's adaptive smoother's Bayesian band (what the standard errors cost is
# timed in bench/run.R).
#
#   R_LIBS=.lib Rscript bench/bands.R [--quick] [--per-family=N] [--cores=N]
#
# Cases: the generative families of bench/families.R (report seeds 1001..,
# N per family and part, 200 by default: constant noise, uneven noise,
# counts), and the fixed test functions of bench/signals.R (24 functions,
# signal-to-noise ratio 3 and 7, n = 1024 and 4096, 10 seeds).  Coverage of
# a signal is the share of its values whose truth lies within the band
# (confint(est, level = 0.95)); a discontinuity is a step of the truth
# larger than the noise sd there and than 5 times the median step, and
# "near" is within 8 values of one.  mgcv's band: predict(gam(y ~ s(t, bs =
# "ad"), method = "REML"), se.fit = TRUE), fit -/+ 1.96 se (Gaussian cases).
# Widths are compared on the signals both bands cover (coverage >= 0.92).
# Writes out/bench/bands_<part>.rds and prints the tables bench/BANDS.md
# quotes.
suppressPackageStartupMessages({
  library(dorvix)
  library(parallel)
  library(mgcv)
})
source("bench/signals.R")
source("bench/families.R")

args <- commandArgs(TRUE)
quick <- "--quick" %in% args
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit)) sub(sprintf("^--%s=", name), "", hit[1]) else default
}
per_family <- as.integer(option("per-family", if (quick) 4 else 200))
cores <- as.integer(option("cores", if (quick) 1 else 2))
dir.create("out/bench", showWarnings = FALSE, recursive = TRUE)
options(width = 160)
gm <- function(x) exp(mean(log(x)))

near_steps <- function(f, s) {
  n <- length(f)
  step <- abs(diff(f))
  jump <- which(step > pmax(rep_len(s, n)[-1], 5 * stats::median(step)))
  near <- rep(FALSE, n)
  for (j in jump) near[max(1, j - 8):min(n, j + 9)] <- TRUE
  near
}

# One signal: our band's coverage (all values, near steps, elsewhere) and
# mean width; mgcv's likewise for Gaussian noise.
one_case <- function(f, y, s, counts) {
  est <- if (counts) ti_denoise(y, family = "poisson", se = TRUE) else ti_denoise(y, se = TRUE)
  band <- confint(est, level = 0.95)
  inside <- f >= band[, 1] & f <= band[, 2]
  near <- near_steps(f, if (counts) sqrt(f) else s)
  out <- c(coverage = mean(inside), near = if (any(near)) mean(inside[near]) else NA,
           away = mean(inside[!near]), width = mean(band[, 2] - band[, 1]),
           estimator_spline = identical(attr(est, "denoise")$estimator, "spline"))
  if (!counts) {
    t <- seq_along(y) / length(y)
    g <- stats::predict(mgcv::gam(y ~ s(t, bs = "ad"), method = "REML"), se.fit = TRUE)
    lo <- as.vector(g$fit - 1.96 * g$se.fit)
    hi <- as.vector(g$fit + 1.96 * g$se.fit)
    m_inside <- f >= lo & f <= hi
    out <- c(out, mgcv_coverage = mean(m_inside),
             mgcv_near = if (any(near)) mean(m_inside[near]) else NA,
             mgcv_width = mean(hi - lo))
  }
  out
}

summarise <- function(res, by, counts) {
  groups <- split(res, res[[by]])
  rows <- lapply(names(groups), function(g) {
    r <- groups[[g]]
    both <- !counts & r$coverage >= 0.92 & r$mgcv_coverage >= 0.92
    data.frame(group = g, signals = nrow(r), coverage = mean(r$coverage),
               near = mean(r$near, na.rm = TRUE), away = mean(r$away),
               in_0.92_0.98 = mean(r$coverage >= 0.92 & r$coverage <= 0.98),
               mgcv_coverage = if (counts) NA else mean(r$mgcv_coverage),
               mgcv_near = if (counts) NA else mean(r$mgcv_near, na.rm = TRUE),
               width_vs_mgcv = if (counts || !any(both)) NA else gm(r$width[both] / r$mgcv_width[both]),
               stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}

started <- Sys.time()
for (part in c("constant", "uneven", "counts")) {
  counts <- part == "counts"
  jobs <- expand.grid(family = signal_families, seed = report_seeds(per_family), stringsAsFactors = FALSE)
  rows <- mclapply(seq_len(nrow(jobs)), function(k) {
    cs <- draw_case(part, jobs$family[k], jobs$seed[k])
    y <- noisy(cs)
    c(family = jobs$family[k], as.list(one_case(cs$f, y, cs$s, counts)))
  }, mc.cores = cores, mc.preschedule = FALSE)
  res <- do.call(rbind, lapply(rows, as.data.frame, stringsAsFactors = FALSE))
  saveRDS(res, sprintf("out/bench/bands_%s.rds", part))
  cat(sprintf("\n== bands, generative, %s: %d signals (seeds %d-%d)\n", part, nrow(res),
              min(report_seeds(per_family)), max(report_seeds(per_family))))
  print(format(summarise(res, "family", counts), digits = 3), row.names = FALSE)
}

fns <- c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp", "step", "wave", "blip",
         "angles", "parabolas", "tshsine", "spikes", "corner", "exp2", "bimodal", "sine",
         "rwcdoppler", "trendjump", "sawtooth", "chirp", "sunspots", "dax", "kobe")
if (quick) fns <- fns[1:4]
jobs <- expand.grid(name = fns, snr = c(3, 7), n = c(1024, 4096), seed = seq_len(if (quick) 1 else 10),
                    stringsAsFactors = FALSE)
rows <- mclapply(seq_len(nrow(jobs)), function(k) {
  j <- jobs[k, ]
  f <- scaled_signal(j$name, j$n, j$snr)
  set.seed(j$seed)
  y <- f + rnorm(j$n)
  c(case = j$name, as.list(one_case(f, y, 1, FALSE)))
}, mc.cores = cores, mc.preschedule = FALSE)
res <- do.call(rbind, lapply(rows, as.data.frame, stringsAsFactors = FALSE))
saveRDS(res, "out/bench/bands_fixed.rds")
cat(sprintf("\n== bands, fixed functions: %d signals\n", nrow(res)))
print(format(summarise(res, "case", FALSE), digits = 3), row.names = FALSE)

cat(sprintf("\nelapsed %.1f min\n", as.numeric(difftime(Sys.time(), started, units = "mins"))))
