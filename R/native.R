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


# The table of ends (src/core_boundary.cpp), read once per session: a list
# of rows, each the end's name, its synonyms (for the standard transform
# only, standard_synonyms) and whether the transforms and the denoiser take
# it.
dorvix_ends <- local({
  cache <- NULL
  function() {
    if (is.null(cache)) {
      cols <- glue_ends()
      cache <<- stats::setNames(lapply(seq_along(cols$name), function(k) list(
        name = cols$name[k], synonyms = split_names(cols$synonyms[k]),
        standard_synonyms = split_names(cols$standard_synonyms[k]),
        transforms = cols$transforms[k], denoise = cols$denoise[k])), cols$name)
    }
    cache
  }
})

# "a,b" as c("a", "b"); "" as none.
split_names <- function(x) if (nzchar(x)) strsplit(x, ",", fixed = TRUE)[[1L]] else character(0)

# The threshold methods of ti_denoise() (the core's method table), read
# once per session: a list of rows, each the method's engine, its defaults
# (rule, filters, ends, noise; character(0) where it takes none) and what it
# accepts.
dorvix_methods <- local({
  cache <- NULL
  function() {
    if (is.null(cache)) {
      cols <- glue_methods()
      cache <<- stats::setNames(lapply(seq_along(cols$name), function(k) list(
        name = cols$name[k], adaptive = cols$engine[k] == "adaptive", wiener = cols$wiener[k],
        rule = split_names(cols$rule[k]), filters = split_names(cols$filters[k]),
        ends = split_names(cols$ends[k]), noise = split_names(cols$noise[k]),
        candidates = cols$candidates[k], counts = cols$counts[k],
        continuous_rule = cols$continuous_rule[k], number = cols$number[k])), cols$name)
    }
    cache
  }
})

# The names of the methods whose row satisfies `keep`, quoted, for messages.
method_names <- function(keep = function(m) TRUE, named = TRUE) {
  rows <- Filter(function(m) keep(m) && (!named || !m$number), dorvix_methods())
  vapply(rows, `[[`, "", "name", USE.NAMES = FALSE)
}
