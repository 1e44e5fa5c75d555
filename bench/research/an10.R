args <- commandArgs(TRUE); r <- readRDS(args[1]); cases <- r$cases; E <- r$err; S <- r$sure
peers <- c("spline","mgcv_ad","waveslim_haar","waveslim_la8")
key <- paste(cases$sig, cases$snr)
meanE <- apply(E, 2, function(v) tapply(v, key, mean)); bp <- apply(meanE[, peers], 1, min)
sub <- eval(parse(text = args[2]))
pick <- sub[apply(S[, sub, drop = FALSE], 1, which.min)]; e <- E[cbind(seq_len(nrow(E)), match(pick, colnames(E)))]
out <- data.frame(sure = tapply(e, key, mean) / bp, oracle = tapply(apply(E[, sub], 1, min), key, mean) / bp, best_single = apply(meanE[, sub], 1, min) / bp, which = apply(meanE[, sub], 1, function(v) sub[which.min(v)]), peer = apply(meanE[, peers], 1, function(v) peers[which.min(v)]))
print(format(out, digits = 3))
