# Argument checks of every R-facing function, in one place.  Each names the
# argument the user passed, with what was passed, so messages point at the
# mistake; the core refuses nothing that passed them.

# A refusal: an R error whose call is the one the user made
# ("Error in ti_denoise(y) : ..."), however deep the check that raised it.
refuse <- function(...) {
  stop(errorCondition(paste0(...), class = "dorvix_error", call = user_call()))
}

warn <- function(...) warning(warningCondition(paste0(...), call = user_call()))

# The call the user made: the outermost frame of a function of this package.
# A method is shown by its generic's name ("confint(est)", as the user wrote
# it), and an export reached under another name (lapply's FUN, do.call) by
# its own; an inner function reached from outside (dorvix:::) by the call
# of the function that called it.
user_call <- function() {
  ns <- topenv()
  for (i in seq_len(sys.nframe() - 1L)) {
    f <- sys.function(i)
    if (is.primitive(f) || !identical(topenv(environment(f)), ns)) next
    call <- sys.call(i)
    generic <- get0(".Generic", envir = sys.frame(i), inherits = FALSE)
    name <- if (is.character(generic) && length(generic) == 1L) generic else exported_name(f, ns)
    if (is.null(name)) {
      caller <- sys.parents()[i]
      return(if (caller > 0L) sys.call(caller) else call)
    }
    if (!(is.call(call[[1L]]) && identical(call[[1L]][[1L]], as.name("::"))))
      call[[1L]] <- as.name(name)
    return(call)
  }
  NULL
}

# Errors of `expr` as refusals: whatever raised them (the native code, whose
# errors come with the call of the R function around it or none, or a future
# worker, whose errors come with the worker's calls), they reach the user as
# one condition, class "dorvix_error", with the call the user made.  A C++
# exception that no check turned into a refusal (Rcpp names its class
# first, before "C++Error") is given the glue's words for it.
with_user_call <- function(expr) {
  tryCatch(expr, error = function(e) {
    message <- conditionMessage(e)
    if (inherits(e, "C++Error") && !inherits(e, "dorvix_error"))
      message <- glue_exception_words(class(e)[1L], message)
    stop(errorCondition(message, class = "dorvix_error", call = user_call()))
  })
}

exported_name <- function(f, ns) {
  for (name in getNamespaceExports(ns))
    if (identical(get0(name, envir = ns, inherits = FALSE), f)) return(name)
  NULL
}

check_signal <- function(x, arg = "x", max_length = dorvix_limits("signal_length")) {
  if (!(is.numeric(x) || is.logical(x)) || is.object(x) && !is.numeric(unclass(x)))
    refuse(sprintf("`%s` must be a numeric vector, not %s", arg, describe_type(x)))
  if (length(dim(x)) > 1L)
    refuse(sprintf("`%s` must be a vector, not a %s array", arg,
                   paste(dim(x), collapse = " x ")))
  if (length(x) == 0L)
    refuse(sprintf("`%s` is empty: at least one sample is needed", arg))
  if (length(x) > max_length)
    refuse(sprintf("`%s` has %.0f samples; at most %.0f are supported", arg,
                   as.double(length(x)), max_length))
  check_finite(x, arg)
}

# Every function refuses missing and infinite values the way ti_denoise()'s
# engine does, with their count and what to do: a transform would spread
# one of them over whole levels.  They are counted natively, without a
# logical vector as long as the signal, and worded there, once.
check_finite <- function(x, arg, image = FALSE, gaps = FALSE) {
  with_native_call(glue_check_finite(x, arg, image, gaps))
  invisible(x)
}

