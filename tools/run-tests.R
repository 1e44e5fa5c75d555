# Run the R test suite against the installed package and print one summary
# line that CI can read.
library(testthat)
library(dorvix)
results <- as.data.frame(test_dir("tests/testthat", package = "dorvix",
                                  load_package = "installed", stop_on_failure = TRUE))
cat(sprintf("rtests: %d passed, %d failed, %d skipped\n",
            sum(results$nb) - sum(results$failed), sum(results$failed), sum(results$skipped)))
