# One vocabulary across every export: missing values, boundaries, level
# numbers; and the translation to waveslim's and PyWavelets' coefficients
# that ?wavelet_decompose gives, applied as written there.

roll <- function(v, r) real_rotate_left(v, r)

test_that("every function refuses missing and infinite values with their count and what to do", {
  x <- sin(1:16)
  with_na <- replace(x, c(3, 9), NA)
  with_inf <- replace(x, 5, -Inf)
  h <- wavelet_filter("haar")
  g <- c(1, -1) / sqrt(2)
  wd <- wavelet_decompose(x, "haar", levels = 2)
  wd$detail$d2[1] <- NA
  swd <- wavelet_decompose(x, "haar", levels = 2, type = "stationary")
  swd$smooth[3, "s2"] <- Inf
  pk <- packet_table(wavelet_decompose(x, "haar", type = "stationary"))
  pk$detail[2, 5] <- NaN
  tab <- ti_table(1:8)$difftable[2:4, ] / 2
  na_tab <- replace(tab, 7, NA)
  cases <- list(
    list(quote(ti_denoise(with_na, na.action = na.fail)), "`x` has 2 missing values (NA)"),
    list(quote(ti_denoise_image(matrix(with_na, 4), na.action = na.fail)), "`x` has 2 missing values (NA)"),
    list(quote(ti_denoise(with_inf)), "`x` has 1 infinite value"),
    list(quote(wavelet_decompose(with_na)), "`x` has 2 missing values (NA)"),
    list(quote(wavelet_decompose(with_inf, type = "stationary")), "`x` has 1 infinite value"),
    list(quote(wavelet_mra(with_na)), "`x` has 2 missing values (NA)"),
    list(quote(wavelet_mra(as.integer(with_na))), "`x` has 2 missing values (NA)"),
    list(quote(complex_decompose(with_na, h, g)), "`x` has 2 missing values (NA)"),
    list(quote(complex_decompose(complex(real = x, imaginary = with_inf), h, g)), "`x` has 1 infinite value"),
    list(quote(complex_decompose(complex(real = with_na, imaginary = x), h, g)), "`x` has 2 missing values (NA)"),
    list(quote(ti_table(with_na)), "`x` has 2 missing values (NA)"),
    list(quote(ti_logratio(with_inf)), "`x` has 1 infinite value"),
    list(quote(ti_parents(c(1, NA, 3, 4))), "`x` has 1 missing value (NA)"),
    list(quote(ti_table(c(TRUE, NA))), "`x` has 1 missing value (NA)"),
    list(quote(wavelet_reconstruct(wd)), "`wd$detail$d2` has 1 missing value (NA)"),
    list(quote(wavelet_threshold(wd)), "`wd$detail$d2` has 1 missing value (NA)"),
    list(quote(wavelet_reconstruct(swd)), "`wd$smooth[, \"s2\"]` has 1 infinite value"),
    list(quote(average_basis(pk)), "`packets$detail` has 1 missing value (NA)"),
    list(quote(complex_average_basis(pk, h, g)), "`packets$detail` has 1 missing value (NA)"),
    list(quote(ti_reconstruct(36, na_tab, -tab)), "`left` has 1 missing value (NA)"),
    list(quote(ti_reconstruct(NA_real_, tab, -tab)), "`top` has 1 missing value (NA)"))
  for (case in cases) {
    err <- tryCatch(eval(case[[1]]), error = conditionMessage)
    label <- deparse(case[[1]])
    expect_match(err, case[[2]], fixed = TRUE, label = label)
    if (grepl("missing", case[[2]]))
      expect_match(err, "fill them in first", fixed = TRUE, label = label)
  }
})

