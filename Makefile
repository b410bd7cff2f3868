# Top-level driver: `make demo` renders the panel, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: demo test build tools deps deps-tools clean bench gallery manifest fuzz serve test-sanitize flightgear

deps:
	@scripts/install-deps.sh all

deps-tools:
	@scripts/install-deps.sh tools

# Warnings are errors in every build made here (CI runs `make test`).
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGH_WERROR=ON -DGH_FLIGHTGEAR_LANE=OFF

# The built modules into dist/, where a module no longer built is removed.
INSTALL_MODULES = /usr/bin/python3 scripts/module_manifest.py install $(BUILD)/dist dist

# Everything: the modules, the tools, the test programs and their fixtures.
build: deps
	$(CONFIGURE) -DGH_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(INSTALL_MODULES)

# What the demo, the server, the gallery and the bench run: the modules
# (with artgen, which draws their bitmaps, and their checksums) and gaugehost.
tools: deps-tools
	@test -f $(BUILD)/CMakeCache.txt || $(CONFIGURE) -DGH_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target gauges gaugehost
	$(INSTALL_MODULES)

demo: tools
	@mkdir -p out
	$(BUILD)/host/gaugehost render dist/Orvane.Clock.gau --var 3=10 --var 4=8 --var 5=37 --var 336=12.25 -o out/clock.png
	@echo out/clock.png
	$(BUILD)/host/gaugehost panel dist/panel.cfg -o out/panel.png
	$(BUILD)/host/gaugehost fly dist/panel.cfg -o out/flight.apng

# Records the checksums of the modules just built as the committed manifest,
# after an intended change to a module's code, records or artwork.
manifest: tools
	cp $(BUILD)/dist/SHA256SUMS $(BUILD)/dist/SHA256SUMS.parts dist/

gallery: tools
	scripts/make_gallery.sh $(BUILD)

# Frame costs of the built panel on one core, against the bare drawing cost.
bench: tools
	$(BUILD)/host/gaugehost bench $(BUILD)/dist/panel.cfg

# The panel live in a browser at http://127.0.0.1:8080/ (Ctrl-C stops it).
# The panel file in the source tree (edits show at once), the modules just
# built; PORT=0 picks a free port.
PORT ?= 8080
serve: tools
	$(BUILD)/host/gaugehost serve dist/panel.cfg --gauges $(BUILD)/dist --port $(PORT)

# The last line says whether the real-loader lane ran (it needs a kernel
# that runs 32-bit code) and what it compared.
test: build
	rm -rf $(BUILD)/tests/real_loader/work/status
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE flightgear; status=$$?; \
	  cd $(CURDIR) && tests/real_loader/lane_summary.sh $(BUILD); exit $$status

# The optional lane with real FlightGear (label flightgear, not part of
# `make test`): installs FlightGear (about 1.8 GB the first time), runs it
# headless for about 30 s feeding the live panel over UDP on the loopback,
# and prints its line rate.
flightgear: build
	cmake -S . -B $(BUILD) -DGH_FLIGHTGEAR_LANE=ON
	ctest --test-dir $(BUILD) -L flightgear -V; status=$$?; cmake -S . -B $(BUILD) -DGH_FLIGHTGEAR_LANE=OFF >/dev/null; exit $$status

# The build folder, the demo's pictures and the modules the build put in
# dist/ (the committed files there stay).
clean:
	rm -rf $(BUILD) out
	rm -f dist/*.gau

# Every test again in a separate build with ASan and UBSan; any report fails
# the test that triggered it. The emulator's own library is not instrumented;
# leak reports are off (fontconfig and Pango keep caches until exit).
SANITIZE_BUILD ?= build-sanitize
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGH_SANITIZE=ON
	ASAN_OPTIONS=detect_leaks=0 cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS)

# Long fuzzing runs: random entry code in the emulator (the short run is part
# of `make test`). FUZZ_CASES sets the number of executions.
FUZZ_CASES ?= 300000
fuzz: build
	$(BUILD)/tests/emu/entry_fuzz --cases $(FUZZ_CASES) --seed $$(date +%s) --jobs $(JOBS)
