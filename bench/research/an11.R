r <- readRDS("/tmp/exp2_1024.rds"); cases <- r$cases; E <- r$err; res <- r$res
peers <- c("spline","mgcv_ad","waveslim_haar","waveslim_la8")
key <- paste(cases$sig, cases$snr)
meanE <- apply(E, 2, function(v) tapply(v, key, mean)); bp <- apply(meanE[, peers], 1, min)
gm <- function(v) exp(mean(log(v)))
evaluate <- function(sub, beta) {
  e <- vapply(seq_along(res), function(i) {
    x <- res[[i]]; F <- x$est[, sub, drop = FALSE]; s <- x$s; sure <- x$sure[sub]
    u <- if (is.infinite(beta)) rep(1, length(sub)) else exp(-(sure - min(sure)) / (beta * s^2)); w <- u / sum(u)
    mean((F %*% w - x$f)^2) }, 0)
  me <- tapply(e, key, mean); c(gm = gm(me / bp), won = sum(me < bp))
}
subs <- list(U1 = c("wienU1_haarr","wienU1_la8r","wienU1_la16r","wienU1_haarp","wienU1_la8p","wienU1_la16p"),
  U1a = c("wienU1_haara","wienU1_la8a","wienU1_la16a","wienU1_haarp","wienU1_la8p","wienU1_la16p"),
  U1_8_16 = c("wienU1_la8a","wienU1_la16a","wienU1_la8p","wienU1_la16p"))
for (nm in names(subs)) { cat(nm, "\n"); print(round(sapply(c(0.001, 2, 8, 32, 128, Inf), function(b) evaluate(subs[[nm]], b)), 3)) }
