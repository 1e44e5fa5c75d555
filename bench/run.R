# Benchmarks of every entry point and exported function against its floor (R
# allocating the same output) and its peers (waveslim in this process,
# PyWavelets timed in-process by a Python child), plus the peak memory of one
# call in a fresh R process.  Writes bench/RESULTS.md.
#
#   Rscript bench/run.R                 # n = 2^16, 2^20, 2^22
#   Rscript bench/run.R 16 20           # chosen powers of two
#   DORVIX_BENCH_MEMORY=false ...       # skip the peak-memory runs
#   Rscript bench/run.R many            # only the many-signals rows, replaced
#                                       # in the existing RESULTS.md
suppressPackageStartupMessages({
  library(dorvix)
  library(bench)
})
source("tests/testthat/helper-pyramid.R")  # the array entry points' layout

args <- commandArgs(trailingOnly = TRUE)
many_only <- identical(args, "many")
powers <- if (many_only) integer(0) else if (length(args)) as.integer(args) else c(16L, 20L, 22L)
out_file <- file.path("bench", "RESULTS.md")
python <- "/usr/bin/python3"
have_pywt <- file.exists(python) &&
  identical(suppressWarnings(system2(python, c("-c", shQuote("import pywt")),
                                     stdout = FALSE, stderr = FALSE)), 0L)
have_waveslim <- requireNamespace("waveslim", quietly = TRUE)
ns <- asNamespace("dorvix")

iterations_for <- function(J) if (J <= 16) 20L else if (J <= 20) 7L else 5L

timing <- function(expr_list, J) {
  r <- bench::mark(exprs = expr_list, iterations = iterations_for(J), check = FALSE,
                   memory = FALSE, filter_gc = FALSE, time_unit = "s")
  q <- t(vapply(r$time, function(t) stats::quantile(as.numeric(t), c(0.25, 0.5, 0.75)), numeric(3)))
  data.frame(name = if (is.null(names(expr_list))) "" else names(expr_list), q1 = q[, 1], median = q[, 2], q3 = q[, 3],
             iterations = r$n_itr, stringsAsFactors = FALSE)
}

# PyWavelets, timed inside Python (best of the median of a few runs).
pywt_time <- function(code_setup, code_run, repeats) {
  if (!have_pywt) return(NA_real_)
  script <- sprintf(paste(
    "import timeit, statistics, numpy as np, pywt",
    "np.random.seed(1)",
    "%s",
    "t = timeit.repeat(lambda: %s, number=1, repeat=%d)",
    "print(statistics.median(t))", sep = "\n"), code_setup, code_run, repeats)
  f <- tempfile(fileext = ".py")
  writeLines(script, f)
  out <- suppressWarnings(system2(python, f, stdout = TRUE, stderr = FALSE))
  as.numeric(utils::tail(out, 1))
}

rows <- list()
add <- function(J, what, t, floor = NA_real_, peer = NA_real_, peer_name = "", target = "") {
  rows[[length(rows) + 1L]] <<- data.frame(
    n = sprintf("2^%d", J), what = what, median_s = t$median, q1_s = t$q1, q3_s = t$q3,
    iterations = t$iterations, vs_floor = t$median / floor, peer = peer_name,
    vs_peer = t$median / peer, target = target, stringsAsFactors = FALSE)
}
one <- function(J, what, expr, ...) {
  t <- timing(list(expr), J)
  add(J, what, t, ...)
  t$median
}

