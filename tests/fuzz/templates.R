# What the R-level fuzzer calls, and valid arguments for each, found from the
# package itself so that nothing new can be missed:
#   - every routine registered for .Call (the DLL's registration table): the
#     ten entry points with hand-made arrays, every glue routine with the
#     arguments its R function passes (recorded while the exports run);
#   - every export, with valid arguments;
#   - every S3 method of the namespace, on an object of its class.
# Sourced by fuzz-r.R and by the test that every target has a template
# (tests/testthat/test-native.R).  Needs dorvix loaded and helper-pyramid.R.

# The targets: registered routines by their registered names, exports by
# name, methods by their full name ("print.dorvix_estimate").
fuzz_targets <- function() {
  ns <- asNamespace("dorvix")
  routines <- getDLLRegisteredRoutines(getLoadedDLLs()[["dorvix"]])$.Call
  methods <- getNamespaceInfo(ns, "S3methods")
  list(routines = vapply(routines, `[[`, 1L, "numParameters"),
       exports = sort(getNamespaceExports(ns)),
       methods = stats::setNames(methods[, 1L], methods[, 3L]))
}

# Valid calls of every export.  Each element is one export's argument list;
# the extra calls under `variants` are run only to reach more of the glue
# (the denoiser's two engines, complex filters, counts, colour images).
export_templates <- function() {
  x <- c(1, 4, 2, 8, 5, 7, 3, 6)
  tab <- dorvix::ti_table(x)
  left <- tab$difftable[-1, , drop = FALSE] / 2
  h <- dorvix::wavelet_filter("d4")
  wd <- dorvix::wavelet_decompose(x, "haar", type = "stationary")
  pk <- dorvix::packet_table(wd)
  cwd <- dorvix::complex_decompose(complex(real = x, imaginary = rev(x)), c(1, 1) / sqrt(2),
                                   c(1, -1) / sqrt(2), type = "stationary")
  cpk <- dorvix::packet_table(cwd)
  img <- matrix(c(x, rev(x)), 4)
  wd2d <- dorvix::wavelet_decompose2d(matrix(c(x, x), 4), "haar", 2)
  list(
    ti_table = list(x), ti_logratio = list(x), ti_parents = list(x),
    ti_reconstruct = list(sum(x), left, -left, "half"),
    wavelet_filter = list("d4"),
    wavelet_decompose = list(x, h, NULL, "standard", "periodic", FALSE),
    wavelet_reconstruct = list(dorvix::wavelet_decompose(x, "d4", 2, boundary = "reflection")),
    wavelet_mra = list(x, "d4", 2, "stationary", "symmetric"),
    wavelet_threshold = list(wd, "sure", "soft", NULL),
    wavelet_level = list(wd, 1, "detail"),
    packet_table = list(wd),
    average_basis = list(pk, pk$filter),
    complex_decompose = list(complex(real = x, imaginary = 1), c(1, 1) / sqrt(2),
                             c(1, -1) / sqrt(2), NULL, "stationary", "symmetric", FALSE),
    complex_average_basis = list(cpk, cpk$lowpass, cpk$highpass),
    ti_denoise = list(c(x, x), "gaussian", NULL, NULL, NULL, NULL, NULL, NULL, NULL, TRUE, 1L),
    test_signal = list("bumps", 64, NULL),
    test_intensity = list("blocks", 64, 10),
    wavelet_decompose2d = list(img, "haar", 1, "stationary", "periodic", 1L),
    wavelet_reconstruct2d = list(dorvix::wavelet_decompose2d(matrix(c(x, x), 4), "haar", 1), 1L),
    wavelet_mra2d = list(img, "d4", 1, "standard", "reflection", 1L),
    wavelet_subband = list(wd2d, 1, "diagonal"),
    ti_denoise_image = list(array(c(x, x, rev(x)), c(4, 4, 3)) / 8, "gaussian", NULL, NULL, NULL,
                            NULL, NULL, NULL, "auto", 1L),
    variants = list(
      list("ti_denoise", list(c(x, x, x, x), threshold = "universal", se = TRUE)),
      list("ti_denoise", list(cbind(c(x, x), rev(c(x, x))), threshold = 2, rule = "soft")),
      list("ti_denoise", list(rpois(32, 4), family = "poisson")),
      list("ti_denoise", list(rpois(32, 4), family = "poisson", threshold = "universal")),
      list("ti_denoise", list(c(x, x), sigma = seq(1, 2, length.out = 16))),
      list("wavelet_threshold", list(wd, "eb")),
      list("wavelet_reconstruct", list(dorvix::wavelet_decompose(x, "haar", 3))),
      list("ti_denoise_image", list(img, threshold = "universal")),
      list("ti_denoise_image", list(round(img), family = "poisson")),
      # Gaps: the glue's paths for missing values, signals and images.
      list("ti_denoise", list(replace(c(x, x, x, x), c(1:3, 9, 30:32), NA), se = TRUE)),
      list("ti_denoise", list(replace(c(x, x), 5:8, NA), threshold = "universal", se = TRUE)),
      list("ti_denoise", list(replace(rpois(32, 4), 10:14, NA), family = "poisson", se = TRUE)),
      list("ti_denoise", list(cbind(replace(c(x, x), 1:4, NA), c(x, x)))),
      list("ti_denoise_image", list(replace(img, c(1, 6), NA))),
      list("ti_denoise_image", list(replace(array(c(x, x, rev(x)), c(4, 4, 3)) / 8, 20, NA)))))
}

