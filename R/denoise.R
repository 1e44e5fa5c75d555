#' Translation-invariant wavelet denoising
#'
#' Smooths a noisy signal by shrinking its wavelet coefficients at every
#' level and every cyclic shift (the stationary transform) and averaging the
#' estimates of all shifts (cycle spinning), computed natively in
#' \eqn{O(n \log n)}{O(n log n)} time for any signal length, any filter of
#' [wavelet_filter()], and many signals at once.  By default it adapts to
#' each signal: it reads the noise level where the signal is not, finds
#' whether it changes along the signal and follows it, chooses the filter and
#' the way the signal is continued past its ends by an estimate of the
#' error, shrinks by empirical Bayes and an empirical Wiener stage, and keeps
#' that estimate only where its cross-validation score is below those of a
#' smoothing spline, Haar's hard universal estimate and the low-degree
#' polynomials (a straight line, a quadratic, a cubic).  With `se = TRUE` it keeps
#' the estimate's pointwise standard error, for [confint()][dorvix_estimate]
#' and the band of [plot()][plot.dorvix_estimate].
#'
#' @section Gaussian noise:
#' For `family = "gaussian"` the signal is taken as \eqn{y_i = f_i + \sigma_i
#' e_i} with independent standard normal \eqn{e_i}. With an orthonormal
#' filter every level of the stationary transform holds coefficients whose
#' noise has standard deviation \eqn{\sigma}{sigma}; under a noise sd that
#' changes along the signal (given per value, or followed by `"auto"`), each
#' coefficient's own: the square root of the sum over the values it reads of
#' its weight squared times their variance, and a fixed threshold applies in
#' those units (a level's SURE threshold is chosen from its coefficients in
#' those units). Unless `sigma` is given
#' it is estimated from the data: for the fixed choices as the median
#' absolute value of the finest level's coefficients divided by 0.6745, for
#' `"auto"` and `"eb"` as in step 1 below.  The estimate is the inverse of the
#' shrunk transform: the average over all cyclic shifts of the standard
#' (decimated) estimate.  If the estimated \eqn{\sigma}{sigma} is 0 (more
#' than half of the finest coefficients vanish) there is nothing to
#' calibrate a threshold with: `x` comes back unchanged, with a warning.
#'
#' @section The adaptive default:
#' `threshold = "auto"` (the default) estimates each signal in five steps.
#' \enumerate{
#'   \item The noise level, read where the signal is not: noise is white, its
#'     power spread evenly over every frequency, while a signal is smooth,
#'     narrowband (a tone or a chirp, however close to the sampling limit) or
#'     sparse in time (jumps, spikes).  Unless `sigma` is given, one level is
#'     the smaller of the median absolute finest-level coefficient over
#'     0.6745 with Haar (a jump touches one coefficient) and with la8 (slopes
#'     and oscillations below a quarter of the sampling rate do not reach
#'     it); or, where it is lower by more than three of their sds, the
#'     spectral estimate: in windows of 64 values (a straight line taken out,
#'     a Blackman-Harris taper) the median power over the frequencies from
#'     4/64 to 31/64, whose median over the windows is the noise variance.
#'     Along the signal (`noise = "auto"`) the variance is estimated as a
#'     function, at the signal's resolution, by a multiscale model of
#'     variances (a Haar tree of ratios, as the multiscale model of counts is
#'     a tree of sums): in a block of values of one variance the share of
#'     its left half in its squares' sum follows a Beta law whatever the
#'     variance, so every block of \eqn{2^j} values at every position is
#'     split into its halves where that share lies beyond its
#'     \eqn{\alpha / (2M)} quantile either way (\eqn{\alpha = 5} over the
#'     number of levels, \eqn{M} the blocks of a level), each half then
#'     taking its own mean.  The log variance at a value is the mean over
#'     the blocks holding it (translation-invariant), raised by its own
#'     uncertainty (the sd of the log mean of the blocks it rests on, so
#'     most where the estimate rests on few values: a noise level read low
#'     lets noise through as signal, which costs far more than one read
#'     high).  It is read first from squared second differences of disjoint
#'     triples of values, which cancel straight lines (the geometric mean
#'     over the three ways of cutting the signal into triples; a triple far
#'     above its neighbourhood that a step explains is a jump, not noise;
#'     values near 0 count as at least their chi-square's 5 \% quantile;
#'     single values far above the curve raise it), no higher than the
#'     spectral estimate of the window around each value where that
#'     window's spectrum is peaked (a tone or a chirp).  Where no block of
#'     the first way of cutting splits at a stricter level (0.5 over the
#'     number of levels), or the curve's range is within 1.1, the noise is
#'     one level: constant noise is the case where the estimate comes out
#'     flat.  Otherwise a pilot estimate is made given that curve (steps 2
#'     to 4) and the curve is read again, value by value, from what the
#'     pilot leaves: each squared residual over one less its leverage (the
#'     pilot's derivative at that value with respect to it, scaled up by at
#'     most 5 where the pilot takes more than 80 \% of a value); one level if
#'     that comes out flat, or if the estimate given the curve predicts
#'     held-out values (each half of the interleaved values fitted, the
#'     other half predicted by midpoints) worse than the estimate given one
#'     level by more than 1.5 standard errors of the mean difference of
#'     their squared errors: sharp peaks of the signal that the differences
#'     read as bursts of noise are followed that way.
#'     `noise = "local"` always follows it, `"constant"` never.  Every
#'     coefficient is then taken in units of its own noise sd: under a curve,
#'     the square root of the sum over the values it reads of its weight
#'     squared times their variance.
#'   \item The transform.  Every candidate filter (`filter`, by default Haar,
#'     la8 and la16) with every continuation of the signal past its ends
#'     (`boundary`, by default `"periodic"` and `"antireflection"`; see Ends
#'     and lengths) is ranked by the risk of its decimated estimate: each
#'     level soft-thresholded at the threshold of least Stein risk
#'     (SureShrink, Donoho and Johnstone 1995), averaged over a few cyclic
#'     shifts (4 up to 16384 values, 2 up to 65536, then 1).  The candidate
#'     of least risk is kept.
#'   \item Empirical Bayes (Johnstone and Silverman 2004, 2005): the
#'     coefficients of a level are taken to come from a mixture of zero
#'     (weight \eqn{1 - w}) and a Laplace density of scale \eqn{1/a};
#'     \eqn{w} and \eqn{a} are chosen by maximum marginal likelihood on the
#'     level's coefficients at every \eqn{2^j}-th position (one orthonormal
#'     basis; \eqn{a} among 0.1, 0.2, 0.4, 0.7, 1.5 and 3, \eqn{w} no smaller
#'     than the weight whose threshold is the universal one), and each
#'     coefficient becomes its posterior median, which is exactly zero below a
#'     threshold.
#'   \item An empirical Wiener stage (Ghael, Sayeed and Baraniuk 1997) with
#'     that estimate as the pilot: each coefficient \eqn{z} of `x` is
#'     multiplied by \eqn{p^2 / (p^2 + c \sigma^2)}, \eqn{p} the pilot's
#'     coefficient at the same place, \eqn{c} 1 or 2 on each level, whichever
#'     gives that level the smaller risk.  Where Haar was chosen, the hard
#'     universal estimate is kept instead when its Stein risk (with the jump
#'     term of a discontinuous rule, from the fitted prior) is below the
#'     empirical Bayes estimate's.
#'   \item The choice: that estimate and the simple estimates it competes
#'     with, a smoothing spline (Whittaker and Henderson's discrete one,
#'     penalising second differences, weighted by the noise variances: no
#'     wavelet estimate matches a linear smoother on smooth signals), Haar's
#'     hard universal estimate, and the least squares polynomials of degree
#'     0 to 3 weighted by the noise variances (a trend).  Each one's score is
#'     generalized cross-validation with its divergence \eqn{D = \sum_i
#'     s_i^2 \partial F_i / \partial y_i}{D = sum s_i^2 dF_i/dy_i},
#'     \eqn{\sum_i (y_i - F_i)^2 / (1 - D / V)^2}{sum (y_i - F_i)^2 / (1 -
#'     D/V)^2} with \eqn{V = \sum_i s_i^2}{V = sum s_i^2}: it reads the
#'     noise's level from each candidate's residuals, and only the shape of
#'     the noise curve \eqn{s} enters.  The wavelet estimate's divergence
#'     holds the Wiener stage's dependence on its pilot (each coefficient's
#'     pilot moving with the posterior median's slopes of the coefficients
#'     around it, over a window of the level's weights' autocorrelation) and
#'     half a degree of freedom per level for the priors fitted to the same
#'     data.  The spline's smoothing parameter is the one of least score (log
#'     lambda on a grid from -5 to \eqn{4 \log n + 5}{4 log n + 5}, at most
#'     45, less the mean log noise variance, so that the fit follows the
#'     data's scale; refined to 0.5).  The estimate returned is the mean of
#'     the candidates weighted by \eqn{\exp(-(S_k - S_{min}) / (2 v))}{exp(-(S_k
#'     - S_min) / (2 v))}, \eqn{S_k} their scores and \eqn{v} the noise
#'     variance per value that the least score reads from its residuals
#'     (exponential weights, Leung and Barron 2006): candidates whose scores
#'     are within the scores' own noise of each other (a line and a cubic on
#'     a straight line) share the estimate, one a few \eqn{v} behind takes
#'     nothing.  Counts are not scored (the root of low counts is far from
#'     Gaussian).
#' }
#' The choices are kept on the result (see Value).  `threshold = "eb"` is
#' steps 1 to 3, with one filter and one continuation (`"haar"` and
#' `"periodic"` unless given; several are ranked as in step 2), and one
#' noise level unless `noise` asks for more.  How the default fares against
#' other smoothers on test functions, real records and families of random
#' signals, and what it costs per call and per million values, are in
#' `bench/DENOISE.md` and `bench/RESULTS.md` of the sources.
#'
#' @section Standard errors and bands:
#' With `se = TRUE` the estimate keeps its pointwise standard error
#' (`attr(x, "denoise")$se`), which [confint()][dorvix_estimate] turns into a
#' band (`fitted -/+ qnorm((1 + level) / 2) se`), or with `type =
#' "simultaneous"` into a band made to hold the whole curve at once, and
#' [plot()][plot.dorvix_estimate] draws.  The standard error is the root of
#' the estimate's expected squared error, bias included where the data show
#' it.  For a wavelet estimate it is the posterior expected squared error of
#' the estimate's own coefficients (about the posterior median, which the
#' Wiener stage moves little, or Haar's hard estimate) under a prior fitted
#' for the band, carried to the values by the syntheses of the shifts (the
#' inverse's steps with the filter taps squared, each level's share scaled
#' by the part of it the average over the shifts keeps,
#' \eqn{2^{-j} \sum_d \rho_j(d)^2}, \eqn{\rho_j} the autocorrelation of the
#' level's weights).  The band's prior is a hidden Markov tree: the prior
#' weight of a coefficient is \eqn{w_0 + (w_1 - w_0) p}, \eqn{p} the posterior
#' weight of its parent, the coefficient one level up at the same place, so
#' that beside a jump or a peak, whose coefficients persist across the
#' levels, a small coefficient the estimate set to zero counts as the bias
#' it is, and where the levels above hold only noise the level adds
#' nothing; \eqn{w_0}, \eqn{w_1} and the Laplace scale (at most
#' \eqn{\sqrt 2}: a slab no narrower than the noise) by marginal likelihood,
#' level by level from the coarsest, with no floor on the weights.  Where the
#' choice returns the smoothing spline alone, it is the spline's Bayesian sd
#' (the diagonal of its smoother's inverse matrix; Wahba 1983), where it
#' returns a polynomial the least squares fit's sd, each with its squared bias where
#' it leaves the wavelet estimate's 95 \% band (its distance from that
#' estimate beyond that estimate's variance); where it returns Haar's hard
#' estimate, that estimate's band in Haar's transform.  Where the choice
#' returns a weighted mean of candidates, \eqn{F = \sum_k w_k F_k}, its
#' squared error is at most \eqn{\sum_k w_k (\mu - F_k)^2} (convexity), and
#' its band is the candidates' expected squared errors by their shares,
#' \eqn{\sqrt{\sum_k w_k v_k}}{sqrt(sum w_k v_k)}, each \eqn{v_k} as where
#' that candidate is kept alone.  The fixed choices
#' get the posterior sd under the band's prior in their own transform at
#' the noise level used.  For counts the band is that of the root, on the
#' scale of the counts: never below 0.  The band leaves out structure the
#' estimate takes for noise (the fine detail of a real record), and a noise
#' level read wrong.  Its measured coverage, overall and within five values
#' of every jump or peak, over the whole curve, and its cost are in
#' `bench/BANDS.md` of the sources.
#'
#' @section Missing values:
#' Missing values (`NA`, `NaN`) inside `x` (isolated, in runs, at the ends)
#' are estimated with the rest: a missing value is an observation that
#' carries no information (an infinite noise variance), so every candidate
#' of the adaptive choice weighs it zero and the choice is made on the
#' observed values alone. The noise level is read from the coefficients and
#' differences that touch no gap; the wavelet estimate is refined in rounds
#' (expectation-maximisation) starting from the gaps filled by lines.
#' `fitted()` is then complete, `residuals()` is `NA` where `x` is, and the
#' band of `confint()` and `predict(se.fit = TRUE)` (`se = TRUE`) widens
#' over a gap with its length. Each signal of a matrix or list has its own
#' gaps; the details count them (`missing`). A signal needs at least 4
#' observed values; with fewer the call says so. `na.action = na.fail` keeps
#' the refusal of missing values. How the estimate fares on data with gaps
#' against filling by lines and against mgcv is in the package's
#' `bench/DENOISE.md` (Gaps).
#'
#' @section Poisson counts:
#' For `family = "poisson"` and the adaptive choices, the counts \eqn{x} are
#' transformed by Anscombe's root \eqn{2 \sqrt{x + 3/8}}, whose noise is
#' nearly Gaussian with sd near 1; the root is denoised as above with one
#' noise level (estimated, but no lower than the sd of the root of a count at
#' the mean: tied neighbouring counts make the median-based estimate run low)
#' and mapped back by the closed form of the exact unbiased inverse (Mäkitalo
#' and Foi 2011).  Below a mean of 2 counts per value the root is far from
#' Gaussian, and the result is averaged with the Haar multiscale model below,
#' with its level thresholds.  The estimate is finally scaled to the total of
#' the counts: its mean is theirs.

