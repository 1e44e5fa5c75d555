#' Translation-invariant denoising of images
#'
#' Denoises an image (a matrix), a colour image (a height x width x channels
#' array, as `png::readPNG()` returns), a stack of frames, or an image of
#' counts, by shrinking the coefficients of its 2-D stationary wavelet
#' transform at every level, orientation and cyclic shift in both
#' directions, and averaging the estimates of all shifts (cycle spinning),
#' in the vocabulary of [ti_denoise()].
#'
#' @section The adaptive default:
#' `threshold = "auto"` (the default) estimates each image in three steps.
#' \enumerate{
#'   \item The noise level (unless `sigma` is given): the median absolute
#'     finest diagonal coefficient of a decimated transform over 0.6745, the
#'     smaller of Haar's and la8's (a texture leaks into Haar's, an edge into
#'     la8's).
#'   \item The transform: every candidate filter (`filter`, by default
#'     `"haar"` and `"la8"`) with every continuation past the edges
#'     (`boundary`, by default `"reflection"`) is ranked by the mean Stein
#'     risk of the decimated estimates whose average it is, each subband
#'     shrunk by the posterior median of its empirical Bayes prior
#'     (Johnstone and Silverman 2005), fitted to the subband at every
#'     \eqn{2^j}-th row and column (one orthonormal basis: independent
#'     noise). The candidate of least risk is kept.
#'   \item An empirical Wiener stage (Ghael, Sayeed and Baraniuk 1997) on
#'     that estimate as the pilot: each coefficient \eqn{z} of a stationary
#'     transform of `x` is multiplied by \eqn{p^2 / (p^2 + c \sigma^2)},
#'     \eqn{p} the pilot's coefficient at the same place and \eqn{c} 1 or 2
#'     on each subband, whichever has the smaller Stein risk. The transform
#'     is that of a shorter candidate filter than the pilot's where there is
#'     one (Haar after la8: a second basis does not repeat the pilot's
#'     errors, and gains taken from the same coefficients as the pilot look
#'     better to Stein's estimate than they are), else the pilot's own (after
#'     Haar, the choice of images of edges and flat regions, which a smoother
#'     basis would make ring). The stage is kept when its risk is below the
#'     pilot's.
#' }
#' `"eb"` is the first two steps. The fixed choices are those of
#' [ti_denoise()], from the same table: `"universal"`
#' (\eqn{\sqrt{2 \log N}}{sqrt(2 log N)} noise sds, `N` pixels), `"level"`
#' (the universal threshold of a subband's \eqn{N / 4^j}{N / 4^j}
#' coefficients in one basis at level `j`), `"sure"` (each subband's
#' threshold of least Stein risk) and a number (a threshold in noise sds)
#' shrink every subband of one filter's transform (`"la8"` unless given) by
#' `rule`: `"hard"` (the default, `"garrote"` for `"sure"`), `"soft"` or
#' `"garrote"`.
#'
#' @section Colour, frames and counts:
#' A 3-D array of 3 or 4 channels is a colour image (`stack = "auto"`; say
#' `stack = "colour"` or `"frames"` to choose): its red, green and blue are
#' denoised jointly, as the orthonormal opponent channels \eqn{(R + G +
#' B)/\sqrt 3}{(R + G + B)/sqrt(3)}, \eqn{(R - B)/\sqrt 2}{(R - B)/sqrt(2)}
#' and \eqn{(R - 2G + B)/\sqrt 6}{(R - 2G + B)/sqrt(6)}, which keep white
#' noise white and of the same level: one noise level is estimated from all
#' three, and brightness and colour are each shrunk by their own priors. A
#' fourth (alpha) channel is denoised alone. Any other 3-D array is a stack of
#' frames, each denoised on its own, shared out over `threads` or over the
#' workers of a `future` plan. `family = "poisson"` takes counts (photon-
#' limited images) through Anscombe's root \eqn{2\sqrt{x + 3/8}}{2 sqrt(x +
#' 3/8)}, whose noise sd is near 1, and back by the closed form of its exact
#' unbiased inverse (Mäkitalo and Foi 2011).
#'
#' @section Edges and sizes:
#' Any size of at least two pixels is taken. `boundary = "reflection"`
#' continues the image by its mirror image 32 pixels past each edge (fewer
#' for a smaller image) before the periodic transform, so that the
#' wrap-around between opposite edges lies outside the image;
#' `"periodic"` transforms the image as it is (the cheapest, and right for
#' periodic fields); the names are those of the ends of
#' [wavelet_decompose()]. The depth is by default three levels short of the
#' largest, between 1 and 5.
#'
#' @section Missing pixels:
#' Missing pixels (`NA`), alone or in blocks, and a colour pixel missing in
#' some channels only, are estimated as [ti_denoise()] estimates missing
#' values: they weigh nothing, the noise is read from the coefficients that
#' touch none, and the estimate is refined in rounds from the gaps filled
#' by lines along their row and column. The details count them per image or channel
#' (`missing`); `residuals()` is `NA` there. `na.action = na.fail` refuses
#' them instead.
#'
#' @section Cost:
#' The transform of a `p`-pixel image with `J` levels and `L` taps costs
#' about `12 J L p` multiply-adds; the default makes one transform per
#' candidate (its levels examined as they are made, none kept but the last
#' candidate's, which serves as the winner's when it wins), holds the
#' winner's, inverts the pilot and makes the Wiener stage's two more (and
#' the transform of its own basis). The denoiser holds at most `3J + 9`
#' arrays of the (continued) image's size at once. The timings, the peak
#' memory and the comparison with scikit-image, PyWavelets and waveslim are
#' in the package's `bench/IMAGES.md`.
#'
#' @param x The image: a numeric matrix, or a 3-D array (channels or frames),
#'   without infinite values (missing pixels are estimated), at least two
#'   pixels; counts (non-negative) for
#'   `family = "poisson"`.
#' @param family `"gaussian"` or `"poisson"` (counts).
#' @param threshold `"auto"` (the default), `"eb"`, `"sure"`, `"universal"`,
#'   `"level"` or a non-negative number (noise sds); see The adaptive
#'   default.
#' @param rule For `"universal"`, `"level"`, `"sure"` and a number: `"hard"`, `"soft"`
#'   or `"garrote"`.
#' @param sigma The noise sd, if known (Gaussian only): one positive number.
#' @param filter A filter name of [wavelet_filter()] or taps; for `"auto"`
#'   and `"eb"` a character vector of candidates.
#' @param levels The depth, `NULL` for the default.
#' @param boundary `"reflection"` (the default; synonym `"symmetric"`) or
#'   `"periodic"`; for `"auto"` and `"eb"` both may be given, to choose
#'   between.
#' @param stack For a 3-D array: `"auto"` (3 or 4 channels are colour, any
#'   other number frames), `"colour"` or `"frames"`.
#' @param na.action `na.exclude` (the default) or `na.omit` estimate missing
#'   pixels, `na.fail` refuses them.
#' @param threads How many threads may share the work: the frames of a
#'   stack (one each), or the lines of one image's transforms. The result is
#'   the same for any number.
#' @return The estimate, with the shape, class and attributes of `x`, the
#'   class `"dorvix_image_estimate"` in front (for `print()`, `plot()` of
#'   the data beside the estimate, `fitted()`, `residuals()`, `sigma()`, and
#'   arithmetic and the `Math` functions on the fitted values in the class
#'   of `x`), the data (attribute `"data"`), and
#'   \describe{
#'     \item{`"sigma"`}{the noise sd used, one per image (`NA` for counts);}
#'     \item{`"threshold"`}{each subband's threshold in noise sds, a
#'       3 x levels matrix (horizontal, vertical, diagonal; finest level
#'       first), one per image of a stack (a list);}
#'     \item{`"denoise"`}{what was chosen: family, threshold, rule, filter,
#'       boundary, levels, the candidates' risks and whether the Wiener stage
#'       was kept, one entry per image of a stack.}
#'   }
#' @references
#' Coifman, R. R. and Donoho, D. L. (1995). Translation-invariant de-noising.
#' In \emph{Wavelets and Statistics}, Lecture Notes in Statistics 103,
#' 125--150.
#'
#' Ghael, S. P., Sayeed, A. M. and Baraniuk, R. G. (1997). Improved wavelet
#' denoising via empirical Wiener filtering. \emph{Proceedings of SPIE} 3169,
#' 389--399.
#'
#' Johnstone, I. M. and Silverman, B. W. (2005). Empirical Bayes selection of
#' wavelet thresholds. \emph{Annals of Statistics} 33, 1700--1752.
#'
#' Mäkitalo, M. and Foi, A. (2011). A closed-form approximation of the exact
#' unbiased inverse of the Anscombe variance-stabilizing transformation.
#' \emph{IEEE Transactions on Image Processing} 20, 2697--2698.
#' @seealso [ti_denoise()] for signals, [wavelet_decompose2d()] for the
#'   transform.
#' @examples
#' set.seed(1)
#' truth <- outer(1:96, 1:128, function(i, j) 100 * ((i - 48)^2 + (j - 64)^2 < 900) + j / 2)
#' noisy <- truth + rnorm(length(truth), sd = 20)
#' est <- ti_denoise_image(noisy)
#' est
#' c(noisy = sqrt(mean((noisy - truth)^2)), denoised = sqrt(mean((est - truth)^2)))
#' plot(est)
#'
#' # a colour image: height x width x 3
#' rgb <- array(c(truth, truth[, 128:1], truth[96:1, ]), c(96, 128, 3)) / 255
#' est <- ti_denoise_image(rgb + rnorm(length(rgb), sd = 0.1))
#' dim(est)
#'
#' # counts
#' counts <- matrix(rpois(length(truth), truth / 10), nrow(truth))
#' rate <- ti_denoise_image(counts, family = "poisson")
#' @export
ti_denoise_image <- function(x, family = c("gaussian", "poisson"), threshold = NULL, rule = NULL,
                             sigma = NULL, filter = NULL, levels = NULL, boundary = NULL,
                             stack = c("auto", "colour", "frames"), na.action = na.exclude,
                             threads = getOption("dorvix.threads", 1L)) {
  family <- family_arg(family, dorvix_choices("family"))
  stack <- match_option(stack, c("auto", "colour", "frames"), "stack")
  gaps <- na_action_arg(na.action)
  # Missing pixels are counted, and refused under na.fail, by the native side.
  check_image(x, "x", arrays = TRUE, missing = FALSE)
  opts <- image_options(family, threshold, rule, sigma, filter, levels, boundary)
  opts$gaps <- gaps
  opts$threads <- threads_to_use(threads)
  d <- dim(x)
  count <- if (length(d) == 3L) d[3L] else 1L
  colour <- length(d) == 3L && (stack == "colour" || stack == "auto" && count %in% 3:4)
  if (colour && count < 3L)
    refuse(sprintf("stack = \"colour\" needs 3 channels (red, green, blue) or 4 (and alpha), but `x` has %d",
                       count))
  if (family == "poisson" && any(x < 0, na.rm = TRUE))
    refuse(sprintf("`x` must hold counts (non-negative) for family = \"poisson\", but has %s below 0",
                       plural(sum(x < 0, na.rm = TRUE), "value")))
  if (!is.null(levels)) {
    depth <- image_depth(d[1L], d[2L])
    if (levels > depth)
      refuse(sprintf("`levels` is %d but a %d x %d image has at most %d levels (2^levels <= its shorter side)",
                         as.integer(levels), d[1L], d[2L], depth))
  }
  values <- if (is.double(x)) x else as.double(unclass(x))
  fit <- if (!colour && count > 1L && future_plan_is_parallel()) {
    frames <- lapply(seq_len(count), function(k)
      list(x = values[(k - 1) * d[1L] * d[2L] + seq_len(d[1L] * d[2L])]))
    parts <- over_signals(frames, frame_task(d[1L], d[2L], one_thread_if_shared(opts)))
    list(estimate = unlist(lapply(parts, `[[`, "estimate"), use.names = FALSE),
         reports = unlist(lapply(parts, `[[`, "reports"), recursive = FALSE))
  } else {
    denoise_image_native(values, d[1L], d[2L], count, colour, opts)
  }
  if (any(vapply(fit$reports, `[[`, TRUE, "unchanged")))
    warn_zero_noise("`x`")
  est <- fit$estimate
  reports <- fit$reports
  fit <- NULL  # the estimate's only reference: its attributes are set in place
  keep <- attributes(x)
  keep[c("denoise", "sigma", "threshold")] <- image_attributes(reports, opts, d, colour)
  # The missing pixels of each image, estimated.
  keep$denoise$missing <- if (anyNA(x)) as.integer(colSums(matrix(is.na(x), d[1L] * d[2L])))
                          else integer(count)
  attributes(est) <- keep
  attr(est, "data") <- x
  oldClass(est) <- c("dorvix_image_estimate", oldClass(x))
  est
}

