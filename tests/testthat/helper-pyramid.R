# The layout arguments of the registered decompositions (wavedecomp, comwd)
# for a decomposition of n samples into J levels: level l (0 coarsest .. J the
# signal) stacked from level 0 upward in one smooth and one detail array,
# first logical index 0.  For the tests and the fuzzer, which call those entry
# points directly; the R functions do not need it.
pyramid_layout <- function(n, J, stationary) {
  counts <- if (stationary) rep(n, J + 1) else n / 2^(J - 0:J)
  detail_counts <- counts[seq_len(J)]
  list(J = J, n = n, stationary = stationary, smooth_counts = counts,
       detail_counts = detail_counts, smooth_size = sum(counts), detail_size = sum(detail_counts),
       smooth_first = integer(J + 1), smooth_last = as.integer(counts - 1),
       smooth_offset = as.integer(c(0, cumsum(counts))[seq_len(J + 1)]),
       detail_first = integer(J), detail_last = as.integer(detail_counts - 1),
       detail_offset = as.integer(c(0, cumsum(detail_counts))[seq_len(J)]))
}

# The flat smooth array of such a layout: the signal in the last level, the
# other levels zero.
pyramid_signal <- function(x, lay) c(numeric(lay$smooth_offset[lay$J + 1]), x)
