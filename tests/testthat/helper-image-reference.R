# A plain-R reference of ti_denoise_image()'s adaptive path, each step a
# small function written for reading rather than speed. Nothing here calls
# dorvix; the empirical Bayes pieces (ref_eb_mml_both(), ref_eb_threshold(),
# ref_eb_median()) and the filters (ref_lowpass) are the 1-D reference's
# (helper-denoise-reference.R).
#
# The procedure, ref_image_denoise(y) (matrices are rows x columns):
#   sigma       ref_image_sigma(): the smaller of the Haar and la8 MADs / 0.6745
#               of the finest diagonal coefficients of one decimated level of
#               the image cut to even sides
#   depth       ref_image_levels(): three short of the deepest, within 1..5
#   ends        ref_image_continue(): reflection continues the image by its
#               mirror image (edge values repeated) min(side, 32) places past
#               each edge; periodic leaves it as it is
#   candidates  each filter with each end, filter-major, labelled
#               "filter/end"; ref_image_risk(): per subband the prior fitted
#               at every 2^d-th row and column (thinned alike along both axes
#               to at most 4096), Stein's risk of the posterior median at
#               every second row and column, weighted 4^-d, over the image's
#               own pixels; the least risk wins (the first of equal risks)
#   Wiener      the winner's estimate as pilot, in the basis of each shorter
#               candidate filter (the shortest first), then its own: c in
#               {1, 2} per subband by Stein's risk, kept when its risk is
#               below the pilot's

# ---- the 2-D stationary transform, periodic ---------------------------------

# m[n + k, ] (axis 1) or m[, n + k] (axis 2), cyclically.
ref_image_lag <- function(m, k, axis) {
  n <- dim(m)[axis]
  at <- (seq_len(n) - 1 + k) %% n + 1
  if (axis == 1) m[at, , drop = FALSE] else m[, at, drop = FALSE]
}

# One stationary step along an axis at spacing p: smooth[n] = sum_m h[m]
# c[n + m p], detail[n] = sum_m (-1)^(m+1) h[m] c[n + p (1 - m)]. An axis of
# one value is not filtered: its smooth is itself, its detail 0.
ref_image_step <- function(c, h, p, axis) {
  if (dim(c)[axis] == 1) return(list(smooth = c, detail = 0 * c))
  s <- d <- 0 * c
  for (m in seq_along(h) - 1) {
    s <- s + h[m + 1] * ref_image_lag(c, m * p, axis)
    d <- d + (-1)^(m + 1) * h[m + 1] * ref_image_lag(c, p * (1 - m), axis)
  }
  list(smooth = s, detail = d)
}

# Its inverse: the mean of the two shifted syntheses.
ref_image_unstep <- function(s, d, h, p, axis) {
  if (dim(s)[axis] == 1) return(s)
  out <- 0 * s
  for (m in seq_along(h) - 1)
    out <- out + h[m + 1] * ref_image_lag(s, -m * p, axis) +
      (-1)^(m + 1) * h[m + 1] * ref_image_lag(d, -p * (1 - m), axis)
  out / 2
}

# J levels, finest first: each a list of the horizontal (high-pass down the
# columns), vertical and diagonal bands; and the coarse level.
ref_image_swt <- function(x, h, J) {
  bands <- vector("list", J)
  c <- x
  for (j in seq_len(J)) {
    p <- 2^(j - 1)
    down <- ref_image_step(c, h, p, 1)
    lo <- ref_image_step(down$smooth, h, p, 2)
    hi <- ref_image_step(down$detail, h, p, 2)
    bands[[j]] <- list(horizontal = hi$smooth, vertical = lo$detail, diagonal = hi$detail)
    c <- lo$smooth
  }
  list(bands = bands, coarse = c)
}

ref_image_iswt <- function(t, h) {
  c <- t$coarse
  for (j in rev(seq_along(t$bands))) {
    p <- 2^(j - 1)
    b <- t$bands[[j]]
    lo <- ref_image_unstep(c, b$vertical, h, p, 2)
    hi <- ref_image_unstep(b$horizontal, b$diagonal, h, p, 2)
    c <- ref_image_unstep(lo, hi, h, p, 1)
  }
  c
}

