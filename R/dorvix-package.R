#' dorvix: translation-invariant Haar tables and wavelet transforms
#'
#' Fast native routines for multiscale analysis of signals: the
#' translation-invariant (TI) Haar tables of a signal ([ti_table()],
#' [ti_logratio()], [ti_parents()]), the reconstructions that walk them back
#' ([ti_reconstruct()]), and the discrete wavelet transform with real or
#' complex filters together with its average-basis inverse.
#'
#' @keywords internal
#' @useDynLib dorvix, .registration = TRUE
#' @importFrom Rcpp sourceCpp
"_PACKAGE"