for (J in powers) {
  n <- 2^J
  set.seed(J)
  x <- rnorm(n)
  pos <- abs(x) + 1
  message(sprintf("n = 2^%d", J))

  # --- TI tables --------------------------------------------------------------
  fl2 <- timing(list(floor = quote({ a <- matrix(0, J + 1, n); b <- matrix(0, J + 1, n); NULL })), J)$median
  fl1 <- timing(list(floor = quote(numeric(2 * n * J))), J)$median
  t_tab <- one(J, "ti_table", quote(ti_table(x)), floor = fl2, target = "<= 1.5 x floor")
  one(J, "_dorvix_cxxtitable (.Call)", quote(.Call(getNativeSymbolInfo("_dorvix_cxxtitable", "dorvix"), x)), floor = fl2)
  one(J, "ti_logratio", quote(ti_logratio(pos)), floor = t_tab, target = "<= 1.5 x ti_table (floor column)")
  one(J, "ti_parents", quote(ti_parents(x)), floor = fl1, target = "<= 1.5 x floor")

  # --- reconstructions ----------------------------------------------------------
  tab <- ti_table(x)
  d <- tab$difftable[-1, , drop = FALSE] / 2
  nd <- -d
  rm(tab); invisible(gc(FALSE))
  peer_haar <- NA_real_
  if (have_waveslim) {
    w_haar <- waveslim::modwt(x, "haar", n.levels = J)
    peer_haar <- timing(list(imodwt = quote(waveslim::imodwt(w_haar))), J)$median
    add(J, "waveslim imodwt haar", timing(list(quote(waveslim::imodwt(w_haar))), J))
    rm(w_haar)
  }
  for (w in c("half", "quarter", "unit"))
    one(J, paste0("ti_reconstruct ", w), quote(ti_reconstruct(1, d, nd, w)), peer = peer_haar,
        peer_name = "waveslim imodwt haar", target = "<= 0.2 x peer")
  rm(d, nd); invisible(gc(FALSE))

  # --- denoising -------------------------------------------------------------------
  # ti_denoise() beside the pipeline a user of waveslim would run: the
  # stationary transform, its universal threshold, the inverse, at the same
  # depth and with the same filter.
  f_true <- test_signal("doppler", n, sd = 7)
  y <- f_true + x
  counts <- rpois(n, test_intensity("bumps", n, mean = 10))
  peer_pipeline <- function(wf) {
    if (!have_waveslim) return(NA_real_)
    timing(list(bquote({
      w <- waveslim::modwt(y, .(wf), n.levels = J)
      waveslim::imodwt(waveslim::universal.thresh.modwt(w, max.level = J, hard = TRUE))
    })), J)$median
  }
  ws_haar <- peer_pipeline("haar")
  t_univ <- one(J, "ti_denoise haar universal", quote(ti_denoise(y, threshold = "universal")),
                peer = ws_haar, peer_name = "waveslim haar modwt+universal+imodwt",
                target = "<= 0.25 x peer")
  one(J, "ti_denoise haar level", quote(ti_denoise(y, threshold = "level")), peer = ws_haar,
      peer_name = "waveslim haar modwt+universal+imodwt", target = "<= 0.25 x peer")
  one(J, "ti_denoise haar threshold 3", quote(ti_denoise(y, threshold = 3)), peer = ws_haar,
      peer_name = "waveslim haar modwt+universal+imodwt", target = "<= 0.25 x peer")
  one(J, "ti_denoise haar sure (garrote)", quote(ti_denoise(y, threshold = "sure")), floor = t_univ,
      peer = ws_haar, peer_name = "waveslim haar modwt+universal+imodwt",
      target = "<= 0.25 x peer, <= 1.5 x universal (floor column)")
  one(J, "ti_denoise counts (level)", quote(ti_denoise(counts, "poisson", threshold = "level")),
      floor = t_univ, target = "<= 1.5 x Gaussian universal (floor column)")
  ws_la8 <- peer_pipeline("la8")
  one(J, "ti_denoise la8 universal", quote(ti_denoise(y, threshold = "universal", filter = "la8")),
      peer = ws_la8, peer_name = "waveslim la8 modwt+universal+imodwt", target = "<= 0.25 x peer")
  # The adaptive choices: six candidates ranked, the empirical Bayes stage
  # and the Wiener stage in the winner; on this signal, whose noise is
  # constant, the noise test keeps one level.
  t_auto <- one(J, "ti_denoise default (auto)", quote(ti_denoise(y)), floor = t_univ,
                peer = ws_haar, peer_name = "waveslim haar modwt+universal+imodwt",
                target = "<= 0.5 x peer")
  one(J, "ti_denoise default (auto), threads = 2", quote(ti_denoise(y, threads = 2)),
      floor = t_auto, target = "see the capacity row: >= 0.85 of what two cores give")
  one(J, "ti_denoise eb haar", quote(ti_denoise(y, threshold = "eb")), floor = t_univ,
      peer = ws_haar, peer_name = "waveslim haar modwt+universal+imodwt",
      target = "<= 3 x universal (floor column)")
  one(J, "ti_denoise counts (auto)", quote(ti_denoise(counts, "poisson")), floor = t_auto,
      target = "<= 1.5 x Gaussian default (floor column)")
  y1 <- c(y, 0.5)
  one(J, "ti_denoise haar sure, n = 2^J + 1", quote(ti_denoise(y1, threshold = "sure")),
      floor = timing(list(quote(ti_denoise(y, threshold = "sure"))), J)$median,
      target = "<= 1.3 x n = 2^J (floor column)")
  rm(f_true, y, y1, counts); invisible(gc(FALSE))

  # --- decompositions and their inverses ------------------------------------------
  # Each R function beside its glue call (the core behind one .Call, no R
  # around it: the floor column, target <= 1.2) and its peers.
  for (f in c("d4", "d8")) {
    h <- wavelet_filter(f)
    p <- length(h) / 2
    py_setup <- sprintf("x = np.random.randn(%d); w = 'db%d'; c = pywt.wavedec(x, w, mode='periodization', level=%d)", n, p, J)
    py_dec <- pywt_time(py_setup, sprintf("pywt.wavedec(x, w, mode='periodization', level=%d)", J),
                        iterations_for(J))
    py_rec <- pywt_time(py_setup, "pywt.waverec(c, w, mode='periodization')", iterations_for(J))
    core <- timing(list(quote(ns$glue_decompose(x, h, NULL, NULL, "standard", "periodic", FALSE,
                                                "`filter`"))), J)$median
    add(J, paste("glue_decompose (core call) standard periodic", f),
        timing(list(quote(ns$glue_decompose(x, h, NULL, NULL, "standard", "periodic", FALSE,
                                            "`filter`"))), J),
        peer = py_dec, peer_name = "pywt wavedec periodization")
    one(J, paste("wavelet_decompose standard periodic", f),
        quote(wavelet_decompose(x, f, type = "standard", boundary = "periodic")), floor = core,
        peer = py_dec, peer_name = "pywt wavedec periodization",
        target = "<= 1 x peer, <= 1.2 x core call")
    wd <- wavelet_decompose(x, f)
    core <- timing(list(quote(ns$glue_reconstruct(wd$detail, ns$coarsest_smooth(wd), h, n, J, "standard",
                                                  "periodic"))), J)$median
    one(J, paste("wavelet_reconstruct standard periodic", f), quote(wavelet_reconstruct(wd)),
        floor = core, peer = py_rec, peer_name = "pywt waverec periodization",
        target = "<= 1 x peer, <= 1.2 x core call")
    rm(wd)

    peer_dec <- peer_rec <- NA_real_
    if (have_waveslim) {
      wm <- waveslim::modwt(x, f, n.levels = J)
      peer_dec <- timing(list(quote(waveslim::modwt(x, f, n.levels = J))), J)$median
      peer_rec <- timing(list(quote(waveslim::imodwt(wm))), J)$median
      rm(wm)
    }
    core <- timing(list(quote(ns$glue_decompose(x, h, NULL, NULL, "stationary", "periodic", FALSE,
                                                "`filter`"))), J)$median
    one(J, paste("wavelet_decompose stationary periodic", f),
        quote(wavelet_decompose(x, f, type = "stationary", boundary = "periodic")), floor = core,
        peer = peer_dec, peer_name = paste("waveslim modwt", f),
        target = "<= 0.2 x peer, <= 1.2 x core call")
    swd <- wavelet_decompose(x, f, type = "stationary")
    core <- timing(list(quote(ns$glue_reconstruct(swd$detail, ns$coarsest_smooth(swd), h, n, J,
                                                  "stationary", "periodic"))), J)$median
    one(J, paste("wavelet_reconstruct stationary periodic", f), quote(wavelet_reconstruct(swd)),
        floor = core, peer = peer_rec, peer_name = paste("waveslim imodwt", f),
        target = "<= 0.2 x peer, <= 1.2 x core call")
    rm(swd); invisible(gc(FALSE))
  }
  # The registered entry point alone, on the flat arrays (their allocation
  # included).
  h <- wavelet_filter("d4")
  lay <- pyramid_layout(n, J, FALSE)
  one(J, "wavedecomp (.Call) standard periodic d4",
      quote(.Call(ns$wavedecomp, pyramid_signal(x, lay), numeric(lay$detail_size), h,
                  length(h), as.integer(J), lay$smooth_first, lay$smooth_last,
                  lay$smooth_offset, lay$detail_first, lay$detail_last, lay$detail_offset,
                  1L, 1L, 0L)))

  # --- average basis ------------------------------------------------------------
  for (f in c("haar", "d4")) {
    h <- wavelet_filter(f)
    packets <- packet_table(wavelet_decompose(x, h, type = "stationary"))
    peer <- NA_real_
    if (have_waveslim) {
      wm <- waveslim::modwt(x, f, n.levels = J)
      peer <- timing(list(quote(waveslim::imodwt(wm))), J)$median
      rm(wm)
    }
    core <- timing(list(quote(ns$glue_average_basis(packets$detail, packets$smooth, J - 1L, h,
                                                    NULL))), J)$median
    one(J, paste("average_basis", f), quote(average_basis(packets, h)), floor = core,
        peer = peer, peer_name = paste("waveslim imodwt", f),
        target = "<= 0.2 x peer, <= 1.2 x core call")
    if (f == "d4")
      one(J, "av_basisWRAP (.Call) d4",
          quote(.Call(ns$av_basisWRAP, packets$detail, packets$smooth, as.integer(n),
                      as.integer(J - 1), h, length(h), numeric(n), 0L)))
    rm(packets); invisible(gc(FALSE))
  }

  # --- complex transform versus the real one ------------------------------------------
  h <- wavelet_filter("d4")
  g <- rev(h) * (-1)^(seq_along(h) - 1)
  hc <- complex(real = h, imaginary = h / 3)
  gc_ <- complex(real = g, imaginary = -g / 3)
  xc <- complex(real = x, imaginary = rev(x))
  for (type in c("standard", "stationary")) {
    t_real <- timing(list(quote(wavelet_decompose(x, h, type = type))), J)$median
    one(J, paste("complex_decompose", type, "d4"),
        quote(complex_decompose(xc, hc, gc_, type = type)),
        floor = t_real, target = "<= 2.5 x real (floor column)")
  }
  cpk <- packet_table(complex_decompose(xc, hc, gc_, type = "stationary"))
  rpk <- packet_table(wavelet_decompose(x, h, type = "stationary"))
  t_real <- timing(list(quote(average_basis(rpk, h))), J)$median
  one(J, "complex_average_basis d4", quote(complex_average_basis(cpk, hc, gc_)),
      floor = t_real, target = "<= 2.5 x real (floor column)")
  rm(cpk, rpk, xc); invisible(gc(FALSE))
}

