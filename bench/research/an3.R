r <- readRDS(commandArgs(TRUE)[1]); cases <- r$cases; E <- r$err; S <- r$sure
n <- as.integer(commandArgs(TRUE)[2])
cands <- colnames(S)[!is.na(S[1, ])]
bias <- sapply(cands, function(m) mean(S[, m] / n - E[, m]))
rel <- sapply(cands, function(m) median((S[, m] / n - E[, m]) / E[, m]))
sdv <- sapply(cands, function(m) sd(S[, m] / n - E[, m]))
fam <- sub("_.*", "", cands)
print(round(cbind(bias = tapply(bias, fam, mean), relmed = tapply(rel, fam, median), sd = tapply(sdv, fam, mean)), 4))