frame_task <- function(rows, cols, opts)
  function(task) denoise_image_native(task$x, rows, cols, 1L, FALSE, opts)

denoise_image_native <- function(values, rows, cols, count, colour, opts) {
  opts$colour <- colour
  with_native_call(glue_denoise_image(values, c(rows, cols, count), opts))
}

image_depth <- function(rows, cols) {
  sides <- c(rows, cols)[c(rows, cols) > 1]
  as.integer(floor(log2(min(sides))))
}

# The options of ti_denoise_image(), checked once: the threshold method's
# row of the core's table read as for signals (R/options.R), with the
# images' own default filters and ends, which are those with a rule.  The
# list is what glue_denoise_image() reads (one field each per option), with
# `threads` and `colour` set per call.
image_options <- function(family, threshold, rule, sigma, filter, levels, boundary) {
  choice <- method_choice(threshold, rule, family, sigma)
  method <- choice$method
  method$filters <- method$image_filters
  method$ends <- method$image_ends
  if (!is.null(sigma)) check_positive(sigma, "sigma")
  filters <- candidate_filters(filter, method)
  boundaries <- candidate_ends(boundary, method, use = "transforms")
  check_levels_arg(levels)
  list(family = family, threshold = choice$threshold, fixed = choice$fixed,
       number = method$number, rule = choice$rule, adaptive = method$adaptive,
       wiener = method$wiener, sigma = if (is.null(sigma)) -1 else as.double(sigma),
       filters = filters, levels = if (is.null(levels)) -1L else as.integer(levels),
       boundaries = boundaries, haar = wavelet_taps$haar, la8 = wavelet_taps$la8, gaps = TRUE)
}

