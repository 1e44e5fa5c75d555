# Developer entry points (not part of the R package; see DEVELOPMENT.md).
#   make demo        install what is missing, build, install, run the main job
#                    (build and install only when a source changed)
#   make dist        the source tarball a user installs, out/dorvix_VERSION.tar.gz
#   make test        install what tests need, build, install, run every test
#   make site        the documentation site (pkgdown) in out/site
#   make site-test   open every page of the site in headless Chromium
#   make taps        recompute every filter's taps and compare them bit for bit
#   make installer-test  the dependency installer against stand-in package tools
#   make install-test    the tarball installed as the README says, into an empty library
#   make native      the kernels' C++ unit tests (also under sanitizers: make native-asan)
#   make check       R CMD check --as-cran on the built tarball
#   make docs        regenerate Rcpp glue, man/ and NAMESPACE
#   make sanitize    R tests and native tests under ASan + UBSan (slow; not in CI)
#   make valgrind    R tests under valgrind memcheck (slower; not in CI)
#   make fuzz        libFuzzer on the kernels, FUZZ_SECONDS per fuzzer (default 60)
#   make fuzz-r      random calls of every registered routine, export and method, FUZZ_MINUTES (default 2)

R_LIB   = $(CURDIR)/.lib
RENV    = R_LIBS=$(R_LIB)
VERSION = $(shell sed -n 's/^Version: //p' DESCRIPTION)
OUT     = out
TARBALL = $(OUT)/dorvix_$(VERSION).tar.gz
# What the tarball is built from: a second build with none of these changed
# is skipped.
SOURCES = DESCRIPTION NAMESPACE NEWS.md .Rbuildignore $(wildcard R/*.R man/*.Rd man/figures/* vignettes/*.Rmd \
	tests/*.R tests/testthat/*.R) $(filter-out %.o %.so %.dll,$(wildcard src/*))
GLUE_STAMP = $(OUT)/glue.stamp
INSTALLED  = $(R_LIB)/dorvix/DESCRIPTION

.PHONY: demo test deps deps-runtime glue build dist install rtests installer-test install-test native native-asan check \
	docs bench deps-bench clean taps site site-test readme-test \
	deps-hardening sanitize valgrind fuzz fuzz-r

demo: deps-runtime install
	$(RENV) Rscript tools/demo.R $(OUT)/demo-denoise.png

test: installer-test deps install rtests taps native native-asan check readme-test install-test site-test
	@echo "all tests passed"

deps-runtime:
	tools/install-deps.sh runtime

deps:
	tools/install-deps.sh test

# The Rcpp wrappers and the glue's registration rows are generated from the
# glue's sources, whenever those change (make glue: always).
glue:
	$(RENV) Rscript -e 'Rcpp::compileAttributes()'
	$(RENV) Rscript tools/register-glue.R

# Order-only: what the build needs is installed if missing, without forcing a
# rebuild.
$(GLUE_STAMP): $(wildcard src/glue_*.cpp) tools/register-glue.R | deps-runtime
	$(MAKE) glue
	mkdir -p $(OUT) && touch $@

build: $(TARBALL)

# The tarball a user installs with R's own tools (README, "Installing it
# elsewhere"), its vignettes built.
dist: $(TARBALL)
	@echo "install it with: R CMD INSTALL $(TARBALL)"

$(TARBALL): $(GLUE_STAMP) $(SOURCES) | deps-runtime
	mkdir -p $(OUT)
	cd $(OUT) && $(RENV) R CMD build --no-manual .. >/dev/null
	@echo "built $(TARBALL)"

install: $(INSTALLED)

$(INSTALLED): $(TARBALL)
	$(RENV) R CMD INSTALL --library=$(R_LIB) $(TARBALL) >$(OUT)/install.log 2>&1 || (cat $(OUT)/install.log; exit 1)
	touch $@

# Every test runs, the slow sweeps included; a skipped test fails the run.
rtests: deps
	$(RENV) NOT_CRAN=true DORVIX_SLOW_TESTS=true Rscript tools/run-tests.R

installer-test:
	tests/tools/test-install-deps.sh

# Every filter recomputed from its construction in high precision and
# compared with R/filters.R bit for bit (a few minutes).
taps: deps
	mkdir -p $(OUT)
	/usr/bin/python3 tools/filter-taps.py --check R/filters.R > $(OUT)/taps.log 2>&1 || \
	  (cat $(OUT)/taps.log; exit 1)
	@grep -c identical $(OUT)/taps.log | sed 's/$$/ filters identical to their construction/'

# The README's commands and example as a user runs them after make demo.
readme-test: install
	tests/tools/test-readme.sh

# The README's install on a new machine: the tarball into an empty library
# with R's own tools, and the early stop where Rcpp is too old.
install-test: deps-runtime $(TARBALL)
	tests/tools/test-install.sh $(TARBALL)

# The documentation site: the README as its home page, every help page with
# its examples run and their figures, the vignette as an article.
site: deps install
	rm -rf $(OUT)/site
	$(RENV) Rscript tools/site.R $(OUT)/site

site-test: site
	/usr/bin/python3 tools/site-test.py $(OUT)/site $(OUT)/site-check

native: deps
	cmake -S tests/native -B $(OUT)/native >/dev/null
	cmake --build $(OUT)/native -j2 >/dev/null
	ctest --test-dir $(OUT)/native --output-on-failure

native-asan: deps
	cmake -S tests/native -B $(OUT)/native-asan -DDORVIX_SANITIZE=ON >/dev/null
	cmake --build $(OUT)/native-asan -j2 >/dev/null
	ctest --test-dir $(OUT)/native-asan --output-on-failure

check: deps build
	cd $(OUT) && $(RENV) _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_SYSTEM_CLOCK_=FALSE R CMD check --as-cran --no-manual $(notdir $(TARBALL)) >check.log 2>&1; \
	  status=$$?; tail -n 25 check.log; \
	  if [ $$status -ne 0 ] || grep -q -E "^Status: .*(ERROR|WARNING)" check.log; then exit 1; fi

docs: deps glue
	$(RENV) Rscript -e 'roxygen2::roxygenise(roclets = c("rd", "namespace"), load_code = roxygen2::load_source)'

bench: deps-bench install
	$(RENV) Rscript bench/run.R

deps-bench:
	tools/install-deps.sh bench

clean:
	rm -rf $(OUT) src/*.o src/*.so

FUZZ_SECONDS = 60
FUZZ_MINUTES = 2

deps-hardening:
	tools/install-deps.sh hardening

sanitize: deps-hardening
	tools/sanitize.sh

valgrind: deps-hardening
	tools/valgrind.sh

fuzz: deps-hardening
	tests/fuzz/run.sh $(FUZZ_SECONDS)

# On the instrumented build, so that a stray read is caught even when it does
# not crash.
fuzz-r: deps-hardening install
	tools/sanitize.sh build
	ulimit -Sv 8000000; $(RENV) Rscript tests/fuzz/fuzz-r.R --asan --minutes $(FUZZ_MINUTES)
