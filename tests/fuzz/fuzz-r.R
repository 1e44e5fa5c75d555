# R-level fuzzing of dorvix: the ten .Call entry points and every exported
# function, called with random and mutated arguments (types, lengths, shapes,
# attributes, NA/NaN/Inf, integers at the limits, compact sequences of 2^30
# and 2^31 elements) in child R processes.  An R error is a fine outcome; a
# child that dies (a signal, a sanitizer report, a non-zero exit) or hangs is
# a crash, reported with the input that made it.
#
#   Rscript tests/fuzz/fuzz-r.R [--minutes M] [--seed S] [--batch B] [--out DIR] [--asan]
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

# ---- the targets -------------------------------------------------------------

entry_arity <- c(`_dorvix_cxxtitable` = 1, `_dorvix_cxxtirtable` = 1,
                 `_dorvix_cxxreverse_gwave` = 3, `_dorvix_cxxreverse_gvwave` = 3,
                 `_dorvix_cxxSParentTItable` = 1, `_dorvix_cxxreverse_pwave` = 3,
                 av_basisWRAP = 8, comAB_WRAP = 14, comwd = 21, wavedecomp = 14)

# Valid argument lists, the starting points of mutation (built in the parent,
# which has dorvix loaded).
templates <- function() {
  ns <- asNamespace("dorvix")
  x <- c(1, 4, 2, 8, 5, 7, 3, 6)
  tab <- dorvix::ti_table(x)
  left <- tab$difftable[-1, , drop = FALSE] / 2
  lay <- pyramid_layout(8, 3, FALSE)
  slay <- pyramid_layout(8, 3, TRUE)
  smooth <- pyramid_signal(x, lay)
  ssmooth <- pyramid_signal(x, slay)
  h <- dorvix::wavelet_filter("d4")
  g <- rev(h) * c(1, -1, 1, -1)
  wd <- dorvix::wavelet_decompose(x, "filter" = dorvix::wavelet_filter("haar"), type = "stationary")
  pk <- dorvix::packet_table(wd)
  cwd <- dorvix::complex_decompose(complex(real = x, imaginary = rev(x)), c(1, 1) / sqrt(2),
                                   c(1, -1) / sqrt(2), type = "stationary")
  cpk <- dorvix::packet_table(cwd)
  list(
    `_dorvix_cxxtitable` = list(x), `_dorvix_cxxtirtable` = list(x),
    `_dorvix_cxxSParentTItable` = list(x),
    `_dorvix_cxxreverse_gwave` = list(sum(x), left, -left),
    `_dorvix_cxxreverse_gvwave` = list(sum(x), left, -left),
    `_dorvix_cxxreverse_pwave` = list(log(sum(x)), left, -left),
    wavedecomp = list(smooth, numeric(lay$detail_size), h, 4L, 3L, lay$smooth_first,
                      lay$smooth_last, lay$smooth_offset, lay$detail_first, lay$detail_last,
                      lay$detail_offset, 1L, 1L, 0L),
    av_basisWRAP = list(pk$detail, pk$smooth, 8L, 2L, pk$filter, 2L, numeric(8), 0L),
    comwd = list(ssmooth, ssmooth, NULL, numeric(slay$detail_size), numeric(slay$detail_size),
                 NULL, h, h * 0, g, g * 0, 4L, 3L, slay$smooth_first, slay$smooth_last,
                 slay$smooth_offset, slay$detail_first, slay$detail_last, slay$detail_offset,
                 2L, 2L, 0L),
    comAB_WRAP = list(Re(cpk$detail), Im(cpk$detail), Re(cpk$smooth), Im(cpk$smooth), 8L, 2L,
                      Re(cpk$lowpass), Im(cpk$lowpass), Re(cpk$highpass), Im(cpk$highpass), 2L,
                      numeric(8), numeric(8), 0L),
    ti_table = list(x), ti_logratio = list(x), ti_parents = list(x),
    ti_reconstruct = list(sum(x), left, -left, "half"),
    wavelet_filter = list("d4"),
    wavelet_decompose = list(x, h, NULL, "standard", "periodic", FALSE),
    wavelet_reconstruct = list(wd),
    wavelet_mra = list(x, "d4", 2, "stationary", "symmetric"),
    wavelet_threshold = list(wd, "sure", "soft", NULL),
    wavelet_level = list(wd, 1, "detail"),
    packet_table = list(wd),
    average_basis = list(pk, pk$filter),
    complex_decompose = list(complex(real = x, imaginary = 1), c(1, 1) / sqrt(2),
                             c(1, -1) / sqrt(2), NULL, "stationary", "symmetric", FALSE),
    complex_average_basis = list(cpk, cpk$lowpass, cpk$highpass),
    ti_denoise = list(c(x, x), "gaussian", NULL, NULL, NULL, NULL, NULL, NULL, NULL, TRUE, 1L),
    test_signal = list("bumps", 64, NULL),
    test_intensity = list("blocks", 64, 10),
    wavelet_decompose2d = list(matrix(c(x, rev(x)), 4), "haar", 1, "stationary", "periodic", 1L),
    wavelet_reconstruct2d = list(dorvix::wavelet_decompose2d(matrix(c(x, x), 4), "haar", 1), 1L),
    wavelet_mra2d = list(matrix(c(x, rev(x)), 4), "d4", 1, "standard", "reflection", 1L),
    wavelet_subband = list(dorvix::wavelet_decompose2d(matrix(c(x, x), 4), "haar", 2), 1, "diagonal"),
    ti_denoise_image = list(array(c(x, x, rev(x)), c(4, 4, 3)) / 8, "gaussian", NULL, NULL, NULL,
                            NULL, NULL, NULL, "auto", 1L))
}

