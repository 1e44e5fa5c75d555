# Developer entry points (not part of the R package; see README).
#   make demo        install what is missing, build, install, run the main job
#   make test        install what tests need, build, install, run every test
#   make installer-test  the dependency installer against stand-in package tools
#   make native      the kernels' C++ unit tests (also under sanitizers: make native-asan)
#   make check       R CMD check --as-cran on the built tarball
#   make docs        regenerate Rcpp glue, man/ and NAMESPACE
#   make sanitize    R tests and native tests under ASan + UBSan (slow; not in CI)
#   make valgrind    R tests under valgrind memcheck (slower; not in CI)
#   make fuzz        libFuzzer on the kernels, FUZZ_SECONDS per fuzzer (default 60)
#   make fuzz-r      random calls of every entry point and export, FUZZ_MINUTES (default 2)

R_LIB   = $(CURDIR)/.lib
RENV    = R_LIBS=$(R_LIB)
VERSION = $(shell sed -n 's/^Version: //p' DESCRIPTION)
OUT     = out
TARBALL = $(OUT)/dorvix_$(VERSION).tar.gz

.PHONY: demo test deps deps-runtime glue build install rtests installer-test native native-asan check \
	docs bench deps-bench clean \
	deps-hardening sanitize valgrind fuzz fuzz-r

# The demo needs no vignette tools: its build skips the vignettes.
demo: deps-runtime
	$(MAKE) install BUILD_FLAGS=--no-build-vignettes
	$(RENV) Rscript tools/demo.R $(OUT)/demo-denoise.png

test: installer-test deps install rtests native native-asan check
	@echo "all tests passed"

deps-runtime:
	tools/install-deps.sh runtime

deps:
	tools/install-deps.sh test

# The Rcpp wrappers and the glue's registration rows are generated; a build
# always regenerates them.
glue:
	$(RENV) Rscript -e 'Rcpp::compileAttributes()'
	$(RENV) Rscript tools/register-glue.R

build: glue
	mkdir -p $(OUT)
	cd $(OUT) && $(RENV) R CMD build --no-manual $(BUILD_FLAGS) .. >/dev/null
	@echo "built $(TARBALL)"

install: build
	$(RENV) R CMD INSTALL --library=$(R_LIB) $(TARBALL) >$(OUT)/install.log 2>&1 || (cat $(OUT)/install.log; exit 1)

# Every test runs, the slow sweeps included; a skipped test fails the run.
rtests:
	$(RENV) NOT_CRAN=true DORVIX_SLOW_TESTS=true Rscript tools/run-tests.R

installer-test:
	tests/tools/test-install-deps.sh

native:
	cmake -S tests/native -B $(OUT)/native >/dev/null
	cmake --build $(OUT)/native -j2 >/dev/null
	ctest --test-dir $(OUT)/native --output-on-failure

native-asan:
	cmake -S tests/native -B $(OUT)/native-asan -DDORVIX_SANITIZE=ON >/dev/null
	cmake --build $(OUT)/native-asan -j2 >/dev/null
	ctest --test-dir $(OUT)/native-asan --output-on-failure

check: build
	cd $(OUT) && $(RENV) _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_SYSTEM_CLOCK_=FALSE R CMD check --as-cran --no-manual $(notdir $(TARBALL)) >check.log 2>&1; \
	  status=$$?; tail -n 25 check.log; \
	  if [ $$status -ne 0 ] || grep -q -E "^Status: .*(ERROR|WARNING)" check.log; then exit 1; fi

docs: glue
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
	tools/sanitize.sh r
	$(RENV) Rscript tools/fuzz-r.R --asan --minutes $(FUZZ_MINUTES)
