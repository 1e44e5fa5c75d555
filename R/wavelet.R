#' Discrete wavelet decomposition of a signal
#'
#' Decomposes a real signal with a real low-pass filter, level by level from
#' the signal down to the coarsest level, into smooth (low-pass) and detail
#' (high-pass) coefficients. The `"standard"` transform keeps every second
#' filter output, halving each level; the `"stationary"` transform keeps every
#' output and spreads the taps further apart at each coarser level (1, 2, 4,
#' ... places), so every level has as many coefficients as the signal. The
#' signal is continued past its ends periodically or by reflection (its mirror
#' image, end samples repeated).
#'
#' @section Levels:
#' Levels are numbered as in waveslim (`d1` ... `dJ`) and in every function
#' of this package: level 1 is the finest, level `J = levels` the coarsest,
#' and smooth level 0 is the signal itself. With taps `h[0..L-1]` (R's
#' `filter[1..L]`), step `s` (2 standard, 1 stationary) and tap spacing `p`
#' (1 for the standard transform; `2^(j-1)` at level `j` for the stationary
#' one), level `j` is computed from the smooth coefficients `c` of level
#' `j - 1`:
#' \deqn{smooth_j[n] = \sum_m h[m] c[s n + m p]}{smooth_j[n] = sum_m h[m] c[s n + m p]}
#' \deqn{detail_j[n] = \sum_m (-1)^{m+1} h[m] c[s n + p (1 - m)]}{detail_j[n] = sum_m (-1)^(m+1) h[m] c[s n + p (1 - m)]}
#' with indices taken modulo the length of `c` (`n` from 0): the ends are
#' periodic, and with reflected ends `c` at level 0 is the signal followed by
#' its mirror image (see Ends and lengths). No normalisation is applied to the
#' filter. For an orthonormal filter and periodic boundaries the standard
#' transform is orthonormal, and every stationary level keeps the noise level
#' of white noise.
#'
#' @section Ends and lengths:
#' `boundary = "periodic"` treats the signal as a circle (for the standard
#' transform PyWavelets calls it `"periodization"`, accepted here too);
#' `"reflection"` continues it by its mirror image, its end value repeated
#' (`x[n], x[n-1], ...` after `x[n]`). PyWavelets and MATLAB call that rule
#' `"symmetric"`, accepted here as a synonym (PyWavelets' `"reflect"`, which
#' does not repeat the end value, is not offered). With reflected ends the
#' transform is, as waveslim's `"reflection"`, that of the `2n` values
#' `c(x, rev(x))` with periodic ends: every level holds twice as many
#' coefficients as with periodic ends (the first half those of the signal's
#' own positions, the second half those of its mirror image), no end is ever
#' read past, and the transform is as exact, for any filter at any depth, as
#' the periodic one.
#'
#' With periodic ends the stationary transform takes any length (at most
#' `floor(log2(length(x)))` levels), and the standard transform halves every
#' level, so `length(x)` must be divisible by `2^levels`; asked for its full
#' depth (`levels = NULL`), a signal of odd length is refused with an error
#' (it has no level to compute) rather than returned undecomposed. With
#' reflected ends the same holds of the `2 length(x)` values transformed: the
#' stationary transform has at most `floor(log2(2 length(x)))` levels, the
#' standard one as many as `2 length(x)` has halvings, so any length has at
#' least one. `levels = NULL` is that full depth, whatever the filter.
#'
#' @section Other software:
#' The same coefficients from waveslim and PyWavelets, for a signal `x` with
#' periodic ends and `J` levels (with reflected ends, for the signal
#' `c(x, rev(x))`: `wavelet_decompose(x, w, J, type, "reflection")` has the
#' coefficients of `wavelet_decompose(c(x, rev(x)), w, J, type, "periodic")`,
#' to the bit, and waveslim's `dwt()` and `modwt()` with `boundary =
#' "reflection"` transform `c(x, rev(x))` too); `roll(v, r)` moves element `r + 1` to the
#' front (`c(v[-(1:r)], v[1:r])`; `np.roll(v, -r)` in Python), and `L` is the
#' number of taps. Level `j` is waveslim's `dj` and `sj`, and the `j`-th
#' level from the finest of PyWavelets' lists (which run coarsest first).
#' The package's tests apply every row to random signals.
#'
#' waveslim filters backward in time and scales level `j` by `2^(-j/2)`:
#' with `wd <- wavelet_decompose(x, rev(wavelet_filter(wf)), J, type)` for
#' waveslim's filter `wf` (`"haar"`, `"d4"`, `"la8"`, ...),
#' \tabular{ll}{
#'   `wd$detail[, j]` (stationary) \tab `-2^(j/2) * roll(modwt(x, wf, J)$dj, (2^j - 1) + (2^(j-1) - 1) * (L - 2))` \cr
#'   `wd$smooth[, J + 1]` (stationary) \tab `2^(J/2) * roll(modwt(x, wf, J)$sJ, (2^J - 1) * (L - 1))` \cr
#'   `wd$detail[[1]]` (standard) \tab `-dwt(x, wf, 1)$d1` \cr
#'   `wd$smooth[[2]]` (standard) \tab `roll(dwt(x, wf, 1)$s1, L/2 - 1)`
#' }
#' PyWavelets filters with `dec_lo`, the reverse of `rec_lo`, from `L/2 - 1`
#' places further on: with `wd <- wavelet_decompose(x, w, J, type)` for
#' PyWavelets' wavelet `w` (`"db2"`, `"sym4"`, `"coif1"`, ..., see
#' [wavelet_filter()]),
#' \tabular{ll}{
#'   `wd$detail[, j]` (stationary) \tab `roll(cD_j, -(L/2 - 1))`, `cD_j` of `swt(x, w, J, norm = False)` \cr
#'   `wd$smooth[, J + 1]` (stationary) \tab `roll(cA_J, (2^J - 1) * (L/2 - 1))` \cr
#'   `wd$detail[[j]]` (standard) \tab `roll(cD, -(L/2 - 1))`, with `cA, cD = dwt(c, w, "periodization")` on `c = roll(wd$smooth[[j]], L/2 - 1)` \cr
#'   `wd$smooth[[j + 1]]` (standard) \tab that `cA`
#' }
#' The signs agree with PyWavelets'; waveslim's details have the other sign.
#' In one line for the standard transform: with `cA_J, cD_J, ..., cD_1 =
#' wavedec(np.roll(x, L // 2 - 1), w, mode = "periodization", level = J)`,
#' `wd$detail[[j]]` is `cD_j` and `wd$smooth[[J + 1]]` is `np.roll(cA_J,
#' -(L // 2 - 1))`, for `wd <- wavelet_decompose(x, w, J, boundary =
#' "periodization")` (PyWavelets' name, accepted for the periodic standard
#' transform).
#'
#' @param x The signal: a numeric vector without missing or infinite values
#'   (a `ts` gives its values). For the standard transform with periodic ends
#'   its length must be divisible by `2^levels` (with reflected ends, twice
#'   its length).
#' @param filter The low-pass filter: a name of [wavelet_filter()] (`"haar"`,
#'   `"d4"`, `"la8"`, PyWavelets' `"db2"`, ...) or a numeric vector of finite
#'   taps.
#' @param levels Number of levels `J` to compute, a whole number `>= 0`.
#'   `NULL` (the default) means the full depth of the values transformed:
#'   the largest `J` with `length(x)` divisible by `2^J` for the standard
#'   transform, `floor(log2(length(x)))` for the stationary one, with
#'   reflected ends those of `2 length(x)` (see Ends and lengths).
#' @param type `"standard"` (decimated) or `"stationary"` (non-decimated).
#' @param boundary `"periodic"` or `"reflection"` (synonym `"symmetric"`; for the
#'   standard transform `"periodization"` is `"periodic"`); see
#'   Ends and lengths.
#' @param verbose `TRUE` to print the progress messages of the native
#'   decomposition.
#' @return An object of class `"dorvix_wd"`, a list with
#'   \describe{
#'     \item{`detail`}{the detail coefficients of levels `1` (finest) to
#'       `J` (coarsest), named `"d1"` to `"dJ"`;}
#'     \item{`smooth`}{the smooth coefficients of levels `0` (the signal) to
#'       `J`, named `"s0"` to `"sJ"`;}
#'     \item{`filter`, `type`, `boundary`}{as used (`filter` the taps);}
#'     \item{`levels`}{`J`;}
#'     \item{`n`}{the length of the signal;}
#'     \item{`filter_name`}{the filter's name, or `NA` for taps given directly;}
#'     \item{`tsp`}{the time base of a `ts` signal (`NULL` otherwise).}
#'   }
#'   For the standard transform `detail` and `smooth` are lists of numeric
#'   vectors: level `j` holds `n / 2^j` coefficients (`2 n / 2^j` with
#'   reflected ends), `wd$detail$d2` or `wd$detail[[2]]`, and `s0` is the
#'   signal. For the stationary transform every level holds `n`
#'   coefficients in time order (`2 n` with reflected ends: those of the
#'   signal, then those of its mirror image), and `detail` (`n` x `J`) and
#'   `smooth` (`n` x `(J + 1)`) are matrices with one column per level, named
#'   the same way: `wd$detail[, "d2"]`; their column `s0` is the signal (with
#'   reflected ends and `J >= 1`, `c(x, rev(x))`). [wavelet_level()] reads one level of either form;
#'   `as.data.frame()` gives every coefficient in long form and `as.matrix()`
#'   the columns of a stationary decomposition.
#' @seealso [wavelet_reconstruct()] inverts it, [wavelet_threshold()]
#'   thresholds its details, [wavelet_mra()] splits a signal into the parts
#'   each level contributes; [wavelet_filter()] for the filters;
#'   [packet_table()] and [average_basis()] for the average-basis inverse.
#' @examples
#' wd <- wavelet_decompose(1:8, "haar")
#' wd
#' wd$detail$d1   # -1/sqrt(2) four times: the finest level
#' wd$smooth$s3   # 18/sqrt(2): the coarsest
#'
#' # Stationary levels are the columns of two matrices.
#' swd <- wavelet_decompose(1:8, "haar", type = "stationary")
#' swd$detail[, "d1"]
#' wavelet_level(swd, 1)
#' head(as.data.frame(swd))
#'
#' x <- sin(seq(0, 6 * pi, length.out = 256)) + rnorm(256, sd = 0.2)
#' wd <- wavelet_decompose(x, "d8", levels = 5)
#' plot(wd)
#' summary(wd)
#'
#' # The standard periodic transform with an orthonormal filter keeps energy.
#' all.equal(sum(x^2), sum(unlist(wd$detail)^2) + sum(wd$smooth$s5^2))
#'
#' # Decompose, threshold, reconstruct.
#' y <- wavelet_reconstruct(wavelet_threshold(wd, rule = "soft"))
#' @export
wavelet_decompose <- function(x, filter = "d4", levels = NULL,
                              type = c("standard", "stationary"),
                              boundary = c("periodic", "reflection"), verbose = FALSE) {
  type <- match_option(type, c("standard", "stationary"), "type")
  boundary <- boundary_arg(boundary, standard = type == "standard")
  check_signal(x)
  f <- filter_arg(filter)
  check_levels_arg(levels)
  check_flag(verbose, "verbose")
  # The native side checks the depth and the filter's reach before it
  # converts an integer signal, so that a layout too large is refused without
  # first copying a long signal to doubles.
  out <- with_native_call(glue_decompose(plain_signal(x), f$taps, NULL, levels, type, boundary,
                                         verbose, "`filter`"))
  structure(list(detail = out$detail, smooth = out$smooth, filter = f$taps, type = type,
                 boundary = boundary, levels = out$levels, n = length(x),
                 filter_name = f$name, tsp = stats::tsp(x)),
            class = "dorvix_wd")
}

