# Run the R test suite against the installed package and print one summary
# line that CI can read.  A skipped test has not run: it fails the suite
# unless DORVIX_ALLOW_SKIPS=true (for runs on machines without the oracles).
library(testthat)
library(dorvix)
results <- as.data.frame(test_dir("tests/testthat", package = "dorvix",
                                  load_package = "installed", stop_on_failure = TRUE))
skipped <- results$skipped
failed <- results$failed > 0 | results$error
cat(sprintf("rtests: %d tests passed (%d expectations), %d failed, %d skipped\n",
            sum(!skipped & !failed), sum(results$nb[!skipped]), sum(failed), sum(skipped)))
if (any(skipped)) {
  cat("skipped, so not run:\n")
  print(results[skipped, c("file", "test")], row.names = FALSE)
  if (!identical(Sys.getenv("DORVIX_ALLOW_SKIPS"), "true")) {
    cat("install what they need (make deps), or set DORVIX_ALLOW_SKIPS=true to accept this\n")
    quit(status = 1)
  }
}
