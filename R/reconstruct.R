#' Rebuild a signal from values in the translation-invariant layout
#'
#' Walks the layout of a TI table (see [ti_table()]) backwards, from the
#' coarsest level to the signal. At every level each node value is split into
#' the two members of the pair it stands for: a member is `weight` times the
#' node value plus an offset, taken from `left` for the first member and from
#' `right` for the second. Every position is rebuilt twice, from the unshifted
#' and from the shifted pairs, and the two values are averaged.
#'
#' With `J = nrow(left)` levels and `n = ncol(left)` columns, row `r` of the
#' offset matrices belongs to row `r + 1` of a TI table (R's numbering), so the
#' matrices are a TI table without its first row. Columns beyond `2^J` are not
#' read and keep the starting value.
#'
#' @param top The value of every node of the coarsest level (only the first
#'   element is used), e.g. the sum of the signal.
#' @param left,right Numeric `J x n` matrices of offsets for the first and the
#'   second member of each pair, with `n >= 2^J`.
#' @param weight The parent weight: `"half"` (0.5), `"quarter"` (0.25) or
#'   `"unit"` (1).
#' @return A numeric vector of length `n`.
#' @examples
#' x <- c(3, 1, 4, 1, 5, 9, 2, 6)
#' tab <- ti_table(x)
#' J <- nrow(tab$sumtable) - 1
#' lower <- seq_len(J) + 1
#'
#' # Weight one half: the halved difference table gives back the signal.
#' d <- tab$difftable[lower, ] / 2
#' ti_reconstruct(sum(x), d, -d, "half")
#'
#' # Weight one quarter: the members less a quarter of their sum.
#' pairs <- matrix(ti_parents(x), nrow = 2)   # first and second members
#' first <- matrix(pairs[1, ], nrow = J, byrow = TRUE)
#' second <- matrix(pairs[2, ], nrow = J, byrow = TRUE)
#' s <- tab$sumtable[lower, ]
#' ti_reconstruct(sum(x), first - s / 4, second - s / 4, "quarter")
#'
#' # Unit weight: log members less the log of their sum give back log(x).
#' exp(ti_reconstruct(log(sum(x)), log(first) - log(s), log(second) - log(s), "unit"))
#' @export
ti_reconstruct <- function(top, left, right, weight = c("half", "quarter", "unit")) {
  weight <- match.arg(weight)
  if (!(is.numeric(top) || is.logical(top)) || length(top) == 0L)
    refuse(sprintf("`top` must be a numeric value, not %s", describe_type(top)))
  check_matrix(left, "left")
  check_matrix(right, "right")
  for (arg in c("top", "left", "right")) check_finite(get(arg), arg)
  with_native_call(glue_ti_reconstruct(as.double(top[1L]), as_double_matrix(left),
                                       as_double_matrix(right),
                                       c(half = 0.5, quarter = 0.25, unit = 1)[[weight]]))
}