#' Inverse of a wavelet decomposition
#'
#' Rebuilds the signal from a decomposition made by [wavelet_decompose()],
#' typically after its details were changed ([wavelet_threshold()]): for
#' every standard or stationary decomposition, of any depth, any length and
#' either boundary.
#'
#' Each level is rebuilt by the transpose of the decomposition step (halved
#' for the stationary transform, whose levels hold every coefficient twice
#' over): for an orthonormal filter that is the exact inverse, and for a
#' stationary decomposition it is the average over all cyclic shifts of the
#' standard inverse. With reflected ends this rebuilds the `2 n` values
#' transformed, and each value of the signal is the mean of its own and of
#' its mirror image's (`(y[t] + y[2 n + 1 - t]) / 2`): the signal itself for
#' the coefficients of a decomposition, to rounding, whatever the filter and
#' the depth. Either way, changed coefficients give the signal whose
#' decomposition is closest to them.
#'
#' @param wd A `"dorvix_wd"` object from [wavelet_decompose()] with an
#'   orthonormal filter (every filter of [wavelet_filter()] is). Its levels
#'   may have been changed but must keep their lengths.
#' @return The signal: a numeric vector of length `wd$n`.
#' @seealso [wavelet_decompose()], [wavelet_threshold()], [wavelet_mra()]
#' @examples
#' x <- cumsum(rnorm(100))
#' wd <- wavelet_decompose(x, "la8", levels = 3, type = "stationary",
#'                         boundary = "reflection")
#' max(abs(wavelet_reconstruct(wd) - x))   # rounding error only
#' @export
wavelet_reconstruct <- function(wd) {
  tolerance <- 1e-10
  # A standard periodic decomposition as wavelet_decompose() makes it goes
  # straight to the core, which gives NULL for a filter that is not
  # orthonormal or a result that is not all finite; a finite one says every
  # coefficient was, so they are not read again.  Anything else, NULL or an
  # error takes the checks below, which say what is wrong.  Only arguments
  # the glue takes without converting them (and so without a warning) go
  # this way.
  if (plain_periodic_wd(wd)) {
    out <- tryCatch(glue_reconstruct(wd$detail, wd$smooth[[wd$levels + 1]], wd$filter, wd$n,
                                     wd$levels, "standard", "periodic", tolerance),
                    error = function(e) NULL)
    if (!is.null(out)) return(out)
  }
  check_real_wd(wd)
  check_orthonormal(wd$filter, "wd$filter", ": the decomposition has no inverse by its transpose",
                    tolerance)
  detail <- if (is.matrix(wd$detail)) as_double_matrix(wd$detail) else lapply(wd$detail, as.double)
  with_native_call(glue_reconstruct(detail, as.double(coarsest_smooth(wd)),
                                    as.double(wd$filter), wd$n, wd$levels, wd$type, wd$boundary))
}

