# Two commands set up a fresh machine: `make run` and `make test`.

BUILD_DIR ?= build
JOBS      ?= 2

# The plug-in modules of the everyday build: Twin Choir, which this repository ships, and one
# product of each other family (a limiter and a flanger that report latency, and an instrument),
# so the host tests cover every kind of module. `make suite` builds all of them.
PRODUCTS  ?= 51 9 42 55

# Compiler cache keyed on paths relative to the checkout, so fresh clones reuse it.
export CCACHE_BASEDIR := $(CURDIR)
CMAKE     ?= cmake

# Debian packages the build and the tests need. `make deps` installs only the missing ones and
# refreshes the package lists only when something has to be installed.
DEB_PACKAGES := build-essential cmake pkg-config patch ccache \
    juce-modules-source libgtest-dev \
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev \
    libfreetype-dev libfontconfig1-dev libasound2-dev libx11-dev libxext-dev libxinerama-dev \
    libxrandr-dev libxcursor-dev \
    xvfb fonts-dejavu-core \
    lilv-utils liblilv-dev lv2-dev

.PHONY: all deps configure build build-run test run install-plugins suite package package-test package-reproducible fuzz sanitize tsan \
    windows-configure windows windows-installer windows-installer-test windows-test windows-bench \
    windows-test-programs clean

all: build

# $(call install_missing,PACKAGES): apt-get installs those not installed yet, as root or through
# sudo, and refreshes the package lists only when something is missing.
define install_missing
	@missing=""; \
	for p in $(1); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "Installing:$$missing"; \
	    if [ "$$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi; \
	    $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	    $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(DEB_PACKAGES))

configure: deps
	$(CMAKE) -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release "-DVORN_PRODUCTS=$(PRODUCTS)"

build: configure
	$(CMAKE) --build $(BUILD_DIR) -j$(JOBS)

test: deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)

# `make run` builds only what it runs: the tool and Twin Choir's VST3 and LV2 (not the tests, not
# the other products), in the same build directory as `make test`.
RUN_TARGETS := vorn VornTwinChoir_VST3 VornTwinChoir_LV2
run: install-plugins
	$(BUILD_DIR)/bin/vorn demo

build-run: configure
	$(CMAKE) --build $(BUILD_DIR) -j$(JOBS) --target $(RUN_TARGETS)

# Linux hosts look for VST3 bundles in ~/.vst3 and LV2 bundles in ~/.lv2.
PLUGIN_DIR := $(BUILD_DIR)/VornTwinChoir_artefacts/Release
install-plugins: build-run
	mkdir -p "$(HOME)/.vst3" "$(HOME)/.lv2"
	rm -rf "$(HOME)/.vst3/Vorn Twin Choir.vst3" "$(HOME)/.lv2/Vorn Twin Choir.lv2"
	cp -R "$(PLUGIN_DIR)/VST3/Vorn Twin Choir.vst3" "$(HOME)/.vst3/"
	cp -R "$(PLUGIN_DIR)/LV2/Vorn Twin Choir.lv2" "$(HOME)/.lv2/"
	@echo "Installed $(HOME)/.vst3/Vorn Twin Choir.vst3 and $(HOME)/.lv2/Vorn Twin Choir.lv2"

# Every product of the suite as a VST3 module and an LV2 bundle, in its own build directory, and
# every host test run on each of them.
SUITE_DIR ?= build-suite
suite: deps
	$(CMAKE) -S . -B $(SUITE_DIR) -DCMAKE_BUILD_TYPE=Release -DVORN_PRODUCTS=all
	$(CMAKE) --build $(SUITE_DIR) -j$(JOBS)
	cd $(SUITE_DIR) && ctest --output-on-failure -j$(JOBS) -L host