test_that("\"reflection\" and \"symmetric\" name the same ends everywhere; \"reflect\" is refused", {
  set.seed(41)
  x <- cumsum(rnorm(40))
  calls <- list(
    decompose = function(b) wavelet_decompose(x, "d4", levels = 2, boundary = b),
    stationary = function(b) wavelet_decompose(x, "la8", levels = 2, type = "stationary", boundary = b),
    mra = function(b) wavelet_mra(x, "haar", levels = 3, boundary = b),
    complex = function(b) complex_decompose(x, c(1, 1) / sqrt(2), c(1, -1) / sqrt(2), levels = 2,
                                            boundary = b),
    denoise = function(b) ti_denoise(x, threshold = "universal", boundary = b),
    adaptive = function(b) ti_denoise(x, boundary = c("periodic", b)))
  for (name in names(calls)) {
    f <- calls[[name]]
    reflected <- f("reflection")
    expect_identical(f("symmetric"), reflected, info = name)
    expect_identical(f("refl"), reflected, info = name)
    reported <- if (is.list(reflected) && !is.null(reflected$boundary)) reflected$boundary
                else attr(reflected, "denoise")$boundary
    expect_true(reported %in% c("reflection", "periodic"), info = name)
    expect_error(f("reflect"), "not \"reflect\": \"reflection\" repeats the end value",
                 fixed = TRUE, info = name)
    # ti_denoise() also continues a signal by its point reflection.
    # and the periodic standard transform is PyWavelets' "periodization".
    choices <- if (name %in% c("denoise", "adaptive")) "\"periodic\", \"reflection\", \"antireflection\", \"symmetric\""
               else if (name == "decompose") "\"periodic\", \"reflection\", \"symmetric\", \"periodization\""
               else "\"periodic\", \"reflection\", \"symmetric\""
    expect_error(f("mirror"), sprintf("`boundary` must be one of %s, not \"mirror\"", choices),
                 fixed = TRUE, info = name)
  }
  expect_identical(wavelet_decompose(x, "d4", levels = 2, boundary = "symmetric")$boundary,
                   "reflection")
  # A decomposition saved with the old name still inverts.
  wd <- wavelet_decompose(x, "d4", levels = 2, boundary = "reflection")
  wd$boundary <- "symmetric"
  expect_equal(wavelet_reconstruct(wd), x, tolerance = 1e-10)
})

test_that("level 1 is the finest in every function", {
  set.seed(42)
  n <- 64
  x <- rnorm(n)
  # Haar's finest level: differences of neighbours, every second one for the
  # standard transform.
  finest <- (x - x[c(2:n, 1)]) / sqrt(2)
  wd <- wavelet_decompose(x, "haar", levels = 3)
  swd <- wavelet_decompose(x, "haar", levels = 3, type = "stationary")
  cwd <- complex_decompose(x, c(1, 1) / sqrt(2), c(1, -1) / sqrt(2), levels = 3)
  expect_equal(wavelet_level(wd, 1), finest[seq(1, n, 2)])
  expect_equal(wd$detail$d1, finest[seq(1, n, 2)])
  expect_equal(swd$detail[, "d1"], finest)
  expect_equal(Re(wavelet_level(cwd, 1)), finest[seq(1, n, 2)])
  expect_identical(vapply(wd$detail, length, 1L), c(d1 = 32L, d2 = 16L, d3 = 8L))
  expect_identical(summary(wd)$levels$coefficients, c(32L, 16L, 8L))
  df <- as.data.frame(wd)
  expect_equal(df$value[df$kind == "detail" & df$level == 1], finest[seq(1, n, 2)])
  # The multiresolution analysis: level 1 is the component of level 1's
  # details alone.
  m <- wavelet_mra(x, "haar", levels = 3)
  only1 <- swd
  only1$detail[, 2:3] <- 0
  only1$smooth[, "s3"] <- 0
  expect_equal(m$detail[, "d1"], wavelet_reconstruct(only1))
  # Thresholds finest first: a threshold for level 1 alone clears level 1.
  th <- wavelet_threshold(wd, c(1e10, 0, 0), sigma = 1)
  expect_true(all(th$detail$d1 == 0))
  expect_identical(th$detail[2:3], wd$detail[2:3])
  # ti_denoise()'s level thresholds: sqrt(2 log(n / 2^j)) for level j.
  est <- ti_denoise(x, threshold = "level", family = "gaussian", levels = 3)
  expect_equal(as.vector(attr(est, "threshold")), sqrt(2 * log(n / 2^(1:3))))
  expect_identical(rownames(as.matrix(attr(est, "denoise"))), c("d1", "d2", "d3"))
  # Packet tables: the finest level in the row above the signal's.
  pk <- packet_table(wavelet_decompose(x, "haar", type = "stationary"))
  expect_identical(sort(pk$detail[pk$top_level + 1, ]), sort(wavelet_level(
    wavelet_decompose(x, "haar", type = "stationary"), 1)))
  expect_identical(summary(pk)$levels$level[1], 1L)
})

test_that("a wrong depth for the standard transform points to the stationary one", {
  expect_error(wavelet_decompose(Nile, levels = 3),
               "`levels` is 3 but a standard decomposition of 100 samples has at most 2 levels (length(x) divisible by 2^levels): use fewer `levels`, or type = \"stationary\", which takes any length",
               fixed = TRUE)
  expect_identical(wavelet_decompose(Nile, levels = 3, type = "stationary")$levels, 3L)
  expect_error(wavelet_mra(1:12, levels = 3, type = "standard"), "type = \"stationary\"")
})