#' With the other threshold choices the counts follow the Haar multiscale
#' model: for every pair of neighbouring block sums \eqn{(F, G)}, \eqn{F}
#' given \eqn{F + G = S} is binomial with size \eqn{S} and an unknown split
#' proportion. The proportion is estimated by \eqn{F/S} and set to one half
#' when the pair's difference is not significant, that is when \eqn{|F - G|
#' \le \lambda \sqrt{S}}: the threshold \eqn{\lambda} applies to the
#' standardised difference \eqn{(F - G)/\sqrt{S}}, whose variance is 1 when
#' the proportion is one half. The log intensity is rebuilt from the
#' logarithms of the estimated proportions with unit parent weight, each
#' block's value the average of its estimates as the first and as the second
#' member of the two pairs it belongs to, and the intensity is its
#' exponential. The shifts are thus averaged geometrically, which loses a
#' little of the total count where they disagree (at jumps and peaks), so the
#' intensity is finally rescaled to sum to the total count (of the
#' transformed series, see Ends and lengths).
#'
#' Zero counts need no special input: an empty pair (\eqn{S = 0}) is split
#' evenly, and a member that counted zero in a significant pair is taken as
#' (at least) half a count, so every proportion lies strictly between 0 and 1.
#' The intensity is thus finite and positive wherever the total is positive;
#' an all-zero series gives an all-zero intensity. For the same reason a zero
#' threshold gives the counts back only where none is zero. The multiscale
#' model is Haar's (`filter = "haar"`).
#'
#' @section Thresholds and rules:
#' Besides `"auto"` and `"eb"` above, `threshold` can fix \eqn{\lambda}:
#' \describe{
#'   \item{`"sure"`}{one threshold per level, the value of 21 from 0 to the
#'     universal threshold whose Stein unbiased estimate of the risk, summed
#'     over all of the level's coefficients (the mean risk of the decimated
#'     estimates of all cyclic shifts), is least (SureShrink on every shift).
#'     It needs a rule with a continuous shrinkage function (`"garrote"` or
#'     `"soft"`).  About the cost of `"universal"`.}
#'   \item{`"universal"`}{\eqn{\lambda = \sqrt{2 \log n}} on every level:
#'     with high probability it removes all pure noise, so the estimate is
#'     smooth, at the cost of some bias.  The fastest choice.}
#'   \item{`"level"`}{the universal threshold of the \eqn{n/2^d}
#'     coefficients that level \eqn{d} (1 finest) has in a single basis,
#'     \eqn{\lambda_d = \sqrt{2 \log(n/2^d)}}: lower at coarse levels,
#'     where there are fewer coefficients to guard against.}
#'   \item{a number}{\eqn{\lambda} itself, in units of the noise standard
#'     deviation (of \eqn{\sqrt{S}} for counts). `threshold = 0` keeps every
#'     coefficient and gives back the signal.}
#' }
#' Here \eqn{n} is the length of the signal itself, whatever length its
#' transform has. `rule` says what happens to a coefficient \eqn{z} (in units
#' of the noise) above the threshold; those at or below it become 0:
#' \describe{
#'   \item{`"hard"`}{keep it: \eqn{z}. The default with `"universal"`,
#'     `"level"` and a numeric threshold.}
#'   \item{`"garrote"`}{the non-negative garrote, \eqn{z - \lambda^2/z}: large
#'     coefficients are barely shrunk, small ones a lot. The default with
#'     `"sure"`.}
#'   \item{`"soft"`}{shrink it towards 0 by the threshold: \eqn{z -
#'     \lambda \, \mathrm{sign}(z)}{z - lambda sign(z)}.}
#' }
#' For counts the rule acts on the standardised difference
#' \eqn{(F - G)/\sqrt{S}}, and the proportion becomes \eqn{1/2 +
#' \sqrt{S} \, \delta(z) / (2S)}{1/2 + sqrt(S) delta(z) / (2S)}, with \eqn{\delta}{delta}
#' the rule's shrinkage function.  The adaptive choices have their own rule,
#' the posterior median, and take no `rule`.
#'
#' @section Ends and lengths:
#' The transform is stationary, so a signal of any length is transformed as
#' it is, at the cost of its own length: a length just above a power of two
#' costs no more than one just below it. `boundary` says how the signal
#' continues past its ends, the same for every length:
#' \describe{
#'   \item{`"periodic"`}{the signal is a circle: its last value is followed
#'     by its first. Right for periodic signals; elsewhere the estimate near
#'     one end can borrow from the other end.  The default with the fixed
#'     thresholds and `"eb"`.}
#'   \item{`"reflection"`}{(also `"symmetric"`) the signal is followed by
#'     its mirror image (its last value repeated first), so that each end
#'     meets itself: no borrowing across the ends, at twice the cost (2n
#'     values are transformed, and the first n of the estimate kept).  A
#'     signal that slopes at an end meets its mirror image in a kink.}
#'   \item{`"antireflection"`}{the signal less the straight line through its
#'     two end values, followed by that difference's mirror image negated
#'     (2n values): each end meets its point reflection, so the signal and
#'     its slope run on without a jump or a kink, and the line is added back
#'     to the estimate.  The end values are those of straight lines fitted by
#'     least squares to the first and the last \eqn{n/16} values (at least
#'     4).  Right for smooth signals that are not periodic, trends above all;
#'     Gaussian noise only.}
#' }
#' `"auto"` tries `"periodic"` and `"antireflection"` unless `boundary` names
#' one or more.  `levels` is the depth of the transform, by default
#' \eqn{\lfloor \log_2 n \rfloor}{floor(log2 n)}.
#'
#' The filters run backward in time, as in waveslim's maximal-overlap
#' transform: `ti_denoise(x, threshold = "universal", filter = "la8")` is
#' waveslim's `modwt()`, `universal.thresh.modwt(hard = TRUE)` and `imodwt()`
#' over all levels.  [wavelet_decompose()] runs a filter forward, so the same
#' estimate by hand thresholds the stationary decomposition with
#' `rev(wavelet_filter("la8"))` (Haar, symmetric, is the same both ways).
#'
#' @section Many signals:
#' A matrix (or a multi-column `ts`) is denoised column by column, each column
#' with its own noise level, thresholds and choices, and returned with the
#' same shape; a list of signals gives a list of results. When a parallel
#' `future` plan is set (`future::plan(future::multisession)`, or a cluster
#' or batchtools backend to spread the work over machines), the signals are
#' shared out with `future.apply`; the library holds no state, so every
#' worker gives the sequential result. Progress is reported through
#' `progressr`: wrap the call in `progressr::with_progress()` (or set
#' `progressr::handlers(global = TRUE)`) to see a progress bar.
#'
#' @param x The noisy signal: a numeric vector (a `ts` stays a `ts`, names
#'   stay), a numeric matrix of signals in columns, or a list of signals;
#'   without infinite values (missing ones are estimated, see Missing
#'   values). For `family = "poisson"`
#'   non-negative whole numbers (counts).
#' @param family `"gaussian"` for additive Gaussian noise or `"poisson"` for
#'   counts, or the family objects `gaussian()` and `poisson()` (their link
#'   does not matter: the estimate is the mean itself).  Whole non-negative
#'   numbers denoised with the default family get, once per session, a note
#'   pointing to `"poisson"`.  Every choice of `ti_denoise()` is matched
#'   without regard to case (`"SURE"`, `"Periodic"`) and may be abbreviated.
#' @param threshold `"auto"` (the default, also `NULL`), `"eb"`, `"sure"`,
#'   `"universal"`, `"level"` or a single non-negative number; see The
#'   adaptive default and Thresholds and rules.
#' @param rule For the fixed thresholds: `NULL` (the default: `"garrote"`
#'   with `"sure"`, `"hard"` otherwise), `"hard"`, `"soft"` or `"garrote"`.
#'   The adaptive choices take none.
#' @param sigma The noise standard deviation for `family = "gaussian"`, or
#'   `NULL` (the default) to estimate it from the data; or one value per
#'   value of the signal (per row of a matrix), a noise level that changes
#'   along it, for every threshold: each coefficient is then taken in units
#'   of its own noise sd (see Gaussian noise).
#' @param filter The wavelet: a name of [wavelet_filter()] (`"haar"`,
#'   `"d8"`, `"la8"`, ...) or orthonormal low-pass taps.  `NULL` (the
#'   default): the candidates `c("haar", "la8", "la16")` for `"auto"`,
#'   `"haar"` otherwise.  For `"auto"` and `"eb"`, several names are
#'   candidates to choose among.
#' @param levels The depth of the transform, `NULL` for \eqn{\lfloor \log_2 n
#'   \rfloor}{floor(log2 n)}.
#' @param boundary `"periodic"`, `"reflection"` (also called `"symmetric"`,
#'   as in PyWavelets and [wavelet_decompose()]) or `"antireflection"`; see
#'   Ends and lengths.  `NULL` (the default): `"periodic"` and
#'   `"antireflection"`, to choose between, for `"auto"`; `"periodic"`
#'   otherwise.  For `"auto"` and `"eb"` several are candidates.
#' @param noise For Gaussian noise with `"auto"` and `"eb"` when `sigma` is
#'   not given: `"auto"` (the default for `"auto"`: one noise level unless its
#'   estimate along the signal comes out uneven, which needs 128 values or
#'   more), `"constant"` (the default for `"eb"`) or `"local"` (always follow
#'   it along the signal).
#' @param se Whether to keep the estimate's pointwise standard error (see
#'   Standard errors and bands): `FALSE` (the default) or `TRUE`.
#' @param na.action What to do with missing values: `na.exclude` (the
#'   default) or `na.omit` estimate them from the observed values (see
#'   Missing values), `na.fail` refuses them. The function or its name.
#' @param threads How many threads may share out the work: the columns of a
#'   matrix (one thread each), or the levels and candidates of one long
#'   signal.  At most as many as the session may use
#'   (`parallelly::availableCores()`: one inside a `future` worker); by default
#'   `getOption("dorvix.threads", 1)`.  The result is the same for any number.
#' @return The estimated signal (Gaussian) or intensity (Poisson), with the
#'   class and attributes of `x` (so a `ts`, `zoo` or `xts` keeps its time
#'   base, names stay, a matrix keeps its shape), and two more attributes:
#'   \describe{
#'     \item{`"threshold"`}{the threshold of each level in units of the
#'       noise, finest level first (a levels x columns matrix for a matrix);
#'       for `"auto"` and `"eb"` the empirical Bayes thresholds of the chosen
#'       candidate, below which its posterior median is zero.}
#'     \item{`"denoise"`}{the estimation details, which print as a short
#'       account: family, threshold choice, rule, levels, filter and boundary
#'       (for `"auto"` and `"eb"` those chosen, one per column), and for the
#'       adaptive choices `risks` (the ranking risk of every candidate, in
#'       squared units of the signal summed over it, named filter/boundary,
#'       one column per signal), `rule` (the Wiener stage on the posterior
#'       median, or the hard universal estimate), `gain` (the Wiener stage's
#'       constant, averaged over the levels), `estimator` (the candidate of
#'       step 5 of least score, which has the largest share: `"wavelet"`,
#'       `"spline"`, `"haar hard"`, `"constant"`, `"line"`, `"quadratic"` or
#'       `"cubic"`), `scores` (the cross-validation score of each, `NA` for
#'       one not made), `shares` (each one's weight in the estimate
#'       returned, summing to 1), `check_risks` (each one's Stein risk at the
#'       noise level used, for comparison), `risk` (Stein's risk of the
#'       estimate returned, as summary() prints it per value),
#'       `df` (the degrees of freedom of the estimate returned: its
#'       divergence, the sum of the derivatives of each fitted value by its
#'       datum, the weights' own dependence on the data to first order; `NA`
#'       where the noise was followed along the signal),
#'       `noise` (`"constant"` or `"local"`), `prior`
#'       (each level's weight and scale) and for counts `multiscale` (whether
#'       the multiscale model was averaged in).  The noise level is kept
#'       compactly, for [sigma()][dorvix_estimate] to spread out: `sigma`,
#'       one number per signal (the median of its curve where the noise was
#'       followed along it; for counts that of Anscombe's root), `sigma_along`, the curves of
#'       the signals whose noise was followed alone (`NULL` if none), and
#'       `along`, each signal's column of them (`NA` for a constant level).
#'       `se` holds the pointwise standard errors of the estimate where they
#'       were asked for, else `NULL`.}
#'   }
#'   `as.vector()` gives the plain values. The estimate also keeps the data
#'   (attribute `"data"`) and has the classes `"dorvix_estimate"` and
#'   `"dorvix_fitted"` around those of `x`, with the methods of a fitted
#'   model: `print()`, `summary()`, `plot()`, `fitted()`, `residuals()`,
#'   `sigma()`, `confint()`, `predict()`, `as.data.frame()`, and arithmetic
#'   in the class of `x` (see [dorvix_estimate], [plot.dorvix_estimate()],
#'   [as.data.frame.dorvix_estimate()]). A list of signals gives a list of
#'   such results, with the same methods.  Fewer than 4 values (with the
#'   noise level estimated) or `levels = 0` come back as they are, with a
#'   message.
#' @references
#' Coifman, R. R. and Donoho, D. L. (1995). Translation-invariant de-noising.
#' In \emph{Wavelets and Statistics}, Lecture Notes in Statistics 103,
#' 125--150.
#'
#' Donoho, D. L. and Johnstone, I. M. (1995). Adapting to unknown smoothness
#' via wavelet shrinkage. \emph{Journal of the American Statistical
#' Association} 90, 1200--1224.
#'
#' Gao, H.-Y. (1998). Wavelet shrinkage denoising using the non-negative
#' garrote. \emph{Journal of Computational and Graphical Statistics} 7,
#' 469--488.
#'
#' Ghael, S. P., Sayeed, A. M. and Baraniuk, R. G. (1997). Improved wavelet
#' denoising via empirical Wiener filtering. \emph{Proceedings of SPIE} 3169,
#' 389--399.
#'
#' Johnstone, I. M. and Silverman, B. W. (2004). Needles and straw in
#' haystacks: empirical Bayes estimates of possibly sparse sequences.
#' \emph{Annals of Statistics} 32, 1594--1649.
#'
#' Johnstone, I. M. and Silverman, B. W. (2005). Empirical Bayes selection of
#' wavelet thresholds. \emph{Annals of Statistics} 33, 1700--1752.
#'
#' Kolaczyk, E. D. (1999). Bayesian multiscale models for Poisson processes.
#' \emph{Journal of the American Statistical Association} 94, 920--933.
#'
#' Mäkitalo, M. and Foi, A. (2011). A closed-form approximation of the exact
#' unbiased inverse of the Anscombe variance-stabilizing transformation.
#' \emph{IEEE Transactions on Image Processing} 20, 2697--2698.
#'
#' Stein, C. M. (1981). Estimation of the mean of a multivariate normal
#' distribution. \emph{Annals of Statistics} 9, 1135--1151.
#'
#' Wahba, G. (1983). Bayesian "confidence intervals" for the cross-validated
#' smoothing spline. \emph{Journal of the Royal Statistical Society B} 45,
#' 133--150.
#'
#' Whittaker, E. T. (1923). On a new method of graduation. \emph{Proceedings
#' of the Edinburgh Mathematical Society} 41, 63--75.
#' @seealso [test_signal()] and [test_intensity()] for test data;
#'   [wavelet_decompose()], [wavelet_threshold()] and [wavelet_reconstruct()]
#'   for thresholding by hand.
#' @examples
#' set.seed(1)
#' f <- test_signal("heavisine", 1024, sd = 7)
#' y <- f + rnorm(1024)
#' est <- ti_denoise(y)
#' summary(est)          # what was chosen, the noise, the error
#' attr(est, "denoise")  # and why
#'
#' # how sure: pointwise standard errors and a 95 % band
#' est_se <- ti_denoise(y, se = TRUE)
#' head(confint(est_se))
#' plot(est_se)
#' c(noisy = mean((y - f)^2), denoised = mean((est - f)^2))
#'
#' # the fastest: one wavelet, the universal threshold, hard thresholding
#' est2 <- ti_denoise(y, threshold = "universal", filter = "la8")
#' mean((est2 - f)^2)
#'
#' # noise that grows along the signal is followed
#' sd_along <- seq(1, 4, length.out = 1024)
#' y2 <- f + sd_along * rnorm(1024)
#' est3 <- ti_denoise(y2)
#' attr(est3, "denoise")$noise
#' plot(sd_along, type = "l"); lines(sigma(est3), col = "red")
#'
#' # a ts keeps its time base
#' smooth <- ti_denoise(log(sunspot.month + 1))
#' plot(log(sunspot.month + 1), col = "grey")
#' lines(smooth, col = "red")
#'
#' # counts
#' lambda <- test_intensity("blocks", 1024, mean = 10)
#' counts <- rpois(1024, lambda)
#' rate <- ti_denoise(counts, family = "poisson")
#' c(noisy = mean((counts - lambda)^2), denoised = mean((rate - lambda)^2))
#'
#' # many signals: the columns of a matrix
#' ys <- sapply(1:4, function(i) f + rnorm(1024))
#' dim(ti_denoise(ys, threshold = "universal"))
#' @export
ti_denoise <- function(x, family = c("gaussian", "poisson"), threshold = NULL, rule = NULL,
                       sigma = NULL, filter = NULL, levels = NULL, boundary = NULL,
                       noise = NULL, se = FALSE, na.action = na.exclude,
                       threads = getOption("dorvix.threads", 1L)) {
  counts_hint <- missing(family) && is.null(sigma)
  family <- family_arg(family, dorvix_choices("family"))
  opts <- denoise_options(family, threshold, rule, sigma, filter, levels, boundary, noise)
  opts$se <- check_flag(se, "se")
  opts$gaps <- na_action_arg(na.action)
  opts$threads <- threads_to_use(threads)
  if (is.list(x) && !is.data.frame(x)) {
    if (length(x) == 0L) refuse("`x` is an empty list: there is no signal to denoise")
    # Signals of any lengths, one task each.
    for (i in seq_along(x)) check_denoise_input(x[[i]], sprintf("x[[%d]]", i), family, opts)
    tasks <- lapply(seq_along(x), function(i) list(x = x[[i]], arg = sprintf("x[[%d]]", i)))
    out <- over_signals(tasks, signal_task(one_thread_if_shared(opts)))
    out <- Map(finish_estimate, out, x, sprintf("x[[%d]]", seq_along(x)),
               MoreArgs = list(counts_hint = counts_hint))
    names(out) <- names(x)
    return(as_estimates(out))
  }
  note_matrix_shape(x, "x")
  finish_estimate(denoise_signal(x, opts, "x"), x, "x", counts_hint)
}

