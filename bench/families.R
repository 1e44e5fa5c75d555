# Families of random test cases for the denoising benchmark, each case drawn
# from its seed: the signal, the noise sd curve, the signal-to-noise ratio and
# the length.  The families and their parameter ranges are written down here
# (and in bench/DENOISE.md) before any method was tuned on them, so that a
# method tuned on some seeds can be reported on seeds it never saw.
#
#   draw_case(part, family, seed) -> list(f, s, n, snr, family, noise, label)
#
# part "constant": unit noise everywhere; part "uneven": a noise sd curve of
# one of three shapes with a random range; part "counts": a positive
# intensity of random mean for Poisson counts (the Gaussian families made
# positive); part "mean": a noise sd that is a function of the signal
# (proportional to its size, growing with its level, or as the level's
# square root, each above a floor); part "bursts": the noise of a floor with
# narrow bursts of 2 to 30 values, up to 1000 times the floor in sd.
# y = f + s * rnorm(n) (Gaussian) or rpois(n, f) (counts) is drawn by
# noisy(), from the same seed.
#
# Part "heldout" is of another kind: a real record (or a window of one) is
# the data itself, with no truth; a method is fitted to its odd-indexed
# values and scored on predicting the even-indexed ones by the midpoints of
# its fit (draw_heldout(), heldout_error()).
#
# Seeds: 1-99 may be used while tuning; 1001 and above are for reports only
# (the parts and families added on 2027-01-04, and every report of that
# round, use the seeds from 2001).

signal_families <- c("oscillation", "ppoly", "bumps", "smooth", "steps", "mixture", "real",
                     "trend", "trended")
noise_families <- c("smooth", "steps", "bursts")
mean_noise_families <- c("proportional", "level", "root")
case_parts <- c("constant", "uneven", "counts", "mean", "bursts")
tuning_seeds <- 1:99
report_seeds <- function(count, from = 1000) from + seq_len(count)

# Uniform and log-uniform draws.
runif1 <- function(a, b) stats::runif(1, a, b)
rlogunif <- function(a, b) exp(stats::runif(1, log(a), log(b)))
rint <- function(a, b) a + sample.int(b - a + 1L, 1L) - 1L

# Lengths between 500 and 10,000, log-uniform, so most are not powers of two.
draw_length <- function(max = 10000) as.integer(round(rlogunif(500, max)))

# ---- signals (t = i / n, i = 1..n; any scale: the caller sets the sd) --------

# Dense oscillations: a chirp whose frequency sweeps between two values, one
# of them up to 0.45 cycles per sample (near the sampling limit), linearly or
# geometrically, upward or downward; or a few tones at random frequencies up
# to 0.45, each with a smooth random envelope.
gen_oscillation <- function(n) {
  i <- seq_len(n)
  if (stats::runif(1) < 0.6) {
    lo <- rlogunif(2 / n, 0.05)
    hi <- runif1(0.1, 0.45)
    geometric <- stats::runif(1) < 0.5
    freq <- if (geometric) lo * (hi / lo)^((i - 1) / (n - 1)) else lo + (hi - lo) * (i - 1) / (n - 1)
    if (stats::runif(1) < 0.5) freq <- rev(freq)
    sin(2 * pi * cumsum(freq) + runif1(0, 2 * pi))
  } else {
    k <- rint(1, 4)
    out <- numeric(n)
    for (j in seq_len(k)) {
      env <- 1 + 0.8 * sin(2 * pi * runif1(0.2, 3) * i / n + runif1(0, 2 * pi))
      out <- out + rlogunif(0.3, 1) * env * sin(2 * pi * rlogunif(4 / n, 0.45) * i + runif1(0, 2 * pi))
    }
    out
  }
}

