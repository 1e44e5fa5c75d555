call_entry <- function(entry, ...) .Call(getNativeSymbolInfo(entry, "dorvix"), ...)

test_that("worked examples hold exactly, through .Call and through the R functions", {
  x4 <- c(1, 2, 3, 4)
  tab <- ti_table(x4)
  expect_identical(names(tab), c("sumtable", "difftable"))
  expect_identical(tab$sumtable, rbind(c(1, 2, 3, 4), c(3, 7, 5, 5), c(10, 10, 10, 10)))
  expect_identical(tab$difftable, rbind(c(1, 2, 3, 4), c(-1, -1, 3, -1), c(-4, 4, 0, 0)))
  expect_identical(call_entry("_dorvix_cxxtitable", x4), tab)

  t8 <- ti_table(1:8)
  expect_identical(t8$sumtable[2:4, ], rbind(
    c(3, 7, 11, 15, 9, 5, 9, 13), c(10, 26, 18, 18, 14, 22, 22, 14), rep(36, 8)))
  expect_identical(t8$difftable[2:4, ], rbind(
    c(-1, -1, -1, -1, 7, -1, -1, -1), c(-4, -4, 12, -4, 4, -4, 4, -4),
    c(-16, 16, 0, 0, -8, 8, 8, -8)))

  expect_identical(ti_table(c(5, 7)),
                   list(sumtable = rbind(c(5, 7), c(12, 12)), difftable = rbind(c(5, 7), c(-2, 2))))
  expect_identical(ti_table(3.5), list(sumtable = matrix(3.5), difftable = matrix(3.5)))
  expect_identical(ti_table(c(1, 2, 3)),
                   list(sumtable = rbind(c(1, 2, 3), c(3, 3, 0)), difftable = rbind(c(1, 2, 3), c(-1, 1, 0))))

  expect_equal(ti_logratio(x4), rbind(c(1, 2, 3, 4),
    log(c(1 / 2, 3 / 4, 4 / 1, 2 / 3)), log(c(3 / 7, 7 / 3, 1, 1))), tolerance = 1e-15)
  expect_identical(ti_logratio(x4), call_entry("_dorvix_cxxtirtable", x4))
  expect_identical(ti_logratio(c(0, 2, 3, 4))[2, ], c(-Inf, log(3) - log(4), Inf, log(2) - log(3)))
  expect_identical(ti_logratio(c(0, 0, 3, 4))[2, 1], NaN)
  expect_identical(ti_logratio(c(1, 2, 3)), rbind(c(1, 2, 3), c(log(1) - log(2), log(2) - log(1), 0)))
  expect_identical(ti_logratio(2), matrix(2))
  expect_identical(ti_logratio(rep(5, 8))[2:4, ], matrix(0, 3, 8))

  expect_identical(ti_parents(x4), c(1, 2, 3, 4, 4, 1, 2, 3, 3, 7, 7, 3, 5, 5, 5, 5))
  expect_identical(ti_parents(c(1.5, 2.7, -0.5, 4)), c(1, 2, 0, 4, 4, 1, 2, 0, 3, 4, 4, 3, 5, 2, 2, 5))
  expect_identical(ti_parents(1:8), c(
    1, 2, 3, 4, 5, 6, 7, 8, 8, 1, 2, 3, 4, 5, 6, 7,
    3, 7, 11, 15, 15, 3, 7, 11, 9, 5, 9, 13, 13, 9, 5, 9,
    10, 26, 26, 10, 18, 18, 18, 18, 14, 22, 22, 14, 22, 14, 14, 22))
  expect_identical(ti_parents(c(1, 2, 3)), c(1, 2, 2, 1, 0, 0))
  expect_identical(ti_parents(7), numeric(0))
  expect_identical(ti_parents(c(2.9, -1.9)), c(2, -1, -1, 2))
  expect_identical(call_entry("_dorvix_cxxSParentTItable", 1:8), ti_parents(1:8))
})

test_that("the tables agree with the closed form on many lengths", {
  set.seed(1)
  for (n in c(1:17, 31, 32, 33, 64, 100)) {
    x <- round(rnorm(n) * 8) / 8   # dyadic values: the sums are exact in any order
    expect_identical(ti_table(x), ti_closed_form(x), info = paste("n =", n))
  }
})

