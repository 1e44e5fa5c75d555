# The native calls as a user meets them: limits and choices read from the
# core, and long calls that stop when the user presses Ctrl-C.

# Runs `calls` (named expressions, as text) one after the other in a child R
# session, each sent SIGINT `after` seconds in, and reads back for each
# whether it was interrupted, how long after the signal it returned, how much
# the session's resident memory grew, and whether a short call after it
# works.
interrupt_in_child <- function(setup, calls, after = 0.4) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    "suppressMessages(library(dorvix))",
    "rss <- function() as.numeric(sub('[^0-9]*([0-9]+).*', '\\\\1', grep('^VmRSS', readLines('/proc/self/status'), value = TRUE))) / 1024",
    setup,
    sprintf("after <- %g", after),
    "calls <- list(",
    paste(sprintf("  `%s` = function() %s", names(calls), calls), collapse = ",\n"),
    ")",
    "for (name in names(calls)) {",
    "  invisible(gc()); before <- rss()",
    "  system(sprintf('(sleep %g; kill -INT %d) >/dev/null 2>&1 &', after, Sys.getpid()))",
    "  t0 <- proc.time()[['elapsed']]; t1 <- NA; status <- 'interrupted'",
    # A call that finishes first sleeps, so that the signal reaches no other call.
    "  tryCatch({ calls[[name]](); t1 <- proc.time()[['elapsed']]; status <- 'finished'; Sys.sleep(after + 1) },",
    "           interrupt = function(e) NULL)",
    "  if (is.na(t1)) t1 <- proc.time()[['elapsed']]",
    "  invisible(gc())",
    "  again <- isTRUE(all.equal(ti_denoise(c(1, 5, 2, 8, 3, 9, 4, 7), sigma = 1, threshold = 'universal'), ti_denoise(c(1, 5, 2, 8, 3, 9, 4, 7), sigma = 1, threshold = 'universal')))",
    "  cat(sprintf('%s\\t%s\\t%.3f\\t%.0f\\t%s\\n', name, status, t1 - t0 - after, rss() - before, again))",
    "}"), script)
  lib <- paste(.libPaths(), collapse = .Platform$path.sep)
  out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE, stderr = FALSE,
                 env = c(paste0("R_LIBS=", lib), "OMP_NUM_THREADS=1"))
  rows <- strsplit(grep("\t", out, value = TRUE), "\t")
  data.frame(call = vapply(rows, `[`, "", 1), status = vapply(rows, `[`, "", 2),
             latency = as.numeric(vapply(rows, `[`, "", 3)),
             growth_mb = as.numeric(vapply(rows, `[`, "", 4)),
             again = vapply(rows, `[`, "", 5) == "TRUE")
}

test_that("every long call stops within a fraction of a second of an interrupt", {
  skip_if_not(identical(Sys.getenv("DORVIX_SLOW_TESTS"), "true"), "DORVIX_SLOW_TESTS is not true")
  skip_on_os("windows")
  # Each call takes well over a second when left alone (2 cores, 2^22 values).
  setup <- c(
    "set.seed(1); n <- 2^22; y <- rnorm(n); counts <- rpois(n, 3)",
    "m <- matrix(y, ncol = 64); l <- split(y, rep(1:8, length.out = n))",
    "J <- 20; left <- matrix(rnorm(J * 2^20), J); right <- matrix(rnorm(J * 2^20), J)",
    "wds <- wavelet_decompose(y[1:2^20], 'la8', type = 'stationary')",
    "wdr <- wavelet_decompose(y, 'la8', boundary = 'reflection', levels = 6)",
    "z <- complex(real = y, imaginary = rev(y))")
  calls <- c(
    "ti_denoise default" = "ti_denoise(c(y, y))",
    "ti_denoise default, 2 threads" = "ti_denoise(c(y, y), threads = 2)",
    "ti_denoise sure" = "ti_denoise(c(y, y), threshold = 'sure', filter = 'la16')",
    "ti_denoise universal Haar" = "for (i in 1:4) ti_denoise(c(y, y), threshold = 'universal')",
    "ti_denoise eb, 2 threads" = "ti_denoise(c(y, y), threshold = 'eb', filter = c('la8', 'la16'), threads = 2)",
    "ti_denoise counts" = "ti_denoise(c(counts, counts), family = 'poisson')",
    "ti_denoise matrix, 2 threads" = "for (i in 1:4) ti_denoise(m, threshold = 'sure', filter = 'la8', threads = 2)",
    "ti_denoise list" = "ti_denoise(l)",
    "stationary decomposition" = "wavelet_decompose(c(y, y), 'la16', type = 'stationary')",
    "standard decomposition" = "for (i in 1:40) wavelet_decompose(y, 'la16', boundary = 'reflection', levels = 8)",
    "stationary inverse" = "for (i in 1:10) wavelet_reconstruct(wds)",
    "reflected inverse" = "for (i in 1:10) wavelet_reconstruct(wdr)",
    "mra" = "wavelet_mra(y, 'la8')",
    "ti_table" = "ti_table(c(y, y))",
    "ti_logratio" = "ti_logratio(abs(c(y, y)) + 1)",
    "ti_parents" = "ti_parents(c(counts, counts))",
    "ti_reconstruct" = "for (i in 1:20) ti_reconstruct(1, left, right)",
    "packet_table and average_basis" = "for (i in 1:5) average_basis(packet_table(wds))",
    "complex decomposition" = "complex_decompose(c(z, z), c(1, 1) / sqrt(2), c(1, -1) / sqrt(2), type = 'stationary')")
  res <- interrupt_in_child(setup, calls)
  expect_identical(res$call, names(calls))
  # Under a sanitizer (tools/sanitize.sh preloads its runtime) every step is
  # slower, and freed memory waits in quarantine instead of going back.
  instrumented <- grepl("asan|valgrind", Sys.getenv("LD_PRELOAD"))
  for (i in seq_len(nrow(res))) {
    info <- paste(res$call[i], "returned", res$latency[i], "s after the signal")
    expect_identical(res$status[i], "interrupted", info = info)
    expect_lt(res$latency[i], if (instrumented) 1 else 0.6, label = info)
    # What the call held is returned: the session is no larger than before.
    if (!instrumented)
      expect_lt(res$growth_mb[i], 100, label = paste(res$call[i], "grew", res$growth_mb[i], "MB"))
    expect_true(res$again[i], info = res$call[i])
  }
})

