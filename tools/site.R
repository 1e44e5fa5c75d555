# Build the documentation site with pkgdown from the installed package:
#   R_LIBS=.lib Rscript tools/site.R out/site
# The README is the home page, every help page's examples are run and their
# figures kept, the vignette is an article.  Nothing is looked up on the
# network: the machines that build it may have none.
args <- commandArgs(trailingOnly = TRUE)
destination <- if (length(args)) args[[1]] else "out/site"
options(pkgdown.internet = FALSE)

# The icons beside the logo (man/figures/logo.svg), drawn here: pkgdown
# would otherwise ask a web service to make them.
icons <- file.path("pkgdown", "favicon")
dir.create(icons, recursive = TRUE, showWarnings = FALSE)
curve <- dorvix::test_signal("doppler", 200)
sizes <- c("favicon-16x16" = 16, "favicon-32x32" = 32, "apple-touch-icon" = 180,
           "apple-touch-icon-120x120" = 120, "apple-touch-icon-76x76" = 76,
           "apple-touch-icon-60x60" = 60)
for (name in names(sizes)) {
  size <- sizes[[name]]
  grDevices::png(file.path(icons, paste0(name, ".png")), width = size, height = size, bg = "#f7f4ef")
  graphics::par(mar = rep(0, 4))
  graphics::plot(curve, type = "l", col = "#b22222", lwd = max(1, size / 40), axes = FALSE,
                 xlab = "", ylab = "", ylim = c(-0.6, 0.6))
  grDevices::dev.off()
}
# devel = FALSE: the examples run against the installed package (.lib), not
# a load_all() that would compile src/ in place.
pkgdown::build_site(".", override = list(destination = destination), devel = FALSE,
                    preview = FALSE, new_process = FALSE, install = FALSE)

# Formulas: pkgdown's pages load MathJax from the system (a file:// address a
# served page cannot reach) and its configuration from a web address.  The
# parts of Debian's MathJax that typeset TeX as HTML are copied beside the
# pages instead, and every page loads them from there.
mathjax <- "/usr/share/javascript/mathjax"
if (!file.exists(file.path(mathjax, "MathJax.js")))
  stop("MathJax is not installed (Debian: apt-get install libjs-mathjax; make deps installs it)",
       call. = FALSE)
parts <- c("MathJax.js", "config/TeX-AMS_CHTML.js", "extensions", "jax/input/TeX",
           "jax/output/CommonHTML", "jax/element", "fonts/HTML-CSS/TeX/woff", "localization/en")
for (part in parts) {
  to <- file.path(destination, "mathjax", dirname(part))
  dir.create(to, recursive = TRUE, showWarnings = FALSE)
  file.copy(file.path(mathjax, part), to, recursive = TRUE)
}
pages <- list.files(destination, "\\.html$", recursive = TRUE)
for (page in pages) {
  path <- file.path(destination, page)
  html <- readLines(path, warn = FALSE)
  root <- strrep("../", lengths(regmatches(page, gregexpr("/", page))))
  local <- sprintf('<script src="%smathjax/MathJax.js?config=TeX-AMS_CHTML"></script>', root)
  html <- gsub('<script src="file:///usr/share/javascript/mathjax/MathJax.js"[^>]*></script>',
               local, html)
  html <- gsub('<script src="https://cdnjs.cloudflare.com/ajax/libs/mathjax/[^"]*"[^>]*></script>',
               "", html)
  writeLines(html, path)
}