# Piecewise polynomials: 0 to 8 breakpoints at random places, each piece of
# degree 0 to 3 with random coefficients, joined with jumps or continuously
# (each breakpoint at random).
gen_ppoly <- function(n) {
  t <- seq_len(n) / n
  k <- rint(0, 8)
  breaks <- sort(stats::runif(k))
  edges <- c(0, breaks, 1)
  out <- numeric(n)
  level <- 0
  for (p in seq_len(k + 1)) {
    a <- edges[p]
    inside <- t > a & t <= edges[p + 1]
    deg <- rint(0, 3)
    coef <- stats::rnorm(deg + 1) * c(1, 3, 6, 10)[seq_len(deg + 1)]
    start <- if (p == 1 || stats::runif(1) < 0.5) stats::rnorm(1) else level
    u <- t[inside] - a
    v <- start + if (deg > 0) vapply(u, function(x) sum(coef[-1] * x^seq_len(deg)), 0) else 0
    out[inside] <- v
    level <- start + if (deg > 0) sum(coef[-1] * (edges[p + 1] - a)^seq_len(deg)) else 0
  }
  out
}

# Sums of 2 to 15 bumps and spikes at random places, each of a random width
# from one sample to a tenth of the signal, a random height (either sign with
# probability 0.3 each way of a positive-only draw) and one of three shapes
# (Gaussian, Laplace, the Bumps kernel (1 + |x|)^-4), on a baseline that may
# carry a gentle trend.
gen_bumps <- function(n) {
  t <- seq_len(n) / n
  k <- rint(2, 15)
  signed <- stats::runif(1) < 0.3
  out <- if (stats::runif(1) < 0.5) runif1(-1, 1) * t else numeric(n)
  for (j in seq_len(k)) {
    centre <- stats::runif(1)
    width <- rlogunif(1 / n, 0.1)
    height <- rlogunif(0.5, 5) * (if (signed && stats::runif(1) < 0.5) -1 else 1)
    x <- abs(t - centre) / width
    shape <- rint(1, 3)
    out <- out + height * switch(shape, exp(-x^2 / 2), exp(-x), (1 + x)^-4)
  }
  out
}

# Smooth random functions: a random Fourier series whose coefficients decay
# as k^-beta (beta from 1.5 to 3, up to 60 terms), plus a random quadratic
# trend half the time (so the signal is not periodic).
gen_smooth <- function(n) {
  t <- seq_len(n) / n
  beta <- runif1(1.5, 3)
  K <- 60
  out <- numeric(n)
  for (k in seq_len(K)) out <- out + stats::rnorm(1) * k^-beta * cos(2 * pi * k * t + runif1(0, 2 * pi))
  if (stats::runif(1) < 0.5) out <- out + stats::sd(out) * (stats::rnorm(1) * t + stats::rnorm(1) * t^2)
  out
}

# Steps (2 to 20 jumps at random places between random levels) or sawtooths
# (1 to 10 teeth of random lengths, rising or falling, on a random slope).
gen_steps <- function(n) {
  t <- seq_len(n) / n
  if (stats::runif(1) < 0.6) {
    k <- rint(2, 20)
    breaks <- sort(stats::runif(k))
    levels <- stats::rnorm(k + 1)
    levels[findInterval(t, breaks) + 1]
  } else {
    k <- rint(1, 10)
    breaks <- c(0, sort(stats::runif(k - 1)), 1)
    piece <- findInterval(t, breaks, rightmost.closed = TRUE)
    start <- breaks[pmin(piece, length(breaks))]
    len <- diff(breaks)[pmin(piece, k)]
    dir <- if (stats::runif(1) < 0.5) 1 else -1
    dir * (t - start) / len + runif1(-1, 1) * t
  }
}

# Mixtures: the sum of two or three draws of the families above, each scaled
# to a random share of the variance.
gen_mixture <- function(n) {
  parts <- sample(c("oscillation", "ppoly", "bumps", "smooth", "steps"), rint(2, 3))
  out <- numeric(n)
  for (p in parts) {
    g <- generator(p)(n)
    if (stats::sd(g) > 0) out <- out + rlogunif(0.3, 1) * g / stats::sd(g)
  }
  out
}

