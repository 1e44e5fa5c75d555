#' Orthonormal wavelet filters
#'
#' The low-pass taps of standard orthonormal wavelets, ready for
#' [wavelet_decompose()] and [average_basis()], named by their length `L`:
#' Haar, Daubechies' extremal-phase wavelets `"d4"` to `"d20"`, her least
#' asymmetric wavelets ("symmlets") `"la8"` to `"la20"` and her coiflets
#' `"c6"` to `"c30"`.
#'
#' The taps `h[1..L]` follow the convention of the decomposition: the smooth
#' coefficient at `n` is `sum(h[m + 1] * x[s n + m])`, so for `"d4"` the
#' largest taps come first (`h = c(1 + sqrt(3), 3 + sqrt(3), 3 - sqrt(3), 1 -
#' sqrt(3)) / (4 * sqrt(2))`). The high-pass filter is derived from them.
#' Every filter sums to `sqrt(2)` and is orthonormal to its shifts by an even
#' number of places.
#'
#' Every filter was computed from its construction in 80-digit arithmetic
#' and rounded once to double precision (the same doubles come out at 120
#' digits); `tools/filter-taps.py` in the source repository recomputes them.
#'
#' @section Families:
#' * `"d<L>"`: extremal phase (minimum phase), `L/2` vanishing moments;
#'   Daubechies' polynomial factored with all its roots inside the unit circle.
#' * `"la<L>"`: least asymmetric, `N = L/2` vanishing moments, the same
#'   magnitude response as `"d<L>"`. Of all the factorisations of Daubechies'
#'   polynomial, the one whose phase is closest to linear (the smallest
#'   maximum distance between the phase and a straight line). A filter and its
#'   reverse are equally close; of the two, the taps are Percival and Walden's
#'   LA(L), whose phase \eqn{\theta(f)}{theta(f)} of `sum(h[m + 1] * exp(-2i
#'   pi f m))` is near \eqn{2\pi f \nu}{2 pi f nu}, with \eqn{\nu = -L/2 + 1}{nu
#'   = -L/2 + 1} for `L` = 8, 12, 16, 20, \eqn{\nu = -L/2}{nu = -L/2} for `L` =
#'   10, 18 and \eqn{\nu = -L/2 + 2}{nu = -L/2 + 2} for `L` = 14: the filter
#'   acts roughly as a delay of \eqn{-\nu}{-nu} samples.
#' * `"c<L>"`: coiflets of order `K = L/6`: the high-pass filter has `2K`
#'   vanishing moments, and the scaling function's moments of orders 1 to
#'   `2K - 1` vanish too: `sum((m - 2K)^q * h[m + 1])` is 0 for `q` = 1, ...,
#'   `2K - 1` (`m` = 0, ..., `L - 1`). The taps are Daubechies'
#'   \eqn{h_n}{h_n} for \eqn{n = -2K, \ldots, 4K - 1}{n = -2K, ..., 4K - 1}.
#'   Her equations have several real solutions; the taps are the one closest
#'   (in the sum of squares) to the symmetric filter
#'   \eqn{\cos^{2K}(\xi/2) P_K(\sin^2(\xi/2))}{cos^2K(xi/2) P_K(sin^2(xi/2))}
#'   that the solutions correct (\eqn{P_K}{P_K} is Daubechies' polynomial of
#'   order `K`).
#'
#' @section Other software:
#' * PyWavelets: `"haar"` and `"d<L>"` are `Wavelet("db<L/2>").rec_lo`;
#'   `"c<L>"` is `Wavelet("coif<L/6>").rec_lo`; `"la<L>"` is
#'   `Wavelet("sym<L/2>").dec_lo` (`rec_lo` reversed) for `L` = 8, 12, 16,
#'   20 and `Wavelet("sym<L/2>").rec_lo` for `L` = 10, 14, 18. PyWavelets
#'   tabulates `sym4` to `sym8` to about 12 digits.
#' * waveslim: `wave.filter(name)$lpf` for the names it has (`"haar"`,
#'   `"d4"`, `"d6"`, `"d8"`, `"d16"`, `"la8"`, `"la16"`, `"la20"`), to the
#'   precision it tabulates (about 10 digits for `"d8"` and `"la20"`); it has
#'   no coiflets.
#'
#' @param name One of `"haar"`, `"d4"`, `"d6"`, `"d8"`, `"d10"`, `"d12"`,
#'   `"d14"`, `"d16"`, `"d18"`, `"d20"`, `"la8"`, `"la10"`, `"la12"`,
#'   `"la14"`, `"la16"`, `"la18"`, `"la20"`, `"c6"`, `"c12"`, `"c18"`,
#'   `"c24"`, `"c30"`, in full.
#' @return A numeric vector of the filter's taps (length 2 for `"haar"`, the
#'   number in the name otherwise).
#' @references
#' Daubechies, I. (1992). *Ten Lectures on Wavelets*. SIAM. Chapter 6
#' (extremal phase), sections 8.1 (least asymmetric) and 8.2 (coiflets).
#'
#' Daubechies, I. (1993). Orthonormal bases of compactly supported wavelets
#' II. Variations on a theme. *SIAM Journal on Mathematical Analysis*, 24(2),
#' 499-519.
#'
#' Percival, D. B. and Walden, A. T. (2000). *Wavelet Methods for Time
#' Series Analysis*. Cambridge University Press. Section 4.8.
#' @seealso [wavelet_decompose()]
#' @examples
#' wavelet_filter("haar")
#' h <- wavelet_filter("d4")
#' sum(h) - sqrt(2)          # 0 up to rounding
#' sum(h * h)                # 1
#' sum(h[1:2] * h[3:4])      # 0: orthogonal to its shift by two
#' h <- wavelet_filter("c6")
#' sum((0:5 - 2) * h)        # 0: the scaling function's first moment
#' @export
wavelet_filter <- function(name) {
  filter_by_name(name, "name")$taps
}