test_that("the tables follow the pairing recursion bit for bit on long signals", {
  set.seed(4)
  for (n in c(1024, 3000, 2^13, 2^15 + 7)) {
    x <- rnorm(n)
    J <- floor(log2(n)); N <- 2^J
    m <- ti_members(x)
    tab <- ti_table(x)
    expect_identical(tab$sumtable[-1, seq_len(N), drop = FALSE], m$sum, info = paste("n =", n))
    expect_identical(tab$difftable[-1, seq_len(N), drop = FALSE], m$first - m$second,
                     info = paste("n =", n))
    expect_identical(tab$sumtable[1, ], x)
    if (n > N) expect_true(all(tab$difftable[-1, (N + 1):n] == 0), info = paste("n =", n))
  }
})

test_that("log-ratio and parent tables are built from the same pairs as the sum table", {
  set.seed(2)
  # Lengths past a few thousand columns exercise the depth-first, tiled build.
  for (n in c(2, 4, 7, 16, 50, 128, 4096, 5000, 2^14 + 1)) {
    x <- runif(n, 0.5, 3)
    J <- floor(log2(n)); N <- 2^J
    m <- ti_members(x)
    L <- ti_logratio(x)
    expect_identical(L[1, ], x, info = paste("n =", n))
    expect_identical(L[-1, seq_len(N), drop = FALSE], log(m$first) - log(m$second), info = paste("n =", n))
    if (n > N) expect_true(all(L[-1, (N + 1):n] == 0), info = paste("n =", n))

    w <- sample(0:20, n, replace = TRUE)   # whole numbers: truncation changes nothing
    mw <- ti_members(w)
    P <- matrix(ti_parents(w), nrow = 2 * n)
    expect_identical(P[2 * seq_len(N) - 1, , drop = FALSE], t(mw$first), info = paste("n =", n))
    expect_identical(P[2 * seq_len(N), , drop = FALSE], t(mw$second), info = paste("n =", n))
    if (n > N) expect_true(all(P[(2 * N + 1):(2 * n), ] == 0), info = paste("n =", n))
    expect_identical(P[2 * seq_len(N) - 1, , drop = FALSE] + P[2 * seq_len(N), , drop = FALSE],
                     t(ti_table(w)$sumtable[-1, seq_len(N), drop = FALSE]))
  }
})

test_that("parent members are truncated toward zero in double precision", {
  # Values beyond the 32-bit range are not wrapped (missing and infinite
  # values are refused, as by every function).
  p <- ti_parents(c(3e9 + 0.5, -2.5, 7.9, -1))
  expect_identical(p[1:4], c(3e9, -2, 7, -1))
  expect_identical(p[9], 3e9 - 2)
  expect_identical(p[13], 3e9 - 1)
  big <- ti_parents(rep(2^30, 8))
  expect_identical(max(big), 2^32)   # sums beyond the int range stay exact
})

test_that("integer, logical and double inputs give the same tables; inputs stay unchanged", {
  xi <- c(4L, 8L, 15L, 16L, 23L, 42L)
  expect_identical(ti_table(xi), ti_table(as.double(xi)))
  expect_identical(ti_parents(xi), ti_parents(as.double(xi)))
  expect_identical(ti_table(c(TRUE, FALSE, TRUE, TRUE)), ti_table(c(1, 0, 1, 1)))
  x <- c(1.25, -2, 7, 0.5)
  before <- x
  ti_table(x); ti_logratio(x); ti_parents(x)
  expect_identical(x, before)
})

test_that("the difference rows match an independent Haar stationary transform", {
  skip_if_not_installed("waveslim")
  # Column t of block k in level d covers the 2^d cyclic samples from
  # a = 2^d t - rev_d(k): D = (earlier half) - (later half).  waveslim's Haar
  # MODWT coefficient at time u is (samples u-2^(d-1)+1..u less the 2^(d-1)
  # before them) / 2^d, so D = -2^d W at u = a + 2^d - 1 (mod N).
  set.seed(3)
  N <- 64; J <- 6
  x <- rnorm(N)
  D <- ti_table(x)$difftable
  w <- waveslim::modwt(x, "haar", n.levels = J)
  for (d in seq_len(J)) {
    m <- 2^(J - d)
    k <- rep(0:(2^d - 1), each = m)
    t <- rep(0:(m - 1), times = 2^d)
    a <- 2^d * t - vapply(k, bit_reverse, numeric(1), d = d)
    u <- (a + 2^d - 1) %% N
    expect_equal(D[d + 1, ], -2^d * w[[d]][u + 1], tolerance = round_trip_tolerance,
                 info = paste("level", d))
  }
})

