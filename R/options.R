# ti_denoise()'s options, checked once for every signal of a call, and the
# number of threads a call may use.

# The threads to use: as many as asked, but no more than this session may
# use (parallelly's count, 1 inside a future worker).
threads_to_use <- function(threads) {
  if (!is.numeric(threads) || is.object(threads) || length(threads) != 1L || is.na(threads) ||
      !is.finite(threads) || threads < 1 || threads != round(threads))
    refuse(sprintf("`threads` must be a single whole number >= 1, not %s", describe_value(threads)))
  if (threads == 1) return(1L)
  as.integer(max(1, min(threads, available_cores(), dorvix_limits("threads"), na.rm = TRUE)))
}

# The cores this session may use, looked up once per process (it asks the
# system, which takes milliseconds; a forked worker looks again, as its own
# count is 1).
cores_seen <- new.env(parent = emptyenv())
available_cores <- function() {
  pid <- Sys.getpid()
  if (!identical(cores_seen$pid, pid)) {
    cores_seen$count <- if (requireNamespace("parallelly", quietly = TRUE))
      parallelly::availableCores() else parallel::detectCores()
    cores_seen$pid <- pid
  }
  cores_seen$count
}

# The threshold method of a call (its row of the core's table,
# dorvix_methods(); the first row is the default), the number a `number`
# method takes, and its rule, for signals and images alike.
method_choice <- function(threshold, rule, family, sigma) {
  methods <- dorvix_methods()
  if (is.null(threshold)) threshold <- names(methods)[1L]
  fixed <- 0
  if (is.character(threshold) && length(threshold) == 1L) {
    threshold <- match_option(threshold, method_names(), "threshold")
  } else if (is.numeric(threshold) && length(threshold) == 1L && is.finite(threshold) &&
             threshold >= 0) {
    fixed <- as.double(threshold)
    threshold <- method_names(function(m) m$number, named = FALSE)[1L]
  } else {
    refuse(sprintf("`threshold` must be one of %s or a single non-negative number, not %s",
                   quoted(method_names()), describe_value(threshold)))
  }
  method <- methods[[threshold]]
  if (!is.null(rule) && length(method$rule) == 0L)
    refuse_rule(threshold, method_names(function(m) length(m$rule) > 0L))
  if (length(method$rule) > 0L) {
    if (is.null(rule)) rule <- method$rule
    rule <- match_option(rule, dorvix_choices("rule"), "rule")
  }
  if (!is.null(sigma) && family != "gaussian") refuse("`sigma` applies to family = \"gaussian\" only")
  list(method = method, threshold = threshold, fixed = fixed, rule = rule)
}

# The options of ti_denoise() checked once, for every signal of a call.
# Every name, default and refusal comes from the threshold method's row of
# the core's table (dorvix_methods()).  The list is what the native engine
# reads (glue_denoise(), glue_adaptive(): one field each per option), with
# `se` and `threads` set by ti_denoise().
denoise_options <- function(family, threshold, rule, sigma, filter, levels, boundary, noise) {
  choice <- method_choice(threshold, rule, family, sigma)
  method <- choice$method
  threshold <- choice$threshold
  fixed <- choice$fixed
  rule <- choice$rule
  adaptive <- method$adaptive
  if (!is.null(sigma)) {
    check_sigma_along(sigma)
  }
  if (!is.null(noise)) {
    noise <- match_option(noise, dorvix_choices("noise"), "noise")
    if (length(method$noise) == 0L || family != "gaussian")
      refuse(sprintf("`noise` applies to family = \"gaussian\" with threshold = %s",
                     quoted(method_names(function(m) length(m$noise) > 0L), "or")))
    if (!is.null(sigma))
      refuse("`noise` applies when the noise level is estimated: with `sigma` given it is known")
  } else {
    # Counts, and the methods that take no noise model, have one noise level.
    noise <- if (family == "gaussian" && length(method$noise) > 0L) method$noise else "constant"
  }
  filters <- candidate_filters(filter, method)
  if (family == "poisson" && !adaptive && !glue_is_haar(filters[[1]]$taps))
    refuse(sprintf("`filter` must be \"haar\" for family = \"poisson\" with threshold = \"%s\" (the Haar multiscale count model), not %s",
                   threshold, filters[[1]]$name))
  boundaries <- candidate_ends(boundary, method)
  check_levels_arg(levels)
  list(family = family, threshold = threshold, fixed = fixed, rule = rule, adaptive = adaptive,
       wiener = method$wiener, sigma = if (is.null(sigma)) -1 else as.double(sigma), noise = noise,
       filters = filters, filter = filters[[1]]$taps, filter_name = filters[[1]]$name,
       levels = if (is.null(levels)) -1L else as.integer(levels),
       boundaries = boundaries, boundary = boundaries[1L],
       haar = wavelet_taps$haar, la8 = wavelet_taps$la8, candidates = FALSE, gaps = TRUE)
}