# Real records taken as the truth, their own fine structure included: a
# window of random length and place from one of them (tree rings, monthly
# sunspot numbers, four stock indices, the Kobe earthquake record, the Nile's
# minima, and US price and unemployment series of waveslim); the length is
# at most the record's.
real_records <- function() {
  e <- new.env()
  utils::data(list = c("kobe", "nile", "cpi", "unemploy"), package = "waveslim", envir = e)
  list(treering = as.numeric(datasets::treering),
       sunspots = as.numeric(datasets::sunspot.month),
       dax = as.numeric(datasets::EuStockMarkets[, "DAX"]),
       smi = as.numeric(datasets::EuStockMarkets[, "SMI"]),
       cac = as.numeric(datasets::EuStockMarkets[, "CAC"]),
       ftse = as.numeric(datasets::EuStockMarkets[, "FTSE"]),
       kobe = as.numeric(e$kobe), nile = as.numeric(e$nile),
       cpi = as.numeric(e$cpi), unemploy = as.numeric(e$unemploy))
}

# Trends: a straight line, a quadratic, a cubic, an exponential, a logistic
# rise or a power of t, each of random sign and shape.
gen_trend <- function(n) {
  t <- seq_len(n) / n
  kind <- sample(c("line", "quadratic", "cubic", "exponential", "logistic", "power"), 1,
                 prob = c(0.25, 0.2, 0.15, 0.15, 0.15, 0.1))
  sign <- if (stats::runif(1) < 0.5) -1 else 1
  sign * switch(kind,
    line = t,
    quadratic = t + runif1(-3, 3) * (t - runif1(0, 1))^2,
    cubic = (t - runif1(0, 1)) * (t - runif1(0, 1)) * (t - runif1(-0.5, 1.5)),
    exponential = exp(runif1(0.5, 5) * (if (stats::runif(1) < 0.5) t else 1 - t)),
    logistic = 1 / (1 + exp(-(t - runif1(0.2, 0.8)) / rlogunif(0.02, 0.3))),
    power = t^rlogunif(0.2, 5))
}

# Trends under other signals: a trend plus a draw of another family whose sd
# is a random share (5 % to 50 %) of the trend's.
gen_trended <- function(n) {
  base <- gen_trend(n)
  other <- generator(sample(c("oscillation", "ppoly", "bumps", "smooth", "steps"), 1))(n)
  if (stats::sd(other) > 0) base + rlogunif(0.05, 0.5) * stats::sd(base) * other / stats::sd(other)
  else base
}

generator <- function(family) {
  switch(family, oscillation = gen_oscillation, ppoly = gen_ppoly, bumps = gen_bumps,
         smooth = gen_smooth, steps = gen_steps, mixture = gen_mixture,
         trend = gen_trend, trended = gen_trended,
         stop("unknown family ", family))
}

# ---- noise sd curves (scaled to mean square 1) ----------------------------

# The ratio of the largest to the smallest sd, log-uniform from 1.5 to 100.
draw_ratio <- function() rlogunif(1.5, 100)

