# The package as R describes it to a user: its citation, built from
# DESCRIPTION, names the authors as they are and says when, without warnings.

test_that("citation() names the authors and the year without a warning", {
  expect_silent(cit <- citation("dorvix"))
  text <- format(cit, style = "text")
  expect_match(text, "The dorvix developers", fixed = TRUE)
  expect_no_match(text, "developers d", fixed = TRUE)
  year <- format(as.Date(utils::packageDescription("dorvix")$Date), "%Y")
  expect_match(text, sprintf("(%s)", year), fixed = TRUE)
  expect_match(text, "R package version", fixed = TRUE)
})