#' Multiresolution analysis of a signal
#'
#' Splits a signal into the parts each level of its wavelet decomposition
#' contributes: level `j`'s detail component is the inverse
#' ([wavelet_reconstruct()]) of the decomposition with every coefficient
#' zeroed but the details of level `j`, and the smooth component that of the
#' coarsest smooth level alone. The components add up to the signal.
#'
#' With the stationary transform (the default) every component is
#' translation invariant: shifting the signal shifts its components. The
#' detail component of a level is then a symmetric (zero-phase) filtering of
#' the signal, whatever the orientation of the filter: the components are
#' waveslim's `mra(x, wf, J, method = "modwt")` `D1` to `DJ` and `SJ`, with
#' either end (`boundary = "reflection"` there too). With reflected ends each
#' component is that of `c(x, rev(x))` folded back onto the signal, as
#' [wavelet_reconstruct()] folds: the components still add up to the signal.
#'
#' @inheritParams wavelet_decompose
#' @param type `"stationary"` (the default) or `"standard"`.
#' @return An object of class `"dorvix_mra"`, a list with `detail`, an
#'   `n` x `J` matrix whose column `"d<j>"` is level `j`'s detail component
#'   (level 1 finest), `smooth`, the smooth component, and `filter`,
#'   `filter_name`, `type`, `boundary`, `levels` and `n` as in
#'   [wavelet_decompose()]. For a `ts` signal `detail` is a multiple time
#'   series and `smooth` a time series on the signal's time base.
#'   `rowSums(m$detail) + m$smooth` is the signal; `as.matrix(m)` gives the
#'   components side by side, `as.data.frame(m)` in long form.
#' @seealso [wavelet_decompose()], [wavelet_reconstruct()]
#' @examples
#' x <- test_signal("heavisine", 512) + rnorm(512, sd = 0.3)
#' m <- wavelet_mra(x, "la8", levels = 5)
#' m
#' max(abs(rowSums(m$detail) + m$smooth - x))   # rounding error only
#' plot(m)
#'
#' # A ts keeps its time base.
#' m <- wavelet_mra(log(UKgas), "la8", levels = 4)
#' plot(m)
#' head(as.data.frame(m))
#' @export
wavelet_mra <- function(x, filter = "d4", levels = NULL, type = c("stationary", "standard"),
                        boundary = c("periodic", "reflection")) {
  type <- match_option(type, c("stationary", "standard"), "type")
  boundary <- boundary_arg(boundary, standard = type == "standard")
  check_signal(x)
  f <- filter_arg(filter)
  check_levels_arg(levels)
  check_orthonormal(f$taps, why = ": a multiresolution analysis needs the inverse of its transform")
  out <- with_native_call(glue_mra(plain_signal(x), f$taps, levels, type, boundary))
  if (stats::is.ts(x)) {
    out$detail <- stats::ts(out$detail, start = stats::start(x), frequency = stats::frequency(x))
    out$smooth <- stats::ts(out$smooth, start = stats::start(x), frequency = stats::frequency(x))
  }
  structure(list(detail = out$detail, smooth = out$smooth, filter = f$taps, type = type,
                 boundary = boundary, levels = out$levels, n = length(x),
                 filter_name = f$name),
            class = "dorvix_mra")
}