# One object of every class the namespace has methods for, and the further
# arguments of the methods that take some.
method_objects <- function() {
  x <- ts(c(1, 4, 2, 8, 5, 7, 3, 6, 2, 9, 4, 4, 1, 0, 3, 5), frequency = 4)
  est <- dorvix::ti_denoise(x)
  banded <- dorvix::ti_denoise(x, se = TRUE)
  many <- dorvix::ti_denoise(cbind(a = x, b = rev(x)))
  ests <- dorvix::ti_denoise(list(a = x, b = rev(x)))
  wd <- dorvix::wavelet_decompose(x, "haar", levels = 2)
  pk <- dorvix::packet_table(dorvix::wavelet_decompose(as.vector(x), "haar", type = "stationary"))
  cwd <- dorvix::complex_decompose(complex(real = as.vector(x), imaginary = 1), c(1, 1) / sqrt(2),
                                   c(1, -1) / sqrt(2), type = "stationary")
  img <- dorvix::ti_denoise_image(matrix(as.vector(x), 4))
  # With gaps: residuals NA there, the band widened.
  gapped <- dorvix::ti_denoise(replace(x, c(1:2, 7:9), NA), se = TRUE)
  objects <- list(
    dorvix_estimate = list(est, banded, many, gapped),
    dorvix_estimates = list(ests, dorvix::ti_denoise(list(a = x, b = rev(x)), se = TRUE)),
    dorvix_fitted = list(est), dorvix_denoise = list(attr(many, "denoise")),
    dorvix_wd = list(wd), dorvix_cwd = list(cwd), dorvix_mra = list(dorvix::wavelet_mra(x, "haar", 2)),
    dorvix_packets = list(pk), dorvix_cpackets = list(dorvix::packet_table(cwd)),
    dorvix_wd2d = list(dorvix::wavelet_decompose2d(matrix(as.vector(x), 4), "haar", 2)),
    dorvix_mra2d = list(dorvix::wavelet_mra2d(matrix(as.vector(x), 4), "haar", 1)),
    dorvix_image_estimate = list(img, dorvix::ti_denoise_image(replace(matrix(as.vector(x), 4), 6, NA))), dorvix_image_denoise = list(attr(img, "denoise")))
  # Summaries are objects of their own, printed by print.summary.*.
  for (cl in c("dorvix_estimate", "dorvix_estimates", "dorvix_wd", "dorvix_mra", "dorvix_packets"))
    objects[[paste0("summary.", cl)]] <- lapply(objects[[cl]], summary)
  objects
}

# Further arguments by generic, after the object.
method_extras <- list(
  plot = list(NULL, c("fit", "noise", "residuals"), 1L),
  confint = list(2:3, 0.9, "simultaneous"), predict = list(NULL, TRUE), as.data.frame = list(NULL, FALSE),
  `[` = list(2:3, 1L), Ops = list(2), Math = list())

# Group generics are called through one of their members, drawn at random.
group_members <- list(Ops = c("+", "-", "*", "/", "^", "==", "<", "&", "%%", "!"),
                      Math = c("log", "sqrt", "abs", "exp", "cumsum", "round", "floor", "sign"))

method_templates <- function(methods = fuzz_targets()$methods) {
  objects <- method_objects()
  out <- list()
  for (name in names(methods)) {
    generic <- methods[[name]]
    class <- substring(name, nchar(generic) + 2L)
    out[[name]] <- lapply(objects[[class]], function(obj) c(list(obj), method_extras[[generic]]))
  }
  out
}