# The details of every image's estimate: attributes "denoise", "sigma" and
# "threshold".
image_attributes <- function(reports, opts, d, colour) {
  count <- length(reports)
  names <- vapply(opts$filters, `[[`, "", "name")
  sigma <- if (opts$family == "poisson") rep(NA_real_, count)
           else vapply(reports, `[[`, 0, "sigma")
  thresholds <- lapply(reports, function(r) {
    k <- length(r$thresholds) %/% 3L
    matrix(r$thresholds, nrow = 3L, dimnames = list(c("horizontal", "vertical", "diagonal"),
                                                  if (k > 0) sprintf("d%d", seq_len(k))))
  })
  candidates <- as.vector(outer(opts$boundaries, names, function(b, f) paste(f, b, sep = "/")))
  risks <- if (opts$adaptive)
    matrix(unlist(lapply(reports, function(r)
      if (length(r$risks)) r$risks else rep(NA_real_, length(candidates)))),
      ncol = count, dimnames = list(candidates, NULL))
  details <- list(
    family = opts$family, threshold = if (opts$number) opts$fixed else opts$threshold,
    rule = if (!opts$adaptive) opts$rule
           else if (opts$wiener)
             ifelse(vapply(reports, `[[`, TRUE, "wiener"), "Wiener on posterior median", "posterior median")
           else "posterior median",
    filter = names[vapply(reports, `[[`, 0L, "filter")],
    boundary = vapply(reports, `[[`, "", "end"),
    levels = vapply(reports, `[[`, 0L, "levels"), sigma = sigma,
    sigma_given = opts$sigma > 0, risks = risks,
    gain = if (opts$wiener) vapply(reports, function(r) if (r$wiener) r$gain else NA_real_, 0),
    wiener_filter = if (opts$wiener)
      vapply(reports, function(r) if (r$wiener) names[r$wiener_filter] else NA_character_, ""),
    dim = d, colour = colour, images = count)
  list(structure(details, class = "dorvix_image_denoise"), sigma,
       if (count == 1L) thresholds[[1L]] else thresholds)
}