# --- many short signals ---------------------------------------------------------------
# 10,000 signals of 1024 values: one call on the matrix of them, beside a loop
# of waveslim's pipeline, and over two local workers.
if (!identical(Sys.getenv("DORVIX_BENCH_MANY"), "false")) {
  set.seed(7)
  k <- 10000L
  many <- matrix(rnorm(1024 * k), 1024, k) + test_signal("heavisine", 1024, sd = 7)
  t_seq <- timing(list(quote(ti_denoise(many, threshold = "universal"))), 20L)
  add(10L, "ti_denoise 10,000 x 1024 haar universal (sequential)", t_seq)
  if (have_waveslim) {
    t_ws <- timing(list(quote(for (j in seq_len(k)) {
      w <- waveslim::modwt(many[, j], "haar", n.levels = 10)
      waveslim::imodwt(waveslim::universal.thresh.modwt(w, max.level = 10, hard = TRUE))
    })), 20L)$median
    rows[[length(rows)]]$peer <- "loop of waveslim haar pipeline"
    rows[[length(rows)]]$vs_peer <- t_seq$median / t_ws
    rows[[length(rows)]]$target <- "<= 0.25 x peer"
  }
  add(10L, "ti_denoise 10,000 x 1024 haar sure (sequential)",
      timing(list(quote(ti_denoise(many, threshold = "sure"))), 20L))
  if (requireNamespace("future.apply", quietly = TRUE)) {
    old_plan <- future::plan(future::multisession, workers = 2)
    invisible(ti_denoise(many[, 1:4]))  # start the workers
    t_par <- timing(list(quote(ti_denoise(many, threshold = "sure"))), 20L)
    future::plan(old_plan)
    add(10L, "ti_denoise 10,000 x 1024 haar sure, plan(multisession, workers = 2)", t_par,
        floor = rows[[length(rows)]]$median_s, target = "<= 1 / 1.6 x sequential (floor column)")
  }
  # The adaptive default on all of them, one core, beside the universal
  # threshold's call on the same matrix.
  add(10L, "ti_denoise 10,000 x 1024 default (auto, sequential)",
      timing(list(quote(ti_denoise(many))), 22L), floor = t_seq$median,
      target = "<= 20 s (2 ms per signal), <= 20 x universal (floor column)")
  add(10L, "ti_denoise 10,000 x 1024 eb (haar, sequential)",
      timing(list(quote(ti_denoise(many, threshold = "eb"))), 20L), floor = t_seq$median,
      target = "<= 3 x universal (floor column)")
  few <- many[, 1:200]
  if (requireNamespace("future.apply", quietly = TRUE)) {
    t_few <- timing(list(quote(ti_denoise(few))), 20L)
    add(10L, "ti_denoise 200 x 1024 default (auto, sequential)", t_few)
    old_plan <- future::plan(future::multisession, workers = 2)
    invisible(ti_denoise(many[, 1:4]))  # start the workers
    add(10L, "ti_denoise 200 x 1024 default, plan(multisession, workers = 2)",
        timing(list(quote(ti_denoise(few))), 20L), floor = t_few$median,
        target = "as fast as the 2-core capacity allows (floor column: sequential)")
    future::plan(old_plan)
  }
  rm(many, few); invisible(gc(FALSE))
}

