# Evaluate a native call and, when it fails with a C++ error condition whose
# call was lost (Rcpp looks the call up from the global environment, where
# the frames of the caller are not visible), put back the call of the R
# function that asked for it, so the error reads "Error in ti_table(x): ...".
with_native_call <- function(expr) {
  caller <- sys.call(-1L)
  tryCatch(expr, error = function(e) {
    if (inherits(e, "C++Error") && is.null(e$call)) e$call <- caller
    stop(e)
  })
}

# Argument checks shared by the R-facing functions.  Each names the argument
# the user passed, so messages point at the mistake.
check_signal <- function(x, arg = "x", max_length = 1073741823) {
  if (!(is.numeric(x) || is.logical(x)) || is.object(x) && !is.numeric(unclass(x)))
    stop(sprintf("`%s` must be a numeric vector, not %s", arg, describe_type(x)), call. = FALSE)
  if (length(dim(x)) > 1L)
    stop(sprintf("`%s` must be a vector, not a %s array", arg,
                 paste(dim(x), collapse = " x ")), call. = FALSE)
  if (length(x) == 0L)
    stop(sprintf("`%s` is empty: at least one sample is needed", arg), call. = FALSE)
  if (length(x) > max_length)
    stop(sprintf("`%s` has %.0f samples; at most %.0f are supported", arg,
                 as.double(length(x)), max_length), call. = FALSE)
  invisible(x)
}

check_matrix <- function(x, arg) {
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x)))
    stop(sprintf("`%s` must be a numeric matrix, not %s", arg, describe_type(x)), call. = FALSE)
  invisible(x)
}

describe_type <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.matrix(x)) return(sprintf("a %s matrix", typeof(x)))
  sprintf("%s %s of length %d", if (is.object(x)) class(x)[1L] else "a", typeof(x), length(x))
}