# ---- methods -------------------------------------------------------------------

# The fitted values: the image with its own class and attributes alone.
image_fitted <- function(x) {
  for (a in image_attributes_kept) attr(x, a) <- NULL
  kept <- setdiff(oldClass(x), "dorvix_image_estimate")
  oldClass(x) <- if (length(kept)) kept
  x
}
image_attributes_kept <- c("data", "denoise", "sigma", "threshold")

#' @export
fitted.dorvix_image_estimate <- function(object, ...) image_fitted(object)

#' @export
residuals.dorvix_image_estimate <- function(object, ...) {
  data <- attr(object, "data")
  if (is.null(data))
    refuse("`object` has lost its data (attribute \"data\"): compute data - fitted(object)")
  data - image_fitted(object)
}

#' @export
sigma.dorvix_image_estimate <- function(object, ...) attr(object, "sigma")

# Arithmetic and the Math functions on the fitted values, in the image's
# own class.
#' @export
Ops.dorvix_image_estimate <- function(e1, e2) {
  if (inherits(e1, "dorvix_image_estimate")) e1 <- image_fitted(e1)
  if (missing(e2)) return(get(.Generic)(e1))
  if (inherits(e2, "dorvix_image_estimate")) e2 <- image_fitted(e2)
  get(.Generic)(e1, e2)
}