# --- one call as a user makes it, in alternating rounds ---------------------------
# One timing of one call drifts by +-20 % on a shared machine, so these ratios
# are taken round by round: each round times every expression once in turn
# (a loop of `reps` calls for short signals), and a row reports the median of
# the round-by-round ratios to its floor or peer.
alternating <- function(exprs, rounds, reps = 1L) {
  t <- matrix(NA_real_, rounds, length(exprs), dimnames = list(NULL, names(exprs)))
  for (r in seq_len(rounds)) for (k in seq_along(exprs)) {
    e <- exprs[[k]]
    t[r, k] <- system.time(for (i in seq_len(reps)) eval(e), gcFirst = FALSE)[["elapsed"]] / reps
  }
  t
}
add_rounds <- function(J, what, t, col, floor = NULL, peer = NULL, peer_name = "", target = "") {
  q <- stats::quantile(t[, col], c(0.25, 0.5, 0.75), names = FALSE)
  ratio <- function(other) if (is.null(other)) NA_real_ else stats::median(t[, col] / t[, other])
  rows[[length(rows) + 1L]] <<- data.frame(
    n = sprintf("2^%d", J), what = what, median_s = q[2], q1_s = q[1], q3_s = q[3],
    iterations = nrow(t), vs_floor = ratio(floor), peer = peer_name, vs_peer = ratio(peer),
    target = target, stringsAsFactors = FALSE)
}
if (!identical(Sys.getenv("DORVIX_BENCH_ROUNDS"), "false")) {
  ws_pipeline <- function(v) {
    w <- waveslim::modwt(v, "haar", n.levels = floor(log2(length(v))))
    waveslim::imodwt(waveslim::universal.thresh.modwt(w, max.level = floor(log2(length(v))),
                                                      hard = TRUE))
  }
  for (J in c(10L, if (!many_only) 20L)) {
    set.seed(J)
    y <- test_signal("doppler", 2^J, sd = 7) + rnorm(2^J)
    exprs <- list(default = quote(ti_denoise(y)), se = quote(ti_denoise(y, se = TRUE)),
                  universal = quote(ti_denoise(y, threshold = "universal")))
    if (have_waveslim) exprs$waveslim <- quote(ws_pipeline(y))
    t <- alternating(exprs, rounds = if (J <= 10) 9L else 7L, reps = if (J <= 10) 100L else 1L)
    peer <- if (have_waveslim) "waveslim" else NULL
    label <- if (J <= 10) ", one signal per call (loops of 100 calls)" else ", alternating rounds"
    add_rounds(J, paste0("ti_denoise default", label), t, "default", floor = "universal",
               peer = peer, peer_name = "waveslim haar modwt+universal+imodwt",
               target = if (J <= 10) "<= 2 ms per call" else
                 "<= 1.07 x peer (its ratio when this target was set)")
    add_rounds(J, paste0("ti_denoise default, se = TRUE", label), t, "se", floor = "default",
               target = "<= 3 x default (floor column)")
    add_rounds(J, paste0("ti_denoise haar universal", label), t, "universal", peer = peer,
               peer_name = "waveslim haar modwt+universal+imodwt",
               target = if (J <= 10) "<= 1 x peer" else "")
  }
  rm(y); invisible(gc(FALSE))
}

