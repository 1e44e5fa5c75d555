# Test functions of the denoising benchmark, each from a
# published definition (sampled at t_i = i / n, i = 1..n), and signals from
# real records.  Scaled to a given sd by the callers.

# Antoniadis, Bigot and Sapatinas (2001), "Wavelet estimators in
# nonparametric regression: a comparative simulation study", Journal of
# Statistical Software 6(6), section 4.1.
abs_step <- function(t) ifelse(t < 1 / 3 | t > 0.75, 0.2, 0.8)
abs_wave <- function(t) 0.5 + 0.2 * cos(4 * pi * t) + 0.1 * cos(24 * pi * t)
abs_blip <- function(t) ifelse(t <= 0.8, 0.32 + 0.6 * t + 0.3 * exp(-100 * (t - 0.3)^2),
                               -0.28 + 0.6 * t + 0.3 * exp(-100 * (t - 1.3)^2))
abs_angles <- function(t) {
  (2 * t + 0.5) * (t <= 0.15) + (-12 * (t - 0.15) + 0.8) * (t > 0.15 & t <= 0.2) +
    0.2 * (t > 0.2 & t <= 0.5) + (6 * (t - 0.5) + 0.2) * (t > 0.5 & t <= 0.6) +
    (-10 * (t - 0.6) + 0.8) * (t > 0.6 & t <= 0.65) +
    (-0.5 * (t - 0.65) + 0.3) * (t > 0.65 & t <= 0.85) + (2 * (t - 0.85) + 0.2) * (t > 0.85)
}
abs_parabolas <- function(t) {
  r <- function(u) u^2 * (u >= 0)
  0.8 - 30 * r(t - 0.1) + 60 * r(t - 0.2) - 30 * r(t - 0.3) + 500 * r(t - 0.35) -
    1000 * r(t - 0.37) + 1000 * r(t - 0.41) - 500 * r(t - 0.43) + 7.5 * r(t - 0.5) -
    15 * r(t - 0.7) + 7.5 * r(t - 0.9)
}
abs_tshsine <- function(t) {
  v <- function(u) (1 - cos(pi * u)) / 2
  0.3 * sin(3 * pi * (v(v(v(v(t)))) + t)) + 0.5
}
abs_spikes <- function(t) {
  15.6676 * (exp(-500 * (t - 0.23)^2) + 2 * exp(-2000 * (t - 0.33)^2) +
               4 * exp(-8000 * (t - 0.47)^2) + 3 * exp(-16000 * (t - 0.69)^2) +
               exp(-32000 * (t - 0.83)^2))
}
abs_corner <- function(t) {
  ifelse(t <= 0.5, 62.387 * 10 * t^3 * (1 - 4 * t^2),
         ifelse(t <= 0.8, 62.387 * 3 * (0.125 - t^3) * t^4, 62.387 * 59.4432 * (t - 1)^3))
}

# Smooth functions of the spline literature: Gu and Wahba's (1991) test
# functions as used by Wood (2017, Generalized Additive Models, gamSim):
# exp(2t) and the bimodal 0.2 t^11 (10 (1 - t))^6 + 10 (10 t)^3 (1 - t)^10;
# a sine of one period; Ruppert, Wand and Carroll's (2003, Semiparametric
# Regression, section 17.?) spatially varying sqrt(t (1 - t)) sin(2 pi (1 + e) / (t + e)),
# e = 2^(-7/5) (a gentler Doppler).
gw_exp <- function(t) exp(2 * t)
gw_bimodal <- function(t) 0.2 * t^11 * (10 * (1 - t))^6 + 10 * (10 * t)^3 * (1 - t)^10
sine1 <- function(t) sin(2 * pi * t)
rwc_doppler <- function(t) { e <- 2^(-7 / 5); sqrt(t * (1 - t)) * sin(2 * pi * (1 + e) / (t + e)) }

# Shapes named in the issue tracker's reports: a linear trend with a jump,
# a sawtooth of four teeth, a linear chirp.
trend_jump <- function(t) 2 * t + (t > 0.6)
sawtooth <- function(t) (4 * t) %% 1
lin_chirp <- function(t) sin(2 * pi * 60 * t^2)

fixed_signal <- function(name, n) {
  t <- seq_len(n) / n
  switch(name,
    blocks = , bumps = , heavisine = , doppler = dorvix::test_signal(name, n),
    ppoly = nason_ppoly(t), cusp = wavelab_cusp(t),
    step = abs_step(t), wave = abs_wave(t), blip = abs_blip(t), angles = abs_angles(t),
    parabolas = abs_parabolas(t), tshsine = abs_tshsine(t), spikes = abs_spikes(t),
    corner = abs_corner(t), exp2 = gw_exp(t), bimodal = gw_bimodal(t), sine = sine1(t),
    rwcdoppler = rwc_doppler(t), trendjump = trend_jump(t), sawtooth = sawtooth(t),
    chirp = lin_chirp(t),
    # Real records taken as the truth (their own fine structure included),
    # resampled to n values by linear interpolation: monthly sunspot
    # numbers (R's sunspot.month), the DAX index (EuStockMarkets), and the
    # Kobe earthquake record (waveslim's kobe).
    sunspots = real_record(as.numeric(datasets::sunspot.month), n),
    dax = real_record(as.numeric(datasets::EuStockMarkets[, "DAX"]), n),
    kobe = { e <- new.env(); utils::data("kobe", package = "waveslim", envir = e); real_record(as.numeric(e$kobe), n) },
    stop("unknown signal ", name))
}

# The first n values of a record, or the whole record interpolated to n
# values where it is shorter.
real_record <- function(v, n) {
  if (length(v) >= n) return(v[seq_len(n)])
  stats::approx(seq_along(v), v, xout = seq(1, length(v), length.out = n))$y
}

# Piecewise polynomial of Nason and Silverman (1994), "The discrete wavelet
# transform in S", J. Comput. Graph. Statist. 3, 163-191: a cubic, a jump,
# and a kink.
nason_ppoly <- function(t) {
  ifelse(t < 0.5, 4 * t^2 * (3 - 4 * t),
         ifelse(t < 0.75, (4 / 3) * t * (4 * t^2 - 10 * t + 7) - 1.5,
                (16 / 3) * t * (t - 1)^2))
}

# Cusp of Donoho's WaveLab test suite: sqrt(|t - 0.37|), smooth but for a
# square-root singularity, and unequal at the two ends (not periodic).
wavelab_cusp <- function(t) sqrt(abs(t - 0.37))

scaled_signal <- function(name, n, sd) { f <- fixed_signal(name, n); f * (sd / stats::sd(f)) }
