#' dorvix: translation-invariant wavelet denoising and transforms
#'
#' Start with [ti_denoise()]: it smooths a noisy signal (or the columns of a
#' matrix, or a list of signals) by translation-invariant wavelet shrinkage,
#' computed natively for any length and any filter, for Gaussian noise and for
#' Poisson counts, and returns the estimate with the class and attributes of
#' the input (a `ts` stays a `ts`) and the estimation details.
#'
#' The rest of the package is the machinery, usable on its own:
#' \itemize{
#'   \item wavelet transforms with filters by name ([wavelet_filter()]):
#'     [wavelet_decompose()], its inverse [wavelet_reconstruct()], thresholding
#'     of a decomposition ([wavelet_threshold()]) and the multiresolution
#'     analysis [wavelet_mra()];
#'   \item the translation-invariant Haar tables of a signal ([ti_table()],
#'     [ti_logratio()], [ti_parents()]) and the reconstructions that walk them
#'     back ([ti_reconstruct()]);
#'   \item the average-basis inverse of a stationary transform
#'     ([packet_table()], [average_basis()]) and the complex transforms
#'     ([complex_decompose()], [complex_average_basis()]);
#'   \item test data: [test_signal()], [test_intensity()].
#' }
#' `vignette("dorvix")` takes one noisy signal through all of these.
#'
#' @useDynLib dorvix, .registration = TRUE
#' @importFrom Rcpp sourceCpp
"_PACKAGE"
