# ti_denoise() on data with gaps (bench/DENOISE.md, "Gaps").
#
#   R_LIBS=.lib Rscript bench/gaps.R [--seeds=tune|report] [--per-family=N] [--from=2000]
#       [--parts=constant,uneven] [--cores=N] [--time]
#
# Cases: the generative cases of bench/families.R (every signal family, the
# parts constant and uneven), their noise drawn as without gaps, the gaps by
# draw_gaps() (a share of 5 % to 50 % missing at random, in runs, at the ends
# or mixed), N seeds per family and part (40 by default) from --from + 1
# (2001.. by default; --seeds=tune: 1..N).  Per case:
# - the mean squared error against the truth over all positions of the
#   default, ti_denoise(y) (y with NA), of filling the gaps by linear
#   interpolation (approx(rule = 2)) and then ti_denoise(), and of mgcv's
#   adaptive smoother gam(y ~ s(t, bs = "ad"), method = "REML") fitted to the
#   observed values and predicted at every position, and of smooth.spline()
#   (GCV) with weight 0 at the missing positions, predicted at every one;
# - the coverage of the default's 95 % band (se = TRUE) at the missing
#   positions (and, beside it, at the observed ones);
# - with 10 % missing at random (draw_gaps(case, "random", 0.1)), the error
#   at the observed positions over that of ti_denoise() on the same data with
#   no gaps, at the same positions.
# --time: with 10 % missing at random, the time of ti_denoise(y) over that of
# the same call on the data with no gaps (and with se = TRUE), alternating
# rounds in one process, on one signal of each family at n = 4096 and
# 65536 (the median of 9 rounds of each).
# Writes the per-case table to out/bench/gaps_<seeds>.rds and prints the
# tables bench/DENOISE.md quotes; mgcv's and smooth.spline's errors are kept
# in out/bench/gaps-peers/ (they do not change when dorvix does; the
# interpolation's, which ti_denoise() makes, is made afresh).
suppressPackageStartupMessages({
  library(dorvix)
  library(parallel)
})
source("bench/families.R")

args <- commandArgs(TRUE)
arg_value <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit)) sub(sprintf("^--%s=", name), "", hit[1]) else default
}
per_family <- as.integer(arg_value("per-family", "40"))
tune <- arg_value("seeds", "report") == "tune"
from <- as.integer(arg_value("from", "2000"))
parts <- strsplit(arg_value("parts", "constant,uneven"), ",")[[1]]
cores <- as.integer(arg_value("cores", "4"))
seeds <- if (tune) seq_len(per_family) else report_seeds(per_family, from)
dir.create("out/bench/gaps-peers", recursive = TRUE, showWarnings = FALSE)

interpolated <- function(y) {
  o <- which(!is.na(y))
  stats::approx(o, y[o], seq_along(y), rule = 2)$y
}
mgcv_gaps <- function(y) {
  t <- seq_along(y) / length(y)
  ok <- !is.na(y)
  fit <- mgcv::gam(y ~ s(t, bs = "ad"), data = data.frame(t = t[ok], y = y[ok]), method = "REML")
  as.vector(stats::predict(fit, data.frame(t = t)))
}
spline_gaps <- function(y) {
  ok <- !is.na(y)
  fit <- stats::smooth.spline(seq_along(y), replace(y, !ok, 0), w = as.numeric(ok))
  stats::predict(fit, seq_along(y))$y
}
kept <- function(key, make) {
  file <- file.path("out/bench/gaps-peers", paste0(key, ".rds"))
  if (file.exists(file)) return(readRDS(file))
  value <- make()
  saveRDS(value, file)
  value
}

one_case <- function(job) {
  case <- draw_case(job$part, job$family, job$seed)
  y <- noisy(case)
  gaps <- draw_gaps(case)
  g <- with_gaps(y, gaps)
  m <- gaps$missing
  error <- function(e) c(all = mean((e - case$f)^2), observed = mean((e - case$f)[!m]^2),
                         missing = mean((e - case$f)[m]^2))
  key <- sprintf("%s_%s_%d", job$part, job$family, job$seed)
  li <- error(as.vector(ti_denoise(interpolated(g))))
  mg <- kept(paste0("mgcv_", key), function()
    tryCatch(error(mgcv_gaps(g)), error = function(e) c(all = NA, observed = NA, missing = NA)))
  ss <- kept(paste0("spline_", key), function()
    tryCatch(error(spline_gaps(g)), error = function(e) c(all = NA, observed = NA, missing = NA)))
  est <- ti_denoise(g, se = TRUE)
  e <- as.vector(est)
  se <- attr(est, "denoise")$se
  inside <- abs(e - case$f) <= stats::qnorm(0.975) * se
  ten <- draw_gaps(case, "random", 0.1)
  at <- !ten$missing
  full <- as.vector(ti_denoise(y))
  with_ten <- as.vector(ti_denoise(with_gaps(y, ten)))
  data.frame(part = job$part, family = job$family, seed = job$seed, n = case$n, kind = gaps$kind,
             share = gaps$share, kept = attr(est, "denoise")$estimator,
             default = error(e)[["all"]], default_observed = error(e)[["observed"]],
             default_missing = error(e)[["missing"]], interpolated = li[["all"]], mgcv = mg[["all"]],
             spline = ss[["all"]],
             cover_missing = mean(inside[m]), cover_observed = mean(inside[!m]),
             observed_ratio = mean((with_ten - case$f)[at]^2) / mean((full - case$f)[at]^2))
}