# The names PyWavelets and MATLAB give the same filters, with the filter
# each stands for and whether its taps run the other way: "dbN" are
# Daubechies' extremal-phase filters of 2N taps (db1 is Haar, sym2 and sym3
# the same as db2 and db3), "coifN" the coiflets of 6N taps, and "symN" for
# N >= 4 the least asymmetric filters of 2N taps, which those libraries
# tabulate reversed from Percival and Walden's for even N.
filter_aliases <- local({
  db <- c(db1 = "haar", stats::setNames(sprintf("d%d", 2 * 2:10), sprintf("db%d", 2:10)))
  sym <- stats::setNames(sprintf("la%d", 2 * 4:10), sprintf("sym%d", 4:10))
  coif <- stats::setNames(sprintf("c%d", 6 * 1:5), sprintf("coif%d", 1:5))
  data.frame(alias = c(names(db), "sym2", "sym3", names(sym), names(coif)),
             name = c(db, "d4", "d6", sym, coif),
             reversed = c(rep(FALSE, length(db) + 2), 4:10 %% 2 == 0, rep(FALSE, length(coif))),
             row.names = NULL, stringsAsFactors = FALSE)
})

# A filter by name, in any case: one of ours or an alias.  Returns the taps
# and the name reported with them: ours where the taps are ours, the alias
# where they run the other way.  An unknown name gets the closest names.
filter_by_name <- function(name, arg) {
  key <- if (is.character(name) && length(name) == 1L && !is.na(name)) tolower(name)
  if (!is.null(key)) {
    if (key %in% names(wavelet_taps)) return(list(taps = wavelet_taps[[key]], name = key))
    hit <- match(key, filter_aliases$alias)
    if (!is.na(hit)) {
      taps <- wavelet_taps[[filter_aliases$name[hit]]]
      if (filter_aliases$reversed[hit]) return(list(taps = rev(taps), name = key))
      return(list(taps = taps, name = filter_aliases$name[hit]))
    }
  }
  known <- c(names(wavelet_taps), filter_aliases$alias)
  hint <- ""
  if (!is.null(key)) {
    distance <- drop(utils::adist(key, known))
    if (min(distance) <= max(2, nchar(key) %/% 2))
      hint <- sprintf("; did you mean %s?",
                      paste0('"', known[distance == min(distance)], '"', collapse = " or "))
  }
  refuse(sprintf("`%s` must be a filter name, not %s%s The names (\"haar\", \"d4\" to \"d20\", \"la8\" to \"la20\", \"c6\" to \"c30\", and PyWavelets' \"dbN\", \"symN\", \"coifN\") are listed in ?wavelet_filter",
                 arg, if (is.character(name) && length(name) == 1L) sprintf('"%s"', name)
                      else describe_type(name),
                 if (nzchar(hint)) hint else "."))
}

