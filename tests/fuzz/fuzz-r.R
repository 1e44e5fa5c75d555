# R-level fuzzing of dorvix: every routine registered for .Call (the ten
# entry points and every glue routine), every exported function and every S3
# method of the namespace, called with random and mutated arguments (types,
# lengths, shapes, attributes, NA/NaN/Inf (and missing values in the
# patterns of data with gaps), integers at the limits, compact
# sequences of 2^30 and 2^31 elements) and corrupted objects (attributes
# removed or replaced, class set by hand on anything) in child R processes.
# The targets are read from the package (templates.R): a new routine, export
# or method is fuzzed without an edit here.  An R error is a fine outcome; a
# child that dies (a signal, a sanitizer report, a non-zero exit) or hangs is
# a crash, reported with the input that made it.
#
#   Rscript tests/fuzz/fuzz-r.R [--minutes M] [--seed S] [--batch B] [--out DIR] [--asan]
#                               [--skip REGEX]   (targets left out)
#   Rscript tests/fuzz/fuzz-r.R --replay DIR/crash-1.rds     run one saved input here
#   Rscript tests/fuzz/fuzz-r.R --selftest                   one batch with a planted crash
#
# The parent needs dorvix installed (R_LIBS).  --asan runs the children on the
# instrumented build of tools/sanitize.sh (build/sanitize/lib, the ASan runtime
# preloaded), so that reads and writes outside an array are caught even when
# they do not crash.  Without it the
# children load dorvix from R_LIBS.  Children get R_MAX_VSIZE=2Gb so that a
# huge allocation is an R error, not a machine out of memory.
# Exit status: 0 if no crash was found, 1 otherwise.

args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) {
  at <- match(name, args)
  if (is.na(at)) default else args[at + 1L]
}
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1L]))
top <- dirname(dirname(dirname(script)))  # the checkout: tests/fuzz/..
source(file.path(top, "tests", "testthat", "helper-pyramid.R"))
source(file.path(dirname(script), "templates.R"))

# ---- random values and mutations --------------------------------------------

int_limits <- c(0L, 1L, -1L, 2L, 3L, 30L, 31L, 32L, .Machine$integer.max,
                -.Machine$integer.max, NA_integer_, 1073741823L, 1073741824L)
dbl_specials <- c(NA, NaN, Inf, -Inf, 0, -0, 1e308, -1e308, 5e-324, 2^31, -2^31, 2^31 - 1,
                  2^53, 0.5, -0.5, 1e-300)
lengths <- c(0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 31, 32, 64, 100, 1024)

# Compact sequences: length() does not expand them; whatever reads them does.
huge <- function() switch(sample(5, 1),
  1:2^31, seq_len(2^30), (2^31):(2^31 + 2^30 - 2), seq_len(42949673), seq_len(2^29))

rand_len <- function() sample(lengths, 1)

# Missing values as data have them (the denoisers estimate them): all of
# them, all but one, a run at the start, at the end, at both, or all but
# three.  Positions of 1..n.
na_pattern <- function(n) {
  start <- seq_len(sample(n, 1))
  end <- n + 1L - seq_len(sample(n, 1))
  switch(sample(6, 1), seq_len(n), seq_len(n)[-sample(n, 1)], start, end, union(start, end),
         seq_len(n)[-sample(n, min(n, 3))])
}

random_atomic <- function(n = rand_len()) {
  v <- switch(sample(8, 1),
    rnorm(n, sd = 10^sample(-3:6, 1)),
    sample(c(int_limits, -5:5), n, replace = TRUE),
    sample(c(TRUE, FALSE, NA), n, replace = TRUE),
    complex(real = rnorm(n), imaginary = rnorm(n)),
    sample(c("a", "d4", "haar", "la8", "periodic", "reflection", "antireflection", "auto", "eb",
             "local", NA), n, replace = TRUE),
    as.raw(sample(0:255, n, replace = TRUE)),
    sample(dbl_specials, n, replace = TRUE),
    as.double(sample(-3:40, n, replace = TRUE)))
  if (n > 0 && runif(1) < 0.3) {
    at <- sample(n, sample(min(n, 3), 1))
    if (is.double(v)) v[at] <- sample(dbl_specials, length(at), replace = TRUE)
    if (is.integer(v)) v[at] <- sample(int_limits, length(at), replace = TRUE)
  }
  v
}

add_attributes <- function(v) tryCatch(with_attributes(v), error = function(e) v)