# ---- the noise level, the depth, the ends -------------------------------------

# The finest diagonal coefficients of one decimated periodic level of the
# image cut to even sides: sum_m sum_m' g[m] g[m'] y[2a + 1 - m, 2b + 1 - m'],
# g[m] = (-1)^(m+1) h[m]; along a side of one value, the other's details.
ref_image_finest <- function(y, h) {
  r <- if (nrow(y) > 1) nrow(y) - nrow(y) %% 2 else 1
  c <- if (ncol(y) > 1) ncol(y) - ncol(y) %% 2 else 1
  y <- y[seq_len(r), seq_len(c), drop = FALSE]
  decimated <- function(v) {
    n <- length(v)
    if (n == 1) return(v)
    k <- seq_len(n / 2) - 1
    out <- numeric(n / 2)
    for (m in seq_along(h) - 1) out <- out + (-1)^(m + 1) * h[m + 1] * v[(2 * k + 1 - m) %% n + 1]
    out
  }
  down <- if (r > 1) apply(y, 2, decimated) else y
  if (!is.matrix(down)) down <- matrix(down, nrow = if (r > 1) r / 2 else 1)
  out <- if (c > 1) t(apply(down, 1, decimated)) else down
  if (c > 1 && nrow(down) == 1) out <- matrix(decimated(down[1, ]), 1)
  as.vector(out)
}

ref_image_sigma <- function(y) {
  mad <- function(name) stats::median(abs(ref_image_finest(y, ref_lowpass[[name]]))) / 0.6745
  min(mad("haar"), mad("la8"))
}

ref_image_levels <- function(rows, cols) {
  depth <- floor(log2(min(c(rows, cols)[c(rows, cols) > 1])))
  min(depth, max(1, min(5, depth - 3)))
}

# The image continued past its edges as the transform takes it, and where
# the image lies in it.
ref_image_continue <- function(y, end) {
  if (end == "periodic") return(list(x = y, top = 0, left = 0))
  top <- if (nrow(y) > 1) min(nrow(y), 32) else 0
  left <- if (ncol(y) > 1) min(ncol(y), 32) else 0
  mirror <- function(k, n) ifelse(k < 0, -1 - k, ifelse(k >= n, 2 * n - 1 - k, k)) + 1
  i <- mirror(seq(-top, nrow(y) + top - 1), nrow(y))
  j <- mirror(seq(-left, ncol(y) + left - 1), ncol(y))
  list(x = y[i, j, drop = FALSE], top = top, left = left)
}

ref_image_crop <- function(x, cont, rows, cols)
  x[cont$top + seq_len(rows), cont$left + seq_len(cols), drop = FALSE]

# ---- empirical Bayes per subband --------------------------------------------------

# A subband's prior (z in units of the noise): at every 2^d-th row and
# column, thinned by one factor along both axes (along the one axis of more
# than one value, if one is) until at most 4096 remain, column by column.
ref_image_prior <- function(z, d, n) {
  s <- 2^d
  count <- ceiling(nrow(z) / s) * ceiling(ncol(z) / s)
  axes <- max(1, (nrow(z) > 1) + (ncol(z) > 1))
  thin <- ceiling(max(1, count / 4096)^(1 / axes))
  rows <- if (nrow(z) > 1) seq(1, nrow(z), by = s * thin) else 1
  cols <- if (ncol(z) > 1) seq(1, ncol(z), by = s * thin) else 1
  prior <- ref_eb_mml_both(as.vector(z[rows, cols]), n)
  c(prior, threshold = ref_eb_threshold(prior$w, prior$a))
}

# Stein's risk of a subband's posterior median (z in noise units) at every
# second row and column, scaled to the whole subband.
ref_image_subband_risk <- function(z, prior) {
  x <- z[seq(1, nrow(z), by = if (nrow(z) > 1) 2 else 1),
         seq(1, ncol(z), by = if (ncol(z) > 1) 2 else 1)]
  med <- ref_eb_median(x, prior$w, prior$a)
  above <- abs(x) > prior$threshold
  terms <- ifelse(above, (med$value - x)^2 - 1 + 2 * med$slope, x^2 - 1)
  mean(terms) * length(z)
}