# smooth: the log sd a random Fourier series of 1 to 4 terms; steps: 1 to 4
# steps at random places between random levels; bursts: 1 to 6 narrow
# bursts of random widths (from 0.2 % to 5 % of the signal) and shapes (a
# box, or a Gaussian bump of the log sd) above a constant floor, each reaching
# the full ratio or a random part of it.
gen_noise <- function(kind, n, ratio) {
  t <- seq_len(n) / n
  logs <- switch(kind,
    smooth = {
      v <- numeric(n)
      for (k in seq_len(rint(1, 4))) v <- v + stats::rnorm(1) * cos(2 * pi * runif1(0.3, 4) * t + runif1(0, 2 * pi))
      v
    },
    steps = {
      k <- rint(1, 4)
      stats::runif(k + 1)[findInterval(t, sort(stats::runif(k))) + 1]
    },
    bursts = {
      v <- numeric(n)
      for (k in seq_len(rint(1, 6))) {
        centre <- stats::runif(1)
        width <- rlogunif(0.002, 0.05)
        height <- if (k == 1) 1 else runif1(0.3, 1)
        v <- pmax(v, if (stats::runif(1) < 0.5) height * (abs(t - centre) < width / 2)
                     else height * exp(-0.5 * ((t - centre) / (width / 2))^2))
      }
      v
    },
    stop("unknown noise ", kind))
  span <- diff(range(logs))
  logs <- if (span > 0) (logs - min(logs)) / span * log(ratio) else 0 * logs
  s <- exp(logs)
  s / sqrt(mean(s^2))
}

# Noise whose sd is a function of the signal g (any scale), above a floor
# (log-uniform, 0.3 % to 30 % of the signal's range): proportional to the
# signal's distance from its median, growing with its level, or as the
# square root of its level.  Scaled to mean square 1.
gen_mean_noise <- function(kind, g) {
  u <- (g - min(g)) / max(diff(range(g)), .Machine$double.eps)
  floor <- rlogunif(0.003, 0.3)
  s <- switch(kind,
    proportional = { a <- abs(g - stats::median(g)); a / max(a, .Machine$double.eps) + floor },
    level = u + floor,
    root = sqrt(u + floor),
    stop("unknown noise ", kind))
  s / sqrt(mean(s^2))
}

# Narrow bursts: 1 to 8 bursts, each 2 to 30 values wide (log-uniform), a
# box or a Gaussian bump of the log sd, the first reaching the full ratio
# (log-uniform, 3 to 1000 in sd) and the others a random part of it, above a
# constant floor.  Scaled to mean square 1.
gen_narrow_bursts <- function(n) {
  ratio <- rlogunif(3, 1000)
  i <- seq_len(n)
  v <- numeric(n)
  for (k in seq_len(rint(1, 8))) {
    centre <- runif1(1, n)
    width <- rlogunif(2, 30)
    height <- if (k == 1) 1 else runif1(0.3, 1)
    v <- pmax(v, if (stats::runif(1) < 0.5) height * (abs(i - centre) < width / 2)
                 else height * exp(-0.5 * ((i - centre) / (width / 2))^2))
  }
  if (max(v) == 0) v[rint(1, n)] <- 1  # a burst narrower than the grid: one value
  s <- exp(v / max(v) * log(ratio))
  list(s = s / sqrt(mean(s^2)), ratio = ratio)
}

# ---- cases ----------------------------------------------------------------

# One case of a part and family from its seed.  The streams of different
# parts and families never meet.
draw_case <- function(part, family, seed) {
  part_id <- match(part, case_parts)
  fam_id <- match(family, signal_families)
  if (is.na(part_id) || is.na(fam_id)) stop("unknown part or family")
  set.seed(1e6 * part_id + 1e4 * fam_id + seed, kind = "Mersenne-Twister", normal.kind = "Inversion")
  if (family == "real") {
    records <- real_records()
    name <- sample(names(records), 1)
    v <- records[[name]]
    n <- draw_length(min(10000, length(v)))
    first <- rint(1, length(v) - n + 1)
    g <- v[first:(first + n - 1)]
    label <- sprintf("real:%s[%d]", name, first)
  } else {
    n <- draw_length()
    g <- generator(family)(n)
    label <- family
  }
  if (!(stats::sd(g) > 0)) g <- g + seq_len(n) / n
  noise <- "constant"
  s <- rep(1, n)
  ratio <- 1
  if (part == "uneven") {
    noise <- sample(noise_families, 1)
    ratio <- draw_ratio()
    s <- gen_noise(noise, n, ratio)
  }
  if (part == "mean") {
    noise <- sample(mean_noise_families, 1)
    s <- gen_mean_noise(noise, g)
    ratio <- max(s) / min(s)
  }
  if (part == "bursts") {
    noise <- "narrow bursts"
    b <- gen_narrow_bursts(n)
    s <- b$s
    ratio <- b$ratio
  }
  if (part == "counts") {
    level <- rlogunif(1, 100)
    # Positive: the signal shifted to a random floor, as an intensity of the
    # drawn mean.
    g <- (g - min(g)) / diff(range(g)) + runif1(0.05, 0.5)
    f <- level * g / mean(g)
    snr <- NA
  } else {
    snr <- runif1(1, 10)
    f <- g * (snr / stats::sd(g))
  }
  # The noise is drawn from a stream of its own, after the case.
  list(f = f, s = s, n = n, snr = snr, family = family, noise = noise, ratio = ratio,
       label = label, part = part, seed = seed, mean = if (part == "counts") mean(f) else NA,
       noise_seed = 1e6 * part_id + 1e4 * fam_id + seed + 5e5)
}