#' Threshold the details of a wavelet decomposition
#'
#' Sets the small detail coefficients of a decomposition to zero and keeps or
#' shrinks the others, level by level: decompose, threshold and reconstruct
#' are three calls.
#'
#' Thresholds are in units of the noise standard deviation
#' \eqn{\sigma}{sigma}, as in [ti_denoise()]: a coefficient of level `j` is
#' compared with \eqn{\lambda_j \sigma}{lambda_j sigma}. \eqn{\sigma}{sigma}
#' is estimated, unless given, as the median absolute value of the finest
#' details (level 1) divided by 0.6745. With `threshold = "universal"` every
#' level is thresholded at \eqn{\lambda = \sqrt{2 \log n}}{lambda = sqrt(2 log
#' n)} (`n` the signal's length), which removes pure noise with high
#' probability. This assumes an orthonormal filter, under which white noise
#' of standard deviation \eqn{\sigma}{sigma} gives details of that standard
#' deviation at every level of either transform. To give thresholds in the
#' units of the coefficients, give `sigma = 1`.
#'
#' The thresholds chosen from the data are those of [ti_denoise()], each
#' level judged by its own coefficients: `"level"`, the universal threshold
#' of the \eqn{n/2^j}{n/2^j} coefficients level `j` has in one basis;
#' `"sure"`, of 21 values from 0 to \eqn{\sqrt{2 \log n}}{sqrt(2 log n)} the
#' one of least Stein unbiased risk over the level (with `"soft"` or
#' `"garrote"`, the default); `"eb"`, the empirical Bayes posterior median
#' of Johnstone and Silverman (a point mass at zero and a Laplace density,
#' fitted to the level by marginal maximum likelihood; for a stationary level
#' on every \eqn{2^j}{2^j}-th coefficient, one basis), which is zero below the
#' threshold reported and shrinks less the larger a coefficient is.
#'
#' The rules, for a coefficient `z` above the threshold `t` (those at or
#' below it become 0): `"hard"` keeps `z`; `"soft"` shrinks it by `t`
#' towards 0; `"garrote"` (the non-negative garrote) gives `z - t^2 / z`.
#'
#' @param wd A `"dorvix_wd"` object from [wavelet_decompose()].
#' @param threshold `"universal"`, `"level"`, `"sure"` or `"eb"`, or
#'   non-negative thresholds in units of the noise: one for every level, or
#'   one per level, finest (level 1) first.
#' @param rule `"hard"`, `"soft"` or `"garrote"`; `NULL` (the default) is
#'   `"garrote"` for `"sure"` and `"hard"` otherwise. `"eb"` takes none.
#' @param sigma The noise standard deviation, or `NULL` to estimate it from
#'   the finest details.
#' @return `wd` with its details thresholded, and the elements `threshold`
#'   (the threshold of each level in units of the noise, finest first, named
#'   `"d1"` to `"dJ"`), `rule` (`"posterior median"` for `"eb"`) and `sigma`.
#' @seealso [wavelet_decompose()], [wavelet_reconstruct()], [ti_denoise()]
#'   for translation-invariant denoising with thresholds chosen from the data.
#' @examples
#' set.seed(1)
#' f <- test_signal("doppler", 1024, sd = 7)
#' y <- f + rnorm(1024)
#' wd <- wavelet_decompose(y, "la8", levels = 6, type = "stationary")
#' th <- wavelet_threshold(wd, rule = "soft")
#' th$threshold   # in units of th$sigma
#' est <- wavelet_reconstruct(th)
#' c(noisy = mean((y - f)^2), denoised = mean((est - f)^2))
#'
#' # Thresholds in the units of the coefficients
#' wavelet_threshold(wd, c(4, 3, 2, 2, 1, 1), sigma = 1)$threshold
#' @export
wavelet_threshold <- function(wd, threshold = "universal", rule = NULL, sigma = NULL) {
  check_real_wd(wd)
  J <- wd$levels
  if (J == 0) refuse("`wd` has no detail levels to threshold")
  choices <- level_methods()
  if (is.character(threshold)) {
    method <- dorvix_methods()[[match_option(threshold, choices, "threshold", exact = TRUE)]]
    fixed <- NULL
  } else {
    if (!is.numeric(threshold) || !(length(threshold) %in% c(1L, J)) ||
        !all(is.finite(threshold)) || any(threshold < 0))
      refuse(sprintf("`threshold` must be one of %s or 1 or %d non-negative numbers (one per level, finest first), not %s",
                     quoted(choices), J, describe_value(threshold)))
    method <- Filter(function(m) m$number, dorvix_methods())[[1L]]
    fixed <- rep_len(as.double(threshold), J)
  }
  if (length(method$rule) == 0L) {
    if (!is.null(rule))
      refuse_rule(method$name, Filter(function(m) length(dorvix_methods()[[m]]$rule) > 0L, choices))
    rule <- "posterior median"
  } else {
    rule <- match_option(if (is.null(rule)) method$rule else rule, dorvix_choices("rule"), "rule")
  }
  if (is.null(sigma)) {
    sigma <- with_native_call(glue_noise_sd(as.double(level_values(wd$detail, 1))))
    if (sigma == 0) warn_zero_noise("the finest details of `wd`", "no coefficient is thresholded; give `sigma`")
  } else {
    check_positive(sigma, "sigma")
  }
  lambda <- stats::setNames(numeric(J), sprintf("d%d", seq_len(J)))
  shrink <- function(values, j) {
    if (sigma == 0) return(values)
    # One basis of a stationary level: every 2^j-th coefficient.
    stride <- if (is.matrix(wd$detail)) 2L^j else 1L
    out <- with_native_call(glue_threshold_level(as.double(values), wd$n, j, method$name,
                                                 if (is.null(fixed)) 0 else fixed[j],
                                                 rule, sigma, stride))
    lambda[j] <<- out$threshold
    out$values
  }
  if (is.matrix(wd$detail)) {
    detail <- as_double_matrix(wd$detail)
    for (j in seq_len(J)) detail[, j] <- shrink(detail[, j], j)
    wd$detail <- detail
  } else {
    wd$detail[] <- Map(shrink, wd$detail, seq_len(J))
  }
  if (sigma == 0) lambda[] <- if (is.null(fixed)) NA_real_ else fixed
  wd$threshold <- lambda
  wd$rule <- rule
  wd$sigma <- sigma
  wd
}