# The ends ti_denoise() takes (ti_denoise_image(): those with a rule, use =
# "transforms"), as a message lists them: each name with its synonyms.
boundary_words <- function(use = "denoise") {
  ends <- Filter(function(e) e[[use]], dorvix_ends())
  paste(vapply(ends, function(e) paste0("\"", e$name, "\"",
                                        if (length(e$synonyms)) sprintf(" (or %s)", quoted(e$synonyms, "or"))),
               ""), collapse = ", ")
}

# "a", "b" or "c".
quoted <- function(x, last = NULL) {
  x <- paste0("\"", x, "\"")
  if (is.null(last) || length(x) < 2L) return(paste(x, collapse = ", "))
  paste(paste(x[-length(x)], collapse = ", "), last, x[length(x)])
}

# The ends to use: the method's default, one end, or for a method that
# chooses among candidates, several; `use`: the column of the table of ends
# that says which ends the caller takes.
candidate_ends <- function(boundary, method, use = "denoise") {
  if (is.null(boundary)) return(method$ends)
  if (is.character(boundary) && length(boundary) > 1L) {
    ends <- if (!anyNA(boundary))
      vapply(boundary, boundary_arg, "", use = use, USE.NAMES = FALSE)
    if (method$candidates && !anyDuplicated(ends)) return(ends)
    refuse(sprintf("`boundary` must be one of %s, not %s (several are tried with threshold = %s only)",
                   boundary_words(use), describe_type(boundary),
                   quoted(method_names(function(m) m$candidates), "or")))
  }
  boundary_arg(boundary, use = use)
}


# The filters to use: one of them, or, for a method that chooses among
# candidates, several (a character vector of names; by default the method's
# row).  Each is a list of the taps and a name ("custom" for taps).
candidate_filters <- function(filter, method) {
  if (is.null(filter)) filter <- method$filters
  filters <- if (method$candidates && is.character(filter) && length(filter) > 1L &&
                 !is.object(filter)) {
    if (anyDuplicated(filter))
      refuse(sprintf("`filter` names the candidate \"%s\" twice", filter[anyDuplicated(filter)]))
    lapply(filter, filter_arg)
  } else {
    if (is.character(filter) && length(filter) > 1L && !is.object(filter))
      refuse(sprintf("`filter` must be one filter name or a numeric vector of taps with threshold = \"%s\" (candidates are chosen among with %s), not %s",
                     method$name, quoted(method_names(function(m) m$candidates), "and"),
                     describe_type(filter)))
    f <- filter_arg(filter)
    if (is.na(f$name)) f$name <- "custom"
    list(f)
  }
  for (f in filters) check_orthonormal(f$taps)
  filters
}

# The methods wavelet_threshold() offers: those that judge a level by its
# own coefficients (the plain engine's, and the empirical Bayes posterior
# median without the procedure's Wiener stage), named ones only.
level_methods <- function()
  method_names(function(m) !m$adaptive || !m$wiener)