summarise <- function(r) {
  c(cases = nrow(r), below_interpolated = mean(r$default < r$interpolated),
    below_mgcv = mean(r$default < r$mgcv, na.rm = TRUE),
    below_spline = mean(r$default < r$spline, na.rm = TRUE),
    vs_interpolated = exp(mean(log(r$default / r$interpolated))),
    vs_mgcv = exp(mean(log(r$default / r$mgcv), na.rm = TRUE)),
    vs_spline = exp(mean(log(r$default / r$spline), na.rm = TRUE)),
    cover_missing = mean(r$cover_missing), cover_observed = mean(r$cover_observed),
    observed_ratio = exp(mean(log(r$observed_ratio))), observed_ratio_median = median(r$observed_ratio),
    within_1.1 = mean(r$observed_ratio <= 1.1))
}
markdown <- function(rows, first) {
  cols <- colnames(rows)
  cat(sprintf("| %s | %s |\n", first, paste(cols, collapse = " | ")))
  cat(sprintf("|%s|\n", paste(rep("---", length(cols) + 1), collapse = "|")))
  for (k in seq_len(nrow(rows)))
    cat(sprintf("| %s | %s |\n", rownames(rows)[k],
                paste(formatC(rows[k, ], digits = 3, format = "fg"), collapse = " | ")))
}

if (!"--time" %in% args) {
  jobs <- unlist(lapply(parts, function(p) unlist(lapply(signal_families, function(f)
    lapply(seeds, function(s) list(part = p, family = f, seed = s))), recursive = FALSE)),
    recursive = FALSE)
  t0 <- proc.time()[["elapsed"]]
  res <- do.call(rbind, mclapply(jobs, one_case, mc.cores = cores, mc.preschedule = FALSE))
  file <- sprintf("out/bench/gaps_%s.rds", if (tune) "tune" else "report")
  saveRDS(res, file)
  cat(sprintf("%d cases (seeds %d-%d) in %.1f min; %s\n\n", nrow(res), min(seeds), max(seeds),
              (proc.time()[["elapsed"]] - t0) / 60, file))
  markdown(rbind(all = summarise(res), do.call(rbind, lapply(split(res, res$part), summarise))), "part")
  cat("\n")
  markdown(do.call(rbind, lapply(split(res, res$kind), summarise)), "gaps")
  cat("\n")
  markdown(do.call(rbind, lapply(split(res, res$family), summarise)), "family")
  cat("\n")
  markdown(do.call(rbind, lapply(split(res, res$kept), summarise)), "kept")
} else {
  # One call as a user makes it, with and without gaps, alternating.
  timing <- function(n) {
    ys <- lapply(signal_families[signal_families != "real"], function(f) {
      set.seed(n + match(f, signal_families))
      y <- generator(f)(n)
      y <- y * 5 / stats::sd(y) + stats::rnorm(n)
      list(full = y, gaps = replace(y, sample(n, n / 10), NA))
    })
    once <- function(which, se) {
      t0 <- proc.time()[["elapsed"]]
      for (y in ys) ti_denoise(y[[which]], se = se)
      proc.time()[["elapsed"]] - t0
    }
    out <- c()
    for (se in c(FALSE, TRUE)) {
      rounds <- replicate(9, c(once("full", se), once("gaps", se)))
      out[[if (se) "se" else "default"]] <- median(rounds[2, ] / rounds[1, ])
      out[[if (se) "seconds_se" else "seconds"]] <- median(rounds[1, ]) / length(ys)
    }
    unlist(out)
  }
  cat(sprintf("load: %s\n", paste(readLines("/proc/loadavg"), collapse = "")))
  print(rbind(`n = 4096` = timing(4096), `n = 65536` = timing(65536)), digits = 3)
}