#' @export
Math.dorvix_image_estimate <- function(x, ...) get(.Generic)(image_fitted(x), ...)

#' @export
print.dorvix_image_denoise <- function(x, ...) {
  what <- if (x$colour) "colour image" else if (x$images > 1L) sprintf("stack of %d frames", x$images)
          else "image"
  cat(sprintf("<translation-invariant %s denoising of a %d x %d %s>\n",
              if (x$family == "gaussian") "Gaussian" else "Poisson count", x$dim[1L], x$dim[2L], what))
  tally <- function(v) {
    if (length(unique(v)) == 1L) return(format(v[1L]))
    counts <- table(factor(v, levels = unique(v)))
    paste(sprintf("%s (%d)", names(counts), as.vector(counts)), collapse = ", ")
  }
  choice <- if (is.numeric(x$threshold)) sprintf("%g (given)", x$threshold) else x$threshold
  cat(sprintf("  threshold: %s; rule: %s; levels: %s\n", choice, tally(x$rule), tally(x$levels)))
  chosen <- !is.null(x$risks) && nrow(x$risks) > 1L
  cat(sprintf("  filter: %s; boundary: %s%s\n", tally(x$filter), tally(x$boundary),
              if (chosen) " (the least estimated risk)" else ""))
  if (!is.null(x$gain) && any(!is.na(x$gain)))
    cat(sprintf("  Wiener stage in the %s basis, constant (mean over the subbands): %s\n",
                tally(x$wiener_filter[!is.na(x$gain)]), tally(fixed_notation(x$gain[!is.na(x$gain)]))))
  if (x$family == "gaussian")
    cat(sprintf("  noise sd: %s (%s)\n", paste(format(unique(x$sigma), digits = 4), collapse = " "),
                if (x$sigma_given) "given" else "estimated"))
  else cat("  on Anscombe's root (noise sd 1)\n")
  if (any(x$missing > 0))
    cat(sprintf("  missing pixels estimated: %s\n", format(sum(x$missing), big.mark = ",")))
  invisible(x)
}

