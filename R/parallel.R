# Work over many signals: lapply() over tasks, shared out over a future
# plan's workers when a parallel plan is set, with progress through progressr.

# lapply() over tasks, shared out over a future plan's workers when a
# parallel plan is set, with progress through progressr. Each task carries
# its own data; the function sent to the workers is made where nothing else
# is in reach, since a closure travels with its whole environment.
over_signals <- function(tasks, f, weight = one_each) {
  step <- if (length(tasks) > 1L && progress_shown())
    progressr::progressor(steps = sum(vapply(tasks, weight, numeric(1)))) else no_step
  one <- stepped(f, step, weight)
  if (length(tasks) > 1L && future_plan_is_parallel())
    return(with_user_call(future.apply::future_lapply(tasks, one, future.packages = "dorvix",
                                                      future.seed = NULL)))
  lapply(tasks, one)
}

no_step <- function(...) NULL
one_each <- function(task) 1
columns_of <- function(task) task$k

stepped <- function(f, step, weight) {
  function(task) {
    result <- f(task)
    step(amount = weight(task))
    result
  }
}

# Work shared out over future workers runs one thread in each.
one_thread_if_shared <- function(opts) {
  if (future_plan_is_parallel()) opts$threads <- 1L
  opts
}

# progressr reports nothing unless enabled (by default: interactive sessions).
progress_shown <- function() {
  requireNamespace("progressr", quietly = TRUE) &&
    isTRUE(getOption("progressr.enable", interactive()))
}

future_plan_is_parallel <- function() {
  requireNamespace("future.apply", quietly = TRUE) &&
    !inherits(future::plan("next"), "sequential")
}
