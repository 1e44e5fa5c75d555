# The bands of ti_denoise(se = TRUE): how often the 95 % pointwise band
# covers the truth, overall and within 5 values of a jump or a peak; how
# often the 95 % band over the whole curve (confint(type = "simultaneous"))
# holds all of it, and how much narrower than the Bonferroni band it is; how
# wide the pointwise band is against mgcv's adaptive smoother's Bayesian
# band.  What the standard errors cost is timed in bench/run.R.
#
#   R_LIBS=.lib Rscript bench/bands.R [--quick] [--per-family=N] [--cores=N]
#                                     [--from=SEED] [--parts=a,b] [--no-fixed]
#   R_LIBS=.lib Rscript bench/bands.R --cost=N:CALLS:se|default|none
#
# Cases: the generative families of bench/families.R, N per family and part
# (100 by default; parts constant, uneven, mean, bursts, counts), on the
# seeds after --from (2000 by default: the report seeds of this round, never
# used in tuning; tune with --from=0, seeds 1..N); and the fixed test
# functions of bench/signals.R (24 functions, signal-to-noise ratio 3 and 7,
# n = 1000, 2048 and 3000, constant noise and noise that steps from sd 1 to
# 3 half way (scaled to mean square 1), 3 noise seeds from --from + 1).
# A signal's coverage is the share of its values whose truth lies in the
# band (confint(est, level = 0.95)).  A jump is a step of the truth larger
# than the noise sd there and than 5 times the median step; a peak a local
# extreme whose second difference is larger than the noise sd and than 5
# times the median one; "near" is within 5 values of either.  "whole" is the
# share of signals whose truth lies inside the simultaneous band everywhere;
# `sim_vs_bonf` is its multiplier over Bonferroni's, qnorm(1 - 0.025 / n).
# mgcv's band: predict(gam(y ~ s(t, bs = "ad"), method = "REML"), se.fit =
# TRUE), fit -/+ 1.96 se (Gaussian cases); widths are compared on the
# signals both bands cover (coverage >= 0.93), as a geometric mean.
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
per_family <- as.integer(option("per-family", if (quick) 3 else 100))
cores <- as.integer(option("cores", if (quick) 1 else 4))
from <- as.integer(option("from", 2000))
parts <- strsplit(option("parts", paste(case_parts, collapse = ",")), ",")[[1]]
# --cost=N:CALLS:WHAT (WHAT se, default or none): only CALLS calls of the
# default on one noisy Doppler signal of N values, with or without its band,
# for valgrind's instruction counts (bench/BANDS.md, "Cost").
cost <- option("cost", "")
if (nzchar(cost)) {
  fields <- strsplit(cost, ":")[[1]]
  n <- as.integer(fields[1])
  set.seed(1)
  y <- test_signal("doppler", n, sd = 7) + rnorm(n)
  if (fields[3] != "none")
    for (k in seq_len(as.integer(fields[2]))) ti_denoise(y, se = fields[3] == "se", threads = 1L)
  quit(save = "no")
}
dir.create("out/bench", showWarnings = FALSE, recursive = TRUE)
options(width = 200)
gm <- function(x) exp(mean(log(x)))

# Values within 5 of a jump (the step between i and i + 1) or a peak.
near_features <- function(f, s) {
  n <- length(f)
  s <- rep_len(s, n)
  step <- abs(diff(f))
  jump <- which(step > pmax(s[-1], 5 * stats::median(step)))
  d2 <- c(0, abs(diff(f, differences = 2)), 0)
  extreme <- c(FALSE, (f[-c(1, n)] - f[-c(n - 1, n)]) * (f[-c(1, n)] - f[-c(1, 2)]) > 0, FALSE)
  peak <- which(extreme & d2 > pmax(s, 5 * stats::median(d2)))
  near <- rep(FALSE, n)
  for (j in jump) near[max(1, j - 4):min(n, j + 5)] <- TRUE
  for (j in peak) near[max(1, j - 5):min(n, j + 5)] <- TRUE
  near
}