# The methods of the package's objects, reached through their generics
# ("method:GENERIC:what"), with valid arguments to mutate; mutated classes
# send them to other methods too.
method_templates <- function() {
  x <- ts(c(1, 4, 2, 8, 5, 7, 3, 6, 2, 9, 4, 4, 1, 0, 3, 5), frequency = 4)
  est <- dorvix::ti_denoise(x)
  m <- dorvix::wavelet_mra(x, "haar", levels = 2)
  wd <- dorvix::wavelet_decompose(x, "haar", levels = 2)
  details <- attr(dorvix::ti_denoise(cbind(x, rev(x))), "denoise")
  # Standard errors attached as ti_denoise(se = TRUE) keeps them.
  banded <- est
  d <- attr(banded, "denoise")
  d$se <- rep(0.5, length(x))
  attr(banded, "denoise") <- d
  many <- dorvix::ti_denoise(cbind(a = x, b = rev(x)))
  ests <- dorvix::ti_denoise(list(a = x, b = rev(x)))
  wd2d <- dorvix::wavelet_decompose2d(matrix(as.vector(x), 4), "haar", 2)
  m2 <- dorvix::wavelet_mra2d(matrix(as.vector(x), 4), "haar", 1)
  img <- dorvix::ti_denoise_image(matrix(as.vector(x), 4))
  pk <- dorvix::packet_table(dorvix::wavelet_decompose(as.vector(x), "haar", type = "stationary"))
  list(`method:print:estimate` = list(est),
       `method:plot:estimate` = list(banded, NULL, c("fit", "noise", "residuals"), 1L, "t", "y",
                                     c(0, 10), "m", "b", "red"),
       `method:plot:estimates` = list(ests, NULL, 2L),
       `method:fitted:estimate` = list(est), `method:residuals:estimate` = list(est),
       `method:sigma:estimate` = list(many),
       `method:confint:estimate` = list(banded, 2:3, 0.9, "simultaneous"),
       `method:predict:estimate` = list(banded, NULL, TRUE), `method:summary:estimate` = list(many),
       `method:as.data.frame:estimate` = list(banded, NULL, FALSE, 0.9, "simultaneous"),
       `method:[:estimate` = list(many, 2:3, 1L), `method:print:estimates` = list(ests),
       `method:summary:estimates` = list(ests), `method:as.data.frame:estimates` = list(ests),
       `method:-:estimate` = list(est, x), `method:log:estimate` = list(est),
       `method:as.data.frame:wd` = list(wd), `method:as.matrix:wd` = list(wd),
       `method:as.data.frame:mra` = list(m), `method:as.matrix:mra` = list(m),
       `method:plot:mra` = list(m), `method:print:details` = list(details),
       `method:as.data.frame:details` = list(details), `method:as.matrix:details` = list(details),
       `method:print:wd2d` = list(wd2d), `method:plot:wd2d` = list(wd2d),
       `method:as.data.frame:wd2d` = list(wd2d), `method:print:mra2d` = list(m2),
       `method:plot:mra2d` = list(m2), `method:print:image_estimate` = list(img),
       `method:plot:image_estimate` = list(img), `method:fitted:image_estimate` = list(img),
       `method:residuals:image_estimate` = list(img),
       `method:confint:estimates` = list(dorvix::ti_denoise(list(a = x, b = rev(x)), se = TRUE), 2:3, 0.9,
                                         "simultaneous"),
       `method:as.data.frame:mra2d` = list(m2), `method:as.data.frame:packets` = list(pk),
       `method:as.data.frame:image_estimate` = list(img),
       `method:as.data.frame:image_details` = list(attr(img, "denoise")))
}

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