# The noisy data of a case.
noisy <- function(case) {
  set.seed(case$noise_seed, kind = "Mersenne-Twister", normal.kind = "Inversion")
  if (case$part == "counts") as.numeric(stats::rpois(case$n, case$f))
  else case$f + case$s * stats::rnorm(case$n)
}

# ---- gaps ------------------------------------------------------------------

# Missing values in a case (drawn 2027-01-05, before any method was tuned on
# them): which positions of the signal are not observed.  The share missing
# is uniform from 5 % to 50 %; the kind one of
#   random: that share of the positions, uniformly at random (isolated values
#     and the short runs chance makes);
#   runs:   runs of log-uniform length from 2 values to a tenth of the signal,
#     each at a uniform place, until the share is reached (runs may meet);
#   ends:   a block at the start, at the end or at both (equally likely), each
#     of log-uniform length from 2 values to a tenth of the signal, the rest of
#     the share at random positions (the share is at least the blocks');
#   mixed:  a third of the share in runs, a third at random and, with
#     probability one half, a block at one end (else that third in runs too).
# `kind` and `share` may be fixed (the target at 10 % missing at random:
# kind "random", share 0.1).  The draw has a stream of its own, after the
# case's noise: the same case with and without gaps has the same noise.
gap_kinds <- c("random", "runs", "ends", "mixed")

draw_gaps <- function(case, kind = NULL, share = NULL) {
  set.seed(case$noise_seed + 2.5e5 + 1e3 * (if (is.null(kind)) 0 else match(kind, gap_kinds)),
           kind = "Mersenne-Twister", normal.kind = "Inversion")
  n <- case$n
  if (is.null(kind)) kind <- sample(gap_kinds, 1)
  if (is.null(share)) share <- runif1(0.05, 0.5)
  target <- round(share * n)
  missing <- logical(n)
  longest <- max(2, floor(n / 10))
  run_length <- function() as.integer(round(rlogunif(2, longest)))
  add_runs <- function(count) {
    goal <- sum(missing) + count
    while (sum(missing) < goal) {
      len <- min(run_length(), goal - sum(missing) + 1L)
      first <- rint(1, n - len + 1)
      missing[first:(first + len - 1)] <<- TRUE
    }
  }
  add_random <- function(count) {
    free <- which(!missing)
    count <- min(count, length(free))
    if (count > 0) missing[free[sample.int(length(free), count)]] <<- TRUE
  }
  add_end <- function(side) {
    len <- run_length()
    missing[if (side == "start") seq_len(len) else (n - len + 1):n] <<- TRUE
  }
  switch(kind,
    random = add_random(target),
    runs = add_runs(target),
    ends = {
      sides <- switch(rint(1, 3), "start", "end", c("start", "end"))
      for (side in sides) add_end(side)
      add_random(target - sum(missing))
    },
    mixed = {
      third <- round(target / 3)
      if (stats::runif(1) < 0.5) add_end(if (stats::runif(1) < 0.5) "start" else "end")
      else add_runs(third)
      add_runs(third)
      add_random(target - sum(missing))
    },
    stop("unknown gap kind ", kind))
  list(missing = missing, kind = kind, share = mean(missing))
}

