#' Translation-invariant Haar tables of a signal
#'
#' For every level and every cyclic shift of a signal, the neighbouring pairs
#' of the level above (the signal itself at the first level, sums of pairs
#' below it) combined as unscaled sums and differences (`ti_table()`), as
#' natural-logarithm ratios (`ti_logratio()`), or listed pair by pair as whole
#' numbers (`ti_parents()`).
#'
#' With `n` samples and `J = floor(log2(n))` levels, a TI table is a
#' `(J + 1) x n` matrix. Row 1 (R's numbering; level 0) holds the signal. Row
#' `d + 1` holds `2^d` shift blocks of width `2^(J - d)` side by side: block
#' `k` is made from block `k %/% 2` of the sum table's row above (its parent,
#' elements `p`), pairing `(p[2t], p[2t + 1])` when `k` is even and the pairs
#' shifted cyclically by one, `(p[2t - 1], p[2t])` with `p[-1]` the last
#' element, when `k` is odd. So every block of row `d + 1` splits the cyclic
#' signal into consecutive groups of `2^d` samples, one block per offset.
#' When `n` is not a power of two the levels cover the first `2^J` samples and
#' columns `2^J + 1` to `n` of the lower rows are 0.
#'
#' Missing and non-finite samples propagate through the sums by the usual
#' floating-point rules. For `ti_logratio()` a zero member gives an infinite
#' ratio and a negative one `NaN`, without warning.
#'
#' @param x A numeric (or integer or logical) vector: the signal, of length
#'   at least 1 and at most `2^30 - 1`.
#' @return `ti_table()`: a list with the `(J + 1) x n` matrices `sumtable`
#'   (first + second member of each pair) and `difftable` (first - second).
#'   `ti_logratio()`: the `(J + 1) x n` matrix of `log(first) - log(second)`.
#'   `ti_parents()`: a numeric vector of length `2 n J`: for level `d` (1 to
#'   `J`) and column `c` (0-based, below `2^J`), the first and second member
#'   of the pair summed into the sum table's element `(d, c)`, truncated toward
#'   zero, at positions `2n(d - 1) + 2c + 1` and `2n(d - 1) + 2c + 2`. Members
#'   are truncated before they are summed into the next level.
#' @seealso [ti_reconstruct()] walks the tables back to the signal.
#' @examples
#' x <- c(1, 2, 3, 4)
#' ti_table(x)
#' ti_logratio(x)
#' ti_parents(x)
#'
#' # Every entry of the last row of the sum table is the total.
#' tab <- ti_table(rnorm(16))
#' all.equal(tab$sumtable[5, ], rep(sum(tab$sumtable[1, ]), 16))
#' @export
ti_table <- function(x) {
  check_signal(x)
  with_native_call(glue_ti_table(x))
}

#' @rdname ti_table
#' @export
ti_logratio <- function(x) {
  check_signal(x)
  with_native_call(glue_ti_logratio(x))
}

#' @rdname ti_table
#' @export
ti_parents <- function(x) {
  check_signal(x)
  with_native_call(glue_ti_parents(x))
}
