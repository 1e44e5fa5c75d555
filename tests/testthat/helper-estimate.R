# An estimate with pointwise standard errors attached by hand, where
# ti_denoise(..., se = TRUE) keeps them: a vector of n values for one
# signal, an n x k matrix for a matrix of signals.  By default they rise
# along the signal, so that every value has its own.
with_se <- function(est, se = NULL) {
  d <- attr(est, "denoise")
  if (is.null(se)) se <- seq(0.5, 1.5, length.out = d$n * d$signals)
  d$se <- if (length(dim(est)) == 2L) matrix(se, d$n, d$signals) else se
  attr(est, "denoise") <- d
  est
}

# The calls a plot made, from the display list of a null device: each its
# graphics routine's name and arguments.
display_list <- function(expr) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  force(expr)
  lapply(grDevices::recordPlot()[[1]], function(x)
    list(name = if (is.list(x[[2]][[1]])) x[[2]][[1]]$name else "", args = x[[2]][-1]))
}

drawn_calls <- function(calls, name) Filter(function(x) x$name == name, calls)