# Low-pass taps in the decomposition's order; tools/filter-taps.py recomputes
# them and checks these literals bit for bit.
wavelet_taps <- list(
  haar = c(0.7071067811865476, 0.7071067811865476),
  d4 = c(
    0.48296291314453416, 0.8365163037378079, 0.2241438680420134,
    -0.12940952255126037
  ),
  d6 = c(
    0.33267055295008263, 0.8068915093110925, 0.45987750211849154,
    -0.13501102001025458, -0.08544127388202666, 0.03522629188570953
  ),
  d8 = c(
    0.2303778133088965, 0.7148465705529157, 0.6308807679298589,
    -0.027983769416859854, -0.18703481171909309, 0.030841381835560764,
    0.0328830116668852, -0.010597401785069032
  ),
  d10 = c(
    0.16010239797419293, 0.6038292697971896, 0.7243085284377729,
    0.13842814590132074, -0.24229488706638203, -0.032244869584638375,
    0.07757149384004572, -0.006241490212798274, -0.012580751999081999,
    0.0033357252854737712
  ),
  d12 = c(
    0.11154074335010947, 0.49462389039845306, 0.7511339080210954,
    0.31525035170919763, -0.22626469396543983, -0.12976686756726194,
    0.09750160558732304, 0.027522865530305727, -0.03158203931748603,
    0.0005538422011614961, 0.004777257510945511, -0.0010773010853084796
  ),
  d14 = c(
    0.07785205408500918, 0.3965393194819173, 0.7291320908462351,
    0.4697822874051931, -0.14390600392856498, -0.22403618499387498,
    0.07130921926683026, 0.08061260915108308, -0.03802993693501441,
    -0.01657454163066688, 0.01255099855609984, 0.0004295779729213665,
    -0.0018016407040474908, 0.00035371379997452024
  ),
  d16 = c(
    0.05441584224310401, 0.31287159091429995, 0.6756307362972898,
    0.5853546836542067, -0.015829105256349306, -0.2840155429615469,
    0.0004724845739132828, 0.12874742662047847, -0.017369301001807547,
    -0.044088253930794755, 0.013981027917398282, 0.008746094047405777,
    -0.004870352993451574, -0.00039174037337694705, 0.0006754494064505693,
    -0.00011747678412476953
  ),
  d18 = c(
    0.038077947363878345, 0.24383467461259034, 0.6048231236901112,
    0.6572880780513005, 0.13319738582500756, -0.2932737832791749,
    -0.09684078322297646, 0.14854074933810638, 0.03072568147933338,
    -0.06763282906132997, 0.00025094711483145197, 0.022361662123679096,
    -0.004723204757751397, -0.00428150368246343, 0.0018476468830562265,
    0.00023038576352319597, -0.0002519631889427101, 3.93473203162716e-05
  ),
  d20 = c(
    0.026670057900555554, 0.1881768000776915, 0.5272011889317256,
    0.6884590394536035, 0.2811723436605775, -0.24984642432731538,
    -0.19594627437737705, 0.12736934033579325, 0.09305736460357235,
    -0.07139414716639708, -0.029457536821875813, 0.033212674059341,
    0.0036065535669561697, -0.010733175483330575, 0.001395351747052901,
    0.001992405295185056, -0.0006858566949597116, -0.00011646685512928545,
    9.358867032006959e-05, -1.3264202894521244e-05
  ),
  la8 = c(
    -0.07576571478950221, -0.029635527646002493, 0.497618667632775,
    0.8037387518051321, 0.29785779560530606, -0.09921954357663353,
    -0.012603967262031304, 0.032223100604051466
  ),
  la10 = c(
    0.019538882735249827, -0.021101834024689042, -0.17532808990805623,
    0.01660210576451085, 0.633978963456792, 0.7234076904040407,
    0.19939753397685558, -0.039134249302313844, 0.02951949092570626,
    0.027333068344998768
  ),
  la12 = c(
    0.015404109327044824, 0.0034907120842221626, -0.11799011114852002,
    -0.04831174258569806, 0.49105594192797375, 0.787641141028651,
    0.3379294217281658, -0.07263752278637658, -0.02106029251237085,
    0.04472490177078139, 0.0017677118642540077, -0.00780070832503238
  ),
  la14 = c(
    0.010268176708464817, 0.0040102448715223955, -0.10780823770328972,
    -0.14004724044293365, 0.2886296317506479, 0.7677643170048829,
    0.5361019170905692, 0.017441255086835708, -0.04955283493704283,
    0.06789269350122057, 0.030515513165877885, -0.012636303403240567,
    -0.001047384888679738, 0.002681814568260147
  ),
  la16 = c(
    -0.0033824159510050028, -0.0005421323318000107, 0.03169508781152599,
    0.007607487324976609, -0.14329423835127267, -0.061273359067811076,
    0.4813596512590534, 0.777185751699628, 0.36444189483617895,
    -0.0519458381078818, -0.027219029917103486, 0.04913717967373029,
    0.0038087520138944896, -0.014952258337062199, -0.0003029205147241331,
    0.001889950332767689
  ),
  la18 = c(
    0.001069490032908612, -0.00047315449868004354, -0.010264064027633121,
    0.008859267493400267, 0.062077789302885746, -0.018233770779395506,
    -0.19155083129728434, 0.03527248803527104, 0.6173384491409342,
    0.7178970827644124, 0.23876091460730517, -0.05456895843083335,
    0.0005834627461249819, 0.030224878858275187, -0.011528210207679187,
    -0.013271967781817134, 0.0006197808889855071, 0.0014009155259146562
  ),
  la20 = c(
    0.0007701598091144599, 9.563267072285273e-05, -0.00864129927702215,
    -0.0014653825813046104, 0.04592723923109151, 0.011609893903711319,
    -0.1594942788849106, -0.07088053578323157, 0.4716906669384429,
    0.7695100370210979, 0.3838267610670763, -0.035536740473819585,
    -0.03199005688242811, 0.049994972077375154, 0.00576491203358115,
    -0.02035493981231111, -0.0008043589320164513, 0.004593173585311792,
    5.703608361849501e-05, -0.00045932942100465206
  ),
  c6 = c(
    -0.07273261951252645, 0.33789766245748176, 0.8525720202116004,
    0.3848648468648577, -0.07273261951252645, -0.015655728135791993
  ),
  c12 = c(
    0.01638733646320364, -0.04146493678687178, -0.0673725547237256,
    0.38611006682276283, 0.8127236354494135, 0.41700518442323903,
    -0.07648859907828076, -0.059434418646431085, 0.02368017194684777,
    0.005611434819368834, -0.001823208870911032, -0.000720549445520347
  ),
  c18 = c(
    -0.0037935128643808015, 0.0077825964256727454, 0.023452696142077165,
    -0.06577191128146936, -0.06112339000297254, 0.4051769024091182,
    0.7937772226260872, 0.42848347637737, -0.07179982161915484,
    -0.08230192710629981, 0.03455502757329773, 0.015880544863669452,
    -0.009007976136730624, -0.002574517688136797, 0.0011175187708306303,
    0.0004662169598204029, -7.0983302506379e-05, -3.4599773197272774e-05
  ),
  c24 = c(
    0.000892313902537003, -0.0016294924252267858, -0.00734616793626805,
    0.016068947131575025, 0.026682304669604834, -0.08126671024919373,
    -0.05607731960356926, 0.41530842700068227, 0.7822389344242826,
    0.43438603311435653, -0.06662747236681715, -0.09622042453595264,
    0.03933442260558915, 0.025082253337949608, -0.015211728187697211,
    -0.0056582838001308835, 0.003751434697146086, 0.0012665610789256603,
    -0.0005890202246332164, -0.0002599743371222568, 6.233885431278718e-05,
    3.1229861599195265e-05, -3.2596479400307506e-06, -1.7849909144933466e-06
  ),
  c30 = c(
    -0.000212081862067494, 0.0003585777411617577, 0.0021782943778456947,
    -0.004159312627578639, -0.010131584846900275, 0.023408322118927783,
    0.028169744270532353, -0.09192158806008609, -0.05204667025355476,
    0.42157126673075435, 0.7742936228603274, 0.4379823066591633,
    -0.06203775157498195, -0.10556315130733723, 0.041287530472117834,
    0.03267479946705735, -0.019758391600965465, -0.009159507338676163,
    0.006761520220620417, 0.0024315754425382886, -0.0016616273039298788,
    -0.0006375589261258812, 0.00030185794166824473, 0.00014035632812373243,
    -4.12198619242655e-05, -2.1270221672515614e-05, 3.7007277113394796e-06,
    2.0612203985788783e-06, -1.6237995172048335e-07, -9.604010112767892e-08
  )
)
