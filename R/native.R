# A native call, its errors given the call the user made: Rcpp gives them
# the call of the R function around the native one, or none.
with_native_call <- function(expr) with_user_call(expr)

# A value read from the core once per session.
read_once <- function(read) {
  cache <- NULL
  function() {
    if (is.null(cache)) cache <<- read()
    cache
  }
}

# The library's size limits (src/core_limits.h).
dorvix_limits <- local({
  limits <- read_once(glue_limits)
  function(name) limits()[[name]]
})

# The names of the denoising choices (the core's tables): family, rule,
# threshold, boundary, noise.
dorvix_choices <- local({
  choices <- read_once(glue_choices)
  function(name) choices()[[name]]
})

# The columns of a core table (one element a row) as a list of rows named
# by their names; the columns in `lists` hold comma-separated names, split
# ("" is none).
table_rows <- function(cols, lists = character()) {
  split_names <- function(x) if (nzchar(x)) strsplit(x, ",", fixed = TRUE)[[1L]] else character(0)
  rows <- lapply(seq_along(cols$name), function(k) {
    row <- lapply(cols, `[[`, k)
    row[lists] <- lapply(row[lists], split_names)
    row
  })
  stats::setNames(rows, cols$name)
}

# The table of ends (src/core_boundary.cpp): each end's name, its synonyms
# (for the standard transform only, standard_synonyms) and whether the
# transforms and the denoiser take it.
dorvix_ends <- read_once(function() table_rows(glue_ends(), c("synonyms", "standard_synonyms")))

# The threshold methods of ti_denoise() and ti_denoise_image()
# (src/core_denoise.cpp): each method's engine, its defaults (rule, filters,
# ends, noise; none where it takes none; the images' filters and ends) and
# what it accepts.
dorvix_methods <- read_once(function()
  table_rows(glue_methods(), c("rule", "filters", "ends", "noise", "image_filters", "image_ends")))

# The names of the methods whose row satisfies `keep`, quoted, for messages.
method_names <- function(keep = function(m) TRUE, named = TRUE) {
  rows <- Filter(function(m) keep(m) && (!named || !m$number), dorvix_methods())
  vapply(rows, `[[`, "", "name", USE.NAMES = FALSE)
}