# --- what two cores give on this machine, now -------------------------------------
# Two independent R processes of a pure arithmetic loop together, against one
# alone: the share of a second core this machine gives in this run, against
# which the threads' speed-up is read.
if (!many_only) {
  loop <- "s <- 0; for (i in 1:3e7) s <- s + i %% 7"
  rscript <- file.path(R.home("bin"), "Rscript")
  one_alone <- system.time(system2(rscript, c("-e", shQuote(loop))))[["elapsed"]]
  both <- system.time({
    p <- parallel::mcparallel(system2(rscript, c("-e", shQuote(loop))))
    system2(rscript, c("-e", shQuote(loop)))
    parallel::mccollect(p)
  })[["elapsed"]]
  capacity <- 2 * one_alone / both
  t1 <- rows[[which(vapply(rows, function(r) r$what == "ti_denoise default (auto)" &&
                                     r$n == sprintf("2^%d", max(powers)), FALSE))[1]]]$median_s
  t2 <- rows[[which(vapply(rows, function(r) r$what == "ti_denoise default (auto), threads = 2" &&
                                     r$n == sprintf("2^%d", max(powers)), FALSE))[1]]]$median_s
  rows[[length(rows) + 1L]] <- data.frame(
    n = sprintf("2^%d", max(powers)), what = sprintf(
      "two cores' capacity: %.2f x one (two arithmetic loops in two processes); default with threads = 2: %.2f x one thread, %.2f of the capacity",
      capacity, t1 / t2, (t1 / t2) / capacity),
    median_s = both, q1_s = NA, q3_s = NA, iterations = 1L, vs_floor = (t1 / t2) / capacity,
    peer = "", vs_peer = NA, target = ">= 0.85 of the capacity", stringsAsFactors = FALSE)
}

