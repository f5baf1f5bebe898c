# make run   install what is missing, build, start Quadrel with the reference service
# make test  install what is missing, build, run every test
# make build configure (first time) and build into $(QUADREL_BUILD_DIR)
# make package       the Debian package from a release build (build-package/quadrel_*.deb)
# make test-package  build the package and check it, installing and purging it (root)
# make bench install what is missing, build the measured host, run the benchmarks (bench/README.md)
# make test-fuzz  build the fuzz targets with clang and run each briefly
# make test-sanitize  install what is missing, run the unit tests under the sanitizers
# make test-windows  install what is missing, cross-build the logic and the program for Windows, run their tests under Wine

QUADREL_BUILD_DIR ?= build
export QUADREL_BUILD_DIR
# Compile jobs of every build (default: Ninja's, about one per core).
QUADREL_BUILD_JOBS ?=

.PHONY: all deps build run test package test-package bench test-fuzz test-sanitize test-windows

all: build

deps:
	bash scripts/install-deps.sh

build:
	@test -f $(QUADREL_BUILD_DIR)/CMakeCache.txt || cmake -S . -B $(QUADREL_BUILD_DIR) -G Ninja
	cmake --build $(QUADREL_BUILD_DIR) $(if $(QUADREL_BUILD_JOBS),-j$(QUADREL_BUILD_JOBS))

# Steps in order, never in parallel: the build needs the packages.
run:
	$(MAKE) deps
	$(MAKE) build
	bash scripts/run.sh

test:
	$(MAKE) deps
	$(MAKE) build
	bash scripts/test.sh

package:
	$(MAKE) deps
	QUADREL_PACKAGE_INSTALL=0 bash scripts/test-package.sh

test-package:
	$(MAKE) deps
	bash scripts/test-package.sh

bench:
	bench/run

test-fuzz:
	$(MAKE) deps
	bash scripts/test-fuzz.sh

test-sanitize:
	$(MAKE) deps
	bash scripts/test-sanitize.sh

test-windows:
	$(MAKE) deps
	bash scripts/test-windows.sh