with_attributes <- function(v) {
  n <- length(v)
  switch(sample(6, 1),
    { d <- divisors(n); if (length(d)) dim(v) <- c(d[1], n %/% d[1]) },
    { d <- divisors(n); if (length(d) && n > 0) dim(v) <- c(n %/% d[1], 1L, d[1]) },
    if (n > 0) names(v) <- paste0("n", seq_len(n)),
    class(v) <- sample(c("foo", "dorvix_wd", "dorvix_packets", "dorvix_cpackets", "factor"), 1),
    attr(v, "dim") <- if (n == 0) c(0L, 0L) else c(n, 1L),
    attr(v, "tsp") <- NULL)
  v
}

divisors <- function(n) {
  if (n < 1) return(integer(0))
  d <- which(n %% seq_len(n) == 0)
  d[sample.int(length(d), 1)]
}

random_value <- function(depth = 0) {
  r <- runif(1)
  if (r < 0.45) return(random_atomic())
  if (r < 0.6) return(add_attributes(random_atomic()))
  if (r < 0.68) return(sample(int_limits, 1))
  if (r < 0.74) return(sample(dbl_specials, 1))
  if (r < 0.78) return(huge())
  if (r < 0.82) return(NULL)
  if (r < 0.86 && depth < 2)
    return(lapply(seq_len(sample(0:4, 1)), function(i) random_value(depth + 1)))
  if (r < 0.88) return(function(x) x)
  if (r < 0.90) return(new.env())
  if (r < 0.92) return(quote(a + b))
  if (r < 0.94) return(data.frame(a = 1:3))
  if (r < 0.97) return(matrix(random_atomic(12), 3, 4))
  factor(c("a", "b", "a"))
}

# An object of the package made wrong the ways a user's code or a saved
# file can make it: an attribute removed or replaced (the estimate's details
# among them), its class set by hand on something else, stripped, or joined
# by another.
corrupt <- function(v) {
  a <- attributes(v)
  # A compact sequence is never subset here: that would expand it.
  switch(sample(if (length(v) > 1e5) 5 else 6, 1),
    if (length(a)) attr(v, sample(names(a), 1)) <- NULL,
    if (length(a)) { k <- sample(names(a), 1); attr(v, k) <- mutate(a[[k]]) },
    v <- structure(random_value(), class = class(v)),
    v <- unclass(v),
    class(v) <- c(sample(c("dorvix_estimate", "dorvix_estimates", "dorvix_wd", "dorvix_cwd",
                           "dorvix_mra", "dorvix_packets", "dorvix_denoise", "dorvix_wd2d",
                           "dorvix_image_estimate", "ts"), 1), class(v)),
    v <- v[seq_len(max(0, length(v) - sample(1:3, 1)))])
  v
}

mutate <- function(v, depth = 0) {
  if (is.object(v) && runif(1) < 0.3) return(corrupt(v))
  if (is.list(v) && !is.data.frame(v) && length(v) > 0 && depth < 3 && runif(1) < 0.7) {
    i <- sample(length(v), 1)
    if (runif(1) < 0.1) {
      v[[i]] <- NULL
    } else {
      v[i] <- list(mutate(v[[i]], depth + 1))
    }
    return(v)
  }
  # Compact sequences are left whole: mutating one would expand it here.
  if (!is.atomic(v) || is.null(v) || length(v) > 1e5 || runif(1) < 0.25) return(random_value())
  n <- length(v)
  keep <- attributes(v)
  switch(sample(10, 1),
    # shorter or longer, attributes dropped
    v <- rep_len(as.vector(v), max(0, n + sample(c(-n, -2, -1, 1, 2, n), 1))),
    # specials injected
    if (n > 0) {
      at <- sample(n, 1)
      if (is.integer(v)) v[at] <- sample(int_limits, 1) else v[at] <- sample(dbl_specials, 1)
    },
    v <- suppressWarnings(as.integer(v)),
    v <- as.logical(v),
    v <- as.complex(v),
    v <- as.character(v),
    v <- add_attributes(v),
    v <- v * sample(c(-1, 2, 1e6, 2^31, 0.5), 1),
    v <- if (n > 0) sample(c(int_limits, dbl_specials), 1) else v,
    # (On doubles, the data: the same on integers, which are mostly sizes
    # and levels, made children run out of R's memory, not yet traced.)
    if (n > 0 && is.double(v)) v[na_pattern(n)] <- NA)
  if (runif(1) < 0.1) attributes(v) <- keep[intersect(names(keep), "dim")]
  v
}

make_case <- function(target, tmpl) {
  repeat {
    case <- tryCatch(new_case(target, tmpl), error = function(e) NULL)
    if (!is.null(case)) return(case)
  }
}

