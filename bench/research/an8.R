r <- readRDS("/tmp/exp2_1024.rds"); cases <- r$cases; E <- r$err; S <- r$sure
peers <- c("spline","mgcv_ad","waveslim_haar","waveslim_la8")
key <- paste(cases$sig, cases$snr)
meanE <- apply(E, 2, function(v) tapply(v, key, mean)); bp <- apply(meanE[, peers], 1, min)
sub <- grep("^wien", colnames(S), value = TRUE)
pick <- sub[apply(S[, sub], 1, which.min)]
e <- E[cbind(seq_len(nrow(E)), match(pick, colnames(E)))]
orc <- apply(E[, sub], 1, min); orcn <- sub[apply(E[, sub], 1, which.min)]
d <- data.frame(case = key, seed = cases$seed, sel = pick, sel_r = e / bp[key], orc = orcn, orc_r = orc / bp[key])
d$loss <- d$sel_r / d$orc_r
options(width = 200); print(head(d[order(-d$loss), ], 30), digits = 3)
