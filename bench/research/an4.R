r <- readRDS("/tmp/exp2_1024.rds"); cases <- r$cases; E <- r$err; S <- r$sure; res <- r$res
peers <- c("spline","mgcv_ad","waveslim_haar","waveslim_la8")
key <- paste(cases$sig, cases$snr)
meanE <- apply(E, 2, function(v) tapply(v, key, mean)); bp <- apply(meanE[, peers], 1, min)
gm <- function(v) exp(mean(log(v)))
# simplex QP: minimise ||F w - y||^2 + 2 s^2 d.w, by enumerating supports (K small)
simplex_qp <- function(Fm, y, lin) {
  K <- ncol(Fm); best <- Inf; bw <- NULL
  G <- crossprod(Fm); b <- crossprod(Fm, y) - lin / 2   # minimise w'Gw - 2 b'w
  for (m in 1:(2^K - 1)) {
    S_ <- which(bitwAnd(m, 2^(0:(K - 1))) > 0)
    Gs <- G[S_, S_, drop = FALSE]; bs <- b[S_]
    # minimise w'Gw - 2b'w s.t. sum w = 1 on support S_
    A <- rbind(cbind(2 * Gs, 1), c(rep(1, length(S_)), 0))
    sol <- tryCatch(solve(A, c(2 * bs, 1)), error = function(e) NULL)
    if (is.null(sol)) next
    w <- sol[seq_along(S_)]
    if (any(w < -1e-12)) next
    val <- drop(t(w) %*% Gs %*% w - 2 * sum(bs * w))
    if (val < best) { best <- val; bw <- numeric(K); bw[S_] <- w }
  }
  bw
}
evaluate <- function(sub, method, beta = 4) {
  e <- vapply(seq_along(res), function(i) {
    x <- res[[i]]; F <- x$est[, sub, drop = FALSE]; s <- x$s; y <- x$y; n <- length(y)
    sure <- x$sure[sub]; div <- (sure - colSums((F - y)^2) + n * s^2) / (2 * s^2)
    w <- switch(method,
      select = { w <- numeric(length(sub)); w[which.min(sure)] <- 1; w },
      expw = { u <- exp(-(sure - min(sure)) / (beta * s^2)); u / sum(u) },
      qp = simplex_qp(F, y, 2 * s^2 * div))
    mean((F %*% w - x$f)^2)
  }, 0)
  me <- tapply(e, key, mean)
  c(gm = gm(me / bp), won = sum(me < bp))
}
cands <- colnames(res[[1]]$est)
subs <- list(
  A = c("eb_la8r", "wienU1_la8r", "hard_haarp"),
  B = c("eb_haarr","eb_la8r","eb_la16r","wienE1_haarr","wienE1_la8r","wienE1_la16r"),
  C = c("wienE1_la8r","wienE1_la8a","wienE1_la16r","hard_haarr","hard_haarp","wienE1_haarr"),
  D = c("eb_la8r","eb_la8a","wienE1_la8r","wienU1_la8a","hard_haarp","wienE1_haarp", "eb_haarp"),
  wien = grep("^wien", cands, value = TRUE),
  all = setdiff(cands, "default"))
for (nm in names(subs)) {
  sub <- subs[[nm]]
  out <- rbind(select = evaluate(sub, "select"), expw2 = evaluate(sub, "expw", 2), expw4 = evaluate(sub, "expw", 4), expw8 = evaluate(sub, "expw", 8),
               qp = if (length(sub) <= 8) evaluate(sub, "qp") else c(NA, NA))
  cat("==", nm, ":", paste(sub, collapse = " "), "\n"); print(round(out, 3))
}