# ---- the translation table of ?wavelet_decompose ------------------------------

test_that("the translation to waveslim's dwt and modwt holds as documented", {
  skip_if_not_installed("waveslim")
  # waveslim keeps its longer filters' taps to about 1e-12.
  tolerance <- 1e-10
  set.seed(43)
  n <- 64
  J <- 3
  x <- cumsum(rnorm(n))
  for (wf in c("haar", "d4", "d8", "la8", "la16")) {
    L <- length(wavelet_filter(wf))
    g <- rev(wavelet_filter(wf))
    swd <- wavelet_decompose(x, g, levels = J, type = "stationary")
    wm <- waveslim::modwt(x, wf = wf, n.levels = J)
    for (j in seq_len(J))
      expect_close(swd$detail[, j],
                   -2^(j / 2) * roll(wm[[j]], (2^j - 1) + (2^(j - 1) - 1) * (L - 2)),
                   tolerance, label = sprintf("%s modwt d%d", wf, j))
    expect_close(swd$smooth[, J + 1], 2^(J / 2) * roll(wm[[J + 1]], (2^J - 1) * (L - 1)),
                 tolerance, label = sprintf("%s modwt s%d", wf, J))
    wd <- wavelet_decompose(x, g, levels = 1)
    ws <- waveslim::dwt(x, wf = wf, n.levels = 1)
    expect_close(wd$detail[[1]], -ws$d1, tolerance, label = paste(wf, "dwt d1"))
    expect_close(wd$smooth[[2]], roll(ws$s1, L / 2 - 1), tolerance, label = paste(wf, "dwt s1"))
  }
})

test_that("the translation to PyWavelets' dwt and swt holds as documented", {
  skip_if_no_pywt()
  set.seed(44)
  n <- 64
  J <- 3
  x <- cumsum(rnorm(n))
  names <- c("db1", "db2", "db4", "db10")
  lines <- vapply(names, function(w) paste(w, real_format(x)), "")
  # PyWavelets' own lists, coarsest first: swt's (cA_J, cD_J) .. (cA_1, cD_1),
  # and one dwt level of each smooth level of ours.
  got <- real_pywt_run(c(
    "for line in open(path):",
    "    v = line.split()",
    "    w, x = v[0], np.array([float(t) for t in v[1:]])",
    sprintf("    for cA, cD in pywt.swt(x, w, %d, norm=False):", J),
    "        print(' '.join(repr(float(t)) for t in cA))",
    "        print(' '.join(repr(float(t)) for t in cD))"), lines)
  for (i in seq_along(names)) {
    w <- names[i]
    L <- length(wavelet_filter(w))
    swd <- wavelet_decompose(x, w, levels = J, type = "stationary")
    block <- got[(i - 1) * 2 * J + seq_len(2 * J)]
    for (j in seq_len(J)) {
      cD <- block[[2 * (J - j + 1)]]
      expect_close(swd$detail[, j], roll(cD, -(L / 2 - 1)), 1e-12,
                   label = sprintf("%s swt d%d", w, j))
    }
    expect_close(swd$smooth[, J + 1], roll(block[[1]], (2^J - 1) * (L / 2 - 1)), 1e-12,
                 label = sprintf("%s swt s%d", w, J))
  }
  # The standard transform, level by level.
  lines <- character()
  want <- list()
  for (w in names) {
    L <- length(wavelet_filter(w))
    wd <- wavelet_decompose(x, w, levels = J)
    for (j in seq_len(J)) {
      lines <- c(lines, paste(w, real_format(roll(wd$smooth[[j]], L / 2 - 1))))
      want[[length(want) + 1]] <- list(cA = wd$smooth[[j + 1]], cD = roll(wd$detail[[j]], L / 2 - 1),
                                       label = sprintf("%s dwt level %d", w, j))
    }
  }
  got <- real_pywt_run(c(
    "for line in open(path):",
    "    v = line.split()",
    "    cA, cD = pywt.dwt(np.array([float(t) for t in v[1:]]), v[0], 'periodization')",
    "    print(' '.join(repr(float(t)) for t in cA))",
    "    print(' '.join(repr(float(t)) for t in cD))"), lines)
  for (k in seq_along(want)) {
    expect_close(got[[2 * k - 1]], want[[k]]$cA, 1e-12, label = want[[k]]$label)
    expect_close(got[[2 * k]], want[[k]]$cD, 1e-12, label = want[[k]]$label)
  }
})

