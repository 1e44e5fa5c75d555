args <- commandArgs(TRUE); r <- readRDS(args[1]); cases <- r$cases; E <- r$err; S <- r$sure
peers <- c("spline","mgcv_ad","waveslim_haar","waveslim_la8")
key <- paste(cases$sig, cases$snr)
meanE <- apply(E, 2, function(v) tapply(v, key, mean)); bp <- apply(meanE[, peers], 1, min)
gm <- function(v) exp(mean(log(v)))
sel <- function(sub) { pick <- sub[apply(S[, sub, drop = FALSE], 1, which.min)]; e <- E[cbind(seq_len(nrow(E)), match(pick, colnames(E)))]; me <- tapply(e, key, mean)
  orc <- tapply(apply(E[, sub, drop = FALSE], 1, min), key, mean); c(sure = gm(me / bp), won = sum(me < bp), oracle = gm(orc / bp), owon = sum(orc < bp)) }
subs <- eval(parse(text = args[2]))
print(round(t(sapply(subs, sel)), 3))
