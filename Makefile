# Two entry points: `make run` builds and starts the application, `make test` builds and runs
# every test suite. Both install what they need first (scripts/setup.sh).
JOBS ?= $(shell nproc)
APP_BUILD := build
SAN_BUILD := build-san

.PHONY: run app package test test-data test-package test-host test-page test-e2e bench bench-search bench-app bench-peers bench-wordimport setup-app setup-test clean

setup-app:
	scripts/setup.sh app

setup-test:
	scripts/setup.sh test

# Debian's build flags for the release build, hardening included (FORTIFY, stack protector,
# RELRO and BINDNOW), as Debian builds its own packages.
DEB_FLAGS := DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

# Release build of the application and the benchmarks.
app: setup-app
	cmake -S . -B $(APP_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_BUILD_TESTS=OFF -DTOVRIN_BUILD_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build $(APP_BUILD) -j $(JOBS)

# The Debian package of the release build (build/tovrin_<version>_amd64.deb).
package: app
	cd $(APP_BUILD) && rm -f tovrin_*_amd64.deb && cpack -G DEB

run: app
	./$(APP_BUILD)/tovrin

# Host tests: the include order first, then sanitizers on, warnings are errors.
test-host:
	scripts/check-host-layers.sh
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVRIN_SANITIZE=ON -DTOVRIN_WERROR=ON \
	  -DTOVRIN_BUILD_APP=OFF -DTOVRIN_BUILD_BENCH=OFF
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

# Page tests, then the import graph: the layer order (README), and no module reaches itself.
test-page:
	cd frontend && npx vitest run
	cd frontend && npm run --silent check:layers

test-e2e: app
	e2e/run.sh $(APP_BUILD)/tovrin

# The launcher entry and the AppStream record, checked by the desktop's own validators.
test-data: setup-test
	desktop-file-validate data/com.orvanta.tovrin.desktop
	appstreamcli validate --no-net data/com.orvanta.tovrin.metainfo.xml
	xmllint --noout data/com.orvanta.tovrin.mime.xml

# The package installed into a scratch root and validated there.
test-package: package setup-test
	scripts/check-deb.sh $(APP_BUILD)/tovrin_*_amd64.deb

test: setup-test
	$(MAKE) test-data
	$(MAKE) test-package
	$(MAKE) test-host
	$(MAKE) test-page
	$(MAKE) test-e2e
	TOVRIN_BENCH_SMOKE=1 $(MAKE) bench BENCH_ARGS="--benchmark_min_time=0.01" MD_BENCH_ARGS=--smoke  # smoke run only

bench: setup-test
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVRIN_BUILD_APP=OFF -DTOVRIN_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	./build-bench/tovrin_bench --benchmark_format=json $(BENCH_ARGS) | node bench/ratios.mjs
	node bench/markdown_render.mjs $(MD_BENCH_ARGS)
	node bench/pet_keys.mjs $(MD_BENCH_ARGS)

# The search against ripgrep on the full corpora (20,000 files / 500 MB generated in a temp
# folder, and a renamed copy of frontend/node_modules), and the office cache warm against cold.
bench-search: setup-test
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVRIN_BUILD_APP=OFF -DTOVRIN_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	TOVRIN_SEARCH_BENCH=full ./build-bench/tovrin_bench --benchmark_format=json --benchmark_enable_random_interleaving=true \
	  --benchmark_filter='^(Search|Ripgrep|Office|HitPaths)' \
	  | node bench/ratios.mjs

# Start-up, memory and bridge figures of the real application under Xvfb.
bench-app: app setup-test
	bench/app/run.sh

# Word import of a ~87 KB .docx in the real window against pandoc converting it to GFM.
bench-wordimport: app setup-test
	bench/wordimport/run.sh

# Start, idle CPU, memory, open and keystroke against a bare WebKitGTK window and Debian's
# Markdown editors (installed if missing), every program seen through the same detector; the
# table shows each figure's aim. PEERS_ROUNDS (default 5) and PEERS_TOVRIN_BEFORE=<binary>
# (main's build, measured in the same rounds) pass through.
bench-peers: app setup-test
	bench/peers/run.sh $(PEERS_ROUNDS)

clean:
	rm -rf $(APP_BUILD) $(SAN_BUILD) build-bench frontend/dist
