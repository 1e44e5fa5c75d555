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
  invisible(file.copy(file.path(mathjax, part), to, recursive = TRUE))
}
# Everything else pkgdown's pages load from content delivery networks is
# left out as well: "On this page", the search box and the copy buttons come
# from tools/site.js, written for this site (plain DOM and the Bootstrap
# bundle pkgdown serves), and the icons from Debian's Font Awesome, copied
# beside the pages like MathJax.
invisible(file.copy("tools/site.js", file.path(destination, "site.js"), overwrite = TRUE))
icons_from <- "/usr/share/fonts-font-awesome"
if (!file.exists(file.path(icons_from, "css", "font-awesome.min.css")))
  stop("Font Awesome is not installed (Debian: apt-get install fonts-font-awesome; make deps installs it)",
       call. = FALSE)
dir.create(file.path(destination, "fontawesome"), showWarnings = FALSE)
invisible(file.copy(file.path(icons_from, c("css", "fonts")), file.path(destination, "fontawesome"),
                    recursive = TRUE))
pages <- list.files(destination, "\\.html$", recursive = TRUE)
for (page in pages) {
  path <- file.path(destination, page)
  html <- paste(readLines(path, warn = FALSE), collapse = "\n")
  root <- strrep("../", lengths(regmatches(page, gregexpr("/", page))))
  local <- sprintf('<script src="%smathjax/MathJax.js?config=TeX-AMS_CHTML"></script>', root)
  html <- gsub('<script src="file:///usr/share/javascript/mathjax/MathJax.js"[^>]*></script>',
               local, html)
  html <- gsub('<script src="https?://[^"]*"[^>]*></script>', "", html)
  html <- gsub('<link [^>]*href="https?://[^"]*\\.(css|js)"[^>]*>', "", html)
  html <- gsub("<!--\\[if lt IE 9\\]>.*?<!\\[endif\\]-->", "", html, perl = TRUE)
  html <- sub('<script src="(\\.\\./)*pkgdown.js"></script>',
              sprintf(paste0('<script src="%ssite.js"></script>',
                             '<link rel="stylesheet" href="%sfontawesome/css/font-awesome.min.css">',
                             '<style>.fas, .fab, .far { font-family: FontAwesome; font-style: normal; }</style>'),
                      root, root), html)
  writeLines(html, path)
}
unlink(file.path(destination, "pkgdown.js"))

# The benchmarks' results, which the home page (README.md) links to, as
# plain pages of their own (pkgdown renders the development guide itself).
dir.create(file.path(destination, "bench"), showWarnings = FALSE)
bench_pages <- normalizePath(file.path(destination, "bench"), mustWork = TRUE)
for (name in sub("\\.md$", "", list.files("bench", "\\.md$")))
  rmarkdown::pandoc_convert(normalizePath(file.path("bench", paste0(name, ".md"))), to = "html5",
                            from = "gfm", output = file.path(bench_pages, paste0(name, ".html")),
                            options = c("--standalone", "--metadata",
                                        paste0("title=dorvix: bench/", name)))
development <- file.path(destination, "DEVELOPMENT.html")
if (file.exists(development))
  writeLines(gsub('href="README.html"', 'href="index.html"', readLines(development, warn = FALSE)),
             development)

# The vignette as R installed it, which vignette("dorvix") opens: the site's
# test checks it with the others (formulas drawn, nothing from the network),
# as it is, outside the site's navigation.
installed <- system.file("doc", "dorvix.html", package = "dorvix")
if (!nzchar(installed))
  stop("the installed package has no built vignette: install it from its tarball (make install)",
       call. = FALSE)
dir.create(file.path(destination, "installed"), showWarnings = FALSE)
invisible(file.copy(installed, file.path(destination, "installed", "dorvix.html"), overwrite = TRUE))