# One signal: the bands' coverage and widths, ours and mgcv's.
one_case <- function(f, y, s, counts) {
  est <- if (counts) ti_denoise(y, family = "poisson", se = TRUE) else ti_denoise(y, se = TRUE)
  n <- length(y)
  band <- confint(est, level = 0.95)
  whole <- confint(est, level = 0.95, type = "simultaneous")
  inside <- f >= band[, 1] & f <= band[, 2]
  near <- near_features(f, if (counts) sqrt(f) else s)
  d <- attr(est, "denoise")
  c_sim <- dorvix:::band_multiplier(d, 0.95, "simultaneous")
  out <- c(coverage = mean(inside), near = if (any(near)) mean(inside[near]) else NA,
           away = mean(inside[!near]), width = mean(band[, 2] - band[, 1]),
           whole = all(f >= whole[, 1] & f <= whole[, 2]),
           sim_vs_bonf = c_sim / stats::qnorm(1 - 0.025 / n),
           sim_vs_pointwise = c_sim / stats::qnorm(0.975))
  if (!counts) {
    t <- seq_len(n) / n
    g <- stats::predict(mgcv::gam(y ~ s(t, bs = "ad"), method = "REML"), se.fit = TRUE)
    lo <- as.vector(g$fit - 1.96 * g$se.fit)
    hi <- as.vector(g$fit + 1.96 * g$se.fit)
    m_inside <- f >= lo & f <= hi
    out <- c(out, mgcv_coverage = mean(m_inside),
             mgcv_near = if (any(near)) mean(m_inside[near]) else NA, mgcv_width = mean(hi - lo))
  }
  c(out, estimator = if (counts) NA else match(d$estimator, rownames(d$scores)))
}

summarise <- function(res, by, counts) {
  groups <- split(res, res[by], drop = TRUE, sep = " / ")
  rows <- lapply(names(groups), function(g) {
    r <- groups[[g]]
    both <- !counts & r$coverage >= 0.93 & r$mgcv_coverage >= 0.93
    data.frame(group = g, signals = nrow(r), coverage = mean(r$coverage),
               near = mean(r$near, na.rm = TRUE), away = mean(r$away),
               in_0.93_0.97 = mean(r$coverage >= 0.93 & r$coverage <= 0.97),
               whole = mean(r$whole), sim_vs_bonf = mean(r$sim_vs_bonf),
               mgcv_coverage = if (counts) NA else mean(r$mgcv_coverage),
               mgcv_near = if (counts) NA else mean(r$mgcv_near, na.rm = TRUE),
               width_vs_mgcv = if (counts || !any(both)) NA else gm(r$width[both] / r$mgcv_width[both]),
               both = if (counts) NA else sum(both), stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}

as_frame <- function(rows) do.call(rbind, lapply(rows, as.data.frame, stringsAsFactors = FALSE))
show <- function(title, table) {
  cat(sprintf("\n== %s\n", title))
  print(format(table, digits = 3), row.names = FALSE)
}

started <- Sys.time()
seeds <- report_seeds(per_family, from = from)
for (part in parts) {
  counts <- part == "counts"
  jobs <- expand.grid(family = signal_families, seed = seeds, stringsAsFactors = FALSE)
  rows <- mclapply(seq_len(nrow(jobs)), function(k) {
    cs <- draw_case(part, jobs$family[k], jobs$seed[k])
    c(family = jobs$family[k], noise = cs$noise, seed = jobs$seed[k],
      as.list(one_case(cs$f, noisy(cs), cs$s, counts)))
  }, mc.cores = cores, mc.preschedule = FALSE)
  res <- as_frame(rows)
  saveRDS(res, sprintf("out/bench/bands_%s.rds", part))
  show(sprintf("bands, generative, %s: %d signals (seeds %d-%d)", part, nrow(res), min(seeds),
               max(seeds)), summarise(res, "family", counts))
  if (part == "uneven") show("bands, generative, uneven, by noise shape", summarise(res, "noise", FALSE))
}

if (!"--no-fixed" %in% args) {
  fns <- c("blocks", "bumps", "heavisine", "doppler", "ppoly", "cusp", "step", "wave", "blip",
           "angles", "parabolas", "tshsine", "spikes", "corner", "exp2", "bimodal", "sine",
           "rwcdoppler", "trendjump", "sawtooth", "chirp", "sunspots", "dax", "kobe")
  if (quick) fns <- fns[1:4]
  jobs <- expand.grid(name = fns, snr = c(3, 7), n = c(1000, 2048, 3000),
                      noise = c("constant", "stepped"), seed = from + seq_len(if (quick) 1 else 3),
                      stringsAsFactors = FALSE)
  rows <- mclapply(seq_len(nrow(jobs)), function(k) {
    j <- jobs[k, ]
    f <- scaled_signal(j$name, j$n, j$snr)
    s <- if (j$noise == "constant") rep(1, j$n) else ifelse(seq_len(j$n) <= j$n / 2, 1, 3)
    s <- s / sqrt(mean(s^2))
    set.seed(j$seed)
    y <- f + s * rnorm(j$n)
    c(case = j$name, noise = j$noise, as.list(one_case(f, y, s, FALSE)))
  }, mc.cores = cores, mc.preschedule = FALSE)
  res <- as_frame(rows)
  saveRDS(res, "out/bench/bands_fixed.rds")
  show(sprintf("bands, fixed functions: %d signals", nrow(res)), summarise(res, "case", FALSE))
  show("bands, fixed functions, by noise", summarise(res, "noise", FALSE))
}

cat(sprintf("\nelapsed %.1f min\n", as.numeric(difftime(Sys.time(), started, units = "mins"))))
