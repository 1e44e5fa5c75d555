# The four classic test functions of Donoho and Johnstone, written from their
# published closed forms, and positive intensities built from them for
# Poisson count experiments.

dj_blocks <- function(t) {
  pos <- c(0.10, 0.13, 0.15, 0.23, 0.25, 0.40, 0.44, 0.65, 0.76, 0.78, 0.81)
  hgt <- c(4, -5, 3, -4, 5, -4.2, 2.1, 4.3, -3.1, 2.1, -4.2)
  # K(t) = (1 + sgn(t)) / 2: a unit step that is one half at the jump itself.
  steps <- (1 + sign(outer(t, pos, "-"))) / 2
  drop(steps %*% hgt)
}

dj_bumps <- function(t) {
  pos <- c(0.10, 0.13, 0.15, 0.23, 0.25, 0.40, 0.44, 0.65, 0.76, 0.78, 0.81)
  hgt <- c(4, 5, 3, 4, 5, 4.2, 2.1, 4.3, 3.1, 5.1, 4.2)
  wth <- c(0.005, 0.005, 0.006, 0.01, 0.01, 0.03, 0.01, 0.01, 0.005, 0.008, 0.005)
  u <- abs(sweep(outer(t, pos, "-"), 2, wth, "/"))
  drop((1 + u)^-4 %*% hgt)
}

dj_heavisine <- function(t) {
  4 * sin(4 * pi * t) - sign(t - 0.3) - sign(0.72 - t)
}

dj_doppler <- function(t) {
  eps <- 0.05
  sqrt(t * (1 - t)) * sin(2 * pi * (1 + eps) / (t + eps))
}

check_length <- function(n) {
  if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 1 || n != floor(n) ||
      n > .Machine$integer.max) {
    refuse("`n` must be a single whole number of at least 1")
  }
  as.integer(n)
}

#' Classic test signals
#'
#' The four test functions of Donoho and Johnstone (1994), sampled at the
#' points \eqn{t_i = i/n}, \eqn{i = 1, \dots, n}: Blocks (piecewise constant),
#' Bumps (narrow peaks), HeaviSine (a sine wave with two jumps) and Doppler
#' (an oscillation whose frequency falls from left to right). They are the
#' usual benchmarks for wavelet denoising.
#'
#' The closed forms are those of the original paper:
#' \describe{
#'   \item{Blocks}{\eqn{\sum_j h_j K(t - t_j)} with \eqn{K(t) = (1 + \mathrm{sgn}(t))/2}.}
#'   \item{Bumps}{\eqn{\sum_j h_j K((t - t_j)/w_j)} with \eqn{K(t) = (1 + |t|)^{-4}}.}
#'   \item{HeaviSine}{\eqn{4 \sin(4\pi t) - \mathrm{sgn}(t - 0.3) - \mathrm{sgn}(0.72 - t)}.}
#'   \item{Doppler}{\eqn{\sqrt{t(1-t)} \sin(2\pi \cdot 1.05 / (t + 0.05))}.}
#' }
#'
#' @param name Which signal: `"blocks"`, `"bumps"`, `"heavisine"` or
#'   `"doppler"`.
#' @param n Number of samples, a whole number of at least 1.
#' @param sd `NULL` (the default) for the function's own scale, or a positive
#'   number: the signal is then rescaled (not shifted) so that its standard
#'   deviation is `sd`. With `sd = 7` and unit-variance noise the
#'   signal-to-noise ratio is 7, the setting of the classic experiments.
#' @return A numeric vector of length `n`.
#' @references Donoho, D. L. and Johnstone, I. M. (1994). Ideal spatial
#'   adaptation by wavelet shrinkage. \emph{Biometrika} 81, 425--455.
#' @seealso [test_intensity()] for Poisson intensities, [ti_denoise()].
#' @examples
#' x <- test_signal("doppler", 512)
#' plot(x, type = "l")
#' f <- test_signal("blocks", 2048, sd = 7)
#' sd(f)
#' y <- f + rnorm(2048)   # signal-to-noise ratio 7
#' @export
test_signal <- function(name = c("blocks", "bumps", "heavisine", "doppler"), n = 1024,
                        sd = NULL) {
  name <- match.arg(name)
  n <- check_length(n)
  if (!is.null(sd) && (!is.numeric(sd) || length(sd) != 1L || !is.finite(sd) || sd <= 0)) {
    refuse("`sd` must be NULL or a single positive number")
  }
  t <- seq_len(n) / n
  f <- switch(name,
    blocks = dj_blocks(t),
    bumps = dj_bumps(t),
    heavisine = dj_heavisine(t),
    doppler = dj_doppler(t)
  )
  if (!is.null(sd)) {
    s <- stats::sd(f)
    if (!is.finite(s) || s == 0) {
      refuse("cannot rescale a signal of ", n, " sample(s) to a given `sd`")
    }
    f <- f * (sd / s)
  }
  f
}

#' Positive intensities for Poisson count experiments
#'
#' A test function of [test_signal()] turned into the intensity of a Poisson
#' process: shifted so that its minimum sits at 5\% of its range above zero (so
#' every count has a positive mean) and scaled so that the intensity has the
#' given mean. Draw counts from it with [stats::rpois()].
#'
#' @inheritParams test_signal
#' @param mean The mean intensity, a positive number (the average count).
#' @return A positive numeric vector of length `n` whose mean is `mean`.
#' @seealso [ti_denoise()] with `family = "poisson"`.
#' @examples
#' lambda <- test_intensity("bumps", 1024, mean = 10)
#' counts <- rpois(1024, lambda)
#' est <- ti_denoise(counts, family = "poisson")
#' mean((est - lambda)^2)
#' @export
test_intensity <- function(name = c("blocks", "bumps", "heavisine", "doppler"), n = 1024,
                           mean = 10) {
  name <- match.arg(name)
  if (!is.numeric(mean) || length(mean) != 1L || !is.finite(mean) || mean <= 0) {
    refuse("`mean` must be a single positive number")
  }
  f <- test_signal(name, n)
  lo <- min(f)
  span <- max(f) - lo
  # A floor at 5% of the range keeps the intensity away from zero; a constant
  # signal (n = 1) becomes a constant intensity.
  lambda <- if (span > 0) f - lo + 0.05 * span else rep(1, length(f))
  lambda * (mean / base::mean(lambda))
}
