r <- readRDS("/tmp/exp2_1024.rds"); cases <- r$cases; E <- r$err; S <- r$sure
peers <- c("spline","mgcv_ad","waveslim_haar","waveslim_la8")
key <- paste(cases$sig, cases$snr)
meanE <- apply(E, 2, function(v) tapply(v, key, mean)); bp <- apply(meanE[, peers], 1, min)
cands <- setdiff(colnames(E), c(peers, "default"))
best <- apply(meanE[, cands], 1, function(v) cands[which.min(v)])
second <- apply(meanE[, cands], 1, function(v) cands[order(v)[2]])
out <- data.frame(default = meanE[, "default"] / bp, best = best, best_r = apply(meanE[, cands], 1, min) / bp, second = second,
  wienU1_la8r = meanE[, "wienU1_la8r"] / bp, hard_haarp = meanE[, "hard_haarp"]/bp, eb_la8a = meanE[,"eb_la8a"]/bp, wienU1_la8a = meanE[,"wienU1_la8a"]/bp, bestpeer = apply(meanE[, peers], 1, function(v) peers[which.min(v)]))
options(width = 200); print(format(out, digits = 3))