results <- do.call(rbind, rows)

# --- peak memory of one call in a fresh process, at the largest size ------------------
memory_rows <- NULL
if (!many_only && !identical(Sys.getenv("DORVIX_BENCH_MEMORY"), "false") &&
    file.exists("/proc/self/clear_refs")) {
  J <- max(powers)
  # One fresh process per case: the inputs are made, the process's peak
  # resident size is reset (/proc/self/clear_refs), and the peak reached by
  # the call alone is read back against the resident size before it.
  peak_of <- function(setup, code) {
    f <- tempfile(fileext = ".R")
    writeLines(c("suppressPackageStartupMessages(library(dorvix))", sprintf("J <- %d; n <- 2^J", J),
                 "set.seed(1); x <- rnorm(n)", setup, "invisible(gc())",
                 "kb <- function(key) as.numeric(gsub('[^0-9]', '', grep(key, readLines('/proc/self/status'), value = TRUE)))",
                 "cat('5', file = '/proc/self/clear_refs')", "base <- kb('^VmRSS')", code,
                 "cat(base, kb('^VmHWM'), '\\n')"), f)
    out <- system2(file.path(R.home("bin"), "Rscript"), f, stdout = TRUE)
    as.numeric(strsplit(trimws(tail(out, 1)), " +")[[1]])
  }
  stationary_wd <- "wd <- wavelet_decompose(x, wavelet_filter('d4'), type = 'stationary')"
  complex_pair <- "a <- complex(real = wavelet_filter('d4'), imaginary = rev(wavelet_filter('d4')) / 3); g <- rev(Conj(a)) * c(1, -1, 1, -1)"
  # what = c(setup, call, result size in bytes, what the extra is expected to be)
  cases <- list(
    ti_table = c("", "r <- ti_table(x)", 2 * (J + 1) * 2^J * 8, "O(n) buffers"),
    ti_logratio = c("x <- abs(x) + 1", "r <- ti_logratio(x)", (J + 1) * 2^J * 8, "O(n) buffers"),
    ti_parents = c("", "r <- ti_parents(x)", 2 * J * 2^J * 8, "O(n) buffers"),
    ti_reconstruct = c("d <- matrix(0.5, J, n); nd <- matrix(-0.5, J, n)",
                       "r <- ti_reconstruct(1, d, nd)", 2^J * 8, "O(n) work vector"),
    `ti_denoise haar universal` = c("", "r <- ti_denoise(x, threshold = 'universal')", 2^J * 8,
                                    "<= 8 n doubles (streaming levels)"),
    `ti_denoise haar sure` = c("", "r <- ti_denoise(x, threshold = 'sure')", 2^J * 8,
                               "<= (J + 4) n doubles"),
    `ti_denoise default (auto)` = c("x <- test_signal('doppler', n, sd = 7) + x", "r <- ti_denoise(x)", 2^J * 8,
                                    "<= (J + 4) n doubles with a periodic winner"),
    `ti_denoise default, antireflection` = c("x <- test_signal('doppler', n, sd = 7) + x",
                                    "r <- ti_denoise(x, boundary = 'antireflection')", 2^J * 8,
                                    "the levels of 2n values: about 2 (J + 4) n doubles"),
    `ti_denoise default, se = TRUE` = c("x <- test_signal('doppler', n, sd = 7) + x",
                                    "r <- ti_denoise(x, se = TRUE)", 2 * 2^J * 8,
                                    "no bound set: the default's and the bands' work arrays"),
    `ti_denoise eb haar` = c("", "r <- ti_denoise(x, threshold = 'eb')", 2^J * 8,
                             "<= (J + 4) n doubles"),
    `ti_denoise counts (auto)` = c("x <- rpois(n, 10)", "r <- ti_denoise(x, 'poisson')", 2^J * 8,
                                   "<= (J + 4) n doubles"),
    `ti_denoise la8 universal` = c("", "r <- ti_denoise(x, threshold = 'universal', filter = 'la8')",
                                   2^J * 8, "<= (J + 4) n doubles"),
    `ti_denoise counts (level)` = c("x <- rpois(n, 10)",
                                    "r <- ti_denoise(x, 'poisson', threshold = 'level')", 2^J * 8,
                                    "<= (J + 4) n doubles"),
    `wavelet_decompose stationary d4` = c("", paste("r <-", sub("wd <- ", "", stationary_wd)),
                                          (2 * J + 1) * 2^J * 8, "arrays filled in place: O(n)"),
    `average_basis d4` = c(paste0(stationary_wd, "; pk <- packet_table(wd); rm(wd)"),
                           "r <- average_basis(pk)", 2^J * 8, "O(n) workspace"),
    `complex_decompose stationary d4` = c(complex_pair,
                           "r <- complex_decompose(x, a, g, type = 'stationary')",
                           2 * (2 * J + 1) * 2^J * 8, "re/im arrays: one copy of the result"),
    `complex_average_basis d4` = c(paste(complex_pair,
                           "pk <- packet_table(complex_decompose(x, a, g, type = 'stationary'))", sep = "; "),
                           "r <- complex_average_basis(pk)", 2 * 2^J * 8,
                           "re/im parts of the two tables: one copy of the input")
  )
  memory_rows <- do.call(rbind, lapply(names(cases), function(k) {
    kb <- peak_of(cases[[k]][1], cases[[k]][2])
    result_mb <- as.numeric(cases[[k]][3]) / 2^20
    extra_mb <- (kb[2] - kb[1]) / 1024
    data.frame(what = k, n = sprintf("2^%d", J), before_mb = round(kb[1] / 1024),
               peak_mb = round(kb[2] / 1024), result_mb = round(result_mb),
               call_peak = round(extra_mb / (2^J * 8 / 2^20), 2),
               extra_over_result = round((extra_mb - result_mb) / (2^J * 8 / 2^20), 2),
               expected = cases[[k]][4])
  }))
}

