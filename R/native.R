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

