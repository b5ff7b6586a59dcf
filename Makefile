# Two commands set up a fresh machine: `make run` and `make test`.

BUILD_DIR ?= build
JOBS      ?= 2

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
    xvfb xauth

.PHONY: all deps configure build test run install-vst3 clean

all: build

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "Installing:$$missing"; \
	    if [ "$$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi; \
	    $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	    $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi

configure:
	$(CMAKE) -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: configure
	$(CMAKE) --build $(BUILD_DIR) -j$(JOBS)

test: deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)

run: deps build install-vst3
	$(BUILD_DIR)/bin/vorn demo

# Linux hosts look for VST3 bundles in ~/.vst3.
VST3_BUNDLE := $(BUILD_DIR)/VornTwinChoir_artefacts/Release/VST3/Vorn Twin Choir.vst3
install-vst3: build
	mkdir -p "$(HOME)/.vst3"
	rm -rf "$(HOME)/.vst3/Vorn Twin Choir.vst3"
	cp -R "$(VST3_BUNDLE)" "$(HOME)/.vst3/"
	@echo "Installed $(HOME)/.vst3/Vorn Twin Choir.vst3"

clean:
	rm -rf $(BUILD_DIR)