# The arrays of the ten entry points (their layouts from helper-pyramid.R).
entry_templates <- function() {
  x <- c(1, 4, 2, 8, 5, 7, 3, 6)
  tab <- dorvix::ti_table(x)
  left <- tab$difftable[-1, , drop = FALSE] / 2
  lay <- pyramid_layout(8, 3, FALSE)
  slay <- pyramid_layout(8, 3, TRUE)
  smooth <- pyramid_signal(x, lay)
  ssmooth <- pyramid_signal(x, slay)
  h <- dorvix::wavelet_filter("d4")
  g <- rev(h) * c(1, -1, 1, -1)
  pk <- dorvix::packet_table(dorvix::wavelet_decompose(x, "haar", type = "stationary"))
  cpk <- dorvix::packet_table(dorvix::complex_decompose(
    complex(real = x, imaginary = rev(x)), c(1, 1) / sqrt(2), c(1, -1) / sqrt(2),
    type = "stationary"))
  one <- function(...) list(list(...))
  list(
    `_dorvix_cxxtitable` = one(x), `_dorvix_cxxtirtable` = one(x),
    `_dorvix_cxxSParentTItable` = one(x),
    `_dorvix_cxxreverse_gwave` = one(sum(x), left, -left),
    `_dorvix_cxxreverse_gvwave` = one(sum(x), left, -left),
    `_dorvix_cxxreverse_pwave` = one(log(sum(x)), left, -left),
    wavedecomp = one(smooth, numeric(lay$detail_size), h, 4L, 3L, lay$smooth_first,
                     lay$smooth_last, lay$smooth_offset, lay$detail_first, lay$detail_last,
                     lay$detail_offset, 1L, 1L, 0L),
    av_basisWRAP = one(pk$detail, pk$smooth, 8L, 2L, pk$filter, 2L, numeric(8), 0L),
    comwd = one(ssmooth, ssmooth, NULL, numeric(slay$detail_size), numeric(slay$detail_size),
                NULL, h, h * 0, g, g * 0, 4L, 3L, slay$smooth_first, slay$smooth_last,
                slay$smooth_offset, slay$detail_first, slay$detail_last, slay$detail_offset,
                2L, 2L, 0L),
    comAB_WRAP = one(Re(cpk$detail), Im(cpk$detail), Re(cpk$smooth), Im(cpk$smooth), 8L, 2L,
                     Re(cpk$lowpass), Im(cpk$lowpass), Re(cpk$highpass), Im(cpk$highpass), 2L,
                     numeric(8), numeric(8), 0L))
}

# The arguments every glue routine gets from the R functions, recorded while
# the exports' templates (and their variants) run: each R wrapper of a
# registered glue routine (R/RcppExports.R) is replaced for the time by one
# that keeps its arguments, a few distinct calls per routine.  A routine of
# no arguments needs none.
glue_templates <- function(routines, exports) {
  ns <- asNamespace("dorvix")
  glue <- grep("^_dorvix_glue_", names(routines), value = TRUE)
  kept <- new.env()
  wrappers <- sub("^_dorvix_", "", glue)
  originals <- mget(wrappers, envir = ns)
  keep <- function(name, args) {
    seen <- kept[[name]]
    if (length(seen) < 4L && !any(vapply(seen, identical, NA, args)))
      kept[[name]] <- c(seen, list(args))
  }
  for (k in seq_along(glue)) {
    original <- originals[[k]]
    # The wrapper's own arguments and body, after a line that keeps them
    # (defaults included, so that each call has the routine's arity).
    recorder <- original
    body(recorder) <- bquote({
      keep(.(glue[k]), mget(.(as.character(names(formals(original)))), environment()))
      .(body(original))
    })
    environment(recorder) <- list2env(list(keep = keep), parent = ns)
    unlockBinding(wrappers[k], ns)
    assign(wrappers[k], recorder, envir = ns)
  }
  on.exit(for (k in seq_along(glue)) assign(wrappers[k], originals[[k]], envir = ns))
  calls <- c(lapply(setdiff(names(exports), "variants"), function(f) list(f, exports[[f]])),
             exports$variants)
  # The tables the R functions read once per session are read again here.
  for (f in c("glue_choices", "glue_methods", "glue_limits", "glue_ends", "glue_image_choices"))
    if (exists(f, ns)) try(get(f, ns)(), silent = TRUE)
  for (call in calls)
    try(suppressWarnings(suppressMessages(utils::capture.output(
      do.call(getExportedValue("dorvix", call[[1]]), call[[2]])))), silent = TRUE)
  out <- as.list(kept)
  for (name in glue[routines[glue] == 0L]) out[[name]] <- list(list())
  out
}

# The glue routines no export reaches on its way (only after a fault).
unreached_templates <- function() list(
  `_dorvix_glue_exception_words` = list(list("std::bad_alloc", "std::bad_alloc")))

# Every target's templates: a list of argument lists each.
fuzz_templates <- function(targets = fuzz_targets()) {
  exports <- export_templates()
  glue <- glue_templates(targets$routines, exports)
  c(entry_templates(), glue, unreached_templates()[setdiff(names(unreached_templates()), names(glue))],
    lapply(exports[setdiff(names(exports), "variants")], list),
    method_templates(targets$methods))
}

# The targets without a template (which the fuzzer could only call with
# random arguments).
untemplated <- function(targets = fuzz_targets(), templates = fuzz_templates(targets)) {
  all <- c(names(targets$routines), targets$exports, names(targets$methods))
  all[!all %in% names(templates) | lengths(templates[all]) == 0L]
}
