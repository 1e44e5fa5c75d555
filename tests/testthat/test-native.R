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
