# A native call, its errors given the call the user made: Rcpp gives them
# the call of the R function around the native one, or none.
with_native_call <- function(expr) with_user_call(expr)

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