# ---- refusals and the spelling of choices --------------------------------------

test_that("every refusal names the function the user called, however deep it was raised", {
  y <- rnorm(64)
  est <- ti_denoise(matrix(rnorm(128), 64), threshold = "universal")
  wd <- wavelet_decompose(y, "haar", levels = 2)
  no_detail <- wavelet_decompose(y, "haar", levels = 2, type = "stationary")
  no_detail$detail <- NULL
  empty_d1 <- wd
  empty_d1$detail$d1 <- numeric(0)
  short_d2 <- wd
  short_d2$detail$d2 <- short_d2$detail$d2[-1]
  cases <- list(
    # Raised by the native glue, the core's problems, and the R checks.
    list(quote(ti_denoise(c(1, NA, 3, 4))), "ti_denoise(c(1, NA, 3, 4))", "3 observed values of 4"),
    list(quote(ti_denoise(y, levels = 20)), "ti_denoise(y, levels = 20)", "at most 6 levels"),
    list(quote(ti_denoise(y, threshold = "sure", rule = "hard")),
         "ti_denoise(y, threshold = \"sure\", rule = \"hard\")", "needs rule = \"soft\" or \"garrote\""),
    list(quote(ti_denoise(c(1.5, 2, 3, 4), family = "poisson")),
         "ti_denoise(c(1.5, 2, 3, 4), family = \"poisson\")", "non-negative whole numbers"),
    list(quote(ti_denoise(y, threshold = "median")), "ti_denoise(y, threshold = \"median\")",
         "`threshold` must be one of"),
    list(quote(ti_denoise(y, threads = 0)), "ti_denoise(y, threads = 0)", "`threads`"),
    list(quote(ti_denoise(list(y, "a"))), "ti_denoise(list(y, \"a\"))", "`x[[2]]` must be"),
    list(quote(ti_denoise(list(y, c(NA, y)), na.action = na.fail)),
         "ti_denoise(list(y, c(NA, y)), na.action = na.fail)", "`x[[2]]` has 1 missing"),
    list(quote(wavelet_decompose(y, levels = 9)), "wavelet_decompose(y, levels = 9)", "at most 6 levels"),
    list(quote(wavelet_decompose(y, boundary = "mirror")),
         "wavelet_decompose(y, boundary = \"mirror\")", "`boundary` must be one of"),
    list(quote(wavelet_filter("d3")), "wavelet_filter(\"d3\")", "must be a filter name"),
    list(quote(wavelet_threshold(wd, rule = "firm")), "wavelet_threshold(wd, rule = \"firm\")",
         "`rule` must be one of"),
    list(quote(ti_table(c(1, Inf))), "ti_table(c(1, Inf))", "1 infinite value"),
    list(quote(wavelet_decompose(1:7)), "wavelet_decompose(1:7)", "7 values, an odd length"),
    list(quote(wavelet_reconstruct(short_d2)), "wavelet_reconstruct(short_d2)",
         "level 2 of `wd$detail` must hold 16 numbers"),
    # (A decomposition without its details crashed the noise level's estimate.)
    list(quote(wavelet_threshold(no_detail)), "wavelet_threshold(no_detail)",
         "`wd$detail` must hold the 2 detail levels of the decomposition, not NULL"),
    list(quote(wavelet_threshold(empty_d1)), "wavelet_threshold(empty_d1)",
         "`wd$detail` must hold the 2 detail levels of the decomposition, not a list"),
    # Methods by their generic's name, as written.
    list(quote(plot(est, signal = 3)), "plot(est, signal = 3)", "`signal` must be"),
    # An export reached under another name is named as exported; a
    # namespace prefix stays.
    list(quote(lapply(list(c(NA, y)), ti_denoise, na.action = "na.fail")), "ti_denoise(X[[i]], ...)",
         "missing value"),
    list(quote(do.call(ti_denoise, list(c(1, NA, 2, 3)))), "ti_denoise(c(1, NA, 2, 3))",
         "3 observed values of 4"),
    list(quote(dorvix::ti_denoise(y, rule = "soft")), "dorvix::ti_denoise(y, rule = \"soft\")",
         "`rule` does not apply"))
  for (case in cases) {
    err <- tryCatch(eval(case[[1]]), error = identity)
    label <- deparse(case[[1]])
    # One condition, whatever raised it.
    expect_s3_class(err, "dorvix_error")
    expect_identical(paste(deparse(conditionCall(err)), collapse = " "), case[[2]], label = label)
    expect_match(conditionMessage(err), case[[3]], fixed = TRUE, label = label)
  }
  expect_s3_class(tryCatch(ti_denoise("a"), error = identity), "dorvix_error")
  # A C++ exception no check turned into a refusal reaches R the same way,
  # running out of memory in the glue's words.
  stray <- function(type, message) dorvix:::with_user_call(stop(structure(
    list(message = message, call = NULL), class = c(type, "C++Error", "error", "condition"))))
  err <- tryCatch(stray("std::bad_alloc", "std::bad_alloc"), error = identity)
  expect_s3_class(err, "dorvix_error")
  expect_match(conditionMessage(err), "there is not enough memory for this call", fixed = TRUE)
  err <- tryCatch(stray("Rcpp::index_out_of_bounds", "Index out of bounds: [index='a']."), error = identity)
  expect_s3_class(err, "dorvix_error")
  expect_identical(conditionMessage(err), "Index out of bounds: [index='a'].")
  # Warnings too.
  expect_identical(deparse(conditionCall(tryCatch(ti_denoise(rep(0, 64), threshold = "universal"),
                                                  warning = identity))),
                   "ti_denoise(rep(0, 64), threshold = \"universal\")")
})

