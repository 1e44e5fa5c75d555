# Peers of the benchmark that run in this R process.
suppressPackageStartupMessages({library(mgcv); library(waveslim)})
peer_spline <- function(y) { t <- seq_along(y) / length(y); stats::fitted(stats::smooth.spline(t, y)) }
peer_mgcv_ad <- function(y) {
  t <- seq_along(y) / length(y)
  as.vector(stats::fitted(mgcv::gam(y ~ s(t, bs = "ad"), method = "REML")))
}
peer_waveslim <- function(y, wf) {
  J <- floor(log2(length(y)))
  wc <- waveslim::modwt(y, wf, n.levels = J)
  waveslim::imodwt(waveslim::universal.thresh.modwt(wc, max.level = J, hard = TRUE))
}
r_peers <- list(spline = peer_spline, mgcv_ad = peer_mgcv_ad,
                waveslim_haar = function(y) peer_waveslim(y, "haar"),
                waveslim_la8 = function(y) peer_waveslim(y, "la8"))