#' One level of a wavelet decomposition
#'
#' Reads the detail or smooth coefficients of one level of a decomposition,
#' whichever form it stores them in (a list of levels for the standard
#' transform, one matrix column per level for the stationary one).
#'
#' @param wd A decomposition from [wavelet_decompose()] or
#'   [complex_decompose()].
#' @param level The level `j`: `1` (finest) to `J` (coarsest) for details,
#'   `0` (the signal) to `J` for smooth coefficients, where `J = wd$levels`.
#' @param kind `"detail"` or `"smooth"`.
#' @return The coefficients of level `j`: a numeric vector, or a complex one
#'   for a complex decomposition; `n / 2^j` of them for the standard
#'   transform, `n` for the stationary one.
#' @seealso [wavelet_decompose()]
#' @examples
#' x <- c(2, 4, 6, 8, 9, 7, 5, 3)
#' wd <- wavelet_decompose(x, "haar", type = "stationary")
#' wavelet_level(wd, 1)              # the finest details, one per sample
#' wavelet_level(wd, 3, "smooth")    # the coarsest smooth level
#' @export
wavelet_level <- function(wd, level, kind = c("detail", "smooth")) {
  if (!inherits(wd, "dorvix_wd"))
    refuse(sprintf("`wd` must be a decomposition from wavelet_decompose() or complex_decompose(), not %s",
                   describe_type(wd)))
  kind <- match_option(kind, c("detail", "smooth"), "kind")
  first <- if (kind == "detail") 1L else 0L
  if (wd$levels < first)
    refuse("`wd` has no detail levels: it was decomposed into 0 levels")
  if (!is.numeric(level) || length(level) != 1L || is.na(level) || level != floor(level) ||
      level < first || level > wd$levels)
    refuse(sprintf("`level` must be a whole number from %d to %d for %s coefficients, not %s",
                   first, wd$levels, kind, if (is.numeric(level) && length(level) == 1L) format(level)
                                            else describe_type(level)))
  level_values(wd[[kind]], level + 1 - first)
}

# Element i (from 1) of a decomposition's detail or smooth coefficients: a
# column of the stationary matrices, an element of the standard lists.
# Details are stored finest first (element j is level j), smooth levels from
# the signal (element j + 1 is level j).
level_values <- function(levels, i) if (is.matrix(levels)) levels[, i] else levels[[i]]

# The coarsest smooth level of a decomposition, where the inverse starts.
coarsest_smooth <- function(wd) level_values(wd$smooth, wd$levels + 1)

