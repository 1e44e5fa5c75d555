# Checks of the plain-R reference procedure (tests/testthat/helper-denoise-
# reference.R) against independent oracles: waveslim's maximal-overlap
# transform, brute-force posterior integrals, cycle spinning done shift by
# shift, Monte Carlo risk, and the package's current count model.
#   R_LIBS=... Rscript bench/quality/check_reference.R
suppressPackageStartupMessages({ library(dorvix); library(waveslim) })
source("tests/testthat/helper-denoise-reference.R")
failed <- 0
check <- function(ok, what) {
  cat(sprintf("%-4s %s\n", if (isTRUE(ok)) "ok" else "FAIL", what))
  if (!isTRUE(ok)) failed <<- failed + 1
}

# Stationary transform: waveslim's MODWT times 2^(j/2); the inverse gives the
# signal back, for lengths that are and are not powers of two.
for (f in c("haar", "d4", "la8", "la16")) for (n in c(64, 100)) {
  set.seed(n); x <- rnorm(n); J <- floor(log2(n))
  r <- ref_swt_periodic(x, f, J)
  m <- modwt(x, f, n.levels = J)
  err <- max(abs(sweep(r$d, 2, 2^(seq_len(J) / 2), "/") - do.call(cbind, m[seq_len(J)])))
  check(err < 1e-12 && max(abs(r$coarse - m[[J + 1]])) < 1e-12,
        sprintf("stationary transform = waveslim modwt x 2^(j/2) (%s, n = %d)", f, n))
  check(max(abs(ref_iswt_periodic(r$d, r$coarse, f) - x)) < 1e-10,
        sprintf("inverse gives the signal back (%s, n = %d)", f, n))
}

# White noise has sd 1 at every level of the orthonormal scaling.
# Level j has about 2^15 / 2^j independent values: 4 standard errors.
set.seed(1); z <- ref_swt_periodic(rnorm(2^15), "la8", 6)$d
check(all(abs(apply(z, 2, sd) - 1) < 4 / sqrt(2 * 2^15 / 2^(1:6))), "unit noise has sd 1 at every level")

# The shift-averaged inverse of shrunk coefficients equals the average over
# all cyclic shifts of the decimated orthonormal transform's estimate.
haar_once <- function(x, lambda) {
  s <- x; det <- list()
  while (length(s) > 1) { o <- s[c(TRUE, FALSE)]; e <- s[c(FALSE, TRUE)]
    det[[length(det) + 1]] <- (o - e) / sqrt(2); s <- (o + e) / sqrt(2) }
  for (d in rev(seq_along(det))) { dd <- det[[d]] * (abs(det[[d]]) > lambda)
    up <- numeric(2 * length(s)); up[c(TRUE, FALSE)] <- (s + dd) / sqrt(2)
    up[c(FALSE, TRUE)] <- (s - dd) / sqrt(2); s <- up }
  s
}
set.seed(2); x <- cumsum(rnorm(32)); n <- 32
spun <- rowMeans(sapply(0:(n - 1), function(s) {
  xs <- x[(seq_len(n) + s - 1) %% n + 1]; est <- haar_once(xs, 1.3)
  est[(seq_len(n) - s - 1) %% n + 1] }))
r <- ref_swt_periodic(x, "haar", 5)
ti <- ref_iswt_periodic(r$d * (abs(r$d) > 1.3), r$coarse, "haar")
check(max(abs(ti - spun)) < 1e-12, "stationary Haar shrinkage = cycle spinning shift by shift")