# The noisy data of a case with its gaps: NA where missing.
with_gaps <- function(y, gaps) {
  y[gaps$missing] <- NA
  y
}

# ---- held-out prediction on real records ----------------------------------

# Real series as a statistician would model them (logs of series that grow
# multiplicatively or count), from R's datasets and waveslim: yearly,
# quarterly, monthly, daily and finer; 19 to 7980 values.
heldout_records <- function() {
  e <- new.env()
  utils::data(list = c("cpi", "unemploy", "ibm", "japan", "kobe", "exchange", "tourism"),
              package = "waveslim", envir = e)
  num <- function(x) as.numeric(x)
  list(nile = num(datasets::Nile), lake_huron = num(datasets::LakeHuron),
       log_lynx = log10(num(datasets::lynx)), sunspot_year = num(datasets::sunspot.year),
       sunspot_month = num(datasets::sunspot.month), treering = num(datasets::treering),
       log_airmiles = log(num(datasets::airmiles)), log_air_passengers = log(num(datasets::AirPassengers)),
       austres = num(datasets::austres), co2 = num(datasets::co2),
       log_johnson = log(num(datasets::JohnsonJohnson)), nottem = num(datasets::nottem),
       log_uk_gas = log(num(datasets::UKgas)), us_acc_deaths = num(datasets::USAccDeaths),
       ldeaths = num(datasets::ldeaths), uk_driver_deaths = num(datasets::UKDriverDeaths),
       lh = num(datasets::lh), bj_sales = num(datasets::BJsales), www_usage = num(datasets::WWWusage),
       log_uspop = log(num(datasets::uspop)), discoveries = num(datasets::discoveries),
       nhtemp = num(datasets::nhtemp), beaver1 = num(datasets::beaver1$temp),
       beaver2 = num(datasets::beaver2$temp), log_dax = log(num(datasets::EuStockMarkets[, "DAX"])),
       log_ftse = log(num(datasets::EuStockMarkets[, "FTSE"])),
       log_cpi = log(num(e$cpi)), unemploy = num(e$unemploy), log_ibm = log(num(e$ibm)),
       log_japan = log(num(e$japan)), kobe = num(e$kobe),
       log_dem_usd = log(num(e$exchange[, 1])), log_tourism = log(num(e$tourism)))
}

# One held-out case from its seed: a whole record (half the time) or a
# window of it of log-uniform length from 19 values up.
draw_heldout <- function(seed) {
  set.seed(6e6 + seed, kind = "Mersenne-Twister", normal.kind = "Inversion")
  records <- heldout_records()
  name <- sample(names(records), 1)
  v <- records[[name]]
  v <- v[is.finite(v)]
  n <- if (stats::runif(1) < 0.5 || length(v) <= 19) length(v)
       else as.integer(round(rlogunif(19, length(v))))
  first <- rint(1, length(v) - n + 1)
  list(y = v[first:(first + n - 1)], n = n, label = sprintf("%s[%d:%d]", name, first, first + n - 1),
       record = name, part = "heldout", seed = seed)
}

# The held-out error of a method (a function of one numeric signal): fitted
# to the odd-indexed values, scored on the even-indexed ones that lie
# between two of them, predicted by the midpoint of the fit there.
heldout_error <- function(method, y) {
  odd <- y[seq(1, length(y), by = 2)]
  fit <- method(odd)
  k <- seq_len(length(odd) - 1)
  mean(((fit[k] + fit[k + 1]) / 2 - y[2 * k])^2)
}
