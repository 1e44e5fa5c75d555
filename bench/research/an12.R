args <- commandArgs(TRUE); r <- readRDS(args[1]); cases <- r$cases; res <- r$res
key <- paste(cases$sig, cases$snr)
P <- do.call(rbind, lapply(res, `[[`, "peers")); bpi <- apply(P, 1, min)
bp <- apply(apply(P, 2, function(v) tapply(v, key, mean)), 1, min)
gm <- function(v) exp(mean(log(v)))
cn <- rownames(res[[1]]$c)
strategy <- function(fn) { e <- sapply(res, fn); me <- tapply(e, key, mean); c(gm = gm(me / bp), won = sum(me < bp)) }
pick <- function(C, by, sub = rownames(C)) sub[which.min(C[sub, by])]
S <- list(
  wiener_by_wsure = function(x) { C <- x$c; C[pick(C, "sure_w"), "err_w"] },
  wiener_by_ebsure = function(x) { C <- x$c; C[pick(C, "sure_eb"), "err_w"] },
  wiener_by_pone = function(x) { C <- x$c; C[pick(C, "p_one"), "err_w"] },
  wiener_by_pall = function(x) { C <- x$c; C[pick(C, "p_all"), "err_w"] },
  eb_by_ebsure = function(x) { C <- x$c; C[pick(C, "sure_eb"), "err_eb"] },
  oracle_w = function(x) min(x$c[, "err_w"]),
  w_or_h_by_sure = function(x) { C <- x$c; s <- c(C[, "sure_w"], C[, "sure_h"]); e <- c(C[, "err_w"], C[, "err_h"]); e[which.min(s)] },
  w_or_haarh = function(x) { C <- x$c; s <- c(C[, "sure_w"], C[c("haar_p","haar_a"), "sure_h"]); e <- c(C[, "err_w"], C[c("haar_p","haar_a"), "err_h"]); e[which.min(s)] },
  w_pa_la16_haar = function(x) { C <- x$c; sub <- c("haar_p","haar_a","la16_p","la16_a"); C[pick(C, "sure_w", sub), "err_w"] },
  w_a_only = function(x) { C <- x$c; sub <- c("haar_a","la8_a","la16_a"); C[pick(C, "sure_w", sub), "err_w"] })
print(round(t(sapply(S, strategy)), 3))