# ---- the registered routines, called as anyone can call them -------------------

test_that("a registered routine refuses what it cannot take, and reads and writes only its own", {
  call <- function(name, ...) .Call(getNativeSymbolInfo(paste0("_dorvix_glue_", name), "dorvix"), ...)
  y <- sin(1:32)
  opts <- function(..., threshold = "universal") {
    o <- dorvix:::denoise_options("gaussian", threshold, NULL, NULL, NULL, NULL, NULL, NULL)
    o$se <- FALSE
    o$threads <- 1L
    changes <- list(...)
    o[names(changes)] <- changes
    o
  }
  pk <- packet_table(wavelet_decompose(y, "haar", type = "stationary"))
  colour <- c(dorvix:::image_options("gaussian", "universal", NULL, NULL, NULL, NULL, NULL),
              list(colour = TRUE, threads = 1L))
  cases <- list(
    # The crash of the issue: a 16 x 16 left table walked over 2^16 columns.
    list(quote(call("ti_reconstruct", 19L, matrix(rnorm(256), 16), matrix(rnorm(9), 3), NA)),
         "`left` has 16 rows (levels), so it needs at least 2^16 = 65536 columns, not 16"),
    list(quote(call("ti_reconstruct", 1, matrix(0, 2, 4), matrix(0, 2, 3), 0.5)),
         "`right` is 2 x 3 but `left` is 2 x 4: they must have the same shape"),
    list(quote(call("ti_table", numeric(0))), "`x` must be a numeric vector of at least 1 finite number"),
    list(quote(call("ti_parents", list(1, 2))), "`x` must be a numeric vector"),
    list(quote(call("average_basis", pk$detail[-1, ], pk$smooth, pk$top_level, pk$filter, NULL)),
         "`packets$detail` must be a 6 x 32 numeric matrix"),
    list(quote(call("average_basis", pk$detail, pk$smooth, pk$top_level, pk$filter, 1:2)),
         "`packets$detail` and `packets$smooth` must be complex"),
    list(quote(call("average_basis", pk$detail, pk$smooth, pk$top_level, numeric(0), NULL)),
         "`filter` must be a numeric vector of at least 1 finite number"),
    list(quote(call("reconstruct", list(1), 1, c(1, 1) / sqrt(2), NaN, 1L, "standard", "periodic", NULL)),
         "`wd$n` must be a whole number from 1 to"),
    list(quote(call("reconstruct", list(1), 1, c(1, 1) / sqrt(2), 2, 1L, "standard", "mirror", NULL)),
         "`boundary` must be one of \"periodic\""),
    list(quote(call("decompose", list(1, 2), c(1, 1) / sqrt(2), NULL, NULL, "standard", "periodic", FALSE, "`filter`")),
         "`x` must be a numeric vector"),
    list(quote(call("decompose", y, c("a", "b"), NULL, NULL, "standard", "periodic", FALSE, "`filter`")),
         "`filter` must be a numeric vector"),
    list(quote(call("decompose", y, c(1, 1), c(1, 1, 1), NULL, "standard", "periodic", FALSE, "`lowpass`")),
         "`highpass` must have as many taps as the low-pass filter (2), not 3"),
    list(quote(call("decompose", y, c(1, 1), NULL, NA, "standard", "periodic", FALSE, "`filter`")),
         "`levels` must be a whole number from 0 to 2147483647, not NA"),
    list(quote(call("mra", environment(), c(1, 1), NULL, "standard", "periodic")), "`x` must be a numeric vector"),
    list(quote(call("noise_sd", c(1, NA, 3))), "has 1 missing value (NA)"),
    list(quote(call("threshold_level", numeric(0), 8, 1L, "sure", 0, "soft", 1, 1L)),
         "`level` must be a numeric vector of at least 1 finite number"),
    list(quote(call("threshold_level", y, 32, 1L, "median", 0, "soft", 1, 1L)), "`method` must be one of"),
    list(quote(call("threshold_level", y, 32, 1L, "sure", 0, "soft", 0, 1L)), "`sigma` must hold positive numbers"),
    list(quote(call("threshold_level", y, NaN, 1L, "universal", 0, "hard", 1, 1L)), "`n` must be a whole number"),
    list(quote(call("threshold_level", y, 32, 99L, "universal", 0, "hard", 1, 1L)), "`d` must be a whole number from 1 to 6"),
    list(quote(call("check_finite", c(1, NA), "z", FALSE, FALSE)), "`z` has 1 missing value (NA)"),
    list(quote(call("denoise", y, 1L, list(a = 1), "x")), "`options$filter` must be a numeric vector"),
    list(quote(call("denoise", y, 1L, 1:3, "x")), "`options` must be a list of named fields"),
    list(quote(call("denoise", y, 0L, opts(), "x")), "0 columns do not divide the 32 values of `x`"),
    list(quote(call("denoise", y, 1L, opts(threads = 1e6), "x")), "`options$threads` must be a whole number from 1 to 1024"),
    list(quote(call("denoise", y, 1L, opts(levels = NA_integer_), "x")), "`options$levels` must be a whole number from -1"),
    list(quote(call("denoise", y, 1L, opts(boundary = "mirror"), "x")), "`options$boundary` must be one of"),
    list(quote(call("denoise", y, 1L, opts(threshold = "auto"), "x")),
         "`options$threshold` is \"auto\", a threshold method of the other engine"),
    list(quote(call("denoise", c(y, NaN), 1L, opts(gaps = FALSE), "x")), "`x` has 1 missing value (NA)"),
    list(quote(call("adaptive", y, 1L, opts(filters = list(), threshold = "auto"), "x")),
         "`options$filters` must be a list of named fields"),
    # (No candidate end, and a thread count times 64, once divided by zero
    # and overflowed.)
    list(quote(call("adaptive", y, 1L, opts(boundaries = character(0), threshold = "auto"), "x")),
         "`options$boundaries` must be a character vector without NA, not a character of length 0"),
    list(quote(call("adaptive", y, 1L, opts(threads = .Machine$integer.max, threshold = "auto"), "x")),
         "`options$threads` must be a whole number from 1 to 1024, not 2147483647"),
    list(quote(call("adaptive", y, 1L, opts(haar = 1, threshold = "auto"), "x")),
         "`options$haar` must be a numeric vector of at least 2 finite numbers"),
    list(quote(call("adaptive", y, 1L, opts(sigma = c(1, 0), threshold = "auto"), "x")),
         "`options$sigma` must hold positive numbers"),
    list(quote(call("adaptive", y, 1L, opts(sigma = c(1, 2, 3), threshold = "auto"), "x")),
         "`options$sigma` must be one number or one per value (32), not 3 numbers"),
    list(quote(call("adaptive", y, 1L, opts(noise = NA_character_, threshold = "auto"), "x")),
         "`options$noise` must be a single string, not NA"),
    # The abort inside the image denoiser's glue: one image read as the
    # three channels of a colour image.
    list(quote(call("denoise_image", matrix(y[1:16], 4), c(4L, 4L, 1L), colour)),
         "`x` must hold 4 x 4 x 3 values, not 16"))
  for (case in cases) {
    err <- tryCatch(eval(case[[1]]), error = identity)
    label <- deparse(case[[1]])[1L]
    expect_s3_class(err, "dorvix_error")
    if (inherits(err, "error")) expect_match(conditionMessage(err), case[[2]], fixed = TRUE, label = label)
    else fail(paste(label, "returned"))
  }
  # The session goes on as before: the first case's write outside its
  # memory once made summary() of an estimate crash a few hundred calls on.
  expect_equal(call("ti_reconstruct", 36, ti_table(1:8)$difftable[2:4, ] / 2,
                    -ti_table(1:8)$difftable[2:4, ] / 2, 0.5), as.double(1:8))
  for (k in 1:100) s <- summary(ti_denoise(sin(1:64) + rnorm(64)))
  expect_s3_class(s, "summary.dorvix_estimate")
})

test_that("the fuzzer has a template for every registered routine, export and method", {
  # The fuzzer is not in the package's tarball: this runs from the sources.
  templates <- test_path("..", "fuzz", "templates.R")
  skip_if_not(file.exists(templates), "the fuzzer's sources are not here")
  env <- new.env(parent = globalenv())
  env$pyramid_layout <- pyramid_layout
  env$pyramid_signal <- pyramid_signal
  sys.source(templates, env)
  targets <- env$fuzz_targets()
  expect_gt(length(targets$routines), 30)
  expect_setequal(names(targets$routines),
                  names(getDLLRegisteredRoutines(getLoadedDLLs()[["dorvix"]])$.Call))
  expect_identical(suppressWarnings(env$untemplated(targets)), character(0))
})
