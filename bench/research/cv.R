suppressPackageStartupMessages(library(dorvix)); source("bench/research/signals.R"); library(parallel)
cvpick <- function(y, curve, s0) {
  n <- length(y); a <- seq(1, n, 2); b <- seq(2, n, 2)
  pred <- function(e, to_len, first) { # e at positions first, first+2, ...; predict the positions between
    m <- length(e); if (first == 1) { p <- (e[-m] + e[-1]) / 2; c(p, e[m])[seq_len(to_len)] } else { c(e[1], (e[-m] + e[-1]) / 2)[seq_len(to_len)] } }
  cvs <- sapply(c("const", "local"), function(k) {
    err <- 0
    for (half in list(list(i = a, o = b, first = 1), list(i = b, o = a, first = 2))) {
      sg <- if (k == "const") s0 else curve[half$i]
      e <- as.vector(ti_denoise(y[half$i], sigma = sg, threshold = "auto"))
      p <- pred(e, length(half$o), half$first)
      err <- err + sum((y[half$o] - p)^2) }
    err })
  cvs
}
shapes <- list(none = function(t, r) rep(1, length(t)), burst = function(t, r) ifelse(abs(t - 0.6) < 0.05, r, 1), ramp = function(t, r) 1 + (r - 1) * t, step = function(t, r) ifelse(t < 0.5, 1, r))
cs <- rbind(expand.grid(sig = c("sunspots","kobe","dax"), shape = "none", r = 1, seed = 1:4, stringsAsFactors = FALSE),
            expand.grid(sig = c("blocks","doppler","exp2"), shape = c("burst","ramp","step"), r = c(3, 10), seed = 1:2, stringsAsFactors = FALSE))
res <- do.call(rbind, mclapply(seq_len(nrow(cs)), function(i) { c <- cs[i,]; n <- 1024; t <- (1:n)/n; s <- shapes[[c$shape]](t, c$r); s <- s/sqrt(mean(s^2)); f <- scaled_signal(c$sig, n, 7); set.seed(c$seed); y <- f + s*rnorm(n)
  el <- ti_denoise(y, noise = "local"); curve <- attr(el, "sigma"); ec <- ti_denoise(y, noise = "constant"); s0 <- attr(ec, "sigma")
  cv <- cvpick(y, curve, s0)
  data.frame(c, err_const = mean((ec - f)^2), err_local = mean((el - f)^2), cv_const = cv[1], cv_local = cv[2]) }, mc.cores = 2))
res$better <- ifelse(res$err_local < res$err_const, "local", "const"); res$cv_pick <- ifelse(res$cv_local < res$cv_const, "local", "const")
print(res[, c("sig","shape","r","seed","err_const","err_local","better","cv_pick")], digits = 3)
cat("agree", mean(res$better == res$cv_pick), "\n")
