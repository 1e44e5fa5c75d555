# ti_denoise()'s options, checked once for every signal of a call, and the
# number of threads a call may use.

# The threads to use: as many as asked, but no more than this session may
# use (parallelly's count, 1 inside a future worker).
threads_to_use <- function(threads) {
  if (!is.numeric(threads) || is.object(threads) || length(threads) != 1L || is.na(threads) ||
      !is.finite(threads) || threads < 1 || threads != round(threads))
    refuse(sprintf("`threads` must be a single whole number >= 1, not %s", describe_value(threads)))
  if (threads == 1) return(1L)
  as.integer(max(1, min(threads, available_cores(), 1024, na.rm = TRUE)))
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

# The threshold choices: those of the adaptive procedure, which picks
# filters and ends among candidates, and those of the plain engine, one
# filter and one end.
adaptive_choices <- function() dorvix_choices("adaptive")
engine_choices <- function() setdiff(dorvix_choices("threshold"), "fixed")
default_candidates <- c("haar", "la8", "la16")

# The options of ti_denoise() checked once, for every signal of a call.
denoise_options <- function(family, threshold, rule, sigma, filter, levels, boundary, noise) {
  if (is.null(threshold)) threshold <- "auto"
  fixed <- 0
  if (is.character(threshold) && length(threshold) == 1L) {
    threshold <- match_option(threshold, c(adaptive_choices(), engine_choices()), "threshold")
  } else if (is.numeric(threshold) && length(threshold) == 1L && is.finite(threshold) &&
             threshold >= 0) {
    fixed <- as.double(threshold)
    threshold <- "fixed"
  } else {
    refuse(sprintf("`threshold` must be one of %s or a single non-negative number, not %s",
                   paste0("\"", c(adaptive_choices(), engine_choices()), "\"", collapse = ", "),
                   describe_value(threshold)))
  }
  adaptive <- threshold %in% adaptive_choices()
  if (adaptive && !is.null(rule))
    refuse(sprintf("`rule` does not apply to threshold = \"%s\", which shrinks by the posterior median; give threshold = \"sure\", \"universal\", \"level\" or a number to choose a rule",
                   threshold))
  if (!adaptive) {
    if (is.null(rule)) rule <- if (threshold == "sure") "garrote" else "hard"
    rule <- match_option(rule, dorvix_choices("rule"), "rule")
  }
  if (!is.null(sigma)) {
    if (family != "gaussian") refuse("`sigma` applies to family = \"gaussian\" only")
    if (adaptive) check_sigma_along(sigma) else check_positive(sigma, "sigma")
  }
  if (!is.null(noise)) {
    noise <- match_option(noise, dorvix_choices("noise"), "noise")
    if (!adaptive || family != "gaussian")
      refuse("`noise` applies to family = \"gaussian\" with threshold = \"auto\" or \"eb\"")
    if (!is.null(sigma))
      refuse("`noise` applies when the noise level is estimated: with `sigma` given it is known")
  } else {
    noise <- if (threshold == "auto" && family == "gaussian") "auto" else "constant"
  }
  filters <- candidate_filters(filter, adaptive, threshold)
  for (f in filters)
    if (!glue_orthonormal(f$taps, 1e-10))
      refuse("`filter` must be orthonormal (its squares sum to 1 and it is orthogonal to its shifts by two), as every filter of wavelet_filter() is")
  if (family == "poisson" && !adaptive && !glue_is_haar(filters[[1]]$taps))
    refuse(sprintf("`filter` must be \"haar\" for family = \"poisson\" with threshold = \"%s\" (the Haar multiscale count model), not %s",
                   threshold, filters[[1]]$name))
  boundaries <- if (is.null(boundary)) {
    if (threshold == "auto") c("periodic", "antireflection") else "periodic"
  } else if (adaptive && is.character(boundary) && length(boundary) > 1L && !anyNA(boundary) &&
             !anyDuplicated(vapply(boundary, boundary_arg, "", choices = denoise_boundaries(),
                                   USE.NAMES = FALSE))) {
    vapply(boundary, boundary_arg, "", choices = denoise_boundaries(), USE.NAMES = FALSE)
  } else if (is.character(boundary) && length(boundary) > 1L) {
    refuse(sprintf("`boundary` must be one of \"periodic\", \"reflection\" (or \"symmetric\"), \"antireflection\", not %s (several are tried with threshold = \"auto\" or \"eb\" only)",
                   describe_type(boundary)))
  } else {
    boundary_arg(boundary, choices = denoise_boundaries())
  }
  check_levels_arg(levels)
  list(family = family, threshold = threshold, fixed = fixed, rule = rule, adaptive = adaptive,
       sigma = if (is.null(sigma)) -1 else as.double(sigma), noise = noise,
       filters = filters, filter = filters[[1]]$taps, filter_name = filters[[1]]$name,
       levels = if (is.null(levels)) -1L else as.integer(levels),
       boundaries = boundaries, boundary = boundaries[1L])
}

# How ti_denoise() continues a signal past its ends (the core's names).
denoise_boundaries <- function() dorvix_choices("boundary")

# The filters to use: one of them, or, for the adaptive choices, the
# candidates (a character vector of names, by default haar, la8 and la16 for
# "auto").  Each is a list of the taps and a name ("custom" for taps).
candidate_filters <- function(filter, adaptive, threshold) {
  if (is.null(filter))
    filter <- if (threshold == "auto") default_candidates else "haar"
  if (adaptive && is.character(filter) && length(filter) > 1L && !is.object(filter)) {
    if (anyDuplicated(filter))
      refuse(sprintf("`filter` names the candidate \"%s\" twice", filter[anyDuplicated(filter)]))
    return(lapply(filter, filter_arg))
  }
  if (is.character(filter) && length(filter) > 1L && !is.object(filter))
    refuse(sprintf("`filter` must be one filter name or a numeric vector of taps with threshold = \"%s\" (candidates are chosen among with \"auto\" and \"eb\"), not %s",
                   threshold, describe_type(filter)))
  f <- filter_arg(filter)
  if (is.na(f$name)) f$name <- "custom"
  list(f)
}