# The ends of a signal, one vocabulary for every function: the rows of the
# core's table of ends (dorvix_ends()) that `use` ("transforms" or
# "denoise") takes, by name or by another software's name for the same rule
# (PyWavelets' and MATLAB's "symmetric" for waveslim's "reflection";
# "periodization" for the periodic standard transform, when `standard`).
# Returns the row's name.  PyWavelets' "reflect" mirrors about the end value
# without repeating it, a rule not offered here, so the abbreviation
# "reflect" is refused rather than read as "reflection".
boundary_arg <- function(boundary, arg = "boundary", use = "transforms", standard = FALSE) {
  ends <- Filter(function(e) e[[use]], dorvix_ends())
  names <- vapply(ends, `[[`, "", "name", USE.NAMES = FALSE)
  if (identical(boundary, c("periodic", "reflection")) ||
      identical(boundary, c("periodic", "symmetric")))
    return(names[1L])
  if (is.character(boundary) && identical(tolower(boundary), "reflect"))
    refuse(sprintf("`%s` must be \"periodic\" or \"reflection\" (also called \"symmetric\"), not \"reflect\": \"reflection\" repeats the end value (PyWavelets' \"symmetric\"); PyWavelets' \"reflect\", which does not, is not offered",
                   arg))
  words <- lapply(ends, function(e) c(e$name, e$synonyms, if (standard) e$standard_synonyms))
  b <- match_option(boundary, c(names, unlist(lapply(ends, `[[`, "synonyms")),
                              if (standard) unlist(lapply(ends, `[[`, "standard_synonyms"))), arg)
  names[vapply(words, function(w) b %in% w, NA)]
}

check_matrix <- function(x, arg) {
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x)))
    refuse(sprintf("`%s` must be a numeric matrix, not %s", arg, describe_type(x)))
  invisible(x)
}

check_flag <- function(x, arg) {
  if (!isTRUE(x) && !isFALSE(x))
    refuse(sprintf("`%s` must be TRUE or FALSE, not %s", arg, describe_value(x)))
  invisible(x)
}

# A confidence level: one number strictly between 0 and 1.
check_level <- function(level, arg = "level") {
  if (!is.numeric(level) || length(level) != 1L || is.na(level) || level <= 0 || level >= 1)
    refuse(sprintf("`%s` must be a single number between 0 and 1 (0.95 for 95 %%), not %s", arg,
                   describe_value(level)))
  invisible(level)
}