# One candidate: every subband's prior and the risk, in squared units of
# the image over its own pixels.
ref_image_candidate <- function(y, filter, end, sigma, J) {
  cont <- ref_image_continue(y, end)
  J <- min(J, floor(log2(min(dim(cont$x)[dim(cont$x) > 1]))))
  t <- ref_image_swt(cont$x, ref_lowpass[[filter]], J)
  priors <- list()
  risk <- 0
  for (d in seq_len(J)) for (b in c("horizontal", "vertical", "diagonal")) {
    z <- t$bands[[d]][[b]] / sigma
    prior <- ref_image_prior(z, d, length(y))
    priors[[length(priors) + 1]] <- prior
    risk <- risk + 4^-d * sigma^2 * ref_image_subband_risk(z, prior)
  }
  list(cont = cont, transform = t, priors = priors, J = J,
       risk = risk * length(y) / length(cont$x))
}

# Every subband of a transform mapped by f(z, d, band index 1..3).
ref_image_map <- function(t, f) {
  for (d in seq_along(t$bands)) for (b in 1:3) t$bands[[d]][[b]] <- f(t$bands[[d]][[b]], d, b)
  t
}

# ---- the procedure ------------------------------------------------------------------

ref_image_denoise <- function(y, threshold = c("auto", "eb"), filters = c("haar", "la8"),
                              ends = "reflection", sigma = NULL) {
  threshold <- match.arg(threshold)
  if (is.null(sigma)) sigma <- ref_image_sigma(y)
  J <- ref_image_levels(nrow(y), ncol(y))
  fits <- list()
  for (f in filters) for (e in ends) fits[[paste(f, e, sep = "/")]] <- ref_image_candidate(y, f, e, sigma, J)
  risks <- vapply(fits, `[[`, 0, "risk")
  best <- which.min(risks)
  fit <- fits[[best]]
  A <- strsplit(names(fits)[best], "/")[[1]][1]
  pilot_t <- ref_image_map(fit$transform, function(z, d, b) {
    prior <- fit$priors[[3 * (d - 1) + b]]
    u <- z / sigma
    ifelse(abs(u) > prior$threshold, sigma * ref_eb_median(u, prior$w, prior$a)$value, 0)
  })
  pilot <- ref_image_iswt(pilot_t, ref_lowpass[[A]])
  out <- list(sigma = sigma, levels = fit$J, risks = risks, filter = A,
              boundary = strsplit(names(fits)[best], "/")[[1]][2],
              thresholds = vapply(fit$priors, `[[`, 0, "threshold"), wiener = FALSE,
              estimate = ref_image_crop(pilot, fit$cont, nrow(y), ncol(y)))
  if (threshold == "eb") return(out)
  L <- vapply(ref_lowpass[filters], length, 0)
  order <- c(filters[L < L[[A]]][order(L[L < L[[A]]])], A)
  for (k in order) {
    h <- ref_lowpass[[k]]
    zt <- ref_image_swt(fit$cont$x, h, fit$J)
    pt <- ref_image_swt(pilot, h, fit$J)
    risk <- 0
    cs <- numeric(0)
    for (d in seq_len(fit$J)) for (b in 1:3) {
      z <- zt$bands[[d]][[b]]
      p2 <- pt$bands[[d]][[b]]^2
      g1 <- p2 / (p2 + sigma^2)
      g2 <- p2 / (p2 + 2 * sigma^2)
      r <- c(sum((g1 - 1)^2 * z^2 + (2 * g1 - 1) * sigma^2), sum((g2 - 1)^2 * z^2 + (2 * g2 - 1) * sigma^2))
      c <- if (r[2] < r[1]) 2 else 1
      cs <- c(cs, c)
      risk <- risk + 4^-d * r[c]
      zt$bands[[d]][[b]] <- z * p2 / (p2 + c * sigma^2)
    }
    risk <- risk * length(y) / length(fit$cont$x)
    if (risk < risks[[best]]) {
      out$wiener <- TRUE
      out$wiener_filter <- k
      out$gain <- mean(cs)
      out$estimate <- ref_image_crop(ref_image_iswt(zt, h), fit$cont, nrow(y), ncol(y))
      break
    }
  }
  out
}