#' @export
print.dorvix_image_estimate <- function(x, ...) {
  d <- dim(x)
  fit <- unclass(fitted(x))
  cat(sprintf("<ti_denoise_image() estimate: %s>\n", paste(d, collapse = " x ")))
  cat(sprintf("  values from %s to %s\n", format(min(fit), digits = 4), format(max(fit), digits = 4)))
  details <- attr(x, "denoise")
  if (!is.null(details)) print(details)
  cat("  fitted(), residuals(), plot(); attr(x, \"denoise\") for the details\n")
  invisible(x)
}

#' @rdname ti_denoise_image
#' @param y Ignored.
#' @param frame For a stack of frames, which one `plot()` shows.
#' @param main The titles of `plot()`'s two panels (the data, the estimate).
#' @param ... Ignored.
#' @details `plot()` shows the data beside the estimate, both on the
#'   estimate's range of values (a colour image as colours, a frame of a
#'   stack as grey levels).
#' @export
plot.dorvix_image_estimate <- function(x, y, frame = 1L, main = c("data", "ti_denoise_image() estimate"),
                                       ...) {
  data <- attr(x, "data")
  fit <- unclass(fitted(x))
  d <- dim(fit)
  details <- attr(x, "denoise")
  frames <- if (length(d) == 3L && !isTRUE(details$colour)) d[3L] else 1L
  if (!is.numeric(frame) || length(frame) != 1L || is.na(frame) || frame != round(frame) ||
      frame < 1 || frame > frames)
    refuse(sprintf("`frame` must be a whole number from 1 to %d, not %s", frames,
                       describe_value(frame)))
  pick <- function(v) {
    v <- unclass(v)
    if (length(d) == 3L && !isTRUE(details$colour)) v[, , frame] else v
  }
  old <- graphics::par(mfrow = c(1L, if (is.null(data)) 1L else 2L), mar = c(0.5, 0.5, 2, 0.5))
  on.exit(graphics::par(old))
  shown <- list(pick(fit))
  if (!is.null(data)) shown <- c(list(pick(data)), shown)
  titles <- if (is.null(data)) main[2L] else main
  zlim <- range(shown[[length(shown)]], finite = TRUE)
  for (i in seq_along(shown)) {
    m <- shown[[i]]
    if (length(dim(m)) == 3L) show_colour(m, titles[i], zlim) else show_image(m, titles[i], zlim)
  }
  invisible(x)
}

# A colour image (values clamped to the estimate's range; a pixel missing
# in any channel left blank).
show_colour <- function(a, main, zlim) {
  a <- (pmin(pmax(a[, , 1:3, drop = FALSE], zlim[1L]), zlim[2L]) - zlim[1L]) / max(diff(zlim), 1e-300)
  missing <- is.na(a[, , 1L]) | is.na(a[, , 2L]) | is.na(a[, , 3L])
  a[is.na(a)] <- 0
  colours <- as.matrix(grDevices::as.raster(a))
  colours[missing] <- "transparent"
  graphics::plot.new()
  graphics::plot.window(c(0, ncol(a)), c(0, nrow(a)), asp = 1)
  graphics::rasterImage(grDevices::as.raster(colours), 0, 0, ncol(a), nrow(a), interpolate = FALSE)
  graphics::title(main)
}
