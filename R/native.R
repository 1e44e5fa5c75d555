# Evaluate a native call and, when it fails with an error condition whose
# call was lost (Rcpp looks the call up from the global environment, where
# the frames of the caller are not visible), put back the call of the R
# function that asked for it, so the error reads "Error in ti_table(x): ...".
with_native_call <- function(expr) {
  caller <- sys.call(-1L)
  tryCatch(expr, error = function(e) {
    if (is.null(e$call)) e$call <- caller
    stop(e)
  })
}

# The library's size limits (src/core_limits.h), read once per session.
dorvix_limits <- local({
  cache <- NULL
  function(name) {
    if (is.null(cache)) cache <<- glue_limits()
    cache[[name]]
  }
})

# The names of the denoising choices (the core's tables), read once per
# session: family, rule, threshold, boundary, noise.
dorvix_choices <- local({
  cache <- NULL
  function(name) {
    if (is.null(cache)) cache <<- glue_choices()
    cache[[name]]
  }
})

# Argument checks shared by the R-facing functions.  Each names the argument
# the user passed, so messages point at the mistake.
check_signal <- function(x, arg = "x", max_length = dorvix_limits("signal_length")) {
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
  check_finite(x, arg)
}

# Every function refuses missing and infinite values the way ti_denoise()'s
# engine does, with their count and what to do: a transform would spread
# one of them over whole levels.  They are counted natively, without a
# logical vector as long as the signal.
check_finite <- function(x, arg) {
  counts <- glue_count_nonfinite(x)
  missing <- counts[1L]
  infinite <- counts[2L]
  if (missing > 0)
    stop(sprintf("`%s` has %.0f missing value%s (NA): remove them or fill them in first, e.g. with approx() or zoo::na.approx()",
                 arg, missing, if (missing == 1) "" else "s"), call. = FALSE)
  if (infinite > 0)
    stop(sprintf("`%s` has %.0f infinite value%s: the transform needs finite numbers", arg,
                 infinite, if (infinite == 1) "" else "s"), call. = FALSE)
  invisible(x)
}

# The ends of a signal, one vocabulary for every function: "periodic" or
# "reflection" (the signal continued by its mirror image, its end value
# repeated), waveslim's words.  PyWavelets and MATLAB call the same rule
# "symmetric", accepted as a synonym.  PyWavelets' "reflect" mirrors about
# the end value without repeating it, a rule not offered here, so the
# abbreviation "reflect" is refused rather than read as "reflection".
boundary_choices <- c("periodic", "reflection")
boundary_arg <- function(boundary, arg = "boundary", choices = boundary_choices) {
  if (identical(boundary, boundary_choices) || identical(boundary, c("periodic", "symmetric")))
    return("periodic")
  if (identical(boundary, "reflect"))
    stop(sprintf("`%s` must be \"periodic\" or \"reflection\" (also called \"symmetric\"), not \"reflect\": \"reflection\" repeats the end value (PyWavelets' \"symmetric\"); PyWavelets' \"reflect\", which does not, is not offered",
                 arg), call. = FALSE)
  b <- match_option(boundary, c(choices, "symmetric"), arg)
  if (b == "symmetric") "reflection" else b
}

check_matrix <- function(x, arg) {
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x)))
    stop(sprintf("`%s` must be a numeric matrix, not %s", arg, describe_type(x)), call. = FALSE)
  invisible(x)
}

check_flag <- function(x, arg) {
  if (!isTRUE(x) && !isFALSE(x))
    stop(sprintf("`%s` must be TRUE or FALSE, not %s", arg, describe_value(x)), call. = FALSE)
  invisible(x)
}

check_positive <- function(x, arg) {
  if (!is.numeric(x) || length(x) != 1L || !is.finite(x) || x <= 0)
    stop(sprintf("`%s` must be a single positive number, not %s", arg, describe_value(x)),
         call. = FALSE)
  invisible(x)
}

# A signal's values without its attributes (a ts, names): the transforms see
# the numbers only.  Plain vectors are passed as they are, without a copy.
plain_signal <- function(x) if (is.null(attributes(x))) x else as.vector(unclass(x))

describe_type <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.matrix(x)) return(sprintf("a %s matrix", typeof(x)))
  sprintf("%s %s of length %d", if (is.object(x)) class(x)[1L] else "a", typeof(x), length(x))
}

# A short value, shown as it is; anything else described by its type.
describe_value <- function(x) {
  if (is.null(x)) return("NULL")
  if (!is.object(x) && is.atomic(x) && length(x) == 1L && is.null(dim(x)))
    return(if (is.character(x)) sprintf('"%s"', x) else format(x))
  describe_type(x)
}
