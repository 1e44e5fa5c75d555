test_that("the test signals follow their published closed forms", {
  # n = 1000 puts every Blocks jump position t_j on a sample, where the step
  # is one half; the samples on either side differ by the jump height.
  n <- 1000
  blocks <- test_signal("blocks", n)
  pos <- c(0.10, 0.13, 0.15, 0.23, 0.25, 0.40, 0.44, 0.65, 0.76, 0.78, 0.81)
  hgt <- c(4, -5, 3, -4, 5, -4.2, 2.1, 4.3, -3.1, 2.1, -4.2)
  at <- round(pos * n)
  expect_equal(blocks[at + 1] - blocks[at - 1], hgt)
  expect_equal(blocks[at] - blocks[at - 1], hgt / 2)
  expect_equal(blocks[n], sum(hgt))

  # Bumps peaks at t_j of height at least h_j; no negative values.
  bumps <- test_signal("bumps", n)
  expect_true(all(bumps[at] >= c(4, 5, 3, 4, 5, 4.2, 2.1, 4.3, 3.1, 5.1, 4.2)))
  expect_true(all(bumps > 0))

  # HeaviSine: -2 at t = 1/2, jumps of -2 at 0.3 and +2 at 0.72.
  hs <- test_signal("heavisine", n)
  expect_equal(hs[500], -2)
  expect_equal(hs[301] - hs[299] - (4 * sin(4 * pi * 0.301) - 4 * sin(4 * pi * 0.299)), -2)
  expect_equal(hs[721] - hs[719] - (4 * sin(4 * pi * 0.721) - 4 * sin(4 * pi * 0.719)), 2)

  # Doppler: zero at t = 1, envelope sqrt(t (1 - t)).
  dop <- test_signal("doppler", n)
  expect_equal(dop[n], 0)
  t <- seq_len(n) / n
  expect_true(all(abs(dop) <= sqrt(t * (1 - t)) + 1e-15))
})

test_that("test signals rescale to a given standard deviation", {
  for (name in c("blocks", "bumps", "heavisine", "doppler")) {
    f <- test_signal(name, 2048, sd = 7)
    expect_equal(sd(f), 7, info = name)
    raw <- test_signal(name, 2048)
    expect_equal(f, raw * 7 / sd(raw), info = name)
  }
  expect_length(test_signal("bumps", 1), 1)
})

test_that("intensities are positive with the requested mean and a 5% floor", {
  for (name in c("blocks", "bumps")) {
    lam <- test_intensity(name, 2048, mean = 10)
    expect_equal(mean(lam), 10, info = name)
    expect_equal(min(lam) / (max(lam) - min(lam)), 0.05, info = name)
  }
  expect_equal(test_intensity("doppler", 1, mean = 3), 3)
})

test_that("bad arguments of the signal helpers are refused", {
  expect_error(test_signal("sine"), "'arg' should be one of")
  expect_error(test_signal("blocks", 0), "`n` must be a single whole number")
  expect_error(test_signal("blocks", 2.5), "`n` must be a single whole number")
  expect_error(test_signal("blocks", 8, sd = -1), "`sd` must be NULL or a single positive number")
  expect_error(test_signal("blocks", 1, sd = 1), "cannot rescale")
  expect_error(test_intensity("bumps", 8, mean = 0), "`mean` must be a single positive number")
})