new_case <- function(target, tmpl) {
  arity <- routine_arity[target]
  bases <- tmpl[[target]]
  base <- if (length(bases)) bases[[sample(length(bases), 1)]] else list()
  r <- runif(1)
  if (r < 0.75 && length(base)) {
    a <- base
    for (k in seq_len(sample(c(1, 1, 1, 2, 3), 1))) {
      i <- sample(length(a), 1)
      a[i] <- list(mutate(a[[i]]))
    }
  } else if (r < 0.9 || !is.na(arity)) {
    n <- if (!is.na(arity)) arity else length(base)
    a <- lapply(seq_len(n), function(i) random_value())
  } else {
    a <- lapply(seq_len(sample(0:6, 1)), function(i) random_value())
  }
  list(target = target, args = a)
}

# ---- running a case (child side) ---------------------------------------------

run_case <- function(case, targets) {
  # --selftest: a child that dies by a signal, to show that it is caught.
  if (identical(case$target, "selftest_segfault")) tools::pskill(Sys.getpid(), 11L)
  f <- if (case$target %in% names(targets$routines)) {
    sym <- getNativeSymbolInfo(case$target, "dorvix")
    function(...) .Call(sym, ...)
  } else if (case$target %in% names(targets$methods)) {
    generic <- targets$methods[[case$target]]
    if (generic %in% names(group_members)) generic <- sample(group_members[[generic]], 1)
    get(generic, mode = "function")
  } else {
    getExportedValue("dorvix", case$target)
  }
  tryCatch(suppressWarnings(suppressMessages(do.call(f, case$args))),
           error = function(e) NULL)
  invisible()
}

child <- function(cases_file, progress_file) {
  invisible(suppressPackageStartupMessages(loadNamespace("dorvix")))
  cases <- readRDS(cases_file)
  targets <- fuzz_targets()
  grDevices::pdf(NULL)
  sink(nullfile())
  for (i in seq_along(cases)) {
    writeLines(as.character(i), progress_file)
    run_case(cases[[i]], targets)
  }
  sink()
  writeLines("done", progress_file)
  quit(status = 0, save = "no")
}

if (length(args) >= 3 && args[1] == "--child") child(args[2], args[3])
if (length(args) >= 2 && args[1] == "--replay") {
  invisible(suppressPackageStartupMessages(loadNamespace("dorvix")))
  case <- readRDS(args[2])
  cat("target:", case$target, "\n")
  str(case$args, max.level = 2)
  run_case(case, fuzz_targets())
  cat("returned\n")
  quit(status = 0, save = "no")
}

# ---- the parent: batches in children, crashes reported -----------------------

minutes <- as.numeric(opt("--minutes", "1"))
seed <- as.integer(opt("--seed", as.character(as.integer(Sys.time()) %% 100000L)))
batch <- as.integer(opt("--batch", "300"))
out <- opt("--out", file.path(top, "build", "fuzz-r"))
asan <- "--asan" %in% args
selftest <- "--selftest" %in% args
dir.create(out, recursive = TRUE, showWarnings = FALSE)
set.seed(seed)

