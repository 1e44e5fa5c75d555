library(testthat)
library(dorvix)

test_check("dorvix")