signal_task <- function(opts) function(task) denoise_signal(task$x, opts, task$arg)

# One signal: a vector, or a matrix of signals in columns.  `arg` names it in
# messages.
denoise_signal <- function(x, opts, arg) {
  check_denoise_input(x, arg, opts$family, opts)
  opts <- short_signal_options(x, opts)
  # Doubles are read where they are, whatever their attributes: the engine
  # reads the values and writes a new vector.
  values <- if (is.double(x)) x else as.double(unclass(x))
  columns <- if (length(dim(x)) == 2L) ncol(x) else 1L
  n <- length(values) %/% max(columns, 1L)
  fit <- denoise_columns(values, columns, opts, arg)
  if (any(fit$unchanged))
    warn_zero_noise(sprintf("`%s`%s", arg, if (columns > 1)
      sprintf(" (column %s)", paste(which(fit$unchanged), collapse = ", ")) else ""))
  # The estimate's one reference is `est` once the fit lets go of it, so its
  # attributes are set without a copy.
  est <- fit$estimate
  fit$estimate <- NULL
  fit$fit_sum <- sum(est)
  keep <- attributes(x)
  keep[c("denoise", "threshold")] <- denoise_attributes(x, fit, opts, n, columns)
  attributes(est) <- keep
  est
}

# The native engine over every column, shared out over a future plan's
# workers when one is set, with progress through progressr.
denoise_columns <- function(values, columns, opts, arg) {
  n <- length(values) %/% columns
  # One native call over all columns unless the work is shared out or
  # progress is shown: chunks cost a copy of the signals and of the results.
  if (columns == 1L || !future_plan_is_parallel() && !progress_shown())
    return(denoise_native(values, columns, opts, arg))
  # Chunks of columns: a few per worker, so that the work is shared evenly
  # and progress moves.
  workers <- if (future_plan_is_parallel()) future::nbrOfWorkers() else 1L
  chunks <- split(seq_len(columns), cut(seq_len(columns), min(columns, max(4L * workers, 8L)),
                                        labels = FALSE))
  tasks <- lapply(chunks, function(cols)
    list(values = values[(min(cols) - 1) * n + seq_len(n * length(cols))], k = length(cols)))
  rm(values)
  fits <- over_signals(tasks, column_task(one_thread_if_shared(opts), arg), weight = columns_of)
  # Per-column results joined: matrices side by side, the rest end to end.
  out <- lapply(names(fits[[1]]), function(field) {
    parts <- lapply(fits, `[[`, field)
    if (field == "levels") parts[[1]]
    else if (is.matrix(parts[[1]])) do.call(cbind, parts)
    else do.call(c, unname(parts))
  })
  names(out) <- names(fits[[1]])
  out
}

