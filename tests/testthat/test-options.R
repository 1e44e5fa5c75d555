# ti_denoise()'s options come from the core's method table: every default,
# name and refusal is read from a row, so these tests read the rows too and
# check that a call with nothing but the method's name does what its row
# says.

test_that("each threshold method runs with the defaults of its row", {
  set.seed(27)
  f <- test_signal("heavisine", 256, sd = 5)
  y <- f + rnorm(256)
  for (m in dorvix_methods()) {
    threshold <- if (m$number) 3 else m$name
    est <- ti_denoise(y, threshold = threshold)
    d <- attr(est, "denoise")
    expect_identical(d$threshold, threshold, info = m$name)
    expect_true(all(d$filter %in% m$filters), info = m$name)
    expect_true(all(d$boundary %in% m$ends), info = m$name)
    if (length(m$rule)) expect_identical(d$rule, m$rule, info = m$name)
    if (m$adaptive) expect_setequal(rownames(d$risks),
                                    as.vector(outer(m$ends, m$filters, function(b, f) paste(f, b, sep = "/"))))
    # Every method smooths: its error is well below the noise's.
    expect_lt(mean((est - f)^2), 0.5, label = m$name)
  }
  expect_identical(attr(ti_denoise(y), "denoise")$threshold, names(dorvix_methods())[1L])
})

test_that("a method refuses what its row does not take, listing the methods that do", {
  y <- rnorm(64)
  rows <- dorvix_methods()
  no_rule <- Filter(function(m) !length(m$rule), rows)
  with_rule <- method_names(function(m) length(m$rule) > 0L)
  for (m in no_rule)
    expect_error(ti_denoise(y, threshold = m$name, rule = "soft"),
                 sprintf("give threshold = %s or a number", quoted(with_rule, "or")), fixed = TRUE)
  single <- Filter(function(m) !m$candidates && !m$number, rows)
  for (m in single) {
    expect_error(ti_denoise(y, threshold = m$name, filter = c("haar", "la8")),
                 sprintf("threshold = \"%s\" (candidates are chosen among with", m$name), fixed = TRUE)
    expect_error(ti_denoise(y, threshold = m$name, noise = "local"),
                 "`noise` applies to family = \"gaussian\" with threshold = \"auto\" or \"eb\"",
                 fixed = TRUE)
  }
  counts <- method_names(function(m) m$counts)
  for (m in Filter(function(m) !m$counts, rows))
    expect_error(ti_denoise(c(1, 2, 3, 4), family = "poisson", threshold = m$name),
                 sprintf("threshold = \"%s\" is for family = \"gaussian\"; use %s or a number",
                         m$name, paste0("\"", counts, "\"", collapse = ", ")), fixed = TRUE)
  continuous <- dorvix_choices("rule")[c(FALSE, TRUE, TRUE)]
  for (m in Filter(function(m) m$continuous_rule, rows))
    expect_error(ti_denoise(y, threshold = m$name, rule = "hard"),
                 sprintf("needs rule = %s", quoted(continuous, "or")), fixed = TRUE)
  expect_error(ti_denoise(y, threshold = "median"),
               sprintf("`threshold` must be one of %s, not \"median\"", quoted(method_names())),
               fixed = TRUE)
})
