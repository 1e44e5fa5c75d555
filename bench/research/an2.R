r <- readRDS(commandArgs(TRUE)[1]); cases <- r$cases; E <- r$err; S <- r$sure
peers <- c("spline","mgcv_ad","waveslim_haar","waveslim_la8")
key <- paste(cases$sig, cases$snr)
bp_case <- tapply(apply(E[, peers], 1, min), key, mean)  # not quite: best peer = min of mean errors
meanE <- apply(E, 2, function(v) tapply(v, key, mean))
bp <- apply(meanE[, peers], 1, min)
gm <- function(v) exp(mean(log(v)))
cands <- setdiff(colnames(E), c(peers))
score <- sapply(cands, function(m) gm(meanE[, m] / bp))
won <- sapply(cands, function(m) sum(meanE[, m] < bp))
o <- order(score)
print(data.frame(gm = round(score[o], 3), won = won[o]))
# selection by SURE among a subset
sel <- function(sub) {
  pick <- apply(S[, sub, drop = FALSE], 1, which.min)
  e <- E[cbind(seq_len(nrow(E)), match(sub[pick], colnames(E)))]
  me <- tapply(e, key, mean)
  orc <- tapply(apply(E[, sub, drop = FALSE], 1, min), key, mean)
  c(sure_gm = gm(me / bp), sure_won = sum(me < bp), oracle_gm = gm(orc / bp), oracle_won = sum(orc < bp))
}
subs <- list(
  eb6 = grep("^eb_.*[pr]$", cands, value = TRUE),
  wienU = grep("^wienU.*[pr]$", cands, value = TRUE),
  wienE = grep("^wienE.*[pr]$", cands, value = TRUE),
  wien_all = grep("^wien", cands, value = TRUE),
  hard = grep("^hard", cands, value = TRUE),
  wienU_hard = c(grep("^wienU", cands, value = TRUE), grep("^hard", cands, value = TRUE)),
  all_nodef = setdiff(cands, "default"),
  ebD = grep("^eb", cands, value = TRUE))
print(round(t(sapply(subs, sel)), 3))