column_task <- function(opts, arg) function(task) denoise_native(task$values, task$k, opts, arg)

denoise_native <- function(v, k, opts, arg) {
  with_native_call(if (opts$adaptive) glue_adaptive(v, k, opts, arg) else glue_denoise(v, k, opts, arg))
}

# The candidates of the default's step 5 for one signal `x`: an n x 7 matrix,
# one column per estimator of the choice (NA where none was made), with the
# one of least score and each one's score and share; for the benchmark's
# regret of the choice.
denoise_candidates <- function(x, sigma = NULL) {
  opts <- denoise_options("gaussian", "auto", NULL, sigma, NULL, NULL, NULL, NULL)
  opts$threads <- 1L
  opts$se <- FALSE
  opts$candidates <- TRUE
  check_denoise_input(x, "x", "gaussian", opts)
  opts <- short_signal_options(x, opts)
  fit <- denoise_native(as.double(x), 1L, opts, "x")
  if (!length(fit$candidates)) return(NULL)
  out <- fit$candidates[[1]]
  colnames(out) <- rownames(fit$scores)
  structure(out, kept = fit$kept, scores = fit$scores[, 1], shares = fit$shares[, 1])
}

# The estimation details, kept on the estimate beside the attributes of `x`:
# the attributes "denoise" and "threshold".
denoise_attributes <- function(x, fit, opts, n, columns) {
  one <- columns == 1L && length(dim(x)) < 2L
  details <- list(family = opts$family, threshold = if (opts$threshold == "fixed") opts$fixed
                  else opts$threshold, levels = fit$levels, n = n, signals = columns)
  if (opts$adaptive) {
    thresholds <- do.call(cbind, fit$thresholds)
    candidates <- as.vector(outer(opts$boundaries, vapply(opts$filters, `[[`, "", "name"),
                                  function(b, f) paste(f, b, sep = "/")))
    risks <- matrix(unlist(fit$risks), ncol = columns, dimnames = list(candidates, NULL))
    details <- c(details, list(
      filter = vapply(opts$filters, `[[`, "", "name")[fit$filter], boundary = fit$boundary,
      rule = if (opts$wiener) ifelse(fit$hard, "hard (universal)", "Wiener on posterior median")
             else "posterior median",
      gain = if (opts$wiener) ifelse(fit$gain > 0, fit$gain, NA_real_) else NULL,
      noise = ifelse(fit$local, "local", "constant"),
      estimator = if (opts$threshold == "auto") fit$kept else NULL,
      check_risks = if (opts$threshold == "auto") fit$check_risks,
      scores = if (opts$threshold == "auto") fit$scores,
      shares = if (opts$threshold == "auto") fit$shares,
      risk = if (opts$threshold == "auto") fit$risk,
      df = if (opts$family == "gaussian") fit$df,
      prior = list(weight = do.call(cbind, fit$weights), scale = do.call(cbind, fit$scales)),
      sigma_given = opts$sigma[1L] > 0, risks = risks,
      multiscale = if (opts$family == "poisson") fit$multiscale else NULL))
  } else {
    thresholds <- fit$thresholds
    details <- c(details, list(
      filter = opts$filter_name, boundary = opts$boundary, rule = opts$rule,
      sigma_given = opts$sigma[1L] > 0))
  }
  details <- c(details, noise_level(fit, opts, n, columns))
  if (one) thresholds <- as.vector(thresholds)
  details$thresholds <- thresholds
  details$fit_sum <- fit$fit_sum
  details$whole <- all(fit$whole)
  # The missing values of each signal, estimated.
  details$missing <- as.integer(fit$missing)
  # The pointwise standard errors (se = TRUE): n values for one signal, an
  # n x k matrix for a matrix.
  details$se <- if (isTRUE(opts$se)) { if (one) fit$se else matrix(fit$se, n, columns) }
  # With them, the angles between neighbouring values' errors (binned, a
  # column per signal), from which confint() makes the band over the whole
  # curve.
  details$band_angles <- if (isTRUE(opts$se)) fit$band_angles
  list(structure(details, class = "dorvix_denoise"), thresholds)
}