test_that("bad signals give clear R errors, never a crash", {
  cases <- list(
    list(NULL, "must be a numeric vector"),
    list("a", "must be a numeric vector"),
    list(list(1, 2), "must be a numeric vector"),
    list(matrix(1:4, 2), "must be a vector"),
    list(numeric(0), "is empty"),
    list(factor(c("a", "b")), "must be a numeric vector"),
    list(1i, "must be a numeric vector")
  )
  for (fun in list(ti_table, ti_logratio, ti_parents)) {
    for (case in cases) {
      expect_error(fun(case[[1]]), case[[2]], info = deparse(case[[1]]))
    }
  }
})

test_that("the native entries report failures as Rcpp error conditions", {
  err <- expect_native_error(call_entry("_dorvix_cxxtitable", "a"), "Rcpp::not_compatible",
                             "Not compatible with requested type: [type=character; target=double].")
  expect_named(unclass(err), c("message", "call", "cppstack"))
  expect_native_error(call_entry("_dorvix_cxxtirtable", list(1)), "Rcpp::not_compatible",
                      "Not compatible with requested type: [type=list; target=double].")
  for (entry in c("_dorvix_cxxtitable", "_dorvix_cxxtirtable", "_dorvix_cxxSParentTItable")) {
    expect_error(call_entry(entry, numeric(0)), "empty", info = entry)
    expect_error(call_entry(entry, NULL), info = entry)
  }
  # Complex and raw vectors are coerced like R's as.double.
  expect_identical(call_entry("_dorvix_cxxtitable", as.raw(1:4)), ti_table(1:4))
  expect_identical(call_entry("_dorvix_cxxtitable", complex(real = 1:4)), ti_table(1:4))
  # After a failure the next call works normally.
  expect_identical(call_entry("_dorvix_cxxtitable", c(5, 7))$sumtable[2, ], c(12, 12))
})

test_that("the call of a failing native routine names the R function that made it", {
  f <- function(signal) dorvix:::with_native_call(dorvix:::cxxtitable(signal))
  err <- tryCatch(f("a"), error = identity)
  expect_identical(err$call, quote(f("a")))
  # Rcpp's own refusal reaches R as every refusal does, its words kept.
  expect_s3_class(err, "dorvix_error")
  expect_match(conditionMessage(err), "Not compatible with requested type")
})

test_that("the library answers only to its registered entry points", {
  routines <- getDLLRegisteredRoutines("dorvix")
  expect_length(routines$.C, 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)
  calls <- routines$.Call
  got <- vapply(calls, function(r) r$numParameters, numeric(1))
  # The ten entry points, all of them, first and in this order ...
  entries <- c("_dorvix_cxxtitable" = 1, "_dorvix_cxxtirtable" = 1,
               "_dorvix_cxxreverse_gwave" = 3, "_dorvix_cxxreverse_gvwave" = 3,
               "_dorvix_cxxSParentTItable" = 1, "_dorvix_cxxreverse_pwave" = 3,
               "av_basisWRAP" = 8, "comAB_WRAP" = 14, "comwd" = 21, "wavedecomp" = 14)
  expect_identical(got[seq_along(entries)], entries)
  # ... then exactly the glue functions the package's R code calls, each with
  # the arity of its R wrapper.
  ns <- asNamespace("dorvix")
  wrappers <- grep("^glue_", ls(ns), value = TRUE)
  glue <- setNames(vapply(wrappers, function(f) length(formals(get(f, ns))), numeric(1)),
                   paste0("_dorvix_", wrappers))
  expect_gt(length(glue), 0)
  rest <- got[-seq_along(entries)]
  expect_setequal(names(rest), names(glue))
  expect_identical(rest[names(glue)], glue)
  # Dynamic lookup is off: unregistered symbols cannot be reached.
  expect_error(getNativeSymbolInfo("conbar", "dorvix"))
  expect_error(getNativeSymbolInfo("cxxtitable", "dorvix"))
  expect_error(.Call("_dorvix_cxxtitable", 1:4, 1:4, PACKAGE = "dorvix"))
})
