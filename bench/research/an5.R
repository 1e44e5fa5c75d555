r <- readRDS("/tmp/exp2_1024.rds"); cases <- r$cases; E <- r$err; S <- r$sure
n <- 1024
keep <- !(cases$sig %in% c("kobe","sunspots","dax")); E <- E[keep,]; S <- S[keep,]
cands <- colnames(S)[!is.na(S[1, ])]
ref <- "eb_la8r"
relb <- sapply(cands, function(m) mean((S[, m] - n * E[, m]) - (S[, ref] - n * E[, ref])))
relsd <- sapply(cands, function(m) sd((S[, m] - n * E[, m]) - (S[, ref] - n * E[, ref])))
print(round(cbind(relbias = relb, sd = relsd)[order(relb), ], 1))