# The release packages: all 61 products built for release in $(PACKAGE_DIR), then the Debian
# package and the portable archive in $(DIST_DIR) (cmake/package/make-packages.sh). Every file's
# time is the commit's, so two runs from one commit write the same bytes. The version is the
# project version in CMakeLists.txt.
PACKAGE_DIR ?= build-package
DIST_DIR    ?= dist
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
PACKAGE_TOOLS := dpkg-dev help2man lintian desktop-file-utils
package: deps
	$(call install_missing,$(PACKAGE_TOOLS))
	@test -n "$(SOURCE_DATE_EPOCH)" || { echo "make package: no commit to date the packages by (set SOURCE_DATE_EPOCH)"; exit 1; }
	$(CMAKE) -S . -B $(PACKAGE_DIR) -DCMAKE_BUILD_TYPE=Release -DVORN_PRODUCTS=all -DVORN_RELEASE_BUILD=ON
	$(CMAKE) --build $(PACKAGE_DIR) -j$(JOBS) --target vorn_release
	SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH) cmake/package/make-packages.sh $(PACKAGE_DIR) $(DIST_DIR)
	cmake/package/lint.sh $(DIST_DIR)

# The packages proven by installing them (tests/package/run-tests.sh): the Debian package on this
# machine, system-wide, then removed and purged again; the archive into a temporary home. The
# host tests of the release build run on the installed modules. Needs root (or sudo).
PACKAGE_TEST_PACKAGES := man-db lilv-utils
package-test: package
	$(call install_missing,$(PACKAGE_TEST_PACKAGES))
	$(CMAKE) --build $(PACKAGE_DIR) -j$(JOBS) --target vorn_vst3_module_tests vorn_vst3_playback_tests vorn_lv2_host_tests
	tests/package/run-tests.sh $(PACKAGE_DIR) $(DIST_DIR)

# Two packages of one commit are the same bytes: the packages built again from a fresh clone at
# another path, with no compiler cache, and compared (tests/package/check-reproducible.sh).
package-reproducible: package
	tests/package/check-reproducible.sh $(DIST_DIR) $(JOBS)

# Coverage-guided fuzzing of host state and preset files with libFuzzer (clang), in its own
# build. The corpus in fuzz-corpus/ starts from real presets and grows between runs.
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 120
FUZZ_PACKAGES := clang libclang-rt-14-dev
fuzz: deps build
	$(call install_missing,$(FUZZ_PACKAGES))
	$(CMAKE) -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVORN_WERROR=OFF
	$(CMAKE) --build $(FUZZ_DIR) -j$(JOBS) --target vorn_state_fuzzer
	mkdir -p fuzz-corpus
	$(BUILD_DIR)/bin/vorn preset save --product 51 fuzz-corpus/choir-default >/dev/null
	$(BUILD_DIR)/bin/vorn preset save --product 51 --set key=9 --set scale=2 --set interval1=-12 \
	    --set spread=1 fuzz-corpus/choir-edited >/dev/null
	$(BUILD_DIR)/bin/vorn preset save --product 50 fuzz-corpus/rail-default >/dev/null
	$(BUILD_DIR)/bin/vorn preset save --product 53 fuzz-corpus/cabinet-default >/dev/null
	ASAN_OPTIONS=detect_leaks=1 $(FUZZ_DIR)/vorn_state_fuzzer fuzz-corpus \
	    -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=10 -print_final_stats=1

# The unit, tool and editor tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the test that opens and closes editors while audio runs under ThreadSanitizer. Each has its own
# build directory and compiles JUCE once more, so the first run takes a while.
SANITIZE_DIR ?= build-sanitize
TSAN_DIR     ?= build-tsan
sanitize: deps
	$(CMAKE) -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE=ON
	$(CMAKE) --build $(SANITIZE_DIR) -j$(JOBS) --target vorn_dsp_tests vorn_juce_tests vorn_editor_tests
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	    ctest --output-on-failure -j$(JOBS) -L unit

tsan: deps
	$(CMAKE) -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_TSAN=ON
	$(CMAKE) --build $(TSAN_DIR) -j$(JOBS) --target vorn_editor_tests
	cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	    ctest --output-on-failure -R WhileAudioRuns