check_positive <- function(x, arg) {
  if (!is.numeric(x) || length(x) != 1L || !is.finite(x) || x <= 0)
    refuse(sprintf("`%s` must be a single positive number, not %s", arg, describe_value(x)))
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


# match.arg without regard to case ("SURE", "Periodic"), with a message that
# names the argument; `exact` refuses abbreviations where one would silently
# pick a neighbour ("d2" for "d20").
match_option <- function(value, choices, arg, exact = FALSE) {
  if (identical(value, choices)) return(choices[1L])
  if (is.character(value) && length(value) == 1L && !is.na(value)) {
    hit <- if (exact) match(tolower(value), tolower(choices))
           else pmatch(tolower(value), tolower(choices))
    if (!is.na(hit)) return(choices[hit])
  }
  shown <- if (is.character(value) && length(value) == 1L) sprintf('"%s"', value)
           else describe_type(value)
  refuse(sprintf("`%s` must be one of %s, not %s", arg,
                 paste0('"', choices, '"', collapse = ", "), shown))
}

# The noise family: a name ("gaussian", "Poisson"), or a family object as
# glm() takes it (poisson(), or the function poisson).  Its link does not
# matter: the estimate is the mean itself.
family_arg <- function(family, choices) {
  if (is.function(family)) family <- tryCatch(family(), error = function(e) family)
  if (!inherits(family, "family")) return(match_option(family, choices, "family"))
  name <- family$family
  if (!is.character(name) || length(name) != 1L || !name %in% choices)
    refuse(sprintf("`family` must be %s (or their names), not the %s family: ti_denoise() models %s",
                   paste0(choices, "()", collapse = " or "),
                   if (is.character(name) && length(name) == 1L) name else "unnamed",
                   "additive Gaussian noise or Poisson counts"))
  name
}

# A filter argument: a name of wavelet_filter() or the taps themselves.
# Returns the taps (double) and the name (NA for taps).
filter_arg <- function(filter, arg = "filter") {
  if (is.character(filter) && length(filter) == 1L && !is.object(filter))
    return(filter_by_name(filter, arg))
  if (is.character(filter))
    refuse(sprintf("`%s` must be one filter name or a numeric vector of taps, not %s", arg,
                   describe_type(filter)))
  check_filter(filter, arg)
  list(taps = as.double(filter), name = NA_character_)
}

# Filter taps: numeric, or complex as well when `complex_ok` (the complex
# transform takes real filters as complex ones with zero imaginary parts).
check_filter <- function(filter, arg = "filter", complex_ok = FALSE) {
  if (!(is.numeric(filter) || complex_ok && is.complex(filter)) || is.object(filter) ||
      length(dim(filter)) > 1L)
    refuse(sprintf("`%s` must be a %s vector of filter taps, not %s", arg,
                   if (complex_ok) "complex or numeric" else "numeric", describe_type(filter)))
  if (length(filter) == 0L)
    refuse(sprintf("`%s` is empty: at least one tap is needed", arg))
  if (length(filter) > .Machine$integer.max)
    refuse(sprintf("`%s` has more taps than an int can count", arg))
  if (!all(is.finite(filter)))
    refuse(sprintf("`%s` must hold finite taps (tap %d is %s)", arg,
                   which(!is.finite(filter))[1L], format(filter[!is.finite(filter)][1L])))
  invisible(filter)
}

# A complex filter pair: two filters of taps (complex or numeric) of one
# length.
check_filter_pair <- function(lowpass, highpass) {
  check_filter(lowpass, "lowpass", complex_ok = TRUE)
  check_filter(highpass, "highpass", complex_ok = TRUE)
  if (length(highpass) != length(lowpass))
    refuse(sprintf("`lowpass` and `highpass` must have the same number of taps, not %d and %d",
                   length(lowpass), length(highpass)))
  invisible()
}

# Number of levels: NULL for the full depth, else a single whole number >= 0
# (the depth the signal allows is checked with the transform).
check_levels_arg <- function(levels) {
  if (is.null(levels)) return(invisible())
  if (!is.numeric(levels) || length(levels) != 1L || is.na(levels) || levels < 0 ||
      levels != floor(levels) || levels > .Machine$integer.max)
    refuse(sprintf("`levels` must be a single whole number >= 0, not %s",
                   if (is.numeric(levels) && length(levels) == 1L) format(levels)
                   else describe_type(levels)))
  invisible()
}

check_real_wd <- function(wd, arg = "wd") {
  if (!inherits(wd, "dorvix_wd"))
    refuse(sprintf("`%s` must be a decomposition from wavelet_decompose(), not %s", arg,
                   describe_type(wd)))
  if (inherits(wd, "dorvix_cwd"))
    refuse(sprintf("`%s` is a complex decomposition: rebuild it with packet_table() and complex_average_basis()",
                   arg))
  # An empty level, the finest above all, leaves nothing to estimate the
  # noise level from.
  detail <- wd$detail
  if (isTRUE(wd$levels >= 1) &&
      (length(detail) == 0L || is.list(detail) && any(lengths(detail) == 0L)))
    refuse(sprintf("`%s$detail` must hold the %s detail levels of the decomposition, not %s", arg,
                   format(wd$levels), describe_type(detail)))
  # Changed coefficients are checked like a signal: a missing one would
  # spread over the whole inverse.
  coefficients <- c(if (is.list(wd$detail)) wd$detail else list(wd$detail),
                    list(coarsest = tryCatch(coarsest_smooth(wd), error = function(e) NULL)))
  where <- c(if (is.list(wd$detail)) sprintf("%s$detail$%s", arg, names(wd$detail))
             else sprintf("%s$detail", arg),
             sprintf(if (is.matrix(wd$smooth)) "%s$smooth[, \"s%d\"]" else "%s$smooth$s%d", arg,
                     as.integer(wd$levels)))
  for (i in seq_along(coefficients))
    if (is.numeric(coefficients[[i]]) || is.logical(coefficients[[i]]))
      check_finite(coefficients[[i]], where[i])
  invisible(wd)
}

# Whether wavelet_reconstruct() may hand `wd` to the core as it is: a real
# standard periodic decomposition with taps of doubles and a whole depth,
# arguments the glue reads without converting them.  The core checks the
# levels, their types and lengths.  Primitives only: this runs before every
# inverse.
plain_periodic_wd <- function(wd) {
  cl <- class(wd)
  type <- wd$type
  boundary <- wd$boundary
  J <- wd$levels
  n <- wd$n
  length(cl) == 1L && cl == "dorvix_wd" &&
    is.character(type) && length(type) == 1L && !is.na(type) && type == "standard" &&
    is.character(boundary) && length(boundary) == 1L && !is.na(boundary) &&
    boundary == "periodic" && is.double(wd$filter) && is.integer(J) && length(J) == 1L &&
    is.numeric(n) && length(n) == 1L && !is.na(n)
}

# A numeric matrix stored as doubles, dimensions and names kept.
as_double_matrix <- function(m) {
  if (!is.double(m)) storage.mode(m) <- "double"
  m
}

# A noise sd for the adaptive choices: one positive number, or one per
# value (the length is checked against the signal's).
check_sigma_along <- function(sigma) {
  if (!is.numeric(sigma) || is.object(sigma) || length(dim(sigma)) > 1L || length(sigma) == 0L ||
      anyNA(sigma) || !all(is.finite(sigma)) || any(sigma <= 0))
    refuse(sprintf("`sigma` must be a positive number, or one positive number per value of the signal, not %s",
                   if (is.numeric(sigma) && length(sigma) > 1L && is.null(dim(sigma)))
                     sprintf("%d numbers of which %d are not positive and finite", length(sigma),
                             sum(!is.finite(sigma) | sigma <= 0))
                   else describe_value(sigma)))
  invisible(sigma)
}

# What to do with missing values, as R's model functions take it: na.exclude
# (or na.omit, or their names) estimates them from the observed values, the
# result as long as the data; na.fail refuses them.  TRUE where they are
# estimated.
na_action_arg <- function(na.action) {
  name <- if (is.character(na.action) && length(na.action) == 1L && !is.na(na.action)) na.action
          else if (identical(na.action, stats::na.exclude)) "na.exclude"
          else if (identical(na.action, stats::na.omit)) "na.omit"
          else if (identical(na.action, stats::na.fail)) "na.fail"
  if (is.null(name) || !name %in% c("na.exclude", "na.omit", "na.fail"))
    refuse(sprintf("`na.action` must be na.exclude (the default: missing values are estimated from the others), na.omit (the same) or na.fail (missing values refused), not %s",
                   if (is.function(na.action)) "another function" else describe_value(na.action)))
  name != "na.fail"
}

check_denoise_input <- function(x, arg, family, opts) {
  what <- if (is.data.frame(x)) "a data.frame: pass a column (df$y), a matrix of signals (as.matrix(df)) or a list of signals"
          else if (is.factor(x)) "a factor: denoise its numeric values, as.numeric(as.character(x))"
          else if (is.character(x)) "a character vector: convert it with as.numeric() first"
          else if (is.complex(x)) "complex: denoise the real and imaginary parts, Re(x) and Im(x), one at a time"
          else if (!(is.numeric(x) || is.logical(x))) describe_type(x)
  if (!is.null(what)) refuse(sprintf("`%s` must be a numeric vector, matrix or list of signals, not %s", arg, what))
  if (length(dim(x)) > 2L)
    refuse(sprintf("`%s` must be a vector or a matrix of signals in columns, not a %s array", arg,
                   paste(dim(x), collapse = " x ")))
  n <- if (length(dim(x)) == 2L) nrow(x) else length(x)
  if (length(x) == 0L)
    refuse(sprintf("`%s` is empty: at least one value is needed", arg))
  # The length first: is.finite() of a long compact sequence (1:n) would
  # expand it before it could be refused.
  limit <- dorvix_limits("denoise_length")
  if (n > limit)
    refuse(sprintf("`%s` has %.0f values: at most 2^%d values are supported", arg, as.double(n),
                   as.integer(log2(limit))))
  if (length(opts$sigma) > 1L && length(opts$sigma) != n)
    refuse(sprintf("`sigma` has %d values but `%s` has %.0f: give one noise sd, or one per value",
                   length(opts$sigma), arg, as.double(n)))
  # Missing and infinite values, and counts that are not counts, are found
  # by the native side in one pass over the values.
  invisible(x)
}

# A filter whose transform is inverted by its transpose: orthonormal to
# `tolerance`.  `why` ends the message: what needs it.
check_orthonormal <- function(taps, arg = "filter", why = ", as every filter of wavelet_filter() is",
                              tolerance = 1e-10) {
  if (glue_orthonormal(as.double(taps), tolerance)) return(invisible(taps))
  squares <- sum(as.double(taps)^2)
  refuse(sprintf("`%s` must be orthonormal (its squares sum to 1%s and it is orthogonal to its shifts by two)%s",
                 arg, if (abs(squares - 1) > tolerance) sprintf(", not %s,", format(squares, digits = 8))
                 else "", why))
}

# A `rule` given to a threshold method that shrinks by the posterior
# median, which takes none; `methods` are those that do.
refuse_rule <- function(method, methods)
  refuse(sprintf("`rule` does not apply to threshold = \"%s\", which shrinks by the posterior median; give threshold = %s or a number to choose a rule",
                 method, quoted(methods, "or")))

# The noise level of `from` estimated as 0: what is done instead (`so`).
warn_zero_noise <- function(from, so = "it is returned unchanged; give `sigma` to smooth it")
  warn(sprintf("the noise level estimated from %s is 0 (more than half of its finest coefficients vanish): %s",
               from, so))

# A list of estimates as ti_denoise() makes it: the methods of class
# "dorvix_estimates" walk its elements, so anything else given that class
# is refused before the walk (a long vector would be walked value by value).
check_estimates <- function(x, arg) {
  if (!is.list(x) || !all(vapply(unclass(x), inherits, NA, "dorvix_estimate")))
    refuse(sprintf("`%s` must be a list of estimates from ti_denoise(), not %s", arg,
                   describe_type(x)))
  invisible(x)
}

# ---- images ------------------------------------------------------------------
# An image: a numeric matrix (or, where `arrays` allows, a 3-D array of
# channels or frames) of at least two pixels, finite (missing pixels left to
# the caller where `missing` is FALSE).
check_image <- function(x, arg, arrays = FALSE, missing = TRUE) {
  d <- dim(x)
  what <- if (is.data.frame(x)) "a data.frame: pass as.matrix() of it, or one image as a matrix"
          else if (is.list(x)) "a list: denoise one image at a time (lapply() over a list), or stack frames in a 3-D array"
          else if (is.complex(x)) "complex: transform Re(x) and Im(x) one at a time"
          else if (!(is.numeric(x) || is.logical(x))) describe_type(x)
          else if (is.null(d) || length(d) < 2L) sprintf("a vector of %.0f values: give it dim(), or use the 1-D functions (wavelet_decompose(), ti_denoise())", as.double(length(x)))
          else if (length(d) > (if (arrays) 3L else 2L)) sprintf("a %s array", paste(d, collapse = " x "))
  if (!is.null(what))
    refuse(sprintf("`%s` must be a numeric matrix%s, not %s", arg,
                       if (arrays) " (an image) or a 3-D array (channels or frames)" else " (an image)",
                       what))
  if (d[1L] * d[2L] < 2)
    refuse(sprintf("`%s` is a %s image: at least two pixels are needed", arg,
                       paste(d[1:2], collapse = " x ")))
  check_finite(x, arg, image = TRUE, gaps = !missing)
}

check_wd2d <- function(wd, arg) {
  if (!inherits(wd, "dorvix_wd2d") || !is.list(wd$detail) || !is.numeric(wd$smooth) ||
      length(wd$dim) != 2L || !is.numeric(wd$levels) || length(wd$detail) != wd$levels)
    refuse(sprintf("`%s` must be a result of wavelet_decompose2d(), not %s", arg,
                       describe_type(wd)))
  invisible(wd)
}