# Posterior median under the Laplace prior: brute-force integration; its
# slope against a central difference; threshold and weight are inverses.
bf <- function(x, w, a) {
  mu <- seq(-40, 40, length.out = 800001); dmu <- mu[2] - mu[1]
  post <- w * (a / 2) * exp(-a * abs(mu)) * dnorm(x - mu); p0 <- (1 - w) * dnorm(x)
  cdf <- (cumsum(post) * dmu + p0 * (mu >= 0)) / (sum(post) * dmu + p0)
  mu[which(cdf >= 0.5)[1]]
}
for (cs in list(c(0.7, 0.1, 0.5), c(3, 0.1, 0.5), c(-4.2, 0.05, 1.5), c(2.5, 0.6, 0.2), c(9, 0.01, 3))) {
  check(abs(bf(cs[1], cs[2], cs[3]) - ref_eb_median(cs[1], cs[2], cs[3])$value) < 1e-3,
        sprintf("posterior median at x = %g, w = %g, a = %g matches integration", cs[1], cs[2], cs[3]))
}
xs <- seq(-9, 9, by = 0.37)
for (w in c(0.02, 0.3)) for (a in c(0.2, 1)) {
  h <- 1e-6
  num <- (ref_eb_median(xs + h, w, a)$value - ref_eb_median(xs - h, w, a)$value) / (2 * h)
  # just past the threshold the slope can be in the hundreds: relative error
  an <- ref_eb_median(xs, w, a)$slope
  check(max(abs(num - an) / pmax(1, abs(an))) < 1e-6, sprintf("median slope (w = %g, a = %g)", w, a))
  check(abs(ref_eb_weight_at(ref_eb_threshold(w, a), a) - w) < 1e-8, sprintf("threshold <-> weight (w = %g, a = %g)", w, a))
}
# MML weight: the maximiser of the marginal likelihood on a fine grid.
set.seed(3); zz <- c(rnorm(900), rnorm(100, 0, 4))
ws <- seq(0.02, 0.6, by = 1e-4)
check(abs(ws[which.max(sapply(ws, function(w) ref_eb_loglik(zz, w, 0.5)))] - ref_eb_mml_weight(zz, 0.5, 1000)) < 2e-4,
      "MML weight maximises the marginal likelihood")

# Stein's risk of one candidate is unbiased (known sigma, a fixed threshold
# and a continuous rule): mean over noise draws against the mean true
# error, periodic and reflection (whose divergence, half the doubled
# signal's, misses a seam term of about 0.5: reflection_divergence.R).
# With the EB weight and scale fitted to the data the risk is optimistic by
# a few units (about 4 at n = 256), for either boundary.
set.seed(4); n <- 256
for (cs in list(c("heavisine", "periodic"), c("cusp", "reflection"))) {
  f <- if (cs[1] == "cusp") 6 * sqrt(abs(seq_len(n) / n - 0.37)) else test_signal("heavisine", n, sd = 3)
  mc <- sapply(1:300, function(i) { y <- f + rnorm(n)
    r <- ref_candidate(y, 1, "la8", "universal", "soft", boundary = cs[2])
    c(sure = r$sure, err = sum((r$estimate - f)^2)) })
  check(abs(mean(mc["sure", ]) - mean(mc["err", ])) < 3 * sd(mc["sure", ] - mc["err", ]) / sqrt(300),
        sprintf("risk of a soft-threshold candidate (%s, %s): mean SURE %.1f vs mean error %.1f",
                cs[1], cs[2], mean(mc["sure", ]), mean(mc["err", ])))
}

# Count model: the package's current multiscale denoiser.
for (nm in c("blocks", "bumps")) {
  set.seed(5); lam <- test_intensity(nm, 512, 5); x <- rpois(512, lam)
  check(max(abs(ref_poisson_multiscale(x) - ti_denoise(x, family = "poisson"))) < 1e-10,
        sprintf("multiscale count model = ti_denoise(family = \"poisson\") (%s)", nm))
}
# Anscombe inverse: unbiased for the mean of the transform.
for (lam in c(1, 3, 10, 50)) {
  k <- 0:400; p <- dpois(k, lam)
  check(abs(ref_anscombe_inverse(sum(p * ref_anscombe(k))) - lam) < 0.02 * lam,
        sprintf("Anscombe inverse maps E[2 sqrt(X + 3/8)] back to lambda = %g", lam))
}

# Stated properties of the procedure: pure noise comes back nearly flat.
set.seed(6); y <- rnorm(1024)
est <- ref_denoise(y)
check(sd(est) < 0.1, sprintf("pure noise comes back nearly flat (sd %.3f)", sd(est)))
cat(if (failed) sprintf("%d check(s) failed\n", failed) else "all checks passed\n")