test_that("choices are matched without regard to case; family objects are taken", {
  set.seed(45)
  y <- rnorm(128)
  counts <- rpois(128, 6)
  same <- list(
    list(quote(ti_denoise(y, threshold = "SURE", rule = "Soft", boundary = "Periodic")),
         quote(ti_denoise(y, threshold = "sure", rule = "soft", boundary = "periodic"))),
    list(quote(ti_denoise(y, noise = "Local")), quote(ti_denoise(y, noise = "local"))),
    list(quote(ti_denoise(y, boundary = c("Periodic", "Symmetric"))),
         quote(ti_denoise(y, boundary = c("periodic", "reflection")))),
    list(quote(ti_denoise(counts, family = "Poisson")), quote(ti_denoise(counts, family = "poisson"))),
    list(quote(ti_denoise(counts, family = poisson())), quote(ti_denoise(counts, family = "poisson"))),
    list(quote(ti_denoise(counts, family = poisson)), quote(ti_denoise(counts, family = "poisson"))),
    list(quote(ti_denoise(counts, family = poisson(link = "sqrt"))),
         quote(ti_denoise(counts, family = "poisson"))),
    list(quote(ti_denoise(y, family = gaussian())), quote(ti_denoise(y, family = "gaussian"))),
    list(quote(wavelet_decompose(y, "LA8", 3, type = "Stationary", boundary = "REFLECTION")),
         quote(wavelet_decompose(y, "la8", 3, type = "stationary", boundary = "reflection"))))
  for (case in same)
    expect_identical(eval(case[[1]]), eval(case[[2]]), label = deparse(case[[1]]))
  for (family in list(quasipoisson(), binomial(), Gamma))
    expect_error(ti_denoise(counts, family = family),
                 "`family` must be gaussian() or poisson() (or their names), not the", fixed = TRUE)
  expect_error(ti_denoise(counts, family = "quasi"), "`family` must be one of \"gaussian\", \"poisson\", not \"quasi\"",
               fixed = TRUE)
  expect_error(ti_denoise(y, boundary = "Reflect"), "not \"reflect\"", fixed = TRUE)
})

test_that("\"periodization\" is the periodic standard transform, and only that", {
  set.seed(3)
  x <- rnorm(64)
  expect_identical(wavelet_decompose(x, "d4", boundary = "periodization"),
                   wavelet_decompose(x, "d4", boundary = "periodic"))
  expect_identical(wavelet_mra(x, "d4", type = "standard", boundary = "periodization"),
                   wavelet_mra(x, "d4", type = "standard", boundary = "periodic"))
  # The stationary transform and the denoiser have no such name.
  expect_error(wavelet_decompose(x, "d4", type = "stationary", boundary = "periodization"),
               "`boundary` must be one of \"periodic\", \"reflection\", \"symmetric\", not \"periodization\"",
               fixed = TRUE)
  expect_error(ti_denoise(x, boundary = "periodization"), "not \"periodization\"", fixed = TRUE)
  # Every end's names come from one table, the denoiser's and the transforms' alike.
  ends <- dorvix_ends()
  expect_identical(names(ends), c("periodic", "reflection", "antireflection"))
  expect_identical(dorvix_choices("boundary"), names(Filter(function(e) e$denoise, ends)))
})