fmt <- function(v, d = 3) ifelse(is.na(v), "", formatC(v, digits = d, format = "fg", flag = "#"))
machine <- sprintf("%s; %s cores; R %s; dorvix %s; %s", trimws(sub(".*: ", "",
  grep("model name", readLines("/proc/cpuinfo"), value = TRUE)[1])), parallel::detectCores(),
  getRversion(), utils::packageVersion("dorvix"), format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"))
tunables <- Sys.getenv("GLIBC_TUNABLES")
machine <- paste0(machine, "; GLIBC_TUNABLES ", if (nzchar(tunables)) tunables else "unset")
lines <- c("# Benchmark results", "", paste("Machine:", machine), "",
  "Times in seconds (median, quartiles over the iterations). `vs floor` is the ratio to the floor",
  "named in the target (R allocating the same output, or the named reference); `vs peer` the ratio",
  "to the peer's median in the same run.", "",
  "| n | what | median | q1 | q3 | iter | vs floor | peer | vs peer | target |",
  "|---|---|---|---|---|---|---|---|---|---|",
  sprintf("| %s | %s | %s | %s | %s | %d | %s | %s | %s | %s |", results$n, results$what,
          fmt(results$median_s), fmt(results$q1_s), fmt(results$q3_s), results$iterations,
          fmt(results$vs_floor, 2), results$peer, fmt(results$vs_peer, 2), results$target))
if (!is.null(memory_rows)) {
  lines <- c(lines, "", "## Peak memory of one call (fresh R process per case)", "",
    "The inputs are made first; then the process's peak resident size is reset and read again",
    "after the call. `call's peak`: peak during the call - resident size before it, in units of n",
    "doubles; `extra over result`: the same less the result's size.",
    "", "| what | n | before MB | peak MB | result MB | call's peak (n doubles) | extra over result (n doubles) | expected |",
    "|---|---|---|---|---|---|---|---|",
    sprintf("| %s | %s | %d | %d | %d | %s | %s | %s |", memory_rows$what, memory_rows$n,
            memory_rows$before_mb, memory_rows$peak_mb, memory_rows$result_mb,
            memory_rows$call_peak, memory_rows$extra_over_result, memory_rows$expected))
}
if (many_only && file.exists(out_file)) {
  # The new many-signals rows in place of the old ones, dated.
  old <- readLines(out_file)
  rows_at <- grep("^\\| 2\\^10 \\|", old)
  new_rows <- grep("^\\| 2\\^10 \\|", lines, value = TRUE)
  stamp <- sprintf("| 2^10 | (the rows below rerun alone: %s) |  |  |  |  |  |  |  |  |",
                   sub(".*; ", "", sub("; GLIBC.*", "", machine)))
  keep <- setdiff(seq_along(old), c(rows_at, grep("rows below rerun alone", old)))
  at <- if (length(rows_at)) min(rows_at) - 1L else max(grep("^\\| 2\\^", old))
  lines <- append(old[keep], c(stamp, new_rows), after = sum(keep <= at))
}
writeLines(lines, out_file)
cat(lines, sep = "\n")