# The noise sd of every signal, kept compactly whatever sigma() makes of it:
# `sigma`, one number per signal (the median of its curve where it was
# taken along the signal; NA where none was estimated), and
# the curves of those signals alone, `sigma_along` (n x m), column `along[j]`
# for signal j (NA for a constant level).  For counts, the noise sd of
# Anscombe's root that the band is made under (1 in the multiscale model).
noise_level <- function(fit, opts, n, columns) {
  out <- list(sigma = rep(NA_real_, columns), sigma_along = NULL, along = rep(NA_integer_, columns))
  if (opts$family == "poisson" && !opts$adaptive)
    return(utils::modifyList(out, list(sigma = rep(1, columns))))
  if (length(opts$sigma) > 1L) {
    out$sigma <- rep(stats::median(opts$sigma), columns)
    out$sigma_along <- matrix(opts$sigma)
    out$along <- rep(1L, columns)
    return(out)
  }
  s <- if (is.list(fit$sigma)) fit$sigma else as.list(fit$sigma)
  curve <- lengths(s) > 1L
  level <- vapply(s, function(v) if (length(v) == 1L) v else stats::median(v), 0)
  level[!is.finite(level) | level < 0] <- NA_real_
  out$sigma <- level
  if (any(curve)) {
    out$sigma_along <- matrix(unlist(s[curve]), n)
    out$along[curve] <- seq_len(sum(curve))
  }
  out
}