env <- "R_MAX_VSIZE=2Gb"
if (asan) {
  lib <- file.path(top, "build", "sanitize", "lib")
  if (!dir.exists(file.path(lib, "dorvix")))
    stop("no instrumented build in ", lib, ": run tools/sanitize.sh r first")
  runtime <- system2("gcc", "-print-file-name=libasan.so", stdout = TRUE)
  env <- c(env, paste0("R_LIBS=", lib, ":", file.path(top, ".lib")), paste0("LD_PRELOAD=", runtime),
           "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=2048:soft_rss_limit_mb=4096",
           "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
}
invisible(suppressPackageStartupMessages(loadNamespace("dorvix")))
all_targets <- fuzz_targets()
routine_arity <- all_targets$routines
tmpl <- fuzz_templates(all_targets)
targets <- c(names(all_targets$routines), all_targets$exports, names(all_targets$methods))
# --skip REGEX: leave out targets (a fault known and being fixed elsewhere).
skip <- opt("--skip", "")
if (nzchar(skip)) targets <- grep(skip, targets, value = TRUE, invert = TRUE)
missing <- untemplated(all_targets, tmpl)
if (length(missing)) cat("targets without a template (called with random arguments):",
                         paste(missing, collapse = ", "), "\n")

cat(sprintf("fuzz-r: seed %d, %g minutes, batches of %d, %s build, out %s\n", seed, minutes,
            batch, if (asan) "ASan" else "plain", out))
started <- Sys.time()
deadline <- started + minutes * 60
executed <- 0
per_target <- setNames(numeric(length(targets)), targets)
crashes <- 0
out_of_memory <- 0
cases_file <- file.path(out, "batch.rds")
progress_file <- file.path(out, "progress.txt")
log_file <- file.path(out, "child.log")

# The arguments of a case, each in a line, without calling any method of
# theirs (a corrupted object's own print or `[` is what may fail) and
# without expanding a compact sequence.
describe_args <- function(args) {
  vapply(seq_along(args), function(i) {
    a <- args[[i]]
    head <- if (is.atomic(a) && !is.null(a) && length(a) <= 8) paste(format(unclass(a)), collapse = " ")
            else ""
    sprintf("[[%d]] %s %s of length %.0f%s %s", i, paste(oldClass(a), collapse = "/"), typeof(a),
            as.double(length(unclass(a))),
            if (length(attributes(a))) paste0(" (attributes ", paste(names(attributes(a)), collapse = ", "), ")")
            else "", head)
  }, "")
}

run_batch <- function(cases) {
  saveRDS(cases, cases_file)
  unlink(progress_file)
  # The child's memory is bounded (R's heap by R_MAX_VSIZE, the native side
  # by the sanitizer's soft limit or, in a plain build, the address space),
  # so that no call takes the machine's memory: a refusal is the answer.
  # The environment is set after the limit: the sanitizer's runtime, once
  # preloaded, must start under an unlimited address space.
  limit <- if (asan) "ulimit -Sv unlimited 2>/dev/null;" else "ulimit -Sv 6000000;"
  child <- paste(limit, "exec env", paste(shQuote(env), collapse = " "), "timeout 600",
                 shQuote(file.path(R.home("bin"), "Rscript")), shQuote(script),
                 "--child", shQuote(cases_file), shQuote(progress_file))
  status <- system2("sh", c("-c", shQuote(child)), stdout = log_file, stderr = log_file)
  progress <- if (file.exists(progress_file)) readLines(progress_file, warn = FALSE) else "0"
  list(status = status, progress = progress, log = readLines(log_file, warn = FALSE))
}

while (Sys.time() < deadline) {
  cases <- suppressWarnings(lapply(sample(targets, batch, replace = TRUE), make_case, tmpl = tmpl))
  if (selftest) {
    cases[[batch %/% 2]] <- list(target = "selftest_segfault", args = list())
    deadline <- Sys.time()
  }
  start <- 1L
  while (start <= length(cases)) {
    todo <- cases[start:length(cases)]
    res <- run_batch(todo)
    sanitizer <- any(grepl("ERROR: AddressSanitizer|runtime error:", res$log))
    if (res$status == 0 && identical(res$progress, "done") && !sanitizer) {
      executed <- executed + length(todo)
      tab <- table(vapply(todo, `[[`, "", "target"))
      per_target[names(tab)] <- per_target[names(tab)] + tab
      break
    }
    at <- suppressWarnings(as.integer(res$progress))
    if (is.na(at) || at < 1) at <- 1L
    executed <- executed + at
    # The instrumented allocator ends the process where a plain one would
    # throw std::bad_alloc (which the glue refuses): a call that asks for
    # more memory than the child may have is not a crash.
    if (any(grepl("AddressSanitizer: (out-of-memory|allocation-size-too-big|requested allocation size|soft rss limit exhausted)",
                  res$log)) && !any(grepl("runtime error:", res$log))) {
      out_of_memory <- out_of_memory + 1
      start <- start + at
      next
    }
    crashes <- crashes + 1
    crash <- todo[[at]]
    path <- file.path(out, sprintf("crash-%d.rds", crashes))
    saveRDS(crash, path)
    writeLines(res$log, sub("\\.rds$", ".log", path))
    cat(sprintf("CRASH %d: %s (exit status %d%s); input saved to %s\n", crashes, crash$target,
                res$status, if (res$status == 124) ", timed out" else "", path))
    cat(paste0("  ", utils::tail(res$log, 12)), sep = "\n")
    cat("  arguments:\n")
    cat(paste0("    ", describe_args(crash$args)), sep = "\n")
    start <- start + at
  }
}
cat(sprintf("fuzz-r: %d calls in %.1f minutes, %d crash%s (%d calls out of memory)\n", executed,
            as.numeric(difftime(Sys.time(), started, units = "mins")), crashes,
            if (crashes == 1) "" else "es", out_of_memory))
print(per_target)
quit(status = if (crashes > 0) 1 else 0, save = "no")
