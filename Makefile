# Each command sets up what it needs under build/. PYTHON=... chooses the interpreter.
#
#   make example        installs into a private environment and compares PICTURES="a.jpg b.jpg"
#   make test           the tests
#   make sanitize       those of the C++ code again, under the address and UB sanitizers
#   make test-install   builds wheels and tries them in clean environments
#   make test-pytorch   the module beside a current PyTorch, and against timm (several GB)
#   make benchmark      the table of the README
#   make lint, format   checks, and mends, the look of the code
#   make clean          removes build/, but not the download cache

PYTHON ?= python3
TAG := $(shell "$(PYTHON)" -c 'import sys; print(sys.implementation.cache_tag)')
ifeq ($(TAG),)
  $(error $(PYTHON) is not a working Python 3; choose one with PYTHON=...)
endif

OUT := build/$(TAG)
ENV := $(OUT)/env
USER_ENV := $(OUT)/user-env
SOURCES := CMakeLists.txt setup.py pyproject.toml \
           $(filter-out %__pycache__,$(wildcard model_store/* predictor/* python_module/* tools/*))
CXX_FILES := $(wildcard */*.cc */*.h)

TEST_PACKAGES := build pytest onnx onnxruntime pillow mypy
LINT_PACKAGES := clang-format==21.1.7 clang-tidy==21.1.6 ruff==0.16.10
# The vptr check needs protobuf's type information, which Caffe2 hides.
SANITIZERS := -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all -g

# The commands here are about the default network, whatever the shell has set for pip.
unexport CMAKE_ARGS

IN_ENV := PATH="$(CURDIR)/$(ENV)/bin:$$PATH"
CONFIGURE := $(IN_ENV) cmake -S . -GNinja --log-level=WARNING -DZORBANT_TESTS=ON \
             -DPython_EXECUTABLE="$(CURDIR)/$(ENV)/bin/python" \
             -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
WITH_MODULES := $(IN_ENV) ZORBANT_BUILD_DIR="$(CURDIR)/$(OUT)/release"

.PHONY: example test sanitize test-install test-pytorch benchmark lint format clean configure modules

example: $(USER_ENV)/ready
	@$(USER_ENV)/bin/python examples/compare_pictures.py $(PICTURES)

test: modules
	$(OUT)/release/tests/model_store_test
	$(WITH_MODULES) pytest

# The interpreter is not instrumented, so the runtime is preloaded and its leaks are not reported.
sanitize: $(ENV)/ready
	$(CONFIGURE) -B $(OUT)/sanitized -DCMAKE_CXX_FLAGS="$(SANITIZERS)" -DCMAKE_CXX_FLAGS_RELEASE=-O1
	$(IN_ENV) cmake --build $(OUT)/sanitized --target model_store_test copying_module rigged_module
	$(OUT)/sanitized/tests/model_store_test
	$(IN_ENV) ZORBANT_BUILD_DIR="$(CURDIR)/$(OUT)/sanitized" ASAN_OPTIONS=detect_leaks=0 \
	  LD_PRELOAD="$$($(CXX) -print-file-name=libasan.so) $$($(CXX) -print-file-name=libstdc++.so)" \
	  pytest --capture=sys tests/test_predictor.py tests/test_networks.py

test-install: $(ENV)/ready
	$(WITH_MODULES) pytest tests/installed/test_wheel.py

test-pytorch: $(USER_ENV)/ready $(ENV)/ready
	$(USER_ENV)/bin/pip install --quiet torch timm
	$(WITH_MODULES) ZORBANT_USER_PYTHON=$(USER_ENV)/bin/python pytest -rP tests/installed/test_pytorch.py

benchmark: modules
	$(WITH_MODULES) PYTHONPATH=tests:tools python benchmarks/benchmark.py

lint: $(ENV)/lint-ready configure
	$(IN_ENV) ruff format --check
	$(IN_ENV) ruff check
	$(IN_ENV) clang-format --dry-run --Werror $(CXX_FILES)
	echo $(filter %.cc,$(CXX_FILES)) | $(IN_ENV) xargs -n1 -P"$$(nproc)" clang-tidy --quiet -p $(OUT)/release

format: $(ENV)/lint-ready
	$(IN_ENV) ruff check --fix-only
	$(IN_ENV) ruff format
	$(IN_ENV) clang-format -i $(CXX_FILES)

clean:
	rm -rf build

configure: $(ENV)/ready
	$(CONFIGURE) -B $(OUT)/release

modules: configure
	$(IN_ENV) cmake --build $(OUT)/release

$(OUT)/%/bin/pip:
	"$(PYTHON)" -m venv $(OUT)/$*
	$@ install --quiet --upgrade pip

$(ENV)/ready: pyproject.toml Makefile | $(ENV)/bin/pip
	sed -n '/^requires/,/^]/s/^ *"\(.*\)",$$/\1/p' pyproject.toml > $(ENV)/requirements.txt
	$(ENV)/bin/pip install --quiet --prefer-binary -r $(ENV)/requirements.txt $(TEST_PACKAGES)
	touch $@

$(ENV)/lint-ready: Makefile | $(ENV)/bin/pip
	$(ENV)/bin/pip install --quiet $(LINT_PACKAGES)
	touch $@

$(USER_ENV)/ready: $(SOURCES) | $(USER_ENV)/bin/pip
	$(USER_ENV)/bin/pip install --verbose . pillow
	touch $@
