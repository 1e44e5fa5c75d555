r <- readRDS("/tmp/exp2_1024.rds"); cases <- r$cases; E <- r$err; S <- r$sure
peers <- c("spline","mgcv_ad","waveslim_haar","waveslim_la8")
key <- paste(cases$sig, cases$snr)
meanE <- apply(E, 2, function(v) tapply(v, key, mean)); bp <- apply(meanE[, peers], 1, min)
gm <- function(v) exp(mean(log(v)))
pool <- setdiff(colnames(S)[!is.na(S[1,])], "default")
score <- function(sub) { pick <- sub[apply(S[, sub, drop = FALSE], 1, which.min)]; e <- E[cbind(seq_len(nrow(E)), match(pick, colnames(E)))]; gm(tapply(e, key, mean) / bp) }
cur <- character(0)
for (step in 1:8) {
  sc <- sapply(setdiff(pool, cur), function(p) score(c(cur, p)))
  cur <- c(cur, names(which.min(sc))); cat(step, round(min(sc), 4), paste(cur, collapse = " "), "\n")
}