mutate <- function(v, depth = 0) {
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
  switch(sample(9, 1),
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
    v <- if (n > 0) sample(c(int_limits, dbl_specials), 1) else v)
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
  arity <- entry_arity[target]
  base <- tmpl[[target]]
  r <- runif(1)
  if (r < 0.75) {
    a <- base
    for (k in seq_len(sample(c(1, 1, 1, 2, 3), 1))) {
      i <- sample(length(a), 1)
      a[i] <- list(mutate(a[[i]]))
    }
  } else if (r < 0.9 || !is.na(arity)) {
    a <- lapply(seq_along(base), function(i) random_value())
  } else {
    a <- lapply(seq_len(sample(0:6, 1)), function(i) random_value())
  }
  list(target = target, args = a)
}

# ---- running a case (child side) ---------------------------------------------

run_case <- function(case) {
  # --selftest: a child that dies by a signal, to show that it is caught.
  if (identical(case$target, "selftest_segfault")) tools::pskill(Sys.getpid(), 11L)
  f <- if (case$target %in% names(entry_arity)) {
    sym <- getNativeSymbolInfo(case$target, "dorvix")
    function(...) .Call(sym, ...)
  } else if (startsWith(case$target, "method:")) {
    get(strsplit(case$target, ":", fixed = TRUE)[[1]][2], mode = "function")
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
  grDevices::pdf(NULL)
  sink(nullfile())
  for (i in seq_along(cases)) {
    writeLines(as.character(i), progress_file)
    run_case(cases[[i]])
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
  run_case(case)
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
           "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=2048",
           "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
}
invisible(suppressPackageStartupMessages(loadNamespace("dorvix")))
tmpl <- c(templates(), method_templates())
targets <- c(names(entry_arity), setdiff(sort(getNamespaceExports("dorvix")), character(0)),
             names(method_templates()))
targets <- intersect(targets, names(tmpl))
missing <- setdiff(getNamespaceExports("dorvix"), targets)
if (length(missing)) cat("exports without a template (called with random arguments):",
                         paste(missing, collapse = ", "), "\n")
for (m in missing) tmpl[[m]] <- list(NULL)
targets <- c(targets, missing)

cat(sprintf("fuzz-r: seed %d, %g minutes, batches of %d, %s build, out %s\n", seed, minutes,
            batch, if (asan) "ASan" else "plain", out))
started <- Sys.time()
deadline <- started + minutes * 60
executed <- 0
per_target <- setNames(numeric(length(targets)), targets)
crashes <- 0
cases_file <- file.path(out, "batch.rds")
progress_file <- file.path(out, "progress.txt")
log_file <- file.path(out, "child.log")

run_batch <- function(cases) {
  saveRDS(cases, cases_file)
  unlink(progress_file)
  status <- system2("timeout", c("600", file.path(R.home("bin"), "Rscript"), shQuote(script),
                                 "--child", shQuote(cases_file), shQuote(progress_file)),
                    env = env, stdout = log_file, stderr = log_file)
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
    crashes <- crashes + 1
    crash <- todo[[at]]
    path <- file.path(out, sprintf("crash-%d.rds", crashes))
    saveRDS(crash, path)
    writeLines(res$log, sub("\\.rds$", ".log", path))
    cat(sprintf("CRASH %d: %s (exit status %d%s); input saved to %s\n", crashes, crash$target,
                res$status, if (res$status == 124) ", timed out" else "", path))
    cat(paste0("  ", utils::tail(res$log, 12)), sep = "\n")
    cat("  arguments:\n")
    cat(paste0("    ", utils::capture.output(utils::str(crash$args, max.level = 2,
                                                        list.len = 25))), sep = "\n")
    start <- start + at
  }
}
cat(sprintf("fuzz-r: %d calls in %.1f minutes, %d crash%s\n", executed,
            as.numeric(difftime(Sys.time(), started, units = "mins")), crashes, if (crashes == 1) "" else "es"))
print(per_target)
quit(status = if (crashes > 0) 1 else 0, save = "no")