# The Windows x64 VST3 modules of the suite and Twin Choir's standalone app, cross-built with
# MinGW-w64 in their own build directory: every product by default, as a release has them, or
# the products PRODUCTS names on the command line (make windows PRODUCTS=51 is the quick path).
# The codec and image libraries the framework links are built first, once, from Debian's source
# packages (cmake/windows/build-third-party.sh) and shared by every module. Product N lands in
# $(WINDOWS_DIR)/Vorn<Name>_artefacts/Release/VST3/Vorn <Name>.vst3.
WINDOWS_DIR      ?= build-windows
WINDOWS_JUCE_DIR ?= /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5
WINDOWS_PRODUCTS ?= $(if $(filter command line,$(origin PRODUCTS)),$(PRODUCTS),all)
WINDOWS_PACKAGES := cmake pkg-config patch ccache dpkg-dev juce-modules-source \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    mingw-w64-x86-64-dev libz-mingw-w64-dev
windows-configure:
	$(call install_missing,$(WINDOWS_PACKAGES))
	cmake/windows/build-third-party.sh $(WINDOWS_DIR)
	$(CMAKE) -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
	    -DJUCE_DIR=$(WINDOWS_JUCE_DIR) -DCMAKE_BUILD_TYPE=Release "-DVORN_PRODUCTS=$(WINDOWS_PRODUCTS)"

windows: windows-configure
	$(CMAKE) --build $(WINDOWS_DIR) -j$(JOBS) --target vorn_windows_release
	@echo "Built the Windows modules of $(WINDOWS_PRODUCTS) in $(WINDOWS_DIR)"

# The installer of every product (cmake/windows/make-installer.py, with Debian's wixl):
# $(DIST_DIR)/VornSuite-<version>-win64.msi.
INSTALLER_PACKAGES := wixl python3
windows-installer: windows
	$(call install_missing,$(INSTALLER_PACKAGES))
	@test "$(WINDOWS_PRODUCTS)" = all || { echo "make windows-installer: the installer holds every product (leave PRODUCTS unset)"; exit 1; }
	mkdir -p $(DIST_DIR)
	cmake/windows/make-installer.py $(WINDOWS_DIR) \
	    $(DIST_DIR)/VornSuite-$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(WINDOWS_DIR)/CMakeCache.txt)-win64.msi

# The installer proven under Wine (tests/windows/installer-tests.sh): silent install, every
# module where it belongs with its identity and playing what vorn render plays on Linux, the
# framework's hosting on a few of each family, an upgrade from an older version, and a silent
# uninstall that leaves nothing behind.
windows-installer-test: windows-installer windows-test-programs
	tests/windows/installer-tests.sh $(WINDOWS_DIR) $(DIST_DIR) $(BUILD_DIR)/bin/vorn

# The Windows module under Wine (tests/windows/run-tests.sh): the bare VST3 interfaces, a rendering
# compared with the Linux tool's, the framework's VST3 hosting and the editor on a virtual display.
WINDOWS_TEST_PACKAGES := wine64 xvfb
windows-test: windows-test-programs
	tests/windows/run-tests.sh $(WINDOWS_DIR) $(BUILD_DIR)/bin/vorn

# Real-time factor of Windows modules under Wine against the Linux build of the same products
# (BENCH_PRODUCTS, Twin Choir by default; each must be in the Windows build).
BENCH_SECONDS ?= 20
BENCH_PRODUCTS ?= 51
windows-bench: windows-test-programs
	tests/windows/bench.sh $(WINDOWS_DIR) $(BUILD_DIR)/bin/vorn $(BENCH_SECONDS) $(BENCH_PRODUCTS)

# Wine, the Windows test hosts and the Linux tool whose renderings the module must match. After
# the module and the Linux configuration, so the targets are in order under make -j too.
windows-test-programs: windows-configure configure
	$(call install_missing,$(WINDOWS_TEST_PACKAGES))
	$(CMAKE) --build $(WINDOWS_DIR) -j$(JOBS) --target VornTwinChoir_VST3 vorn_windows_module_host vorn_windows_framework_host
	$(CMAKE) --build $(BUILD_DIR) -j$(JOBS) --target vorn

clean:
	rm -rf $(BUILD_DIR) $(SUITE_DIR) $(PACKAGE_DIR) $(DIST_DIR) $(FUZZ_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(WINDOWS_DIR)
